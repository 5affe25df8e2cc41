// SPDX-License-Identifier: GPL-3.0-or-later
// Command lists and their voice grammars.
#include "host/agent/engine/EngineCommands.h"
#include "host/agent/engine/VoiceGrammar.h"
#include "src/platform/Failure.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

using namespace tw;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

namespace {

TEST(VoiceGrammar, WellFormedGrammarsSpellOutWhatCanBeSaid) {
    struct Case {
        std::string grammar;
        std::vector<std::string> phrases;
    };
    const std::vector<Case> cases = {
        {"", {}},
        {"Shut Down Windows", {"Shut Down Windows"}},
        {"About [Tumblewick]", {"About", "About Tumblewick"}},
        {"(Tell [a] Joke|Joke)", {"Tell Joke", "Tell a Joke", "Joke"}},
        {"(Options [Window] |Tumblewick Options|Settings)",
         {"Options", "Options Window", "Tumblewick Options", "Settings"}},
        {"[Agent] Repeat", {"Repeat", "Agent Repeat"}},
        {"(Ann[Lee])", {"Ann", "Ann Lee"}},
        {"(Ann[])", {"Ann"}},
        {"([Lee])", {"Lee"}},
        {"((a|b) c | d)", {"a c", "b c", "d"}},
        {"  spaced\tout  ", {"spaced out"}},
        {"(Yes|Yes)", {"Yes"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.grammar);
        EXPECT_EQ(VoiceGrammar::problem(c.grammar), "");
        EXPECT_EQ(VoiceGrammar::parse(c.grammar).phrases(), c.phrases);
    }
}

TEST(VoiceGrammar, MalformedGrammarsAreRejectedWithTheReason) {
    struct Case {
        std::string grammar;
        std::string reason;
    };
    const std::vector<Case> cases = {
        {"(Run|Run Command", "the \"(\" at character 1 is never closed"},
        {"Run Command)", "the \")\" at character 12 closes nothing"},
        {"[Agent Repeat", "the \"[\" at character 1 is never closed"},
        {"(Tell [a) Joke]", "the \")\" at character 9 does not close the \"[\" at character 7"},
        {"(a||b)", "empty alternative"},
        {"(|a)", "empty alternative"},
        {"(a|)", "empty alternative"},
        {"()", "empty alternative"},
        {"Word|Microsoft Word", "the \"|\" at character 5 is not inside parentheses"},
        {"[a|b]", "inside square brackets"},
        {"   ", "it has no words"},
        {std::string(200, '(') + "a" + std::string(200, ')'), "nested too deeply"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.grammar);
        EXPECT_THAT(VoiceGrammar::problem(c.grammar), HasSubstr(c.reason));
        try {
            VoiceGrammar::parse(c.grammar);
            ADD_FAILURE() << "accepted";
        } catch (const Failure &f) {
            EXPECT_EQ(f.number(), FailureNumber::CommandRejected);
        }
    }
}

TEST(VoiceGrammar, ManyOptionalWordsStopAtTheLimit) {
    std::string grammar;
    for (int i = 0; i < 40; ++i)
        grammar += "[w" + std::to_string(i) + "] ";
    const std::vector<std::string> phrases = VoiceGrammar::parse(grammar).phrases(100);
    EXPECT_EQ(phrases.size(), 100u);
    EXPECT_EQ(phrases.front(), "w39");
}

TEST(EngineCommands, AddKeepsOrderAndRejectsBadEntriesWithoutChangingTheList) {
    int changes = 0;
    EngineCommands commands([&] { ++changes; });
    commands.setCaption("Tumblewick");
    commands.setVoice("Tumblewick");
    commands.add("About", "About Tumblewick", "About [Tumblewick]", true, true);
    commands.add("space", " ", "", false, true);
    commands.add("Settings", "Tumblewick &Options...", "(Options [Window] |Settings)", true, true);

    struct Case {
        std::string name;
        std::string voice;
        std::string mentions;
    };
    const std::vector<Case> rejected = {
        {"About", "About", "\"About\" cannot be added: a command of that name is already"},
        {"", "Hello", "without a name"},
        {"Word", "Word|Microsoft Word", "voice grammar \"Word|Microsoft Word\" is not valid"},
    };
    for (const Case &c : rejected) {
        SCOPED_TRACE(c.name + " / " + c.voice);
        try {
            commands.add(c.name, c.name, c.voice, true, false);
            ADD_FAILURE() << "accepted";
        } catch (const Failure &f) {
            EXPECT_EQ(f.number(), FailureNumber::CommandRejected);
            EXPECT_EQ(f.number(), -2147212535);
            EXPECT_THAT(f.description(), HasSubstr(c.mentions));
        }
    }
    ASSERT_EQ(commands.count(), 3);
    EXPECT_EQ(commands.entries()[2].caption, "Tumblewick &Options...");
    EXPECT_THAT(commands.entries()[2].grammar.phrases(),
                ElementsAre("Options", "Options Window", "Settings"));

    commands.remove("space");
    EXPECT_EQ(commands.count(), 2);
    EXPECT_EQ(commands.entries()[1].name, "Settings");
    try {
        commands.remove("space");
        FAIL() << "no failure";
    } catch (const Failure &f) {
        EXPECT_EQ(f.number(), FailureNumber::General);
    }
    // A removed name is free again.
    commands.add("space", " ", "", false, true);
    EXPECT_EQ(commands.entries()[2].name, "space");
    commands.removeAll();
    EXPECT_EQ(commands.count(), 0);
    EXPECT_EQ(commands.caption(), "Tumblewick");
    commands.add("About", "About Tumblewick", "About [Tumblewick]", true, true);
    EXPECT_EQ(commands.count(), 1);
    EXPECT_EQ(changes, 2 + 3 + 1 + 1 + 1 + 1) << "every change is reported, a rejection is not";
}

} // namespace
