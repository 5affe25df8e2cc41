// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Small hand-made characters that use every part of the format, for the tests and as the
// fuzzer's seeds.

#include "host/agent/acs/AcsCharacter.h"

#include <cstdint>
#include <string>
#include <vector>

namespace tw::AcsSamples {

struct Options {
    bool voice = true;
    bool voiceExtra = true;
    bool balloon = true;
    bool trayIcon = true;
    int paletteSize = 256;
};

// A 24x16 character: six animations (one empty, one with three branches and exit frames, one
// speaking frame with all seven mouths, one image larger than the frame at a negative offset),
// an empty image slot, three languages, states naming a missing animation, one PCM sound.
AcsCharacter character(const Options &options = {});

// A RIFF WAVE file of 16-bit PCM.
std::vector<std::uint8_t> pcmWave(const std::vector<std::int16_t> &samples, int rate,
                                  int channels = 1);

// `samples` (mono) encoded by the ffmpeg command-line program into a WAVE file with the
// encoder and options in `codec` (e.g. "-c:a libmp3lame -b:a 32k"), resampled to `rate`;
// empty (with the reason in `error`) when that fails.
std::vector<std::uint8_t> ffmpegWave(const std::vector<std::int16_t> &samples, int inRate,
                                     const std::string &codec, int rate,
                                     std::string *error = nullptr);

// A WAVE file with format tag `tag` and the given format fields around `data` as it is, for
// codecs no encoder makes here.
std::vector<std::uint8_t> codedWave(std::uint16_t tag, int channels, int rate,
                                    std::uint32_t bytesPerSecond, std::uint16_t blockAlign,
                                    std::uint16_t bitsPerSample,
                                    const std::vector<std::uint8_t> &extra,
                                    const std::vector<std::uint8_t> &data);

// The sample character as real files come, with what the original platform tolerated, written
// by the project's writer and then damaged: image 0 is damaged (its stream refers back before
// its start), image 1's stream decodes 4 bytes past its size (its height is cut from 4 to 3),
// frame 1 of "Show" plays sound -2, sound 1 is MP3 (made by ffmpeg, a second of 22050 Hz), and
// sound 2 is in Lernout & Hauspie CELP, which no library decodes.
std::vector<std::uint8_t> toleratedCharacterBytes();

// An image filled by `pixel(x, y)`.
template <typename F> AcsImage image(int width, int height, F pixel) {
    AcsImage img;
    img.width = static_cast<std::uint16_t>(width);
    img.height = static_cast<std::uint16_t>(height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            img.pixels.push_back(static_cast<std::uint8_t>(pixel(x, y)));
    return img;
}

} // namespace tw::AcsSamples
