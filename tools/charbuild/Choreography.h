// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// What each character's animations do, frame by frame, as poses: the standard set every
// character has, the ones the assistant plays by name, their Return animations, loops with
// exit branches and the states that tie animations to what the character is doing.

#include "Pose.h"
#include "SoundSynth.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <vector>

namespace tw::charbuild {

enum class CharacterKind { Wick, Tumble };

struct PlannedBranch {
    int frame;
    int probability; // percent
};

struct PlannedFrame {
    Pose pose;
    int duration = 10; // hundredths of a second
    Sound sound = Sound::None;
    int exit = -1;
    std::vector<PlannedBranch> branches;
    bool speaking = false; // carries the seven mouth overlays
    bool blank = false;    // shows nothing
};

struct PlannedAnimation {
    QString name;
    int transition = 2; // 0 plays `returnName` afterwards, 1 exit branches, 2 none
    QString returnName;
    std::vector<PlannedFrame> frames;
};

struct PlannedState {
    QString name;
    QStringList animations;
};

struct CharacterPlan {
    std::vector<PlannedAnimation> animations;
    std::vector<PlannedState> states;
};

// Appends frames that move from the current pose to others.
class Sequence {
public:
    explicit Sequence(const Pose &start) : m_current(start) {}

    // `steps` frames easing from the current pose to `target`, the last one exactly target.
    Sequence &to(const Pose &target, int steps, int duration = 8, Ease ease = Ease::InOut);
    // The current pose again for `frames` frames (the flame keeps flickering).
    Sequence &hold(int frames, int duration = 10);
    // `frames` frames whose pose `shape` makes from the current one and the progress u
    // (1/frames .. 1); the current pose does not change.
    Sequence &vary(int frames, int duration, const std::function<void(Pose &, float u)> &shape);
    // Exactly this pose, which becomes current.
    Sequence &frame(const Pose &pose, int duration);
    Sequence &blank(int duration);
    // Frames made by `body` that play only `percent` of the time: the frame before them
    // branches past them otherwise.
    Sequence &sometimes(int percent, const std::function<void(Sequence &)> &body);
    Sequence &sound(Sound s);                       // on the last frame
    Sequence &speaking();                           // the last frame speaks
    Sequence &branch(int frame, int probability);   // from the last frame
    Sequence &exitTo(int from, int to, int target); // exit frame for frames [from, to)

    int size() const { return int(m_frames.size()); }
    const Pose &current() const { return m_current; }
    void setCurrent(const Pose &pose) { m_current = pose; }
    std::vector<PlannedFrame> &frames() { return m_frames; }

private:
    Pose m_current;
    std::vector<PlannedFrame> m_frames;
};

CharacterPlan choreograph(CharacterKind kind);

} // namespace tw::charbuild
