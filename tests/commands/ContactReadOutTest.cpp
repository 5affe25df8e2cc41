// SPDX-License-Identifier: GPL-3.0-or-later
// The contact lookup: the helper agent reads the first contact of the name out; the options
// copy the contact text to the clipboard and show it in a message box.
#include "src/commands/ContactReadOut.h"
#include "src/platform/DataTables.h"
#include "tests/commands/CommandsFixture.h"

namespace tw::test {
namespace {

using ContactReadOutTest = CommandsFixture;

const QStringList Ann{"Ann", "Lee",   "12 Mill Lane", "Brookfield",
                      "WI",  "53005", "555-0100",     "ann@example.org"};

const QStringList AnnReadOut{"AgentB Play Read",
                             "AgentB Speak Information for: Ann Lee",
                             "AgentB Play ReadContinued",
                             "AgentB Speak Address: ",
                             "AgentB Speak 12 Mill Lane Brookfield, WI 53005",
                             "AgentB Speak Phone Number: ",
                             "AgentB Speak 555-0100",
                             "AgentB Speak E-Mail Address:",
                             "AgentB Speak ann@example.org",
                             "AgentB Play ReadReturn"};

const QString AnnText =
    "Ann Lee\r\n12 Mill Lane Brookfield, WI 53005\r\n555-0100\r\nann@example.org";

TEST_F(ContactReadOutTest, ReadsTheContactOutWithBothOptionsOff) {
    setContacts({{"Bo", "Ng"}, Ann});
    EXPECT_EQ(dispatch("Ann Lee"), AnnReadOut);
    EXPECT_EQ(desktop.clipboard(), QString());
    EXPECT_TRUE(desktop.messageBoxes().empty());
    EXPECT_EQ(state.contactsCursor().fieldValue(DataTables::FirstName), "Ann");
}

TEST_F(ContactReadOutTest, BothOptionsOnCopyThenShowTheFourLineText) {
    setContacts({Ann});
    state.liveSettings().setValue(LiveCheckBox::CopyToClipBoard, 1);
    state.liveSettings().setValue(LiveCheckBox::ShowInMsgBox, 1);
    EXPECT_EQ(dispatch("Ann Lee"),
              AnnReadOut + (QStringList{"Clipboard " + AnnText, "AgentB Play Write",
                                        "AgentB Speak The information on Ann has been placed in "
                                        "the clipboard.",
                                        "AgentB Play WriteReturn", "MessageBox " + AnnText}));
    EXPECT_EQ(desktop.clipboard(), AnnText);
    EXPECT_EQ(state.hiddenCells().text(Cell::Label11), AnnText);
    ASSERT_EQ(desktop.messageBoxes().size(), 1u);
    EXPECT_EQ(desktop.messageBoxes().front(),
              (MessageBoxRequest{AnnText, MessageButtons::OK, MessageIcon::None, "Tumblewick"}));
}

TEST_F(ContactReadOutTest, OptionsInTheirThirdStateAreOff) {
    setContacts({Ann});
    state.liveSettings().setValue(LiveCheckBox::CopyToClipBoard, 2);
    state.liveSettings().setValue(LiveCheckBox::ShowInMsgBox, 2);
    EXPECT_EQ(dispatch("Ann Lee"), AnnReadOut);
}

TEST_F(ContactReadOutTest, AClipboardThatCannotBeOpenedStillGetsTheWriteAnnouncement) {
    setContacts({Ann});
    state.liveSettings().setValue(LiveCheckBox::CopyToClipBoard, 1);
    desktop.failService(ScriptedDesktop::Service::Clipboard,
                        Failure(FailureNumber::General, "clipboard busy"));
    EXPECT_EQ(dispatch("Ann Lee").mid(AnnReadOut.size()),
              (QStringList{"Clipboard " + AnnText + " [failed]", "AgentB Play Write",
                           "AgentB Speak The information on Ann has been placed in the clipboard.",
                           "AgentB Play WriteReturn"}));
}

TEST_F(ContactReadOutTest, FieldsWithoutValueAreNotSpokenAndJoinAsEmptyText) {
    setContacts({{"Bo", "", "", "", "", "", "", ""}});
    state.liveSettings().setValue(LiveCheckBox::ShowInMsgBox, 1);
    // Without a last name the command's name ends in a space, and only that form matches.
    EXPECT_EQ(dispatch("Bo"), QStringList());
    EXPECT_EQ(
        dispatch("Bo "),
        (QStringList{"AgentB Play Read", "AgentB Speak Information for: Bo ",
                     "AgentB Play ReadContinued", "AgentB Speak Address: ", "AgentB Speak  ,  ",
                     "AgentB Speak Phone Number: ", "AgentB Speak E-Mail Address:",
                     "AgentB Play ReadReturn", "MessageBox Bo \r\n ,  \r\n\r\n"}));
}

TEST_F(ContactReadOutTest, TheFirstOfTwoEqualNamesIsRead) {
    setContacts({{"Ann", "Lee", "First Street"}, {"Ann", "Lee", "Second Street"}});
    const QStringList lines = dispatch("Ann Lee");
    EXPECT_TRUE(lines.contains("AgentB Speak First Street ,  "));
    EXPECT_FALSE(lines.contains("AgentB Speak Second Street ,  "));
    EXPECT_EQ(state.contactsCursor().fieldValue(DataTables::Address), "First Street");
}

TEST_F(ContactReadOutTest, ANameThatMatchesNoContactLeavesTheCursorPastItsLastRow) {
    setContacts({Ann});
    for (const QString name : {"ann lee", "Ann  Lee", "Ann", "Lee"}) {
        EXPECT_EQ(dispatch(name), QStringList()) << name;
        EXPECT_TRUE(state.contactsCursor().eof());
    }
}

TEST_F(ContactReadOutTest, AnEmptyTableReturnsAtOnce) {
    EXPECT_FALSE(ReadOutContact(context, " ", CharacterRef()));
    EXPECT_EQ(take(), QStringList());
}

} // namespace
} // namespace tw::test
