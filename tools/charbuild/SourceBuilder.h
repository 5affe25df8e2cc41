// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Turns a character's plan into its source: draws every frame, quantizes each layer to the
// shared palette, crops it to its opaque pixels, keeps one copy of each distinct picture, and
// gives every speaking frame seven mouth overlays cut from drawings with each mouth position.

#include "CharacterArtist.h"
#include "CharacterSource.h"
#include "Palette.h"

namespace tw::charbuild {

class SourceBuilder {
public:
    // Adds the colours of every drawing the plan makes, for fitting the palette.
    static void countColours(const CharacterArtist &artist, const CharacterPlan &plan,
                             ColourCounts &counts);

    static CharacterSource build(const CharacterArtist &artist, const CharacterPlan &plan,
                                 const Palette &palette, const CharacterInfo &info);
};

} // namespace tw::charbuild
