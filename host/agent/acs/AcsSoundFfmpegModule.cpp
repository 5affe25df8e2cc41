// SPDX-License-Identifier: GPL-3.0-or-later
// The entry point of tumblewick-ffmpeg.so, which the speech module loads the first time a sound
// needs FFmpeg (AcsSoundFfmpegLoader.cpp): FFmpeg and the hundred libraries it names stay out
// of the program for characters whose sounds libsndfile decodes. Errors come back as text, so
// no exception crosses the module's edge.
#include "host/agent/acs/AcsBytes.h"
#include "host/agent/acs/AcsSoundFfmpeg.h"

#include <exception>
#include <string>

extern "C" __attribute__((visibility("default"))) bool
tw_acs_ffmpeg_decode(const std::uint8_t *wave, std::size_t size, const tw::AcsSoundFormat *format,
                     const std::string *what, tw::AcsSound *sound, std::string *error) noexcept {
    try {
        *sound = tw::AcsSoundFfmpeg::decode(std::span(wave, size), *format, *what);
        return true;
    } catch (const std::exception &failure) {
        try {
            *error = failure.what();
        } catch (...) {
        }
        return false;
    }
}
