// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The edge between the speech module and tumblewick-ffmpeg.so, which decodes the sounds
// libsndfile cannot. Only C types cross it, so a module built by another compiler or C++
// library still works; the entry point's name carries the interface's version, so a module of
// another version is refused by its missing symbol before any of its code runs.
//
// Change the number at the end of the name whenever these declarations change.

#include <cstddef>
#include <cstdint>

#define TW_ACS_FFMPEG_DECODE "tw_acs_ffmpeg_decode_1"

extern "C" {

// Where the decoded samples go: samples(context, count) gives room for `count` interleaved
// 16-bit samples, or null when it cannot.
struct TwFfmpegSink {
    void *context;
    std::int16_t *(*samples)(void *context, std::size_t count);
    int sampleRate;
    int channels;
};

// Decodes the WAVE file in wave[0..size). On failure returns false and leaves a message,
// cut to fit and always terminated, in error[0..errorSize). `what` names the sound in it.
using TwFfmpegDecode = bool (*)(const std::uint8_t *wave, std::size_t size, const char *what,
                                TwFfmpegSink *sink, char *error, std::size_t errorSize);
}
