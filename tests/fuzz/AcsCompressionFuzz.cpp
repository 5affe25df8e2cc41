// SPDX-License-Identifier: GPL-3.0-or-later
// The compressor and decompressor on any bytes: decoding never reads or writes out of bounds,
// and compressing anything decodes back to it, with matches and with literals only.

#include "host/agent/acs/AcsBytes.h"
#include "host/agent/acs/AcsCompression.h"

#include <cstdlib>

using namespace tw;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    const std::span<const std::uint8_t> input(data, size);
    if (size >= 2) {
        // The first two bytes choose the expected size; the rest is the stream.
        const std::size_t expected = std::size_t(data[0]) << 4 | data[1];
        try {
            AcsCompression::decompress(input.subspan(2), expected);
        } catch (const AcsFormatError &) {
        }
    }
    for (const auto mode : {AcsCompression::Mode::Matches, AcsCompression::Mode::LiteralsOnly}) {
        const auto packed = AcsCompression::compress(input, mode);
        if (AcsCompression::decompress(packed, size) !=
            std::vector<std::uint8_t>(input.begin(), input.end()))
            std::abort();
    }
    return 0;
}
