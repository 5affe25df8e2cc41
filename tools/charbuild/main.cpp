// SPDX-License-Identifier: GPL-3.0-or-later
// charbuild OUTDIR [--sheets DIR] [--cell N]
// Draws Wick and Tumble and writes their source folders OUTDIR/Wick and OUTDIR/Tumble;
// with --sheets also a contact sheet of each (DIR/Wick.png, DIR/Tumble.png).

#include "CharacterSource.h"
#include "ContactSheet.h"
#include "DrawKit.h"
#include "SourceBuilder.h"
#include "SourceWriter.h"
#include "TumbleArtist.h"
#include "WickArtist.h"

#include <QDir>
#include <QGuiApplication>
#include <QImageWriter>
#include <QStringList>

#include <cstdio>
#include <exception>

using namespace tw::charbuild;

namespace {

// The name also becomes the output folder and the contact sheet's file name, so it must differ
// between characters and suit a file name.
CharacterInfo wickInfo() {
    CharacterInfo info;
    info.name = QStringLiteral("Wick");
    info.description = QStringLiteral("A cheerful candle who lights the way.");
    info.guid = QStringLiteral("{5C0E7A3B-2F41-4D8E-9B6A-71C3D2E4F501}");
    info.voice.speed = 165;
    info.voice.pitch = 118;
    info.voice.gender = 2;
    info.voice.age = 35;
    info.balloon.lines = 2;
    info.balloon.charsPerLine = 30;
    info.balloon.textColor = 0xff2b1a0e;
    info.balloon.backColor = 0xfffff4d6;
    info.balloon.borderColor = 0xff8a5a2b;
    return info;
}

CharacterInfo tumbleInfo() {
    CharacterInfo info;
    info.name = QStringLiteral("Tumble");
    info.description = QStringLiteral("A friendly tumbleweed who rolls along to help.");
    info.guid = QStringLiteral("{5C0E7A3B-2F41-4D8E-9B6A-71C3D2E4F502}");
    // Younger, higher and quicker than Wick, so the two are easy to tell apart.
    info.voice.speed = 190;
    info.voice.pitch = 150;
    info.voice.gender = 2;
    info.voice.age = 10;
    info.balloon.lines = 3;
    info.balloon.charsPerLine = 26;
    info.balloon.textColor = 0xff23301a;
    info.balloon.backColor = 0xfff0f7e2;
    info.balloon.borderColor = 0xff5f7a32;
    // Set for Tumble only; Wick keeps the default weight.
    info.balloon.fontWeight = 700;
    return info;
}

// Failures are thrown with the path and Qt's reason, and main() turns them into an error message
// and exit code 1.
void savePicture(const QString &path, const QImage &image) {
    QImageWriter writer(path, "png");
    writer.setQuality(0); // for PNG: the strongest compression
    if (!writer.write(image))
        throw std::runtime_error("cannot write " + path.toStdString() + ": " +
                                 writer.errorString().toStdString());
}

int run(const QStringList &args) {
    QString out, sheets;
    int cell = 96;
    bool usage = false;
    // Starts at 1 to skip the program's name. An option without its value falls through to the
    // usage case, as does a second output folder.
    for (int i = 1; i < args.size() && !usage; ++i) {
        if (args[i] == QLatin1String("--sheets") && i + 1 < args.size())
            sheets = args[++i];
        else if (args[i] == QLatin1String("--cell") && i + 1 < args.size())
            cell = args[++i].toInt();
        else if (out.isEmpty() && !args[i].startsWith(QLatin1Char('-')))
            out = args[i];
        else
            usage = true;
    }
    // toInt() gives 0 for text that is not a number, so the range check rejects that as well.
    if (usage || out.isEmpty() || cell < 16 || cell > 256) {
        std::fputs("usage: charbuild OUTDIR [--sheets DIR] [--cell 16..256]\n", stderr);
        return 2;
    }

    const WickArtist wick;
    const TumbleArtist tumble;
    // The artists and plans must outlive the loop below, because each Job keeps only references to
    // them.
    const CharacterPlan wickPlan = choreograph(CharacterKind::Wick);
    const CharacterPlan tumblePlan = choreograph(CharacterKind::Tumble);

    // One palette for both characters, fitted to every drawing.
    ColourCounts counts;
    // Both characters are counted before the palette is built. Building it after the first would
    // leave out colours that only the second uses.
    SourceBuilder::countColours(wick, wickPlan, counts);
    SourceBuilder::countColours(tumble, tumblePlan, counts);
    // Wick's key colours come first, then Tumble's, then those of the shared drawing kit. Repeats
    // are not removed here.
    std::vector<QRgb> keys = wick.keyColours();
    for (QRgb c : tumble.keyColours())
        keys.push_back(c);
    for (QRgb c : kitColours())
        keys.push_back(c);
    const Palette palette = Palette::build(keys, counts);

    struct Job {
        const CharacterArtist &artist;
        const CharacterPlan &plan;
        CharacterInfo info;
    };
    for (const Job &job :
         {Job{wick, wickPlan, wickInfo()}, Job{tumble, tumblePlan, tumbleInfo()}}) {
        const CharacterSource source =
            SourceBuilder::build(job.artist, job.plan, palette, job.info);
        const QString folder = QDir(out).filePath(job.info.name);
        // mkpath() also succeeds when the folder already exists, so the tool can be run again into
        // the same place.
        if (!QDir().mkpath(folder))
            throw std::runtime_error("cannot create " + folder.toStdString());
        SourceWriter::write(source, folder);
        std::printf("%s: %zu animations, %zu pictures, %zu sounds\n", qPrintable(job.info.name),
                    source.animations.size(), source.images.size(), source.sounds.size());
        if (!sheets.isEmpty()) {
            if (!QDir().mkpath(sheets))
                throw std::runtime_error("cannot create " + sheets.toStdString());
            savePicture(QDir(sheets).filePath(job.info.name + QStringLiteral(".png")),
                        ContactSheet::render(source, cell));
        }
    }
    return 0;
}

} // namespace

// The platform must be chosen before the application object is created, since Qt loads its
// platform plugin there. A value already set by the user is kept.
int main(int argc, char **argv) {
    // Drawing needs no display; fonts for the contact sheet need a Gui application.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    // The exit code is 0 on success, 2 for wrong arguments and 1 when an exception ends the run.
    // Characters written before a failure stay on disk.
    try {
        return run(QGuiApplication::arguments());
    } catch (const std::exception &e) {
        std::fprintf(stderr, "charbuild: %s\n", e.what());
        return 1;
    }
}
