// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Two small scenes for the two characters: the main agent's reply to thanks, and the chicken
// joke, in which each character waits for the other's line before speaking its own. Both only
// queue requests; the scene plays out after they return.

#include "src/state/SystemContext.h"

namespace tw {

// One of three reactions, drawn from the context's random draw: a plain thank-you; a whispered
// boast about the helper agent that the helper overhears; or a reply that depends on which
// character the main agent is.
void ThankUser(SystemContext &context, const CharacterRef &main, const CharacterRef &helper);

// The four-line dialogue. A character the joke had to show is hidden again after its last line.
void TellChickenJoke(const CharacterRef &main, const CharacterRef &helper);

} // namespace tw
