// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// A character's sound: a complete RIFF WAVE file. Its format comes from walking the RIFF
// chunks; its samples come from libsndfile reading the bytes in memory (PCM, Microsoft and
// IMA ADPCM, GSM 6.10, A-law and mu-law).

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace tw {

struct AcsSoundFormat {
    std::uint16_t formatTag = 0; // WAVE format tag: 1 PCM, 2 MS ADPCM, 17 IMA ADPCM, ...
    std::uint16_t channels = 0;
    std::uint32_t sampleRate = 0;
    std::uint16_t bitsPerSample = 0;
    std::uint16_t blockAlign = 0;
    std::uint32_t dataBytes = 0; // bytes of coded sound in the data chunk

    std::string codecName() const; // "PCM", "Microsoft ADPCM", ... or "format 0x0055"
};

struct AcsSound {
    int sampleRate = 0;
    int channels = 0;
    std::vector<std::int16_t> samples; // interleaved

    std::int64_t frameCount() const {
        return channels ? std::int64_t(samples.size()) / channels : 0;
    }
    std::int64_t durationMs() const { return sampleRate ? frameCount() * 1000 / sampleRate : 0; }

    // Both throw AcsFormatError when the bytes are not a usable WAVE file; `what` names the
    // sound in its message.
    static AcsSoundFormat formatOf(std::span<const std::uint8_t> wave,
                                   const std::string &what = "the sound");
    static AcsSound decode(std::span<const std::uint8_t> wave,
                           const std::string &what = "the sound");
};

} // namespace tw
