// SPDX-License-Identifier: GPL-3.0-or-later
// The data windows in the running program, reached as a user reaches them: a contact typed into
// the address book window is read out by the helper agent, and an application added in the
// applications window starts when its voice command is spoken.
#include "host/records/TableFileWriter.h"
#include "tests/e2e/ProgramTest.h"
#include "tests/e2e/Waiting.h"
#include "tests/support/FliteRecording.h"
#include "tests/support/QtPrinters.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>

namespace tw::e2e {
namespace {

const QString Main = QStringLiteral("AgentA");
const QString Helper = QStringLiteral("AgentB");

class DataWindowsTest : public ProgramTest {
protected:
    void click(const QString &window, const QString &control) { agent->click(window, control); }
    QVariantMap readControl(const QString &window, const QString &control) {
        return agent->readControl(window, control);
    }
    // Waits until the control reads back as wanted.
    bool waitForControl(const QString &window, const QString &control, const QString &key,
                        const QVariant &value) {
        return waitUntil([&] { return readControl(window, control).value(key) == value; }, 10000);
    }
    bool isOpen(const QString &name) {
        for (const BusWindow &w : agent->windows())
            if (w.objectName == name)
                return true;
        return false;
    }
    bool waitForWindow(const QString &name) {
        return waitUntil([&] { return isOpen(name); }, 10000);
    }
    // Types each text into the field of that index, as a user types.
    void fill(const QString &window, const QStringList &texts) {
        for (int i = 0; i < texts.size(); ++i)
            agent->setDialogText(window, QStringLiteral("txtFields_%1").arg(i), texts[i]);
    }
    // Adds a row in the data window from the main agent's menu entry, the way a user does.
    void addRow(const QString &menuEntry, const QString &window, const QStringList &texts,
                const QString &listed) {
        agent->choose(Main, menuEntry);
        ASSERT_TRUE(waitForWindow(window)) << describe(agent->windows()).toStdString();
        click(window, QStringLiteral("cmdAdd"));
        ASSERT_TRUE(
            waitForControl(window, QStringLiteral("cmdOK"), QStringLiteral("visible"), true));
        fill(window, texts);
        click(window, QStringLiteral("cmdOK"));
        ASSERT_TRUE(waitUntil(
            [&] {
                return readControl(window, QStringLiteral("List1"))
                    .value(QStringLiteral("entries"))
                    .toStringList()
                    .contains(listed);
            },
            10000))
            << readControl(window, QStringLiteral("List1"))
                   .value(QStringLiteral("entries"))
                   .toStringList()
                   .join(u',')
                   .toStdString();
        EXPECT_FALSE(readControl(window, QStringLiteral("cmdOK")).value("visible").toBool());
    }

    // 16 kHz mono speech of text in flite's voice, or empty when flite or sox is missing.
    QString say(const QString &text) {
        return test::fliteRecording(text,
                                    QDir(session->root()).filePath(QStringLiteral("said.wav")));
    }
};

TEST_F(DataWindowsTest, AContactTypedIntoTheAddressBookIsReadOutByTheHelper) {
    startReturningUser();
    const QString book = QStringLiteral("frmContacts");
    ASSERT_NO_FATAL_FAILURE(addRow(QStringLiteral("Contacts"), book,
                                   {"Ann", "Lee", "12 Mill Lane", "Brookfield", "Wisconsin",
                                    "530051234", "555-0100", "ann@example.org"},
                                   QStringLiteral("Ann Lee")));
    // Typing stops at two and five characters.
    const QVariantMap zip = readControl(book, QStringLiteral("txtFields_5"));
    EXPECT_EQ(zip.value(QStringLiteral("maxLength")).toInt(), 5);

    agent->choose(Main, QStringLiteral("Address Book"));
    ASSERT_TRUE(waitUntil(
        [&] {
            for (const BusCommandEntry &entry : agent->commands(Helper))
                if (entry.name == u"Ann Lee")
                    return true;
            return false;
        },
        20000));
    agent->choose(Helper, QStringLiteral("Ann Lee"));
    const QStringList transcript =
        waitForLine(QStringLiteral("AgentB Speak 12 Mill Lane Brookfield, Wi 53005"), 60000);
    EXPECT_TRUE(transcript.contains(QStringLiteral("AgentB Speak Information for: Ann Lee")))
        << agent->transcript().join(u'\n').toStdString();
}

TEST_F(DataWindowsTest, AnApplicationAddedInTheWindowStartsOnItsSpokenCommand) {
    const QString recording = say(QStringLiteral("open notebook"));
    if (recording.isEmpty())
        GTEST_SKIP() << "needs flite and sox";
    startReturningUser();
    const QString marker = QDir(session->root()).filePath(QStringLiteral("notebook-started"));
    ASSERT_NO_FATAL_FAILURE(addRow(QStringLiteral("AppsWindow"), QStringLiteral("frmApps"),
                                   {"Notebook", "/usr/bin/touch " + marker, "Open Notebook"},
                                   QStringLiteral("Notebook")));
    // The menu was rebuilt at once with the new voice command.
    ASSERT_TRUE(waitUntil(
        [&] {
            for (const BusCommandEntry &entry : agent->commands(Main))
                if (entry.name == u"Notebook")
                    return entry.voice == u"Open Notebook";
            return false;
        },
        10000));

    // The recognizer loads in the background after the start; until then a recording is refused.
    QDBusMessage heard;
    ASSERT_TRUE(waitUntil(
        [&] {
            heard = agent->call(AgentClient::Object::Testing, QStringLiteral("Hear"), {recording});
            return heard.type() == QDBusMessage::ReplyMessage;
        },
        30000))
        << heard.errorMessage().toStdString();
    EXPECT_TRUE(waitUntil([&] { return QFile::exists(marker); }, 30000))
        << agent->signalLines().join(u'\n').toStdString();
    EXPECT_TRUE(agent->signalLines().contains(QStringLiteral("Command AgentA Notebook")))
        << agent->signalLines().join(u'\n').toStdString();
}

TEST_F(DataWindowsTest,
       AnEntryTheCharacterRefusesAtStartIsReportedAndMendedInTheApplicationsWindow) {
    // An application list whose second entry has a voice command that is no grammar.
    ASSERT_TRUE(QDir().mkpath(session->programFolder()));
    writeTableFile(
        QDir(session->programFolder()).filePath(QStringLiteral("Applications.mdb")),
        QStringLiteral("Applications"), {"Application Name", "Path", "Voice"},
        {{"Editor", "/usr/bin/true", "Editor"}, {"Broken", "/usr/bin/true", "(Broken|"}});
    session->writeSettings(
        {{QStringLiteral("NewUser"), QStringLiteral("0")},
         {QStringLiteral("BoxUsrName"), QStringLiteral("Ann")},
         {QStringLiteral("Pth1Agent"), shippedCharacter(QStringLiteral("Wick"))},
         {QStringLiteral("Pth2Agent"), shippedCharacter(QStringLiteral("Tumble"))}});
    startProgram();

    // The start-up reports the refusal in a message box, then shows the applications window.
    std::optional<BusWindow> report;
    ASSERT_TRUE(waitUntil(
        [&] {
            for (const BusWindow &w : agent->dialogs())
                if (w.text.contains(QStringLiteral("Broken")))
                    report = w;
            return report.has_value();
        },
        30000))
        << describe(agent->dialogs()).toStdString();
    EXPECT_EQ(report->title, QStringLiteral("Tumblewick"));
    agent->answerDialog(report->title, QStringLiteral("OK"));
    const QString window = QStringLiteral("frmApps");
    ASSERT_TRUE(waitForWindow(window)) << describe(agent->windows()).toStdString();
    EXPECT_EQ(readControl(window, QStringLiteral("List1")).value("entries").toStringList(),
              (QStringList{"Editor", "Broken"}));
    waitForMainAgentAtRest();
    const auto names = [&] {
        QStringList list;
        for (const BusCommandEntry &entry : agent->commands(Main))
            list << entry.name;
        return list;
    };
    EXPECT_TRUE(names().contains(QStringLiteral("Editor")));
    EXPECT_FALSE(names().contains(QStringLiteral("Broken")));
    EXPECT_TRUE(names().endsWith(QStringLiteral("Quit")));

    // Mended in the window, the entry joins the menu.
    agent->chooseEntry(window, QStringLiteral("List1"), QStringLiteral("Broken"));
    ASSERT_TRUE(waitForControl(window, QStringLiteral("cmdUpdate"), "enabled", true));
    click(window, QStringLiteral("cmdUpdate"));
    ASSERT_TRUE(waitForControl(window, QStringLiteral("cmdOK"), "visible", true));
    agent->setDialogText(window, QStringLiteral("txtFields_2"), QStringLiteral("Broken"));
    click(window, QStringLiteral("cmdOK"));
    EXPECT_TRUE(waitUntil(
        [&] {
            const QStringList list = names();
            return list.contains(QStringLiteral("Broken")) && list.endsWith(QStringLiteral("Quit"));
        },
        10000))
        << names().join(u',').toStdString();
}

TEST_F(DataWindowsTest, PlayAllActionsRunsUntilStopOrADoubleClickAndTheCloseBoxDestroysTheWindow) {
    startReturningUser();
    const QString window = QStringLiteral("frmAnimate");
    agent->choose(Main, QStringLiteral("Animate"));
    ASSERT_TRUE(waitForWindow(window)) << describe(agent->windows()).toStdString();
    click(window, QStringLiteral("Command11"));
    const QString intro = QStringLiteral("AgentA Speak I will now play each animation in order. To "
                                         "stop me, just double click on me.");
    ASSERT_FALSE(waitForLine(intro, 15000).isEmpty());
    const QVariantMap state = agent->state(Main);
    ASSERT_GT(state.value(QStringLiteral("queue")).toStringList().size(), 10);

    // Stop silences both characters at once.
    click(window, QStringLiteral("cmdStop1"));
    EXPECT_TRUE(waitUntil(
        [&] { return agent->state(Main).value("queue").toStringList().isEmpty(); }, 10000))
        << agent->state(Main).value("queue").toStringList().join(u'\n').toStdString();

    // As its opening line says, a double-click on a character stops it too.
    click(window, QStringLiteral("Command11"));
    ASSERT_TRUE(waitUntil(
        [&] { return agent->state(Main).value("queue").toStringList().size() > 10; }, 10000));
    agent->dblClick(Main, centreOf(agent->state(Main)));
    EXPECT_TRUE(waitUntil(
        [&] { return agent->state(Main).value("queue").toStringList().size() <= 1; }, 10000))
        << agent->state(Main).value("queue").toStringList().join(u'\n').toStdString();

    // The close box destroys the window; the next Animate command makes it afresh.
    const QString box = QStringLiteral("ActAgentctCom");
    agent->setDialogText(window, box, QStringLiteral("Wave"));
    agent->closeWindow(window);
    ASSERT_TRUE(waitUntil([&] { return !isOpen(window); }, 10000));
    agent->choose(Main, QStringLiteral("Animate"));
    ASSERT_TRUE(waitForWindow(window));
    EXPECT_EQ(readControl(window, box).value(QStringLiteral("text")).toString(),
              QStringLiteral("--Select an Animation--"));
    EXPECT_TRUE(readControl(window, QStringLiteral("Option1")).value("checkState").toInt() == 1);
}

} // namespace
} // namespace tw::e2e
