// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// What the engine reaches outside itself, each behind a small interface so the real program
// plugs in Qt timers, espeak-ng and audio while tests plug in a virtual clock, scripted speech
// and a seeded random source.

#include "host/agent/engine/CharacterDefinition.h"
#include "host/agent/speech/SpeechRequest.h"

#include <cstdint>
#include <random>
#include <string>

namespace tw {

// Milliseconds on a monotonic clock.
using Millis = std::int64_t;

class EngineClock {
public:
    virtual ~EngineClock() = default;
    virtual Millis now() const = 0;
};

// Told when the engine next has work, so its driver can call AgentEngine::runDue then.
class EngineScheduler {
public:
    virtual ~EngineScheduler() = default;
    // The engine next has work at at (possibly in the past: run as soon as you can). Told after
    // every runDue and whenever a call moves the deadline; a new wake replaces the previous one.
    virtual void wake(Millis at) = 0;
};

class RandomSource {
public:
    virtual ~RandomSource() = default;
    // A uniformly drawn whole number in [0, n); n > 0.
    virtual int below(int n) = 0;
};

// Mersenne twister with rejection sampling: the same seed gives the same draws everywhere.
class SeededRandom : public RandomSource {
public:
    explicit SeededRandom(std::uint32_t seed) : m_generator(seed) {}
    int below(int n) override {
        const auto range = static_cast<std::uint32_t>(n);
        const std::uint32_t limit = UINT32_MAX - UINT32_MAX % range;
        std::uint32_t draw;
        do
            draw = static_cast<std::uint32_t>(m_generator());
        while (draw >= limit);
        return static_cast<int>(draw % range);
    }

private:
    std::mt19937 m_generator;
};

// Plays the frame sounds of characters.
class SoundEffectSink {
public:
    virtual ~SoundEffectSink() = default;
    virtual void playSound(const std::string &characterId, int sound) = 0;
    // Cuts the character's sounds short (it was hidden or unloaded).
    virtual void stopSounds(const std::string &characterId) = 0;
};

// How an utterance goes on; utterance is the id SpeechSynthesis::start gave.
class SpeechListener {
public:
    virtual ~SpeechListener() = default;
    virtual void speechWord(int utterance, int balloonWord) = 0;
    virtual void speechMouth(int utterance, int mouthType) = 0;
    virtual void speechFinished(int utterance) = 0;
    virtual void speechFailed(int utterance, std::int32_t number,
                              const std::string &description) = 0;
};

// Text-to-speech (or a sound file said as speech). Calls to the listener come later, from the
// driver's event loop, never from inside start() or stop().
class SpeechSynthesis {
public:
    virtual ~SpeechSynthesis() = default;
    virtual void setListener(SpeechListener *listener) = 0;
    // Raises Failure when the file cannot be played as speech (missing or not a sound file).
    virtual void checkSoundFile(const std::string &path) = 0;
    // Starts an utterance; gives its id (> 0). Raises Failure when speech is impossible.
    virtual int start(SpeechRequest request) = 0;
    // Ends the utterance at once; nothing more is reported for it.
    virtual void stop(int utterance) = 0;
};

// Reads a character file. Raises Failure naming the file and what is wrong with it.
class CharacterLoader {
public:
    virtual ~CharacterLoader() = default;
    virtual CharacterDefinition load(const std::string &path) = 0;
};

struct EngineServices {
    EngineClock &clock;
    EngineScheduler &scheduler;
    RandomSource &random;
    CharacterLoader &loader;
    SpeechSynthesis &speech;
    SoundEffectSink &sounds;
};

// The engine's timings; the defaults approximate the original platform's.
struct EngineTiming {
    Millis idleRoundMs = 3000;        // quiet time before each idle animation
    int idleRoundsPerLevel = 3;       // rounds at level 1, then at level 2, then level 3 for good
    Millis balloonPacedHideMs = 2500; // balloon stays this long after paced speech
    Millis balloonHideMs = 5000;      // ... and after speech shown all at once
    Millis moveStepMs = 20;           // position updates while sliding
    int defaultMoveSpeedMs = 1000;    // MoveTo speed: milliseconds per 500 pixels
    Millis idleExitMs = 120;          // the way out of an idle animation, when asked for more
    // Deadlines this close after the earliest are met by the same wake-up (two characters' frames
    // rarely end together; a few milliseconds late is not seen, a wake-up saved is).
    Millis coalesceMs = 5;
};

} // namespace tw
