// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// One loaded character: its request queue, animation, speech and balloon, position and size,
// idling and command list. The calls mirror src/platform/AgentCharacter.h one to one; the
// state accessors below them are for the view and the session bus.
//
// Show, Hide, Play, Speak, Wait and MoveTo queue a request and return its handle; the engine
// works the queue off in runDue, one request after another. Once the character is unloaded every
// call raises FailureNumber::CharacterNotLoaded (the state accessors keep answering).
//
// Each queued request carries the step of its kind (EngineSteps.h), which this class runs;
// CharacterIdle does the idling and CharacterBalloon keeps the balloon.

#include "host/agent/engine/AnimationPlayer.h"
#include "host/agent/engine/CharacterBalloon.h"
#include "host/agent/engine/CharacterDefinition.h"
#include "host/agent/engine/CharacterIdle.h"
#include "host/agent/engine/EngineCommands.h"
#include "host/agent/engine/EngineObserver.h"
#include "host/agent/engine/EngineRequest.h"
#include "host/agent/engine/EngineServices.h"
#include "host/agent/engine/EngineSteps.h"
#include "host/agent/speech/SpeechMarkup.h"
#include "src/platform/Failure.h"

#include <deque>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace tw {

class AgentEngine;

class EngineCharacter : private AnimationPlayer::Listener {
public:
    using Balloon = CharacterBalloon::State;

    EngineCharacter(AgentEngine &engine, std::string characterId, std::string path,
                    CharacterDefinition definition);
    ~EngineCharacter() override;
    EngineCharacter(const EngineCharacter &) = delete;
    EngineCharacter &operator=(const EngineCharacter &) = delete;

    const std::string &characterId() const { return m_id; }

    // byOtherClient: another program asked (through the session bus), so the Show and Hide
    // events name that as their cause.
    EngineRequestPtr show(bool byOtherClient = false);
    EngineRequestPtr hide(bool byOtherClient = false);
    bool isVisible() const { return m_visible; }
    // Raises FailureNumber::AnimationNotFound when the character has no animation of that name
    // (names match whatever their capitals).
    EngineRequestPtr play(const std::string &animation);
    // Text with speech markup; "a|b" says one of the alternatives at random. A sound file, when
    // given, is the speech and the text fills the balloon. Raises when "\Lst\" is not alone or
    // the sound file cannot be played.
    EngineRequestPtr speak(const std::string &text, const std::string &soundFile = {});
    // Holds this queue until another character's request is over (done, failed, interrupted,
    // or its character unloaded).
    EngineRequestPtr wait(const EngineRequestPtr &request);
    // Drops the queued requests and the running one (a running Show or Hide still finishes); a
    // playing animation takes its exit branches.
    void stop();
    // speedMs: milliseconds per 500 pixels (-1: the default); 0 jumps.
    EngineRequestPtr moveTo(int x, int y, int speedMs = -1);
    // Points at a place on the screen with the Gesturing animation of its direction.
    EngineRequestPtr gestureAt(int x, int y);

    int left() const { return m_left; }
    int top() const { return m_top; }
    int width() const { return m_width; }
    int height() const { return m_height; }
    // 0 makes the character invisible without hiding it; the frame is scaled to the size.
    void setWidth(int width);
    void setHeight(int height);

    const std::string &name() const { return m_definition.name; }
    const std::string &description() const { return m_definition.description; }
    bool idleOn() const { return m_idleOn; }
    void setIdleOn(bool on);
    bool hasOtherClients() const { return m_hasOtherClients; }
    void setHasOtherClients(bool shared);
    // Display spelling, file order.
    std::vector<std::string> animationNames() const;
    EngineCommands &commands();
    const EngineCommands &commands() const { return m_commands; }

    // State for the view and the bus.
    bool isLoaded() const { return m_engine != nullptr; }
    // Whether the view has anything to draw: shown, and not shrunk to nothing.
    bool isDrawn() const { return m_visible && m_width > 0 && m_height > 0; }
    const std::string &path() const { return m_path; }
    const CharacterDefinition &definition() const { return m_definition; }
    // The frame on screen, or null before anything was shown.
    const AnimationFrame *currentFrame() const;
    int currentAnimationIndex() const { return m_player.shownAnimation(); }
    int currentFrameIndex() const { return m_player.shownFrame(); }
    std::string currentAnimation() const;
    // Mouth shape while speaking (-1 otherwise) and the current frame's overlay for it.
    int mouth() const { return m_mouth; }
    const MouthOverlay *mouthOverlay() const;
    const Balloon &balloon() const { return m_balloon.state(); }
    bool isIdling() const { return m_idle.isIdling(); }
    int idleLevel() const { return m_idle.level(); } // 1-3 while idling, else 0
    bool isDragging() const { return m_dragging; }
    // The running request first, then the queued ones.
    std::vector<EngineRequestPtr> requests() const;

    // Index of the animation of that name (any capitals), or -1.
    int animationIndex(const std::string &name) const;

private:
    friend class AgentEngine;
    friend class CharacterIdle;

    // What a run of the running request's step did.
    enum class Progress { Waiting, Changed, Finished };

    // How the running request ends once a step reports Finished.
    struct Outcome {
        EngineRequest::Status status = EngineRequest::Status::Done;
        std::int32_t number = 0;
        std::string description;
    };

    // AnimationPlayer::Listener
    void frameShown() override;
    void soundStarted(int sound, Millis at) override;

    void checkLoaded() const;
    // The running request fails (once its step gives Finished).
    Progress fail(std::int32_t number, std::string description);
    Progress fail(const Failure &failure);
    // action: "speak", "gesture"...
    Progress failHidden(const std::string &action);
    Progress failDragged();
    static Progress unfinished(bool changed) {
        return changed ? Progress::Changed : Progress::Waiting;
    }
    void userActivity();
    // argument: how the user did it, for the transcript ("from menu").
    void userHide(EngineObserver::Cause cause, const std::string &argument);
    void userShow(const std::string &argument);
    // The user began to speak to the character: its queue gives way to the state's animation.
    void userInterrupt(std::int32_t number, const std::string &state);
    QueuedRequest makeRequest(EngineRequest::Kind kind, std::string argument, RequestStep step);
    EngineRequestPtr enqueue(EngineRequest::Kind kind, std::string argument, RequestStep step);
    // The user's own requests go right after the running one.
    void insertNext(EngineRequest::Kind kind, std::string argument, RequestStep step);
    static bool isVisibilityRequest(const EngineRequest &request) {
        return request.kind() == EngineRequest::Kind::Show ||
               request.kind() == EngineRequest::Kind::Hide;
    }
    // The running request is a Show or Hide.
    bool isShowingOrHiding() const;
    // side: m_width or m_height.
    void resize(int &side, int value, const char *sideName);

    // Runs everything due by now; gives the next deadline.
    std::optional<Millis> advance(Millis now);
    bool stepRequest(Millis now);
    // One run per step type, as far as the request can go by now.
    Progress run(ShowStep &step, const EngineRequest &request, Millis now);
    Progress run(HideStep &step, const EngineRequest &request, Millis now);
    Progress run(PlayStep &step, const EngineRequest &request, Millis now);
    Progress run(GestureStep &step, const EngineRequest &request, Millis now);
    Progress run(SpeakStep &step, const EngineRequest &request, Millis now);
    Progress run(MoveStep &step, const EngineRequest &request, Millis now);
    Progress run(WaitStep &step, const EngineRequest &request, Millis now);
    // Whether the sound of a frame is still playing; the request wakes at its end.
    bool awaitSound(Millis now);
    bool stepBalloon(Millis now);
    bool runJob(AnimationJob &job, Millis now, bool &changed);
    void startAnimation(int animation, Millis now, bool owesReturn, int stepCap);
    Progress startSpeech(SpeakStep &step, Millis now);
    std::optional<Millis> deadline(Millis now) const;

    void finishRunning(EngineRequest::Status status, std::int32_t number = 0,
                       std::string description = {});
    // Ends the queued requests (and the running one when includeRunning) as interrupted;
    // keepVisibility spares Show and Hide.
    void interrupt(bool includeRunning, std::int32_t number, const std::string &description,
                   bool keepVisibility);
    void cancelRunning();
    void hideBalloon();
    void setPosition(int x, int y);
    void setVisible(bool visible, EngineObserver::Cause cause);
    int pickState(const std::string &state);
    int stateStepCap(int animation) const;
    bool onSpeakingFrame() const;
    // Nothing going on: the character may idle.
    bool isQuiet() const {
        return m_visible && m_idleOn && !m_active && m_queue.empty() && !m_player.isPlaying() &&
               !m_dragging && m_utterance == 0;
    }
    void detach();

    // Speech callbacks, routed by the engine.
    void speechWord(int word);
    void speechMouth(int mouth);
    void speechEnded(std::optional<Failure> failure);

    AgentEngine *m_engine;
    std::string m_id;
    std::string m_path;
    CharacterDefinition m_definition;
    std::map<std::string, int> m_animationIndex;               // upper-case name -> index
    std::map<std::string, std::vector<int>> m_stateAnimations; // upper-case state -> indexes
    AnimationPlayer m_player;
    EngineCommands m_commands;

    bool m_visible = false;
    int m_left = 0;
    int m_top = 0;
    int m_width;
    int m_height;
    bool m_idleOn = true;
    bool m_hasOtherClients = false;
    bool m_dragging = false;
    bool m_dirty = true;
    std::optional<Millis> m_deadline;

    std::deque<QueuedRequest> m_queue;
    bool m_active = false; // the front of the queue is running
    Outcome m_outcome;
    std::optional<Millis> m_requestWakeAt;

    int m_returnOwed = -1; // return animation the last animation asks for before the next
    Millis m_soundEnd = 0;

    int m_utterance = 0;
    SpeechStatement m_lastStatement;
    int m_mouth = -1;
    CharacterBalloon m_balloon;

    CharacterIdle m_idle{*this};
    bool m_leftIdle = false; // the running request began by calling the character from idling
};

} // namespace tw
