// SPDX-License-Identifier: GPL-3.0-or-later
// Keystrokes sent through XTest to windows of this test on its own Xvfb display.
#include "host/desktop/LinuxDesktop.h"

#include "src/platform/Failure.h"
#include "tests/support/QtPrinters.h"
#include "tests/support/XServerApplication.h"

#include <QDeadlineTimer>
#include <QDialog>
#include <QKeyEvent>
#include <QLineEdit>
#include <QTest>
#include <gtest/gtest.h>

namespace tw {
namespace {

// Sends keys through a private X server and checks what ordinary Qt widgets receive. One server
// and application serve the whole suite, and a test body runs only if they are ready. A test
// focuses its window, calls sendKeys and then polls for up to five seconds, since the events come
// back through the server and are handled only while Qt's event loop runs. Focus has to come first
// because sendKeys names no target window.
class Keystrokes : public testing::Test {
protected:
    static void SetUpTestSuite() {
        s_x = new test::XServerApplication("800x600x24", "desktop_keystroke_tests");
    }

    static void TearDownTestSuite() {
        delete s_x;
        s_x = nullptr;
    }

    void SetUp() override { ASSERT_TRUE(s_x->ready()); }

    // Shows the window and waits until it has the keyboard focus.
    static void focus(QWidget *window) {
        window->show();
        window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    }

    // Static because the suite-wide setup runs without a fixture object.
    static inline test::XServerApplication *s_x = nullptr;
};

TEST_F(Keystrokes, TypeIntoTheFocusedWindow) {
    LinuxDesktop desktop;
    QLineEdit edit;
    focus(&edit);
    // In the third row five steps left put the cursor before the H, Shift+x types X there, End
    // returns to the end, and the group adds a space and AB: "XHello AB". In "abc^a{DEL}z" Ctrl+A
    // selects everything, so only the z remains.
    const struct {
        const char *keys;
        const char *typed;
    } cases[] = {
        {"y", "y"},
        {"n", "n"},
        {"Hello{LEFT 5}+x{END} +(ab)", "XHello AB"},
        {"+ab", "Ab"}, // Shift is let go after its key
        {"Y!{{}{}}{+}{^}{%}{~}{(}{)}[]", "Y!{}+^%~()[]"},
        {"ab{BACKSPACE}c{HOME}{DELETE}", "c"},
        {"abc^a{DEL}z", "z"},
        {"\u00e9\u20ac\u00e9x", "\u00e9\u20ac\u00e9x"}, // no key carries these on a US layout
    };
    for (const auto &c : cases) {
        // Each row starts from empty text, as the same field serves them all.
        edit.clear();
        desktop.sendKeys(QString::fromUtf8(c.keys));
        const QString expected = QString::fromUtf8(c.typed);
        const QDeadlineTimer deadline(5000);
        while (edit.text() != expected && !deadline.hasExpired())
            QTest::qWait(10);
        EXPECT_EQ(edit.text(), expected) << c.keys;
    }
}

// Records the keys a window gets, with the modifiers held.
class KeyRecorder : public QWidget {
public:
    QList<QKeyCombination> keys;

protected:
    // Only presses are recorded, so releases do not show up in the list.
    void keyPressEvent(QKeyEvent *event) override { keys << event->keyCombination(); }
};

TEST_F(Keystrokes, NamedKeysArriveWithTheirModifiers) {
    LinuxDesktop desktop;
    KeyRecorder window;
    window.setFocusPolicy(Qt::StrongFocus);
    focus(&window);
    desktop.sendKeys(QStringLiteral("%{F4}^+{END}{ESCAPE}"));
    // A modifier's own press already carries that modifier. Escape must arrive with none, which
    // shows that Alt, Control and Shift were let go before it.
    const QList<QKeyCombination> expected{
        QKeyCombination(Qt::AltModifier, Qt::Key_Alt),
        QKeyCombination(Qt::AltModifier, Qt::Key_F4),
        QKeyCombination(Qt::ControlModifier, Qt::Key_Control),
        QKeyCombination(Qt::ControlModifier | Qt::ShiftModifier, Qt::Key_Shift),
        QKeyCombination(Qt::ControlModifier | Qt::ShiftModifier, Qt::Key_End),
        QKeyCombination(Qt::NoModifier, Qt::Key_Escape),
    };
    const QDeadlineTimer deadline(5000);
    while (window.keys.size() < expected.size() && !deadline.hasExpired())
        QTest::qWait(10);
    EXPECT_EQ(window.keys, expected);
}

TEST_F(Keystrokes, EscapeClosesTheActiveDialog) {
    LinuxDesktop desktop;
    QDialog dialog;
    focus(&dialog);
    desktop.sendKeys(QStringLiteral("{ESCAPE}"));
    const QDeadlineTimer deadline(5000);
    while (dialog.isVisible() && !deadline.hasExpired())
        QTest::qWait(10);
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(dialog.result(), QDialog::Rejected);
}

TEST_F(Keystrokes, MalformedKeystrokesRaiseBeforeAnyKeyIsSent) {
    LinuxDesktop desktop;
    QLineEdit edit;
    focus(&edit);
    // The part before the unknown name is valid, so this fails if keys are sent while the text is
    // still being parsed.
    EXPECT_THROW(desktop.sendKeys(QStringLiteral("abc{NOSUCHKEY}")), Failure);
    // Gives wrongly sent keys time to arrive; without it the field would be empty either way.
    QTest::qWait(100);
    EXPECT_EQ(edit.text(), QString());
}

} // namespace
} // namespace tw
