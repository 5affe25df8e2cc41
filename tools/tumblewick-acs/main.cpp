// SPDX-License-Identifier: GPL-3.0-or-later
// tumblewick-acs: inspect, check, draw, pack and unpack character files (.acs).

#include "CharacterSource.h"
#include "host/agent/acs/AcsFile.h"
#include "host/agent/acs/AcsText.h"
#include "host/agent/acs/AcsWriter.h"
#include "src/platform/Failure.h"

#include <QColor>
#include <QDir>
#include <QFile>
#include <QFont>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>

#include <cstdio>
#include <memory>
#include <string>

using namespace tw;

namespace {

// Runs a single command per process and turns its outcome into the exit code: 0 for success, 1 for
// failure, 2 when the arguments fit no command. Most commands open a character as an AcsFile, take
// what they need from it and print to standard output; pack goes the other way, from a source
// folder through an AcsCharacter to a file that it then reads back. Drawn frames pass from
// composeFrame through toQImage to image files, and decoded sounds through waveOf. Trouble is
// thrown up to main, which prints it on standard error, while check catches failures itself so
// that one bad file doesn't stop the rest.
const char Usage[] =
    "usage: tumblewick-acs COMMAND ...\n"
    "  info FILE                   name, description, size, languages, states, animations,\n"
    "                              sounds, voice and balloon settings\n"
    "  check FILE...               decode every image, region and sound; per file OK and one\n"
    "                              indented line per problem the character does without, or\n"
    "                              ERROR and why the character cannot be used\n"
    "  frames FILE ANIMATION DIR   each frame of ANIMATION as DIR/NNN.png\n"
    "  sheet FILE OUT.png          every animation's frames, one labelled row each\n"
    "  icon FILE OUT.png SIZE      the character at rest as a square SIZExSIZE icon\n"
    "  icon FILE OUT.svg           the same as a scalable image, one square per pixel\n"
    "  pack SOURCE OUT.acs         build a character from a source folder\n"
    "  unpack FILE DIR             write a character out as a source folder\n"
    "  sound FILE INDEX OUT.wav    decode a sound and write it as 16-bit PCM WAVE\n";

void print(const std::string &line) {
    std::printf("%s\n", line.c_str());
}

std::string hexColor(const AcsColor &c) {
    // Exactly the hash, six digits and the terminating zero. Each part is padded to two digits, so
    // 255, 128, 0 gives #ff8000.
    char buffer[8];
    std::snprintf(buffer, sizeof buffer, "#%02x%02x%02x", c.r, c.g, c.b);
    return buffer;
}

std::string languageLabel(std::uint16_t id) {
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, " (0x%04X)", id);
    return AcsText::languageName(id) + buffer;
}

std::string count(std::size_t n, const char *one, const char *many) {
    return std::to_string(n) + " " + (n == 1 ? one : many);
}

// Has no default case: None, and any value outside the enumeration, falls out of the switch to
// "none".
std::string transitionText(const AcsAnimation &a) {
    switch (a.transition) {
    case AcsTransition::ReturnAnimation:
        return a.returnAnimation.empty() ? "return (none named)"
                                         : "return via " + a.returnAnimation;
    case AcsTransition::ExitBranches:
        return "exit branches";
    case AcsTransition::None:
        break;
    }
    return "none";
}

// The QImage constructor only wraps the caller's pixels, and callers pass a temporary from
// composeFrame. The deep copy is what lets the result outlive that temporary. Rows are taken as
// tightly packed, four bytes to a pixel.
QImage toQImage(const AcsRgbaImage &frame) {
    return QImage(frame.pixels.data(), frame.width, frame.height, frame.width * 4,
                  QImage::Format_RGBA8888_Premultiplied)
        .copy();
}

// Prints from references into the opened file, so `file` has to live until the end. Absent parts
// are shown as empty or "off" and don't fail the command.
int info(const std::string &path) {
    const auto file = AcsFile::open(path);
    const AcsCharacterInfo &i = file->info();
    // Can be null, in which case the name and description lines are still printed, with nothing
    // after the colon.
    const AcsLocalized *names = file->localized();
    print("File: " + path + " (" + std::to_string(file->fileSize()) + " bytes)");
    print("Name: " + (names ? names->name : std::string()));
    print("Description: " + (names ? names->description : std::string()));
    print("Frame size: " + std::to_string(i.width) + "x" + std::to_string(i.height));
    print("GUID: " + i.guid.toString());
    std::string languages;
    for (const AcsLocalized &l : i.localized)
        languages += (languages.empty() ? "" : ", ") + languageLabel(l.language);
    print("Languages: " + languages);
    print("Palette: " + std::to_string(i.palette.size()) + " colours, transparent index " +
          std::to_string(i.transparentIndex));
    print(std::string("Standard animation set: ") + (i.standardAnimationSet ? "yes" : "no"));
    if (const auto &v = i.voice) {
        std::string line = "Voice: engine " + v->engine.toString() + ", mode " +
                           v->mode.toString() + ", speed " + std::to_string(v->speed) + ", pitch " +
                           std::to_string(v->pitch);
        // Language, gender, age, dialect and style are printed only when the voice carries this
        // extra part; dialect and style are also left out when empty.
        if (v->hasExtra)
            line += ", language " + languageLabel(v->language) + ", gender " +
                    std::to_string(v->gender) + ", age " + std::to_string(v->age) +
                    (v->dialect.empty() ? "" : ", dialect " + v->dialect) +
                    (v->style.empty() ? "" : ", style " + v->style);
        print(line);
    } else {
        print("Voice: off");
    }
    if (const auto &b = i.balloon) {
        print("Balloon: " + std::to_string(b->lines) + " lines of " +
              std::to_string(b->charsPerLine) + " characters, font \"" + b->font + "\" " +
              std::to_string(b->fontHeight) + " weight " + std::to_string(b->fontWeight) +
              (b->italic ? " italic" : "") + ", text " + hexColor(b->textColor) + ", background " +
              hexColor(b->backColor) + ", border " + hexColor(b->borderColor) +
              (i.balloonSizeToText ? ", sizes to text" : "") +
              (i.balloonAutoHide ? ", hides itself" : "") + (i.balloonAutoPace ? ", paces" : ""));
    } else {
        print("Balloon: off");
    }
    print(std::string("Tray icon: ") + (i.trayIcon ? "yes" : "no"));
    print("States (" + std::to_string(i.states.size()) + "):");
    for (const AcsState &s : i.states) {
        std::string list;
        for (const std::string &name : s.animations) {
            // A state refers to animations by name, so each name is looked up. A match prints the
            // animation's own name, and a name without a match stays in the list, marked as
            // missing.
            const AcsAnimation *a = file->findAnimation(name);
            list += (list.empty() ? "" : ", ") + (a ? a->name : name + " (missing)");
        }
        print("  " + s.name + ": " + list);
    }
    print("Animations (" + std::to_string(file->animations().size()) + "):");
    for (const AcsAnimation &a : file->animations()) {
        // Frame durations are multiplied by 10 to give milliseconds: frames of 10, 10 and 5 add up
        // to 250 ms. The long factor makes the product and the sum long.
        long duration = 0;
        for (const AcsFrame &f : a.frames)
            duration += f.duration * 10L;
        print("  " + a.name + ": " + count(a.frames.size(), "frame", "frames") + ", " +
              std::to_string(duration) + " ms, transition " + transitionText(a));
    }
    print("Images: " + std::to_string(file->imageCount()));
    print("Sounds (" + std::to_string(file->soundCount()) + "):");
    for (std::size_t s = 0; s < file->soundCount(); ++s) {
        AcsSoundFormat f;
        // Reading the format can fail for one sound alone. Catching that here keeps its index in
        // the list and lets the remaining sounds be shown.
        try {
            f = file->soundFormat(s);
        } catch (const AcsFailure &e) {
            print("  " + std::to_string(s) + ": unusable (" + e.reason() + ")");
            continue;
        }
        print("  " + std::to_string(s) + ": " + f.codecName() + ", " +
              std::to_string(f.sampleRate) + " Hz, " +
              (f.channels == 1 ? std::string("mono") : std::to_string(f.channels) + " channels") +
              ", " + std::to_string(f.bitsPerSample) + "-bit, " + std::to_string(f.dataBytes) +
              " bytes" + (f.decodable() ? "" : ", cannot be decoded"));
    }
    return 0;
}

// Goes through all the files even after a failure and returns 1 if at least one could not be used.
// Listed problems leave a file counted as OK, so they don't change the exit code.
int check(int argc, char **argv) {
    int failed = 0;
    for (int i = 0; i < argc; ++i) {
        const std::string path = argv[i];
        try {
            // Problems the character does without are listed under the file, which still loads.
            const std::vector<AcsProblem> problems = AcsFile::open(path)->check();
            print("OK " + path);
            for (const AcsProblem &problem : problems)
                print("  " + problem.text());
        } catch (const AcsFailure &e) {
            print("ERROR " + path + ": " + e.reason());
            ++failed;
        } catch (const std::exception &e) {
            print("ERROR " + path + ": " + e.what());
            ++failed;
        }
    }
    return failed ? 1 : 0;
}

// Writes one PNG per frame. A folder that already exists is accepted and files of the same name in
// it are replaced. An animation without frames writes nothing and reports 0 frames.
int frames(const std::string &path, const std::string &name, const QString &folder) {
    const auto file = AcsFile::open(path);
    const AcsAnimation &animation = file->animation(name);
    if (!QDir().mkpath(folder))
        throw Failure(FailureNumber::PathNotFound,
                      "The folder " + folder.toStdString() + " cannot be created.");
    for (std::size_t f = 0; f < animation.frames.size(); ++f) {
        // Numbers start at 0 and are padded to three digits, so the files sort in playing order:
        // frame 7 becomes 007.png. From 1000 on the name simply grows longer.
        const QString out =
            QDir(folder).filePath(QStringLiteral("%1.png").arg(f, 3, 10, QLatin1Char('0')));
        if (!toQImage(file->composeFrame(animation, f)).save(out))
            throw Failure(FailureNumber::PathNotFound, out.toStdString() + " cannot be written.");
    }
    print(std::to_string(animation.frames.size()) + " frames of " + animation.name +
          " written to " + folder.toStdString());
    return 0;
}

// Draws a grid with one row per animation: a label column on the left, then the frames at a common
// cell size. Needs the QGuiApplication that main creates for this command, because it draws text.
int sheet(const std::string &path, const QString &out) {
    const auto file = AcsFile::open(path);
    const AcsCharacterInfo &i = file->info();
    constexpr int MaxCell = 96, LabelWidth = 200, Gap = 4;
    // Shrinks the longer side to 96 pixels but never enlarges. A 192x96 character gets scale 0.5
    // and cells of 96x48, while a 64x64 one keeps its size. The lower bound of 1 on the next line
    // keeps a very narrow character from getting an empty cell.
    const double scale = std::min(1.0, double(MaxCell) / std::max(i.width, i.height));
    const int cellW = std::max(1, int(i.width * scale)), cellH = std::max(1, int(i.height * scale));
    const int rowH = std::max(cellH, 32); // room for the two label lines
    std::size_t widest = 1;
    for (const AcsAnimation &a : file->animations())
        widest = std::max(widest, a.frames.size());
    // At least one row, and above at least one column, so that a character without animations
    // still gives an image of valid size.
    const int rows = std::max<int>(1, int(file->animations().size()));
    // Very long animations would make an image no viewer opens; their rows end with "...".
    const int columns = int(std::min<std::size_t>(widest, 200));
    // Each cell and row brings its own gap, plus one closing gap at the far edge. With 96x96
    // cells, 10 columns and 5 rows this is 200 + 10 * 100 + 4 = 1204 by 5 * 100 + 4 = 504 pixels.
    QImage image(LabelWidth + columns * (cellW + Gap) + Gap, rows * (rowH + Gap) + Gap,
                 QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    QPainter painter(&image);
    QFont font = painter.font();
    font.setPixelSize(12);
    painter.setFont(font);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    int y = Gap;
    for (const AcsAnimation &a : file->animations()) {
        painter.setPen(Qt::black);
        painter.drawText(
            QRect(Gap, y, LabelWidth - 2 * Gap, rowH),
            Qt::AlignVCenter | Qt::AlignLeft | Qt::TextWordWrap,
            QString::fromStdString(a.name + "\n" + count(a.frames.size(), "frame", "frames")));
        for (int f = 0; f < columns && std::size_t(f) < a.frames.size(); ++f) {
            const QRect cell(LabelWidth + f * (cellW + Gap), y, cellW, cellH);
            // The grey shows through wherever the frame is transparent, which makes the extent of
            // the cell visible on the white sheet.
            painter.fillRect(cell, QColor(0xEE, 0xEE, 0xEE));
            painter.drawImage(cell, toQImage(file->composeFrame(a, std::size_t(f))));
        }
        y += rowH + Gap;
    }
    // Painting has to be finished before the image is saved; the painter would otherwise stay
    // active on it until the function returns.
    painter.end();
    if (!image.save(out))
        throw Failure(FailureNumber::PathNotFound, out.toStdString() + " cannot be written.");
    print("Sheet of " + std::to_string(file->animations().size()) + " animations written to " +
          out.toStdString());
    return 0;
}

// The character at rest (else the first frame it has), cut to what it covers and centred on a
// square, so an icon shows the character and not the empty room around it.
QImage restingSquare(const std::string &path) {
    const auto file = AcsFile::open(path);
    const AcsAnimation *rest = file->findAnimation("RestPose");
    // The fallback applies both when there is no such animation and when it has no frames; it
    // takes the first animation in file order that has one.
    if (!rest || rest->frames.empty())
        for (const AcsAnimation &a : file->animations())
            if (!a.frames.empty()) {
                rest = &a;
                break;
            }
    if (!rest)
        throw Failure(FailureNumber::General, path + " has no frame to draw.");
    const QImage frame = toQImage(file->composeFrame(*rest, 0));
    // Starts as a null rectangle, which a union ignores, so the first visible pixel sets the
    // bounds and later ones widen them. Even a faintly visible pixel counts; only alpha 0 is
    // outside. If it is still empty after the loops, the frame is fully transparent and there is
    // nothing to cut out.
    QRect covered;
    for (int y = 0; y < frame.height(); ++y)
        for (int x = 0; x < frame.width(); ++x)
            if (qAlpha(frame.pixel(x, y)) != 0)
                covered |= QRect(x, y, 1, 1);
    if (covered.isEmpty())
        throw Failure(FailureNumber::General, path + " draws nothing at rest.");
    // The longer side decides the square, so nothing is cropped or stretched. A covered area of
    // 40x90 gives a 90x90 square with the picture drawn at x = 25, y = 0. An odd remainder puts
    // the spare pixel on the right or at the bottom.
    const int side = std::max(covered.width(), covered.height());
    QImage square(side, side, QImage::Format_ARGB32_Premultiplied);
    square.fill(Qt::transparent);
    QPainter painter(&square);
    painter.drawImage(QPoint((side - covered.width()) / 2, (side - covered.height()) / 2), frame,
                      covered);
    return square;
}

// One rectangle per run of equal pixels in a row: the icon stays sharp at any size.
QByteArray svgOf(const QImage &image) {
    // Each arg() call replaces every occurrence of the lowest marker left, so the width fills both
    // %1 places and the height both %2 places. The view box thus matches the pixel grid, one unit
    // to a pixel.
    QByteArray svg = QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                                    "<svg xmlns=\"http://www.w3.org/2000/svg\" version=\"1.1\" "
                                    "width=\"%1\" height=\"%2\" viewBox=\"0 0 %1 %2\" "
                                    "shape-rendering=\"crispEdges\">\n")
                         .arg(image.width())
                         .arg(image.height())
                         .toUtf8();
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width();) {
            const QRgb pixel = image.pixel(x, y);
            // Finds the first column past the run. It is at least x + 1, so the assignment to x
            // below always moves forward. Three equal pixels and then a different one give
            // rectangles of width 3 and 1.
            int end = x + 1;
            while (end < image.width() && image.pixel(end, y) == pixel)
                ++end;
            // Fully transparent runs write no rectangle and leave the background showing.
            if (qAlpha(pixel) != 0) {
                // QImage::pixel() returns colour that is no longer premultiplied by alpha, so
                // colour and opacity can be written separately. Alpha 255 needs no opacity
                // attribute; alpha 128 is written as 0.502.
                const QColor color = QColor::fromRgba(pixel);
                svg += QStringLiteral("<rect x=\"%1\" y=\"%2\" width=\"%3\" height=\"1\" "
                                      "fill=\"%4\"%5/>\n")
                           .arg(x)
                           .arg(y)
                           .arg(end - x)
                           .arg(color.name(QColor::HexRgb))
                           .arg(color.alpha() == 255 ? QString()
                                                     : QStringLiteral(" fill-opacity=\"%1\"")
                                                           .arg(color.alphaF(), 0, 'f', 3))
                           .toUtf8();
            }
            x = end;
        }
    }
    return svg + "</svg>\n";
}

// The output name's ending, in either case, chooses between SVG and PNG. `size` is empty when the
// argument was not given: SVG requires that, and PNG refuses it.
int icon(const std::string &path, const QString &out, const std::string &size) {
    const QImage square = restingSquare(path);
    if (out.endsWith(QLatin1String(".svg"), Qt::CaseInsensitive)) {
        if (!size.empty())
            throw Failure(FailureNumber::General, "A scalable icon takes no size.");
        QFile file(out);
        const QByteArray svg = svgOf(square);
        // QFile buffers its writes, so a full disk may show up only at the flush; without that
        // check the command could report success for an incomplete file.
        if (!file.open(QIODevice::WriteOnly) || file.write(svg) != svg.size() || !file.flush())
            throw Failure(FailureNumber::PathNotFound, out.toStdString() + " cannot be written.");
        print("Scalable icon written to " + out.toStdString());
        return 0;
    }
    // Stays 0 when stoi throws, so text that isn't a number, an empty size and a number too large
    // for an int all end in the message below. Comparing it with the length also refuses trailing
    // characters: "48px" uses 2 of 4.
    std::size_t used = 0;
    int pixels = 0;
    try {
        pixels = std::stoi(size, &used);
    } catch (const std::exception &) {
    }
    if (used == 0 || used != size.size() || pixels < 8 || pixels > 1024)
        throw Failure(FailureNumber::General,
                      "The icon's size must be a number of pixels from 8 to 1024, not \"" + size +
                          "\".");
    const QImage scaled =
        square.scaled(pixels, pixels, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    // The format is named, so the file is a PNG whatever ending the output name has.
    if (!scaled.save(out, "PNG"))
        throw Failure(FailureNumber::PathNotFound, out.toStdString() + " cannot be written.");
    print(std::to_string(pixels) + "x" + std::to_string(pixels) + " icon written to " +
          out.toStdString());
    return 0;
}

// Warnings go to standard error, so standard output holds just the summary. They don't change the
// exit code; only a thrown failure does.
int pack(const QString &source, const std::string &out) {
    QStringList warnings;
    const AcsCharacter character = CharacterSource::read(source, &warnings);
    for (const QString &w : warnings)
        std::fprintf(stderr, "warning: %s\n", qPrintable(w));
    AcsWriter::writeFile(character, out);
    // What was written must read back; a sound no library decodes is only worth a warning, as
    // it is when the character loads.
    for (const AcsProblem &problem : AcsFile::open(out)->check())
        std::fprintf(stderr, "warning: %s\n", problem.text().c_str());
    print("Packed " + std::to_string(character.animations.size()) + " animations, " +
          std::to_string(character.images.size()) + " images and " +
          std::to_string(character.sounds.size()) + " sounds into " + out);
    return 0;
}

int unpack(const std::string &path, const QString &folder) {
    const auto file = AcsFile::open(path);
    CharacterSource::write(*file, folder);
    // Asked for after the write, so the list holds whatever has been recorded by then. These
    // problems are warnings, and the command still returns 0.
    for (const AcsProblem &problem : file->problems())
        std::fprintf(stderr, "warning: %s\n", problem.text().c_str());
    print("Unpacked " + path + " into " + folder.toStdString());
    return 0;
}

// A RIFF WAVE file of 16-bit PCM.
std::vector<std::uint8_t> waveOf(const AcsSound &sound) {
    std::vector<std::uint8_t> out;
    // WAVE numbers are little-endian, so the low byte goes first whatever the machine's own order:
    // 0x1234 is stored as 34 12. Bits above the lowest 16 are dropped.
    const auto u16 = [&](unsigned v) {
        out.push_back(std::uint8_t(v));
        out.push_back(std::uint8_t(v >> 8));
    };
    const auto u32 = [&](std::uint32_t v) {
        u16(v & 0xFFFF);
        u16(v >> 16);
    };
    const auto tag = [&](const char *t) { out.insert(out.end(), t, t + 4); };
    // Counts the samples of all channels together, two bytes each.
    const auto bytes = static_cast<std::uint32_t>(sound.samples.size() * 2);
    const auto channels = static_cast<unsigned>(sound.channels);
    const auto rate = static_cast<std::uint32_t>(sound.sampleRate);
    tag("RIFF");
    // The RIFF size leaves out its own tag and size field. The 36 is 4 for "WAVE", 24 for the
    // whole format chunk and 8 for the data chunk's header. With 1000 samples the data is 2000
    // bytes, this field 2036 and the file 2044.
    u32(36 + bytes);
    tag("WAVE");
    tag("fmt ");
    u32(16);
    u16(1);
    u16(channels);
    u32(rate);
    // Bytes per second, followed by bytes per sample frame across the channels. At 22050 Hz mono
    // these are 44100 and 2; players rely on them to agree with the rate, channel count and sample
    // width.
    u32(rate * channels * 2);
    u16(channels * 2);
    u16(16);
    tag("data");
    u32(bytes);
    for (std::int16_t s : sound.samples)
        u16(static_cast<std::uint16_t>(s));
    return out;
}

int sound(const std::string &path, const std::string &index, const std::string &out) {
    const auto file = AcsFile::open(path);
    std::size_t n = 0;
    // As with the icon's size, 0 means nothing was parsed, and a partly numeric index such as "3x"
    // is refused. Indexes start at 0, so with 7 sounds the last is 6. A "-1" wraps to a huge
    // number in stoul and fails the range test.
    std::size_t used = 0;
    try {
        n = std::stoul(index, &used);
    } catch (const std::exception &) {
    }
    if (used == 0 || used != index.size() || n >= file->soundCount())
        throw Failure(FailureNumber::General, "There is no sound " + index + " in " + path +
                                                  " (it has " + std::to_string(file->soundCount()) +
                                                  ").");
    const AcsSound &decoded = file->sound(n);
    // Tested before the output is opened, so a sound without samples leaves no file behind and an
    // existing one untouched.
    if (decoded.samples.empty()) {
        const std::vector<AcsProblem> problems = file->problems();
        throw Failure(FailureNumber::General, problems.empty()
                                                  ? "sound " + index + " holds no sound."
                                                  : problems[0].reason + ".");
    }
    const std::vector<std::uint8_t> bytes = waveOf(decoded);
    std::FILE *f = std::fopen(out.c_str(), "wb");
    const bool written = f && std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    // The close comes first in the condition so that it also happens after a short write. Its
    // result matters too, since buffered data may reach the disk only then. A null `f` skips the
    // close and fails through `written`.
    if ((f && std::fclose(f) != 0) || !written)
        throw Failure(FailureNumber::PathNotFound, out + " cannot be written.");
    print("Sound " + index + " (" + std::to_string(decoded.sampleRate) + " Hz, " +
          std::to_string(decoded.channels) +
          (decoded.channels == 1 ? " channel, " : " channels, ") +
          std::to_string(decoded.durationMs()) + " ms) written to " + out);
    return 0;
}

} // namespace

int main(int argc, char **argv) {
    const std::string command = argc > 1 ? argv[1] : "";
    // Only the sheet's labels need fonts, hence an application; it draws off screen whatever
    // display there is.
    std::unique_ptr<QGuiApplication> app;
    if (command == "sheet") {
        // Qt reads this variable while the application is being constructed, so it must be set
        // before the next line. `app` is declared outside the block to stay alive while the sheet
        // is drawn.
        qputenv("QT_QPA_PLATFORM", "offscreen");
        app = std::make_unique<QGuiApplication>(argc, argv);
    }
    // True for exactly n arguments after the command; the 2 stands for the program name and the
    // command. "info FILE" has argc 3, so args(1) holds. It sees argc by reference, after
    // QGuiApplication has removed any options it recognises.
    const auto args = [&](int n) { return argc == n + 2; };
    try {
        if (command == "info" && args(1))
            return info(argv[2]);
        // Takes one or more files, so it tests a minimum and passes the arguments on from the
        // first file.
        if (command == "check" && argc >= 3)
            return check(argc - 2, argv + 2);
        if (command == "frames" && args(3))
            return frames(argv[2], argv[3], QString::fromLocal8Bit(argv[4]));
        if (command == "sheet" && args(2))
            return sheet(argv[2], QString::fromLocal8Bit(argv[3]));
        // The optional size is passed as an empty string when left out, which icon() treats as not
        // given.
        if (command == "icon" && (args(2) || args(3)))
            return icon(argv[2], QString::fromLocal8Bit(argv[3]), args(3) ? argv[4] : "");
        if (command == "pack" && args(2))
            return pack(QString::fromLocal8Bit(argv[2]), argv[3]);
        if (command == "unpack" && args(2))
            return unpack(argv[2], QString::fromLocal8Bit(argv[3]));
        if (command == "sound" && args(3))
            return sound(argv[2], argv[3], argv[4]);
    } catch (const Failure &e) {
        std::fprintf(stderr, "tumblewick-acs: %s\n", e.what());
        return 1;
    } catch (const std::exception &e) {
        std::fprintf(stderr, "tumblewick-acs: %s\n", e.what());
        return 1;
    }
    // Reached for an unknown or absent command and for a known one with the wrong number of
    // arguments, since each branch above returns. The result 2 lets scripts tell a wrong call from
    // a command that failed.
    std::fputs(Usage, stderr);
    return 2;
}
