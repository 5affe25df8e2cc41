// SPDX-License-Identifier: GPL-3.0-or-later
// The first start of the real program on a fresh home: the new user wizard, the main agent's
// welcome on the screen, and the refusal of a second copy.
#include "tests/e2e/ProgramTest.h"
#include "tests/e2e/ScreenProbe.h"
#include "tests/e2e/Waiting.h"
#include "tests/e2e/XServer.h"
#include "tests/support/QtPrinters.h"

#include <QFileInfo>
#include <gmock/gmock.h>

#include <optional>

namespace tw::e2e {
namespace {

using ::testing::HasSubstr;

const QString Wizard = QStringLiteral("frmNewUser");

std::optional<BusWindow> find(const QList<BusWindow> &windows, const QString &objectName) {
    for (const BusWindow &w : windows)
        if (w.objectName == objectName)
            return w;
    return std::nullopt;
}

class StartupTest : public ProgramTest {
protected:
    // Waits until the wizard shows text (its visible labels grow page by page).
    void waitForWizardText(const QString &text) {
        std::optional<BusWindow> wizard;
        const bool shown = waitUntil(
            [&] {
                wizard = find(agent->windows(), Wizard);
                return wizard && wizard->text.contains(text);
            },
            15000);
        ASSERT_TRUE(shown) << "the wizard does not show \"" << text.toStdString()
                           << "\"; it shows:\n"
                           << (wizard ? wizard->text.toStdString() : std::string("no wizard"));
    }
};

TEST_F(StartupTest, FreshHomeRunsTheWizardThenWelcomesTheUserAndRefusesASecondCopy) {
    startProgram();

    // The wizard, page by page, as the user goes through it.
    ASSERT_NO_FATAL_FAILURE(
        waitForWizardText(QStringLiteral("Welcome to Tumblewick! Since this is your first time")));
    const QList<BusWindow> first = agent->windows();
    EXPECT_EQ(find(first, Wizard)->title, QStringLiteral("New User Set-Up Wizard"));
    EXPECT_TRUE(find(first, QStringLiteral("frmLoad"))) << "no splash behind the wizard";
    agent->answerDialog(Wizard, QStringLiteral("Command1"));
    ASSERT_NO_FATAL_FAILURE(waitForWizardText(QStringLiteral("Your First Name:")));
    agent->setDialogText(Wizard, QStringLiteral("Text1"), QStringLiteral("Ann"));
    agent->answerDialog(Wizard, QStringLiteral("Command2"));
    ASSERT_NO_FATAL_FAILURE(waitForWizardText(QStringLiteral("Helper Agent:")));
    // The program seeded its folder with the shipped characters; the user names them.
    const QString wick = session->programFolder() + QStringLiteral("/Chars/Wick.acs");
    const QString tumble = session->programFolder() + QStringLiteral("/Chars/Tumble.acs");
    ASSERT_TRUE(QFileInfo::exists(wick) && QFileInfo::exists(tumble))
        << "the program's folder was not seeded: " << session->programFolder().toStdString();
    agent->setDialogText(Wizard, QStringLiteral("Text3"), wick);
    agent->setDialogText(Wizard, QStringLiteral("Text4"), tumble);
    agent->answerDialog(Wizard, QStringLiteral("Command3"));
    ASSERT_NO_FATAL_FAILURE(waitForWizardText(QStringLiteral("Press Finish to start Tumblewick!")));
    agent->answerDialog(Wizard, QStringLiteral("Command6"));

    // The start-up run: the main agent alone on the desktop, welcoming the new user.
    const QVariantMap main = waitForMainAgentAtRest();
    const QList<BusWindow> windows = agent->windows();
    EXPECT_FALSE(find(windows, Wizard)) << "the wizard stays open after Finish";
    EXPECT_FALSE(find(windows, QStringLiteral("frmLoad"))) << "the splash stays after the start";
    EXPECT_FALSE(agent->state(QStringLiteral("AgentB")).value(QStringLiteral("visible")).toBool());
    const QString name = main.value(QStringLiteral("name")).toString();
    ASSERT_FALSE(name.isEmpty());
    const QStringList welcome{
        QStringLiteral("AgentA Speak Hello! Welcome to Tumblewick!"),
        QStringLiteral("AgentA Speak My name is ") + name + u'.',
        QStringLiteral("AgentA Speak If you need any help using Tumblewick right-click on me and "
                       "press 'Help' or just say 'Help'"),
    };
    const QStringList lines = agent->transcript();
    qsizetype at = -1;
    for (const QString &line : welcome) {
        const qsizetype next = lines.indexOf(line, at + 1);
        ASSERT_GT(next, at) << "missing or out of order: " << line.toStdString() << "\n"
                            << lines.join(u'\n').toStdString();
        at = next;
    }
    // The answers are stored and the user is no longer new.
    const QString settings = session->settingsText();
    EXPECT_THAT(settings.toStdString(), HasSubstr("\"BoxUsrName\"=\"Ann\""));
    EXPECT_THAT(settings.toStdString(), HasSubstr("\"NewUser\"=\"0\""));

    // What a person sees: the character drawn in its rectangle, nothing where no window is.
    const QRect rect(
        main.value(QStringLiteral("left")).toInt(), main.value(QStringLiteral("top")).toInt(),
        main.value(QStringLiteral("width")).toInt(), main.value(QStringLiteral("height")).toInt());
    ASSERT_FALSE(rect.isEmpty());
    const QImage shot = ScreenProbe::grab();
    ScreenProbe::keep(shot, QStringLiteral("first-start"));
    const int drawn = ScreenProbe::drawnPixels(shot.copy(rect));
    EXPECT_GT(drawn, rect.width() * rect.height() / 20)
        << "the main agent's rectangle " << rect.x() << "," << rect.y() << " " << rect.width()
        << "x" << rect.height() << " shows almost nothing";
    const QRect empty(QPoint(XServer::ScreenSize.width() - 200, XServer::ScreenSize.height() - 200),
                      QSize(200, 200));
    EXPECT_EQ(ScreenProbe::drawnPixels(shot.copy(empty)), 0);

    // A second copy on the same desktop is refused with the notice, then ends.
    ProgramUnderTest second(*session, QStringLiteral("tumblewick-second"));
    AgentClient secondClient(session->bus(), second.uniqueName());
    std::optional<BusWindow> notice;
    const bool noticed = waitUntil(
        [&] {
            try {
                for (const BusWindow &w : secondClient.dialogs())
                    if (w.className == u"QMessageBox")
                        notice = w;
            } catch (const HarnessError &) {
                // Its objects are not published yet.
            }
            return notice.has_value() || !second.running();
        },
        20000);
    ASSERT_TRUE(noticed && notice) << "the second copy showed no notice ("
                                   << second.endDescription().toStdString() << "); its output:\n"
                                   << second.log().toStdString();
    // The three lines of the notice, each on a line of its own.
    EXPECT_EQ(notice->text.split(u'\n'),
              (QStringList{QStringLiteral("You cannot run multiple copies of Tumblewick at once."),
                           QStringLiteral("Please close down the old copy and try again."),
                           QStringLiteral("If you cannot close the old version down please press "
                                          "CTRL+ALT+DELETE and select Tumblewick from the menu, "
                                          "then click on 'End Task'.")}));
    EXPECT_EQ(notice->title, QStringLiteral("Tumblewick"));
    EXPECT_EQ(notice->buttons, QStringList{QStringLiteral("OK")});
    secondClient.answerDialog(notice->objectName.isEmpty() ? notice->title : notice->objectName,
                              QStringLiteral("OK"));
    EXPECT_TRUE(second.waitForExit(10000)) << "the refused copy keeps running";

    // The first copy runs on untouched.
    EXPECT_TRUE(program->running());
    EXPECT_TRUE(agent->state(QStringLiteral("AgentA")).value(QStringLiteral("visible")).toBool());
}

} // namespace
} // namespace tw::e2e
