// SPDX-License-Identifier: GPL-3.0-or-later
// The running program's characters driven through the session bus as another program would:
// speech with its balloon and sound, the main agent's menu, and a command scene of both
// characters.
#include "tests/e2e/ProgramTest.h"
#include "tests/e2e/ScreenProbe.h"
#include "tests/e2e/SoundRecorder.h"
#include "tests/e2e/Waiting.h"
#include "tests/support/QtPrinters.h"

#include <QProcess>

#include <gmock/gmock.h>

#include <optional>

namespace tw::e2e {
namespace {

using ::testing::AnyOf;
using ::testing::ElementsAreArray;
using ::testing::HasSubstr;

const QString Main = QStringLiteral("AgentA");
const QString Helper = QStringLiteral("AgentB");

QRect rectOf(const QVariantMap &state) {
    return {state.value(QStringLiteral("left")).toInt(), state.value(QStringLiteral("top")).toInt(),
            state.value(QStringLiteral("width")).toInt(),
            state.value(QStringLiteral("height")).toInt()};
}

// Drawn pixels on the whole screen outside rect.
int drawnOutside(const QImage &screen, const QRect &rect) {
    QImage masked = screen.copy();
    for (int y = rect.top(); y <= rect.bottom() && y < masked.height(); ++y)
        for (int x = rect.left(); x <= rect.right() && x < masked.width(); ++x)
            masked.setPixel(x, y, qRgb(0, 0, 0));
    return ScreenProbe::drawnPixels(masked);
}

using CharacterTest = ProgramTest;

TEST_F(CharacterTest, SpeakShowsTheBalloonPlaysTheSpeechAndTellsItsEnd) {
    startReturningUser();
    const QRect mainRect = rectOf(agent->state(Main));
    const int drawnBefore = drawnOutside(ScreenProbe::grab(), mainRect);

    std::optional<SoundRecorder> recorder;
    if (!session->soundServer().isEmpty()) {
        recorder.emplace(*session);
        ASSERT_TRUE(waitUntil(
            [&] {
                recorder->poll();
                return recorder->recordedBytes() > 0;
            },
            10000))
            << "the null sink's monitor records nothing";
    }

    const QString text = QStringLiteral("Hello from another program, with a balloon.");
    const qulonglong request = agent->speak(Main, text);
    QVariantMap state;
    const bool balloon = waitUntil(
        [&] {
            if (recorder)
                recorder->poll();
            state = agent->state(Main);
            return state.value(QStringLiteral("balloonVisible")).toBool() &&
                   state.value(QStringLiteral("balloonText")).toString() == text;
        },
        15000);
    ASSERT_TRUE(balloon) << "balloon: "
                         << state.value(QStringLiteral("balloonText")).toString().toStdString();
    // The balloon is a window of its own beside the character; it reaches the screen a moment
    // after the character's state has it.
    QImage during;
    const bool onScreen = waitUntil(
        [&] {
            if (recorder)
                recorder->poll();
            during = ScreenProbe::grab();
            return drawnOutside(during, mainRect) > drawnBefore + 1000;
        },
        5000);
    ScreenProbe::keep(during, QStringLiteral("speak-balloon"));
    EXPECT_TRUE(onScreen) << "no balloon on the screen beside the main agent";

    ASSERT_TRUE(waitUntil(
        [&] {
            if (recorder)
                recorder->poll();
            return agent->finishedStatus(request).has_value();
        },
        30000))
        << "no RequestFinished for request " << request;
    EXPECT_EQ(*agent->finishedStatus(request), QStringLiteral("done"));
    EXPECT_EQ(agent->requestStatus(request), QStringLiteral("done"));
    EXPECT_TRUE(agent->transcript().contains(QStringLiteral("AgentA Speak ") + text +
                                             QStringLiteral(" -> done")));
    // The speech came from the speech module, found where the build put it.
    EXPECT_FALSE(program->log().contains(QStringLiteral("voice commands are off")))
        << program->log().toStdString();
    if (recorder) {
        recorder->poll(200);
        EXPECT_TRUE(recorder->heard())
            << "the speech never reached the sound server (peak " << recorder->peak() << ")";
    } else {
        std::printf("[ note     ] the speech's sound was not checked: %s\n",
                    qPrintable(session->soundUnavailableReason()));
    }
}

TEST_F(CharacterTest, TellJokeFromTheMenuAlternatesTheFourLinesBetweenBothCharacters) {
    startReturningUser();
    ASSERT_FALSE(agent->state(Helper).value(QStringLiteral("visible")).toBool());

    agent->choose(Main, QStringLiteral("TellJoke"));

    const QStringList lines{
        QStringLiteral("AgentA Speak Why did the chicken cross the road?"),
        QStringLiteral("AgentB Speak I don't know. Why did the chicken cross the road?"),
        QStringLiteral("AgentA Speak To get to the other side."),
        QStringLiteral("AgentB Speak I never should have asked"),
    };
    // The helper was shown for the joke, so it leaves again after its last line.
    QStringList transcript;
    const bool over = waitUntil(
        [&] {
            transcript = agent->transcript();
            return transcript.contains(lines.last() + QStringLiteral(" -> done")) &&
                   !agent->state(Helper).value(QStringLiteral("visible")).toBool();
        },
        90000);
    ASSERT_TRUE(over) << transcript.join(u'\n').toStdString();

    // Each line starts only once the other character's line before it has finished.
    qsizetype previousEnd = -1;
    for (const QString &line : lines) {
        const qsizetype start = transcript.indexOf(line);
        const qsizetype end = transcript.indexOf(line + QStringLiteral(" -> done"));
        ASSERT_GE(start, 0) << "never started: " << line.toStdString();
        ASSERT_GT(end, start) << "never finished: " << line.toStdString();
        EXPECT_GT(start, previousEnd) << line.toStdString() << " overlaps the line before\n"
                                      << transcript.join(u'\n').toStdString();
        previousEnd = end;
    }
    const qsizetype helperShown = transcript.indexOf(QStringLiteral("AgentB Show"));
    EXPECT_GE(helperShown, 0);
    EXPECT_LT(helperShown, transcript.indexOf(lines[1]));
    // The main agent was already out, so it stays.
    EXPECT_TRUE(agent->state(Main).value(QStringLiteral("visible")).toBool());
}

TEST_F(CharacterTest, ChoosingAMenuEntryRaisesTheCommandAndTheProgramAnswersIt) {
    startReturningUser();

    // The pop-up menu as the user sees it; the other entries are for the voice only.
    QStringList menu;
    std::optional<BusCommandEntry> joke;
    for (const BusCommandEntry &entry : agent->commands(Main)) {
        if (entry.visible)
            menu.append(entry.caption);
        if (entry.name == u"TellJoke")
            joke = entry;
    }
    EXPECT_THAT(menu, ElementsAreArray({"About Tumblewick", "Tumblewick Help", " ",
                                        "Tumblewick &Options...", "Edit &Address Book...",
                                        "Edit &Applications...", " ", "&Quit Tumblewick"}));
    ASSERT_TRUE(joke);
    EXPECT_TRUE(joke->enabled);
    EXPECT_EQ(joke->voice, QStringLiteral("(Tell [a] Joke|Joke)"));

    const qsizetype before = agent->transcript().size();
    agent->choose(Main, QStringLiteral("ThanksA"));
    ASSERT_TRUE(waitUntil(
        [&] { return agent->signalLines().contains(QStringLiteral("Command AgentA ThanksA")); },
        15000))
        << agent->signalLines().join(u'\n').toStdString();

    // The program's handler answers: the main agent thanks the user one of its ways.
    QString spoken;
    ASSERT_TRUE(waitUntil(
        [&] {
            const QStringList lines = agent->transcript().mid(before);
            for (const QString &line : lines)
                if (line.startsWith(QStringLiteral("AgentA Speak ")) &&
                    !line.contains(QStringLiteral(" -> ")))
                    spoken = line.mid(13);
            return !spoken.isEmpty();
        },
        15000));
    EXPECT_THAT(spoken.toStdString(),
                AnyOf(HasSubstr("Thank You!"), HasSubstr("I am much better than"),
                      HasSubstr("Thank you! I am pleased to be your master.")));

    // A disabled entry cannot be chosen, and nothing is raised for it.
    const QDBusMessage refused = agent->call(AgentClient::Object::Agent, QStringLiteral("Choose"),
                                             {Main, QStringLiteral("space")});
    EXPECT_EQ(refused.errorName(), QString::fromLatin1(AgentBusError::CommandDisabled));
    pause(300);
    EXPECT_FALSE(agent->signalLines().contains(QStringLiteral("Command AgentA space")));
}

// `tumblewick --command NAME` from a terminal: refused plainly while no program runs, then handed
// to the running program's main character, which answers it.
TEST_F(CharacterTest, TheCommandLineHandsACommandToTheRunningProgram) {
    const auto sendCommand = [&](const QString &name, QString *output) {
        QProcess process;
        process.setEnvironment(session->environment());
        process.setProcessChannelMode(QProcess::MergedChannels);
        process.start(programPath(), {QStringLiteral("--command"), name});
        if (!process.waitForFinished(30000))
            return -1;
        *output = QString::fromLocal8Bit(process.readAll());
        return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    };
    QString output;
    EXPECT_EQ(sendCommand(QStringLiteral("ThanksA"), &output), 1);
    // Its first line is what the user reads; Qt's D-Bus may add warnings of its own after it.
    EXPECT_EQ(output.section(u'\n', 0, 0), QStringLiteral("tumblewick: Tumblewick is not running."))
        << output.toStdString();

    startReturningUser();
    const qsizetype before = agent->transcript().size();
    EXPECT_EQ(sendCommand(QStringLiteral("ThanksA"), &output), 0) << output.toStdString();
    ASSERT_TRUE(waitUntil(
        [&] { return agent->signalLines().contains(QStringLiteral("Command AgentA ThanksA")); },
        15000))
        << agent->signalLines().join(u'\n').toStdString();
    EXPECT_TRUE(waitUntil(
        [&] {
            for (const QString &line : agent->transcript().mid(before))
                if (line.startsWith(QStringLiteral("AgentA Speak ")))
                    return true;
            return false;
        },
        15000));
}

// The icons in the notification area, reached directly (Xvfb has no panel): a character hidden
// from its menu comes back with a click on its icon, and the icon's menu is the character's.
TEST_F(CharacterTest, AHiddenCharacterComesBackFromItsIconWhoseMenuIsTheCharacters) {
    startReturningUser();
    const QMap<QString, QVariantMap> icons = agent->trayIcons();
    ASSERT_TRUE(icons.contains(Main)) << icons.keys().join(u' ').toStdString();
    EXPECT_TRUE(icons.contains(Helper));
    EXPECT_EQ(icons[Main].value(QStringLiteral("toolTip")).toString(),
              agent->state(Main).value(QStringLiteral("name")).toString());
    EXPECT_TRUE(icons[Main].value(QStringLiteral("iconSet")).toBool());
    EXPECT_TRUE(icons[Main].value(QStringLiteral("characterVisible")).toBool());

    // The same entries as the character's menu, then the platform's own.
    QStringList listed;
    QString aboutName;
    for (const BusCommandEntry &entry : agent->commands(Main)) {
        if (entry.visible && !entry.caption.trimmed().isEmpty())
            listed.append(QString(entry.caption).remove(u'&'));
        if (entry.caption == u"About Tumblewick")
            aboutName = entry.name;
    }
    QStringList inMenu;
    for (const BusCommandEntry &entry : agent->trayMenu(Main))
        if (entry.name != u"-" && entry.name != u"menuTitle")
            inMenu.append(entry.caption);
    listed << QStringLiteral("Hide") << QStringLiteral("Advanced Character Options...");
    EXPECT_EQ(inMenu, listed);

    // A choice from the icon's menu is the choice from the character's menu.
    ASSERT_FALSE(aboutName.isEmpty());
    agent->trayChoose(Main, QStringLiteral("About Tumblewick"));
    const QString command = QStringLiteral("Command AgentA ") + aboutName;
    ASSERT_TRUE(waitUntil([&] { return agent->signalLines().contains(command); }, 15000))
        << agent->signalLines().join(u'\n').toStdString();
    ASSERT_TRUE(waitUntil(
        [&] {
            for (const BusWindow &w : agent->windows())
                if (w.title == u"About Tumblewick")
                    return true;
            return false;
        },
        15000))
        << describe(agent->windows()).toStdString();
    agent->closeWindow(QStringLiteral("About Tumblewick"));

    agent->hideFromMenu(Main);
    ASSERT_TRUE(waitUntil(
        [&] { return !agent->state(Main).value(QStringLiteral("visible")).toBool(); }, 15000));
    EXPECT_FALSE(agent->trayIcons()[Main].value(QStringLiteral("characterVisible")).toBool());
    QStringList hiddenMenu;
    for (const BusCommandEntry &entry : agent->trayMenu(Main))
        hiddenMenu.append(entry.caption);
    EXPECT_EQ(hiddenMenu, (QStringList{"Show", "Advanced Character Options..."}));

    agent->trayClick(Main);
    ASSERT_TRUE(waitUntil(
        [&] { return agent->signalLines().contains(QStringLiteral("Shown AgentA 2")); }, 15000))
        << agent->signalLines().join(u'\n').toStdString();
    waitForMainAgentAtRest();
    EXPECT_TRUE(agent->signalLines().contains(QStringLiteral("Hidden AgentA 7")));
}

// A place stored while another monitor was attached: the main agent starts on this screen.
TEST_F(CharacterTest, AStoredPlaceOffEveryScreenPutsTheCharacterOnTheScreen) {
    session->writeSettings(
        {{QStringLiteral("NewUser"), QStringLiteral("0")},
         {QStringLiteral("BoxUsrName"), QStringLiteral("Ann")},
         {QStringLiteral("Pth1Agent"), shippedCharacter(QStringLiteral("Wick"))},
         {QStringLiteral("Pth2Agent"), shippedCharacter(QStringLiteral("Tumble"))},
         {QStringLiteral("ChkSavePosition"), QStringLiteral("1")},
         {QStringLiteral("AgentALeft"), QStringLiteral("6000")},
         {QStringLiteral("AgentATop"), QStringLiteral("300")}});
    startProgram();
    const QRect shown = rectOf(waitForMainAgentAtRest());
    const QRect screen(QPoint(0, 0), ScreenProbe::grab().size());
    EXPECT_TRUE(screen.contains(shown)) << shown.x() << "," << shown.y();
    EXPECT_EQ(shown.right(), screen.right()) << "the nearest place on the screen";
    EXPECT_EQ(shown.top(), 300);
}

// On a screen of twice the density every pixel of the drawing becomes a block of 2 x 2 device
// pixels, without smoothing, and the window's shape cuts along those blocks.
TEST_F(CharacterTest, OnADenseScreenFramesScaleByWholeNumbersAndTheShapeFits) {
    session->addEnvironment(QStringLiteral("QT_SCALE_FACTOR=2"));
    startReturningUser();
    const QVariantMap state = agent->state(Main);
    const QRect logical = rectOf(state);
    const QRect device(logical.topLeft() * 2, logical.size() * 2);
    const QImage screen = ScreenProbe::grab();
    ASSERT_TRUE(screen.rect().contains(device)) << "the character stands on the screen";
    const QImage drawn = screen.copy(device);
    EXPECT_GT(ScreenProbe::drawnPixels(drawn), device.width() * device.height() / 10);
    int uneven = 0;
    for (int y = 0; y + 1 < drawn.height(); y += 2)
        for (int x = 0; x + 1 < drawn.width(); x += 2) {
            const QRgb p = drawn.pixel(x, y);
            uneven += int(drawn.pixel(x + 1, y) != p || drawn.pixel(x, y + 1) != p ||
                          drawn.pixel(x + 1, y + 1) != p);
        }
    EXPECT_EQ(uneven, 0) << "see " << ScreenProbe::keep(screen, "dense-screen").toStdString();
}

} // namespace
} // namespace tw::e2e
