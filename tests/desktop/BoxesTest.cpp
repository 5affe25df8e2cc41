// SPDX-License-Identifier: GPL-3.0-or-later
// Message and input boxes shown for real (offscreen) and answered as a person would.
#include "host/desktop/LinuxDesktop.h"

#include "tests/desktop/DesktopTestSupport.h"
#include "tests/support/QtPrinters.h"

#include <QAbstractButton>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>

namespace tw {
namespace {

using test::whenModalShows;

// Opens real message and input boxes through LinuxDesktop and answers them from inside the test.
// The calls block until the box is answered, so each test first hands whenModalShows a function
// that checks the box and then clicks, types or closes it, and only then makes the call whose
// result it compares. One table gives, for each button set, the Qt buttons that must appear and
// what closing the box must return. Both button tests walk that table and take the possible
// answers from messageAnswers.
struct ButtonsCase {
    MessageButtons buttons;
    QMessageBox::StandardButtons shown;
    std::optional<MessageAnswer> onClose; // nothing: the box cannot be closed
};

// Closing gives Cancel where the set has one, and OK where that is the only button.
// AbortRetryIgnore and YesNo offer neither, so closing has no answer to give and the box must
// stay.
const ButtonsCase buttonCases[] = {
    {MessageButtons::OK, QMessageBox::Ok, MessageAnswer::OK},
    {MessageButtons::OKCancel, QMessageBox::Ok | QMessageBox::Cancel, MessageAnswer::Cancel},
    {MessageButtons::AbortRetryIgnore,
     QMessageBox::Abort | QMessageBox::Retry | QMessageBox::Ignore, std::nullopt},
    {MessageButtons::YesNoCancel, QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel,
     MessageAnswer::Cancel},
    {MessageButtons::YesNo, QMessageBox::Yes | QMessageBox::No, std::nullopt},
    {MessageButtons::RetryCancel, QMessageBox::Retry | QMessageBox::Cancel, MessageAnswer::Cancel},
};

QMessageBox::StandardButton buttonFor(MessageAnswer answer) {
    // Without a default label, a compiler that checks enum switches can point out a new
    // MessageAnswer that has no case here.
    switch (answer) {
    case MessageAnswer::OK:
        return QMessageBox::Ok;
    case MessageAnswer::Cancel:
        return QMessageBox::Cancel;
    case MessageAnswer::Abort:
        return QMessageBox::Abort;
    case MessageAnswer::Retry:
        return QMessageBox::Retry;
    case MessageAnswer::Ignore:
        return QMessageBox::Ignore;
    case MessageAnswer::Yes:
        return QMessageBox::Yes;
    case MessageAnswer::No:
        return QMessageBox::No;
    }
    return QMessageBox::NoButton;
}

TEST(MessageBox, ShowsTheRequestedButtonsAndGivesThePressedOne) {
    LinuxDesktop desktop;
    for (const ButtonsCase &c : buttonCases) {
        for (const MessageAnswer answer : messageAnswers(c.buttons)) {
            SCOPED_TRACE(static_cast<int>(answer));
            // Only set up here; it runs while messageBox below is showing. Capturing by reference
            // works because c and answer outlive that call.
            whenModalShows<QMessageBox>([&](QMessageBox *box) {
                // Compares the whole set of flags, so a surplus button fails the test just as a
                // missing one does.
                EXPECT_EQ(box->standardButtons(), c.shown);
                EXPECT_EQ(box->windowTitle(), QStringLiteral("Asking"));
                box->button(buttonFor(answer))->click();
            });
            EXPECT_EQ(desktop.messageBox(QStringLiteral("Sure?"), c.buttons, MessageIcon::None,
                                         QStringLiteral("Asking")),
                      answer);
        }
    }
}

TEST(MessageBox, ClosingCountsAsCancelOrTheOnlyButtonAndIsRefusedOtherwise) {
    LinuxDesktop desktop;
    for (const ButtonsCase &c : buttonCases) {
        for (const bool byEscape : {false, true}) {
            SCOPED_TRACE(static_cast<int>(c.buttons));
            SCOPED_TRACE(byEscape ? "Escape" : "close");
            bool stayedOpen = false;
            whenModalShows<QMessageBox>([&](QMessageBox *box) {
                if (byEscape)
                    QTest::keyClick(box, Qt::Key_Escape);
                else
                    box->close();
                // Lets the event loop deal with the key or the close request before visibility is
                // read.
                QTest::qWait(20);
                stayedOpen = box->isVisible();
                // A box that refused to close still blocks messageBox, so without this click the
                // test would never go on. The last answer of the set is pressed, and the check
                // after the call expects that one.
                if (stayedOpen) // answer it, as the user must
                    box->button(buttonFor(messageAnswers(c.buttons).back()))->click();
            });
            const MessageAnswer answer = desktop.messageBox(QStringLiteral("Close me"), c.buttons);
            if (c.onClose) {
                EXPECT_FALSE(stayedOpen);
                EXPECT_EQ(answer, *c.onClose);
            } else {
                EXPECT_TRUE(stayedOpen);
                // Shows that the result comes from the button pressed afterwards and not from the
                // refused attempt to close.
                EXPECT_EQ(answer, messageAnswers(c.buttons).back());
            }
        }
    }
}

TEST(MessageBox, ShowsTheTextAsPlainTextWithCarriageReturnsAsLineBreaks) {
    LinuxDesktop desktop;
    const struct {
        MessageIcon icon;
        QMessageBox::Icon shown;
    } icons[] = {{MessageIcon::None, QMessageBox::NoIcon},
                 {MessageIcon::Critical, QMessageBox::Critical},
                 {MessageIcon::Question, QMessageBox::Question},
                 {MessageIcon::Exclamation, QMessageBox::Warning},
                 {MessageIcon::Information, QMessageBox::Information}};
    for (const auto &icon : icons) {
        whenModalShows<QMessageBox>([&](QMessageBox *box) {
            EXPECT_EQ(box->icon(), icon.shown);
            // A lone CR and a CR LF pair each become one line break. Turning every CR into LF by
            // itself would leave an empty line between Second and Third. The tags must stay in the
            // text as typed.
            EXPECT_EQ(box->text(), QStringLiteral("First <b>line</b>\nSecond\nThird"));
            EXPECT_EQ(box->textFormat(), Qt::PlainText);
            EXPECT_EQ(box->windowTitle(), SystemTitle); // no title given
            box->button(QMessageBox::Ok)->click();
        });
        desktop.messageBox(QStringLiteral("First <b>line</b>\rSecond\r\nThird"), MessageButtons::OK,
                           icon.icon);
    }
}

TEST(InputBox, GivesTheTypedTextOrNothingWhenCancelled) {
    LinuxDesktop desktop;
    whenModalShows<QInputDialog>([](QInputDialog *dialog) {
        EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Name"));
        EXPECT_EQ(dialog->labelText(), QStringLiteral("Your name?\nFirst name only"));
        EXPECT_EQ(dialog->textValue(), QStringLiteral("Bob"));
        auto *edit = dialog->findChild<QLineEdit *>();
        ASSERT_NE(edit, nullptr);
        // The field starts with Bob in it; selecting it all makes the typed text replace the
        // default and not join it.
        edit->selectAll();
        QTest::keyClicks(edit, QStringLiteral("Alice"));
        QTest::keyClick(edit, Qt::Key_Return);
    });
    EXPECT_EQ(desktop.inputBox(QStringLiteral("Your name?\rFirst name only"),
                               QStringLiteral("Name"), QStringLiteral("Bob")),
              std::optional<QString>(QStringLiteral("Alice")));

    // Cancelling must give no value at all, which a caller can tell from the empty text that an
    // accepted empty box gives further down. With no title passed, SystemTitle is shown, as in the
    // message box.
    whenModalShows<QInputDialog>([](QInputDialog *dialog) {
        EXPECT_EQ(dialog->windowTitle(), SystemTitle);
        QTest::keyClick(dialog, Qt::Key_Escape);
    });
    EXPECT_EQ(desktop.inputBox(QStringLiteral("Anything?")), std::nullopt);

    // Accepting the default text unchanged gives it; accepting an empty box gives empty text.
    for (const QString &start : {QStringLiteral("kept"), QString()}) {
        // Accepts without touching the field, so what comes back can only be the starting text,
        // once "kept" and once empty.
        whenModalShows<QInputDialog>([](QInputDialog *dialog) { dialog->accept(); });
        EXPECT_EQ(desktop.inputBox(QStringLiteral("Keep?"), QString(), start),
                  std::optional<QString>(start));
    }
}

} // namespace
} // namespace tw
