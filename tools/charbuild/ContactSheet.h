// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// One picture of all of a character's animations: a row per animation, its frames in order
// (wrapped when long), each numbered with its length; a speaking frame's seven mouths follow.

#include "CharacterSource.h"

#include <QImage>

namespace tw::charbuild {

class ContactSheet {
public:
    // `cell` is the size each 128 x 128 frame is shown at. The result is 8-bit indexed.
    static QImage render(const CharacterSource &source, int cell = 96);

    // A frame as it shows: its pictures composited, last one lowest, with mouth overlay
    // `mouth` (-1 none) on top.
    static QImage composite(const CharacterSource &source, const SourceFrame &frame,
                            int mouth = -1);
};

} // namespace tw::charbuild
