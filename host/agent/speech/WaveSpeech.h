// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// A sound file played as a character's speech. The balloon's words are paced over the sound's
// length (longer words take longer), bookmarks come with the word after them, and the mouth
// follows the sound's loudness. Reads WAVE and whatever else libsndfile knows.

#include "host/agent/speech/SpeechMarkup.h"
#include "host/agent/speech/SpeechTimeline.h"

namespace tw {

class WaveSpeech {
public:
    // Streams script.statement.soundFile with the script's balloon words. Gives false when
    // the handler cancelled; raises Failure when the file cannot be read.
    static bool stream(const SpeechScript &script, const SpeechChunkHandler &handler);

    static constexpr int MouthWindowMs = 40; // the mouth changes at most this often
};

} // namespace tw
