// SPDX-License-Identifier: GPL-3.0-or-later
// The agent platform as the system sees it: loading, the character adapter, events, options and
// shutting down.
#include "host/agent/view/AgentView.h"
#include "host/agent/view/BalloonWindow.h"
#include "host/agent/view/PropertySheet.h"
#include "src/platform/Failure.h"
#include "tests/view/ServiceFixture.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QEventLoop>
#include <QFile>
#include <QPushButton>
#include <QSettings>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include <algorithm>

using namespace tw;
using namespace tw::test;

namespace {

using AgentServiceTest = ServiceFixture;

std::int32_t failureNumber(const std::function<void()> &call) {
    try {
        call();
    } catch (const Failure &failure) {
        return failure.number();
    }
    return 0;
}

TEST_F(AgentServiceTest, LoadFailuresCarryTheirNumbersAndNameTheFile) {
    const QString garbage = m_dir.filePath(QStringLiteral("Garbage.acs"));
    QFile f(garbage);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(QByteArray(500, '\x07'));
    f.close();
    load(QStringLiteral("AgentA"));

    const struct {
        QString id;
        QString path;
        std::int32_t number;
        bool namesFile;
    } cases[] = {
        {QStringLiteral("AgentB"), m_dir.filePath(QStringLiteral("Nobody.acs")),
         FailureNumber::FileNotFound, true},
        {QStringLiteral("AgentB"), garbage, FailureNumber::CharacterLoadFailed, true},
        {QStringLiteral("AgentA"), m_characterPath, FailureNumber::General, false},
        {QString(), m_characterPath, FailureNumber::General, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.path.toStdString() + " as " + c.id.toStdString());
        try {
            service().load(c.id, c.path);
            ADD_FAILURE() << "loaded";
        } catch (const Failure &failure) {
            EXPECT_EQ(failure.number(), c.number);
            if (c.namesFile) {
                EXPECT_NE(failure.description().find(c.path.toStdString()), std::string::npos)
                    << failure.description();
            }
        }
    }
    EXPECT_EQ(failureNumber([&] { service().item(QStringLiteral("AgentB")); }),
              FailureNumber::CharacterNotLoaded);
    // The character already under the ID is untouched.
    EXPECT_EQ(service().item(QStringLiteral("AgentA")).name(), QStringLiteral("Pip"));
}

TEST_F(AgentServiceTest, RequestsThroughTheCharacterReachTheEngine) {
    load(QStringLiteral("AgentA"));
    load(QStringLiteral("AgentB"));
    const CharacterRef a = service().item(QStringLiteral("AgentA"));
    const CharacterRef b = service().item(QStringLiteral("AgentB"));
    EXPECT_EQ(a.animationNames(),
              (QStringList{"Show", "Hide", "RestPose", "Wave", "Greet", "Blink"}));
    EXPECT_EQ(a.description(), QStringLiteral("A tiny test character"));

    const RequestHandle shown = a.show();
    EXPECT_EQ(shown->status(), RequestStatus::Pending);
    EXPECT_EQ(shown->characterId(), QStringLiteral("AgentA"));
    b.show();
    const RequestHandle waved = b.play(QStringLiteral("Wave"));
    a.wait(waved);
    a.play(QStringLiteral("greet"));
    a.moveTo(40, 30);
    ASSERT_TRUE(waitFor([&] {
        return service().engine().item("AgentA")->requests().empty() &&
               service().engine().item("AgentB")->requests().empty();
    }));
    EXPECT_EQ(shown->status(), RequestStatus::Done);
    EXPECT_EQ(a.left(), 40);
    EXPECT_EQ(a.top(), 30);

    const std::vector<std::string> lines = service().engine().transcriptLines(false);
    const std::vector<std::string> expected = {"AgentA Show", "AgentA Wait AgentB Play Wave",
                                               "AgentA Play greet", "AgentA MoveTo 40 30"};
    std::vector<std::string> agentA;
    std::copy_if(lines.begin(), lines.end(), std::back_inserter(agentA),
                 [](const std::string &l) { return l.rfind("AgentA", 0) == 0; });
    EXPECT_EQ(agentA, expected);

    EXPECT_EQ(failureNumber([&] { a.play(QStringLiteral("Dance")); }),
              FailureNumber::AnimationNotFound);
    struct Foreign : AgentRequest {
        QString characterId() const override { return {}; }
        RequestStatus status() const override { return RequestStatus::Done; }
        std::int32_t number() const override { return 0; }
        QString description() const override { return {}; }
    };
    EXPECT_EQ(failureNumber([&] { a.wait(std::make_shared<Foreign>()); }), FailureNumber::General);

    service().unload(QStringLiteral("AgentA"));
    EXPECT_FALSE(a.isLoaded());
    EXPECT_EQ(failureNumber([&] { a.play(QStringLiteral("Wave")); }),
              FailureNumber::CharacterNotLoaded);
    EXPECT_TRUE(waitFor([&] { return !service().view().characterWindow("AgentA"); }));
}

TEST_F(AgentServiceTest, CommandListRoundTrips) {
    load(QStringLiteral("AgentA"));
    const CommandsRef commands = service().item(QStringLiteral("AgentA")).commands();
    commands.setCaption(QStringLiteral("Tumblewick"));
    commands.add(QStringLiteral("TellJoke"), QStringLiteral("Tell a &Joke"),
                 QStringLiteral("(Tell [a] Joke|Joke)"), true, false);
    EXPECT_EQ(failureNumber([&] { commands.add(QStringLiteral("TellJoke"), {}, {}, true, true); }),
              FailureNumber::CommandRejected);
    EXPECT_EQ(commands.count(), 1);
    EXPECT_EQ(commands.entries().front(),
              (CommandEntry{QStringLiteral("TellJoke"), QStringLiteral("Tell a &Joke"),
                            QStringLiteral("(Tell [a] Joke|Joke)"), true, false}));
    EXPECT_EQ(commands.caption(), QStringLiteral("Tumblewick"));
}

TEST_F(AgentServiceTest, EventsReachTheSystemOneAtATime) {
    load(QStringLiteral("AgentA"));
    QStringList seen;
    bool insideShow = false;
    bool overlapped = false;
    QObject::connect(&service(), &AgentControl::show, [&](const QString &id, auto cause) {
        seen << QStringLiteral("Show %1 %2").arg(id).arg(int(cause));
        insideShow = true;
        // A handler that waits in a modal dialog: the characters go on meanwhile.
        service().engine().chooseCommand("AgentA", "Hello");
        QEventLoop loop;
        QTimer::singleShot(50, &loop, &QEventLoop::quit);
        loop.exec();
        insideShow = false;
    });
    QObject::connect(&service(), &AgentControl::command,
                     [&](const QString &id, const QString &name) {
                         overlapped = overlapped || insideShow;
                         seen << QStringLiteral("Command %1 %2").arg(id, name);
                     });
    service()
        .item(QStringLiteral("AgentA"))
        .commands()
        .add(QStringLiteral("Hello"), QStringLiteral("Hello"), {}, true, true);
    service().item(QStringLiteral("AgentA")).show();
    // Nothing is raised from inside the call that caused it.
    EXPECT_TRUE(seen.isEmpty());
    ASSERT_TRUE(waitFor([&] { return seen.size() == 2; }));
    EXPECT_EQ(seen, (QStringList{"Show AgentA 4", "Command AgentA Hello"}));
    EXPECT_FALSE(overlapped);
}

TEST_F(AgentServiceTest, ShutdownIsRaisedOnceAndAtOnce) {
    QSignalSpy spy(&service(), &AgentControl::shutdown);
    service().shutDown();
    EXPECT_EQ(spy.count(), 1);
    service().shutDown();
    QCoreApplication::processEvents();
    EXPECT_EQ(spy.count(), 1);
}

TEST_F(AgentServiceTest, PropertySheetStoresOptionsAndRaisesAgentPropertyChange) {
    loadShown(QStringLiteral("AgentA"));
    QSignalSpy changes(&service(), &AgentControl::agentPropertyChange);
    EXPECT_FALSE(service().isPropertySheetVisible());
    service().setPropertySheetVisible(true);
    ASSERT_TRUE(service().isPropertySheetVisible());
    PropertySheet *sheet = service().propertySheet();
    auto *balloon = sheet->findChild<QCheckBox *>(QStringLiteral("chkBalloon"));
    auto *idle = sheet->findChild<QCheckBox *>(QStringLiteral("chkIdle"));
    auto *buttons = sheet->findChild<QDialogButtonBox *>(QStringLiteral("buttons"));
    ASSERT_TRUE(balloon && idle && buttons);
    QPushButton *apply = buttons->button(QDialogButtonBox::Apply);
    EXPECT_TRUE(balloon->isChecked());
    EXPECT_FALSE(apply->isEnabled());

    // Cancel forgets.
    balloon->setChecked(false);
    buttons->button(QDialogButtonBox::Cancel)->click();
    EXPECT_FALSE(service().isPropertySheetVisible());
    service().setPropertySheetVisible(true);
    EXPECT_TRUE(balloon->isChecked());

    balloon->setChecked(false);
    idle->setChecked(false);
    EXPECT_TRUE(apply->isEnabled());
    apply->click();
    ASSERT_TRUE(waitFor([&] { return changes.count() == 1; }));
    EXPECT_FALSE(service().options().balloonEnabled);
    EXPECT_FALSE(service().engine().item("AgentA")->idleOn());
    // The program's own wish is kept apart from the user's option.
    EXPECT_TRUE(service().item(QStringLiteral("AgentA")).idleOn());

    // OK without a change raises nothing more.
    buttons->button(QDialogButtonBox::Ok)->click();
    QCoreApplication::processEvents();
    EXPECT_EQ(changes.count(), 1);
    EXPECT_FALSE(service().isPropertySheetVisible());

    const QSettings stored(m_dir.filePath(QStringLiteral("agent.conf")), QSettings::IniFormat);
    EXPECT_EQ(stored.value(QStringLiteral("Output/BalloonEnabled")).toBool(), false);
    EXPECT_FALSE(AgentOptions::load().balloonEnabled);
    EXPECT_FALSE(AgentOptions::load().idleAnimations);
    EXPECT_TRUE(AgentOptions::load().speechAudio);

    // With balloons off, speech shows none.
    service().item(QStringLiteral("AgentA")).speak(QStringLiteral("Quiet please"));
    ASSERT_TRUE(waitFor([&] { return !m_speech->requests.empty(); }));
    EXPECT_TRUE(service().engine().item("AgentA")->balloon().visible);
    EXPECT_FALSE(service().view().balloonWindow("AgentA")->isVisible());
}

// The real speech path: espeak-ng on the speech thread, timing kept silently without a sound
// server, every word revealed in the balloon and the request done at the end. The speech parts
// come as the module's do, made when the first Speak needs them.
TEST(AgentServiceSpeechTest, SpeaksThroughEspeakAndRevealsEveryWord) {
    QTemporaryDir dir;
    AgentService::Parts parts;
    parts.module = [] { return DeferredSpeech::Loaded{makeSpeechParts, {}}; };
    parts.timing.idleRoundMs = 600'000;
    parts.optionsPath = dir.filePath(QStringLiteral("agent.conf"));
    AgentService service(std::move(parts));
    service.load(QStringLiteral("AgentA"), writeTinyCharacter(dir.path()));
    const CharacterRef a = service.item(QStringLiteral("AgentA"));
    a.show();
    const RequestHandle said = a.speak(QStringLiteral("Good morning \\pau=100\\ to you"));
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            return said->status() != RequestStatus::Pending &&
                   said->status() != RequestStatus::Running;
        },
        20000));
    EXPECT_EQ(said->status(), RequestStatus::Done) << said->description().toStdString();
    const BalloonWindow *balloon = service.view().balloonWindow("AgentA");
    ASSERT_NE(balloon, nullptr);
    EXPECT_TRUE(balloon->isVisible());
    EXPECT_EQ(balloon->text(), QStringLiteral("Good morning to you"));
}

} // namespace
