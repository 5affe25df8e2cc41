// SPDX-License-Identifier: GPL-3.0-or-later
// The thank-you reactions and the chicken joke, as the characters' queues receive them.
#include "tests/commands/CommandsFixture.h"

#include <set>

namespace tw::test {
namespace {

class ThankYouAndJokeTest : public CommandsFixture {
protected:
    // Replaces both characters with ones of these platform Names.
    void loadCharacters(const QString &mainName, const QString &helperName) {
        agent.unload("AgentA");
        agent.unload("AgentB");
        agent.addCharacterFile("main.acs", {mainName, {}, CommandAnimations});
        agent.addCharacterFile("helper.acs", {helperName, {}, CommandAnimations});
        agent.load("AgentA", "main.acs");
        agent.load("AgentB", "helper.acs");
    }
};

struct ThanksCase {
    double draw;
    QString mainName;
    QString helperName;
    QStringList lines;
};

const QString Whisper =
    "AgentA Speak \\chr=\"Whisper\"\\I am much better than %1. Don't you think!";
const QString Master = "AgentA Speak Thank you! I am pleased to be your master.";

TEST_F(ThankYouAndJokeTest, ThanksGetsOneOfThreeReactions) {
    const QList<ThanksCase> cases{
        {0.0, "Wick", "Tumble", {"AgentA Play Pleased", "AgentA Speak Thank You!"}},
        {0.3333, "Wick", "Tumble", {"AgentA Play Pleased", "AgentA Speak Thank You!"}},
        {0.34,
         "Wick",
         "Tumble",
         {"AgentA Play GetAttention", Whisper.arg("Tumble"), "AgentB Wait " + Whisper.arg("Tumble"),
          "AgentB Play Alert", "AgentB Speak \\vol=65535\\\\emp\\Hey! I heard that!"}},
        {0.5,
         "Wick",
         "Al",
         {"AgentA Play GetAttention", Whisper.arg("Al"), "AgentB Wait " + Whisper.arg("Al"),
          "AgentB Play Suggest", "AgentB Speak \\vol=65535\\\\emp\\Hey! I heard that!"}},
        {0.6,
         "Wick",
         "al",
         {"AgentA Play GetAttention", Whisper.arg("al"), "AgentB Wait " + Whisper.arg("al"),
          "AgentB Play Alert", "AgentB Speak \\vol=65535\\\\emp\\Hey! I heard that!"}},
        {0.67, "Wick", "Tumble", {Master}},
        {0.99,
         "Merlin",
         "Tumble",
         {"AgentA Play DoMagic1", "AgentA Play DoMagic2",
          "AgentA Speak I am pleased with my magical work.", "AgentA Play Restpose"}},
        {0.99,
         "Genie",
         "Tumble",
         {"AgentA Play DoMagic1", "AgentA Play DoMagic2",
          "AgentA Speak Remember, your wish is my command. O commanding one.",
          "AgentA Play Restpose"}},
        {0.99, "genie", "Tumble", {Master}},
        {0.99,
         "Peedy",
         "Tumble",
         {"AgentA Play GetAttention", "AgentA Speak I'm not a bird brain!",
          "AgentA Play Restpose"}},
    };
    for (const ThanksCase &c : cases) {
        loadCharacters(c.mainName, c.helperName);
        draw = c.draw;
        EXPECT_EQ(dispatch("ThanksA"), c.lines) << c.draw << " " << c.mainName;
    }
}

TEST_F(ThankYouAndJokeTest, ClockSeededDrawsGiveAllThreeReactions) {
    QDateTime now(QDate(2024, 5, 1), QTime(12, 0));
    context.random = clockSeededDraw([&] { return now; });
    std::set<QString> firstLines;
    for (int i = 0; i < 40; ++i) {
        now = now.addSecs(1);
        const QStringList lines = dispatch("ThanksA");
        ASSERT_FALSE(lines.isEmpty());
        firstLines.insert(lines.front());
    }
    EXPECT_EQ(firstLines,
              (std::set<QString>{"AgentA Play Pleased", "AgentA Play GetAttention", Master}));
}

const QStringList JokeLines{
    "AgentA Play Announce",
    "AgentA Speak Why did the chicken cross the road?",
    "AgentB Wait AgentA Speak Why did the chicken cross the road?",
    "AgentB Speak I don't know. Why did the chicken cross the road?",
    "AgentA Wait AgentB Speak I don't know. Why did the chicken cross the road?",
    "AgentA Play Pleased",
    "AgentA Speak To get to the other side.",
    "AgentB Wait AgentA Speak To get to the other side.",
    "AgentB Play Sad",
    "AgentB Speak I never should have asked"};

TEST_F(ThankYouAndJokeTest, TheJokeShowsOnlyHiddenCharactersAndHidesThemAfterwards) {
    helperAgent().show();
    EXPECT_EQ(dispatch("TellJoke"), JokeLines);
    EXPECT_TRUE(mainAgent().isVisible());
    EXPECT_TRUE(helperAgent().isVisible());

    mainAgent().hide();
    helperAgent().hide();
    EXPECT_EQ(dispatch("TellJoke"), (QStringList{"AgentA Show", "AgentB Show"} + JokeLines +
                                     QStringList{"AgentB Hide", "AgentA Hide"}));
    EXPECT_FALSE(mainAgent().isVisible());
    EXPECT_FALSE(helperAgent().isVisible());
}

TEST_F(ThankYouAndJokeTest, WithoutAHelperTheMainAgentStillTellsItsLines) {
    agent.unload("AgentB");
    EXPECT_EQ(
        dispatch("TellJoke"),
        (QStringList{"AgentA Play Announce", "AgentA Speak Why did the chicken cross the road?",
                     "AgentA Play Pleased", "AgentA Speak To get to the other side."}));
}

} // namespace
} // namespace tw::test
