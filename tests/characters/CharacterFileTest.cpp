// SPDX-License-Identifier: GPL-3.0-or-later
// The packed character files the build installs: they open and verify, are small, have every
// animation and state the assistant needs, speak with seven mouths, and show every frame
// exactly as charbuild drew it in the source folder.

#include "ShippedCharacterNames.h"
#include "host/agent/acs/AcsFile.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <set>

namespace {

using namespace tw;
using namespace tw::shipped;

// Opens each packed .acs file through AcsFile and holds it against two measures: the shared lists
// of required names, and pixels redrawn from the source folder. SourceFrames composes frames from
// character.json on its own, without AcsFile, so a mistake in packing or in reading shows as a
// pixel difference. The fixture opens the file afresh for every test, and the visible() step evens
// out transparent pixels before the comparison. The budget is 2,097,152 bytes, and a file must
// stay below it.
constexpr std::uint64_t SizeBudget = 2 * 1024 * 1024;

// A frame drawn from the source folder: palette colours, premultiplied RGBA bytes.
class SourceFrames {
public:
    // If character.json cannot be opened or parsed, m_json stays empty and loaded() reports it.
    // Palette and images keep their order in the JSON, because pixels and frames refer to them by
    // position.
    explicit SourceFrames(const QString &folder) : m_folder(folder) {
        QFile file(m_folder.filePath(QStringLiteral("character.json")));
        if (!file.open(QIODevice::ReadOnly))
            return;
        m_json = QJsonDocument::fromJson(file.readAll()).object();
        for (const QJsonValue &c : m_json[QStringLiteral("palette")].toArray())
            m_palette.append(QColor::fromString(c.toString()).rgb());
        for (const QJsonValue &path : m_json[QStringLiteral("images")].toArray())
            m_images.append(QImage(m_folder.filePath(path.toString())));
        // Keys are the exact names, case included. A repeated name would replace the earlier entry
        // and so lower the count that ShowsEveryFrameAsDrawn compares.
        for (const QJsonValue &a : m_json[QStringLiteral("animations")].toArray())
            m_animations.insert(a[QStringLiteral("name")].toString(), a.toObject());
    }

    bool loaded() const { return !m_json.isEmpty(); }
    const QHash<QString, QJsonObject> &animations() const { return m_animations; }

    // Starts from a fully transparent 128 by 128 picture. Passing -1 as the mouth matches no
    // overlay of types 0 to 6 and gives the frame with its mouth overlays left out.
    std::vector<std::uint8_t> compose(const QJsonObject &frame, int mouth) const {
        std::vector<std::uint8_t> rgba(128 * 128 * 4, 0);
        auto draw = [&](const QJsonValue &placed) {
            const QImage &image = m_images[placed[QStringLiteral("image")].toInt()];
            const int x0 = placed[QStringLiteral("x")].toInt();
            const int y0 = placed[QStringLiteral("y")].toInt();
            for (int y = 0; y < image.height(); ++y)
                for (int x = 0; x < image.width(); ++x) {
                    // A byte of the scan line is a palette index only in an 8-bit indexed image,
                    // the format CharacterSourceTest insists on.
                    const int index = image.constScanLine(y)[x];
                    const int fx = x0 + x, fy = y0 + y;
                    // Index 0 is transparent and leaves what lies below. Pixels outside the frame
                    // are cropped: with x0 = -3, column 2 lands at -1 and is skipped.
                    if (index == 0 || fx < 0 || fy < 0 || fx >= 128 || fy >= 128)
                        continue;
                    const QRgb c = m_palette[index];
                    // Four bytes a pixel, row by row: fx = 5, fy = 2 gives (2 * 128 + 5) * 4 =
                    // 1044.
                    std::uint8_t *px = &rgba[std::size_t(fy * 128 + fx) * 4];
                    px[0] = std::uint8_t(qRed(c));
                    px[1] = std::uint8_t(qGreen(c));
                    px[2] = std::uint8_t(qBlue(c));
                    // Drawn pixels are fully opaque, so their premultiplied colour equals the
                    // plain one.
                    px[3] = 255;
                }
        };
        const QJsonArray images = frame[QStringLiteral("images")].toArray();
        // The list runs from front to back, so it is drawn from the end and the first image lands
        // on top. Mouths follow and cover them all.
        for (qsizetype i = images.size() - 1; i >= 0; --i)
            draw(images[i]);
        for (const QJsonValue &m : frame[QStringLiteral("mouths")].toArray())
            if (m[QStringLiteral("type")].toInt() == mouth)
                draw(m);
        return rgba;
    }

private:
    QDir m_folder;
    QJsonObject m_json;
    QList<QRgb> m_palette;
    QList<QImage> m_images;
    QHash<QString, QJsonObject> m_animations;
};

// Transparent pixels may carry any colour bytes; compare what shows.
std::vector<std::uint8_t> visible(std::vector<std::uint8_t> rgba) {
    // A pixel of 12, 34, 56 with alpha 0 becomes four zeros, while one with any other alpha is
    // left alone.
    for (std::size_t i = 0; i < rgba.size(); i += 4)
        if (rgba[i + 3] == 0)
            rgba[i] = rgba[i + 1] = rgba[i + 2] = 0;
    return rgba;
}

// The parameter is the character's name, which serves as file name, source folder name and
// expected localized name alike.
class CharacterFileTest : public testing::TestWithParam<const char *> {
protected:
    void SetUp() override {
        const std::string path = std::string(CHARACTER_FILES) + "/" + GetParam() + ".acs";
        // An exception here becomes a fatal failure, so no test body runs with a null m_file.
        ASSERT_NO_THROW(m_file = AcsFile::open(path)) << path;
    }
    std::unique_ptr<AcsFile> m_file;
};

TEST_P(CharacterFileTest, VerifiesAndStaysSmall) {
    EXPECT_NO_THROW(m_file->verify());
    EXPECT_LT(m_file->fileSize(), SizeBudget);
    ASSERT_NE(m_file->localized(), nullptr);
    EXPECT_EQ(m_file->localized()->name, GetParam());
}

TEST_P(CharacterFileTest, HasEveryAnimationAndStateTheAssistantNeeds) {
    for (const QString &name : PlayedByAssistant + StandardSet)
        EXPECT_NE(m_file->findAnimation(name.toStdString()), nullptr) << name.toStdString();
    for (const RequiredState &required : RequiredStates) {
        const AcsState *state = m_file->findState(required.state);
        ASSERT_NE(state, nullptr) << required.state;
        std::set<std::string> names;
        // Both sides are upper-cased, so a state may spell an animation's name in another case
        // than the list does.
        for (const std::string &n : state->animations)
            names.insert(QString::fromStdString(n).toUpper().toStdString());
        for (const QString &name : required.animations)
            EXPECT_TRUE(names.count(name.toUpper().toStdString()))
                << required.state << " lacks " << name.toStdString();
    }
}

TEST_P(CharacterFileTest, SpeakingFramesCarryAllSevenMouths) {
    for (const QString &name : SpokenAfter + SpeakingWithReturn) {
        const AcsAnimation *a = m_file->findAnimation(name.toStdString());
        ASSERT_NE(a, nullptr) << name.toStdString();
        ASSERT_FALSE(a->frames.empty()) << name.toStdString();
        std::set<int> types;
        // Only the last frame is examined. The set ignores repeated overlays, but a missing type
        // or one beyond 6 fails the comparison.
        for (const AcsMouthOverlay &m : a->frames.back().mouths)
            types.insert(m.type);
        EXPECT_EQ(types, (std::set<int>{0, 1, 2, 3, 4, 5, 6})) << name.toStdString();
    }
    for (const QString &name : Gestures)
        EXPECT_GE(m_file->animation(name.toStdString()).frames.size(), 8u) << name.toStdString();
}

TEST_P(CharacterFileTest, ShowsEveryFrameAsDrawn) {
    const SourceFrames source(QDir(QStringLiteral(CHARACTER_SOURCES)).filePath(GetParam()));
    ASSERT_TRUE(source.loaded());
    // Equal counts together with the lookup by name below show that neither side has an extra
    // animation. A name unknown to the source yields an empty frame list, which fails the frame
    // count of any animation that has frames.
    ASSERT_EQ(m_file->animations().size(), std::size_t(source.animations().size()));
    for (const AcsAnimation &a : m_file->animations()) {
        const QJsonObject drawn = source.animations().value(QString::fromStdString(a.name));
        const QJsonArray frames = drawn[QStringLiteral("frames")].toArray();
        ASSERT_EQ(std::size_t(frames.size()), a.frames.size()) << a.name;
        for (std::size_t i = 0; i < a.frames.size(); ++i) {
            const QJsonObject frame = frames[int(i)].toObject();
            // Only the file's side needs visible(), since compose() leaves every undrawn pixel at
            // zero.
            ASSERT_EQ(visible(m_file->composeFrame(a, i).pixels), source.compose(frame, -1))
                << a.name << " frame " << i;
            // A frame with overlays is compared eight times, once bare and once for each mouth,
            // and a frame without them only bare.
            for (int mouth = 0; mouth < 7 && !a.frames[i].mouths.empty(); ++mouth)
                ASSERT_EQ(visible(m_file->composeFrame(a, i, AcsMouth(mouth)).pixels),
                          source.compose(frame, mouth))
                    << a.name << " frame " << i << " mouth " << mouth;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Shipped, CharacterFileTest, testing::Values("Wick", "Tumble"));

} // namespace
