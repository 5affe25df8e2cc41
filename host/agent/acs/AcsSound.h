// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// A character's sound: a complete RIFF WAVE file in whatever codec its author's machine had.
// Its format comes from walking the RIFF chunks (plain C++, no library). Its samples come from
// libsndfile for the codecs it knows (PCM, Microsoft and IMA ADPCM, GSM 6.10, A-law, mu-law)
// and from FFmpeg for the rest (MP3, TrueSpeech, MSN Audio, Sipro ACELP.net, G.723.1, ...).
// Decoding is in the library acs_sound, apart from the reader, so that only what plays or
// checks sounds loads those libraries.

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
    std::uint32_t bytesPerSecond = 0;
    std::uint32_t dataBytes = 0;  // bytes of coded sound in the data chunk
    std::int64_t factFrames = -1; // sample frames the fact chunk gives; -1 without one
    // Where the format chunk's and the data chunk's contents begin in the file.
    std::size_t formatAt = 0;
    std::uint32_t formatBytes = 0;
    std::size_t dataAt = 0;

    std::string codecName() const; // "PCM", "Microsoft ADPCM", ... or "format 0x1234"
    // Whether libsndfile or FFmpeg decodes the codec (known without either library loaded).
    bool decodable() const { return decodable(formatTag); }
    static bool decodable(std::uint16_t formatTag);
    // Whether libsndfile decodes it; FFmpeg takes the rest, and what libsndfile refuses.
    static bool sndfileDecodes(std::uint16_t formatTag);
    // The sound's length from its header alone (block sizes, the fact chunk or the byte
    // rate); -1 when the header does not tell.
    std::int64_t frameCount() const;
};

struct AcsSound {
    int sampleRate = 0;
    int channels = 0;
    std::vector<std::int16_t> samples; // interleaved

    std::int64_t frameCount() const {
        return channels ? std::int64_t(samples.size()) / channels : 0;
    }
    std::int64_t durationMs() const { return sampleRate ? frameCount() * 1000 / sampleRate : 0; }

    // Both throw AcsFormatError when the bytes are not a usable WAVE file, or (decode) when no
    // library decodes them; `what` names the sound in its message. decode() is in acs_sound.
    static AcsSoundFormat formatOf(std::span<const std::uint8_t> wave,
                                   const std::string &what = "the sound");
    static AcsSound decode(std::span<const std::uint8_t> wave,
                           const std::string &what = "the sound");
};

} // namespace tw
