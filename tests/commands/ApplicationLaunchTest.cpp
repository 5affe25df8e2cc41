// SPDX-License-Identifier: GPL-3.0-or-later
// The application lookup: the first entry of the name is started; a failure on the way makes the
// main agent explain, and then no other lookup runs.
#include "src/commands/ApplicationLaunch.h"
#include "host/records/TableFileWriter.h"
#include "src/platform/DataTables.h"
#include "tests/commands/CommandsFixture.h"

namespace tw::test {
namespace {

using ApplicationLaunchTest = CommandsFixture;

const QStringList Explanation{
    "AgentA Play Confused",
    "AgentA Speak The program you have tried to launch cannot be found. Please correct the path "
    "or delete the program's entry.",
    "AgentA Play Explain", "AgentA Speak This can be done from the 'Applications' window.",
    "AgentA Play ExplainReturn"};

TEST_F(ApplicationLaunchTest, StartsTheFirstOfTwoEqualNamesInANormalWindowAndStaysOnIt) {
    setApplications({{"Mail", "/usr/bin/mail", "mail"},
                     {"Editor", "/usr/bin/first --new", "edit"},
                     {"Editor", "/usr/bin/second", "edit"}});
    EXPECT_EQ(dispatch("Editor"), QStringList{"StartProcess /usr/bin/first --new"});
    ASSERT_EQ(desktop.processes().size(), 1u);
    EXPECT_EQ(desktop.processes().front().style, WindowStyle::NormalFocus);
    EXPECT_EQ(state.applicationsCursor().fieldValue(DataTables::Path), "/usr/bin/first --new");
}

TEST_F(ApplicationLaunchTest, ANameThatMatchesNoEntryLeavesTheCursorPastItsLastRow) {
    setApplications({{"Editor", "/usr/bin/editor", "edit"}});
    for (const QString name : {"editor", "EDITOR", "Editor ", "Edit"}) {
        EXPECT_EQ(dispatch(name), QStringList()) << name;
        EXPECT_TRUE(state.applicationsCursor().eof());
    }
}

TEST_F(ApplicationLaunchTest, AProgramThatCannotBeStartedIsExplainedAndEndsTheCommand) {
    // A contact and a note of the same name stay unread.
    setApplications({{"NOTE Ann Lee", "/no/such/program", "ann"}});
    setContacts({{"NOTE Ann", "Lee"}});
    writeNotes(" Ann Lee\r\nBirthday in May\r\n\xB6\r\n");
    desktop.failService(ScriptedDesktop::Service::StartProcess,
                        Failure(FailureNumber::FileNotFound, "no such program"));
    EXPECT_EQ(dispatch("NOTE Ann Lee"),
              (QStringList{"StartProcess /no/such/program [failed]"} + Explanation));
    EXPECT_FALSE(dispatcher.isNoteFileOpen());
}

TEST_F(ApplicationLaunchTest, ACursorThatFailsDuringTheWalkIsExplainedToo) {
    // A table without its Path field: reading the field fails.
    const QString path = folder.filePath(DataTables::ApplicationsFile);
    writeTableFile(path, DataTables::ApplicationsTable, {"Application Name", "Voice"},
                   {{"Editor", "edit"}});
    state.applicationsCursor().refresh();
    EXPECT_EQ(dispatch("Editor"), Explanation);
}

TEST_F(ApplicationLaunchTest, AnEmptyTableStartsNothingAndTheContactLookupFollows) {
    setContacts({{"Ann", "Lee"}});
    EXPECT_FALSE(LaunchApplication(context, "Ann Lee", CharacterRef()));
    EXPECT_EQ(take(), QStringList());
    EXPECT_EQ(dispatch("Ann Lee").mid(0, 2),
              (QStringList{"AgentB Play Read", "AgentB Speak Information for: Ann Lee"}));
}

TEST_F(ApplicationLaunchTest, AnEntryDeletedSinceTheMenuWasBuiltIsNotFound) {
    setApplications({{"Editor", "/usr/bin/editor", "edit"}, {"Mail", "/usr/bin/mail", "mail"}});
    BoundCursor &applications = state.applicationsCursor();
    applications.moveFirst();
    applications.deleteRow();
    EXPECT_EQ(dispatch("Editor"), QStringList());
    EXPECT_EQ(dispatch("Mail"), QStringList{"StartProcess /usr/bin/mail"});
}

} // namespace
} // namespace tw::test
