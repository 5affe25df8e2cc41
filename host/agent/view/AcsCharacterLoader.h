// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Reads a character file for the engine: the .acs reader opens it (header, animations, indexes;
// images and sounds wait until first drawn or played), and its parts are copied into the
// engine's CharacterDefinition. The opened file stays with the definition as its source, so the
// view draws frames and plays sounds from the same open file.

#include "host/agent/acs/AcsFile.h"
#include "host/agent/engine/EngineServices.h"

#include <memory>
#include <string>

namespace tw {

class AcsCharacterLoader : public CharacterLoader {
public:
    // How long after a load the file's images are looked over for damage, on a worker thread:
    // long enough for the start to have the machine to itself. Negative: never.
    static constexpr int DefaultDamageScanDelayMs = 3000;
    explicit AcsCharacterLoader(int damageScanDelayMs = DefaultDamageScanDelayMs)
        : m_damageScanDelayMs(damageScanDelayMs) {}

    // Raises FailureNumber::FileNotFound when there is no such file, else
    // FailureNumber::CharacterLoadFailed; both with the reader's description. The problems the
    // reader tolerates are logged once each: a sound's at once, a damaged image's when the
    // image is first drawn or the delayed look over the images finds it.
    CharacterDefinition load(const std::string &path) override;

    // The definition of an opened file.
    static CharacterDefinition define(std::shared_ptr<const AcsFile> file);
    // The file a definition was made from by this loader; null for one built otherwise.
    static std::shared_ptr<const AcsFile> fileOf(const CharacterDefinition &definition);

private:
    int m_damageScanDelayMs;
};

} // namespace tw
