// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// charbuild draws Tumblewick's two characters, Wick and Tumble, and writes each as a
// character source folder (character.json, indexed PNG pictures, WAV sounds) that
// `tumblewick-acs pack` turns into a character file.
//
// Flow: Choreography plans every animation as poses; an artist (WickArtist, TumbleArtist)
// draws each pose as antialiased layers; one shared Palette is fitted to all drawings; the
// SourceBuilder quantizes, crops and de-duplicates the pictures and cuts mouth overlays for
// speaking frames; SourceWriter writes the folder and ContactSheet a picture of everything.

#include "Choreography.h"
#include "IndexedImage.h"

#include <QImage>
#include <QString>

#include <vector>

namespace tw::charbuild {

struct VoiceInfo {
    int speed = -1; // words per minute
    int pitch = -1; // hertz
    int language = 0x0409;
    int gender = 0; // 0 neutral, 1 female, 2 male
    int age = 0;
};

struct BalloonInfo {
    int lines = 2;
    int charsPerLine = 28;
    QRgb textColor = 0xff000000;
    QRgb backColor = 0xffffffe1;
    QRgb borderColor = 0xff000000;
    QString font = QStringLiteral("DejaVu Sans");
    int fontHeight = -13;
    int fontWeight = 400;
};

struct CharacterInfo {
    QString name;        // also the folder's name
    QString description; // English
    QString guid;
    VoiceInfo voice;
    BalloonInfo balloon;
};

struct SourceImageRef {
    int image;
    int x, y;
};

struct SourceMouth {
    int type; // 0 closed, 1-4 wide open, 5 medium, 6 narrow
    int image;
    int x, y;
};

struct SourceFrame {
    int duration = 10;
    std::vector<SourceImageRef> images; // top first
    int sound = -1;
    int exit = -1;
    std::vector<PlannedBranch> branches;
    std::vector<SourceMouth> mouths;
};

struct SourceAnimation {
    QString name;
    int transition = 2;
    QString returnName;
    std::vector<SourceFrame> frames;
};

struct CharacterSource {
    CharacterInfo info;
    std::vector<QRgb> palette; // index 0 transparent
    std::vector<IndexedImage> images;
    std::vector<Sound> sounds;
    std::vector<SourceAnimation> animations;
    std::vector<PlannedState> states;
    QImage trayIcon;
};

} // namespace tw::charbuild
