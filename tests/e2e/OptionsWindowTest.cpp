// SPDX-License-Identifier: GPL-3.0-or-later
// The settings and about windows of the real program and the character events a user causes:
// opened from the main agent's menu, filled in and confirmed through their controls; a
// double-click and a drag on the characters.
#include "tests/e2e/ProgramTest.h"
#include "tests/e2e/Waiting.h"
#include "tests/support/QtPrinters.h"

#include <QPoint>
#include <csignal>
#include <gmock/gmock.h>

#include <optional>

namespace tw::e2e {
namespace {

using ::testing::HasSubstr;

const QString Main = QStringLiteral("AgentA");
const QString Helper = QStringLiteral("AgentB");

// The index of the first line at or after from that starts with prefix, or -1.
qsizetype lineStarting(const QStringList &lines, const QString &prefix, qsizetype from = 0) {
    for (qsizetype i = from; i < lines.size(); ++i)
        if (lines[i].startsWith(prefix))
            return i;
    return -1;
}

const QString Options = QStringLiteral("frmOptions");
const QString About = QStringLiteral("frmAbout");

std::optional<BusWindow> find(const QList<BusWindow> &windows, const QString &objectName) {
    for (const BusWindow &w : windows)
        if (w.objectName == objectName)
            return w;
    return std::nullopt;
}

class OptionsWindowTest : public ProgramTest {
protected:
    // Waits until the window is shown (or hidden).
    bool waitForWindow(const QString &objectName, bool shown = true) {
        return waitUntil([&] { return find(agent->windows(), objectName).has_value() == shown; },
                         10000);
    }
    QString text(const QString &window, const QString &control) {
        return agent->readControl(window, control).value(QStringLiteral("text")).toString();
    }
};

TEST_F(OptionsWindowTest, OptionsAndAboutFromTheMenuStoreTheNameExplainAndClose) {
    startReturningUser();
    agent->choose(Main, QStringLiteral("Settings"));
    ASSERT_TRUE(waitForWindow(Options)) << describe(agent->windows());
    const BusWindow window = *find(agent->windows(), Options);
    EXPECT_EQ(window.title, QStringLiteral("Options"));
    EXPECT_EQ(text(Options, QStringLiteral("BoxUsrName")), QStringLiteral("Ann"));

    // The characters' tab names them; Select... opens the chooser in the shipped characters'
    // folder, which the program registered before the start-up read it.
    agent->chooseEntry(Options, QStringLiteral("SSTab1"), QStringLiteral("Character Settings"));
    ASSERT_TRUE(waitUntil([&] { return text(Options, QStringLiteral("Label9")) == u"Wick"; }, 5000))
        << text(Options, QStringLiteral("Label9"));
    EXPECT_EQ(text(Options, QStringLiteral("Label10")), QStringLiteral("Tumble"));
    agent->click(Options, QStringLiteral("Command5"));
    ASSERT_TRUE(waitForWindow(QStringLiteral("fileChooser"))) << describe(agent->windows());
    EXPECT_EQ(text(QStringLiteral("fileChooser"), QStringLiteral("lookInCombo")),
              session->programFolder() + QStringLiteral("/Chars"));
    agent->answerDialog(QStringLiteral("fileChooser"), QStringLiteral("Cancel"));
    ASSERT_TRUE(waitForWindow(QStringLiteral("fileChooser"), false));
    EXPECT_EQ(text(Options, QStringLiteral("Label9")), QStringLiteral("Wick"));

    // A new name, then OK: stored, and the main agent says so.
    agent->chooseEntry(Options, QStringLiteral("SSTab1"), QStringLiteral("General Settings"));
    ASSERT_TRUE(waitUntil(
        [&] {
            return agent->readControl(Options, QStringLiteral("BoxUsrName"))
                .value(QStringLiteral("visible"))
                .toBool();
        },
        5000));
    agent->setDialogText(Options, QStringLiteral("BoxUsrName"), QStringLiteral("Bea"));
    agent->click(Options, QStringLiteral("Command1"));
    EXPECT_FALSE(waitForLine(QStringLiteral("AgentA Speak Changes were successfully saved -> done"))
                     .isEmpty());
    EXPECT_THAT(session->settingsText().toStdString(), HasSubstr("\"BoxUsrName\"=\"Bea\""));
    EXPECT_TRUE(waitForWindow(Options, false)) << "OK hides the window";

    // The about window from the same menu.
    agent->choose(Main, QStringLiteral("About"));
    ASSERT_TRUE(waitForWindow(About)) << describe(agent->windows());
    EXPECT_EQ(find(agent->windows(), About)->title, QStringLiteral("About Tumblewick"));
    EXPECT_EQ(text(About, QStringLiteral("Label1")),
              QStringLiteral("Tumblewick 3.3f\n\rCreated by Farrowby\n\r") +
                  QStringLiteral("https://tumblewick.farrowby.org/"));
    agent->click(About, QStringLiteral("Command2"));
    EXPECT_TRUE(waitForWindow(About, false));

    // Shown again.
    agent->choose(Main, QStringLiteral("Settings"));
    ASSERT_TRUE(waitForWindow(Options));
    agent->chooseEntry(Options, QStringLiteral("SSTab1"), QStringLiteral("Character Settings"));
    ASSERT_TRUE(waitUntil(
        [&] {
            return agent->readControl(Options, QStringLiteral("ChkSavePosition"))
                .value(QStringLiteral("visible"))
                .toBool();
        },
        5000));
    // Shift+click explains "Save Position" and leaves it as it was.
    const auto checkState = [&](const QString &box) {
        return agent->readControl(Options, box).value(QStringLiteral("checkState")).toInt();
    };
    ASSERT_EQ(checkState(QStringLiteral("ChkSavePosition")), 0);
    agent->click(Options, QStringLiteral("ChkSavePosition"), QStringLiteral("Shift"));
    const QString explanation = QStringLiteral(
        "AgentA Speak This makes it so our positions are saved so when you start-up Tumblewick "
        "we appear in the same positions as the last time you used Tumblewick.");
    QStringList lines;
    EXPECT_TRUE(waitUntil(
        [&] {
            lines = agent->transcript();
            return lineStarting(lines, explanation) >= 0;
        },
        10000))
        << lines.join(u'\n');
    EXPECT_EQ(checkState(QStringLiteral("ChkSavePosition")), 0);

    // Its close box only hides it and stores where the characters stand.
    agent->closeWindow(Options);
    EXPECT_TRUE(waitForWindow(Options, false));
    const QVariantMap main = agent->state(Main);
    EXPECT_TRUE(waitUntil(
        [&] {
            return session->settingsText().contains(
                QStringLiteral("\"AgentALeft\"=\"%1\"")
                    .arg(main.value(QStringLiteral("left")).toInt()));
        },
        5000))
        << session->settingsText();

    EXPECT_TRUE(program->running());
}

TEST_F(OptionsWindowTest, DoubleClickResetsBothCharactersAndADragIsStored) {
    startReturningUser();

    // Both characters busy; a double-click on the main agent stops and resets both.
    const qulonglong speech = agent->speak(
        Main, QStringLiteral("This is a long sentence that the double-click will cut short, so "
                             "that the main agent stops talking before it reaches the end."));
    ASSERT_TRUE(waitUntil([&] { return agent->requestStatus(speech) == QStringLiteral("running"); },
                          10000));
    const qsizetype before = agent->transcript().size();
    ASSERT_NO_FATAL_FAILURE(agent->dblClick(Main, centreOf(agent->state(Main))));
    QStringList lines;
    const bool reset = waitUntil(
        [&] {
            lines = agent->transcript();
            const qsizetype main =
                lineStarting(lines, QStringLiteral("AgentA Play RestPose"), before);
            return main >= 0 &&
                   lineStarting(lines, QStringLiteral("AgentB Play RestPose"), before) >= 0;
        },
        10000);
    EXPECT_TRUE(reset) << lines.mid(before).join(u'\n');
    EXPECT_EQ(agent->requestStatus(speech), QStringLiteral("interrupted"));

    // A drag of the main agent stores where both stand.
    waitForMainAgentAtRest();
    const QVariantMap start = agent->state(Main);
    const QPoint from = centreOf(start);
    ASSERT_NO_FATAL_FAILURE(agent->drag(Main, from, from + QPoint(120, 60)));
    const int left = start.value(QStringLiteral("left")).toInt() + 120;
    const int top = start.value(QStringLiteral("top")).toInt() + 60;
    const QVariantMap helper = agent->state(Helper);
    const QStringList stored{
        QStringLiteral("\"AgentATop\"=\"%1\"").arg(top),
        QStringLiteral("\"AgentALeft\"=\"%1\"").arg(left),
        QStringLiteral("\"AgentBTop\"=\"%1\"").arg(helper.value(QStringLiteral("top")).toInt()),
        QStringLiteral("\"AgentBLeft\"=\"%1\"").arg(helper.value(QStringLiteral("left")).toInt()),
    };
    QString settings;
    const bool written = waitUntil(
        [&] {
            settings = session->settingsText();
            for (const QString &value : stored)
                if (!settings.contains(value))
                    return false;
            return true;
        },
        10000);
    EXPECT_TRUE(written) << "expected " << stored.join(u' ') << " in:\n" << settings;
    EXPECT_EQ(agent->state(Main).value(QStringLiteral("left")).toInt(), left);
}

// A settings file the user made read-only is left as it is, and the user hears once why the
// places of the characters are not kept, however many drags follow.
TEST_F(OptionsWindowTest, ReadOnlySettingsAreKeptAndTheUserIsToldOnce) {
    startReturningUser();
    waitForMainAgentAtRest();
    const QString file = session->registryDir() + QStringLiteral("/HKEY_CURRENT_USER.reg");
    const QString before = session->settingsText();
    ASSERT_TRUE(QFile::setPermissions(file, QFile::ReadOwner | QFile::ReadGroup));

    const QPoint from = centreOf(agent->state(Main));
    ASSERT_NO_FATAL_FAILURE(agent->drag(Main, from, from + QPoint(90, 40)));
    const auto told = [&] {
        QList<BusWindow> boxes;
        for (const BusWindow &box : agent->dialogs())
            if (box.text.contains(QStringLiteral("cannot save its settings")))
                boxes.append(box);
        return boxes;
    };
    ASSERT_TRUE(waitUntil([&] { return !told().isEmpty(); }, 10000))
        << "no message about the settings";
    ASSERT_NO_FATAL_FAILURE(agent->drag(Main, from + QPoint(90, 40), from));
    waitForMainAgentAtRest();
    const QList<BusWindow> boxes = told();
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_THAT(boxes[0].text.toStdString(), HasSubstr("HKEY_CURRENT_USER.reg is read-only."));
    EXPECT_EQ(session->settingsText(), before);
    EXPECT_EQ(QFileInfo(file).permissions() & QFile::WriteOwner, 0);
}

// A session manager ends programs with SIGTERM: the positions are stored as at the character
// service's own shutdown, and the program ends at once and cleanly.
TEST_F(OptionsWindowTest, TerminationStoresBothPositionsAndEndsTheProgram) {
    startReturningUser();
    const QDBusMessage moved =
        agent->call(AgentClient::Object::Agent, QStringLiteral("MoveTo"), {Main, 321, 123});
    ASSERT_NE(moved.type(), QDBusMessage::ErrorMessage) << moved.errorMessage();
    ASSERT_TRUE(waitUntil(
        [&] { return agent->state(Main).value(QStringLiteral("left")).toInt() == 321; }, 10000));
    const QVariantMap helper = agent->state(Helper);

    ASSERT_EQ(::kill(program->pid(), SIGTERM), 0);
    ASSERT_TRUE(program->waitForExit(10000)) << program->log();
    EXPECT_EQ(program->endDescription(), QStringLiteral("exited with 0"));
    const QString settings = session->settingsText();
    for (const QString &value :
         {QStringLiteral("\"AgentATop\"=\"123\""), QStringLiteral("\"AgentALeft\"=\"321\""),
          QStringLiteral("\"AgentBTop\"=\"%1\"").arg(helper.value("top").toInt()),
          QStringLiteral("\"AgentBLeft\"=\"%1\"").arg(helper.value("left").toInt())})
        EXPECT_TRUE(settings.contains(value)) << value.toStdString() << " not in:\n"
                                              << settings.toStdString();
}

} // namespace
} // namespace tw::e2e
