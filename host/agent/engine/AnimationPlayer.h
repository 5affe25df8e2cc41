// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Plays one animation of a character frame by frame: each frame lasts its duration, then the
// next is chosen by the frame's random branches (or the following frame). Once told to exit it
// ignores the branches and follows the exit frames to the end: the way back to the rest pose the
// author drew. The last frame shown stays on screen after the end.
// A run of frames that draw the same picture, one after another without a random branch or a
// sound between them, looks like one long frame: wakeAt() gives the end of the run, so the
// engine (and the screen) sleeps through it, and advance() steps through its frames at once.

#include "host/agent/engine/CharacterDefinition.h"
#include "host/agent/engine/EngineServices.h"

namespace tw {

class AnimationPlayer {
public:
    class Listener {
    public:
        virtual ~Listener() = default;
        virtual void frameShown() = 0;
        // A frame with a sound effect began at time at.
        virtual void soundStarted(int sound, Millis at) = 0;
    };

    AnimationPlayer(const CharacterDefinition &definition, Listener &listener)
        : m_definition(definition), m_listener(listener) {}

    // Starts the animation at its first frame. After stepCap frame changes (0: no cap) it exits
    // by itself, so an animation the engine plays for a state cannot loop forever.
    void start(int animation, Millis now, int stepCap = 0);
    // Takes the exit path from the frame on at now (held frames slept through are stepped
    // through first, so the way out starts where the screen stands).
    void exit(Millis now);
    // Leaves now: the current frame's time is cut short and the exit path from it is taken at
    // once, fast enough to be over within budgetMs. Gives false, changing nothing, when the
    // animation has no exit branch at all (its author drew no way out to hurry along).
    bool hurryOut(Millis now, Millis budgetMs);
    // Stops playing and shows that frame as it is.
    void showStill(int animation, int frame);
    // Ends at once where it stands.
    void halt() { m_playing = false; }

    // Shows every frame due by now. Gives whether anything changed.
    bool advance(Millis now, RandomSource &random);

    bool isPlaying() const { return m_playing; }
    bool isExiting() const { return m_exiting; }
    int animation() const { return m_animation; }
    // When the current frame's time is up; meaningful while playing.
    Millis frameEnd() const { return m_frameEnd; }
    // When something next changes on screen or in the animation's course: the end of the run
    // of frames that look like the current one and follow it for certain. Meaningful while
    // playing.
    Millis wakeAt() const;
    // The frame on screen (-1 when nothing was shown yet); it may belong to an earlier animation
    // while the current one runs through frames that are never shown.
    int shownAnimation() const { return m_shownAnimation; }
    int shownFrame() const { return m_shownFrame; }

    // Frames in a row that take no time before a broken animation is ended.
    static constexpr int MaxTimelessSteps = 1000;
    // Behind by more than this, the player skips the missed time instead of catching up.
    static constexpr Millis MaxLagMs = 1000;

private:
    const std::vector<AnimationFrame> &frames() const {
        return m_definition.animations[static_cast<std::size_t>(m_animation)].frames;
    }
    int nextFrame(RandomSource &random);
    // Steps through the frames of the certain run that are over by now.
    void catchUp(Millis now);
    // From the current frame on, the exit frames lead (no-op when they already do).
    void takeExitPath();
    // Frames the exit path enters after the current one before the end.
    int exitPathLength() const;
    Millis durationOf(const AnimationFrame &frame) const;
    void enter(int frame, Millis at);

    const CharacterDefinition &m_definition;
    Listener &m_listener;
    int m_animation = -1;
    int m_frame = -1;
    int m_shownAnimation = -1;
    int m_shownFrame = -1;
    bool m_playing = false;
    bool m_exiting = false;
    Millis m_frameEnd = 0;
    int m_steps = 0;
    int m_stepCap = 0;
    int m_exitSteps = 0;
    Millis m_frameCapMs = 0; // while hurrying out, the most any frame lasts
};

} // namespace tw
