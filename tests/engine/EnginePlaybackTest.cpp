// SPDX-License-Identifier: GPL-3.0-or-later
// Animation playback: branches, exit branches, return animations, sounds, idling.
#include "tests/engine/EngineHarness.h"

#include <algorithm>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

using namespace tw;
using namespace tw::test;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using Status = EngineRequest::Status;

namespace {

// Frame 0 jumps to 2 with 30 %, to 3 with 50 %, else goes on to 1.
Animation branchy() {
    // Durations are in hundredths of a second, so each frame lasts 100 ms. One draw is compared
    // with the running sum of the percentages: 0 to 29 goes to frame 2, 30 to 79 to frame 3, and
    // 80 to 99 falls through to frame 1.
    return animation("Branchy", {frame(10, {{2, 30}, {3, 50}}), frame(10), frame(10), frame(10)});
}

// Starts a test with AgentA shown and at rest. Frames and transcript are emptied, but the events
// are not: the Show event is still in the list, so tests look at the last event or filter by
// prefix.
struct Fixture {
    Fixture(CharacterDefinition d = makeCharacter()) {
        a = h.load("AgentA", std::move(d));
        a->show();
        h.advance(1000);
        h.observer.frames.clear();
        h.takeTranscript();
    }
    // The frames shown since the last call, as "Animation index".
    std::vector<std::string> frames() {
        // Cuts off the leading "AgentA ", so it suits that one character. Reading empties the
        // recorder, which is why some tests call frames() and ignore the result: it discards what
        // was shown so far.
        std::vector<std::string> out;
        for (const std::string &f : h.observer.frames)
            out.push_back(f.substr(std::string("AgentA ").size()));
        h.observer.frames.clear();
        return out;
    }
    EngineHarness h;
    std::shared_ptr<EngineCharacter> a;
};

TEST(EnginePlayback, BranchesFollowTheRandomDraw) {
    struct Case {
        int roll;
        std::vector<std::string> frames;
    };
    // The rolls sit on both edges of each band. With 29 the draw is still under 30 and jumps to
    // frame 2; with 30 it is past the first branch but under 30 + 50, so it jumps to frame 3.
    const std::vector<Case> cases = {
        {0, {"Branchy 0", "Branchy 2", "Branchy 3"}},
        {29, {"Branchy 0", "Branchy 2", "Branchy 3"}},
        {30, {"Branchy 0", "Branchy 3"}},
        {79, {"Branchy 0", "Branchy 3"}},
        {80, {"Branchy 0", "Branchy 1", "Branchy 2", "Branchy 3"}},
    };
    CharacterDefinition d = makeCharacter();
    d.animations.push_back(branchy());
    for (const Case &c : cases) {
        SCOPED_TRACE(c.roll);
        Fixture f(d);
        // Set after the fixture has shown the character, so that nothing during setup can use up
        // the draw. Once the list is empty, further draws come from the seeded generator.
        f.h.random.draws = {c.roll};
        f.a->play("Branchy");
        f.h.advance(1000);
        EXPECT_EQ(f.frames(), c.frames);
    }
}

TEST(EnginePlayback, SeededBranchesKeepTheirProbabilities) {
    CharacterDefinition d = makeCharacter();
    d.animations.push_back(branchy());
    Fixture f(d);
    // Keeps idle animations, which would add frames and take draws of their own, out of the count.
    f.a->setIdleOn(false);
    std::map<std::string, int> second; // the frame after frame 0
    constexpr int Plays = 2000;
    for (int i = 0; i < Plays; ++i) {
        f.a->play("Branchy");
        // The longest way through Branchy is four frames, 400 ms, so each play is over before the
        // next one is queued.
        f.h.advance(500);
        const std::vector<std::string> shown = f.frames();
        ASSERT_GE(shown.size(), 2u);
        ++second[shown[1]];
    }
    // The margin is 2000 / 25 = 80 plays: 600, 1000 and 400 are expected, each give or take 80.
    // The generator has a fixed seed, so the counts are the same in each run and the test cannot
    // fail by chance.
    EXPECT_NEAR(second["Branchy 2"], Plays * 30 / 100, Plays / 25);
    EXPECT_NEAR(second["Branchy 3"], Plays * 50 / 100, Plays / 25);
    EXPECT_NEAR(second["Branchy 1"], Plays * 20 / 100, Plays / 25);
}

TEST(EnginePlayback, AStoppedAnimationTakesItsExitBranchesBeforeTheNextPlays) {
    Fixture f;
    const auto looping = f.a->play("Processing");
    // Stops in the middle of a frame, not on the border between two, so that stop() finds a
    // looping frame on the screen.
    f.h.advance(1050); // 0, then 1 2 1 2 ...
    EXPECT_EQ(f.a->currentAnimation(), "Processing");
    f.frames();
    f.a->stop();
    f.a->play("Wave");
    f.h.advance(2000);
    // The request ends as Interrupted, but the picture does not jump: frame 3, the way out, is
    // still shown before Wave begins.
    EXPECT_EQ(looping->status(), Status::Interrupted);
    EXPECT_THAT(f.frames(), ElementsAre("Processing 3", "Wave 0", "Wave 1"));
}

TEST(EnginePlayback, AnAnimationWithExitBranchesHurriesWhenTheNextRequestWaits) {
    Fixture f;
    const auto looping = f.a->play("Processing");
    f.h.advance(3000);
    EXPECT_EQ(looping->status(), Status::Running) << "loops while nothing else is asked for";
    f.frames();
    // A waiting request is enough to make the loop leave through its exit frame. Unlike after
    // stop(), the loop then counts as Done, because it ended in the regular way.
    const auto waved = f.a->play("Wave");
    f.h.advance(2000);
    EXPECT_EQ(looping->status(), Status::Done);
    EXPECT_EQ(waved->status(), Status::Done);
    EXPECT_THAT(f.frames(), ElementsAre("Processing 3", "Wave 0", "Wave 1"));
}

TEST(EnginePlayback, ALoopWithoutExitBranchesHoldsTheQueueUntilStop) {
    Fixture f;
    f.a->play("Idle3_1");
    const auto waved = f.a->play("Wave");
    // Idle3_1 offers no way out, so Wave stays pending however long it waits. stop() then drops
    // the whole queue, and Wave ends as Interrupted without having played.
    f.h.advance(30'000);
    EXPECT_EQ(waved->status(), Status::Pending);
    f.a->stop();
    f.h.advance(1000);
    EXPECT_EQ(waved->status(), Status::Interrupted);
}

TEST(EnginePlayback, TheReturnAnimationPlaysBeforeTheNextAnimation) {
    Fixture f;
    f.a->play("Explain");
    f.a->play("Wave");
    f.h.advance(3000);
    EXPECT_THAT(f.frames(), ElementsAre("Explain 0", "Explain 1", "Explain 2", "ExplainReturn 0",
                                        "ExplainReturn 1", "Wave 0", "Wave 1"));
    // Asking for the return animation itself plays it once.
    f.a->play("Explain");
    // The return that Explain owes and the requested ExplainReturn become one: five frames are
    // shown, not seven.
    f.a->play("ExplainReturn");
    f.h.advance(3000);
    EXPECT_THAT(f.frames(), ElementsAre("Explain 0", "Explain 1", "Explain 2", "ExplainReturn 0",
                                        "ExplainReturn 1"));
}

TEST(EnginePlayback, FrameSoundsPlayAndTheRequestWaitsForThem) {
    Fixture f;
    f.h.sounds.lines.clear();
    const auto greeted = f.a->play("Greet");
    // The two frames of Greet are over after 200 ms, but its sound lasts 700 ms. At 650 ms the
    // request has to be still running; at 750 ms it is done.
    f.h.advance(650);
    EXPECT_EQ(greeted->status(), Status::Running) << "the 700 ms sound is still playing";
    f.h.advance(100);
    EXPECT_EQ(greeted->status(), Status::Done);
    EXPECT_THAT(f.h.sounds.lines, ElementsAre("AgentA sound 0"));
}

// Frames that draw the same picture one after another, for certain, are slept through as one
// long frame; the course of the animation and the time of the next new picture stay the same.
TEST(EnginePlayback, FramesThatLookAlikeAreOneWait) {
    const auto picture = [](int image, int x = 0) {
        AnimationFrame f = frame(10);
        f.images = {{image, x, 0}};
        return f;
    };
    // The branch leads with 100 % to frame 1, which would come next anyway. Even so the frame is
    // not joined with its neighbour, as the case below expects a wake-up after 100 ms.
    AnimationFrame branching = picture(7);
    branching.branches = {{1, 100}};
    // A frame with a sound must be reached at its own time, or the sound would start too early or
    // be missed. It therefore ends the wait although its picture is the same.
    AnimationFrame sounding = picture(7);
    sounding.sound = 0;
    AnimationFrame talking = picture(7);
    talking.overlays = {{0, false, 100, 10, 20}};
    // Fifteen frames of 100 ms with one picture, then a different one: a single sleep of 1500 ms,
    // after which frame 15 is due.
    std::vector<AnimationFrame> longHold(15, picture(7));
    longHold.push_back(picture(8));
    struct Case {
        const char *what;
        std::vector<AnimationFrame> frames;
        Millis firstWake;               // after the start
        std::vector<std::string> shown; // what the observers were told of, in order
    };
    const std::vector<Case> cases = {
        {"held three times",
         {picture(7), picture(7), picture(7), picture(8)},
         300,
         {"Held 0", "Held 3"}},
        {"a random branch",
         {branching, picture(7), picture(8)},
         100,
         {"Held 0", "Held 1", "Held 2"}},
        {"a sound", {picture(7), sounding, picture(8)}, 100, {"Held 0", "Held 1", "Held 2"}},
        {"another mouth", {picture(7), talking, picture(8)}, 100, {"Held 0", "Held 1", "Held 2"}},
        {"another place",
         {picture(7), picture(7, 5), picture(8)},
         100,
         {"Held 0", "Held 1", "Held 2"}},
        // Longer than the lag the player skips: the run is on time, not a stall.
        {"held past a second", longHold, 1500, {"Held 0", "Held 15"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        CharacterDefinition d = makeCharacter();
        d.animations.push_back(animation("Held", c.frames));
        Fixture f(d);
        f.a->setIdleOn(false);
        f.h.advance(1000);
        f.frames();
        const Millis start = f.h.clock.time;
        f.a->play("Held");
        // Starts the queued request at the current time without moving the clock, so the next
        // deadline is the first wake-up after the start.
        f.h.settle();
        ASSERT_TRUE(f.h.engine->nextDeadline());
        // Three equal pictures of 100 ms give a deadline of 300 ms. If a sound, a mouth, a branch
        // or another place sets the second frame apart, it is 100 ms.
        EXPECT_EQ(*f.h.engine->nextDeadline() - start, c.firstWake);
        // The last picture comes on at its own time, after every frame before it.
        const int last = static_cast<int>(c.frames.size()) - 1;
        // For four frames this is 299 ms: the last frame must not be on yet, and 1 ms later it
        // must be. Joining frames may save wake-ups but may not shift the animation in time.
        f.h.advance(Millis(last) * 100 - 1);
        EXPECT_NE(f.a->currentFrameIndex(), last);
        f.h.advance(1);
        EXPECT_EQ(f.a->currentFrameIndex(), last);
        // Frames that were slept through are not reported, so an observer sees frame 0 followed
        // directly by frame 3.
        EXPECT_EQ(f.frames(), c.shown);
    }
}

// Stopped while it sleeps through held frames, the animation leaves from the frame that is on
// by then, not from the one the last wake-up saw.
TEST(EnginePlayback, StoppedDuringHeldFramesItLeavesFromTheFrameThatIsOn) {
    const auto heldExitingTo = [](int exitFrame) {
        AnimationFrame f = frame(10, {}, exitFrame);
        f.images = {{7, 0, 0}};
        return f;
    };
    CharacterDefinition d = makeCharacter();
    // The three held frames look the same but have different exits: 4 for the first, 5 for the
    // other two. The exit taken therefore tells which frame the engine believed to be on the
    // screen.
    d.animations.push_back(
        animation("HeldOut", {heldExitingTo(4), heldExitingTo(5), heldExitingTo(5), frame(10),
                              frame(10), frame(10)}));
    Fixture f(d);
    f.a->setIdleOn(false);
    f.h.advance(1000);
    f.frames();
    f.a->play("HeldOut");
    f.h.settle();
    // The engine sleeps until 300 ms, but at 150 ms frame 1 is on by the clock. Leaving from frame
    // 0 would lead to frame 4; the right way is from frame 1 to frame 5.
    f.h.advance(150);
    f.a->stop();
    f.h.advance(1000);
    EXPECT_THAT(f.frames(), ElementsAre("HeldOut 0", "HeldOut 1", "HeldOut 5"));
}

// Two characters' frames ending a few milliseconds apart are met by one wake-up, at the later.
TEST(EnginePlayback, CloseDeadlinesOfTwoCharactersShareAWakeUp) {
    struct Case {
        Millis apart;
        Millis wake; // after the first character's start
    };
    // With 3 ms between the starts the frames end at 100 and 103, and both are handled at 103. A
    // gap of 5 ms is still joined, at 105. With 8 ms AgentA is served at 100 and AgentB has to
    // wait for its own end at 108.
    for (const Case c : {Case{0, 100}, Case{3, 103}, Case{5, 105}, Case{8, 100}}) {
        SCOPED_TRACE(c.apart);
        EngineHarness h;
        auto a = h.load("AgentA", makeCharacter());
        auto b = h.load("AgentB", makeCharacter());
        for (const auto &character : {a, b}) {
            character->setIdleOn(false);
            character->show();
        }
        h.advance(1000);
        const Millis start = h.clock.time;
        a->play("Wave");
        h.settle();
        h.advance(c.apart);
        b->play("Wave");
        h.settle();
        ASSERT_TRUE(h.engine->nextDeadline());
        EXPECT_EQ(*h.engine->nextDeadline() - start, c.wake);
        h.advance(c.wake - c.apart);
        EXPECT_EQ(a->currentFrameIndex(), 1);
        // Checked at the moment of the wake-up. In the 8 ms case AgentB is still on its first
        // frame; in the others both characters have moved on together.
        EXPECT_EQ(b->currentFrameIndex(), c.apart <= 5 ? 1 : 0);
    }
}

TEST(EnginePlayback, BrokenAnimationsEndInsteadOfHanging) {
    // Each animation below would keep a simple player busy for ever or lead it outside the list of
    // frames. Character files come from outside, so the engine has to end such requests by itself.
    CharacterDefinition d = makeCharacter();
    // Frames that take no time and jump to each other for ever.
    d.animations.push_back(animation("Spin", {frame(0, {{1, 100}}), frame(0, {{0, 100}})}));
    // Exit frames that point at each other.
    d.animations.push_back(animation("Trap", {frame(10, {{1, 100}}, 1), frame(10, {{0, 100}}, 0)},
                                     AnimationTransition::ExitBranches));
    // A Showing animation that loops, and branch targets out of range.
    d.animations.push_back(animation("Forever", {frame(10), frame(10, {{0, 100}})}));
    // Frame 0 branches to 40 and exits to 99 although there are just two frames, and frame 1 has a
    // negative duration.
    d.animations.push_back(animation("Wild", {frame(10, {{40, 100}}, 99), frame(-5)}));
    d.states["Showing"] = {"FOREVER"};
    Fixture f(d);
    // Showing is set to an animation that loops, so the Show request has no natural end. The long
    // wait gives the engine time to give up on it.
    f.h.advance(20'000);
    EXPECT_EQ(f.h.engine->transcriptLines().back(), "AgentA Show -> done")
        << "the looping Showing animation gave up";

    const auto spun = f.a->play("Spin");
    // Both frames of Spin take no time, so the clock alone would not bring its jumps to an end. It
    // has to be over within 100 ms.
    f.h.advance(100);
    EXPECT_EQ(spun->status(), Status::Done);
    const auto trapped = f.a->play("Trap");
    f.h.advance(1000);
    // The exits of Trap lead from 0 to 1 and back to 0. That Wild, queued behind it, is Done in
    // the end shows that this way out was cut short.
    f.a->stop();
    const auto wild = f.a->play("Wild");
    f.h.advance(5000);
    EXPECT_EQ(trapped->status(), Status::Interrupted);
    EXPECT_EQ(wild->status(), Status::Done);
}

TEST(EnginePlayback, IdlingGoesThroughTheLevelsUntilSomethingHappens) {
    Fixture f;
    EXPECT_FALSE(f.a->isIdling());
    f.h.advance(f.h.timing.idleRoundMs + 50);
    EXPECT_EQ(f.h.observer.events.back(), "IdleStart AgentA");
    EXPECT_EQ(f.a->idleLevel(), 1);

    // Keeps one entry for each run of frames from the same animation, so the list shows the order
    // in which animations changed, not how long they lasted.
    std::vector<std::string> played;
    for (int i = 0; i < 40; ++i) {
        f.h.advance(1000);
        for (const std::string &frameLine : f.frames()) {
            const std::string name = frameLine.substr(0, frameLine.find(' '));
            if (played.empty() || played.back() != name)
                played.push_back(name);
        }
    }
    EXPECT_THAT(played, ElementsAre("Blink", "Idle2_1", "Idle3_1"));
    EXPECT_EQ(f.a->idleLevel(), 3);
    // Going up from level 1 to level 3 is one period of idling, so it is announced once.
    EXPECT_EQ(f.h.observer.matching("IdleStart").size(), 1u);

    const auto waved = f.a->play("Wave");
    f.h.advance(1000);
    EXPECT_EQ(f.h.observer.events.back(), "IdleComplete AgentA");
    EXPECT_FALSE(f.a->isIdling());
    EXPECT_EQ(waved->status(), Status::Done);
    EXPECT_EQ(f.a->currentAnimation(), "Wave");
}

// A request that finds the character in the middle of a slow idle animation is answered at
// once: the animation leaves by the exit branch of the frame on screen, hurried, or, drawn
// without exit branches, is cut to the rest pose; speech then begins in the Speaking pose.
TEST(EnginePlayback, ARequestLeavesAnIdleAnimationAtOnce) {
    struct Case {
        std::string idle;
        bool speak;                      // else Play Wave
        std::vector<std::string> frames; // from the request on, each change once
    };
    const std::vector<Case> cases = {
        {"LookAround", false, {"LookAround 3", "LookAround 4", "Wave 0", "Wave 1"}},
        {"LookAround", true, {"LookAround 3", "LookAround 4", "RestPose 0"}},
        {"Stare", false, {"Wave 0", "Wave 1"}},
        {"Stare", true, {"RestPose 0"}},
    };
    CharacterDefinition d = makeCharacter();
    // Half-second frames; LookAround's first three lead out through its way back, 3 and 4.
    d.animations.push_back(animation(
        "LookAround", {frame(50, {}, 3), frame(50, {}, 3), frame(50, {}, 3), frame(30), frame(30)},
        AnimationTransition::ExitBranches));
    // Stare names a return animation but has no exit branches. When a request cuts it short,
    // ExplainReturn is not played either, as the expected frames show.
    d.animations.push_back(animation("Stare", {frame(50), frame(50), frame(50), frame(50)},
                                     AnimationTransition::ReturnAnimation, "ExplainReturn"));
    for (const Case &c : cases) {
        SCOPED_TRACE(c.idle + (c.speak ? " Speak" : " Play"));
        CharacterDefinition withIdle = d;
        // Makes the animation under test the one choice for the first idle level, so the request
        // below is sure to meet it.
        withIdle.states["IdlingLevel1"] = {c.idle};
        Fixture f(withIdle);
        f.h.advance(f.h.timing.idleRoundMs + 700);
        ASSERT_EQ(f.a->currentAnimation(), c.idle);
        // Frames 0 to 2 of LookAround lead out through frame 3. Past them the animation would be
        // on its way back already and the case would prove nothing.
        ASSERT_LT(f.a->currentFrameIndex(), 3);
        f.frames();
        const Millis asked = f.h.clock.time;
        const auto request = c.speak ? f.a->speak("Hello") : f.a->play("Wave");
        // Speech counts as answered when the synthesis receives the request, Wave when it becomes
        // the current animation.
        const auto answered = [&] {
            return c.speak ? !f.h.speech.requests.empty() : f.a->currentAnimation() == "Wave";
        };
        // Goes in steps of 10 ms to measure the delay, and gives up after 3000 ms so that a
        // request without an answer fails the test instead of hanging it.
        while (!answered() && f.h.clock.time < asked + 3000)
            f.h.advance(10);
        // The way back of LookAround normally takes 300 + 300 ms, and a single frame of Stare 500
        // ms. An answer within 200 ms is possible only if frames are hurried or cut.
        EXPECT_LE(f.h.clock.time - asked, 200);
        f.h.advance(2000);
        EXPECT_EQ(request->status(), Status::Done);
        std::vector<std::string> shown = f.frames();
        // Joins equal neighbours, so that RestPose 0 counts once however often it is reported
        // while the character speaks.
        shown.erase(std::unique(shown.begin(), shown.end()), shown.end());
        EXPECT_EQ(shown, c.frames);
    }
}

TEST(EnginePlayback, NoIdlingWhenTurnedOffOrHidden) {
    for (const bool hidden : {false, true}) {
        Fixture f;
        if (hidden)
            f.a->hide();
        else
            f.a->setIdleOn(false);
        f.h.advance(60'000);
        EXPECT_TRUE(f.h.observer.matching("IdleStart").empty());
    }
}

TEST(EnginePlayback, TurningIdleOffEndsIdlingAndKeepsTheAnimation) {
    Fixture f;
    f.h.advance(f.h.timing.idleRoundMs + 50);
    ASSERT_TRUE(f.a->isIdling());
    // The event comes with the next run of due work, hence settle(). Blink stays the current
    // animation, since turning idling off does not cut the picture.
    f.a->setIdleOn(false);
    f.h.settle();
    EXPECT_EQ(f.h.observer.events.back(), "IdleComplete AgentA");
    EXPECT_EQ(f.a->currentAnimation(), "Blink");
}

TEST(EnginePlayback, GestureAtPointsTheCharactersOwnWay) {
    struct Case {
        int x;
        int y;
        std::string animation;
    };
    // The character stands at (0, 0), 128 by 160: its centre is (64, 80).
    const std::vector<Case> cases = {
        {500, 80, "GestureLeft"},
        {-300, 90, "GestureRight"},
        {64, 900, "GestureDown"},
        {70, -400, "GestureUp"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.animation);
        Fixture f;
        const auto gestured = f.a->gestureAt(c.x, c.y);
        f.h.advance(1000);
        EXPECT_EQ(gestured->status(), Status::Done);
        EXPECT_THAT(f.frames(), ElementsAre(c.animation + " 0", c.animation + " 1"));
    }
}

TEST(EnginePlayback, SpeechInputInterruptsTheQueueWithItsStates) {
    struct Case {
        bool hearing;
        std::int32_t number;
        std::string animation;
    };
    for (const Case &c : {Case{false, FailureNumber::StoppedByListeningKey, "Alert"},
                          Case{true, FailureNumber::StoppedBySpokenInput, "Hearing1"}}) {
        SCOPED_TRACE(c.animation);
        Fixture f;
        // The loop would hold the queue for good, so the state animation can come on only if the
        // engine drops both requests. The last transcript line then shows that the animation ran
        // as a request of its own.
        const auto looping = f.a->play("Idle3_1");
        const auto queued = f.a->speak("Later");
        f.h.advance(500);
        if (c.hearing)
            f.h.engine->hearingStarted("AgentA");
        else
            f.h.engine->listeningStarted("AgentA");
        f.h.advance(1000);
        EXPECT_EQ(looping->number(), c.number);
        EXPECT_EQ(queued->status(), Status::Interrupted);
        EXPECT_EQ(f.h.engine->transcriptLines().back(), "AgentA Play " + c.animation + " -> done");
    }
}

TEST(EnginePlayback, MoveToWalksWithTheMovingAnimationOfItsDirection) {
    struct Case {
        int x;
        int y;
        int speed;
        std::string animation; // the character's own direction: screen right is its left
        Millis slideMs;
    };
    // The speed is the time in milliseconds for 500 px, and -1 acts like 1000. From 100,100 to
    // 110,400 at 500 that is 300 * 500 / 500 = 300 ms. The shorter offset, here 10 px, adds
    // nothing to the time.
    const std::vector<Case> cases = {
        {300, 100, -1, "MoveLeft", 400}, // 200 px at the default 500 px/s
        {-100, 120, -1, "MoveRight", 400},
        {110, 400, 500, "MoveDown", 300}, // 300 px at 1000 px/s
        {100, -50, 2000, "MoveUp", 600},  // 150 px at 250 px/s
        {500, 500, 0, "", 0},             // speed 0 jumps
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.animation);
        Fixture f;
        // Speed 0 jumps, so each case starts from exactly 100,100, and the frames recorded until
        // then are discarded.
        f.a->moveTo(100, 100, 0);
        f.h.advance(10);
        f.frames();
        const int before = f.h.observer.positionChanges["AgentA"];
        const auto moved = f.a->moveTo(c.x, c.y, c.speed);
        // The two frames of the moving animation take 200 ms before the slide begins. One
        // millisecond before the sum the move is still running; a jump is done without moving the
        // clock.
        f.h.advance(c.animation.empty() ? 0 : 200 + c.slideMs - 1);
        EXPECT_EQ(moved->status(), c.animation.empty() ? Status::Done : Status::Running);
        f.h.advance(1);
        EXPECT_EQ(moved->status(), Status::Done);
        EXPECT_EQ(f.a->left(), c.x);
        EXPECT_EQ(f.a->top(), c.y);
        const int steps = f.h.observer.positionChanges["AgentA"] - before;
        if (c.animation.empty()) {
            EXPECT_TRUE(f.frames().empty());
            // A jump is reported as one change of position, a slide as one change for each step of
            // moveStepMs.
            EXPECT_EQ(steps, 1);
        } else {
            EXPECT_THAT(f.frames(), ElementsAre(c.animation + " 0", c.animation + " 1"));
            EXPECT_EQ(steps, c.slideMs / f.h.timing.moveStepMs) << "slides in steps";
        }
    }
}

} // namespace
