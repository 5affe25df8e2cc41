// SPDX-License-Identifier: GPL-3.0-or-later
// The settings window as the user meets it: its controls, activation, Select..., the Shift-press
// explanations, OK's two paths, Cancel and the close box, driven through its widgets by object
// name on the offscreen platform.
#include "src/events/AgentEvents.h"
#include "src/options/frmOptions.h"
#include "src/platform/Registry.h"
#include "src/startup/OtherImportaintStuff.h"
#include "tests/startup/StartupFixture.h"

#include <QApplication>
#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <functional>
#include <gmock/gmock.h>

namespace tw::test {
namespace {

using ::testing::ElementsAre;

const QString Saved = QStringLiteral("AgentA Speak Changes were successfully saved");

// The values SaveSettings writes, in its order, as the recording registry reports them.
QStringList savedSettings(const QString &mainPath, const QString &helperPath, const QString &name,
                          const QString &start, const QString &checks) {
    static const char *const boxes[] = {"ChkNoIntro",      "ShowSettings", "ChkTips",
                                        "ChkHideWhenIdle", "ChkSmall",     "ChkSavePosition",
                                        "ChkBalloon",      "ShowInMsgBox", "CopyToClipBoard"};
    QStringList lines{"Setting Pth1Agent=" + mainPath, "Setting Pth2Agent=" + helperPath,
                      "Setting BoxUsrName=" + name, "Setting BoxStart=" + start};
    for (int i = 0; i < 9; ++i)
        lines << QStringLiteral("Setting %1=%2").arg(boxes[i]).arg(checks[i]);
    return lines;
}

class OptionsWindowTest : public StartupFixture {
public:
    // As after a normal start: both characters loaded, the live settings as stored.
    OptionsWindowTest() {
        loadBothCharacters();
        state.liveSettings().setText(LiveTextBox::BoxUsrName, "Ann");
        state.hiddenCells().setText(Cell::AA, wickPath);
        state.hiddenCells().setText(Cell::AB, tumblePath);
        SaveSettings(context);
    }
    ~OptionsWindowTest() override { registry.recordWritesTo(nullptr); }

    // Shows the window and starts recording the settings written.
    void open() {
        window.showWindow();
        registry.recordWritesTo(&transcript);
        transcript.clear();
    }

    template <typename Control> Control *control(const char *name) {
        auto *found = window.findChild<Control *>(QString::fromLatin1(name));
        EXPECT_NE(found, nullptr) << name;
        return found;
    }
    QCheckBox *box(const char *name) { return control<QCheckBox>(name); }
    void click(const char *name) { control<QPushButton>(name)->click(); }
    // The tab that holds the control comes to the front first, as for a user.
    void showTabOf(QWidget *widget) {
        auto *tabs = control<QTabWidget>("SSTab1");
        for (int i = 0; i < tabs->count(); ++i)
            if (tabs->widget(i)->isAncestorOf(widget))
                tabs->setCurrentIndex(i);
        // A page just brought forward is laid out by a posted event.
        QApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    }
    void press(const char *name, Qt::MouseButton button, Qt::KeyboardModifiers modifiers,
               bool release = true) {
        QCheckBox *target = box(name);
        showTabOf(target);
        const QPoint at = target->rect().center();
        if (release)
            QTest::mouseClick(target, button, modifiers, at);
        else
            QTest::mousePress(target, button, modifiers, at);
    }
    Qt::CheckState checkState(const char *name) {
        return state.liveSettings().checkState(slotNamed<LiveCheckBox>(name).value());
    }
    void setCheck(const char *name, Qt::CheckState checkState) {
        state.liveSettings().setCheckState(slotNamed<LiveCheckBox>(name).value(), checkState);
    }

    // Every change of a live setting as "name=value", in the order they happen. Made before the
    // window, so it hears of each change before the window reacts to it.
    struct ChangeLog {
        explicit ChangeLog(LiveSettings &live) {
            QObject::connect(&live, &LiveSettings::textChanged, &context,
                             [this](LiveTextBox box, const QString &text) {
                                 lines << slotLatin1(box) + u'=' + text;
                             });
            QObject::connect(&live, &LiveSettings::checkStateChanged, &context,
                             [this, &live](LiveCheckBox box, Qt::CheckState) {
                                 lines << slotLatin1(box) + u'=' + QString::number(live.value(box));
                             });
        }
        QObject context;
        QStringList lines;
    } changes{state.liveSettings()};
    frmOptions window{context};
};

TEST_F(OptionsWindowTest, WindowTabsAndControls) {
    open();
    EXPECT_EQ(window.objectName(), "frmOptions");
    EXPECT_EQ(window.windowTitle(), "Options");
    EXPECT_EQ(window.minimumSize(), window.maximumSize()) << "fixed border";
    EXPECT_FALSE(window.windowFlags() &
                 (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint));
    EXPECT_TRUE(window.windowFlags().testFlag(Qt::WindowCloseButtonHint));
    auto *tabs = control<QTabWidget>("SSTab1");
    ASSERT_EQ(tabs->count(), 3);
    EXPECT_EQ(tabs->tabText(0), "General Settings");
    EXPECT_EQ(tabs->tabText(1), "Character Settings");
    EXPECT_EQ(tabs->tabText(2), "Start-Up Settings");

    const struct {
        const char *name;
        const char *frame;
        int tab;
        QString text;
        QString toolTip;
    } controls[] = {
        {"TxtUsrName", "Frame2", 0, "Your Name", ""},
        {"BoxUsrName", "Frame2", 0, "Ann", ""},
        {"Label2", "Frame2", 0, "Start Up Message", ""},
        {"BoxStart", "Frame2", 0, "Welcome To Tumblewick!", ""},
        {"ShowInMsgBox", "Frame4", 0, "Show Information In Message Box", ""},
        {"CopyToClipBoard", "Frame4", 0, "Copy Information to Clipboard", ""},
        {"Label1", "Frame1", 1, "Main Agent:", ""},
        {"Label9", "Frame1", 1, "Wick", wickPath},
        {"Command5", "Frame1", 1, "Select...", ""},
        {"Label4", "Frame1", 1, "Helper Agent:", ""},
        {"Label10", "Frame1", 1, "Tumble", tumblePath},
        {"Command6", "Frame1", 1, "Select...", ""},
        {"chkHideWhenIdle", "Frame6", 1, "&Hide when Idle",
         "Both agents will hide when they are not in use."},
        {"ChkSavePosition", "Frame6", 1, "Save &Position",
         "Both Agents will remember their last position when Tumblewick exits and return there "
         "the next time Tumblewick starts."},
        {"ChkBalloon", "Frame6", 1, "&Disable Idle Animation",
         "Both agents will not move or fall asleep when not in use."},
        {"Command3", "Frame6", 1, "Advanced Characrer Properties", ""},
        {"ChkIntro", "Frame3", 2, "Give &Introduction",
         "Main agent will not say anything when Tumblewick starts."},
        {"ChkTips", "Frame3", 2, "&Tip of The Day", "Main agent will say a tip at start."},
        {"ChkSmall", "Frame3", 2, "Start Agent Small", ""},
        {"ChkSettingsatstart", "Frame7", 2, "Display &Options Window",
         "Shows this window at start"},
    };
    const QHash<QString, QString> frames{
        {"Frame1", "Select Agents"}, {"Frame2", "Personal"}, {"Frame3", "Agent"},
        {"Frame4", "Address Book"},  {"Frame6", "Options"},  {"Frame7", "Display Windows"}};
    for (const auto &c : controls) {
        QWidget *widget = control<QWidget>(c.name);
        ASSERT_NE(widget, nullptr);
        QString text;
        if (auto *label = qobject_cast<QLabel *>(widget))
            text = label->text();
        else if (auto *edit = qobject_cast<QLineEdit *>(widget))
            text = edit->text();
        else if (auto *button = qobject_cast<QAbstractButton *>(widget))
            text = button->text();
        EXPECT_EQ(text, c.text) << c.name;
        EXPECT_EQ(widget->toolTip(), c.toolTip) << c.name;
        auto *frame = qobject_cast<QGroupBox *>(widget->parentWidget());
        ASSERT_NE(frame, nullptr) << c.name;
        EXPECT_EQ(frame->objectName(), c.frame) << c.name;
        EXPECT_EQ(frame->title(), frames.value(c.frame)) << c.name;
        EXPECT_TRUE(tabs->widget(c.tab)->isAncestorOf(widget)) << c.name;
    }
    EXPECT_EQ(control<QPushButton>("Command1")->text(), "OK");
    EXPECT_EQ(control<QPushButton>("Command2")->text(), "Cancel");
}

TEST_F(OptionsWindowTest, WidgetsAreTheLiveSettings) {
    open();
    LiveSettings &live = state.liveSettings();
    QTest::keyClicks(control<QLineEdit>("BoxUsrName"), "ette");
    EXPECT_EQ(live.text(LiveTextBox::BoxUsrName), "Annette")
        << "typing changes the setting at once";
    live.setText(LiveTextBox::BoxStart, "Hello");
    EXPECT_EQ(control<QLineEdit>("BoxStart")->text(), "Hello");

    press("ShowInMsgBox", Qt::LeftButton, Qt::NoModifier);
    EXPECT_EQ(checkState("ShowInMsgBox"), Qt::Checked);
    // A stored third state shows as such; a click leaves it for good.
    setCheck("CopyToClipBoard", Qt::PartiallyChecked);
    EXPECT_EQ(box("CopyToClipBoard")->checkState(), Qt::PartiallyChecked);
    press("CopyToClipBoard", Qt::LeftButton, Qt::NoModifier);
    EXPECT_EQ(checkState("CopyToClipBoard"), Qt::Checked);
    press("CopyToClipBoard", Qt::LeftButton, Qt::NoModifier);
    press("CopyToClipBoard", Qt::LeftButton, Qt::NoModifier);
    EXPECT_EQ(checkState("CopyToClipBoard"), Qt::Checked) << "no way back to the third state";
    EXPECT_EQ(take(), QStringList{}) << "nothing is stored before OK";
}

TEST_F(OptionsWindowTest, ActivationShowsTheCharactersAndForgetsAnUnconfirmedChoice) {
    const QString otherPath = addCharacter("Other.acs", {"Other", "", StandardAnimations});
    open();
    EXPECT_EQ(state.hiddenCells().text(Cell::AA), wickPath);
    EXPECT_EQ(state.hiddenCells().text(Cell::AB), tumblePath);

    desktop.answerFileChooser(otherPath);
    click("Command5");
    EXPECT_EQ(control<QLabel>("Label9")->text(), "[Other.acs]");
    EXPECT_EQ(state.hiddenCells().text(Cell::AA), otherPath);
    ASSERT_EQ(desktop.fileChoosers().size(), 1u);
    EXPECT_EQ(desktop.fileChoosers()[0].dialogTitle, "Select a File");
    EXPECT_EQ(desktop.fileChoosers()[0].filter, "All Files (*.*)|*.*");

    // Back from another window of the system: the stored files count again.
    QEvent deactivate(QEvent::WindowDeactivate);
    QEvent activate(QEvent::WindowActivate);
    QApplication::sendEvent(&window, &deactivate);
    QApplication::sendEvent(&window, &activate);
    EXPECT_EQ(control<QLabel>("Label9")->text(), "Wick");
    EXPECT_EQ(control<QLabel>("Label9")->toolTip(), wickPath);
    EXPECT_EQ(state.hiddenCells().text(Cell::AA), wickPath);
    EXPECT_EQ(take(), QStringList{"FileChooser Select a File"}) << "nothing stored";
}

// A desktop whose file chooser takes the focus from the settings window while it is open, as
// a real dialog does.
class FocusTakingDesktop : public ScriptedDesktop {
public:
    using ScriptedDesktop::ScriptedDesktop;
    std::optional<QString> chooseFileToOpen(const FileChooserRequest &request) override {
        QEvent deactivate(QEvent::WindowDeactivate);
        QApplication::sendEvent(window, &deactivate);
        return ScriptedDesktop::chooseFileToOpen(request);
    }
    QWidget *window = nullptr;
};

TEST_F(OptionsWindowTest, ReturningFromTheFileChooserIsNoActivation) {
    const QString otherPath = addCharacter("Other.acs", {"Other", "", StandardAnimations});
    FocusTakingDesktop chooserDesktop;
    SharedState chooserState(chooserDesktop);
    SystemContext chooserContext{agent, chooserDesktop, chooserState, windows};
    frmOptions chooserWindow(chooserContext);
    chooserDesktop.window = &chooserWindow;
    chooserWindow.showWindow();

    chooserDesktop.answerFileChooser(otherPath);
    chooserWindow.findChild<QPushButton *>("Command6")->click();
    QEvent activate(QEvent::WindowActivate);
    QApplication::sendEvent(&chooserWindow, &activate);
    EXPECT_EQ(chooserWindow.findChild<QLabel *>("Label10")->text(), "[Other.acs]");
    EXPECT_EQ(chooserState.hiddenCells().text(Cell::AB), otherPath);

    // A real switch to another window and back does count.
    QEvent deactivate(QEvent::WindowDeactivate);
    QApplication::sendEvent(&chooserWindow, &deactivate);
    QApplication::sendEvent(&chooserWindow, &activate);
    EXPECT_EQ(chooserWindow.findChild<QLabel *>("Label10")->text(), "Tumble");
    EXPECT_EQ(chooserState.hiddenCells().text(Cell::AB), tumblePath);
}

TEST_F(OptionsWindowTest, ActivationSkipsACharacterThatIsNotLoaded) {
    agent.unload("AgentB");
    open();
    EXPECT_EQ(control<QLabel>("Label9")->text(), "Wick");
    EXPECT_EQ(control<QLabel>("Label10")->text(), "[Helper Agent Name]");
    EXPECT_EQ(control<QLabel>("Label10")->toolTip(), tumblePath);
    EXPECT_EQ(state.hiddenCells().text(Cell::AB), tumblePath);
}

TEST_F(OptionsWindowTest, SelectCancelledOrFailingChangesNothing) {
    open();
    desktop.answerFileChooser(std::nullopt);
    click("Command5");
    desktop.failService(ScriptedDesktop::Service::FileChooser,
                        Failure(FailureNumber::General, "no chooser"));
    click("Command6");
    EXPECT_EQ(control<QLabel>("Label9")->text(), "Wick");
    EXPECT_EQ(control<QLabel>("Label10")->text(), "Tumble");
    EXPECT_EQ(state.hiddenCells().text(Cell::AA), wickPath);
    EXPECT_EQ(state.hiddenCells().text(Cell::AB), tumblePath);
    EXPECT_FALSE(desktop.ended());
    EXPECT_TRUE(window.isVisible());
}

TEST_F(OptionsWindowTest, OkWithNothingChangedOnlyHides) {
    // The third state and "Disable Idle Animation" compare like any other state.
    setCheck("ChkBalloon", Qt::Checked);
    setCheck("ChkSmall", Qt::PartiallyChecked);
    SaveSettings(context);
    open();
    click("Command1");
    EXPECT_FALSE(window.isVisible());
    EXPECT_EQ(take(), QStringList{}) << "nothing stored, spoken or reloaded";
    EXPECT_EQ(state.hiddenCells().text(Cell::z), "0");
}

TEST_F(OptionsWindowTest, OkCountsMissingValuesAsUncheckedAndEmpty) {
    // A store that holds only the character files.
    MemoryRegistry fresh;
    setRegistryApi(&fresh);
    setSetting(Setting::Pth1Agent, wickPath);
    setSetting(Setting::Pth2Agent, tumblePath);
    state.liveSettings().setText(LiveTextBox::BoxUsrName, "");
    state.liveSettings().setText(LiveTextBox::BoxStart, "");
    window.showWindow();
    fresh.recordWritesTo(&transcript);
    transcript.clear();
    click("Command1");
    EXPECT_EQ(take(), QStringList{});
    EXPECT_FALSE(window.isVisible());
    setRegistryApi(&registry);
}

TEST_F(OptionsWindowTest, OkWithAnyOfTheElevenItemsChangedStoresAndConfirms) {
    const struct {
        const char *what;
        std::function<void(LiveSettings &)> change;
        QString checks; // the check boxes as stored afterwards, in SaveSettings' order
        QString name = "Ann";
        QString start = "Welcome To Tumblewick!";
    } cases[] = {
        {"Give Introduction", [](LiveSettings &l) { l.setValue(LiveCheckBox::ChkIntro, 1); },
         "100000000"},
        {"Display Options Window",
         [](LiveSettings &l) { l.setValue(LiveCheckBox::ChkSettingsatstart, 1); }, "010000000"},
        {"Tip of The Day", [](LiveSettings &l) { l.setValue(LiveCheckBox::ChkTips, 1); },
         "001000000"},
        {"Hide when Idle", [](LiveSettings &l) { l.setValue(LiveCheckBox::chkHideWhenIdle, 1); },
         "000100000"},
        {"Start Agent Small", [](LiveSettings &l) { l.setValue(LiveCheckBox::ChkSmall, 2); },
         "000020000"},
        {"Save Position", [](LiveSettings &l) { l.setValue(LiveCheckBox::ChkSavePosition, 1); },
         "000001000"},
        {"Disable Idle Animation", [](LiveSettings &l) { l.setValue(LiveCheckBox::ChkBalloon, 1); },
         "000000100"},
        {"name, letter case only",
         [](LiveSettings &l) { l.setText(LiveTextBox::BoxUsrName, "ann"); }, "000000000", "ann"},
        {"start-up message", [](LiveSettings &l) { l.setText(LiveTextBox::BoxStart, ""); },
         "000000000", "Ann", ""},
        {"Show Information In Message Box",
         [](LiveSettings &l) { l.setValue(LiveCheckBox::ShowInMsgBox, 1); }, "000000010"},
        {"Copy Information to Clipboard",
         [](LiveSettings &l) { l.setValue(LiveCheckBox::CopyToClipBoard, 1); }, "000000001"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        open();
        c.change(state.liveSettings());
        click("Command1");
        QStringList expected = savedSettings(wickPath, tumblePath, c.name, c.start, c.checks);
        expected << "AgentA Play Explain" << Saved << "AgentA Play ExplainReturn";
        EXPECT_EQ(take(), expected);
        EXPECT_FALSE(window.isVisible());
        // Back to the stored state for the next case.
        registry.recordWritesTo(nullptr);
        state.liveSettings().setText(LiveTextBox::BoxUsrName, "Ann");
        state.liveSettings().setText(LiveTextBox::BoxStart, "Welcome To Tumblewick!");
        for (const LiveCheckBox box : allSlots<LiveCheckBox>())
            state.liveSettings().setValue(box, 0);
        SaveSettings(context);
    }
}

TEST_F(OptionsWindowTest, OkMendsAStoredCheckBoxValueThatIsNoNumber) {
    setSetting(Setting::ChkSmall, "yes");
    open();
    click("Command1");
    const QStringList lines = take();
    EXPECT_TRUE(lines.contains("Setting ChkSmall=0")) << lines.join('\n');
    EXPECT_TRUE(lines.contains(Saved));
    EXPECT_FALSE(desktop.ended());
}

TEST_F(OptionsWindowTest, OkAfterChangingOnlyTheHelperFileReloadsBothOnce) {
    const QString otherPath = addCharacter("Other.acs", {"Other", "", StandardAnimations, 70, 60});
    open();
    desktop.answerFileChooser(otherPath);
    click("Command6");
    EXPECT_EQ(take(), QStringList{"FileChooser Select a File"});
    click("Command1");
    QStringList expected{"AgentA Stop", "AgentA Hide"};
    expected << savedSettings(wickPath, otherPath, "Ann", "Welcome To Tumblewick!", "000000000");
    expected << "AgentB Stop"
             << "AgentB Hide"
             << "AgentA Show";
    EXPECT_EQ(take(), expected) << "nothing spoken, the reload stores everything once";
    EXPECT_FALSE(window.isVisible());
    EXPECT_EQ(state.hiddenCells().text(Cell::z), "1");
    EXPECT_EQ(agent.character("AgentB")->name(), "Other");
    EXPECT_EQ(control<QLabel>("Label10")->text(), "Other");
}

TEST_F(OptionsWindowTest, OkAfterChangingOnlyTheMainFileStoresThenReloads) {
    const QString otherPath = addCharacter("Other.acs", {"Other", "", StandardAnimations});
    open();
    desktop.answerFileChooser(otherPath);
    click("Command5");
    take();
    click("Command1");
    const QStringList saved =
        savedSettings(otherPath, tumblePath, "Ann", "Welcome To Tumblewick!", "000000000");
    QStringList expected = saved;
    expected << "AgentA Stop"
             << "AgentA Hide" << saved;
    expected << "AgentB Stop"
             << "AgentB Hide"
             << "AgentA Show";
    EXPECT_EQ(take(), expected);
    EXPECT_EQ(agent.character("AgentA")->name(), "Other");
    EXPECT_EQ(control<QLabel>("Label9")->text(), "Other");
}

TEST_F(OptionsWindowTest, OkWithANewNameAndANewFileStoresBothButKeepsTheCharacter) {
    const QString otherPath = addCharacter("Other.acs", {"Other", "", StandardAnimations});
    open();
    desktop.answerFileChooser(otherPath);
    click("Command5");
    state.liveSettings().setText(LiveTextBox::BoxUsrName, "Bo");
    take();
    click("Command1");
    QStringList expected =
        savedSettings(otherPath, tumblePath, "Bo", "Welcome To Tumblewick!", "000000000");
    expected << "AgentA Play Explain" << Saved << "AgentA Play ExplainReturn";
    EXPECT_EQ(take(), expected);
    EXPECT_EQ(agent.character("AgentA")->name(), "Wick")
        << "the new file counts from the next start";
}

TEST_F(OptionsWindowTest, CancelPutsTheStoredValuesBackInItsOrder) {
    setSetting(Setting::ChkHideWhenIdle, "1");
    setSetting(Setting::ChkBalloon, "1");
    setSetting(Setting::ChkSmall, "2");
    setSetting(Setting::ShowInMsgBox, "7"); // no check-box state
    open();
    LiveSettings &live = state.liveSettings();
    live.setText(LiveTextBox::BoxUsrName, "Bo");
    live.setText(LiveTextBox::BoxStart, "Hi");
    for (const LiveCheckBox box : allSlots<LiveCheckBox>())
        live.setValue(box,
                      box == LiveCheckBox::ChkSmall || box == LiveCheckBox::ShowInMsgBox ? 0 : 1);
    live.setValue(LiveCheckBox::chkHideWhenIdle, 0);

    changes.lines.clear();
    click("Command2");
    // Hide when Idle restored checked unchecks Disable Idle Animation, whose own stored value
    // comes next.
    EXPECT_THAT(changes.lines,
                ElementsAre("BoxUsrName=Ann", "BoxStart=Welcome To Tumblewick!",
                            "chkHideWhenIdle=1", "ChkBalloon=0", "ChkTips=0", "ChkBalloon=1",
                            "ChkSavePosition=0", "ChkSettingsatstart=0", "ChkIntro=0", "ChkSmall=2",
                            "CopyToClipBoard=0"));
    EXPECT_EQ(live.value(LiveCheckBox::ShowInMsgBox), 0);
    EXPECT_FALSE(window.isVisible());
    EXPECT_EQ(take(), QStringList{}) << "Cancel stores nothing";
    EXPECT_FALSE(desktop.ended());
}

TEST_F(OptionsWindowTest, HideWhenIdleActsAtOnceAndCancelTakesItBack) {
    AgentEvents events(context);
    events.connectTo(agent);
    state.hiddenCells().setText(Cell::AgentAWidth, "100");
    state.hiddenCells().setText(Cell::AgentAHeight, "120");
    state.hiddenCells().setText(Cell::AgentBWidth, "90");
    state.hiddenCells().setText(Cell::AgentBHeight, "80");
    open();
    setCheck("ChkBalloon", Qt::Checked);
    press("chkHideWhenIdle", Qt::LeftButton, Qt::NoModifier);
    EXPECT_EQ(checkState("chkHideWhenIdle"), Qt::Checked);
    EXPECT_EQ(checkState("ChkBalloon"), Qt::Unchecked) << "hiding and idling exclude each other";
    press("ChkBalloon", Qt::LeftButton, Qt::NoModifier);
    EXPECT_EQ(checkState("chkHideWhenIdle"), Qt::Checked) << "but not the other way round";

    emit agent.idleStart("AgentA");
    EXPECT_EQ(agent.character("AgentA")->width(), 0) << "before OK";
    emit agent.idleComplete("AgentA");
    EXPECT_EQ(agent.character("AgentA")->width(), 100);

    click("Command2");
    EXPECT_EQ(checkState("chkHideWhenIdle"), Qt::Unchecked);
    emit agent.idleStart("AgentA");
    EXPECT_EQ(agent.character("AgentA")->width(), 100) << "the stored state counts again";
}

TEST_F(OptionsWindowTest, ShiftPressExplainsTheOption) {
    const QString hideText = frmOptions::explanation(LiveCheckBox::chkHideWhenIdle);
    const QString positionText = frmOptions::explanation(LiveCheckBox::ChkSavePosition);
    const QString tipText = frmOptions::explanation(LiveCheckBox::ChkTips);
    EXPECT_EQ(hideText, "This is the real clever part of Tumblewick. It allows you to have your "
                        "agents hide when they are not in use. Then re-appear when you press "
                        "your hot key.");
    EXPECT_EQ(positionText, "This makes it so our positions are saved so when you start-up "
                            "Tumblewick we appear in the same positions as the last time you "
                            "used Tumblewick.");
    EXPECT_EQ(tipText, "When this option is selected, your main agent will read a tip when "
                       "Tumblewick starts. This is recommended for new users to the Windows "
                       "system.");
    open();
    setCheck("ChkIntro", Qt::Checked);
    const struct {
        const char *box;
        Qt::MouseButton button;
        Qt::KeyboardModifiers modifiers;
        Qt::CheckState before;
        Qt::CheckState after;
        QString spoken;
    } cases[] = {
        // Shift+click: explained and left as it was, or for Hide when Idle explained and changed.
        {"ChkSavePosition", Qt::LeftButton, Qt::ShiftModifier, Qt::Unchecked, Qt::Unchecked,
         positionText},
        {"ChkSavePosition", Qt::LeftButton, Qt::ShiftModifier, Qt::Checked, Qt::Checked,
         positionText},
        {"ChkTips", Qt::LeftButton, Qt::ShiftModifier, Qt::Checked, Qt::Checked, tipText},
        {"chkHideWhenIdle", Qt::LeftButton, Qt::ShiftModifier, Qt::Unchecked, Qt::Checked,
         hideText},
        // A Shift-press of another button is explained and sets the box to the opposite state;
        // the third state's opposite is unchecked.
        {"ChkSavePosition", Qt::RightButton, Qt::ShiftModifier, Qt::PartiallyChecked, Qt::Unchecked,
         positionText},
        {"ChkTips", Qt::RightButton, Qt::ShiftModifier, Qt::Unchecked, Qt::Checked, tipText},
        // Only Shift alone explains.
        {"ChkSavePosition", Qt::LeftButton, Qt::ShiftModifier | Qt::ControlModifier, Qt::Unchecked,
         Qt::Checked, ""},
        {"ChkTips", Qt::LeftButton, Qt::ShiftModifier | Qt::AltModifier, Qt::Unchecked, Qt::Checked,
         ""},
        {"chkHideWhenIdle", Qt::LeftButton, Qt::NoModifier, Qt::Checked, Qt::Unchecked, ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.box) + " with modifiers " + std::to_string(c.modifiers.toInt()) +
                     " button " + std::to_string(int(c.button)));
        setCheck(c.box, c.before);
        take();
        press(c.box, c.button, c.modifiers, c.button == Qt::LeftButton);
        if (c.button != Qt::LeftButton)
            QTest::mouseRelease(box(c.box), c.button, c.modifiers, box(c.box)->rect().center());
        EXPECT_EQ(checkState(c.box), c.after);
        EXPECT_EQ(take(),
                  c.spoken.isEmpty() ? QStringList{} : QStringList{"AgentA Speak " + c.spoken});
    }
    EXPECT_EQ(checkState("ChkIntro"), Qt::Checked);
}

TEST_F(OptionsWindowTest, AnyPressOnTheTipTurnsTheIntroductionOn) {
    open();
    for (Qt::KeyboardModifiers modifiers :
         {Qt::KeyboardModifiers(Qt::NoModifier), Qt::KeyboardModifiers(Qt::ShiftModifier)}) {
        setCheck("ChkIntro", Qt::Unchecked);
        setCheck("ChkTips", Qt::Checked);
        press("ChkTips", Qt::LeftButton, modifiers);
        EXPECT_EQ(checkState("ChkIntro"), Qt::Checked) << modifiers.toInt();
    }
    EXPECT_EQ(checkState("ChkTips"), Qt::Checked);
    press("ChkTips", Qt::LeftButton, Qt::NoModifier);
    EXPECT_EQ(checkState("ChkTips"), Qt::Unchecked) << "also when the press unchecks the tip";
    EXPECT_EQ(checkState("ChkIntro"), Qt::Checked);
    // The third state is not unchecked: it stays.
    setCheck("ChkIntro", Qt::PartiallyChecked);
    press("ChkTips", Qt::LeftButton, Qt::NoModifier);
    EXPECT_EQ(checkState("ChkIntro"), Qt::PartiallyChecked);
}

TEST_F(OptionsWindowTest, CloseBoxHidesStoresThePositionsAndKeepsTheEdits) {
    agent.character("AgentA")->moveTo(11, 22);
    agent.character("AgentB")->moveTo(33, 44);
    open();
    state.liveSettings().setText(LiveTextBox::BoxUsrName, "Bo");
    setCheck("ChkTips", Qt::Checked);
    take();
    EXPECT_FALSE(window.close()) << "the window stays in existence";
    EXPECT_FALSE(window.isVisible());
    EXPECT_EQ(take(), (QStringList{"Setting AgentATop=22", "Setting AgentALeft=11",
                                   "Setting AgentBTop=44", "Setting AgentBLeft=33"}));
    window.showWindow();
    EXPECT_EQ(control<QLineEdit>("BoxUsrName")->text(), "Bo");
    EXPECT_EQ(box("ChkTips")->checkState(), Qt::Checked);
}

TEST_F(OptionsWindowTest, AdvancedShowsThePropertySheet) {
    open();
    ASSERT_FALSE(agent.isPropertySheetVisible());
    click("Command3");
    EXPECT_TRUE(agent.isPropertySheetVisible());
    EXPECT_TRUE(window.isVisible());
}

} // namespace
} // namespace tw::test
