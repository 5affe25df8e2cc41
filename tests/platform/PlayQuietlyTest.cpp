// SPDX-License-Identifier: GPL-3.0-or-later
#include "src/platform/PlayQuietly.h"

#include "tests/support/FakeAgentControl.h"
#include "tests/support/QtPrinters.h"

#include <gtest/gtest.h>

namespace tw {
namespace {

// Checks that PlayQuietly plays an animation the character has and otherwise lets the caller carry
// on without an exception. SetUp loads one character with two animations, and the tests read the
// fake control's transcript to see which calls took effect.
class PlayQuietlyTest : public ::testing::Test {
protected:
    void SetUp() override {
        agent.addCharacterFile("/chars/wick.acs", {"Wick", "", {"RestPose", "Explain"}});
        agent.load("AgentA", "/chars/wick.acs");
    }
    FakeAgentControl agent;
};

TEST_F(PlayQuietlyTest, PlaysAnAnimationTheCharacterHas) {
    PlayQuietly(agent.item("AgentA"), "Explain");
    EXPECT_EQ(agent.transcript().lines(), QStringList{"AgentA Play Explain"});
}

TEST_F(PlayQuietlyTest, MissingAnimationDoesNothingAndTheCallerGoesOn) {
    const auto main = agent.item("AgentA");
    EXPECT_NO_THROW(PlayQuietly(main, "Announce"));
    main.speak("Hello");
    EXPECT_EQ(agent.transcript().lines(), QStringList{"AgentA Speak Hello"});
}

TEST_F(PlayQuietlyTest, CharacterThatIsNotThereDoesNothing) {
    const auto main = agent.item("AgentA");
    // The reference was taken while the character was loaded, so it now outlives what it refers
    // to. The default-constructed CharacterRef below covers a reference that was never given a
    // character.
    agent.unload("AgentA");
    EXPECT_NO_THROW(PlayQuietly(main, "Explain"));
    EXPECT_NO_THROW(PlayQuietly(CharacterRef(), "Explain"));
    EXPECT_TRUE(agent.transcript().lines().isEmpty());
}

} // namespace
} // namespace tw
