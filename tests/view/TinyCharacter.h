// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// A small character written with the .acs writer, for tests and benchmarks of the view: a red
// body with a transparent border of 4 pixels, a blue mouth, a few animations and states, a
// balloon style, a voice and one 400 ms sound.
//
//   Show, Hide, Blink: one frame of the body (100 ms)
//   RestPose: the body with the seven mouth overlays (the last one replaces the body)
//   Wave: body (branches to frame 1 at 30 %, exits to 1), then the blue variant with the sound
//         (200 ms); leaves through its exit branches
//   Greet: the body; returns through RestPose
//   states SHOWING, HIDING, SPEAKING, IDLINGLEVEL1, and GESTURINGLEFT naming a missing animation

#include "host/agent/acs/AcsCharacter.h"

#include <QString>

#include <cstdint>
#include <vector>

namespace tw::test {

struct TinyCharacterOptions {
    int width = 32;
    int height = 24;
    bool balloon = true;
    bool voice = true;
    bool trayIcon = false; // a 16 x 16 icon: green, with a transparent top-left quarter
};

AcsCharacter tinyCharacter(const TinyCharacterOptions &options = {});
// Writes it into the folder; gives the file's path.
QString writeTinyCharacter(const QString &folder,
                           const QString &fileName = QStringLiteral("Pip.acs"),
                           const TinyCharacterOptions &options = {});
// A RIFF WAVE file of 16-bit mono PCM.
std::vector<std::uint8_t> waveFile(int sampleRate, int samples);

} // namespace tw::test
