// SPDX-License-Identifier: GPL-3.0-or-later
#include "src/state/SharedState.h"

#include "src/platform/Failure.h"
#include "tests/support/FakeAgentControl.h"
#include "tests/support/QtPrinters.h"
#include "tests/support/ScriptedDesktop.h"

#include <gtest/gtest.h>

namespace tw {
namespace {

// Title, folder, filter and last file belong to the one shared chooser and outlive a call. A user
// of it that needs certain values must set them before showOpen(), or it gets those of whoever
// came before.
TEST(SharedState, CommonIsOneChooserThatKeepsWhatItsLastUserSet) {
    ScriptedDesktop desktop;
    SharedState state(desktop);
    desktop.answerFileChooser(QString("/chars/wick.acs"));
    desktop.answerFileChooser(std::nullopt);

    ASSERT_TRUE(state.Common().showOpen());
    state.Common().setStartFolder("C:");
    state.Common().setFilter("Sound Files (*.wav)|*.WAV");
    // std::nullopt plays a cancelled dialog, which showOpen() reports as false.
    EXPECT_FALSE(state.Common().showOpen());

    ASSERT_EQ(desktop.fileChoosers().size(), 2u);
    EXPECT_EQ(desktop.fileChoosers()[0],
              (FileChooserRequest{"Select a File", "", "All Files (*.*)|*.*", ""}));
    // The title was not set again and is still the starting one, and the file chosen the first
    // time is handed on as the last field.
    EXPECT_EQ(desktop.fileChoosers()[1],
              (FileChooserRequest{"Select a File", "C:", "Sound Files (*.wav)|*.WAV",
                                  "/chars/wick.acs"}));
}

TEST(SharedState, CharacterReferencesStartEmptyAndFollowTheCharacter) {
    ScriptedDesktop desktop;
    FakeAgentControl agent;
    agent.addCharacterFile("/chars/wick.acs", {"Wick", "", {}});
    agent.load("AgentA", "/chars/wick.acs");
    SharedState state(desktop);

    EXPECT_FALSE(state.mainCharacter().isSet());
    EXPECT_FALSE(state.helperCharacter().isSet());
    // Using an empty reference raises a Failure that callers can catch, so they need not test
    // isSet() first.
    EXPECT_THROW(state.mainCharacter().name(), Failure);

    state.setMainCharacter(agent.item("AgentA"));
    EXPECT_EQ(state.mainCharacter().name(), "Wick");
    agent.unload("AgentA");
    // The reference does not keep an unloaded character usable: the name that could be read a
    // moment ago now raises.
    EXPECT_THROW(state.mainCharacter().name(), Failure);
    // An empty reference clears the slot again.
    state.setMainCharacter({});
    EXPECT_FALSE(state.mainCharacter().isSet());
}

} // namespace
} // namespace tw
