// SPDX-License-Identifier: GPL-3.0-or-later
// The dispatcher's table: each of the 26 names runs its action and then either ends the command
// or goes on to the name lookups; names are compared exactly; the lookups run in their order.
#include "src/commands/frmPrompt.h"
#include "tests/commands/CommandsFixture.h"

#include <QDir>
#include <QFile>
#include <functional>

namespace tw::test {
namespace {

enum class Then { Ends, Continues };

struct RowCase {
    QString name;
    Then then;
    // What the row's action does, with "{folder}" for the program's folder.
    QStringList lines;
    std::function<void(CommandsFixture &)> arrange = {};
};

void PrintTo(const RowCase &row, std::ostream *out) {
    *out << row.name.toStdString();
}

const QString QuitQuestion = QStringLiteral("Are you sure you want to quit Tumblewick?");

const QList<RowCase> Rows{
    {"Help", Then::Continues, {"OpenDocument {folder}/Help.chm"}},
    {"ChangeBook", Then::Continues, {"Window frmContacts"}},
    {"Animate", Then::Continues, {"Window frmAnimate"}},
    {"InfoA",
     Then::Continues,
     {"AgentA Speak A candle that talks.", "MessageBox A candle that talks."}},
    {"AppsWindow", Then::Continues, {"Window frmApps"}},
    {"Address Book", Then::Continues, {"AgentB Show", "AgentB Speak The Address Book is empty."}},
    {"About", Then::Continues, {"Window frmAbout"}},
    {"Contacts", Then::Continues, {"Window frmContacts"}},
    {"Settings", Then::Continues, {"Window frmOptions"}},
    {"ShowPrompt", Then::Ends, {}},
    {"Advanced", Then::Continues, {}},
    {"Yes", Then::Ends, {"SendKeys y"}},
    {"No", Then::Ends, {"SendKeys n"}},
    {"Cancel", Then::Ends, {"SendKeys {ESCAPE}"}},
    {"Close", Then::Ends, {"SendKeys %{F4}"}},
    {"Repeat", Then::Ends, {"AgentA Speak \\lst\\"}},
    {"RunCmd", Then::Continues, {"RunDialog Run"}},
    {"RemindersW", Then::Ends, {"MessageBox Feature Missing"}},
    {"ShutDown",
     Then::Continues,
     {"MessageBox Are you sure you want to shut down your computer?"},
     [](CommandsFixture &f) { f.desktop.answerMessageBox(MessageAnswer::No); }},
    {"Clip",
     Then::Continues,
     {"AgentA Speak Hello"},
     [](CommandsFixture &f) { f.desktop.setClipboardText("Hello"); }},
    {"AgentAShow", Then::Ends, {"AgentB Show"}},
    {"ThanksA", Then::Ends, {"AgentA Play Pleased", "AgentA Speak Thank You!"}},
    {"PlayWave",
     Then::Ends,
     {"AgentA Stop", "AgentA Play Explain",
      "AgentA Speak Please select a wav file for Tumble to play.", "AgentA Play ExplainReturn",
      "FileChooser Select a File", "AgentA Stop", "AgentA Play RestPose"},
     [](CommandsFixture &f) { f.desktop.answerFileChooser(std::nullopt); }},
    {"Stop", Then::Continues, {"AgentA Stop", "AgentB Stop"}},
    {"TellJoke",
     Then::Ends,
     {"AgentB Show", "AgentA Play Announce", "AgentA Speak Why did the chicken cross the road?",
      "AgentB Wait AgentA Speak Why did the chicken cross the road?",
      "AgentB Speak I don't know. Why did the chicken cross the road?",
      "AgentA Wait AgentB Speak I don't know. Why did the chicken cross the road?",
      "AgentA Play Pleased", "AgentA Speak To get to the other side.",
      "AgentB Wait AgentA Speak To get to the other side.", "AgentB Play Sad",
      "AgentB Speak I never should have asked", "AgentB Hide"}},
    {"Quit",
     Then::Ends,
     {"AgentA Play Think", "AgentA Speak " + QuitQuestion, "MessageBox " + QuitQuestion},
     [](CommandsFixture &f) { f.desktop.answerMessageBox(MessageAnswer::No); }},
};

class DispatchRowTest : public CommandsFixture, public ::testing::WithParamInterface<RowCase> {};

// Every row also names an application: rows that go on launch it, rows that end do not.
TEST_P(DispatchRowTest, RunsItsActionThenEndsOrLaunchesTheApplicationOfThatName) {
    const RowCase &row = GetParam();
    setApplications({{"Other", "/opt/apps/other", "Other"},
                     {row.name, "/opt/apps/" + row.name, "(" + row.name + ")"}});
    if (row.arrange)
        row.arrange(*this);

    QStringList expected = row.lines;
    expected.replaceInStrings("{folder}", folder.path());
    if (row.then == Then::Continues)
        expected << "StartProcess /opt/apps/" + row.name;
    EXPECT_EQ(dispatch(row.name), expected);
    EXPECT_FALSE(desktop.ended());
}

INSTANTIATE_TEST_SUITE_P(DispatchTable, DispatchRowTest, ::testing::ValuesIn(Rows),
                         [](const ::testing::TestParamInfo<RowCase> &row) {
                             QString name = row.param.name;
                             return name.remove(u' ').toStdString();
                         });

TEST(DispatchTableTest, HasTwentySixRows) {
    QStringList names;
    for (const RowCase &row : Rows)
        names << row.name;
    names.removeDuplicates();
    EXPECT_EQ(names.size(), 26);
}

using DispatchCommandTest = CommandsFixture;

TEST_F(DispatchCommandTest, NamesAreComparedExactly) {
    for (const QString name : {"help", "HELP", "Help ", " Help", "quit", "address book", "stop"})
        EXPECT_EQ(dispatch(name), QStringList()) << name;

    // A name that only differs in case from a row still reaches the lookups.
    setApplications({{"help", "/opt/apps/lower-help", "help me"}});
    EXPECT_EQ(dispatch("help"), QStringList{"StartProcess /opt/apps/lower-help"});
}

TEST_F(DispatchCommandTest, AddressBookBuildsTheHelperMenuThenReadsTheContactOfThatName) {
    setContacts(
        {{"Address", "Book", "1 Elm St", "Oakham", "OK", "73001", "555-0101", "book@example.org"}});
    EXPECT_EQ(
        dispatch("Address Book"),
        (QStringList{"AgentB Show", "AgentB Play Explain",
                     "AgentB Speak Address Book now ready for use", "AgentB Play Read",
                     "AgentB Speak Information for: Address Book", "AgentB Play ReadContinued",
                     "AgentB Speak Address: ", "AgentB Speak 1 Elm St Oakham, OK 73001",
                     "AgentB Speak Phone Number: ", "AgentB Speak 555-0101",
                     "AgentB Speak E-Mail Address:", "AgentB Speak book@example.org",
                     "AgentB Play ReadReturn"}));
    EXPECT_EQ(helperAgent().fakeCommands().count(), 3);
}

TEST_F(DispatchCommandTest, StopDropsBothQueuesThenTheLookupsRunInOrder) {
    // An application, a contact and a note all named by the command: only the first lookup acts.
    setApplications({{"NOTE Stop", "/opt/apps/stop", "stop"}});
    setContacts({{"NOTE", "Stop"}});
    writeNotes(" Stop\r\nStopped.\r\n\xB6\r\n");
    EXPECT_EQ(dispatch("NOTE Stop"), QStringList{"StartProcess /opt/apps/stop"});

    setApplications({});
    EXPECT_EQ(dispatch("NOTE Stop").mid(0, 2),
              (QStringList{"AgentB Play Read", "AgentB Speak Information for: NOTE Stop"}));

    setContacts({});
    EXPECT_EQ(dispatch("NOTE Stop").mid(0, 3),
              (QStringList{"AgentB Show", "AgentB Play Read",
                           "AgentB Speak The contents of note \\pau=100\\ ' Stop'."}));

    // Stop itself continues to the lookups, which find nothing here.
    EXPECT_EQ(dispatch("Stop"), (QStringList{"AgentA Stop", "AgentB Stop"}));
}

TEST_F(DispatchCommandTest, QuitAnsweredNoLeavesEverythingAsItWas) {
    desktop.answerMessageBox(MessageAnswer::No);
    dispatch("Quit");
    ASSERT_EQ(desktop.messageBoxes().size(), 1u);
    EXPECT_EQ(desktop.messageBoxes().front(),
              (MessageBoxRequest{"Are you sure you want to quit Tumblewick?", MessageButtons::YesNo,
                                 MessageIcon::Question, "Tumblewick - Quit"}));
    EXPECT_FALSE(desktop.ended());
    EXPECT_TRUE(mainAgent().isVisible());
}

TEST_F(DispatchCommandTest, QuitAnsweredYesEndsTheSystemAndNothingFollows) {
    setApplications({{"Quit", "/opt/apps/quit", "quit"}});
    desktop.answerMessageBox(MessageAnswer::Yes);
    EXPECT_EQ(dispatch("Quit"), (QStringList{"AgentA Play Think", "AgentA Speak " + QuitQuestion,
                                             "MessageBox " + QuitQuestion, "EndSystem"}));
    EXPECT_EQ(desktop.endCount(), 1);
}

TEST_F(DispatchCommandTest, ShowPromptShowsThePromptWindow) {
    EXPECT_EQ(dispatcher.promptWindow(), nullptr);
    dispatch("ShowPrompt");
    ASSERT_NE(dispatcher.promptWindow(), nullptr);
    EXPECT_TRUE(dispatcher.promptWindow()->isVisible());
    dispatcher.promptWindow()->hide();
    frmPrompt *first = dispatcher.promptWindow();
    dispatch("ShowPrompt");
    EXPECT_EQ(dispatcher.promptWindow(), first);
    EXPECT_TRUE(first->isVisible());
}

TEST_F(DispatchCommandTest, AdvancedOpensThePlatformPropertySheet) {
    dispatch("Advanced");
    EXPECT_TRUE(agent.isPropertySheetVisible());
}

TEST_F(DispatchCommandTest, CharactersThatAreNotLoadedAreSkippedStepByStep) {
    agent.unload("AgentB");
    EXPECT_EQ(dispatch("AgentAShow"), QStringList());
    EXPECT_EQ(dispatch("Stop"), QStringList{"AgentA Stop"});
    agent.unload("AgentA");
    EXPECT_EQ(dispatch("Stop"), QStringList());
    EXPECT_EQ(dispatch("TellJoke"), QStringList());
    // The description cannot be read: the box shows what was read, nothing.
    EXPECT_EQ(dispatch("InfoA"), QStringList{"MessageBox "});
    desktop.answerMessageBox(MessageAnswer::No);
    EXPECT_EQ(dispatch("Quit"), QStringList{"MessageBox " + QuitQuestion});
}

// Where no program reads compiled help, the same pages open in the browser, if they are there.
TEST_F(DispatchCommandTest, HelpOpensThePagesWhenTheDesktopCannotOpenCompiledHelp) {
    desktop.setUnopenableSuffixes({"chm"});
    EXPECT_EQ(dispatch("Help"), QStringList{"OpenDocument " + folder.path() + "/Help.chm"});
    ASSERT_TRUE(QDir(folder.path()).mkpath("help"));
    QFile page(folder.filePath("help/index.html"));
    ASSERT_TRUE(page.open(QIODevice::WriteOnly));
    page.close();
    EXPECT_EQ(dispatch("Help"), QStringList{"OpenDocument " + folder.path() + "/help/index.html"});
    desktop.setUnopenableSuffixes({});
    EXPECT_EQ(dispatch("Help"), QStringList{"OpenDocument " + folder.path() + "/Help.chm"});
}

TEST_F(DispatchCommandTest, FailingDesktopServicesAreSkipped) {
    const Failure failure(FailureNumber::General, "no desktop");
    for (auto service : {ScriptedDesktop::Service::OpenDocument, ScriptedDesktop::Service::SendKeys,
                         ScriptedDesktop::Service::RunDialog})
        desktop.failService(service, failure);
    setApplications({{"Help", "/opt/apps/help", "help"}});
    EXPECT_EQ(dispatch("Help"), (QStringList{"OpenDocument " + folder.path() + "/Help.chm [failed]",
                                             "StartProcess /opt/apps/help"}));
    EXPECT_EQ(dispatch("Close"), QStringList{"SendKeys %{F4} [failed]"});
    EXPECT_EQ(dispatch("RunCmd"), QStringList{"RunDialog Run [failed]"});
}

} // namespace
} // namespace tw::test
