// SPDX-License-Identifier: GPL-3.0-or-later
// Loading, the request queue, Wait between characters, Stop, sizes.
#include "src/platform/Failure.h"
#include "tests/engine/EngineHarness.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

using namespace tw;
using namespace tw::test;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using Status = EngineRequest::Status;

namespace {

// Time between the transcript lines "started" and "started -> status".
Millis duration(const AgentEngine &engine, const std::string &started) {
    // -1 stands for "not started yet". Each matching start line sets begin again, so with repeated
    // requests the time runs from the latest start before the first matching end.
    Millis begin = -1;
    for (const TranscriptEntry &e : engine.transcript()) {
        if (!e.finished && e.line() == started)
            begin = e.timeMs;
        // Searching backwards from position 0 can match only at the very beginning, so this is a
        // prefix test that accepts whatever status follows. The arrow in the prefix keeps "AgentA
        // Speak Hi" from taking the end line of "AgentA Speak Hi there".
        if (e.finished && begin >= 0 && e.line().rfind(started + " -> ", 0) == 0)
            return e.timeMs - begin;
    }
    // Also reached when the request started but has not ended. -1 cannot equal an expected length,
    // so the comparison in the test fails instead of passing by chance.
    return -1;
}

TEST(EngineQueue, RequestsRunOneAfterAnotherAfterTheCallerReturns) {
    EngineHarness h;
    auto a = h.load("AgentA", makeCharacter());
    // The returned request stays readable after the queue has finished with it, which is how the
    // tests check a status later.
    const auto shown = a->show();
    a->play("Wave");
    a->speak("Hi there");
    const auto moved = a->moveTo(100, 50);
    a->hide();
    // Nothing runs inside the calls: the queue is worked off later.
    EXPECT_EQ(shown->status(), Status::Pending);
    EXPECT_TRUE(h.engine->transcript().empty());

    h.advance(10'000);
    // Each end line stands before the next start line, so no two requests overlap. Taking the
    // lines here must leave the engine's own transcript filled, because duration() reads it below.
    EXPECT_THAT(h.takeTranscript(),
                ElementsAre("AgentA Show", "AgentA Show -> done", "AgentA Play Wave",
                            "AgentA Play Wave -> done", "AgentA Speak Hi there",
                            "AgentA Speak Hi there -> done", "AgentA MoveTo 100 50",
                            "AgentA MoveTo 100 50 -> done", "AgentA Hide", "AgentA Hide -> done"));
    EXPECT_EQ(moved->status(), Status::Done);
    // The last number depends on how the call was made: plain show() and hide() give 4 and 3 here,
    // while the same calls with true give 6 and 5 in the observer test at the end.
    EXPECT_EQ(h.observer.events, (std::vector<std::string>{"Show AgentA 4", "Hide AgentA 3"}));
    // Frames last 100 ms: Show 3 frames, Wave 2; two words of speech after the one-frame
    // Speaking animation; Moving animation then 100 px at the default 500 px/s.
    EXPECT_EQ(duration(*h.engine, "AgentA Show"), 300);
    EXPECT_EQ(duration(*h.engine, "AgentA Play Wave"), 200);
    EXPECT_EQ(duration(*h.engine, "AgentA Speak Hi there"), 100 + 2 * ScriptedSpeech::WordMs);
    // The first 200 ms are the two-frame animation, the second the travel: 100 px / 500 px per
    // second = 0.2 s.
    EXPECT_EQ(duration(*h.engine, "AgentA MoveTo 100 50"), 200 + 200);
    EXPECT_EQ(a->left(), 100);
    EXPECT_EQ(a->top(), 50);
    EXPECT_FALSE(a->isVisible());
}

TEST(EngineQueue, PlayOfAnUnknownAnimationRaisesAtOnce) {
    EngineHarness h;
    auto a = h.load("AgentA", makeCharacter());
    try {
        // The name is checked inside the call, so the caller gets an exception and no request
        // object. Other problems, such as a hidden character, show up only when the request's turn
        // comes.
        a->play("Dance");
        FAIL() << "no failure";
    } catch (const Failure &f) {
        EXPECT_EQ(f.number(), FailureNumber::AnimationNotFound);
        EXPECT_THAT(f.description(), HasSubstr("\"Dance\""));
    }
    // A refused call must leave nothing behind in the queue, or a later request would wait for an
    // entry nobody holds.
    EXPECT_TRUE(a->requests().empty());
    // Names match whatever their capitals; the transcript keeps the caller's spelling.
    a->show();
    a->play("wAVE");
    h.advance(2000);
    EXPECT_THAT(h.takeTranscript(), ::testing::Contains("AgentA Play wAVE -> done"));
}

TEST(EngineQueue, AHiddenCharacterCannotPlayOrSpeakButIsMoved) {
    EngineHarness h;
    auto a = h.load("AgentA", makeCharacter());
    // Both calls are accepted although the character is hidden: visibility is judged when the
    // request runs, since a show() queued earlier could have changed it by then.
    const auto played = a->play("Wave");
    const auto spoken = a->speak("Hello");
    const auto moved = a->moveTo(0, 150);
    h.advance(1000);
    EXPECT_EQ(played->status(), Status::Failed);
    EXPECT_EQ(played->number(), FailureNumber::CharacterHidden);
    EXPECT_EQ(spoken->status(), Status::Failed);
    // The speech failed before the synthesizer was asked for anything.
    EXPECT_TRUE(h.speech.requests.empty());
    EXPECT_EQ(moved->status(), Status::Done);
    EXPECT_EQ(a->top(), 150);
    EXPECT_FALSE(a->isVisible());
    // No frame was drawn at all, so the move was carried out without its animation.
    EXPECT_TRUE(h.observer.frames.empty());
}

TEST(EngineQueue, WaitMakesTwoCharactersTakeTurns) {
    EngineHarness h;
    auto a = h.load("AgentA", makeCharacter("Genie"));
    auto b = h.load("AgentB", makeCharacter("Merlin"));
    a->show();
    b->show();
    a->play("Wave");
    const auto line1 = a->speak("Why did the chicken cross the road?");
    // A wait holds only the queue it is put in. Here AgentB stops after its Show until line1 has
    // ended, while AgentA works on through Wave and the speech, then stops in turn at its own wait
    // for line2.
    b->wait(line1);
    const auto line2 = b->speak("I don't know.");
    a->wait(line2);
    a->play("Wave");
    const auto line3 = a->speak("To get to the other side.");
    b->wait(line3);
    b->play("Wave");
    b->speak("I never should have asked.");
    h.advance(60'000);

    std::vector<std::string> speech;
    // The IDs are six characters long, so the verb starts at index 6 and " Speak " with both
    // spaces is 7 characters. A line such as "AgentB Wait AgentA Speak ..." has " Wait A" there
    // and is left out, although it contains " Speak " further on.
    for (const std::string &line : h.takeTranscript())
        if (line.compare(6, 7, " Speak ") == 0)
            speech.push_back(line);
    EXPECT_THAT(speech,
                ElementsAre("AgentA Speak Why did the chicken cross the road?",
                            "AgentA Speak Why did the chicken cross the road? -> done",
                            "AgentB Speak I don't know.", "AgentB Speak I don't know. -> done",
                            "AgentA Speak To get to the other side.",
                            "AgentA Speak To get to the other side. -> done",
                            "AgentB Speak I never should have asked.",
                            "AgentB Speak I never should have asked. -> done"));
    // The line of a wait is built from the line of the request it waits for, so the awaited speech
    // can be read from the transcript.
    EXPECT_THAT(h.engine->transcriptLines(),
                ::testing::Contains("AgentB Wait AgentA Speak Why did the chicken cross the "
                                    "road? -> done"));
}

// A request that will never run must not hold the other character forever.
TEST(EngineQueue, WaitEndsWhenTheRequestIsDroppedOrItsCharacterUnloaded) {
    // Both ways of dropping a request must release the waiting character; they differ in the
    // failure number that the dropped request carries.
    for (const bool unload : {false, true}) {
        SCOPED_TRACE(unload ? "unloaded" : "stopped");
        EngineHarness h;
        auto a = h.load("AgentA", makeCharacter());
        auto b = h.load("AgentB", makeCharacter());
        a->show();
        b->show();
        a->play("Idle3_1"); // loops until stopped
        // Queued behind the endless animation, this speech cannot start by itself, so AgentB's
        // wait can end only through the stop or the unload.
        const auto line = a->speak("Never said");
        b->wait(line);
        const auto after = b->play("Wave");
        h.advance(5000);
        // Five seconds would be ample for Show and Wave, so a request still pending here shows
        // that the wait is really holding the queue.
        EXPECT_EQ(after->status(), Status::Pending);

        if (unload)
            h.engine->unload("AgentA");
        else
            a->stop();
        // Gives AgentB time to notice the end of its wait and to play the two frames of Wave, 200
        // ms.
        h.advance(1000);
        EXPECT_EQ(line->status(), Status::Interrupted);
        EXPECT_EQ(line->number(),
                  unload ? FailureNumber::RemovedFromQueue : FailureNumber::StoppedByApplication);
        EXPECT_EQ(after->status(), Status::Done);
        EXPECT_TRUE(h.observer.matching("Hide AgentA").empty()) << "unloading raises no Hide event";
    }
}

TEST(EngineQueue, WaitNeedsAnotherCharactersRequest) {
    EngineHarness h;
    auto a = h.load("AgentA", makeCharacter());
    const auto own = a->show();
    try {
        // The request belongs to the same queue as the wait. Such a wait is refused at the call,
        // before it can be queued.
        a->wait(own);
        FAIL() << "no failure";
    } catch (const Failure &f) {
        EXPECT_EQ(f.number(), FailureNumber::WaitOnOwnRequest);
    }
    EXPECT_THROW(a->wait(nullptr), Failure);
    // Just the Show remains: neither the refused wait nor the one on a null request was queued.
    EXPECT_EQ(a->requests().size(), 1u);
}

TEST(EngineQueue, StopDropsTheRunningAndQueuedRequests) {
    EngineHarness h;
    auto a = h.load("AgentA", makeCharacter());
    a->show();
    // Show has to be over before stop() is called, because a running Show is allowed to finish and
    // would add its own line to the transcript checked below.
    h.advance(1000);
    const auto looping = a->play("Idle3_1");
    const auto waved = a->play("Wave");
    const auto spoken = a->speak("Never said");
    h.advance(2000);
    // Discards the lines up to here, so that the comparison below sees only what stop() caused.
    h.takeTranscript();

    a->stop();
    h.advance(1000);
    for (const auto &r : {looping, waved, spoken}) {
        EXPECT_EQ(r->status(), Status::Interrupted);
        EXPECT_EQ(r->number(), FailureNumber::StoppedByApplication);
    }
    // The Stop line comes first, then the running request, then the waiting ones in queue order.
    // Wave and the speech get an end line although they never had a start line.
    EXPECT_THAT(h.takeTranscript(), ElementsAre("AgentA Stop", "AgentA Play Idle3_1 -> interrupted",
                                                "AgentA Play Wave -> interrupted",
                                                "AgentA Speak Never said -> interrupted"));
    EXPECT_TRUE(h.speech.requests.empty());
    // The queue takes new requests at once.
    const auto next = a->play("Wave");
    h.advance(1000);
    EXPECT_EQ(next->status(), Status::Done);
}

TEST(EngineQueue, StopLetsARunningShowFinish) {
    EngineHarness h;
    auto a = h.load("AgentA", makeCharacter());
    const auto shown = a->show();
    const auto waved = a->play("Wave");
    h.advance(150); // inside the Showing animation
    a->stop();
    h.advance(1000);
    EXPECT_EQ(shown->status(), Status::Done);
    EXPECT_EQ(waved->status(), Status::Interrupted);
    EXPECT_TRUE(a->isVisible());
    // Index 2 is the last of Show's three frames. The character keeps that pose because the Wave
    // that would have replaced it was dropped.
    EXPECT_EQ(a->currentAnimation(), "Show");
    EXPECT_EQ(a->currentFrameIndex(), 2);
}

TEST(EngineQueue, LoadFailuresSayWhatIsWrong) {
    struct Case {
        const char *what;
        std::string id;
        std::string path;
        std::int32_t number;
        std::string mentions;
    };
    EngineHarness h;
    // Takes the ID that the "ID in use" case below tries to load again.
    h.load("AgentA", makeCharacter());
    h.loader.garbled.insert("/chars/broken.acs");
    CharacterDefinition sizeless = makeCharacter();
    sizeless.width = 0;
    h.loader.files["/chars/sizeless.acs"] = sizeless;
    // Counted after the setup, so that the load of AgentA above does not enter into the sum.
    const int loadsBefore = h.loader.loads;
    const std::vector<Case> cases = {
        {"missing file", "AgentB", "/chars/none.acs", FailureNumber::FileNotFound,
         "/chars/none.acs"},
        {"unreadable file", "AgentB", "/chars/broken.acs", FailureNumber::CharacterLoadFailed,
         "/chars/broken.acs\" cannot be loaded: unexpected end of data"},
        {"no frame size", "AgentB", "/chars/sizeless.acs", FailureNumber::CharacterLoadFailed,
         "/chars/sizeless.acs"},
        {"ID in use", "AgentA", "/chars/AgentA.acs", FailureNumber::General,
         "\"AgentA\" is already in use"},
        {"no ID", "", "/chars/AgentA.acs", FailureNumber::General, "needs an ID"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        try {
            h.engine->load(c.id, c.path);
            // Unlike FAIL(), this does not leave the test, so the remaining cases are still tried.
            ADD_FAILURE() << "loaded";
        } catch (const Failure &f) {
            EXPECT_EQ(f.number(), c.number);
            EXPECT_THAT(f.description(), HasSubstr(c.mentions));
        }
    }
    // The three AgentB cases reach the loader; the used ID and the empty ID are turned away before
    // it.
    EXPECT_EQ(h.loader.loads, loadsBefore + 3) << "ID checks come before reading the file";
    // A failed load must not keep its ID. AgentB is tried three times in a row, and if the first
    // failure had reserved it, the second would report an ID in use instead of a bad file.
    EXPECT_EQ(h.engine->characterIds(), std::vector<std::string>{"AgentA"});
}

TEST(EngineQueue, AnUnloadedCharacterFailsEveryCallAndItsIdCanBeReused) {
    EngineHarness h;
    auto a = h.load("AgentA", makeCharacter("Genie"));
    h.engine->unload("AgentA");
    h.engine->unload("AgentA"); // nothing left to do
    try {
        // The test's pointer keeps the object alive after unloading, so calls on it must raise a
        // failure by themselves.
        a->show();
        FAIL() << "no failure";
    } catch (const Failure &f) {
        EXPECT_EQ(f.number(), FailureNumber::CharacterNotLoaded);
    }
    EXPECT_THROW(a->commands(), Failure);
    EXPECT_THROW(h.engine->item("AgentA"), Failure);
    // Another character name is used so that the check below can tell the new character from the
    // old one.
    auto again = h.load("AgentA", makeCharacter("Merlin"));
    EXPECT_EQ(again->name(), "Merlin");
}

TEST(EngineQueue, SizeZeroHidesTheCharacterAndTheOldSizeBringsItBackUnchanged) {
    EngineHarness h;
    auto a = h.load("AgentA", makeCharacter());
    a->show();
    a->play("Explain");
    h.advance(2000);
    const std::string animation = a->currentAnimation();
    const int frameIndex = a->currentFrameIndex();
    const int width = a->width();
    const int height = a->height();
    EXPECT_EQ(width, 128);
    EXPECT_EQ(height, 160);

    a->setWidth(0);
    a->setHeight(0);
    EXPECT_EQ(a->width(), 0);
    EXPECT_EQ(a->height(), 0);
    // Size zero and hiding are separate states: the character still counts as visible and merely
    // is not drawn, so no show() is needed to bring it back.
    EXPECT_TRUE(a->isVisible());
    EXPECT_FALSE(a->isDrawn());
    a->setWidth(width);
    a->setHeight(height);
    h.settle();
    EXPECT_EQ(a->width(), 128);
    EXPECT_EQ(a->height(), 160);
    EXPECT_TRUE(a->isDrawn());
    EXPECT_EQ(a->currentAnimation(), animation);
    EXPECT_EQ(a->currentFrameIndex(), frameIndex);
    // One report for each of the four setter calls: two to zero and two back.
    EXPECT_EQ(h.observer.sizeChanges["AgentA"], 4);
    // Zero is a valid size, a negative one raises a failure.
    EXPECT_THROW(a->setWidth(-1), Failure);
}

TEST(EngineQueue, PropertiesComeFromTheCharacter) {
    EngineHarness h;
    auto a = h.load("AgentA", makeCharacter("Genie"));
    EXPECT_EQ(a->name(), "Genie");
    EXPECT_EQ(a->description(), "Genie the test character");
    const std::vector<std::string> names = a->animationNames();
    // Ends the test here if the list is short, because names[2] is read below.
    ASSERT_GE(names.size(), 3u);
    EXPECT_EQ(names[0], "Show");
    EXPECT_EQ(names[2], "RestPose");
    EXPECT_FALSE(a->hasOtherClients());
    a->setHasOtherClients(true);
    EXPECT_TRUE(a->hasOtherClients());
}

TEST(EngineQueue, ObserversHearOfEveryRequestThatEndsAndOfAnotherProgramsShowAndHide) {
    struct Finished : EngineObserver {
        void requestFinished(const std::string &id, std::uint64_t serial, Status status,
                             const std::string &line) override {
            lines.push_back(id + " #" + std::to_string(serial) + " " + line + " " +
                            EngineRequest::statusName(status));
        }
        std::vector<std::string> lines;
    } finished;
    // Created after the observer and therefore destroyed before it, so the engine never outlives
    // the object whose address it is given.
    EngineHarness h;
    h.engine->addObserver(&finished);
    auto a = h.load("AgentA", makeCharacter());
    const auto shown = a->show(true);
    const auto waved = a->play("Wave");
    h.advance(1000);
    const auto spoken = a->speak("Hello there");
    a->play("Wave");
    // Less than the 100 ms of one frame, so the speech is still under way and the second Wave
    // still queued when stop() comes.
    h.advance(50);
    a->stop();
    // Ends during the system's call are reported from the next run, never inside the call.
    EXPECT_EQ(finished.lines.size(), 2u);
    h.settle();
    const auto hidden = a->hide(true);
    h.advance(1000);
    const auto serial = [](const EngineRequestPtr &r) { return std::to_string(r->serial()); };
    // The second Wave was not kept in a variable. Serials rise by one with each request, so its
    // number is that of the speech plus one.
    EXPECT_THAT(finished.lines,
                ElementsAre("AgentA #" + serial(shown) + " AgentA Show done",
                            "AgentA #" + serial(waved) + " AgentA Play Wave done",
                            "AgentA #" + serial(spoken) + " AgentA Speak Hello there interrupted",
                            "AgentA #" + std::to_string(spoken->serial() + 1) +
                                " AgentA Play Wave interrupted",
                            "AgentA #" + serial(hidden) + " AgentA Hide done"));
    EXPECT_EQ(h.observer.events, (std::vector<std::string>{"Show AgentA 6", "Hide AgentA 5"}));
    h.engine->removeObserver(&finished);
}

} // namespace
