// SPDX-License-Identifier: GPL-3.0-or-later
#include "Choreography.h"

#include <cmath>
#include <stdexcept>

namespace tw::charbuild {

// Builds the full set of animations for one of two characters, as lists of timed poses plus the
// states that group them by name. A Sequence collects frames and remembers a current pose, from
// which the next move starts. Choreographer writes each animation as a chain of Sequence calls,
// checks and stores it through add(), and hands the finished plan out of plan(). Branches and
// exits are frame indexes taken from size() while building, so frames may be appended later but
// not inserted or removed earlier.
Sequence &Sequence::to(const Pose &target, int steps, int duration, Ease ease) {
    // Copied before the loop because the blends all run from the same start pose, while m_current
    // is replaced at the end.
    const Pose from = m_current;
    // Counting from 1 leaves the start pose out, since it is normally the frame already on screen.
    // With steps = 4 the fractions are 0.25, 0.5 and 0.75, then the target. With steps = 0 no
    // frame is added, yet the target still becomes current.
    for (int i = 1; i <= steps; ++i) {
        PlannedFrame f;
        // The last frame takes the target itself rather than a blend at 1, so it equals the target
        // exactly, whatever rounding or easing would give.
        f.pose = i == steps ? target : blend(from, target, eased(ease, float(i) / steps));
        f.duration = duration;
        m_frames.push_back(f);
    }
    m_current = target;
    return *this;
}

// Repeats the current pose as separate frames and leaves it current; a count of zero adds nothing.
Sequence &Sequence::hold(int frames, int duration) {
    for (int i = 0; i < frames; ++i) {
        PlannedFrame f;
        f.pose = m_current;
        f.duration = duration;
        m_frames.push_back(f);
    }
    return *this;
}

// Gives each frame a fresh copy of the current pose and lets `shape` change it, so changes do not
// add up from frame to frame and `+=` in a shape is relative to the base pose. The current pose
// stays as it was: a following to() starts from the base, not from the last shaped frame, unless
// the caller uses setCurrent().
Sequence &Sequence::vary(int frames, int duration,
                         const std::function<void(Pose &, float)> &shape) {
    for (int i = 1; i <= frames; ++i) {
        PlannedFrame f;
        f.pose = m_current;
        // The fraction starts at 1/frames and ends at exactly 1, so four frames see 0.25, 0.5,
        // 0.75 and 1. A shape does not get to see 0.
        shape(f.pose, float(i) / frames);
        f.duration = duration;
        m_frames.push_back(f);
    }
    return *this;
}

// Appends a pose with no blending, a straight cut, and makes it the start of whatever follows.
Sequence &Sequence::frame(const Pose &pose, int duration) {
    PlannedFrame f;
    f.pose = pose;
    f.duration = duration;
    m_frames.push_back(f);
    m_current = pose;
    return *this;
}

// The frame still carries the current pose although it is flagged blank, and the current pose is
// not changed.
Sequence &Sequence::blank(int duration) {
    PlannedFrame f;
    f.pose = m_current;
    f.duration = duration;
    f.blank = true;
    m_frames.push_back(f);
    return *this;
}

// Puts `body` in line and gives the frame before it a branch that jumps over it, so the part plays
// with the given percentage. The jump lands on the frame after the body, which does not exist yet:
// the caller has to add at least one more frame, or add() rejects the branch.
Sequence &Sequence::sometimes(int percent, const std::function<void(Sequence &)> &body) {
    if (m_frames.empty())
        throw std::logic_error("a random part needs a frame before it");
    // Taken before `body` runs, because afterwards the last frame belongs to the body and the
    // branch would hang on the wrong one.
    const int before = size() - 1;
    body(*this);
    // The branch holds the chance of skipping, hence 100 - percent: a part wanted 30 percent of
    // the time is jumped over with 70.
    m_frames[std::size_t(before)].branches.push_back({size(), 100 - percent});
    return *this;
}

// Marks the frame added last, so it has to follow the call that adds the frame. At least one frame
// must exist, as back() on an empty vector is undefined.
Sequence &Sequence::sound(Sound s) {
    m_frames.back().sound = s;
    return *this;
}

// Like sound(), this applies to the last frame and needs one to exist.
Sequence &Sequence::speaking() {
    m_frames.back().speaking = true;
    return *this;
}

// Attaches to the last frame. The target is not checked here, because it may lie ahead of what has
// been built; add() checks it once the sequence is complete.
Sequence &Sequence::branch(int frame, int probability) {
    m_frames.back().branches.push_back({frame, probability});
    return *this;
}

// Covers the half-open range from `from` up to but not including `to`, so passing the index of the
// way out as both `to` and `target` leaves the way out itself without an exit. An exit set earlier
// on a frame in the range is replaced.
Sequence &Sequence::exitTo(int from, int to, int target) {
    for (int i = from; i < to; ++i)
        m_frames[std::size_t(i)].exit = target;
    return *this;
}

namespace {

// Frame lengths in hundredths of a second.
constexpr int Quick = 6;
constexpr int Move = 8;
constexpr int Slow = 10;
constexpr int Held = 12;

// A sine over the fraction that vary() supplies. With a whole or half number of cycles it returns
// to about zero at u = 1, so the last frame falls back on the base pose. Half a cycle gives a
// single swell in one direction, and one cycle swings both ways.
float wave(float u, float cycles) {
    return std::sin(u * cycles * 2 * float(M_PI));
}

// Each section method builds its own sequences from m_rest and stores the results in m_plan, so
// the sections share no other state. The helpers in between hold the common shapes: a gesture with
// its return, a blink and a loop with a way out.
class Choreographer {
public:
    explicit Choreographer(CharacterKind kind) : m_kind(kind) {}

    CharacterPlan plan();

private:
    // Just two behaviours exist: whatever is not Tumble takes the other path.
    bool tumble() const { return m_kind == CharacterKind::Tumble; }

    // Checks a finished sequence and moves its frames into the plan, so the sequence is spent
    // afterwards. Callers here pass transition 0 together with a return animation, 1 for sequences
    // that have exits, and leave the default 2 for the rest.
    PlannedAnimation &add(const QString &name, Sequence &seq, int transition = 2,
                          const QString &returnName = {}) {
        // Branch targets can be judged only now, when the final size is known. A target must be an
        // existing frame and a frame may carry at most three branches; otherwise a logic_error
        // stops the build and names the animation.
        for (const PlannedFrame &f : seq.frames())
            for (const PlannedBranch &b : f.branches)
                if (b.frame < 0 || b.frame >= seq.size() || f.branches.size() > 3)
                    throw std::logic_error("bad branch in " + name.toStdString());
        PlannedAnimation a;
        a.name = name;
        a.transition = transition;
        a.returnName = returnName;
        a.frames = std::move(seq.frames());
        m_plan.animations.push_back(std::move(a));
        // Later calls append to the same container, so the reference should not be kept across
        // another add().
        return m_plan.animations.back();
    }

    // The way back from a pose reached from rest: the same in-between poses in reverse, so
    // the pictures are shared, ending on rest ready to speak.
    void addReturn(const QString &name, const Pose &from, int steps, int duration = Move) {
        // Starts at `from` without adding a frame for it, as the animation played before has just
        // ended there.
        Sequence back(from);
        // Counts down so the fractions mirror those of to(). With steps = 4 the poses lie at 0.75,
        // 0.5 and 0.25 of the way out from rest, and then at rest. The blend also runs from rest
        // to `from`, as on the way out, so equal step counts and easing yield equal poses.
        for (int i = steps - 1; i >= 0; --i) {
            const Pose p =
                i == 0 ? m_rest : blend(m_rest, from, eased(Ease::InOut, float(i) / steps));
            back.frame(p, duration);
        }
        back.speaking();
        add(name, back);
    }

    // A gesture: from rest to `target`, a few frames of life, ending on target to speak; its
    // Return goes back to rest.
    // `approach`, when given, replaces the plain move from rest to the target.
    void gesture(const QString &name, const Pose &target, int steps,
                 const std::function<void(Sequence &)> &life, Sound sound = Sound::None,
                 int returnSteps = 4, const std::function<void(Sequence &)> &approach = nullptr) {
        // The parts follow a fixed order: approach, sound, life, then the closing target. `life`
        // varies whatever pose the approach left as current, so a custom approach decides the base
        // for it.
        Sequence s(m_rest);
        if (approach)
            approach(s);
        else
            s.to(target, steps, Move);
        // Lands on the last frame of the approach, because `life` has not added anything yet.
        if (sound != Sound::None)
            s.sound(sound);
        life(s);
        // Adds the target once more because `life` may end on a shaped pose, while speech and the
        // return both start from the exact target.
        s.frame(target, Slow).speaking();
        add(name, s, 0, name + "Return");
        // Has to use the same name as the return given to add() above, as the two animations are
        // tied together by that string alone.
        addReturn(name + "Return", target, returnSteps);
    }

    // Works on whatever pose is current and ends by making that pose current again, so it can be
    // dropped in anywhere without disturbing the next move. It adds four frames lasting 3 + 4 + 3
    // + 6 = 16 hundredths of a second.
    void blink(Sequence &s) {
        const Pose open = s.current();
        Pose half = open;
        half.lid = 0.55f;
        Pose shut = open;
        shut.lid = 1;
        s.frame(half, 3).frame(shut, 4).frame(half, 3).frame(open, 6);
    }

    // A loop with a way in and a way out: `in` leads to the loop, `loop` repeats for ever,
    // and stopping anywhere before the way out jumps to it.
    void looping(const QString &name, Sequence &s, const std::function<void(Sequence &)> &in,
                 const std::function<void(Sequence &)> &loop,
                 const std::function<void(Sequence &)> &out) {
        // The order of these calls matters, since each index is the size at the moment it is read.
        // With 4 frames in, 6 in the loop and 4 out, the loop starts at 4, frame 9 jumps back to
        // 4, and the way out begins at 10.
        in(s);
        const int loopStart = s.size();
        loop(s);
        // Must come before `out` adds frames, so that it sits on the last frame of the loop. At
        // 100 percent, playback does not run on into the way out by itself; that part is reached
        // through the exits.
        s.branch(loopStart, 100);
        const int outStart = s.size();
        out(s);
        // Frames of the way in get the exit too, so a stop need not wait for the loop to begin.
        // `out` must add at least one frame, since outStart is the index of its first.
        s.exitTo(0, outStart, outStart);
        add(name, s, 1);
    }

    void basics();
    void showAndHide();
    void gestures();
    void pointing();
    void looks();
    void readAndWrite();
    void magic();
    void busy();
    void listening();
    void idles();
    void moves();
    void states();

    CharacterKind m_kind;
    // Filled by add() and states(), then moved out by plan().
    CharacterPlan m_plan;
    // A default Pose is the rest pose for both characters. The poses in the sections begin as
    // copies of it with a few fields changed, so a new default in Pose shows up throughout the
    // animations.
    const Pose m_rest{};
};

void Choreographer::basics() {
    Sequence rest(m_rest);
    // Two equal frames, of which the second is the one marked for speaking.
    rest.hold(1, Slow).frame(m_rest, Slow).speaking();
    add(QStringLiteral("RestPose"), rest);

    Sequence b(m_rest);
    Pose half = m_rest;
    half.lid = 0.55f;
    Pose shut = m_rest;
    shut.lid = 1;
    // Written out rather than using blink(), with different timing: the lids stay shut for 5
    // instead of 4 and the last frame lasts 8.
    b.frame(half, 3).frame(shut, 5).frame(half, 3).frame(m_rest, 8);
    add(QStringLiteral("Blink"), b);

    // A nod.
    Pose nod = m_rest;
    nod.lookY = 0.7f;
    nod.squash = 0.95f;
    nod.dy = 1;
    nod.eyes = Eyes::Happy;
    Sequence ack(m_rest);
    // Two nods of four Quick frames each, about half a second in all. The final to() ends exactly
    // on rest, so speaking() marks a rest frame.
    ack.to(nod, 2, Quick).to(m_rest, 2, Quick).to(nod, 2, Quick).to(m_rest, 2, Quick).speaking();
    add(QStringLiteral("Acknowledge"), ack);
}

// Fills both sequences side by side, since each character has its own entrance and exit, and
// stores them at the end under the same two names.
void Choreographer::showAndHide() {
    Sequence show(m_rest);
    Sequence hide(m_rest);
    if (!tumble()) {
        // A puff of smoke, the candle pops up out of it, then the flame lights.
        Pose p = m_rest;
        // Scale 0 with the smoke already under way puts the cloud on screen one frame ahead of the
        // candle.
        p.scale = 0;
        p.flame = Flame::Out;
        p.effect = Effect::Smoke;
        p.effectT = 0.1f;
        p.eyes = Eyes::Closed;
        show.frame(p, Quick);
        // The size overshoots to 1.08 before settling at 1, which gives the pop. The effect time
        // is raised before each frame, so these four show the smoke at 0.3, 0.5, 0.7 and 0.9.
        for (float s : {0.35f, 0.75f, 1.08f, 1.0f}) {
            p.scale = s;
            p.effectT += 0.2f;
            show.frame(p, Quick);
        }
        p.effect = Effect::None;
        p.eyes = Eyes::Open;
        p.lookY = -1;
        show.frame(p, Move);
        p.flame = Flame::Normal;
        for (float f : {0.35f, 0.9f, 1.35f, 1.1f, 1.0f}) {
            p.flameSize = f;
            show.frame(p, Quick);
            // An exact float comparison works here because `f` holds the very literal it is
            // compared with. If the first size in the list changes, this value must change too, or
            // the sound is lost.
            if (f == 0.35f)
                show.sound(Sound::Ignite);
        }
        p.eyes = Eyes::Happy;
        p.lookY = 0;
        show.frame(p, Slow).to(m_rest, 2, Move).speaking();

        // The flame dwindles and goes out, a curl of smoke rises, and the candle vanishes
        // into a cloud.
        Pose h = m_rest;
        h.lookY = -1;
        h.mouth = Mouth::Oh;
        hide.to(h, 2, Move);
        for (float f : {0.7f, 0.4f, 0.15f}) {
            h.flameSize = f;
            hide.frame(h, Quick);
        }
        h.flame = Flame::Out;
        h.effect = Effect::Wisp;
        for (float w : {0.2f, 0.55f, 0.9f}) {
            h.effectT = w;
            hide.frame(h, Move);
            // The same pairing as for the ignite sound: this value has to match the first entry of
            // the list.
            if (w == 0.2f)
                hide.sound(Sound::Snuff);
        }
        h.eyes = Eyes::Closed;
        h.mouth = Mouth::Smile;
        h.effect = Effect::Smoke;
        h.effectT = 0.1f;
        // The second zero lets the smoke play one more frame after the candle has gone. Here the
        // effect time grows after each frame, so the smoke runs from 0.1 to 0.9.
        for (float s : {0.9f, 0.6f, 0.3f, 0.0f, 0.0f}) {
            h.scale = s;
            hide.frame(h, Quick);
            h.effectT += 0.2f;
        }
        hide.blank(Slow);
    } else {
        // Drops in from above, lands with a squash and a bounce.
        Pose p = m_rest;
        p.dy = -90;
        // The roll begins at -120 and gains 40 in each of the three falling frames, reaching 0
        // just before the landing. Changing the number of heights means changing one of these
        // values as well.
        p.roll = -120;
        p.armL = p.armR = 150;
        p.elbowL = p.elbowR = -20;
        p.eyes = Eyes::Wide;
        p.mouth = Mouth::Oh;
        p.flameSize = 1.3f;
        show.frame(p, Quick);
        for (float y : {-60.0f, -30.0f, -8.0f}) {
            p.dy = y;
            p.roll += 40;
            show.frame(p, Quick);
        }
        Pose land = m_rest;
        land.squash = 0.82f;
        land.dy = 0;
        land.eyes = Eyes::Squint;
        land.mouth = Mouth::Grin;
        land.armL = land.armR = 60;
        land.flameSize = 0.7f;
        land.effect = Effect::Dust;
        land.effectT = 0.2f;
        show.frame(land, Quick).sound(Sound::Rustle);
        Pose up = m_rest;
        // Negative dy is upwards, so this is the rebound, with the body stretched after the squash
        // of the landing.
        up.dy = -10;
        up.squash = 1.1f;
        up.eyes = Eyes::Happy;
        up.mouth = Mouth::Grin;
        up.armL = up.armR = 120;
        up.elbowL = up.elbowR = -20;
        up.flameSize = 1.3f;
        up.effect = Effect::Dust;
        // Carries on the dust begun at 0.2 in the landing frame, so it reads as one cloud across
        // both poses.
        up.effectT = 0.7f;
        show.frame(up, Move);
        Pose settle = m_rest;
        settle.squash = 0.94f;
        settle.eyes = Eyes::Happy;
        settle.mouth = Mouth::Grin;
        show.frame(settle, Move).to(m_rest, 2, Move).speaking();

        // Spins faster and faster, shrinking into a puff of dust.
        Pose h = m_rest;
        h.eyes = Eyes::Closed;
        h.mouth = Mouth::Grin;
        h.armL = h.armR = 100;
        h.elbowL = h.elbowR = -30;
        hide.to(h, 2, Move).sound(Sound::Rustle);
        h.effect = Effect::Smoke;
        h.effectT = 0.1f;
        // Six frames of 60 degrees make one full turn. As in the other exit, the doubled zero
        // leaves a frame of smoke alone, and the effect time goes from 0.1 to 0.9.
        for (float s : {0.95f, 0.75f, 0.5f, 0.25f, 0.0f, 0.0f}) {
            h.scale = s;
            h.roll += 60;
            hide.frame(h, Quick);
            h.effectT += 0.16f;
        }
        hide.blank(Slow);
    }
    add(QStringLiteral("Show"), show);
    add(QStringLiteral("Hide"), hide);
}

// Each block has its own scope so that the short names can be used again. The blocks go through
// gesture(), except GetAttention, which has a continuation sharing its return and is put together
// by hand.
void Choreographer::gestures() {
    {
        Pose t = m_rest;
        t.armR = 60;
        t.elbowR = -35;
        t.armL = 30;
        t.elbowL = -22;
        t.brow = 0.45f;
        t.mouth = Mouth::Grin;
        t.turn = 0.12f;
        t.lookX = 0.15f;
        gesture(QStringLiteral("Explain"), t, 5, [](Sequence &s) {
            // Half a cycle moves the elbow out once and back: from -35 to about -49 for two
            // frames, then to -35 again, where the closing target takes over.
            s.vary(3, Move, [](Pose &p, float u) { p.elbowR -= 16 * wave(u, 0.5f); });
        });
    }
    {
        // Reaches up with a finger, a light bulb comes on, then turns to the viewer.
        Pose reach = m_rest;
        reach.armL = 40;
        reach.elbowL = -115;
        reach.handL = Hand::Point;
        reach.lookX = -0.45f;
        reach.lookY = -0.75f;
        reach.brow = 0.6f;
        reach.tilt = -2;
        reach.side = -1;
        Pose t = reach;
        t.effect = Effect::Bulb;
        t.effectT = 1;
        t.lookX = -0.1f;
        t.lookY = 0;
        t.mouth = Mouth::Grin;
        // Here the approach stops at `reach`, a pose without the bulb, so that the bulb can appear
        // during the life part.
        gesture(
            QStringLiteral("Suggest"), t, 4,
            [&](Sequence &s) {
                s.vary(3, Move, [](Pose &p, float u) {
                    p.effect = Effect::Bulb;
                    p.effectT = u;
                });
                // Placed after vary(), so the pop falls on the third frame, where the bulb has
                // reached its full effect time of 1.
                s.sound(Sound::Pop);
                // Starts from `reach`, as vary() did not move the current pose.
                s.to(t, 2, Move);
            },
            Sound::None, 4, [&](Sequence &s) { s.to(reach, 4, Move).hold(1, Move); });
    }
    {
        Pose t = m_rest;
        t.squash = 1.05f;
        t.armL = t.armR = 118;
        t.elbowL = t.elbowR = -25;
        t.brow = 0.7f;
        t.mouth = Mouth::Grin;
        t.flameSize = 1.25f;
        gesture(QStringLiteral("Announce"), t, 4, [](Sequence &s) {
            s.vary(3, Move, [](Pose &p, float u) {
                // Opposite signs send the two elbows in opposite directions: the left goes to
                // about -37, then -13, then back to -25, while the right does the reverse.
                p.elbowL -= 14 * wave(u, 1);
                p.elbowR += 14 * wave(u, 1);
                p.flameSize += 0.1f * wave(u, 1);
            });
        });
    }
    {
        Pose t = m_rest;
        t.armL = -15;
        t.elbowL = 150;
        t.handL = Hand::Fist;
        t.lookX = 0.55f;
        t.lookY = -0.8f;
        t.mouth = Mouth::Flat;
        t.tilt = -3;
        t.brow = 0.3f;
        t.browTilt = 0.4f;
        t.effect = Effect::Thought;
        t.effectT = 1;
        gesture(QStringLiteral("Think"), t, 4, [](Sequence &s) {
            s.vary(4, Slow, [](Pose &p, float u) {
                // Stops at 0.95, leaving the full value of 1 to the closing target frame.
                p.effectT = u * 0.95f;
                // Assigned outright rather than added, so 0.55 repeats the target's lookX and has
                // to change along with it. The look drifts to 0.3 at the halfway frame and
                // returns.
                p.lookX = 0.55f - 0.25f * wave(u, 0.5f);
            });
        });
    }
    {
        Pose t = m_rest;
        t.dy = -2;
        t.squash = 1.06f;
        t.armL = t.armR = 150;
        t.elbowL = t.elbowR = -15;
        t.eyes = Eyes::Wide;
        t.brow = 0.8f;
        t.mouth = Mouth::Grin;
        t.flameSize = 1.3f;
        t.effect = Effect::Exclaim;
        Sequence s(m_rest);
        Pose crouch = m_rest;
        crouch.squash = 0.9f;
        crouch.armL = crouch.armR = 10;
        s.to(crouch, 2, Quick);
        // A copy of the final pose lifted to dy = -10, so the later move to `t` is mainly the drop
        // back down.
        Pose air = t;
        air.dy = -10;
        s.to(air, 3, Quick, Ease::Out).sound(tumble() ? Sound::Boing : Sound::Ding);
        // Waves at the height of the jump, because to() made `air` the current pose.
        s.vary(4, Quick, [](Pose &p, float u) {
            p.elbowL -= 30 * wave(u, 1);
            p.elbowR += 30 * wave(u, 1);
            p.effectT = u;
        });
        s.to(t, 2, Quick);
        s.frame(t, Slow).speaking();
        add(QStringLiteral("GetAttention"), s, 0, QStringLiteral("GetAttentionReturn"));

        // Picks up where GetAttention ended, so its base is the target pose and no approach is
        // needed.
        Sequence more(t);
        more.vary(6, Quick, [](Pose &p, float u) {
            p.elbowL -= 30 * wave(u, 2);
            p.elbowR += 30 * wave(u, 2);
            // The absolute value turns both halves of the wave into upward hops, giving two small
            // jumps in each pass.
            p.dy -= 4 * std::abs(wave(u, 1));
            p.effectT = u;
        });
        // Must be called before the closing frame is added, so that it sits on the last waving
        // frame. With a 40 percent chance of starting over, the wave plays about 1.7 times on
        // average.
        more.branch(0, 40);
        more.frame(t, Slow).speaking();
        add(QStringLiteral("GetAttentionContinued"), more, 0, QStringLiteral("GetAttentionReturn"));
        addReturn(QStringLiteral("GetAttentionReturn"), t, 4);
    }
    {
        Pose t = m_rest;
        t.squash = 1.06f;
        t.eyes = Eyes::Wide;
        t.brow = 0.8f;
        t.armL = t.armR = 45;
        t.elbowL = t.elbowR = -25;
        t.mouth = Mouth::Open;
        t.flameSize = 1.2f;
        gesture(QStringLiteral("Alert"), t, 3, [](Sequence &s) {
            s.vary(4, Move, [](Pose &p, float u) { p.flameSize += 0.12f * wave(u, 1); });
        });
    }
    {
        Pose t = m_rest;
        t.eyes = Eyes::Happy;
        t.mouth = Mouth::Grin;
        t.armL = t.armR = 70;
        t.elbowL = t.elbowR = -60;
        t.flameSize = 1.15f;
        t.effect = Effect::Heart;
        t.effectT = 1;
        gesture(QStringLiteral("Pleased"), t, 4, [](Sequence &s) {
            s.vary(4, Move, [](Pose &p, float u) {
                // Over four frames the squash goes 1.05, 1, 0.95, 1 while dy goes -3, 0, -3, 0, so
                // both bounces end on the ground.
                p.squash = 1 + 0.05f * wave(u, 1);
                p.dy = -3 * std::abs(wave(u, 1));
                p.effectT = u;
            });
        });
    }
    {
        Pose t = m_rest;
        t.squash = 0.94f;
        t.tilt = -3;
        t.eyes = Eyes::Sad;
        t.brow = -1;
        t.mouth = Mouth::Frown;
        t.armL = t.armR = 6;
        t.elbowL = t.elbowR = 0;
        t.flameSize = tumble() ? 0.35f : 0.65f;
        t.lookY = 0.5f;
        t.lookX = -0.2f;
        gesture(QStringLiteral("Sad"), t, 5, [](Sequence &s) {
            s.vary(4, Slow, [](Pose &p, float u) {
                p.squash -= 0.025f * wave(u, 0.5f);
                p.lookY += 0.3f * wave(u, 0.5f);
            });
        });
    }
    {
        Pose t = m_rest;
        t.squash = 1.08f;
        t.eyes = Eyes::Wide;
        t.brow = 1;
        t.mouth = Mouth::Oh;
        t.armL = t.armR = 95;
        t.elbowL = t.elbowR = -30;
        t.flameSize = 1.4f;
        t.effect = Effect::Exclaim;
        gesture(QStringLiteral("Surprised"), t, 2, [](Sequence &s) {
            s.vary(4, Quick, [](Pose &p, float u) {
                // A single hop: about -5, then -7, about -5, and 0 on the last frame. The hold
                // that follows shows the target pose, since vary() left it current.
                p.dy = -7 * wave(u, 0.5f);
                p.effectT = u;
            });
            s.hold(2, Move);
        });
    }
    {
        Pose t = m_rest;
        t.tilt = 6;
        t.browTilt = 1;
        t.mouth = Mouth::Wavy;
        t.armL = 170;
        t.elbowL = -37;
        t.handL = Hand::Fist;
        t.lookX = 0.4f;
        t.lookY = -0.5f;
        t.effect = Effect::Question;
        gesture(QStringLiteral("Confused"), t, 4, [](Sequence &s) {
            s.vary(4, Move, [](Pose &p, float u) {
                p.elbowL += 14 * wave(u, 2);
                p.effectT = u;
            });
        });
    }
    {
        Pose t = m_rest;
        t.armL = t.armR = 50;
        t.elbowL = t.elbowR = -50;
        t.lookX = 0.6f;
        t.browTilt = 0.7f;
        t.mouth = Mouth::Smirk;
        t.tilt = 3;
        gesture(QStringLiteral("Uncertain"), t, 4, [](Sequence &s) {
            s.vary(4, Slow, [](Pose &p, float u) {
                // Cosine is used because the target already leans fully to one side: the tilt runs
                // 0, -3, 0, 3 and ends on the target's own value, as does lookX at 0.6. The
                // factors 3 and 0.6 repeat the target's fields.
                p.tilt = 3 * std::cos(u * 2 * float(M_PI));
                p.lookX = 0.6f * std::cos(u * 2 * float(M_PI));
                p.armL += 10 * wave(u, 1);
                p.armR -= 10 * wave(u, 1);
            });
        });
    }
    {
        Pose t = m_rest;
        t.armL = t.armR = 60;
        t.elbowL = t.elbowR = -85;
        t.mouth = Mouth::Flat;
        t.brow = -0.3f;
        gesture(QStringLiteral("Decline"), t, 3, [](Sequence &s) {
            s.vary(6, Quick, [](Pose &p, float u) {
                // Two shakes of the head, each going to about 0.48, -0.48 and 0, so the last frame
                // faces forward like the target. The squint lasts just as long as the shaking.
                p.turn = 0.55f * wave(u, 2);
                p.lookX = 0.4f * wave(u, 2);
                p.eyes = Eyes::Squint;
            });
        });
    }
    {
        Pose t = m_rest;
        t.armR = 150;
        t.elbowR = -20;
        t.tilt = 5;
        t.eyes = Eyes::Squint;
        t.browTilt = -0.5f;
        t.mouth = Mouth::Flat;
        t.lookX = 0.5f;
        t.effect = Effect::Question;
        t.side = -1;
        gesture(QStringLiteral("DontRecognize"), t, 4, [](Sequence &s) {
            s.vary(4, Move, [](Pose &p, float u) {
                p.effectT = u;
                p.tilt += 2 * wave(u, 1);
            });
        });
    }
    {
        Pose t = m_rest;
        t.armL = t.armR = 145;
        t.elbowL = t.elbowR = -15;
        t.eyes = Eyes::Happy;
        t.mouth = Mouth::Grin;
        t.flameSize = 1.3f;
        t.effect = Effect::Confetti;
        t.effectT = 1;
        gesture(
            QStringLiteral("Congratulate"), t, 3,
            [](Sequence &s) {
                s.vary(6, Move, [](Pose &p, float u) {
                    // Swings around 110, not around the target's 145: the left arm goes 150, 110,
                    // 70 and so on while the right does the opposite. The closing frame then lifts
                    // both to 145.
                    p.armL = 110 + 40 * wave(u, 1.5f);
                    p.armR = 110 - 40 * wave(u, 1.5f);
                    p.dy = -5 * std::abs(wave(u, 1.5f));
                    p.effectT = u;
                });
            },
            Sound::Tada);
    }
    {
        Pose bow = m_rest;
        bow.squash = 0.86f;
        bow.dy = 1;
        bow.lookY = 1;
        bow.eyes = Eyes::Closed;
        bow.armL = 15;
        bow.elbowL = 95;
        bow.armR = 60;
        bow.elbowR = -20;
        bow.flameLean = 0.25f;
        Pose t = m_rest;
        t.armR = 130;
        t.elbowR = -25;
        t.mouth = Mouth::Grin;
        t.tilt = 3;
        // Differs from the target in the eyes alone. The approach ends here, so the waving frames
        // keep the happy eyes, and the closing target opens them again.
        Pose up = t;
        up.eyes = Eyes::Happy;
        gesture(
            QStringLiteral("Greet"), t, 3,
            [](Sequence &s) {
                // The elbow goes to about 5, then -55, then -25, around the value set in the
                // target.
                s.vary(3, Move, [](Pose &p, float u) { p.elbowR = -25 + 35 * wave(u, 1); });
            },
            Sound::None, 4, [&](Sequence &s) { s.to(bow, 3, Move).hold(2, Slow).to(up, 3, Move); });
    }
    {
        Pose t = m_rest;
        t.armR = 135;
        t.elbowR = -25;
        t.mouth = Mouth::Grin;
        t.tilt = 3;
        gesture(QStringLiteral("Wave"), t, 3, [](Sequence &s) {
            s.vary(6, Move, [](Pose &p, float u) {
                // Six frames hold two full waves, each going to about 10, -60 and back to -25.
                p.elbowR = -25 + 40 * wave(u, 2);
                p.eyes = Eyes::Happy;
            });
        });
    }
}

// Three of the poses point with armR and GestureRight with armL, so the shared life part has to
// find out which arm to move.
void Choreographer::pointing() {
    struct Spec {
        const char *name;
        Pose pose;
    };
    Pose up = m_rest;
    up.armR = 165;
    up.elbowR = -5;
    up.handR = Hand::Point;
    up.lookY = -1;
    up.lookX = 0.4f;
    up.turn = 0.2f;
    up.squash = 1.03f;
    Pose down = m_rest;
    down.armR = 70;
    down.elbowR = 40;
    down.handR = Hand::Point;
    down.lookY = 1;
    down.lookX = 0.5f;
    down.tilt = 4;
    down.squash = 0.98f;
    // The character's own left is the viewer's right.
    Pose left = m_rest;
    left.armR = 88;
    left.elbowR = 0;
    left.handR = Hand::Point;
    left.turn = 0.55f;
    left.lookX = 1;
    left.tilt = 3;
    Pose right = m_rest;
    right.armL = 88;
    right.elbowL = 0;
    right.handL = Hand::Point;
    right.turn = -0.55f;
    right.lookX = -1;
    right.tilt = -3;
    for (const Spec &spec : {Spec{"GestureUp", up}, Spec{"GestureDown", down},
                             Spec{"GestureLeft", left}, Spec{"GestureRight", right}}) {
        // Tells which arm field is in use, not the direction of the gesture: it is true for
        // GestureRight, whose pose leaves handR alone, and false for GestureLeft.
        const bool isLeft = spec.pose.handR != Hand::Point;
        gesture(QLatin1String(spec.name), spec.pose, 4, [isLeft](Sequence &s) {
            // Moves the pointing arm about 5 degrees to either side and ends on the pose's own
            // angle, for example 88, 93, 83, 88 for the sideways gestures.
            s.vary(3, Move, [isLeft](Pose &p, float u) {
                (isLeft ? p.armL : p.armR) += 6 * wave(u, 1);
                p.mouth = Mouth::Grin;
            });
        });
    }
}

void Choreographer::looks() {
    struct Spec {
        const char *name;
        float x, y, turn;
    };
    // LookLeft turns to the character's left, the viewer's right.
    for (const Spec &spec : {Spec{"Up", 0.1f, -1, 0}, Spec{"Down", 0, 1, 0},
                             Spec{"Left", 1, 0, 0.6f}, Spec{"Right", -1, 0, -0.6f}}) {
        Pose t = m_rest;
        t.lookX = spec.x;
        t.lookY = spec.y;
        t.turn = spec.turn;
        // The body stretches a little when looking up, sinks when looking down and keeps its
        // height for sideways looks.
        t.squash = spec.y < 0 ? 1.03f : spec.y > 0 ? 0.97f : 1;
        const QString name = QStringLiteral("Look") + QLatin1String(spec.name);
        Sequence s(m_rest);
        s.to(t, 3, Move).hold(2, Slow);
        // Five frames come before this, so frame 4 gets a 70 percent branch to frame 9, past the
        // blink in frames 5 to 8. Frame 9 is the closing one added next, which the branch needs as
        // its target.
        s.sometimes(30, [this](Sequence &q) { blink(q); });
        s.frame(t, Slow).speaking();
        add(name, s, 0, name + QStringLiteral("Return"));
        addReturn(name + QStringLiteral("Return"), t, 3);

        // Applies to Left and Right, the two entries with a turn. A glance returns to rest in the
        // same animation and therefore has no separate return.
        if (spec.turn != 0) {
            Sequence g(m_rest);
            g.to(t, 2, Quick).hold(3, Slow).to(m_rest, 3, Move).speaking();
            add(QStringLiteral("Glance") + QLatin1String(spec.name), g);
        }
    }
}

// Both halves follow one pattern: a one-shot, a continuation, an endless loop, and a return shared
// by the first two. The props make the return more than a plain blend for the book, so these are
// written out instead of using addReturn().
void Choreographer::readAndWrite() {
    Pose holdBook = m_rest;
    holdBook.armL = holdBook.armR = 15;
    holdBook.elbowL = holdBook.elbowR = 95;
    holdBook.handL = holdBook.handR = Hand::Hold;
    holdBook.prop = Prop::Book;
    holdBook.propT = 0;
    holdBook.lookY = 0.6f;
    Pose reading = holdBook;
    reading.propT = 0.45f;
    reading.lookY = 0.9f;
    reading.lookX = -0.35f;
    reading.mouth = Mouth::Smile;

    // Sweeps the look from one side to the other by absolute values, ending at 0.4 for any number
    // of frames; four frames give -0.2, 0, 0.2 and 0.4.
    auto scan = [](Sequence &s, int frames) {
        s.vary(frames, Slow, [](Pose &p, float u) { p.lookX = -0.4f + 0.8f * u; });
        // vary() leaves the current pose behind at the base, so it is moved to the last scanned
        // frame here. The page turn then starts from where the eyes ended.
        s.setCurrent(s.frames().back().pose);
    };
    // Takes propT from about 0.66 to 0.98 while the look travels back to -0.3, close to where
    // `reading` has it. The current pose is not updated, so callers set it to what they need next.
    auto turnPage = [&](Sequence &s) {
        s.vary(4, Move, [](Pose &p, float u) {
            p.propT = 0.55f + 0.43f * u;
            p.lookX = 0.3f - 0.6f * u;
        });
    };
    auto getBook = [&](Sequence &s) { s.to(holdBook, 4, Move).to(reading, 3, Move); };
    auto putAway = [&](Sequence &s) {
        // A stop can come from any frame, so the way out has one fixed starting pose instead of
        // depending on what was drawn last.
        s.setCurrent(reading);
        s.to(holdBook, 2, Move).to(m_rest, 4, Move);
    };
    {
        Sequence s(m_rest);
        getBook(s);
        scan(s, 4);
        s.frame(reading, Slow).speaking();
        add(QStringLiteral("Read"), s, 0, QStringLiteral("ReadReturn"));
    }
    {
        // Starts in the pose that Read ends on, which is why the book is not fetched again.
        Sequence s(reading);
        scan(s, 3);
        turnPage(s);
        s.setCurrent(reading);
        scan(s, 3);
        s.frame(reading, Slow).speaking();
        add(QStringLiteral("ReadContinued"), s, 0, QStringLiteral("ReadReturn"));
    }
    {
        Sequence s(m_rest);
        looping(
            QStringLiteral("Reading"), s, getBook,
            [&](Sequence &q) {
                q.setCurrent(reading);
                scan(q, 4);
                turnPage(q);
                q.setCurrent(reading);
                scan(q, 3);
                // Closes the pass on the plain reading pose. This is the frame that receives the
                // jump back to the first scanning frame.
                q.frame(reading, Slow);
            },
            putAway);
    }
    {
        // Goes by way of `holdBook` before the arms drop. Read and ReadContinued both end on
        // `reading`, so one return serves both.
        Sequence s(reading);
        s.to(holdBook, 2, Move).to(m_rest, 4, Move).speaking();
        add(QStringLiteral("ReadReturn"), s);
    }

    Pose pad = m_rest;
    pad.armL = 20;
    pad.elbowL = 100;
    pad.handL = Hand::Hold;
    pad.armR = 15;
    pad.elbowR = 75;
    pad.handR = Hand::Hold;
    pad.prop = Prop::Notepad;
    pad.propT = 0;
    pad.lookX = -0.4f;
    pad.lookY = 0.8f;
    pad.mouth = Mouth::Smile;
    Pose looksUp = pad;
    looksUp.propT = 1;
    looksUp.lookX = 0;
    looksUp.lookY = 0;
    // Six frames in which propT climbs from 1/6 to 1 and the look follows it from about -0.42 to
    // 0. The current pose stays where it was, with propT still at 0 when starting from `pad`.
    auto write = [](Sequence &s) {
        s.vary(6, Move, [](Pose &p, float u) {
            p.propT = u;
            p.lookX = -0.5f + 0.5f * u;
            p.mouth = Mouth::Smirk;
        });
    };
    {
        Sequence s(m_rest);
        s.to(pad, 4, Move);
        write(s);
        // Without this the move to `looksUp` would blend from `pad`, whose propT is 0, instead of
        // from the last written frame.
        s.setCurrent(s.frames().back().pose);
        s.to(looksUp, 2, Move).frame(looksUp, Slow).speaking();
        add(QStringLiteral("Write"), s, 0, QStringLiteral("WriteReturn"));
    }
    {
        Sequence s(looksUp);
        s.to(pad, 2, Move);
        write(s);
        s.setCurrent(s.frames().back().pose);
        s.to(looksUp, 2, Move).frame(looksUp, Slow).speaking();
        add(QStringLiteral("WriteContinued"), s, 0, QStringLiteral("WriteReturn"));
    }
    {
        Sequence s(m_rest);
        looping(
            QStringLiteral("Writing"), s, [&](Sequence &q) { q.to(pad, 4, Move); },
            [&](Sequence &q) {
                q.setCurrent(pad);
                write(q);
                // Keeps the finished page in view for two Slow frames before the loop jumps back
                // and propT starts over.
                q.vary(2, Slow, [](Pose &p, float) {
                    p.propT = 1;
                    p.lookX = 0.1f;
                });
            },
            [&](Sequence &q) {
                // Needed because neither write() nor the pause moved the current pose: it is still
                // `pad` here, and the way out would otherwise begin from propT 0.
                q.setCurrent(looksUp);
                q.to(m_rest, 4, Move);
            });
    }
    {
        Sequence s(looksUp);
        s.to(m_rest, 4, Move).speaking();
        add(QStringLiteral("WriteReturn"), s);
    }
}

void Choreographer::magic() {
    // Tumble's shoulders sit wide, so it holds the wand higher to keep the magic in view.
    Pose raised = m_rest;
    raised.armR = tumble() ? 160 : 140;
    raised.elbowR = tumble() ? 0 : -15;
    raised.handR = Hand::Hold;
    raised.prop = Prop::Wand;
    raised.flame = Flame::Magic;
    raised.mouth = Mouth::Grin;
    raised.lookX = 0.5f;
    raised.lookY = -0.6f;
    Pose sparkling = raised;
    sparkling.effect = Effect::Sparkles;
    {
        Sequence s(m_rest);
        s.to(raised, 4, Move);
        // Works from `raised`, so the sparkles and happy eyes belong to these five frames and not
        // to the current pose.
        s.vary(5, Move, [](Pose &p, float u) {
            p.effect = Effect::Sparkles;
            p.effectT = u;
            p.propT = u;
            p.eyes = Eyes::Happy;
        });
        // Falls on the fifth frame, when the effect time has reached 1.
        s.sound(Sound::Sparkle);
        Pose end = sparkling;
        end.lookX = 0.1f;
        end.lookY = 0;
        end.effectT = 0.5f;
        s.frame(end, Slow).speaking();
        add(QStringLiteral("DoMagic1"), s, 0, QStringLiteral("DoMagic1Return"));
        // Returns from `end` rather than from `raised`, since the animation stops on that pose,
        // sparkles included.
        addReturn(QStringLiteral("DoMagic1Return"), end, 4);
    }
    {
        Pose swish = raised;
        swish.armR = tumble() ? 145 : 105;
        swish.elbowR = -10;
        swish.lookX = 0.8f;
        swish.lookY = 0;
        swish.flameSize = 1.35f;
        swish.eyes = Eyes::Happy;
        Sequence s(m_rest);
        // Raises the wand evenly, then brings it to the swish in two quick frames with Ease::In.
        s.to(raised, 3, Move).to(swish, 2, Quick, Ease::In);
        s.vary(4, Move, [](Pose &p, float u) {
            p.effect = Effect::Burst;
            p.effectT = u;
        });
        s.sound(Sound::Sparkle);
        Pose end = swish;
        end.eyes = Eyes::Open;
        end.lookX = 0.2f;
        end.effect = Effect::Sparkles;
        end.effectT = 0.25f;
        // Cuts to the end pose instead of blending, so the burst gives way to sparkles in a single
        // frame.
        s.frame(end, Slow).speaking();
        add(QStringLiteral("DoMagic2"), s, 0, QStringLiteral("DoMagic2Return"));
        addReturn(QStringLiteral("DoMagic2Return"), end, 4);
    }
}

void Choreographer::busy() {
    Pose cog = m_rest;
    cog.armL = cog.armR = 20;
    cog.elbowL = cog.elbowR = 85;
    cog.handL = cog.handR = Hand::Hold;
    cog.prop = Prop::Cog;
    cog.lookY = 0.7f;
    cog.mouth = Mouth::Smirk;
    // One call is one full round of propT, and the tilt swings about 1.7 to each side and ends
    // upright, so rounds can follow each other without a jump.
    auto crank = [](Sequence &s) {
        s.vary(6, Move, [](Pose &p, float u) {
            p.propT = u;
            p.tilt = 2 * wave(u, 1);
        });
    };
    {
        Sequence s(m_rest);
        s.to(cog, 4, Move);
        crank(s);
        // Read between the work and the way back: frames 0 to 9 get an exit to frame 10. Unlike
        // Processing there is no branch, so the animation also runs through to the end by itself.
        const int outStart = s.size();
        s.to(m_rest, 4, Move);
        s.exitTo(0, outStart, outStart);
        add(QStringLiteral("Process"), s, 1);
    }
    {
        Sequence s(m_rest);
        looping(
            QStringLiteral("Processing"), s, [&](Sequence &q) { q.to(cog, 4, Move); },
            [&](Sequence &q) {
                q.setCurrent(cog);
                crank(q);
            },
            [&](Sequence &q) {
                q.setCurrent(cog);
                q.to(m_rest, 4, Move);
            });
    }

    Pose glass = m_rest;
    glass.armR = 80;
    glass.elbowR = -40;
    glass.handR = Hand::Hold;
    glass.prop = Prop::Magnifier;
    glass.lookX = 0.8f;
    glass.turn = 0.35f;
    glass.brow = 0.4f;
    glass.mouth = Mouth::Oh;
    // Cosine equals 1 at the end of the sweep, which brings turn and lookX back to the 0.35 and
    // 0.8 of `glass`, so the loop joins up with itself and with the way out. The arm rises from 80
    // to 105 at the halfway frame and comes down again.
    auto sweep = [](Sequence &s) {
        s.vary(8, Slow, [](Pose &p, float u) {
            const float c = std::cos(u * 2 * float(M_PI));
            p.turn = 0.35f * c;
            p.lookX = 0.8f * c;
            p.lookY = 0.3f * std::sin(u * 2 * float(M_PI));
            p.armR = 80 + 25 * (1 - c) / 2;
        });
    };
    {
        Sequence s(m_rest);
        s.to(glass, 4, Move);
        sweep(s);
        const int outStart = s.size();
        s.to(m_rest, 4, Move);
        s.exitTo(0, outStart, outStart);
        add(QStringLiteral("Search"), s, 1);
    }
    {
        Sequence s(m_rest);
        looping(
            QStringLiteral("Searching"), s, [&](Sequence &q) { q.to(glass, 4, Move); },
            [&](Sequence &q) {
                q.setCurrent(glass);
                sweep(q);
            },
            [&](Sequence &q) {
                q.setCurrent(glass);
                q.to(m_rest, 4, Move);
            });
    }
}

void Choreographer::listening() {
    Pose ear = m_rest;
    ear.armR = 150;
    ear.elbowR = -20;
    ear.tilt = 5;
    ear.lookX = 0.5f;
    ear.brow = 0.4f;
    ear.effect = Effect::Sound;
    ear.mouth = Mouth::Open;
    Pose up = m_rest;
    up.tilt = -4;
    up.turn = -0.3f;
    up.lookX = -0.5f;
    up.lookY = -0.5f;
    up.armL = up.armR = 40;
    up.elbowL = up.elbowR = -30;
    up.effect = Effect::Sound;
    up.side = -1;
    up.eyes = Eyes::Wide;
    int n = 1;
    // The counter names these Hearing1 and Hearing2, the names that states() lists. A further pose
    // here would have to be added there as well.
    for (const Pose &target : {ear, up}) {
        Sequence s(m_rest);
        looping(
            QStringLiteral("Hearing%1").arg(n++), s, [&](Sequence &q) { q.to(target, 3, Move); },
            [&](Sequence &q) {
                q.setCurrent(target);
                q.vary(4, Slow, [](Pose &p, float u) {
                    p.effectT = u;
                    // Rocks by 1.5 to each side of the target's own tilt and ends on it, so the
                    // jump back to the first frame stays smooth.
                    p.tilt += 1.5f * wave(u, 1);
                });
            },
            [&](Sequence &q) {
                // Starts the way out from the plain target, so it does not depend on the frame
                // from which the stop came.
                q.setCurrent(target);
                q.to(m_rest, 3, Move);
                q.speaking();
            });
    }

    Pose start = ear;
    start.eyes = Eyes::Wide;
    start.mouth = Mouth::Smile;
    gesture(QStringLiteral("StartListening"), start, 4,
            [](Sequence &s) { s.vary(3, Move, [](Pose &p, float u) { p.effectT = u; }); });

    // Stopping: the hand leaves the ear with a nod; it ends at rest.
    Sequence stop(m_rest);
    Pose earOff = ear;
    earOff.effect = Effect::None;
    earOff.mouth = Mouth::Smile;
    // The sequence begins at rest, so these frames blend from rest to the hand at the ear before
    // the nod lowers it.
    stop.to(earOff, 3, Quick).hold(1, Slow);
    Pose nod = m_rest;
    nod.eyes = Eyes::Happy;
    nod.lookY = 0.5f;
    nod.squash = 0.96f;
    stop.to(nod, 3, Move).to(m_rest, 2, Move);
    // The exit target is the closing rest frame, index 9 after 3 + 1 + 3 + 2 frames. The frames
    // before it all lead straight there.
    const int last = stop.size();
    stop.frame(m_rest, Slow).speaking();
    stop.exitTo(0, last, last);
    add(QStringLiteral("StopListening"), stop, 1);
}

void Choreographer::idles() {
    // The blink keeps the pose that is current at the call. At least one frame must exist before
    // it and one must follow, as sometimes() requires.
    auto withBlink = [this](Sequence &s, int percent) {
        s.sometimes(percent, [this](Sequence &q) { blink(q); });
    };
    // A request that arrives while the character idles should not wait for the whole idle
    // animation: every frame before the way back to the rest pose leads straight to it.
    auto interruptible = [](Sequence &s, const std::function<void()> &wayBack) {
        // The index is read before `wayBack` adds its frames, so it points at the first of them.
        // `wayBack` must therefore add at least one.
        const int back = s.size();
        wayBack();
        s.exitTo(0, back, back);
    };
    {
        Sequence s(m_rest);
        s.hold(2, Held);
        withBlink(s, 40);
        Pose left = m_rest;
        left.lookX = -0.8f;
        left.turn = -0.2f;
        Pose right = m_rest;
        right.lookX = 0.8f;
        right.turn = 0.2f;
        s.to(left, 3, Move).hold(3, Held);
        s.to(right, 4, Move).hold(3, Held);
        // Blinks while still looking to the side. Its skip branch lands on frame 23, the first
        // frame of the way back added just below.
        withBlink(s, 50);
        interruptible(s, [&] { s.to(m_rest, 3, Move).hold(1, Held); });
        add(QStringLiteral("Idle1_1"), s, 1);
    }
    {
        Sequence s(m_rest);
        Pose look = m_rest;
        look.lookY = -1;
        look.lookX = 0.1f;
        look.flameSize = 1.15f;
        s.hold(1, Held).to(look, 3, Move);
        s.vary(4, Held, [this](Pose &p, float u) {
            // The flame sways for Tumble alone, to 0.6 on one side and then the other; the other
            // character keeps its flame upright here.
            if (tumble())
                p.flameLean = 0.6f * wave(u, 1);
            p.mouth = Mouth::Grin;
        });
        withBlink(s, 40);
        interruptible(s, [&] { s.to(m_rest, 3, Move).hold(1, Held); });
        add(QStringLiteral("Idle1_2"), s, 1);
    }
    {
        Sequence s(m_rest);
        s.vary(8, Held, [this](Pose &p, float u) {
            p.tilt = 2.5f * wave(u, 1);
            // The sign is opposite to that of the tilt, so Tumble's flame leans against the sway
            // of the body.
            p.flameLean = tumble() ? -0.3f * wave(u, 1) : 0;
            // With eight frames the eyes are happy from 0.25 to 0.75, which is five frames, and
            // open for the first one and the last two.
            p.eyes = u > 0.2f && u < 0.8f ? Eyes::Happy : Eyes::Open;
        });
        withBlink(s, 35);
        // One held frame is enough, because the swaying left the rest pose current.
        interruptible(s, [&] { s.hold(1, Held); });
        add(QStringLiteral("Idle1_3"), s, 1);
    }
    {
        // A yawn and a stretch.
        Pose stretch = m_rest;
        stretch.armL = stretch.armR = 150;
        stretch.elbowL = stretch.elbowR = -10;
        stretch.squash = 1.08f;
        stretch.eyes = Eyes::Closed;
        stretch.mouth = Mouth::Yawn;
        stretch.flameSize = 0.8f;
        Sequence s(m_rest);
        s.hold(1, Held).to(stretch, 4, Slow).hold(3, Held);
        // The blink is part of the way back here, so it comes once the pose is at rest again and
        // its frames get no exit.
        interruptible(s, [&] {
            s.to(m_rest, 4, Slow);
            withBlink(s, 60);
            s.hold(1, Held);
        });
        add(QStringLiteral("Idle2_1"), s, 1);
    }
    {
        // Dozes off for a moment and snaps awake.
        Pose droop = m_rest;
        droop.lid = 0.7f;
        droop.lookY = 0.5f;
        droop.squash = 0.97f;
        droop.flameSize = 0.85f;
        Pose deeper = droop;
        deeper.lid = 0.9f;
        deeper.lookY = 0.8f;
        deeper.dy = 1;
        Pose awake = m_rest;
        awake.eyes = Eyes::Wide;
        awake.brow = 0.8f;
        awake.squash = 1.04f;
        awake.mouth = Mouth::Open;
        Sequence s(m_rest);
        s.to(droop, 4, Slow).hold(3, Held).to(deeper, 2, Slow).hold(2, Held);
        // frame() cuts to the wide-eyed pose without any in-between, and that makes the waking
        // sudden.
        s.frame(awake, Move).hold(1, Slow);
        interruptible(s, [&] {
            s.to(m_rest, 3, Move);
            withBlink(s, 50);
            s.hold(1, Held);
        });
        add(QStringLiteral("Idle2_2"), s, 1);
    }

    // Asleep: breathing with rising z's for as long as nobody needs the character; stopping
    // wakes it up.
    Pose asleep = m_rest;
    asleep.eyes = Eyes::Closed;
    asleep.squash = 0.96f;
    asleep.dy = 1;
    asleep.flame = Flame::Low;
    asleep.flameSize = tumble() ? 0.5f : 1;
    asleep.lookY = 0.4f;
    asleep.armL = asleep.armR = 12;
    asleep.elbowL = asleep.elbowR = 0;
    // One breath of eight Held frames, nearly a second long. The squash ends on 0.96, the value in
    // `asleep`, so the loop repeats without a step; the two numbers have to stay equal. With
    // `mouthOpen` the mouth opens for the middle four frames.
    auto snore = [asleep](Sequence &q, float size, bool mouthOpen) {
        q.setCurrent(asleep);
        q.vary(8, Held, [size, mouthOpen](Pose &p, float u) {
            p.squash = 0.96f + 0.02f * wave(u, 1);
            p.effect = Effect::Sleep;
            p.effectT = u;
            p.effectSize = size;
            p.mouth = mouthOpen && u > 0.3f && u < 0.8f ? Mouth::Open : Mouth::Smile;
        });
    };
    // Begins with a cut to its own pose, so it fits a stop from anywhere, whether drowsy or fast
    // asleep.
    auto wake = [this](Sequence &q) {
        Pose groggy = m_rest;
        groggy.lid = 0.5f;
        groggy.mouth = Mouth::Open;
        q.frame(groggy, Move).to(m_rest, 3, Move);
    };
    {
        Pose drowsy = m_rest;
        drowsy.lid = 0.6f;
        drowsy.lookY = 0.3f;
        drowsy.flameSize = 0.85f;
        Sequence s(m_rest);
        // Nine frames lead in, so the breathing fills frames 9 to 16, frame 16 jumps back to 9,
        // and waking starts at 17.
        looping(
            QStringLiteral("Idle3_1"), s,
            [&](Sequence &q) { q.to(drowsy, 4, Slow).hold(2, Held).to(asleep, 3, Slow); },
            [&](Sequence &q) { snore(q, 1, false); }, wake);
    }
    {
        Pose yawn = m_rest;
        yawn.eyes = Eyes::Closed;
        yawn.mouth = Mouth::Yawn;
        yawn.squash = 1.05f;
        yawn.flameSize = 0.8f;
        Sequence s(m_rest);
        looping(
            QStringLiteral("Idle3_2"), s,
            [&](Sequence &q) { q.to(yawn, 3, Slow).hold(2, Held).to(asleep, 3, Slow); },
            [&](Sequence &q) { snore(q, 1.3f, true); }, wake);
    }
}

// Each direction gives a move that stops in its travelling pose and a return that lands from that
// pose.
void Choreographer::moves() {
    // Moves name the character's own directions: MoveLeft heads to the viewer's right.
    struct Spec {
        const char *name;
        int dx, dy; // screen direction
    };
    for (const Spec &spec : {Spec{"MoveLeft", 1, 0}, Spec{"MoveRight", -1, 0},
                             Spec{"MoveUp", 0, -1}, Spec{"MoveDown", 0, 1}}) {
        const QString name = QLatin1String(spec.name);
        Sequence s(m_rest);
        // The branches below fill this in step by step. It also becomes the closing frame and the
        // start of the return, so changes made after the moving frames still count.
        Pose travel = m_rest;
        if (spec.dx != 0) {
            travel.lookX = float(spec.dx);
            travel.turn = 0.5f * spec.dx;
            // Opposite in sign to the direction of travel, so the flame trails behind.
            travel.flameLean = -float(spec.dx);
            if (!tumble()) {
                // Wick hops and glides, leaning in, its flame streaming back.
                travel.tilt = 10.0f * spec.dx;
                travel.dy = -6;
                travel.squash = 1.04f;
                travel.armL = travel.armR = 55;
                travel.elbowL = travel.elbowR = -20;
                travel.mouth = Mouth::Grin;
                Pose crouch = m_rest;
                crouch.squash = 0.9f;
                // Leans back against the direction first, as a wind-up before the tilt of 10 the
                // other way.
                crouch.tilt = -3.0f * spec.dx;
                crouch.lookX = travel.lookX;
                crouch.turn = travel.turn;
                s.to(crouch, 2, Quick).to(travel, 3, Quick, Ease::Out);
                s.vary(3, Move, [](Pose &p, float u) {
                    p.effect = Effect::Dust;
                    p.effectT = u;
                    p.dy += 1.5f * wave(u, 1);
                });
            } else {
                // Tumble rolls: its twigs turn a full circle.
                travel.tilt = 6.0f * spec.dx;
                travel.armL = travel.armR = 100;
                travel.elbowL = travel.elbowR = -40;
                travel.mouth = Mouth::Grin;
                travel.eyes = Eyes::Happy;
                Pose lean = travel;
                lean.roll = 0;
                s.to(lean, 2, Quick).sound(Sound::Rustle);
                s.vary(6, Quick, [&spec](Pose &p, float u) {
                    // Turns 60 degrees per frame, a full circle in six, with the sign taken from
                    // the direction of travel.
                    p.roll = 360.0f * u * spec.dx;
                    p.dy = -3 * std::abs(wave(u, 1.5f));
                    p.effect = Effect::Dust;
                    p.effectT = u;
                });
                // Matches the last rolling frame, which also stands at 360, so the closing frame
                // continues from it.
                travel.roll = 360.0f * spec.dx;
            }
        } else if (spec.dy < 0) {
            travel.squash = 1.12f;
            travel.dy = -8;
            travel.armL = travel.armR = 150;
            travel.elbowL = travel.elbowR = -10;
            travel.lookY = -1;
            travel.flameSize = 0.8f;
            travel.mouth = Mouth::Grin;
            Pose crouch = m_rest;
            crouch.squash = 0.88f;
            crouch.lookY = -0.5f;
            // Crouches, then shoots up with Ease::Out; moving down uses Ease::In for its drop
            // instead.
            s.to(crouch, 2, Quick).to(travel, 3, Quick, Ease::Out);
            s.vary(3, Move, [](Pose &p, float u) { p.dy += 2 * wave(u, 1); });
        } else {
            travel.squash = 0.92f;
            travel.armL = travel.armR = 115;
            travel.elbowL = travel.elbowR = -30;
            travel.lookY = 1;
            travel.flameSize = 1.35f;
            travel.eyes = Eyes::Wide;
            travel.mouth = Mouth::Oh;
            Pose hop = m_rest;
            hop.dy = -6;
            hop.squash = 1.05f;
            hop.lookY = 0.5f;
            s.to(hop, 3, Quick).to(travel, 3, Quick, Ease::In);
            s.vary(2, Move, [](Pose &p, float u) { p.flameSize += 0.1f * wave(u, 1); });
        }
        // The last frame stays on screen while the character slides.
        s.frame(travel, Slow);
        add(name, s, 0, name + QStringLiteral("Return"));

        // Written by hand because it passes through a squashed landing, which a plain blend to
        // rest would leave out.
        Sequence back(travel);
        Pose land = m_rest;
        land.squash = 0.9f;
        // Halves the sideways look, so the eyes return to the centre in two stages; for up and
        // down it is 0 anyway.
        land.lookX = travel.lookX * 0.5f;
        back.to(land, 2, Quick).to(m_rest, 2, Move).speaking();
        add(name + QStringLiteral("Return"), back);
    }
}

void Choreographer::states() {
    // Names are plain strings that have to match those passed to add() letter for letter,
    // including the ones put together from parts.
    auto state = [this](const char *name, QStringList animations) {
        m_plan.states.push_back({QLatin1String(name), std::move(animations)});
    };
    state("Showing", {QStringLiteral("Show")});
    state("Hiding", {QStringLiteral("Hide")});
    state("Speaking", {QStringLiteral("RestPose")});
    state("Listening", {QStringLiteral("Alert")});
    state("Hearing", {QStringLiteral("Hearing1"), QStringLiteral("Hearing2")});
    const QStringList level1{QStringLiteral("Blink"), QStringLiteral("Idle1_1"),
                             QStringLiteral("Idle1_2"), QStringLiteral("Idle1_3")};
    state("IdlingLevel1", level1);
    // Keeps the animations of the first level and adds the two longer ones, so a change to
    // `level1` reaches both states.
    state("IdlingLevel2",
          level1 + QStringList{QStringLiteral("Idle2_1"), QStringLiteral("Idle2_2")});
    state("IdlingLevel3", {QStringLiteral("Idle3_1"), QStringLiteral("Idle3_2")});
    // Builds the four directions from one suffix, so MovingUp lists MoveUp and GesturingUp lists
    // GestureUp.
    for (const char *d : {"Up", "Down", "Left", "Right"}) {
        m_plan.states.push_back({QStringLiteral("Moving") + QLatin1String(d),
                                 {QStringLiteral("Move") + QLatin1String(d)}});
        m_plan.states.push_back({QStringLiteral("Gesturing") + QLatin1String(d),
                                 {QStringLiteral("Gesture") + QLatin1String(d)}});
    }
}

// The sections do not depend on each other; their order here sets the order of the animations in
// the plan.
CharacterPlan Choreographer::plan() {
    basics();
    showAndHide();
    gestures();
    pointing();
    looks();
    readAndWrite();
    magic();
    busy();
    listening();
    idles();
    moves();
    states();
    // A member is not moved on return by itself, so std::move avoids copying all the frames. It
    // leaves m_plan spent, so a Choreographer is good for one call.
    return std::move(m_plan);
}

} // namespace

// Uses a temporary Choreographer for each request, which fits the single use that plan() allows.
CharacterPlan choreograph(CharacterKind kind) {
    return Choreographer(kind).plan();
}

} // namespace tw::charbuild
