// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// What a character's queue holds: each request with the state of its own kind of work. A step
// type per kind keeps only that kind's fields, and its phase names say where the work stands;
// EngineCharacter runs them (one run overload per type).

#include "host/agent/engine/EngineObserver.h"
#include "host/agent/engine/EngineRequest.h"
#include "host/agent/engine/EngineServices.h"
#include "src/platform/Failure.h"

#include <memory>
#include <optional>
#include <string>
#include <variant>

namespace tw {

// Plays an animation as the platform does: lets what is playing exit, plays the return
// animation the last one left owing, then the animation itself.
struct AnimationJob {
    enum class Stage { Start, Exiting, Returning, Playing, Done };
    int animation = -1;
    int stepCap = 0; // see AnimationPlayer::start
    Stage stage = Stage::Start;
};

struct ShowStep {
    enum class Phase { Start, Showing };
    EngineObserver::Cause cause = EngineObserver::Cause::ProgramShowed;
    Phase phase = Phase::Start;
    AnimationJob showing{};
};

struct HideStep {
    enum class Phase { Start, Hiding };
    EngineObserver::Cause cause = EngineObserver::Cause::ProgramHid;
    Phase phase = Phase::Start;
    AnimationJob hiding{};
};

struct PlayStep {
    // SoundTail: the animation is over, its last frame's sound is not.
    enum class Phase { Start, Playing, SoundTail };
    AnimationJob job{}; // the animation asked for
    Phase phase = Phase::Start;
};

// Points with the Gesturing animation of the direction, chosen when the step begins (the
// character may have moved since the request was made).
struct GestureStep {
    enum class Phase { Aim, Play };
    int x = 0;
    int y = 0;
    Phase phase = Phase::Aim;
    PlayStep play{};
};

struct SpeakStep {
    enum class Phase {
        Start,
        Exiting,         // what was playing takes its exit branches
        PlayingSpeaking, // the Speaking animation, up to the pose with mouths
        AwaitingSound,   // a frame's sound effect plays out first
        Speaking,        // the utterance runs
        Spoken,          // the utterance ended; failure says whether it failed
    };
    std::string text;
    std::string soundFile;
    Phase phase = Phase::Start;
    AnimationJob speaking{};
    std::optional<Failure> failure{};
};

struct MoveStep {
    enum class Phase {
        Start,
        PlayingMoving, // the Moving animation of the direction
        Departing,     // about to slide
        Sliding,       // the frame slides, position by position
    };
    int x = 0;
    int y = 0;
    int speedMs = 0; // per 500 pixels
    Phase phase = Phase::Start;
    AnimationJob moving{};
    int fromX = 0;
    int fromY = 0;
    Millis start = 0;
    Millis duration = 0;
    Millis nextPosition = 0;
};

// Holds the queue until another character's request is over.
struct WaitStep {
    EngineRequestPtr target;
};

using RequestStep =
    std::variant<ShowStep, HideStep, PlayStep, GestureStep, SpeakStep, MoveStep, WaitStep>;

struct QueuedRequest {
    std::shared_ptr<EngineRequest> request;
    RequestStep step;
};

} // namespace tw
