// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// What an utterance sounds like and when things happen in it: 16-bit samples, and word, mouth
// and bookmark events timed in milliseconds from its start. Synthesis hands it over in chunks
// as it goes, so playback can start on the first one; a timeline is all chunks joined.

#include <cstdint>
#include <functional>
#include <vector>

namespace tw {

// Mouth overlay types of a character's speaking frame.
enum class SpeechMouth : int {
    Closed = 0,
    Wide1 = 1,
    Wide2 = 2,
    Wide3 = 3,
    Wide4 = 4,
    Medium = 5,
    Narrow = 6,
};

struct SpeechEvent {
    enum class Kind { Word, Mouth, Bookmark };

    Kind kind = Kind::Word;
    std::int64_t timeMs = 0;
    int value = 0; // Word: balloon word index; Mouth: SpeechMouth; Bookmark: the mark's number

    bool operator==(const SpeechEvent &) const = default;
};

struct SpeechChunk {
    int sampleRate = 0;
    int channels = 1;
    std::vector<std::int16_t> samples; // interleaved when there are two channels
    std::vector<SpeechEvent> events;   // in time order
    bool last = false;                 // the utterance ends with this chunk
    std::int64_t durationMs = 0;       // set on the last chunk: length of the whole utterance
};

// Receives chunks in order; returning false cancels the synthesis.
using SpeechChunkHandler = std::function<bool(SpeechChunk &&)>;

struct SpeechTimeline {
    int sampleRate = 0;
    int channels = 1;
    std::vector<std::int16_t> samples;
    std::vector<SpeechEvent> events; // in time order, none after durationMs
    std::int64_t durationMs = 0;

    // Appends a chunk; the last one fixes the duration and clamps late events to it.
    void append(SpeechChunk &&chunk);

    // The values of one kind of event, in order.
    std::vector<int> values(SpeechEvent::Kind kind) const;
};

} // namespace tw
