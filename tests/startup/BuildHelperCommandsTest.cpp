// SPDX-License-Identifier: GPL-3.0-or-later
// The helper agent's address-book commands: one entry per contact, built each time the helper
// is asked for the address book after it was hidden.
#include "src/platform/Failure.h"
#include "src/startup/SetUpAgentBCmds.h"
#include "tests/startup/StartupFixture.h"

namespace tw::test {
namespace {

class BuildHelperCommandsTest : public StartupFixture {
protected:
    FakeCharacter &helper() { return *agent.character("AgentB"); }
};

const CommandEntry ChangeBook{"ChangeBook", "Edit Address Book", "(Change|Add|Remove)", true, true};
const CommandEntry Blank{"Space111", " ", "", false, true};

TEST_F(BuildHelperCommandsTest, EmptyAddressBook) {
    loadBothCharacters();
    BuildHelperCommands(context);
    EXPECT_EQ(take(), (QStringList{"AgentB Show", "AgentB Speak The Address Book is empty."}));
    EXPECT_EQ(entries("AgentB"), QList<CommandEntry>{ChangeBook});
    EXPECT_EQ(helper().fakeCommands().caption(), "Address Book");
    EXPECT_TRUE(helper().fakeCommands().isVisible());
}

TEST_F(BuildHelperCommandsTest, OneEntryPerContactWithFirstNameAloneOrWithLastName) {
    setContacts({{"Ann", "Lee", "1 Main St"}, {"Bo", ""}, {"", "Cole"}});
    loadBothCharacters();
    BuildHelperCommands(context);

    EXPECT_EQ(take(), (QStringList{"AgentB Show", "AgentB Play Explain",
                                   "AgentB Speak Address Book now ready for use"}));
    EXPECT_EQ(entries("AgentB"), (QList<CommandEntry>{
                                     ChangeBook,
                                     Blank,
                                     {"Ann Lee", "Ann Lee", "(Ann[Lee])", true, true},
                                     {"Bo ", "Bo ", "(Bo[])", true, true},
                                     {" Cole", " Cole", "([Cole])", true, true},
                                 }));
    EXPECT_TRUE(state.contactsCursor().eof());
}

TEST_F(BuildHelperCommandsTest, BuildsAgainOnlyAfterTheHelperWasHidden) {
    setContacts({{"Ann", "Lee"}});
    loadBothCharacters();
    BuildHelperCommands(context);
    take();

    // Still shown with its list: not shown again, and the first entry is refused.
    EXPECT_THROW(BuildHelperCommands(context), Failure);
    EXPECT_TRUE(take().isEmpty());
    EXPECT_EQ(entries("AgentB").size(), 3);

    // Hiding empties the list (the hide handler's part); the next build starts afresh.
    helper().hide();
    helper().fakeCommands().removeAll();
    take();
    BuildHelperCommands(context);
    EXPECT_EQ(take().first(), "AgentB Show");
    EXPECT_EQ(entries("AgentB").size(), 3);
}

// Neither a second contact of the same name nor grammar characters in a name cut the list short.
TEST_F(BuildHelperCommandsTest, DuplicateNamesGiveOneEntryAndGrammarCharactersStayOutOfTheVoice) {
    setContacts({{"Ann", "Lee"},
                 {"Ann", "Lee", "2 Side St"},
                 {"Ann (work)", "Lee"},
                 {"Bo", "Ng [old]|x"},
                 {"Cy", "Ro"}});
    loadBothCharacters();
    BuildHelperCommands(context);
    EXPECT_EQ(entries("AgentB"),
              (QList<CommandEntry>{
                  ChangeBook,
                  Blank,
                  {"Ann Lee", "Ann Lee", "(Ann[Lee])", true, true},
                  {"Ann (work) Lee", "Ann (work) Lee", "(Ann  work [Lee])", true, true},
                  {"Bo Ng [old]|x", "Bo Ng [old]|x", "(Bo[Ng  old  x])", true, true},
                  {"Cy Ro", "Cy Ro", "(Cy[Ro])", true, true},
              }));
    EXPECT_TRUE(state.contactsCursor().eof());
}

} // namespace
} // namespace tw::test
