// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// A large character for the whole-program benchmarks, made at bench time with the project's
// own writer, so the figures for big third-party characters need no file from outside the
// repository: the animations, states, sounds and voice of a shipped character, with frames of
// 250x250 drawn from several hundred pictures, and long idle animations, half of them with
// exit branches and half without.

#include <QString>

namespace tw::bench {

struct LargeCharacterShape {
    int size = 250;     // frame width and height
    int pictures = 480; // distinct images besides the mouths
    int idleFrames = 60;
    int idleFrameCs = 15; // hundredths of a second
};

// Writes the character made from the one at model into path; raises HarnessError when the model
// cannot be read or the file cannot be written.
void writeLargeCharacter(const QString &model, const QString &path,
                         const LargeCharacterShape &shape = {});

} // namespace tw::bench
