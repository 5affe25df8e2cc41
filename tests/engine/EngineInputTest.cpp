// SPDX-License-Identifier: GPL-3.0-or-later
// The user's input through the view, the pop-up menu, and the events that follow.
#include "tests/engine/EngineHarness.h"

#include "src/platform/Failure.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

using namespace tw;
using namespace tw::test;
using ::testing::ElementsAre;
using Status = EngineRequest::Status;
using Kind = AgentEngine::MenuItem::Kind;

namespace {

// Puts AgentA on screen and at rest before a test starts. Show has three frames of 100 ms, so 1000
// ms is enough to finish it, and the events are cleared last so that a test sees just what it
// caused itself. The other counters of the observer, such as commandsChanges, keep what setup
// added.
struct Shown {
    Shown() {
        a = h.load("AgentA", makeCharacter());
        a->show();
        h.advance(1000);
        h.observer.events.clear();
    }
    EngineHarness h;
    std::shared_ptr<EngineCharacter> a;
};

TEST(EngineInput, DoubleClickAndDragReachTheSystemAndEndIdling) {
    Shown s;
    // Waits one idle round, and 50 ms more, so that IdleStart is out before the input arrives. The
    // double-click must then end idling first: IdleComplete has to come before DblClick in the
    // list below.
    s.h.advance(s.h.timing.idleRoundMs + 50);
    s.h.engine->dblClick("AgentA", 1, 0, 40, 60);
    s.h.engine->dragStart("AgentA", 1, 0, 40, 60);
    s.h.engine->dragMove("AgentA", 200, 300);
    // Asked for between dragStart and dragEnd. settle() lets the queued move start, and it fails
    // at that point instead of waiting for the drag to end.
    const auto moved = s.a->moveTo(0, 0);
    s.h.settle();
    s.h.engine->dragMove("AgentA", 210, 320);
    s.h.engine->dragEnd("AgentA", 1, 0, 250, 380);
    EXPECT_THAT(s.h.observer.events, ElementsAre("IdleStart AgentA", "IdleComplete AgentA",
                                                 "DblClick AgentA 1 40,60", "DragComplete AgentA"));
    // The position comes from the last dragMove, 210,320. The 250,380 given to dragEnd does not
    // move the character.
    EXPECT_EQ(s.a->left(), 210);
    EXPECT_EQ(s.a->top(), 320);
    EXPECT_EQ(moved->status(), Status::Failed) << "a character the user holds does not move";
    EXPECT_EQ(moved->number(), FailureNumber::MoveWhileDragging);
    s.h.engine->dblClick("Nobody", 1, 0, 0, 0); // ignored
}

TEST(EngineInput, ThePopupMenuListsTheVisibleCommandsAndChoosingOneRaisesCommand) {
    Shown s;
    EngineCommands &commands = s.a->commands();
    // The last two arguments are enabled and visible. About and space reach the menu, space greyed
    // out; Yes stays out because it is not visible, and Quiet because its caption is empty. With
    // the Hide entry and the separator that makes four items.
    commands.add("About", "About Tumblewick", "About [Tumblewick]", true, true);
    commands.add("space", " ", "", false, true);
    commands.add("Yes", "Yes", "(Yes|Yup)", true, false);
    commands.add("Quiet", "", "Quiet", true, true);

    const std::vector<AgentEngine::MenuItem> menu = s.h.engine->popupMenu("AgentA");
    // An assertion that ends the test, since the lines after it index the menu up to 3.
    ASSERT_EQ(menu.size(), 4u);
    EXPECT_EQ(menu[0].kind, Kind::Hide);
    EXPECT_EQ(menu[1].kind, Kind::Separator);
    EXPECT_EQ(menu[2].caption, "About Tumblewick");
    EXPECT_EQ(menu[3].caption, " ");
    EXPECT_FALSE(menu[3].enabled);

    s.h.engine->chooseCommand("AgentA", "About");
    s.h.engine->chooseCommand("AgentA", "Yes");   // spoken: not in the menu, still a command
    s.h.engine->chooseCommand("AgentA", "space"); // disabled
    s.h.engine->chooseCommand("AgentA", "Nothing");
    // The clock does not move after the choices, so chooseCommand has to reach the observer before
    // it returns.
    EXPECT_THAT(s.h.observer.events, ElementsAre("Command AgentA About", "Command AgentA Yes"));

    // Hiding the whole collection takes the separator away with the commands, although About and
    // space are still visible themselves.
    commands.setVisible(false);
    EXPECT_EQ(s.h.engine->popupMenu("AgentA").size(), 1u);
}

TEST(EngineInput, HidingFromTheMenuDropsTheQueueAndSaysSo) {
    Shown s;
    // Idle3_1 loops without end, so the speech behind it is still waiting when the hide arrives.
    // This covers both a running and a queued request.
    const auto looping = s.a->play("Idle3_1");
    const auto queued = s.a->speak("Not now");
    s.h.advance(500);
    s.h.engine->hideFromMenu("AgentA");
    s.h.advance(1000);
    EXPECT_EQ(looping->status(), Status::Interrupted);
    EXPECT_EQ(queued->number(), FailureNumber::InterruptedByHiding);
    EXPECT_FALSE(s.a->isVisible());
    // The number after the id is the cause. A hide from the menu gives 7, hide() called by a
    // program gives 3 and the icon gives 1, so a handler can tell them apart.
    EXPECT_THAT(s.h.observer.events, ElementsAre("Hide AgentA 7"));
    EXPECT_EQ(s.h.observer.frames.back(), "AgentA Hide 1");
}

// The system's handlers call the engine back; events never arrive inside those calls.
TEST(EngineInput, HandlersMayCallTheEngineAndEventsWaitForRunDue) {
    EngineHarness h;
    auto b = h.load("AgentB", makeCharacter());
    int nested = 0;
    // RecordingObserver::add() pushes the line before it calls this handler, so the Show line is
    // already part of the count taken here. If hide() delivered an event before returning, the
    // list would grow and nested would become 1.
    h.observer.onEvent = [&](const std::string &event) {
        if (event == "Show AgentB 4") {
            const std::size_t before = h.observer.events.size();
            h.engine->item("AgentB")->hide(); // as the Show handler does without commands
            nested += h.observer.events.size() != before ? 1 : 0;
        }
    };
    b->show();
    h.advance(5000);
    EXPECT_EQ(nested, 0);
    EXPECT_THAT(h.observer.events, ElementsAre("Show AgentB 4", "Hide AgentB 3"));
    EXPECT_FALSE(b->isVisible());

    // The handler has to go before the second show(), because it would hide AgentB again and the
    // character would not get as far as idling.
    h.observer.onEvent = {};
    b->show();
    h.advance(1000 + h.timing.idleRoundMs);
    ASSERT_TRUE(b->isIdling());
    h.observer.events.clear();
    // stop() changes the state at once but leaves the event for the next run of due work, so the
    // list is still empty until settle().
    b->stop(); // ends idling, but the event comes from runDue
    EXPECT_TRUE(h.observer.events.empty());
    h.settle();
    EXPECT_THAT(h.observer.events, ElementsAre("IdleComplete AgentB"));
}

TEST(EngineInput, ShutdownAndPropertyChangesAreRelayed) {
    EngineHarness h;
    h.engine->agentPropertyChange();
    h.engine->shutdown();
    EXPECT_THAT(h.observer.events, ElementsAre("AgentPropertyChange", "Shutdown"));
}

TEST(EngineInput, TheSchedulerIsToldWhenWorkFallsDue) {
    EngineHarness h;
    auto a = h.load("AgentA", makeCharacter());
    // Drops the wake-ups asked for while loading, so that the check below proves that show()
    // itself asks for one.
    h.scheduler.wakes.clear();
    a->show();
    ASSERT_FALSE(h.scheduler.wakes.empty());
    // show() asks to be woken at the current time and does not play the first frame itself.
    // runDue() is called by hand here, and it then asks for the end of that 100 ms frame.
    EXPECT_EQ(h.scheduler.wakes.back(), h.clock.time);
    h.engine->runDue(h.clock.time);
    EXPECT_EQ(h.scheduler.wakes.back(), h.clock.time + 100) << "the first frame's end";
    h.advance(10'000);
    h.engine->item("AgentA")->setIdleOn(false);
    // Gives an idle animation that may still be on the screen time to end. After that no deadline
    // is left, and the host can sleep until the next request.
    h.advance(1000);
    EXPECT_FALSE(h.engine->nextDeadline()) << "nothing to do while resting without idling";
}

TEST(EngineInput, TheListeningKeyDropsTheQueueAndPlaysListeningThenHearing) {
    Shown s;
    // Seven words at 200 ms each take 1400 ms, so at 300 ms the speech is still running and Wave
    // is still queued behind it.
    const auto speaking = s.a->speak("A long story about nothing at all");
    const auto queued = s.a->play("Wave");
    s.h.advance(300);
    s.h.engine->listeningStarted("AgentA");
    s.h.advance(100);
    EXPECT_EQ(speaking->status(), Status::Interrupted);
    EXPECT_EQ(speaking->number(), FailureNumber::StoppedByListeningKey);
    EXPECT_EQ(queued->number(), FailureNumber::StoppedByListeningKey);
    EXPECT_EQ(s.a->currentAnimation(), "Alert");
    s.h.advance(1000);
    const auto later = s.a->play("Wave");
    // Wave was queued without moving the clock, so it is dropped before it has had any time to
    // play. The failure number differs from that of the listening key.
    s.h.engine->hearingStarted("AgentA");
    s.h.advance(100);
    EXPECT_EQ(later->number(), FailureNumber::StoppedBySpokenInput);
    EXPECT_EQ(s.a->currentAnimation(), "Hearing1");
    s.h.engine->listeningStarted("Nobody"); // ignored
}

TEST(EngineInput, SpokenCommandsGoToTheLastCharacterShownClickedOrSummoned) {
    Shown s;
    EXPECT_EQ(s.h.engine->inputActiveCharacter(), "AgentA");
    auto b = s.h.load("AgentB", makeCharacter("Merlin"));
    EXPECT_EQ(s.h.engine->inputActiveCharacter(), "AgentA") << "loading is not showing";
    // AgentB is loaded but hidden, so summon() has to show it. The cause is then 2, where show()
    // called by a program gives 4.
    s.h.engine->summon("AgentB");
    s.h.advance(1000);
    EXPECT_TRUE(b->isVisible());
    EXPECT_EQ(s.h.engine->inputActiveCharacter(), "AgentB");
    EXPECT_THAT(s.h.observer.events, ElementsAre("Show AgentB 2")) << "the user showed it";
    s.h.engine->click("AgentA", 1, 0, 10, 10);
    EXPECT_EQ(s.h.engine->inputActiveCharacter(), "AgentA");
    s.h.engine->summon("AgentB"); // visible already: only made input-active
    s.h.advance(500);
    EXPECT_EQ(s.h.engine->inputActiveCharacter(), "AgentB");
    EXPECT_THAT(s.h.observer.events, ElementsAre("Show AgentB 2"));
    b->hide();
    s.h.advance(1000);
    EXPECT_EQ(s.h.engine->inputActiveCharacter(), "AgentA") << "the one left visible";
    s.a->hide();
    s.h.advance(1000);
    EXPECT_EQ(s.h.engine->inputActiveCharacter(), "AgentA") << "none visible: the last one";
    s.h.engine->unload("AgentA");
    // AgentB is still loaded but hidden, and it does not inherit the input when the active
    // character is unloaded.
    EXPECT_EQ(s.h.engine->inputActiveCharacter(), "");
}

TEST(EngineInput, HearingARecordingNeedsSpeechInput) {
    Shown s;
    EXPECT_THROW(s.h.engine->hearFile("/tmp/x.wav"), Failure);
    std::string heard;
    // Until a function is set, hearFile() throws. Afterwards the path is passed on unchanged,
    // before hearFile() returns.
    s.h.engine->setHearFile([&](const std::string &path) { heard = path; });
    s.h.engine->hearFile("/tmp/x.wav");
    EXPECT_EQ(heard, "/tmp/x.wav");
}

// A list filled entry by entry (one per contact) tells the observers once for the run, and
// again for a change after they were told; they find every entry in the list.
TEST(EngineInput, ARunOfCommandChangesIsOneNotice) {
    Shown s;
    EngineCommands &commands = s.a->commands();
    for (int i = 0; i < 500; ++i)
        commands.add("Contact" + std::to_string(i), "Contact", "Contact", true, true);
    s.h.settle();
    // Shown does not clear this counter, so a count of 1 also means that loading and showing gave
    // no notice of their own.
    EXPECT_EQ(s.h.observer.commandsChanges["AgentA"], 1);
    EXPECT_EQ(commands.count(), 500);

    // Removing a command and changing the caption of the list are different changes, yet they
    // share one notice because nothing ran between them.
    commands.remove("Contact7");
    commands.setCaption("Address Book");
    s.h.settle();
    EXPECT_EQ(s.h.observer.commandsChanges["AgentA"], 2);
}

} // namespace

namespace {

// The icon in the notification area hides and shows as the user; the service's own move onto
// a screen is no request and no user activity.
TEST(EngineInput, TheIconHidesAndShowsAsTheUserAndTheServiceKeepsCharactersOnScreen) {
    Shown s;
    const auto queued = s.a->speak("Not now");
    s.h.engine->hideFromIcon("AgentA");
    s.h.advance(1000);
    EXPECT_FALSE(s.a->isVisible());
    EXPECT_EQ(queued->number(), FailureNumber::InterruptedByHiding);
    s.h.engine->showFromIcon("AgentA");
    s.h.advance(1000);
    EXPECT_TRUE(s.a->isVisible());
    EXPECT_EQ(s.h.engine->inputActiveCharacter(), "AgentA");
    EXPECT_THAT(s.h.observer.events, ElementsAre("Hide AgentA 1", "Show AgentA 2"));

    s.h.engine->clearTranscript();
    s.h.observer.events.clear();
    // Done directly rather than through the queue: the new position holds, while both the events
    // and the transcript stay empty.
    s.h.engine->keepOnScreen("AgentA", 300, 200);
    s.h.engine->keepOnScreen("Nobody", 1, 1); // ignored
    s.h.advance(100);
    EXPECT_EQ(s.a->left(), 300);
    EXPECT_EQ(s.a->top(), 200);
    EXPECT_TRUE(s.h.observer.events.empty());
    EXPECT_TRUE(s.h.engine->transcript().empty());
}

} // namespace
