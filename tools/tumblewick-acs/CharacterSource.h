// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The character source folder (docs/character-source.md): character.json plus the PNG images,
// WAVE sounds and tray icon it names. pack() reads one into an AcsCharacter; unpack() writes a
// character file back out as one, so that packing the result gives the same file again.

#include "host/agent/acs/AcsCharacter.h"

#include <QString>
#include <QStringList>

namespace tw {

class AcsFile;

class CharacterSource {
public:
    // Throws Failure (General) naming the file and the field that is wrong. Problems that
    // still make a usable character (a state naming a missing animation) go to `warnings`.
    static AcsCharacter read(const QString &folder, QStringList *warnings = nullptr);
    // Writes character.json, images/NNNN.png, sounds/NNNN.wav and tray.png into `folder`.
    static void write(const AcsFile &file, const QString &folder);
};

} // namespace tw
