// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Turns a speech request into sound with espeak-ng, or reads its sound file (WaveSpeech).
// espeak-ng keeps global state and is not thread-safe, so every use goes through one lock:
// any thread may call, one at a time synthesizes. Plain C++ without Qt, so the character
// engine can get an utterance's timing headless.
//
// The statement's parts become segments: a run of text said with one set of voice settings
// (voice and variant, speed, pitch, range, volume), silence for a pause, or a bookmark. Each
// text segment goes to espeak-ng as SSML ("\Emp\" becomes <emphasis>), with a table from each
// character of that SSML to its balloon word, so word events find their balloon word however
// odd the positions espeak-ng reports are.

#include "host/agent/speech/SpeechRequest.h"
#include "host/agent/speech/SpeechTimeline.h"

#include <cstdint>
#include <memory>
#include <string>

namespace tw {

class SpeechSynthesizer {
public:
    // The whole utterance at once. Raises Failure when the engine or the sound file fails.
    static SpeechTimeline synthesize(const SpeechRequest &request);

    // The utterance chunk by chunk as it is made; the first chunk comes after the first few
    // milliseconds of sound. Gives false when the handler cancelled. Raises like synthesize.
    static bool stream(const SpeechRequest &request, const SpeechChunkHandler &handler);

    // Whether espeak-ng and its data can be started (starts it once).
    static bool available();

    // The sample rate of the engine's sound (mono), starting it once; 0 when it cannot start.
    static int sampleRate();

    // Starts espeak-ng and loads a voice ahead of use, so a first Speak does not wait for the
    // engine's data to load. Gives whether that worked.
    static bool prepare(const SpeechVoice &voice);

    // The espeak-ng language for a Windows language id ("en-us" for 0x0409 and unknown ids).
    static std::string language(std::uint16_t languageId);

    // The espeak-ng voice for a character's voice and voice character, e.g. "en-us+f3".
    static std::string voiceName(const SpeechVoice &voice, SpeechStyle style);

    // espeak-ng's pitch setting (0..100) that gives about hz as the baseline pitch.
    static int pitchSetting(int hz, bool female);

    static constexpr int DefaultSpeed = 175; // words per minute, espeak-ng's own
    static constexpr int MinSpeed = 80;
    static constexpr int MaxSpeed = 450;
};

// An utterance made a piece at a time: a piece is a run of text said with one set of voice
// settings, a pause or a bookmark, and a long text is cut into pieces of a sentence or so. The
// owner decides when to make the next piece, so no more of a long text's sound is made than is
// about to be heard, and other utterances can have their turn in between.
class SpeechStream {
public:
    explicit SpeechStream(SpeechRequest request);
    ~SpeechStream();
    SpeechStream(const SpeechStream &) = delete;
    SpeechStream &operator=(const SpeechStream &) = delete;

    // Makes the next piece, handing its chunks to handler (the last piece ends with the last
    // chunk). Gives whether more remains: false at the end and when the handler cancelled.
    // Raises like SpeechSynthesizer::synthesize.
    bool next(const SpeechChunkHandler &handler);

    bool cancelled() const;
    // Milliseconds of sound made so far.
    std::int64_t producedMs() const;

private:
    struct State;
    std::unique_ptr<State> m;
};

} // namespace tw
