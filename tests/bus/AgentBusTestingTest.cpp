// SPDX-License-Identifier: GPL-3.0-or-later
// The Testing object: offered only in test mode; it double-clicks and drags characters as a
// person would and reads and answers the program's dialogs.
#include "tests/bus/BusFixture.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDBusArgument>
#include <QDBusMetaType>
#include <QDBusPendingCall>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QInputDialog>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPushButton>
#include <QScreen>
#include <QSignalSpy>
#include <QSystemTrayIcon>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>
#include <gmock/gmock.h>

#include <tuple>

namespace tw::test {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::StartsWith;

// Runs the same fixture with the service in test mode and with AgentA already on screen. At
// 100,200 and 128 by 160 pixels, it covers x from 100 to 227 and y from 200 to 359, and the
// pointer tests below rely on those edges. Tests in this file that use plain BusTest get the
// normal mode instead.
class TestModeBus : public BusTest {
protected:
    AgentBus::Mode mode() const override { return AgentBus::Mode::Test; }

    void SetUp() override {
        BusTest::SetUp();
        // A failed ASSERT in the base SetUp only leaves that function, so without this check the
        // lines below could use a character that was never loaded.
        if (HasFatalFailure())
            return;
        agentA->show();
        agentA->moveTo(100, 200, 0);
        // Lets the show and the move finish, so that each test starts with AgentA at rest in its
        // place.
        h.advance(1000);
    }

    // Serves both "Dialogs" and "Windows", which reply with the same list type. The check is an
    // EXPECT because an ASSERT cannot be used in a function that returns a value.
    QList<BusWindow> windows(const char *method) {
        const QDBusMessage reply = callTesting(QString::fromLatin1(method));
        EXPECT_EQ(outcome(reply), "ok");
        return qdbus_cast<QList<BusWindow>>(reply.arguments().value(0));
    }
};

TEST_F(BusTest, TestingMethodsAreAbsentOutsideTestMode) {
    // The methods are called without arguments, which is enough here because no call should get as
    // far as having its arguments looked at.
    for (const char *method : {"DblClick", "Dialogs", "AnswerDialog", "Screenshot"}) {
        const QDBusMessage reply = callTesting(QString::fromLatin1(method));
        EXPECT_EQ(reply.type(), QDBusMessage::ErrorMessage) << method;
        // Only the prefix is checked: the refusal must be a standard D-Bus error, whichever one
        // the bus library picks for something that is not there.
        EXPECT_THAT(reply.errorName().toStdString(), StartsWith("org.freedesktop.DBus.Error."))
            << method;
    }
    EXPECT_FALSE(bus->isTestMode());
}

// A second copy cannot take the name; under test it stays reachable on its unique name (so a
// test can answer the notice refusing it), otherwise it leaves the bus alone.
TEST_F(BusTest, ASecondCopyKeepsItsObjectsOnItsUniqueNameOnlyInTestMode) {
    // The first copy owns the name in both rounds, so start() fails in both. Only what stays
    // reachable afterwards differs.
    for (const AgentBus::Mode mode : {AgentBus::Mode::Test, AgentBus::Mode::Normal}) {
        const bool test = mode == AgentBus::Mode::Test;
        QDBusConnection other = connect();
        {
            // Lives in an inner block so that it is destroyed before its connection is closed
            // below.
            AgentBus second(*h.engine, other, mode);
            EXPECT_FALSE(second.start());
            for (const auto &[path, interface, method] :
                 {std::tuple{AgentBusName::AgentPath, AgentBusName::AgentInterface, "Characters"},
                  std::tuple{AgentBusName::TestingPath, AgentBusName::TestingInterface,
                             "Dialogs"}}) {
                // Addressed to the connection's unique name. The service name would lead to the
                // first copy, which answers whatever the second one does.
                QDBusMessage message = QDBusMessage::createMethodCall(
                    other.baseService(), QString::fromLatin1(path), QString::fromLatin1(interface),
                    QString::fromLatin1(method));
                // The second copy lives in this same thread, so a blocking call would keep it from
                // ever answering. The call is sent off and waitFor runs the event loop until the
                // reply or the 5-second timeout comes.
                QDBusPendingCall pending = client.asyncCall(message, 5000);
                ASSERT_TRUE(waitFor([&] { return pending.isFinished(); }));
                // Success has to equal the mode: in test mode both objects answer, and in normal
                // mode neither does, not even the one that lists the characters.
                EXPECT_EQ(outcome(pending.reply()) == "ok", test)
                    << method << ": " << outcome(pending.reply());
            }
        }
        disconnect(other);
        // The first copy keeps the name throughout.
        EXPECT_EQ(outcome(call("Characters")), "ok");
    }
}

TEST_F(TestModeBus, DblClickReachesTheEngineOnlyOnTheCharacter) {
    ASSERT_EQ(outcome(callTesting("DblClick", {"AgentA", 150, 250})), "ok");
    // The click is carried out after the reply, so the event has to be waited for.
    ASSERT_TRUE(waitFor([&] { return !h.observer.matching("DblClick").empty(); }));
    EXPECT_THAT(h.observer.matching("DblClick"), ElementsAre("DblClick AgentA 1 150,250"));
    ASSERT_TRUE(waitFor([&] { return signalLog.lines.contains("DblClick AgentA 150 250"); }));

    struct Case {
        QVariantList args;
        std::string error;
    };
    // The edges follow from the place and size set in SetUp: 100 + 128 = 228 is the first column
    // past the right edge and 200 + 160 = 360 the first row below, while 99 is one column short of
    // the left edge.
    const std::vector<Case> cases = {
        {{"AgentA", 99, 250}, AgentBusError::InvalidArgument},  // left of it
        {{"AgentA", 228, 250}, AgentBusError::InvalidArgument}, // just past its right edge
        {{"AgentA", 150, 360}, AgentBusError::InvalidArgument}, // just below it
        {{"AgentB", 0, 0}, AgentBusError::InvalidArgument},     // hidden
        {{"AgentC", 0, 0}, AgentBusError::UnknownCharacter},
        {{"AgentA", 150, 99999}, AgentBusError::InvalidArgument},
    };
    for (const Case &c : cases)
        EXPECT_THAT(outcome(callTesting("DblClick", c.args)), StartsWith(c.error + ": "))
            << c.args.value(1).toInt() << "," << c.args.value(2).toInt();
    // A click that was wrongly accepted would arrive only after its reply. This short wait lets it
    // arrive, so that the count of 1 below can catch it.
    QTest::qWait(20);
    EXPECT_EQ(h.observer.matching("DblClick").size(), 1u);
}

TEST_F(TestModeBus, DragMovesTheCharacterWithThePointer) {
    // The pointer takes hold 10 pixels right of and below the corner at 100,200. Letting go at
    // 410,110 keeps that offset and puts the corner at 400,100.
    ASSERT_EQ(outcome(callTesting("Drag", {"AgentA", 110, 210, 410, 110})), "ok");
    ASSERT_TRUE(waitFor([&] { return !h.observer.matching("DragComplete").empty(); }));
    EXPECT_EQ(agentA->left(), 400);
    EXPECT_EQ(agentA->top(), 100);
    EXPECT_FALSE(agentA->isDragging());
    ASSERT_TRUE(waitFor([&] { return signalLog.lines.contains("DragComplete AgentA 410 110"); }));

    // The character has moved away, so 110,210 no longer lies on it and the drag is refused at its
    // start.
    EXPECT_THAT(outcome(callTesting("Drag", {"AgentA", 110, 210, 0, 0})),
                StartsWith(std::string(AgentBusError::InvalidArgument) + ": "));
    // Here the start is on the character, and it is the end point, too far out, that is refused.
    EXPECT_THAT(outcome(callTesting("Drag", {"AgentA", 410, 110, 40000, 0})),
                StartsWith(std::string(AgentBusError::InvalidArgument) + ": "));
}

TEST_F(TestModeBus, HideFromMenuIsTheUsersHide) {
    ASSERT_EQ(outcome(callTesting("HideFromMenu", {"AgentA"})), "ok");
    // The Hiding animation plays first, on the engine's clock.
    ASSERT_TRUE(waitFor([&] {
        // The clock moves only when the test moves it, so each poll pushes it on by 100 ms until
        // the animation has ended and the event is raised.
        h.advance(100);
        return !h.observer.matching("Hide").empty();
    }));
    EXPECT_FALSE(agentA->isVisible());
    // The cause is 7 here, while a Hide requested by a client reports 5, so a listener can tell
    // the two apart.
    EXPECT_THAT(h.observer.matching("Hide"), ElementsAre("Hide AgentA 7"));
    // The character is hidden by now, and hiding it again is refused instead of being passed over
    // in silence.
    EXPECT_THAT(outcome(callTesting("HideFromMenu", {"AgentA"})),
                StartsWith(std::string(AgentBusError::InvalidArgument) + ": "));
}

TEST_F(TestModeBus, AMessageBoxIsListedAndAnsweredAsTheUserWould) {
    QMessageBox box(QMessageBox::Question, QStringLiteral("Tumblewick"),
                    QStringLiteral("Are you sure you want to quit?"),
                    QMessageBox::Yes | QMessageBox::No);
    box.setObjectName(QStringLiteral("confirmQuit"));
    // The replies are kept out here and checked after exec() returns, because they are collected
    // inside the box's event loop.
    QList<BusWindow> listed;
    QDBusMessage wrongButton;
    QDBusMessage answered;
    // The box runs modal, as the program's do; the client acts from inside its event loop.
    QTimer::singleShot(0, [&] {
        listed = windows("Dialogs");
        // The wrong button has to be tried first: the right answer closes the box, and after that
        // there would be no window to find.
        wrongButton = callTesting("AnswerDialog", {"Tumblewick", "Maybe"});
        answered = callTesting("AnswerDialog", {"Tumblewick", "No"});
    });
    // Blocks until the box is closed. The timer above fires inside this loop, and the "No" it
    // sends is what makes exec() return.
    const int result = box.exec();
    EXPECT_EQ(result, QMessageBox::No);
    EXPECT_EQ(outcome(answered), "ok");
    EXPECT_THAT(outcome(wrongButton), StartsWith(std::string(AgentBusError::NoSuchControl)));
    // The error names the buttons that do exist, so a client can correct itself without another
    // call.
    EXPECT_THAT(wrongButton.errorMessage().toStdString(), HasSubstr("Yes, No"));
    // Must be an ASSERT, because listed[0] is read below.
    ASSERT_EQ(listed.size(), 1);
    EXPECT_EQ(listed[0].objectName, "confirmQuit");
    EXPECT_EQ(listed[0].className, "QMessageBox");
    EXPECT_EQ(listed[0].title, "Tumblewick");
    EXPECT_EQ(listed[0].text, "Are you sure you want to quit?");
    EXPECT_EQ(listed[0].buttons, (QStringList{"Yes", "No"}));

    // Closed now, so nothing is left to answer.
    EXPECT_TRUE(windows("Dialogs").isEmpty());
    // This call names the box by its object name and the earlier ones by its title. With the box
    // closed, the name finds nothing.
    EXPECT_THAT(outcome(callTesting("AnswerDialog", {"confirmQuit", "Yes"})),
                StartsWith(std::string(AgentBusError::NoSuchWindow)));
}

TEST_F(TestModeBus, AnInputBoxIsTypedIntoAndConfirmed) {
    QInputDialog input;
    input.setObjectName(QStringLiteral("inputBox"));
    input.setWindowTitle(QStringLiteral("Your name"));
    input.setLabelText(QStringLiteral("What is your name?"));
    QString edited;
    // Records what the dialog itself reports, to show that text set over the bus raises the same
    // signal as typing does.
    QObject::connect(&input, &QInputDialog::textValueChanged,
                     [&](const QString &value) { edited = value; });
    QList<BusWindow> listed;
    QDBusMessage typed;
    QTimer::singleShot(0, [&] {
        // "Windows" is used here and "Dialogs" above; an open dialog appears in this list as well.
        listed = windows("Windows");
        typed = callTesting("SetDialogText", {"inputBox", "", "Ada Lovelace"});
        // The reply is not kept, since exec() returning Accepted already shows that OK was
        // pressed.
        callTesting("AnswerDialog", {"inputBox", "OK"});
    });
    ASSERT_EQ(input.exec(), QDialog::Accepted);
    EXPECT_EQ(outcome(typed), "ok");
    EXPECT_EQ(input.textValue(), "Ada Lovelace");
    EXPECT_EQ(edited, "Ada Lovelace");
    ASSERT_EQ(listed.size(), 1);
    // For an input dialog, the text that is listed is its label, the question put to the user.
    EXPECT_EQ(listed[0].text, "What is your name?");
    EXPECT_EQ(listed[0].buttons, (QStringList{"OK", "Cancel"}));
    EXPECT_THAT(outcome(callTesting("SetDialogText", {"Nowhere", "", "x"})),
                StartsWith(std::string(AgentBusError::NoSuchWindow)));
}

// A small window with one control of each kind a user works.
class ControlsWindow : public QWidget {
public:
    // Builds two tabs. The first holds the check box, the field, the list and the combo box, and
    // the second only the button, which is therefore hidden until its tab is chosen. The pages and
    // controls get their parents from the layouts and the tab widget, so the window owns them and
    // the pointers below stay valid as long as it lives.
    ControlsWindow() {
        setObjectName(QStringLiteral("controlsUnderTest"));
        setWindowTitle(QStringLiteral("Controls"));
        auto *tabs = new QTabWidget(this);
        tabs->setObjectName(QStringLiteral("tabs"));
        auto *first = new QWidget;
        auto *firstLayout = new QVBoxLayout(first);
        box = new QCheckBox(QStringLiteral("&Hide when Idle"));
        box->setObjectName(QStringLiteral("chkBox"));
        // The filter object is a member, so it is already constructed when the constructor body
        // runs.
        box->installEventFilter(&pressKeys);
        zip = new QLineEdit;
        zip->setObjectName(QStringLiteral("zip"));
        // The limit that the typing test runs into.
        zip->setMaxLength(5);
        names = new QListWidget;
        names->setObjectName(QStringLiteral("names"));
        // "Ada" stands at rows 0 and 2 on purpose, so that choosing by text and by position give
        // different results.
        names->addItems({QStringLiteral("Ada"), QStringLiteral("Bob"), QStringLiteral("Ada")});
        pick = new QComboBox;
        pick->setObjectName(QStringLiteral("pick"));
        pick->addItems({QStringLiteral("One"), QStringLiteral("Two")});
        for (QWidget *w : std::initializer_list<QWidget *>{box, zip, names, pick})
            firstLayout->addWidget(w);
        auto *second = new QWidget;
        auto *secondLayout = new QVBoxLayout(second);
        go = new QPushButton(QStringLiteral("&Go"));
        go->setObjectName(QStringLiteral("cmdGo"));
        secondLayout->addWidget(go);
        tabs->addTab(first, QStringLiteral("&First"));
        tabs->addTab(second, QStringLiteral("Second"));
        (new QVBoxLayout(this))->addWidget(tabs);
        resize(400, 400);
    }

    // Records the keys held at each mouse press it sees.
    struct PressKeys : QObject {
        QList<Qt::KeyboardModifiers> seen;
        // Only looks on: returning false passes the event to the check box, which must still
        // receive the press in order to change.
        bool eventFilter(QObject *, QEvent *event) override {
            if (event->type() == QEvent::MouseButtonPress)
                seen.append(static_cast<QMouseEvent *>(event)->modifiers());
            return false;
        }
    } pressKeys;
    QCheckBox *box;
    QLineEdit *zip;
    QListWidget *names;
    QComboBox *pick;
    QPushButton *go;
};

TEST_F(TestModeBus, ControlsAreClickedChosenTypedIntoAndReadBackAsAUserWould) {
    ControlsWindow w;
    QList<int> clickedRows;
    // itemClicked is raised by a mouse click and not by setting the current row in code, so it
    // shows that the entry was really clicked.
    QObject::connect(w.names, &QListWidget::itemClicked,
                     [&](QListWidgetItem *item) { clickedRows.append(w.names->row(item)); });
    QList<int> activated;
    // Likewise, activated is raised when a user picks an entry, even the current one, but not by
    // setCurrentIndex().
    QObject::connect(w.pick, &QComboBox::activated, [&](int index) { activated.append(index); });
    bool goClicked = false;
    QObject::connect(w.go, &QPushButton::clicked, [&] { goClicked = true; });
    w.show();
    // The window must be on screen before it is clicked; controls that are not visible are
    // refused, as the hidden button shows further down.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    const QString window = QStringLiteral("controlsUnderTest");

    // A Shift-click reaches the box's press with Shift held and then checks it.
    ASSERT_EQ(outcome(callTesting("Click", {window, "chkBox", "Shift"})), "ok");
    ASSERT_TRUE(waitFor([&] { return w.box->isChecked(); }));
    // Exactly one press, with Shift and nothing else held.
    EXPECT_EQ(w.pressKeys.seen, QList<Qt::KeyboardModifiers>{Qt::ShiftModifier});
    QDBusMessage read = callTesting("ReadControl", {window, "chkBox"});
    ASSERT_EQ(outcome(read), "ok");
    QVariantMap control = qdbus_cast<QVariantMap>(read.arguments().value(0));
    // The value for a checked box is 1 here, not Qt::Checked, which is 2.
    EXPECT_EQ(control.value("checkState").toInt(), 1);
    // The text keeps its "&", unlike the captions in a tray menu's list, which lose it.
    EXPECT_EQ(control.value("text").toString(), "&Hide when Idle");
    // One unknown key spoils the whole combination, even though Shift alone is valid.
    EXPECT_THAT(outcome(callTesting("Click", {window, "chkBox", "Shift+Hyper"})),
                StartsWith(std::string(AgentBusError::InvalidArgument)));

    // Entries by position tell duplicates apart; by text the first one is meant.
    ASSERT_EQ(outcome(callTesting("Choose", {window, "names", "#2"})), "ok");
    // Each choice is carried out after its reply, so the first must be seen before the second is
    // sent; otherwise a failure could not be told from a delay.
    ASSERT_TRUE(waitFor([&] { return clickedRows.size() == 1; }));
    ASSERT_EQ(outcome(callTesting("Choose", {window, "names", "Ada"})), "ok");
    ASSERT_TRUE(waitFor([&] { return clickedRows.size() == 2; }));
    EXPECT_EQ(clickedRows, (QList<int>{2, 0}));
    EXPECT_THAT(outcome(callTesting("Choose", {window, "names", "Zed"})),
                StartsWith(std::string(AgentBusError::NoSuchControl)));
    ASSERT_EQ(outcome(callTesting("Choose", {window, "pick", "Two"})), "ok");
    ASSERT_TRUE(waitFor([&] { return !activated.isEmpty(); }));
    EXPECT_EQ(activated, QList<int>{1});
    read = callTesting("ReadControl", {window, "names"});
    control = qdbus_cast<QVariantMap>(read.arguments().value(0));
    EXPECT_EQ(control.value("entries").toStringList(), (QStringList{"Ada", "Bob", "Ada"}));
    // The second choice, row 0, is still the current one; the refused "Zed" did not change it.
    EXPECT_EQ(control.value("current").toInt(), 0);

    // Typing stops at the field's limit.
    ASSERT_EQ(outcome(callTesting("SetDialogText", {window, "zip", "123456"})), "ok");
    read = callTesting("ReadControl", {window, "zip"});
    control = qdbus_cast<QVariantMap>(read.arguments().value(0));
    EXPECT_EQ(control.value("text").toString(), "12345");
    EXPECT_EQ(control.value("maxLength").toInt(), 5);

    // A button on a tab that is not shown cannot be clicked until its tab is chosen.
    EXPECT_THAT(outcome(callTesting("Click", {window, "cmdGo", ""})),
                StartsWith(std::string(AgentBusError::InvalidArgument)));
    // A tab widget counts as a control with entries, so the same Choose call switches pages by
    // title.
    ASSERT_EQ(outcome(callTesting("Choose", {window, "tabs", "Second"})), "ok");
    ASSERT_TRUE(waitFor([&] { return w.go->isVisible(); }));
    // The button is found by its caption without the "&" here, where the call above used its
    // object name.
    ASSERT_EQ(outcome(callTesting("Click", {window, "Go", ""})), "ok");
    ASSERT_TRUE(waitFor([&] { return goClicked; }));
    read = callTesting("Controls", {window});
    ASSERT_EQ(outcome(read), "ok");
    // Each line gives the object name followed by the class in brackets.
    EXPECT_TRUE(qdbus_cast<QStringList>(read.arguments().value(0))
                    .contains(QStringLiteral("chkBox (QCheckBox)")));

    // The call only asks for the close; the window disappears after the reply, hence the wait.
    ASSERT_EQ(outcome(callTesting("CloseWindow", {window})), "ok");
    EXPECT_TRUE(waitFor([&] { return !w.isVisible(); }));
}

// The icons are found as the character service leaves them: children of a window, named
// "trayIcon", with the character's ID; a plain icon with a plain menu stands in here.
TEST_F(TestModeBus, TrayIconsAreListedClickedAndTheirMenusReadAndChosenFrom) {
    QWidget window;
    QSystemTrayIcon icon(&window);
    icon.setObjectName(QStringLiteral("trayIcon"));
    // This property links an icon to its character, and the calls below find the icon by it.
    icon.setProperty("characterId", QStringLiteral("AgentA"));
    icon.setToolTip(QStringLiteral("Wick"));
    QMenu menu;
    int opened = 0;
    // Counts how often the menu announces that it is about to open, the moment at which a program
    // can fill it in.
    QObject::connect(&menu, &QMenu::aboutToShow, [&] { ++opened; });
    QAction *joke = menu.addAction(QStringLiteral("Tell a &Joke"));
    // The two named entries carry their names differently: this one in its data, menuHide as its
    // object name. Both turn up in the name field of the list.
    joke->setData(QStringLiteral("TellJoke"));
    menu.addSeparator();
    menu.addAction(QStringLiteral("&Greyed"))->setEnabled(false);
    QAction *hide = menu.addAction(QStringLiteral("&Hide"));
    hide->setObjectName(QStringLiteral("menuHide"));
    icon.setContextMenu(&menu);
    QSignalSpy jokes(joke, &QAction::triggered);
    QSignalSpy hides(hide, &QAction::triggered);
    QSignalSpy clicks(&icon, &QSystemTrayIcon::activated);

    const QDBusMessage listed = callTesting("TrayIcons");
    ASSERT_EQ(outcome(listed), "ok");
    const QVariantMap icons = qdbus_cast<QVariantMap>(listed.arguments().value(0));
    ASSERT_EQ(icons.keys(), QStringList{"AgentA"});
    // The values of the outer map are maps themselves and arrive still packed, so each one needs a
    // cast of its own.
    const QVariantMap a = qdbus_cast<QVariantMap>(icons.value("AgentA"));
    EXPECT_EQ(a.value("toolTip").toString(), QStringLiteral("Wick"));
    // Says whether the character is on screen, not the icon. It is true because SetUp showed
    // AgentA; iconSet is false because the icon was given no picture.
    EXPECT_TRUE(a.value("characterVisible").toBool());
    EXPECT_FALSE(a.value("iconSet").toBool());

    const QDBusMessage read = callTesting("TrayMenu", {"AgentA"});
    ASSERT_EQ(outcome(read), "ok");
    EXPECT_EQ(opened, 1) << "the menu is made up as when it opens";
    QStringList entries;
    for (const BusCommandEntry &e : qdbus_cast<QList<BusCommandEntry>>(read.arguments().value(0)))
        entries.append(e.name + u'|' + e.caption + (e.enabled ? "" : "|off"));
    // Each entry reads name, caption and then "off" when disabled. The separator has "-" for a
    // name and no caption, and Greyed, which was given no name, starts with an empty one.
    EXPECT_EQ(entries, (QStringList{"TellJoke|Tell a Joke", "-|", "|Greyed|off", "menuHide|Hide"}));

    // An entry can be chosen by its caption without the "&", as here, or by its name, as in the
    // next call.
    EXPECT_EQ(outcome(callTesting("TrayChoose", {"AgentA", "Tell a Joke"})), "ok");
    EXPECT_EQ(outcome(callTesting("TrayChoose", {"AgentA", "menuHide"})), "ok");
    // A disabled entry is found but refused, which is a different error from the one for an entry
    // that does not exist.
    EXPECT_THAT(outcome(callTesting("TrayChoose", {"AgentA", "Greyed"})),
                StartsWith(std::string(AgentBusError::InvalidArgument) + ": "));
    EXPECT_THAT(outcome(callTesting("TrayChoose", {"AgentA", "Nothing"})),
                StartsWith(std::string(AgentBusError::NoSuchControl) + ": "));
    // AgentB is loaded, but no icon carries its ID, and for the tray calls that makes it an
    // unknown character.
    EXPECT_THAT(outcome(callTesting("TrayClick", {"AgentB"})),
                StartsWith(std::string(AgentBusError::UnknownCharacter) + ": "));
    EXPECT_EQ(outcome(callTesting("TrayClick", {"AgentA"})), "ok");
    // Chosen and clicked after the reply.
    ASSERT_TRUE(
        waitFor([&] { return jokes.count() == 1 && hides.count() == 1 && clicks.count() == 1; }));
    // Trigger is the reason Qt gives for a plain click, as opposed to a double click or a request
    // for the context menu.
    EXPECT_EQ(clicks.at(0).at(0).value<QSystemTrayIcon::ActivationReason>(),
              QSystemTrayIcon::Trigger);
}

TEST_F(TestModeBus, ScreenshotsGoToAnAbsolutePngPath) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // A relative path is refused first; the next call has an absolute path but the wrong ending.
    // Either fault alone is enough.
    EXPECT_THAT(outcome(callTesting("Screenshot", {"shot.png"})),
                StartsWith(std::string(AgentBusError::InvalidArgument)));
    EXPECT_THAT(outcome(callTesting("Screenshot", {dir.filePath("shot.txt")})),
                StartsWith(std::string(AgentBusError::InvalidArgument)));
    const QString path = dir.filePath(QStringLiteral("shot.png"));
    ASSERT_EQ(outcome(callTesting("Screenshot", {path})), "ok");
    // Read straight after the reply, so the file must be complete before the call returns.
    const QImage image(path);
    EXPECT_FALSE(image.isNull());
    // The picture is in device pixels while the screen reports its size in logical ones. A screen
    // of 800 by 600 with a ratio of 2 would give 1600 by 1200.
    EXPECT_EQ(image.size(), QGuiApplication::primaryScreen()->size() *
                                QGuiApplication::primaryScreen()->devicePixelRatio());
}

} // namespace
} // namespace tw::test
