// SPDX-License-Identifier: GPL-3.0-or-later
// The tumblewick-acs program on a small source folder: pack, check, info, frames, sheet,
// unpack and pack again.
#include "AcsSamples.h"
#include "host/agent/acs/AcsSound.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

struct ToolRun {
    int exitCode = -1;
    QString out;
    QString err;
};

ToolRun tool(const QStringList &args) {
    QProcess p;
    p.start(QStringLiteral(TW_ACS_TOOL), args);
    p.waitForFinished(60000);
    return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1,
            QString::fromUtf8(p.readAllStandardOutput()),
            QString::fromUtf8(p.readAllStandardError())};
}

QByteArray contents(const QString &path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void save(const QString &path, const QByteArray &bytes) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

// A 32x32 character: index 0 transparent, 1 red, 2 green, 3 blue, 4 black.
class AcsTool : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_dir.isValid());
        QDir(source()).mkpath(QStringLiteral("images"));
        // 0: RGBA, a red square with a transparent border; 1: indexed, a green bar.
        QImage body(16, 16, QImage::Format_RGBA8888);
        body.fill(Qt::transparent);
        for (int y = 2; y < 14; ++y)
            for (int x = 2; x < 14; ++x)
                body.setPixelColor(x, y, x == 2 ? Qt::black : Qt::red);
        ASSERT_TRUE(body.save(source() + QStringLiteral("/images/body.png")));
        QImage bar(8, 2, QImage::Format_Indexed8);
        bar.setColorTable({qRgb(1, 2, 3), qRgb(9, 9, 9), qRgb(7, 7, 7)}); // ignored
        bar.fill(2);
        ASSERT_TRUE(bar.save(source() + QStringLiteral("/images/bar.png")));
        QImage tray(16, 16, QImage::Format_RGBA8888);
        tray.fill(Qt::blue);
        ASSERT_TRUE(tray.save(source() + QStringLiteral("/tray.png")));
        std::vector<std::int16_t> samples(800, 0);
        for (std::size_t i = 0; i < samples.size(); ++i)
            samples[i] = std::int16_t((i % 40) * 500);
        const auto wave = tw::AcsSamples::pcmWave(samples, 8000);
        save(source() + QStringLiteral("/pop.wav"),
             QByteArray(reinterpret_cast<const char *>(wave.data()), qsizetype(wave.size())));

        const auto frame = [](int duration, QJsonArray images) {
            return QJsonObject{{"duration", duration}, {"images", images}};
        };
        QJsonObject wave1 = frame(10, {QJsonObject{{"image", 1}, {"x", 4}, {"y", 10}},
                                       QJsonObject{{"image", 0}, {"x", 8}, {"y", 8}}});
        wave1["sound"] = 0;
        QJsonObject wave2 = frame(20, {QJsonObject{{"image", 0}, {"x", 20}, {"y", 20}}});
        wave2["branches"] = QJsonArray{QJsonObject{{"frame", 0}, {"probability", 50}}};
        wave2["exit"] = -1;
        QJsonObject rest = frame(10, {QJsonObject{{"image", 0}, {"x", 8}, {"y", 8}}});
        rest["mouths"] = QJsonArray{
            QJsonObject{{"type", 0}, {"replace", false}, {"image", 1}, {"x", 12}, {"y", 18}},
            QJsonObject{{"type", 5}, {"replace", true}, {"image", 1}, {"x", 12}, {"y", 19}}};
        m_json = QJsonObject{
            {"format", 1},
            {"guid", "{6F1D2B60-0C11-4E57-9A8B-1C2D3E4F5A6B}"},
            {"width", 32},
            {"height", 32},
            {"transparentIndex", 0},
            {"palette", QJsonArray{"#000000", "#ff0000", "#00ff00", "#0000ff", "#000000"}},
            {"standardAnimationSet", false},
            {"voice", QJsonObject{{"engine", "{CA141FD0-AC7F-11D1-97A3-0060082730FF}"},
                                  {"mode", "{CA141FD0-AC7F-11D1-97A3-0060082730FF}"},
                                  {"speed", 160},
                                  {"pitch", 110},
                                  {"language", 1033},
                                  {"gender", 1},
                                  {"age", 30}}},
            {"balloon", QJsonObject{{"font", "DejaVu Sans"}, {"backColor", "#ffffe1"}}},
            {"trayIcon", "tray.png"},
            {"localized",
             QJsonArray{QJsonObject{
                 {"language", 9}, {"name", "Wick"}, {"description", "A cheerful candle"}}}},
            {"states",
             QJsonArray{QJsonObject{{"name", "Showing"}, {"animations", QJsonArray{"Wave"}}},
                        QJsonObject{{"name", "Speaking"}, {"animations", QJsonArray{"RestPose"}}}}},
            {"images", QJsonArray{"images/body.png", "images/bar.png"}},
            {"sounds", QJsonArray{"pop.wav"}},
            {"animations",
             QJsonArray{QJsonObject{{"name", "Wave"},
                                    {"transition", 0},
                                    {"return", "RestPose"},
                                    {"frames", QJsonArray{wave1, wave2}}},
                        QJsonObject{{"name", "RestPose"}, {"frames", QJsonArray{rest}}}}}};
        writeJson();
    }

    void writeJson() {
        save(source() + QStringLiteral("/character.json"), QJsonDocument(m_json).toJson());
    }
    QString source() const { return m_dir.filePath(QStringLiteral("source")); }
    QString path(const char *name) const { return m_dir.filePath(QString::fromLatin1(name)); }

    QTemporaryDir m_dir;
    QJsonObject m_json;
};

} // namespace

TEST_F(AcsTool, PacksChecksDescribesDrawsAndUnpacks) {
    const QString acs = path("wick.acs");
    ToolRun r = tool({"pack", source(), acs});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();

    r = tool({"check", acs});
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.out, QStringLiteral("OK %1\n").arg(acs));

    r = tool({"info", acs});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    for (const char *line :
         {"Name: Wick", "Description: A cheerful candle", "Frame size: 32x32",
          "Languages: English (0x0009)", "Wave: 2 frames, 300 ms, transition return via RESTPOSE",
          "RestPose: 1 frame, 100 ms, transition none", "SHOWING: Wave",
          "0: PCM, 8000 Hz, mono, 16-bit, 1600 bytes",
          "Voice: engine {CA141FD0-AC7F-11D1-97A3-0060082730FF}",
          "Balloon: 2 lines of 28 characters, font \"DejaVu Sans\""})
        EXPECT_TRUE(r.out.contains(QString::fromUtf8(line))) << line << "\n" << r.out.toStdString();

    r = tool({"frames", acs, "wave", path("frames")});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    const QImage first(path("frames/000.png"));
    const QImage second(path("frames/001.png"));
    ASSERT_EQ(first.size(), QSize(32, 32));
    ASSERT_FALSE(second.isNull());
    EXPECT_FALSE(QFile::exists(path("frames/002.png")));
    EXPECT_EQ(first.pixelColor(0, 0).alpha(), 0);           // nothing there
    EXPECT_EQ(first.pixelColor(10, 12), QColor(Qt::black)); // the body's left edge
    EXPECT_EQ(first.pixelColor(12, 12), QColor(Qt::red));   // the body
    EXPECT_EQ(first.pixelColor(11, 10), QColor(Qt::green)); // the bar, on top of the body
    EXPECT_EQ(first.pixelColor(5, 10), QColor(Qt::green));  // the bar, beyond the body
    EXPECT_EQ(second.pixelColor(31, 31), QColor(Qt::red));  // clipped at the frame's corner

    r = tool({"sheet", acs, path("sheet.png")});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    const QImage sheet(path("sheet.png"));
    EXPECT_GE(sheet.width(), 2 * 32);
    EXPECT_GE(sheet.height(), 2 * 32);

    // Unpacking and packing again gives the very same file.
    r = tool({"unpack", acs, path("unpacked")});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    r = tool({"pack", path("unpacked"), path("again.acs")});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_EQ(contents(path("again.acs")), contents(acs));
    const QJsonObject unpacked =
        QJsonDocument::fromJson(contents(path("unpacked/character.json"))).object();
    EXPECT_EQ(unpacked["states"].toArray()[0].toObject()["name"].toString(), "Showing");
    EXPECT_EQ(unpacked["animations"].toArray()[0].toObject()["return"].toString(), "RestPose");
}

// An icon is the character at rest, cut to what it covers: here the body's 12x12 opaque square
// (a black left edge, the rest red), scaled, or as one rectangle per run of equal pixels.
TEST_F(AcsTool, DrawsTheCharacterAtRestAsAnIcon) {
    const QString acs = path("wick.acs");
    ASSERT_EQ(tool({"pack", source(), acs}).exitCode, 0);

    ToolRun r = tool({"icon", acs, path("icon.png"), "48"});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    const QImage icon(path("icon.png"));
    ASSERT_EQ(icon.size(), QSize(48, 48));
    EXPECT_EQ(icon.pixelColor(1, 24), QColor(Qt::black));
    EXPECT_EQ(icon.pixelColor(24, 24), QColor(Qt::red));
    EXPECT_EQ(icon.pixelColor(47, 47), QColor(Qt::red));

    r = tool({"icon", acs, path("icon.svg")});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    const QString svg = QString::fromUtf8(contents(path("icon.svg")));
    EXPECT_TRUE(svg.contains(R"(viewBox="0 0 12 12")")) << svg.toStdString();
    EXPECT_EQ(svg.count("<rect "), 24);
    EXPECT_TRUE(svg.contains(R"(<rect x="0" y="11" width="1" height="1" fill="#000000"/>)"));
    EXPECT_TRUE(svg.contains(R"(<rect x="1" y="11" width="11" height="1" fill="#ff0000"/>)"));

    for (const QStringList &wrong : {QStringList{"icon", acs, path("x.png"), "big"},
                                     QStringList{"icon", acs, path("x.png"), "4"},
                                     QStringList{"icon", acs, path("x.svg"), "48"}}) {
        r = tool(wrong);
        EXPECT_EQ(r.exitCode, 1) << wrong.join(' ').toStdString();
        EXPECT_TRUE(r.err.startsWith("tumblewick-acs: ")) << r.err.toStdString();
    }
    EXPECT_EQ(tool({"icon", acs, path("x.png")}).exitCode, 1); // a PNG needs its size
    EXPECT_FALSE(QFile::exists(path("x.png")));
}

TEST_F(AcsTool, ExplainsWhatIsWrong) {
    m_json["palette"] = QJsonArray{"#000000", "#00ff00", "#0000ff", "#000000"}; // no red
    writeJson();
    ToolRun r = tool({"pack", source(), path("bad.acs")});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_TRUE(r.err.contains("images[0]: images/body.png has the colour #ff0000 at 3,2"))
        << r.err.toStdString();
    EXPECT_FALSE(QFile::exists(path("bad.acs")));

    m_json.remove("palette");
    writeJson();
    r = tool({"pack", source(), path("bad.acs")});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_TRUE(r.err.contains("character.json: \"palette\" is missing")) << r.err.toStdString();

    save(path("ole.acs"), QByteArray::fromHex("D0CF11E0A1B11AE1") + QByteArray(600, 0));
    save(path("short.acs"), QByteArray::fromHex("C3ABCDAB0000"));
    r = tool({"check", path("ole.acs"), path("short.acs"), path("none.acs")});
    EXPECT_EQ(r.exitCode, 1);
    const QStringList lines = r.out.split('\n', Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 3) << r.out.toStdString();
    EXPECT_TRUE(lines[0].startsWith("ERROR " + path("ole.acs") +
                                    ": it is a Microsoft Agent 1.5 character"));
    EXPECT_TRUE(lines[1].startsWith("ERROR " + path("short.acs") + ": it ends inside its header"));
    EXPECT_EQ(lines[2], "ERROR " + path("none.acs") + ": it does not exist");

    r = tool({"frames"});
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_TRUE(r.err.contains("usage: tumblewick-acs"));
}

// A character as real files come: it checks OK with one indented line per problem it does
// without, and any sound can be written out as WAVE.
TEST_F(AcsTool, ChecksRealCharactersAndWritesTheirSounds) {
    const QString acs = path("real.acs");
    const std::vector<std::uint8_t> bytes = tw::AcsSamples::toleratedCharacterBytes();
    save(acs, QByteArray(reinterpret_cast<const char *>(bytes.data()), qsizetype(bytes.size())));
    save(path("ole.acs"), QByteArray::fromHex("D0CF11E0A1B11AE1") + QByteArray(600, 0));

    ToolRun r = tool({"check", acs, path("ole.acs")});
    EXPECT_EQ(r.exitCode, 1); // the OLE file
    const QStringList lines = r.out.split('\n', Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 4) << r.out.toStdString();
    EXPECT_EQ(lines[0], "OK " + acs);
    EXPECT_TRUE(lines[1].startsWith("  image 0: compressed data refers 1 bytes back"))
        << lines[1].toStdString();
    EXPECT_TRUE(lines[1].endsWith("; it is drawn empty"));
    EXPECT_EQ(lines[2], "  sound 2 uses the Lernout & Hauspie CELP codec, which no installed "
                        "library decodes; it stays silent");
    EXPECT_TRUE(lines[3].startsWith("ERROR " + path("ole.acs") + ": it is a Microsoft Agent 1.5"));
    EXPECT_EQ(tool({"check", acs}).exitCode, 0);

    r = tool({"info", acs});
    EXPECT_TRUE(r.out.contains("1: MP3, 22050 Hz, mono")) << r.out.toStdString();
    EXPECT_TRUE(r.out.contains("2: Lernout & Hauspie CELP, 8000 Hz, mono, 0-bit, 320 bytes, "
                               "cannot be decoded"))
        << r.out.toStdString();

    r = tool({"sound", acs, "1", path("mp3.wav")});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_TRUE(r.out.startsWith("Sound 1 (22050 Hz, 1 channel, ")) << r.out.toStdString();
    const QByteArray wave = contents(path("mp3.wav"));
    const tw::AcsSound pcm =
        tw::AcsSound::decode(std::vector<std::uint8_t>(wave.begin(), wave.end()), "mp3.wav");
    EXPECT_EQ(pcm.sampleRate, 22050);
    EXPECT_EQ(pcm.channels, 1);
    EXPECT_NEAR(double(pcm.frameCount()), 22050.0, 2400.0);

    r = tool({"sound", acs, "2", path("celp.wav")});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_TRUE(r.err.contains("sound 2 uses the Lernout & Hauspie CELP codec"))
        << r.err.toStdString();
    EXPECT_FALSE(QFile::exists(path("celp.wav")));
    r = tool({"sound", acs, "3", path("none.wav")});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_TRUE(r.err.contains("There is no sound 3")) << r.err.toStdString();

    // Unpacking keeps the sounds as they are and warns of the damaged image.
    r = tool({"unpack", acs, path("unpacked")});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_TRUE(r.err.contains("warning: image 0: ")) << r.err.toStdString();
    // Packed again, the damaged image is an empty slot; the silent sound is a warning.
    r = tool({"pack", path("unpacked"), path("again.acs")});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_TRUE(r.err.contains("warning: sound 2 uses the Lernout & Hauspie CELP codec, which "
                               "no installed library decodes; it stays silent\n"))
        << r.err.toStdString();
    r = tool({"check", path("again.acs")});
    EXPECT_EQ(r.out.split('\n', Qt::SkipEmptyParts).size(), 2) << r.out.toStdString();
}
