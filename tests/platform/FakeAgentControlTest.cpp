// SPDX-License-Identifier: GPL-3.0-or-later
// The recording stand-in for the character service: its transcript and the refusals that tests
// of the system rely on.
#include "tests/support/FakeAgentControl.h"

#include "src/platform/Failure.h"
#include "tests/support/QtPrinters.h"

#include <QSignalSpy>
#include <gtest/gtest.h>

namespace tw {
namespace {

// Two loaded characters let one wait on the other's request. Their animation lists differ on
// purpose: Wick has Explain and Tumble doesn't, which the refusal test depends on. Only Wick's
// file gives a size.
class FakeAgentControlTest : public ::testing::Test {
protected:
    void SetUp() override {
        agent.addCharacterFile("/chars/wick.acs", {"Wick", "", {"RestPose", "Explain"}, 100, 120});
        agent.addCharacterFile("/chars/tumble.acs", {"Tumble", "", {"Sad"}});
        agent.load("AgentA", "/chars/wick.acs");
        agent.load("AgentB", "/chars/tumble.acs");
        // References can be taken only once the characters are loaded, because item() raises for
        // an id that isn't.
        main = agent.item("AgentA");
        helper = agent.item("AgentB");
    }
    FakeAgentControl agent;
    CharacterRef main;
    CharacterRef helper;
};

TEST_F(FakeAgentControlTest, TranscriptListsRequestsInTheOrderTheyWereMade) {
    main.show();
    main.moveTo(0, 150);
    // The file spells this animation "Explain". The lower-case name is accepted, and the
    // transcript keeps the spelling of the caller.
    main.play("explain");
    const auto line = main.speak("Why did the chicken cross the road?");
    // A wait is recorded as the waiting character followed by the full text of the request it
    // waits for, so the transcript shows which line holds the helper back.
    helper.wait(line);
    helper.speak("Now Playing: a.wav", "/tmp/a.wav");
    helper.stop();
    main.hide();

    EXPECT_EQ(agent.transcript().lines(),
              (QStringList{"AgentA Show", "AgentA MoveTo 0 150", "AgentA Play explain",
                           "AgentA Speak Why did the chicken cross the road?",
                           "AgentB Wait AgentA Speak Why did the chicken cross the road?",
                           "AgentB Speak Now Playing: a.wav [sound /tmp/a.wav]", "AgentB Stop",
                           "AgentA Hide"}));
    EXPECT_FALSE(main.isVisible());
    EXPECT_EQ(main.left(), 0);
    EXPECT_EQ(main.top(), 150);
    // The request returned by speak() can be asked for its outcome and owner after later calls
    // have been made.
    EXPECT_EQ(line->status(), RequestStatus::Done);
    EXPECT_EQ(line->characterId(), "AgentA");
}

// The animation name is checked before anything is recorded, so a refused Play leaves no line in
// the transcript.
TEST_F(FakeAgentControlTest, PlayOfAnAnimationTheCharacterLacksRaisesAndRecordsNothing) {
    try {
        helper.play("Explain");
        FAIL() << "Play did not raise";
    } catch (const Failure &failure) {
        EXPECT_EQ(failure.number(), FailureNumber::AnimationNotFound);
    }
    EXPECT_TRUE(agent.transcript().lines().isEmpty());
}

// A character can't wait for its own request, and a null request is refused too. In both cases the
// call raises instead of being ignored.
TEST_F(FakeAgentControlTest, WaitNeedsAnotherCharactersRequest) {
    const auto own = main.speak("Hello");
    EXPECT_THROW(main.wait(own), Failure);
    EXPECT_THROW(main.wait(nullptr), Failure);
}

TEST_F(FakeAgentControlTest, LoadRaisesForAnUnknownFileAndAnIdInUse) {
    EXPECT_THROW(agent.load("AgentC", "/chars/missing.acs"), Failure);
    EXPECT_THROW(agent.load("AgentA", "/chars/tumble.acs"), Failure);
    // The refused load under a used id must not replace the character already there, so AgentA is
    // still Wick and not Tumble.
    EXPECT_EQ(agent.item("AgentA").name(), "Wick");
}

TEST_F(FakeAgentControlTest, CharacterStartsHiddenWithItsFileSizeAndIdleOn) {
    EXPECT_FALSE(main.isVisible());
    EXPECT_EQ(main.width(), 100);
    EXPECT_EQ(main.height(), 120);
    EXPECT_TRUE(main.idleOn());
    EXPECT_EQ(main.animationNames(), (QStringList{"RestPose", "Explain"}));
}

TEST_F(FakeAgentControlTest, CommandEntriesThePlatformRefusesRaiseAndLeaveTheListUnchanged) {
    const auto commands = main.commands();
    // This accepted entry makes the name TellJoke taken for the duplicate case below, and it is
    // the single entry that the final count expects.
    commands.add("TellJoke", "Tell a Joke", "(Tell [a] Joke|Joke)", true, false);

    const struct {
        const char *name;
        const char *voice;
    } refused[] = {
        {"", ""},                 // no name
        {"TellJoke", ""},         // name in use
        {"A", "(Tell [a] Joke"},  // group left open
        {"B", "Tell a Joke)"},    // group never opened
        {"C", "Yes|Yup"},         // alternatives outside parentheses
        {"D", "[Yes|Yup]"},       // alternatives inside brackets
        {"E", "(Tell [a) Joke]"}, // groups crossed
        {"F", "()"},              // empty group
        {"G", "(Yes||Yup)"},      // empty alternative
        {"I", "   "},             // no word at all
    };
    // Each entry is tried in turn, and one wrongly accepted is reported without stopping the loop.
    // A single run therefore shows every grammar that got through.
    for (const auto &entry : refused) {
        try {
            commands.add(entry.name, "caption", entry.voice, true, true);
            ADD_FAILURE() << "accepted \"" << entry.name << "\" with \"" << entry.voice << '"';
        } catch (const Failure &failure) {
            // The number is written out, so the test fails if the value behind the refusal
            // changes. The entry's name and voice are added to tell which case was wrong.
            EXPECT_EQ(failure.number(), -2147212535) << entry.name << " " << entry.voice;
        }
    }
    EXPECT_EQ(commands.count(), 1);
}

// These grammars mark the accepting side of the rules: alternatives are fine inside parentheses,
// optional words may stand within them, and an empty pair of brackets passes even as the whole
// content of a group, although "()" is refused. An empty voice is accepted, but one of blanks only
// is not.
TEST_F(FakeAgentControlTest, CommandEntriesOfTheSystemsMenusAreAccepted) {
    const auto commands = main.commands();
    const char *voices[] = {"About [Tumblewick]",
                            "(Options [Window] |Tumblewick Options|Settings)",
                            "(Applications|Apps [Window])",
                            "([Show] Advanced Character Properties|[Show] Agent Properties)",
                            "(Ann[Lee])",
                            "(Ann[])",
                            "([])",
                            ""};
    int n = 0;
    // The counter gives the entries the names "0" to "7". They have to differ because a name in
    // use is refused, and n ends as the expected count of 8.
    for (const char *voice : voices)
        EXPECT_NO_THROW(commands.add(QString::number(n++), "caption", voice, true, true)) << voice;
    EXPECT_EQ(commands.count(), n);
}

TEST_F(FakeAgentControlTest, CommandListKeepsEntriesInOrderAndRemovesByName) {
    const auto commands = main.commands();
    commands.setCaption("Tumblewick");
    commands.add("About", "About Tumblewick", "About [Tumblewick]", true, true);
    commands.add("space", " ", "", false, true);
    commands.add("Yes", "Yes", "(Yes|Yup)", true, false);
    // Removing the middle entry shows that the others keep their order and their fields.
    commands.remove("space");

    EXPECT_EQ(commands.entries(),
              (QList<CommandEntry>{{"About", "About Tumblewick", "About [Tumblewick]", true, true},
                                   {"Yes", "Yes", "(Yes|Yup)", true, false}}));
    // The entry is already gone, so removing it again raises rather than passing silently.
    EXPECT_THROW(commands.remove("space"), Failure);
    commands.removeAll();
    EXPECT_EQ(commands.count(), 0);
    // removeAll() empties the entries but leaves the caption, which belongs to the list itself.
    EXPECT_EQ(commands.caption(), "Tumblewick");
}

// The signals are emitted by hand on the fake, the way a test plays the part of the service. The
// spies record at once, so no event loop has to run.
TEST_F(FakeAgentControlTest, EventsReachListenersWithTheirArguments) {
    QSignalSpy shown(&agent, &AgentControl::show);
    QSignalSpy commands(&agent, &AgentControl::command);
    emit agent.show("AgentB", AgentControl::VisibilityCause::ProgramShowed);
    emit agent.command("AgentA", "Address Book");

    ASSERT_EQ(shown.count(), 1);
    EXPECT_EQ(shown[0][0].toString(), "AgentB");
    // A spy stores each argument as a QVariant, so the cause is read back by its enum type. The
    // first index picks the emission and the second the argument.
    EXPECT_EQ(shown[0][1].value<AgentControl::VisibilityCause>(),
              AgentControl::VisibilityCause::ProgramShowed);
    ASSERT_EQ(commands.count(), 1);
    EXPECT_EQ(commands[0][1].toString(), "Address Book");
}

} // namespace
} // namespace tw
