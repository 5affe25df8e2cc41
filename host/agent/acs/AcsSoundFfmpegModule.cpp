// SPDX-License-Identifier: GPL-3.0-or-later
// The entry point of tumblewick-ffmpeg.so, which the speech module loads the first time a sound
// needs FFmpeg (AcsSoundFfmpegLoader.cpp): FFmpeg and the hundred libraries it names stay out
// of the program for characters whose sounds libsndfile decodes. Errors come back as text, so
// no exception crosses the module's edge.
#include "host/agent/acs/AcsSoundFfmpegModule.h"

#include "host/agent/acs/AcsBytes.h"
#include "host/agent/acs/AcsSoundFfmpeg.h"

#include <algorithm>
#include <cstring>
#include <exception>
#include <string>
#include <type_traits>

namespace {

void report(const char *message, char *error, std::size_t errorSize) {
    if (errorSize == 0)
        return;
    const std::size_t n = std::min(std::strlen(message), errorSize - 1);
    std::memcpy(error, message, n);
    error[n] = '\0';
}

} // namespace

extern "C" __attribute__((visibility("default"))) bool
tw_acs_ffmpeg_decode_1(const std::uint8_t *wave, std::size_t size, const char *what,
                       TwFfmpegSink *sink, char *error, std::size_t errorSize) noexcept {
    try {
        const std::span bytes(wave, size);
        const std::string name = what;
        const tw::AcsSound sound =
            tw::AcsSoundFfmpeg::decode(bytes, tw::AcsSound::formatOf(bytes, name), name);
        std::int16_t *room = sink->samples(sink->context, sound.samples.size());
        if (!room && !sound.samples.empty()) {
            report("there is no room for the decoded sound", error, errorSize);
            return false;
        }
        std::copy(sound.samples.begin(), sound.samples.end(), room);
        sink->sampleRate = sound.sampleRate;
        sink->channels = sound.channels;
        return true;
    } catch (const std::exception &failure) {
        report(failure.what(), error, errorSize);
    } catch (...) {
        report("FFmpeg's decoder failed", error, errorSize);
    }
    return false;
}

// The declaration and the definition must agree; the loader only sees the symbol's name.
static_assert(std::is_convertible_v<decltype(&tw_acs_ffmpeg_decode_1), TwFfmpegDecode>);
