// SPDX-License-Identifier: GPL-3.0-or-later
#include "SourceWriter.h"

#include <QDir>
#include <QFile>
#include <QImageWriter>
#include <QJsonArray>
#include <QJsonObject>
#include <QSaveFile>

#include <stdexcept>

namespace tw::charbuild {

namespace {

// Puts a finished character source on disk as a folder of pictures, sounds and one JSON
// description. describe builds the JSON in memory without touching any file; write clears the old
// pictures and sounds, saves the new ones and finishes with the description. Both get their file
// names from imagePath and soundFileName, so the names in the JSON match the files written. Frames
// refer to pictures and sounds by array position, so the order of those lists must be kept.
QString hex(QRgb colour) {
    return QStringLiteral("#%1").arg(colour & 0xffffffu, 6, 16, QLatin1Char('0'));
}

// The number is the picture's position in source.images, padded to four digits: 7 becomes
// images/0007.png. From 10000 on the name simply grows longer.
QString imagePath(int index) {
    return QStringLiteral("images/%1.png").arg(index, 4, 10, QLatin1Char('0'));
}

// The engine's voice and mode ids most character files name.
const QString VoiceEngine = QStringLiteral("{CA141FD0-AC7F-11D1-97A3-0060082730FF}");

// QSaveFile writes to a temporary file and puts it in place on commit, so a failed or short write
// leaves an existing file as it was. The checks run in order and stop at the first failure, whose
// reason goes into the exception.
void save(const QString &path, const QByteArray &bytes) {
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
        throw std::runtime_error("cannot write " + path.toStdString() + ": " +
                                 file.errorString().toStdString());
}

// The format is named outright, so it does not depend on the path's suffix.
void savePng(const QString &path, const QImage &image) {
    QImageWriter writer(path, "png");
    writer.setQuality(0); // for PNG: the strongest compression
    if (!writer.write(image))
        throw std::runtime_error("cannot write " + path.toStdString() + ": " +
                                 writer.errorString().toStdString());
}

} // namespace

QJsonDocument SourceWriter::describe(const CharacterSource &source) {
    const CharacterInfo &info = source.info;
    // QJsonObject keeps its keys sorted, so the order of these assignments does not show in the
    // file; the order within the arrays does, and it carries meaning.
    QJsonObject root;
    root[QStringLiteral("format")] = 1;
    root[QStringLiteral("guid")] = info.guid;
    // Width and height are literals here, while SourceBuilder crops and places pictures by
    // FrameSize; a change of frame size has to be made in both places.
    root[QStringLiteral("width")] = 128;
    root[QStringLiteral("height")] = 128;
    // Matches Palette, which puts the transparent colour first.
    root[QStringLiteral("transparentIndex")] = 0;
    QJsonArray palette;
    // A colour's position is the value stored in the pictures' pixels, so the list must not be
    // sorted or thinned out. hex drops the alpha byte and pads to six digits: 0xff00a0ff becomes
    // #00a0ff.
    for (QRgb c : source.palette)
        palette.append(hex(c));
    root[QStringLiteral("palette")] = palette;
    root[QStringLiteral("standardAnimationSet")] = true;

    QJsonObject voice;
    voice[QStringLiteral("engine")] = VoiceEngine;
    // The same id serves as both engine and mode.
    voice[QStringLiteral("mode")] = VoiceEngine;
    voice[QStringLiteral("speed")] = info.voice.speed;
    voice[QStringLiteral("pitch")] = info.voice.pitch;
    voice[QStringLiteral("language")] = info.voice.language;
    voice[QStringLiteral("dialect")] = QString();
    voice[QStringLiteral("gender")] = info.voice.gender;
    voice[QStringLiteral("age")] = info.voice.age;
    voice[QStringLiteral("style")] = QString();
    root[QStringLiteral("voice")] = voice;

    const BalloonInfo &b = info.balloon;
    QJsonObject balloon;
    balloon[QStringLiteral("lines")] = b.lines;
    balloon[QStringLiteral("charsPerLine")] = b.charsPerLine;
    balloon[QStringLiteral("textColor")] = hex(b.textColor);
    balloon[QStringLiteral("backColor")] = hex(b.backColor);
    balloon[QStringLiteral("borderColor")] = hex(b.borderColor);
    balloon[QStringLiteral("font")] = b.font;
    balloon[QStringLiteral("fontHeight")] = b.fontHeight;
    balloon[QStringLiteral("fontWeight")] = b.fontWeight;
    balloon[QStringLiteral("italic")] = false;
    balloon[QStringLiteral("sizeToText")] = true;
    balloon[QStringLiteral("autoHide")] = true;
    balloon[QStringLiteral("autoPace")] = true;
    root[QStringLiteral("balloon")] = balloon;

    root[QStringLiteral("trayIcon")] = QStringLiteral("tray.png");
    root[QStringLiteral("localized")] = QJsonArray{QJsonObject{
        {QStringLiteral("language"), 9},
        {QStringLiteral("name"), info.name},
        {QStringLiteral("description"), info.description},
        {QStringLiteral("extraData"), QString()},
    }};

    QJsonArray states;
    for (const PlannedState &state : source.states)
        states.append(QJsonObject{
            {QStringLiteral("name"), state.name},
            {QStringLiteral("animations"), QJsonArray::fromStringList(state.animations)}});
    root[QStringLiteral("states")] = states;

    QJsonArray images;
    // Entry i names the file that write saves for source.images[i], and the image numbers in
    // layers and mouths below count into this list.
    for (std::size_t i = 0; i < source.images.size(); ++i)
        images.append(imagePath(int(i)));
    root[QStringLiteral("images")] = images;
    QJsonArray sounds;
    // Kept in the order of source.sounds, because a frame's sound number is a position in it.
    for (Sound s : source.sounds)
        sounds.append(QStringLiteral("sounds/") + soundFileName(s));
    root[QStringLiteral("sounds")] = sounds;

    QJsonArray animations;
    for (const SourceAnimation &a : source.animations) {
        QJsonArray frames;
        for (const SourceFrame &f : a.frames) {
            QJsonArray layers;
            // Layers keep the order in which the artist drew them.
            for (const SourceImageRef &r : f.images)
                layers.append(QJsonObject{{QStringLiteral("image"), r.image},
                                          {QStringLiteral("x"), r.x},
                                          {QStringLiteral("y"), r.y}});
            QJsonArray branches;
            for (const PlannedBranch &br : f.branches)
                branches.append(QJsonObject{{QStringLiteral("frame"), br.frame},
                                            {QStringLiteral("probability"), br.probability}});
            QJsonArray mouths;
            for (const SourceMouth &m : f.mouths)
                mouths.append(QJsonObject{{QStringLiteral("type"), m.type},
                                          {QStringLiteral("replace"), false},
                                          {QStringLiteral("image"), m.image},
                                          {QStringLiteral("x"), m.x},
                                          {QStringLiteral("y"), m.y}});
            // These four keys are written for every frame, so a blank one has an empty images
            // array and a silent one still has a sound number.
            QJsonObject frame{{QStringLiteral("duration"), f.duration},
                              {QStringLiteral("images"), layers},
                              {QStringLiteral("sound"), f.sound},
                              {QStringLiteral("exit"), f.exit}};
            // Branches and mouths are left out when empty, so whatever reads the file has to take
            // a missing key as none.
            if (!branches.isEmpty())
                frame[QStringLiteral("branches")] = branches;
            if (!mouths.isEmpty())
                frame[QStringLiteral("mouths")] = mouths;
            frames.append(frame);
        }
        QJsonObject animation{{QStringLiteral("name"), a.name},
                              {QStringLiteral("transition"), a.transition},
                              {QStringLiteral("frames"), frames}};
        // Likewise present only if the animation names one to return to.
        if (!a.returnName.isEmpty())
            animation[QStringLiteral("return")] = a.returnName;
        animations.append(animation);
    }
    root[QStringLiteral("animations")] = animations;
    return QJsonDocument(root);
}

// Works in a fixed order and stops at the first failure by throwing, without undoing the steps
// already done. The folder need not exist, since mkpath creates missing parents too.
void SourceWriter::write(const CharacterSource &source, const QString &folder) {
    QDir dir(folder);
    // Old pictures and sounds go, so the folder holds exactly what the description names.
    for (const QString &sub : {QStringLiteral("images"), QStringLiteral("sounds")}) {
        // Everything in these two subfolders is deleted, including files put there by hand; other
        // files in the folder are left alone.
        QDir old(dir.filePath(sub));
        if (old.exists() && !old.removeRecursively())
            throw std::runtime_error("cannot clear " + old.path().toStdString());
        if (!dir.mkpath(sub))
            throw std::runtime_error("cannot create " + dir.filePath(sub).toStdString());
    }
    // The pictures hold only indices, so the palette goes along to give them their colours.
    for (std::size_t i = 0; i < source.images.size(); ++i)
        savePng(dir.filePath(imagePath(int(i))), source.images[i].toQImage(source.palette));
    // Sounds are rendered afresh here from their enum value; the source carries no audio data.
    // SourceBuilder never lists Sound::None, which has no file name.
    for (Sound s : source.sounds)
        save(dir.filePath(QStringLiteral("sounds/") + soundFileName(s)), synthesize(s));
    savePng(dir.filePath(QStringLiteral("tray.png")), source.trayIcon);
    // Written last, so a new description appears only once the pictures, sounds and tray icon it
    // names have been saved.
    save(dir.filePath(QStringLiteral("character.json")),
         describe(source).toJson(QJsonDocument::Indented));
}

} // namespace tw::charbuild
