// SPDX-License-Identifier: GPL-3.0-or-later
#include "src/platform/CharacterRef.h"

#include "src/platform/Failure.h"
#include "tests/support/FakeAgentControl.h"
#include "tests/support/QtPrinters.h"

#include <functional>
#include <gtest/gtest.h>

namespace tw {
namespace {

// Every kind of use a reference offers: requests, reads, writes and the command list.
const std::vector<std::pair<const char *, std::function<void(const CharacterRef &)>>> Uses{
    {"Show", [](const CharacterRef &c) { c.show(); }},
    {"Hide", [](const CharacterRef &c) { c.hide(); }},
    {"Visible", [](const CharacterRef &c) { c.isVisible(); }},
    {"Play", [](const CharacterRef &c) { c.play("Explain"); }},
    {"Speak", [](const CharacterRef &c) { c.speak("Hello"); }},
    {"Stop", [](const CharacterRef &c) { c.stop(); }},
    {"MoveTo", [](const CharacterRef &c) { c.moveTo(1, 2); }},
    {"Left", [](const CharacterRef &c) { c.left(); }},
    {"Height set", [](const CharacterRef &c) { c.setHeight(80); }},
    {"Name", [](const CharacterRef &c) { c.name(); }},
    {"IdleOn", [](const CharacterRef &c) { c.setIdleOn(false); }},
    {"HasOtherClients", [](const CharacterRef &c) { c.hasOtherClients(); }},
    {"AnimationNames", [](const CharacterRef &c) { c.animationNames(); }},
    {"Commands", [](const CharacterRef &c) { c.commands(); }},
};

// Passes only if the use throws a Failure numbered CharacterNotLoaded. A use that returns normally
// is reported with ADD_FAILURE, which doesn't end the test, so a loop over Uses goes on to check
// the remaining ones and names each offender by its label. An exception of another type isn't
// caught here.
void expectNotLoaded(const std::function<void()> &use, const char *what) {
    try {
        use();
        ADD_FAILURE() << what << " did not raise";
    } catch (const Failure &failure) {
        EXPECT_EQ(failure.number(), FailureNumber::CharacterNotLoaded) << what;
    }
}

// Both files are registered but only wick.acs is loaded, as AgentA. AgentB therefore stays an
// unknown id, and tumble.acs is free for the test that loads a different character under the old
// id.
class CharacterRefTest : public ::testing::Test {
protected:
    void SetUp() override {
        agent.addCharacterFile("/chars/wick.acs", {"Wick", "A candle", {"Explain"}});
        agent.addCharacterFile("/chars/tumble.acs", {"Tumble", "A cat", {"Explain"}});
        agent.load("AgentA", "/chars/wick.acs");
    }
    FakeAgentControl agent;
};

TEST_F(CharacterRefTest, ItemOfAnIdThatIsNotLoadedRaises) {
    expectNotLoaded([&] { agent.item("AgentB"); }, "item(AgentB)");
    // This id differs from the loaded one only in case, so ids must match exactly.
    expectNotLoaded([&] { agent.item("agenta"); }, "item(agenta)");
}

TEST_F(CharacterRefTest, ReferenceTakenBeforeUnloadRaisesOnEveryUse) {
    const auto main = agent.item("AgentA");
    // Shows that the reference works while the character is loaded, so the failures below can only
    // come from the unload.
    ASSERT_NO_THROW(main.play("Explain"));
    agent.unload("AgentA");

    EXPECT_FALSE(main.isLoaded());
    // The id and the loaded state stay readable after the unload, unlike the uses in the table,
    // which raise.
    EXPECT_EQ(main.characterId(), "AgentA");
    // The init capture gives the lambda a variable of its own, since C++17 doesn't let a lambda
    // capture a structured binding directly.
    for (const auto &[what, use] : Uses)
        expectNotLoaded([&, &use = use] { use(main); }, what);
}

TEST_F(CharacterRefTest, EmptyReferenceRaisesOnEveryUse) {
    const CharacterRef empty;
    EXPECT_FALSE(empty.isSet());
    for (const auto &[what, use] : Uses)
        expectNotLoaded([&, &use = use] { use(empty); }, what);
}

TEST_F(CharacterRefTest, OldReferenceDoesNotReachACharacterLoadedAgainUnderTheSameId) {
    const auto old = agent.item("AgentA");
    agent.unload("AgentA");
    // The second load takes the other file, so the name tells which character a reference reaches.
    agent.load("AgentA", "/chars/tumble.acs");

    // A matching id isn't enough: the reference stays tied to the load it was taken from, and a
    // fresh item() is needed to reach Tumble.
    expectNotLoaded([&] { old.name(); }, "old reference");
    EXPECT_EQ(agent.item("AgentA").name(), "Tumble");
}

TEST_F(CharacterRefTest, CommandListTakenBeforeUnloadRaisesAfterIt) {
    // The list is kept while the reference it came from is a temporary, so it must notice the
    // unload by itself.
    const auto commands = agent.item("AgentA").commands();
    commands.add("About", "About", "", true, true);
    agent.unload("AgentA");
    expectNotLoaded([&] { commands.count(); }, "Commands.Count");
    expectNotLoaded([&] { commands.removeAll(); }, "Commands.RemoveAll");
}

TEST_F(CharacterRefTest, ReferencesFetchedAtEachUseReachTheSameCharacter) {
    // Each statement fetches its own reference, so the width and the command are found again only
    // if they are held by the character and not by the reference.
    agent.item("AgentA").setWidth(80);
    agent.item("AgentA").commands().add("Help", "Help", "[I need] Help", true, true);
    EXPECT_EQ(agent.item("AgentA").width(), 80);
    EXPECT_EQ(agent.item("AgentA").commands().count(), 1);
}

} // namespace
} // namespace tw
