// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The last name lookup: a note of the note file "Notes.saf" in the program's folder, named by a
// command of the form NOTE followed by the note's title.
//
// The file is a sequence of notes, each a title line, body lines, and an end line holding only
// the pilcrow "¶" (NoteFile.h says how lines and characters are read). Every line is tried as a
// title while searching; the first whose upper-cased "NOTE" + title equals the upper-cased
// command name is read out by the helper agent, line by line, empty lines skipped.

#include "src/commands/NoteFile.h"
#include "src/state/SystemContext.h"

namespace tw {

class frmPrompt;

// The note file's name in the program's folder.
inline constexpr QLatin1StringView NoteFileName{"Notes.saf"};

// The first name test: "OTE" in capitals occurs in the name, its first occurrence at the second
// character or later.
bool passesNoteNameTest(const QString &name);

// Reads the note named by the command out. Returns whether a note was read. A search that finds
// nothing leaves the file open (the next command closes it); a note read closes it. When prompt
// is given, its text is cleared as the note starts and each spoken line is appended after a
// CR LF.
bool ReadOutNote(NoteFile &file, const QString &name, const CharacterRef &main,
                 const CharacterRef &helper, frmPrompt *prompt);

} // namespace tw
