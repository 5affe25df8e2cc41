// SPDX-License-Identifier: GPL-3.0-or-later
// The start-up's windows as the user meets them: the splash window, the new user wizard and
// the character error dialog, driven through their controls by object name.
#include "src/platform/Registry.h"
#include "src/startup/StartupPictures.h"
#include "src/startup/StartupRun.h"
#include "src/startup/frmChrErr.h"
#include "src/startup/frmLoad.h"
#include "src/startup/frmNewUser.h"
#include "tests/startup/StartupFixture.h"

#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

namespace tw::test {
namespace {

// Finds a child by object name and by type together, so a label asked for as a push button counts
// as missing. EXPECT_NE records the miss but does not stop the test, and the null pointer is still
// returned. click() and type() therefore check it before use.
template <typename Control> Control *control(QWidget *window, const char *name) {
    auto *found = window->findChild<Control *>(QString::fromLatin1(name));
    EXPECT_NE(found, nullptr) << name;
    return found;
}

// Tries each kind of control in turn, so one table can list labels, buttons, edit boxes and frames
// by name alone. It calls findChild directly because control() would record a failure for each
// kind that does not match.
QString text(QWidget *window, const char *name) {
    if (auto *label = window->findChild<QLabel *>(name))
        return label->text();
    if (auto *button = window->findChild<QPushButton *>(name))
        return button->text();
    if (auto *box = window->findChild<QLineEdit *>(name))
        return box->text();
    if (auto *frame = window->findChild<QGroupBox *>(name))
        return frame->title();
    // The failure is what tells a missing control from an empty one. Several tests expect "", and
    // the empty string returned here would otherwise satisfy them.
    ADD_FAILURE() << "no control named " << name;
    return {};
}

// QPushButton::click() works without the button being on screen, so a test can press Finish on a
// page that has not been opened yet. A disabled button ignores it.
void click(QWidget *window, const char *name) {
    if (auto *button = control<QPushButton>(window, name))
        button->click();
}

// Replaces the whole content of the box instead of adding to it, so the designed text, such as
// "New User", need not be cleared first.
void type(QWidget *window, const char *name, const QString &text) {
    if (auto *box = control<QLineEdit>(window, name))
        box->setText(text);
}

// A Qt widget whose minimum and maximum sizes agree in both directions cannot be resized by the
// user.
bool hasFixedSize(const QWidget *window) {
    return window->minimumSize() == window->maximumSize();
}

// The run is a member of the derived class, so it is built after the fixture's context and
// destroyed before it. Tests store their settings first and then call run.run().
class StartupWindowsTest : public StartupFixture {
public:
    StartupRun run{context};
};

TEST_F(StartupWindowsTest, SplashWindowClosesOnAClickOnItsFrame) {
    setSetting(Setting::NewUser, "1");
    run.run();
    frmLoad *splash = run.splash();
    // ASSERT rather than EXPECT, because the lines below dereference the pointer.
    ASSERT_NE(splash, nullptr);
    EXPECT_TRUE(splash->isVisible());
    EXPECT_EQ(text(splash, "Label1"), "Loading...");
    EXPECT_FALSE(control<QLabel>(splash, "Image1")->pixmap().isNull());
    EXPECT_EQ(control<QLabel>(splash, "Image1")->minimumSize(), SplashPictureSize)
        << "the splash picture is drawn for this size";
    EXPECT_EQ(splash->windowType(), Qt::SplashScreen) << "no caption, no task-bar entry";
    EXPECT_TRUE(splash->windowFlags().testFlag(Qt::FramelessWindowHint));
    EXPECT_TRUE(hasFixedSize(splash));

    // The position is in the frame's own coordinates, five pixels in from its top left corner. The
    // click is sent to the frame itself, not to the label or picture.
    QTest::mouseClick(control<QFrame>(splash, "Frame1"), Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_FALSE(splash->isVisible());
    EXPECT_FALSE(desktop.ended()) << "closing the splash window does not end the system";
    // Closing the splash must not take the wizard with it: both windows come from the same run,
    // and the wizard has to stay open for the new user's answers.
    ASSERT_NE(run.wizard(), nullptr);
    EXPECT_TRUE(run.wizard()->isVisible());
}

// Starts with the settings the fixture leaves, without storing NewUser, and expects that to lead
// to the wizard. If the assertion in SetUp fails, googletest skips the test body, so no test goes
// on with a null wizard.
class WizardTest : public StartupWindowsTest {
public:
    void SetUp() override {
        ASSERT_EQ(run.run(), StartupRun::Outcome::Wizard);
        wizard = run.wizard();
    }
    // isVisible() is also true for a page that lies wholly under another one. It tells whether a
    // page has been opened, not whether the user can see it; the paging test uses visibleRegion()
    // for that.
    bool pageShown(const char *name) { return control<QWidget>(wizard, name)->isVisible(); }
    // Borrowed from run and not deleted here.
    frmNewUser *wizard = nullptr;
};

TEST_F(WizardTest, WindowAndWelcomePage) {
    EXPECT_EQ(wizard->windowTitle(), "New User Set-Up Wizard");
    EXPECT_EQ(wizard->windowType(), Qt::Tool) << "kept out of the task bar";
    // The close button has to be there because closing the window is how a user leaves the wizard
    // without finishing; that path ends the system.
    EXPECT_TRUE(wizard->windowFlags().testFlag(Qt::WindowCloseButtonHint));
    EXPECT_FALSE(wizard->windowFlags().testFlag(Qt::WindowMinimizeButtonHint));
    EXPECT_FALSE(wizard->windowFlags().testFlag(Qt::WindowMaximizeButtonHint));
    EXPECT_TRUE(hasFixedSize(wizard));

    // The texts are compared character by character, so any change to wording, spelling or
    // punctuation in the window must be made here as well.
    const struct {
        const char *name;
        QString text;
    } texts[] = {
        {"Label1", "1"},
        {"Label2", "2"},
        {"Label3", "3"},
        {"Label4", "Personal Information"},
        {"Label5", "Choose Agents"},
        {"Label6", "Finish"},
        {"Label7", "Tumblewick New User Set-Up Wizard"},
        {"Label8", "Welcome to Tumblewick! Since this is your first time using Tumblewick you "
                   "need to configure a few settings to better fit your needs. Press 'Next to "
                   "continue..."},
        {"Command1", "Next"},
        {"Label9", "Personal Information"},
        {"Label10", "Your First Name:"},
        {"Text1", "New User"},
        {"Label11", "Start-Up Message:"},
        {"Text2", "Welcome to Tumblewick!"},
        {"Command2", "Next"},
        {"Label15", "Choose Agents"},
        {"Label14", "Tumblewick used animated characters called \"agents.\" For Tumblewick to "
                    "run, your must have two diffrent ones. They can be downloaded at "
                    "https://tumblewick.farrowby.org/. Please Enter the path to the .ACS file "
                    "or press \"Browse\" to find one."},
        {"Label12", "Main Agent:"},
        {"Text3", ""},
        {"Command4", "Browse..."},
        {"Label13", "Helper Agent:"},
        {"Text4", ""},
        {"Command5", "Browse..."},
        {"Command3", "Next"},
        {"Label16", "Finish"},
        {"Label17", "Congradulations! You have finished the Tumblewick New User Set-Up Wizard! "
                    "All the information can be changed later in the options window. Press "
                    "Finish to start Tumblewick!"},
        {"Command6", "Finish"},
    };
    // EXPECT lets the loop run on after a mismatch, so one run reports each text that differs,
    // with its control's name.
    for (const auto &t : texts)
        EXPECT_EQ(text(wizard, t.name), t.text) << t.name;
}

// The two arrays run in parallel: nexts[i] opens pages[i]. Pages are laid on top and the earlier
// ones are not hidden, so the test looks at what is covered, not at what is hidden.
TEST_F(WizardTest, EachNextLaysTheFollowingPageOverTheCurrentOne) {
    const char *const pages[] = {"Picture1", "Picture2", "Picture3"};
    const char *const nexts[] = {"Command1", "Command2", "Command3"};
    for (const char *page : pages)
        EXPECT_FALSE(pageShown(page)) << page;
    for (int i = 0; i < 3; ++i) {
        QWidget *next = control<QPushButton>(wizard, nexts[i]);
        // A button can be visible to Qt and still be wholly covered, so its visible region must
        // also be non-empty. For i = 1 this means that Command2 can be reached once Picture1 is
        // open.
        EXPECT_TRUE(next->isVisible() && next->visibleRegion().isEmpty() == false) << nexts[i];
        click(wizard, nexts[i]);
        EXPECT_TRUE(pageShown(pages[i])) << pages[i];
        // After the click the button's centre must lie outside its visible region, so the user
        // cannot press the same Next twice. With i = 0, Command1 must be covered once Picture1 is
        // shown.
        EXPECT_FALSE(next->visibleRegion().contains(next->rect().center()))
            << nexts[i] << " is covered by the next page";
    }
}

TEST_F(WizardTest, BrowseFillsTheBoxAndCancelLeavesItAlone) {
    // The empty value name addresses the key's default value. The first chooser request below is
    // expected to open in the Chars folder under this path.
    WriteSetting(HKEY_CLASSES_ROOT, "TypeLib\\{A7B93C73-7B81-11D0-AC5F-00C04FD97575}\\2.0\\HELPDIR",
                 "", folder.path() + "/");
    // Answers are used up in the order they are queued: the path goes to Command4, and
    // std::nullopt stands for the user cancelling the chooser that Command5 opens.
    desktop.answerFileChooser(folder.path() + "/Chars/Wick.acs");
    desktop.answerFileChooser(std::nullopt);
    click(wizard, "Command4");
    click(wizard, "Command5");

    EXPECT_EQ(text(wizard, "Text3"), folder.path() + "/Chars/Wick.acs");
    EXPECT_EQ(text(wizard, "Text4"), "") << "a cancelled choice does not copy the last file";
    ASSERT_EQ(desktop.fileChoosers().size(), 2u);
    // The fields are the title, the start folder, the filter and the file chosen before. The last
    // is empty because this is the first time the chooser opens.
    EXPECT_EQ(desktop.fileChoosers()[0], (FileChooserRequest{"", folder.path() + "/Chars",
                                                             "Character Files (*.ACS)|*.ACS", ""}));
    EXPECT_EQ(desktop.fileChoosers()[1].filter, "Character Filer (*.ACS)|*.ACS");
}

TEST_F(WizardTest, FinishStoresTheAnswersAndStartsWithAWelcome) {
    storeTwoCharacters(); // makes the files; the wizard's answers decide what is stored
    // Clears the stored paths, so the paths seen after Finish can have come only from the wizard's
    // boxes.
    setSetting(Setting::Pth1Agent, "");
    setSetting(Setting::Pth2Agent, "");
    type(wizard, "Text1", "Ann");
    type(wizard, "Text2", "Hi there");
    type(wizard, "Text3", wickPath);
    type(wizard, "Text4", tumblePath);
    // Recording starts after the preparations, so the setSetting calls above do not appear in the
    // transcript. Settings writes and character actions then share one list, which makes their
    // order testable.
    registry.recordWritesTo(&transcript);
    for (const char *next : {"Command1", "Command2", "Command3", "Command6"})
        click(wizard, next);

    // The order matters: the answers are stored before any character moves, because the start that
    // follows uses them. Both characters take their rest pose and their place, but only AgentA is
    // shown and speaks.
    EXPECT_EQ(take(), (QStringList{"Settings BoxUsrName=Ann; BoxStart=Hi there; Pth1Agent=" +
                                       wickPath + "; Pth2Agent=" + tumblePath + "; NewUser=0",
                                   "AgentA Play RestPose", "AgentB Play RestPose",
                                   "AgentA MoveTo 0 0", "AgentB MoveTo 0 150", "AgentA Show",
                                   "AgentA Speak Hello! Welcome to Tumblewick!",
                                   "AgentA Speak My name is Wick.",
                                   "AgentA Speak If you need any help using Tumblewick "
                                   "right-click on me and press 'Help' or just say 'Help'"}));
    // This cell starts with its own name as text, so "1" shows that this start marked the user as
    // new even though the stored NewUser is already "0".
    EXPECT_EQ(state.hiddenCells().text(Cell::NewUsr), "1");
    EXPECT_FALSE(wizard->isVisible());
    EXPECT_FALSE(run.splash()->isVisible());
    // The live settings must follow the stored answers within the same run, without a restart.
    EXPECT_EQ(state.liveSettings().text(LiveTextBox::BoxUsrName), "Ann");
    EXPECT_EQ(state.liveSettings().text(LiveTextBox::BoxStart), "Hi there");
    EXPECT_FALSE(desktop.ended());
}

TEST_F(WizardTest, FinishWithoutCharactersStoresThemAndOffersTheCharacterErrorDialog) {
    // Finish is pressed without opening the pages before it, so both agent boxes are still empty.
    click(wizard, "Command6");
    EXPECT_EQ(setting(Setting::NewUser), "0") << "the next start does not show the wizard again";
    EXPECT_EQ(setting(Setting::Pth1Agent), "");
    // Both paths are empty, yet there is a single message: the start stops at the main agent and
    // does not go on to complain about the helper.
    ASSERT_EQ(desktop.messageBoxes().size(), 1u);
    EXPECT_EQ(desktop.messageBoxes()[0].text,
              "Run-time error '75':\n\nNo character file is set for the main agent.");
    ASSERT_NE(run.characterErrorDialog(), nullptr);
    EXPECT_TRUE(run.characterErrorDialog()->isVisible());
}

// Answers that cannot be stored would only bring the wizard back at the next step: the user is
// told why on each Finish and the wizard stays, answers and all.
TEST_F(WizardTest, FinishThatCannotStoreTheAnswersSaysWhyAndKeepsTheWizard) {
    // From here on writes fail with this text, which the message box has to pass on to the user.
    registry.failWrites("/home/ann/.config/tumblewick is read-only.");
    type(wizard, "Text1", "Ann");
    for (int press = 0; press < 2; ++press)
        click(wizard, "Command6");

    ASSERT_EQ(desktop.messageBoxes().size(), 2u) << "told on every Finish";
    // Index 1 is the message of the second press. The reason from the registry stands between the
    // two fixed sentences, set off by blank lines.
    EXPECT_EQ(desktop.messageBoxes()[1].text,
              "Your answers could not be saved.\n\n/home/ann/.config/tumblewick is read-only.\n\n"
              "Put this right and press Finish again, or close this window to end Tumblewick.");
    EXPECT_TRUE(wizard->isVisible());
    EXPECT_EQ(text(wizard, "Text1"), "Ann");
    EXPECT_FALSE(desktop.ended());
    // The start must not go on to load characters while the answers are unsaved, so the character
    // error dialog must not appear either.
    EXPECT_EQ(run.characterErrorDialog(), nullptr);

    // Once writes work again the same wizard must succeed without retyping: "Ann" was entered
    // once, before the failed presses.
    registry.failWrites("");
    click(wizard, "Command6");
    EXPECT_EQ(setting(Setting::BoxUsrName), "Ann");
    EXPECT_FALSE(wizard->isVisible());
}

TEST_F(WizardTest, ClosingTheWizardEndsTheSystemWithNothingStored) {
    type(wizard, "Text1", "Ann");
    wizard->close();
    // The count rather than a flag, so that ending twice on one close would show.
    EXPECT_EQ(desktop.endCount(), 1);
    // Not even the key may exist, so the next start still finds a new user.
    EXPECT_FALSE(settingsKeyExists());
}

// A new user owns no character files: the shipped ones in the program's Chars folder are
// offered, each only when it is there.
TEST_F(StartupWindowsTest, WizardOffersTheShippedCharacters) {
    // Uses the plain fixture because the files must be in place before run() creates the wizard;
    // WizardTest would have started it already in SetUp.
    ASSERT_TRUE(QDir(folder.path()).mkpath("Chars"));
    const QString wick = folder.path() + "/Chars/Wick.acs";
    // An empty file is enough, since the offer depends on the file being there and not on what it
    // holds.
    QFile file(wick);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    ASSERT_EQ(run.run(), StartupRun::Outcome::Wizard);
    EXPECT_EQ(text(run.wizard(), "Text3"), wick);
    EXPECT_EQ(text(run.wizard(), "Text4"), "") << "Tumble.acs is missing";

    // A second run on the same context gets a wizard of its own, which looks at the folder again
    // now that Tumble.acs is there.
    StartupRun again{context};
    // Opening for writing creates the file, and the temporary QFile closes it at the end of the
    // statement, before the next run looks for it.
    ASSERT_TRUE(QFile(folder.path() + "/Chars/Tumble.acs").open(QIODevice::WriteOnly));
    ASSERT_EQ(again.run(), StartupRun::Outcome::Wizard);
    EXPECT_EQ(text(again.wizard(), "Text3"), wick);
    EXPECT_EQ(text(again.wizard(), "Text4"), folder.path() + "/Chars/Tumble.acs");
}

// Brings the dialog up by giving both agents the same character file, which the start refuses with
// a message box and this dialog.
class CharacterErrorTest : public StartupWindowsTest {
public:
    void SetUp() override {
        storeTwoCharacters();
        setSetting(Setting::NewUser, "0");
        // Must come after storeTwoCharacters(), which stores a different helper path that would
        // otherwise replace this one and let the start succeed.
        setSetting(Setting::Pth2Agent, wickPath);
        ASSERT_EQ(run.run(), StartupRun::Outcome::CharacterError);
        dialog = run.characterErrorDialog();
        // Leaves take() with only what the test itself causes. The desktop's own list of message
        // boxes is not cleared, which is why later tests still count one from the start.
        transcript.clear();
    }
    frmChrErr *dialog = nullptr;
};

TEST_F(CharacterErrorTest, Window) {
    EXPECT_EQ(dialog->windowTitle(), "Character Error");
    EXPECT_EQ(dialog->windowType(), Qt::Window) << "shown in the task bar";
    // Without a close button or system menu, the dialog's own buttons are the visible way out.
    EXPECT_FALSE(dialog->windowFlags().testFlag(Qt::WindowCloseButtonHint));
    EXPECT_FALSE(dialog->windowFlags().testFlag(Qt::WindowMinimizeButtonHint));
    EXPECT_FALSE(dialog->windowFlags().testFlag(Qt::WindowMaximizeButtonHint));
    EXPECT_FALSE(dialog->windowFlags().testFlag(Qt::WindowSystemMenuHint));
    EXPECT_TRUE(hasFixedSize(dialog));
    EXPECT_FALSE(control<QLabel>(dialog, "Image1")->pixmap().isNull());

    const struct {
        const char *name;
        QString text;
    } texts[] = {
        {"Label2", "There has been an error loading one/both of your agents. To run Tumblewick "
                   "you will need two character files (.ACS). These can be downloaded from the "
                   "Tumblewick web site."},
        {"Frame1", "If you have two characters, please set them below"},
        {"Label5", "Main Agent"},
        {"Pth1Agent", ""},
        {"Command4", "Browse..."},
        {"Label4", "Helper Agent"},
        {"Pth2Agent", ""},
        {"Command5", "Browse..."},
        {"Command1", "&OK"},
        {"Command2", "&Visit Web Site"},
        {"Command3", "&Quit"},
    };
    for (const auto &t : texts)
        EXPECT_EQ(text(dialog, t.name), t.text) << t.name;
    // text() searches at any depth, so the loop above would pass with these controls anywhere in
    // the window. This one pins them inside the frame whose title explains them.
    for (const char *inFrame :
         {"Label5", "Pth1Agent", "Command4", "Label4", "Pth2Agent", "Command5"})
        EXPECT_EQ(control<QWidget>(dialog, inFrame)->parentWidget()->objectName(), "Frame1");
}

// The paths are stored as typed, without a check that they can be loaded: one names a file the
// test never made, the other is empty. The program then ends, and the next start judges them.
TEST_F(CharacterErrorTest, OkStoresThePathsAndAsksForARestart) {
    type(dialog, "Pth1Agent", "/chars/a.acs");
    type(dialog, "Pth2Agent", "");
    click(dialog, "Command1");
    EXPECT_EQ(setting(Setting::Pth1Agent), "/chars/a.acs");
    EXPECT_EQ(setting(Setting::Pth2Agent), "");
    EXPECT_EQ(take(), (QStringList{"MessageBox Please re-start Tumblewick", "EndSystem"}));
}

TEST_F(CharacterErrorTest, QuitAndClosingLeaveTheStoredPaths) {
    type(dialog, "Pth1Agent", "/chars/a.acs");
    click(dialog, "Command3");
    EXPECT_EQ(desktop.endCount(), 1);
    // The scripted desktop counts the request to end and lets the test go on, so the dialog can
    // still be closed after Quit. Each way out asks for the end by itself, hence 2.
    dialog->close();
    EXPECT_EQ(desktop.endCount(), 2) << "no window would be left to end the system with";
    // The typed path must be dropped: the setting still holds the one stored in SetUp.
    EXPECT_EQ(setting(Setting::Pth1Agent), wickPath);
    EXPECT_TRUE(desktop.messageBoxes().size() == 1u) << "only the same-character message";
}

TEST_F(CharacterErrorTest, BrowseUsesTheSharedChooserAndIgnoresItsFailures) {
    desktop.answerFileChooser(QString("/chars/a.acs"));
    desktop.answerFileChooser(std::nullopt);
    click(dialog, "Command4");
    click(dialog, "Command5");
    EXPECT_EQ(text(dialog, "Pth1Agent"), "/chars/a.acs");
    EXPECT_EQ(text(dialog, "Pth2Agent"), "");
    ASSERT_EQ(desktop.fileChoosers().size(), 2u);
    // The title and filter are the shared chooser's starting ones; the dialog sets only the start
    // folder.
    EXPECT_EQ(desktop.fileChoosers()[0],
              (FileChooserRequest{"Select a File", "Chars", "All Files (*.*)|*.*", ""}));

    // Both queued answers have been used by now, so the next Browse meets the failure. It must
    // leave the box as it was and the dialog usable.
    desktop.failService(ScriptedDesktop::Service::FileChooser,
                        Failure(FailureNumber::General, "no dialog"));
    click(dialog, "Command5");
    EXPECT_EQ(text(dialog, "Pth2Agent"), "");
    EXPECT_FALSE(desktop.ended());
}

TEST_F(CharacterErrorTest, VisitWebSiteOpensTheProductSite) {
    click(dialog, "Command2");
    // Changed while the dialog is open, so the second click shows that the address is read at each
    // click. The first click finds no stored address and uses the built-in one.
    setSetting(Setting::WebSite, "https://example.org/wick");
    click(dialog, "Command2");
    EXPECT_EQ(desktop.documentsOpened(),
              (QStringList{"https://tumblewick.farrowby.org/", "https://example.org/wick"}));
    EXPECT_FALSE(desktop.ended());
}

TEST_F(CharacterErrorTest, VisitWebSiteWithoutADocumentOpenerDoesNothing) {
    desktop.failService(ScriptedDesktop::Service::OpenDocument,
                        Failure(FailureNumber::FileNotFound, "no document opener"));
    click(dialog, "Command2");
    EXPECT_FALSE(desktop.ended()) << "the dialog is the user's only way to mend the characters";
    // The failure is swallowed without a message of its own: the count stays at the one box shown
    // during the start.
    EXPECT_TRUE(desktop.messageBoxes().size() == 1u) << "only the same-character message";
    EXPECT_TRUE(dialog->isVisible());
}

} // namespace
} // namespace tw::test
