// SPDX-License-Identifier: GPL-3.0-or-later
#include "host/agent/engine/AnimationPlayer.h"

#include <algorithm>

namespace tw {

// An animation without frames is not playing from the outset, and the frame shown before stays on
// screen. Clearing the frame cap matters after hurryOut(), whose shortened times would otherwise
// carry over.
void AnimationPlayer::start(int animation, Millis now, int stepCap) {
    m_animation = animation;
    m_playing = !frames().empty();
    m_exiting = false;
    m_steps = 0;
    m_exitSteps = 0;
    m_stepCap = stepCap;
    m_frameCapMs = 0;
    if (m_playing)
        enter(0, now);
}

void AnimationPlayer::exit(Millis now) {
    if (m_playing && !m_exiting) {
        catchUp(now);
        takeExitPath();
    }
}

void AnimationPlayer::takeExitPath() {
    // advance() calls this on each step past the cap, so the count may be reset only on the first
    // call; resetting it again would defeat the limit that ends a circular exit path.
    if (!m_exiting) {
        m_exiting = true;
        m_exitSteps = 0;
    }
}

void AnimationPlayer::catchUp(Millis now) {
    // Frames of the certain run take no draw, so none is needed.
    struct NoDraws final : RandomSource {
        int below(int) override { return 0; }
    } none;
    // Passing m_frameEnd instead of now makes advance() take a single step, since wakeAt() lies
    // later only if the next frame lasts some time. The condition is then tested afresh for the
    // frame entered.
    while (m_playing && m_frameEnd <= now && wakeAt() > m_frameEnd)
        advance(m_frameEnd, none);
}

bool AnimationPlayer::hurryOut(Millis now, Millis budgetMs) {
    if (!m_playing)
        return true;
    const std::vector<AnimationFrame> &all = frames();
    if (std::none_of(all.begin(), all.end(),
                     [](const AnimationFrame &f) { return f.exitFrame >= 0; }))
        return false;
    catchUp(now);
    takeExitPath();
    // Measured after catchUp(), from the frame the exit really starts at. With 300 ms for 4 frames
    // each lasts at most 75 ms: one of 100 ms is cut, one of 50 ms is not. The cap stays at least
    // 1 because durationOf() takes 0 as no cap.
    m_frameCapMs = std::max<Millis>(1, budgetMs / std::max(exitPathLength(), 1));
    m_frameEnd = std::min(m_frameEnd, now);
    return true;
}

void AnimationPlayer::showStill(int animation, int frame) {
    m_playing = false;
    m_exiting = false;
    m_animation = animation;
    m_frame = frame;
    m_shownAnimation = animation;
    m_shownFrame = frame;
    m_listener.frameShown();
}

int AnimationPlayer::exitPathLength() const {
    const std::vector<AnimationFrame> &all = frames();
    const int count = static_cast<int>(all.size());
    int length = 0;
    // The bound on length stops exit frames that lead in a circle. In a 4-frame animation without
    // exit frames ahead, frame 1 gives 2: frames 2 and 3 are entered, then 4 is past the end.
    for (int at = m_frame; length <= count;) {
        const int exitFrame = all[static_cast<std::size_t>(at)].exitFrame;
        at = exitFrame >= 0 ? exitFrame : at + 1;
        if (at < 0 || at >= count)
            break;
        ++length;
    }
    return length;
}

bool AnimationPlayer::advance(Millis now, RandomSource &random) {
    bool changed = false;
    int timeless = 0;
    while (m_playing && m_frameEnd <= now) {
        // Late by the run of held frames is on time; later than that is a stall.
        if (now - m_frameEnd > MaxLagMs && now - wakeAt() > MaxLagMs)
            m_frameEnd = now;
        // The next frame starts when this one was due to end, so lateness does not add up: due at
        // 100 but handled at 130, a following 100 ms frame still ends at 200.
        const Millis frameStart = m_frameEnd;
        if (m_stepCap > 0 && ++m_steps > m_stepCap)
            takeExitPath();
        const int next = nextFrame(random);
        changed = true;
        if (next < 0 || next >= static_cast<int>(frames().size())) {
            m_playing = false;
            break;
        }
        enter(next, frameStart);
        // A loop of frames that take no time would never end: end the animation instead.
        timeless = m_frameEnd == frameStart ? timeless + 1 : 0;
        if (timeless > MaxTimelessSteps)
            m_playing = false;
    }
    return changed;
}

int AnimationPlayer::nextFrame(RandomSource &random) {
    const AnimationFrame &frame = frames()[static_cast<std::size_t>(m_frame)];
    const int count = static_cast<int>(frames().size());
    if (m_exiting) {
        // Exit frames may lead backwards (the reverse path); a path longer than the animation
        // goes round in circles, so it ends there.
        if (++m_exitSteps > count)
            return count;
        return frame.exitFrame >= 0 ? frame.exitFrame : m_frame + 1;
    }
    if (!frame.branches.empty()) {
        // With branches of 30 and 20, a roll of 45 misses the first (sum 30) and takes the second
        // (sum 50); a roll of 70 passes both and goes on to the following frame.
        const int roll = random.below(100);
        int sum = 0;
        for (const FrameBranch &branch : frame.branches) {
            sum += branch.probability;
            if (roll < sum)
                return branch.frame;
        }
    }
    return m_frame + 1;
}

Millis AnimationPlayer::wakeAt() const {
    if (!m_playing)
        return m_frameEnd;
    // Follows the course advance() would take as long as it is certain and shows nothing new:
    // no random draw, no step cap turning it to the exit path, no end, no sound.
    const std::vector<AnimationFrame> &all = frames();
    const int count = static_cast<int>(all.size());
    Millis at = m_frameEnd;
    int frame = m_frame;
    int steps = m_steps;
    int exitSteps = m_exitSteps;
    for (int ahead = 0; ahead < count; ++ahead) {
        const AnimationFrame &f = all[static_cast<std::size_t>(frame)];
        if (m_stepCap > 0 && ++steps > m_stepCap && !m_exiting)
            break;
        int next = frame + 1;
        if (m_exiting) {
            if (++exitSteps > count)
                break;
            if (f.exitFrame >= 0)
                next = f.exitFrame;
        } else if (!f.branches.empty()) {
            break;
        }
        if (next < 0 || next >= count)
            break;
        const AnimationFrame &n = all[static_cast<std::size_t>(next)];
        // Frames without duration end the run too, which gives catchUp() its guarantee that every
        // step moves m_frameEnd forward.
        if (n.sound >= 0 || n.durationCs <= 0 || n.images != f.images || n.overlays != f.overlays)
            break;
        at += durationOf(n);
        frame = next;
    }
    return at;
}

Millis AnimationPlayer::durationOf(const AnimationFrame &f) const {
    const Millis ms = Millis(f.durationCs) * 10;
    return m_frameCapMs > 0 ? std::min(ms, m_frameCapMs) : ms;
}

void AnimationPlayer::enter(int frame, Millis at) {
    m_frame = frame;
    const AnimationFrame &f = frames()[static_cast<std::size_t>(frame)];
    m_frameEnd = at + durationOf(f);
    // A frame with neither images nor duration only steers the course: the shown frame stays as it
    // was, though its sound still starts.
    if (!f.images.empty() || f.durationCs > 0) {
        m_shownAnimation = m_animation;
        m_shownFrame = frame;
        m_listener.frameShown();
    }
    if (f.sound >= 0)
        m_listener.soundStarted(f.sound, at);
}

} // namespace tw
