// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The LZ77-style bit-stream compression of character files (images and regions): a 0 byte,
// then literals and back-references read least-significant bit first, ended by six 0xFF bytes.

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace tw::AcsCompression {

// No stream can decode to more than this many bytes per byte of input (a 4096-byte match costs
// at least 31 bits), so a larger claimed size is rejected before anything is allocated.
inline constexpr std::size_t MaxExpansion = 1060;

// Decodes exactly `expectedSize` bytes: a stream that would decode more is cut there (the rest
// of it, end marker included, is not read). Throws AcsFormatError when the stream is corrupt
// or ends early.
std::vector<std::uint8_t> decompress(std::span<const std::uint8_t> input, std::size_t expectedSize);

enum class Mode {
    Matches,     // greedy matching with one step of look-ahead over a hash chain
    LiteralsOnly // every byte a literal; valid, but 1/8 larger than the input
};
std::vector<std::uint8_t> compress(std::span<const std::uint8_t> input, Mode mode = Mode::Matches);

} // namespace tw::AcsCompression
