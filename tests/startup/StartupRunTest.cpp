// SPDX-License-Identifier: GPL-3.0-or-later
// The start-up run: its order on a normal start, and each of its other ways out.
#include "src/startup/StartupRun.h"
#include "src/platform/Registry.h"
#include "src/startup/frmChrErr.h"
#include "src/startup/frmLoad.h"
#include "src/startup/frmNewUser.h"
#include "tests/startup/StartupFixture.h"

#include <QFile>
#include <sys/stat.h>

namespace tw::test {
namespace {

using Outcome = StartupRun::Outcome;

// Runs the whole start-up against the fixture's stored settings, files and tables, and checks
// which outcome it returns, what the user saw and what state was left. The normal start is
// compared line by line with the two transcript lists below; the other tests change one or more
// settings and follow the run to the wizard, the second-instance notice, the character error
// dialog or a reported failure. Parameterised cases at the end share one body for each kind of
// failure. Stored settings have to be arranged before run() is called, since the run reads them
// itself.
class StartupRunTest : public StartupFixture {
public:
    // A user who has been through the wizard: both characters, an introduction with a tip.
    void storeReturningUser() {
        storeTwoCharacters();
        setSetting(Setting::NewUser, "0");
        setSetting(Setting::BoxUsrName, "Ann");
        setSetting(Setting::ChkNoIntro, "1");
        setSetting(Setting::ChkTips, "1");
    }
    bool loaded(const QString &id) const { return agent.character(id) != nullptr; }

    // The context belongs to the base class, so it is fully built before this member takes it.
    StartupRun run{context};
};

// These lines follow from the fixture's fixed inputs: the clock at 9:05 on 1 March 2001 gives the
// morning greeting and the date text, and the draw of 0.0 with 36 tips gives "Tip 2". Changing any
// of those defaults changes this list.
const QStringList Greeting{
    "AgentA Play Explain",
    "AgentA Speak Good Morning Ann.",
    "AgentA Play Explain",
    "AgentA Speak Right Now, it is 9:05 AM on Thursday, March 1, 2001",
    "AgentA Play ExplainReturn",
    "AgentA Play suggest",
    "AgentA Speak Tip Of The Day:",
    "AgentA Speak Tip 2",
    "AgentA Play suggestreturn",
};
// Both characters are posed and placed while still hidden, and AgentA is shown last. There is no
// Show line for AgentB, because the helper stays hidden after a start.
const QStringList Placement{"AgentA Play RestPose", "AgentB Play RestPose", "AgentA MoveTo 0 0",
                            "AgentB MoveTo 0 150", "AgentA Show"};

TEST_F(StartupRunTest, NormalStart) {
    storeReturningUser();
    setApplications({{"Mail", "/usr/bin/thunderbird", "Mail"}});

    EXPECT_EQ(run.run(), Outcome::Started);

    // The main character must be placed and visible before it starts to speak.
    EXPECT_EQ(take(), Placement + Greeting);
    EXPECT_FALSE(desktop.ended());
    EXPECT_EQ(desktop.otherInstanceChecks(), 1);
    EXPECT_TRUE(desktop.messageBoxes().empty());

    const FakeCharacter &main = *agent.character("AgentA");
    const FakeCharacter &helper = *agent.character("AgentB");
    EXPECT_EQ(main.name(), "Wick");
    EXPECT_TRUE(main.isVisible());
    EXPECT_FALSE(helper.isVisible());
    EXPECT_EQ(helper.left(), 0);
    EXPECT_EQ(helper.top(), 150);
    // One application row is stored, which adds one entry to the 27 that the menu has without any.
    EXPECT_EQ(entries("AgentA").size(), 28);
    EXPECT_TRUE(state.applicationsCursor().isOpen());
    EXPECT_TRUE(state.contactsCursor().isOpen());

    const HiddenCells &cells = state.hiddenCells();
    // A character file gives width before height, so Wick's 100 and 120 become a recorded width of
    // 100 and height of 120.
    EXPECT_EQ(cells.text(Cell::AgentAHeight), "120");
    EXPECT_EQ(cells.text(Cell::AgentAWidth), "100");
    EXPECT_EQ(cells.text(Cell::AgentBHeight), "80");
    EXPECT_EQ(cells.text(Cell::AgentBWidth), "90");

    EXPECT_EQ(state.liveSettings().text(LiveTextBox::BoxUsrName), "Ann");
    EXPECT_EQ(state.Common().startFolder(), "Chars");
    EXPECT_EQ(state.helpFile(), folder.path() + "/Help.chm");
    EXPECT_EQ(run.splash(), nullptr) << "a start that runs straight through never draws it";
    EXPECT_EQ(run.wizard(), nullptr);
    EXPECT_EQ(run.characterErrorDialog(), nullptr);
}

TEST_F(StartupRunTest, StartOptionsAndPositionsFollowTheStoredCheckBoxes) {
    storeReturningUser();
    // With the introduction off, none of the greeting lines may appear.
    setSetting(Setting::ChkNoIntro, "0");
    setSetting(Setting::ChkSmall, "1");
    setSetting(Setting::ChkSavePosition, "1");
    setSetting(Setting::ShowSettings, "1");
    setSetting(Setting::ChkBalloon, "1");
    // Only the helper's position is stored. The main agent's missing coordinates count as 0, so it
    // is moved to the corner.
    setSetting(Setting::AgentBLeft, "640");
    setSetting(Setting::AgentBTop, "480");
    agent.addCharacterFile(tumblePath, {"Tumble", "", StandardAnimations, 90, 80});
    EXPECT_EQ(run.run(), Outcome::Started);

    // The saved positions come after the default placement and override it: the helper is first
    // put at 0 150 and then moved to 640 480. The options window opens last.
    EXPECT_EQ(take(), Placement + QStringList({"AgentA MoveTo 0 0", "AgentB MoveTo 640 480",
                                               "Window frmOptions"}));
    // The character is already shrunk to 80 while the cell still holds 100, so the sizes have to
    // be recorded before the small start is applied.
    EXPECT_EQ(agent.character("AgentA")->width(), 80);
    EXPECT_EQ(state.hiddenCells().text(Cell::AgentAWidth), "100") << "the full size is recorded";
    EXPECT_FALSE(agent.character("AgentA")->idleOn());
    EXPECT_FALSE(agent.character("AgentB")->idleOn());

    // The idle choice acts at once when it changes later.
    state.liveSettings().setValue(LiveCheckBox::ChkBalloon, 0);
    // Nothing is called between the change and this check; setting the value has to reach the
    // characters by itself.
    EXPECT_TRUE(agent.character("AgentA")->idleOn());
    EXPECT_TRUE(agent.character("AgentB")->idleOn());
}

// A hand-edited value that is no check box state would otherwise stop every start.
TEST_F(StartupRunTest, CheckBoxValuesThatAreNoStateReadAsUncheckedAndTheStartGoesOn) {
    storeReturningUser();
    // Three ways to be no state: text that is not a number, a number above the range and one below
    // it. The 2 stored further down is valid and must be kept.
    setSetting(Setting::ChkTips, "yes please");
    setSetting(Setting::ChkSmall, "3");
    setSetting(Setting::ChkSavePosition, "-1");
    setSetting(Setting::ShowInMsgBox, "2");
    EXPECT_EQ(run.run(), Outcome::Started);

    EXPECT_EQ(state.liveSettings().value(LiveCheckBox::ChkTips), 0);
    EXPECT_EQ(state.liveSettings().value(LiveCheckBox::ChkSmall), 0);
    EXPECT_EQ(state.liveSettings().value(LiveCheckBox::ChkSavePosition), 0);
    EXPECT_EQ(state.liveSettings().value(LiveCheckBox::ShowInMsgBox), 2)
        << "the third state is a state";
    EXPECT_TRUE(desktop.messageBoxes().empty());
    EXPECT_FALSE(desktop.ended());
}

TEST_F(StartupRunTest, MissingCheckBoxValuesLeaveEverythingOffAndTheStartMessageEmpty) {
    storeTwoCharacters();
    setSetting(Setting::NewUser, "0");
    EXPECT_EQ(run.run(), Outcome::Started);

    // A missing introduction setting counts as off, so the run ends after the placement without a
    // greeting.
    EXPECT_EQ(take(), Placement);
    // Going through all slots means a check box added later is covered without changing this test.
    for (const LiveCheckBox box : allSlots<LiveCheckBox>())
        EXPECT_EQ(state.liveSettings().value(box), 0) << slotName(box);
    EXPECT_EQ(state.liveSettings().text(LiveTextBox::BoxStart), "");
}

TEST_F(StartupRunTest, NewUserGetsTheWizardWithoutTheInstanceCheck) {
    storeTwoCharacters();
    setSetting(Setting::NewUser, "1");
    // A running copy would normally end the start. Reaching the wizard with no instance check made
    // shows that the new-user test comes first.
    desktop.setOtherInstanceRunning(true);

    EXPECT_EQ(run.run(), Outcome::Wizard);

    EXPECT_EQ(desktop.otherInstanceChecks(), 0);
    ASSERT_NE(run.wizard(), nullptr);
    EXPECT_TRUE(run.wizard()->isVisible());
    // The splash stays up behind the wizard, unlike in a start that runs straight through.
    EXPECT_TRUE(run.splash()->isVisible());
    EXPECT_FALSE(loaded("AgentA"));
    EXPECT_FALSE(desktop.ended());
    EXPECT_TRUE(take().isEmpty());
}

TEST_F(StartupRunTest, FreshInstallationWithoutSettingsKeyGetsTheWizard) {
    // The test depends on the fixture storing no settings of its own; one stored value would
    // create the key.
    ASSERT_FALSE(settingsKeyExists());
    EXPECT_EQ(run.run(), Outcome::Wizard);
    ASSERT_NE(run.wizard(), nullptr);
    EXPECT_TRUE(run.wizard()->isVisible());
    EXPECT_TRUE(desktop.messageBoxes().empty());
    EXPECT_FALSE(settingsKeyExists()) << "reading the settings creates nothing";
}

// A key that holds neither character paths nor NewUser was not made by the wizard.
TEST_F(StartupRunTest, AKeyWithoutPathsOrNewUserGetsTheWizard) {
    // Storing any value creates the key, so its existence alone must not count as a finished
    // set-up.
    setSetting(Setting::BoxUsrName, "Ann");
    EXPECT_EQ(run.run(), Outcome::Wizard);
    // No such file was created, so this second run cannot start normally. Which way it ends does
    // not matter here, as long as it is not the wizard.
    setSetting(Setting::Pth1Agent, folder.path() + "/Wick.acs");
    EXPECT_NE(run.run(), Outcome::Wizard) << "a stored path is an answer of the wizard";
}

TEST_F(StartupRunTest, NewUserOtherThanExactlyOneIsNoNewUser) {
    storeTwoCharacters();
    // The comparison is exact: " 1" with its leading space is neither trimmed nor read as a
    // number.
    for (const QString value : {"0", " 1", "yes"}) {
        setSetting(Setting::NewUser, value);
        // The running copy gives the loop a quick and distinct outcome: a run that passes the
        // new-user test stops at the instance check before it loads characters.
        desktop.setOtherInstanceRunning(true);
        EXPECT_EQ(run.run(), Outcome::SecondInstance) << value.toStdString();
    }
    EXPECT_EQ(run.wizard(), nullptr);
}

TEST_F(StartupRunTest, SecondInstanceIsRefused) {
    storeReturningUser();
    desktop.setOtherInstanceRunning(true);

    EXPECT_EQ(run.run(), Outcome::SecondInstance);

    ASSERT_EQ(desktop.messageBoxes().size(), 1u);
    EXPECT_EQ(desktop.messageBoxes()[0],
              (MessageBoxRequest{
                  "You cannot run multiple copies of Tumblewick at once.\r"
                  "Please close down the old copy and try again.\r"
                  "If you cannot close the old version down please press CTRL+ALT+DELETE and "
                  "select Tumblewick from the menu, then click on 'End Task'.",
                  MessageButtons::OK, MessageIcon::Exclamation, "Tumblewick"}));
    EXPECT_EQ(desktop.endCount(), 1);
    // The refusal comes before loading, so the second copy never touches the characters.
    EXPECT_FALSE(loaded("AgentA"));
    ASSERT_NE(run.splash(), nullptr);
    EXPECT_TRUE(run.splash()->isVisible()) << "the notice comes over the splash";
}

TEST_F(StartupRunTest, SameCharacterForBothAgentsGoesToTheCharacterErrorDialog) {
    storeReturningUser();
    // Both agents now have the identical path, which is caught before either character is loaded.
    setSetting(Setting::Pth2Agent, wickPath);

    EXPECT_EQ(run.run(), Outcome::CharacterError);

    EXPECT_EQ(take(), QStringList{"MessageBox You have selected the same character for both "
                                  "agents. Please choose a diffrent character now."});
    // The transcript line holds only the text, so the icon is checked on the recorded request.
    EXPECT_EQ(desktop.messageBoxes()[0].icon, MessageIcon::None);
    ASSERT_NE(run.characterErrorDialog(), nullptr);
    EXPECT_TRUE(run.characterErrorDialog()->isVisible());
    EXPECT_TRUE(run.splash()->isVisible());
    EXPECT_FALSE(loaded("AgentA"));
    EXPECT_FALSE(loaded("AgentB"));
    // The program keeps running so that the user can choose another character in the dialog.
    EXPECT_FALSE(desktop.ended());
}

TEST_F(StartupRunTest, PathsDifferingOnlyInCaseAreTwoCharacters) {
    storeReturningUser();
    // Both files carry the character name "Wick", so the start succeeds only if the two agents are
    // compared by exact path and not by name or folded path.
    const QString upper = addCharacter("WICK.ACS", {"Wick", "", StandardAnimations, 100, 120});
    setSetting(Setting::Pth2Agent, upper);

    EXPECT_EQ(run.run(), Outcome::Started);
    EXPECT_EQ(agent.character("AgentA")->name(), "Wick");
    EXPECT_EQ(agent.character("AgentB")->name(), "Wick");
}

// A way the stored settings or files can be wrong, and the message that names it.
struct BrokenStart {
    // This also becomes the last part of the test's name, so it must be unique within its suite
    // and hold only letters, digits or underscores.
    const char *what;
    // A plain function pointer accepts only lambdas without captures, so a case reaches everything
    // it needs through the fixture passed to it.
    void (*arrange)(StartupRunTest &);
    const char *message; // "%1" stands for the program's folder
};

// GoogleTest finds this function by argument type and prints the case's name in its messages
// instead of the raw bytes of the struct.
void PrintTo(const BrokenStart &broken, std::ostream *out) {
    *out << broken.what;
}

std::string caseName(const ::testing::TestParamInfo<BrokenStart> &param) {
    return param.param.what;
}

// The first base brings the fixture and the run; the second adds GetParam(). Both suites below are
// aliases or uses of this shape, so a helper added here serves them all.
class BrokenStartTest : public StartupRunTest, public ::testing::WithParamInterface<BrokenStart> {
protected:
    QString expectedMessage() const {
        // The temporary folder has a different name in each test, so the path can only be filled
        // in when the test runs.
        return QString(GetParam().message).replace("%1", folder.path());
    }
};

// Character files that cannot be used: the failure is named, then the user can pick others.
using UnusableCharacterTest = BrokenStartTest;

TEST_P(UnusableCharacterTest, ShowsTheFailureThenTheCharacterErrorDialog) {
    // Nothing is stored beforehand, because one case needs the paths to be missing. Cases that
    // need a returning user call storeReturningUser themselves.
    GetParam().arrange(*this);
    EXPECT_EQ(run.run(), Outcome::CharacterError);
    ASSERT_EQ(desktop.messageBoxes().size(), 1u);
    EXPECT_EQ(desktop.messageBoxes()[0], (MessageBoxRequest{expectedMessage(), MessageButtons::OK,
                                                            MessageIcon::Critical, "Tumblewick"}));
    ASSERT_NE(run.characterErrorDialog(), nullptr);
    EXPECT_TRUE(run.characterErrorDialog()->isVisible());
    EXPECT_FALSE(desktop.ended());
    // AgentB is absent whichever of the two files is the bad one, so this holds for every case.
    EXPECT_FALSE(loaded("AgentB"));
}

// The error number tells the kinds of failure apart: 75 for no path, a folder or a pipe, 53 for a
// file that does not exist, and -2147213312 for a file that can be opened but that the platform
// refuses. The first case stores NewUser as "0" because a registry with neither that nor a path
// would lead to the wizard instead.
INSTANTIATE_TEST_SUITE_P(
    StartupRun, UnusableCharacterTest,
    ::testing::Values(
        BrokenStart{"NoPathsStored", [](StartupRunTest &f) { f.setSetting(Setting::NewUser, "0"); },
                    "Run-time error '75':\n\nNo character file is set for the main agent."},
        BrokenStart{"HelperFileMissing",
                    [](StartupRunTest &f) {
                        f.storeReturningUser();
                        // This has to follow storeReturningUser, which stores a good helper path
                        // that would otherwise overwrite the bad one.
                        f.setSetting(Setting::Pth2Agent, f.folder.path() + "/gone.acs");
                    },
                    "Run-time error '53':\n\nThe helper agent's character file \"%1/gone.acs\" "
                    "cannot be opened: No such file or directory."},
        BrokenStart{"MainPathIsAFolder",
                    [](StartupRunTest &f) {
                        f.storeReturningUser();
                        f.setSetting(Setting::Pth1Agent, f.folder.path());
                    },
                    "Run-time error '75':\n\nThe main agent's character file \"%1\" cannot be "
                    "opened: file to open is a directory."},
        BrokenStart{"MainPathIsAPipe",
                    [](StartupRunTest &f) {
                        f.storeReturningUser();
                        const QString pipe = f.folder.path() + "/pipe.acs";
                        // Opening a pipe for reading normally blocks until something opens it for
                        // writing, so the run has to recognise the file's kind without such an
                        // open, or this test would hang. A failed ASSERT leaves only the lambda,
                        // not the test that called it.
                        ASSERT_EQ(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
                        f.setSetting(Setting::Pth1Agent, pipe);
                    },
                    "Run-time error '75':\n\nThe main agent's character file \"%1/pipe.acs\" is "
                    "not a regular file (it is a pipe, a socket or a device)."},
        BrokenStart{"FileThePlatformCannotLoad",
                    [](StartupRunTest &f) {
                        f.storeReturningUser();
                        // Unlike addCharacter, this creates the file without registering it with
                        // the fake agent. The file can be opened, so the failure comes from the
                        // load itself.
                        QFile broken(f.folder.path() + "/broken.acs");
                        ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
                        f.setSetting(Setting::Pth2Agent, broken.fileName());
                    },
                    "Run-time error '-2147213312':\n\nThe character file \"%1/broken.acs\" "
                    "cannot be loaded."}),
    caseName);

// Every other failure of the run is reported and ends the system.
using FailedStartTest = BrokenStartTest;

TEST_P(FailedStartTest, IsReportedAndEndsTheSystem) {
    // Each case starts from settings that would lead to a normal start, so the one thing it then
    // removes is the cause of the failure.
    storeReturningUser();
    GetParam().arrange(*this);
    EXPECT_EQ(run.run(), Outcome::Failed);
    ASSERT_EQ(desktop.messageBoxes().size(), 1u);
    EXPECT_EQ(desktop.messageBoxes()[0], (MessageBoxRequest{expectedMessage(), MessageButtons::OK,
                                                            MessageIcon::Critical, "Tumblewick"}));
    // The system is ended exactly once and no character dialog is made, since choosing another
    // character would not help here.
    EXPECT_EQ(desktop.endCount(), 1);
    EXPECT_EQ(run.characterErrorDialog(), nullptr);
}

// The fixture's constructor put both files into the record store, so removing one is enough to
// make it missing. The paths must match those App::filePath gives for the tables.
INSTANTIATE_TEST_SUITE_P(
    StartupRun, FailedStartTest,
    ::testing::Values(
        BrokenStart{
            "AddressBookMissing",
            [](StartupRunTest &f) { f.records.removeFile(f.folder.path() + "/Contacts.mdb"); },
            "Run-time error '3024':\n\nCould not find file '%1/Contacts.mdb'."},
        BrokenStart{"TipsFileMissing",
                    [](StartupRunTest &f) { f.records.removeFile(f.folder.path() + "/tips.mdb"); },
                    "Run-time error '3024':\n\nCould not find file '%1/tips.mdb'."}),
    caseName);

} // namespace
} // namespace tw::test
