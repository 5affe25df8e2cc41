// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Writes a character source folder as docs/character-source.md describes it: character.json,
// images/NNNN.png (8-bit indexed), sounds/*.wav and tray.png.

#include "CharacterSource.h"

#include <QJsonDocument>
#include <QString>

namespace tw::charbuild {

class SourceWriter {
public:
    // The description file's contents.
    static QJsonDocument describe(const CharacterSource &source);

    // Replaces `folder`'s character.json, images, sounds and tray icon. Throws
    // std::runtime_error naming the file that could not be written.
    static void write(const CharacterSource &source, const QString &folder);
};

} // namespace tw::charbuild
