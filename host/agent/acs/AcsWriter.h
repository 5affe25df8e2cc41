// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "host/agent/acs/AcsCharacter.h"

#include <cstdint>
#include <string>
#include <vector>

namespace tw {

struct AcsWriteOptions {
    // Images and their regions compressed (as the character editor writes them) or raw.
    bool compress = true;
};

// Writes a character file: the blocks in the order the character editor uses (animation
// records, images, sounds, the three indexes, the character information last), each image's
// region built from its pixels, every index checksum an FNV-1a hash of its block. The same
// character always gives the same bytes.
class AcsWriter {
public:
    // Throws Failure (General) when the character cannot be stored in the format, saying why.
    static std::vector<std::uint8_t> write(const AcsCharacter &character,
                                           const AcsWriteOptions &options = {});
    // Writes through a temporary file renamed into place, so a reader never sees half a file.
    static void writeFile(const AcsCharacter &character, const std::string &path,
                          const AcsWriteOptions &options = {});
};

} // namespace tw
