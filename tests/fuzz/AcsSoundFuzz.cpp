// SPDX-License-Identifier: GPL-3.0-or-later
// Frame sounds from anywhere: reading the format, the length from the header, and decoding
// through libsndfile or FFmpeg either work or fail with AcsFormatError, within bounded memory.

#include "host/agent/acs/AcsBytes.h"
#include "host/agent/acs/AcsSound.h"

#include <cstdlib>

using namespace tw;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    const std::span<const std::uint8_t> wave(data, size);
    try {
        const AcsSoundFormat format = AcsSound::formatOf(wave);
        format.frameCount();
        format.codecName();
        const AcsSound sound = AcsSound::decode(wave);
        if (sound.channels <= 0 || sound.channels > 8 || sound.sampleRate <= 0 ||
            sound.samples.size() % std::size_t(sound.channels) != 0)
            std::abort();
    } catch (const AcsFormatError &) {
    }
    return 0;
}
