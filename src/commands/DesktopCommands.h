// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The commands that reach outside the system: the clipboard read aloud, the machine's shut-down
// and a wave file played as the helper agent's speech.

#include "src/state/SystemContext.h"

namespace tw {

// The main agent speaks the clipboard's text as it is (speech markup in it takes effect), or
// "The Clipboard is Empty" when there is no text or exactly one space. Returns whether the
// command ends here: it does when the clipboard is empty.
bool ReadClipboardAloud(SystemContext &context, const CharacterRef &main);

// Asks "Are you sure you want to shut down your computer?" and, on Yes, asks the desktop for an
// ordinary shut-down. The command goes on afterwards either way.
void ConfirmShutDown(SystemContext &context);

// The main agent asks for a wave file, the shared chooser Common opens on "C:" with the
// "Sound Files (*.wav)" filter (and keeps both), and the helper agent plays the chosen file as
// its speech, shown for it and hidden again if it was hidden. Cancelling sends the main agent
// back to its rest pose. A failure from the chooser on clears the chooser's file and shows
// "File Read Error!". Returns whether the command goes on: only after such a failure.
bool PlayWaveFile(SystemContext &context, const CharacterRef &main, const CharacterRef &helper);

} // namespace tw
