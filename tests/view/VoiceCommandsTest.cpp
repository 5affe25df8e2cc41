// SPDX-License-Identifier: GPL-3.0-or-later
// Voice commands through the character service: a spoken command arrives as the Command event
// the menu raises, the listening tip says what happens, the key's time-out, and the speech
// input options in the property sheet.
#include "host/agent/view/VoiceCommands.h"
#include "host/agent/speech/SpeechRecognizer.h"
#include "host/agent/speech/VoiceInput.h"
#include "host/agent/view/ListeningTip.h"
#include "host/agent/view/PropertySheet.h"
#include "src/platform/Failure.h"
#include "tests/support/FliteRecording.h"
#include "tests/view/ServiceFixture.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFileInfo>
#include <QProcess>
#include <QPushButton>
#include <QSettings>
#include <QSignalSpy>
#include <QSpinBox>
#include <QStandardPaths>
#include <QTest>

using namespace tw;
using namespace tw::test;

namespace {

class VoiceCommandsTest : public ServiceFixture {
protected:
    // 16 kHz mono speech of text in flite's voice, or empty when flite or sox is missing.
    QString say(const QString &text) {
        return test::fliteRecording(text, m_dir.filePath(QStringLiteral("said.wav")));
    }

    void setTimeout(int seconds) {
        AgentOptions o = service().options();
        o.keyTimeoutSeconds = seconds;
        service().applyOptions(o);
    }

    VoiceCommands &voice() { return service().voiceCommands(); }
};

TEST_F(VoiceCommandsTest, ASpokenCommandRaisesTheMenusCommandEventAndTheTipSaysWhatWasHeard) {
    if (!SpeechRecognizer(SpeechRecognizer::defaultModelFolder()).isReady())
        GTEST_SKIP() << "no pocketsphinx model";
    loadShown(QStringLiteral("AgentA"));
    const CommandsRef commands = service().item(QStringLiteral("AgentA")).commands();
    commands.setCaption(QStringLiteral("Tumblewick"));
    commands.add(QStringLiteral("TellJoke"), QStringLiteral("Tell a &Joke"),
                 QStringLiteral("(Tell [a] Joke|Joke)"), true, true);
    commands.add(QStringLiteral("TimeNow"), QStringLiteral("&Time"),
                 QStringLiteral("What time is it"), true, true);
    commands.add(QStringLiteral("Off"), QStringLiteral("Off"), QStringLiteral("Read my notes"),
                 false, true);
    const QString joke = say(QStringLiteral("tell a joke"));
    if (joke.isEmpty())
        GTEST_SKIP() << "needs flite and sox";
    ASSERT_TRUE(waitFor([&] { return voice().input().isRecognizerReady(); }));
    setTimeout(0);
    QSignalSpy commandsSeen(&service(), &AgentControl::command);

    service().engine().hearFile(joke.toStdString());
    ASSERT_TRUE(waitFor([&] { return commandsSeen.count() == 1; }, 15000));
    EXPECT_EQ(commandsSeen[0][0].toString(), QStringLiteral("AgentA"));
    EXPECT_EQ(commandsSeen[0][1].toString(), QStringLiteral("TellJoke"));
    ASSERT_TRUE(voice().tip());
    EXPECT_TRUE(voice().tip()->isVisible());
    EXPECT_EQ(voice().tip()->secondLine(), QStringLiteral("Heard \"tell a joke\""));

    // Speech that is no command gives nothing.
    for (const char *other : {"the weather is nice today in paris"}) {
        const QString wav = say(QString::fromLatin1(other));
        service().engine().hearFile(wav.toStdString());
        ASSERT_TRUE(waitFor(
            [&] {
                return voice().tip()->secondLine() ==
                       QStringLiteral("Didn't understand your request.");
            },
            15000))
            << other << ": " << voice().tip()->secondLine().toStdString() << " "
            << commandsSeen.count();
        EXPECT_EQ(commandsSeen.count(), 1) << other;
        ASSERT_TRUE(waitFor([&] { return !voice().tip()->isVisible(); }, 6000));
    }

    // A recording that cannot be used is refused with a reason; nothing else happens.
    EXPECT_THROW(
        service().engine().hearFile(m_dir.filePath(QStringLiteral("none.wav")).toStdString()),
        Failure);
    AgentOptions off = service().options();
    off.speechInput = false;
    service().applyOptions(off);
    EXPECT_THROW(service().engine().hearFile(joke.toStdString()), Failure);
}

TEST_F(VoiceCommandsTest, TheKeyListensUntilItsTimeOutAfterRelease) {
    loadShown(QStringLiteral("AgentA"));
    setTimeout(1);
    QSignalSpy ended(m_voice, &VoiceInput::listeningEnded);
    voice().keyPressed();
    EXPECT_TRUE(voice().input().isListening());
    ASSERT_TRUE(voice().tip());
    EXPECT_TRUE(voice().tip()->isVisible());
    const QString name = QString::fromStdString(service().engine().item("AgentA")->name());
    if (voice().input().unavailableReason().isEmpty()) {
        EXPECT_EQ(voice().tip()->firstLine(), QStringLiteral("-- %1 is listening --").arg(name));
        EXPECT_EQ(voice().tip()->secondLine(), QStringLiteral("for commands."));
    } else {
        // No microphone here: the tip says so.
        EXPECT_EQ(voice().tip()->firstLine(),
                  QStringLiteral("-- %1 is not listening --").arg(name));
        EXPECT_EQ(voice().tip()->secondLine(), QStringLiteral("Speech input not available."));
    }
    QTest::qWait(1200);
    EXPECT_TRUE(voice().input().isListening()) << "held keys do not time out";
    voice().keyReleased();
    QTest::qWait(500);
    EXPECT_TRUE(voice().input().isListening()) << "listening goes on after release";
    ASSERT_TRUE(waitFor([&] { return ended.count() == 1; }, 2000));
    EXPECT_FALSE(voice().input().isListening());
    EXPECT_FALSE(voice().tip()->isVisible());

    // With speech input off the key does nothing.
    AgentOptions off = service().options();
    off.speechInput = false;
    service().applyOptions(off);
    voice().keyPressed();
    EXPECT_FALSE(voice().input().isListening());
}

TEST_F(VoiceCommandsTest, PropertySheetStoresTheSpeechInputOptions) {
    load(QStringLiteral("AgentA"));
    QSignalSpy changes(&service(), &AgentControl::agentPropertyChange);
    service().setPropertySheetVisible(true);
    PropertySheet *sheet = service().propertySheet();
    auto *listen = sheet->findChild<QCheckBox *>(QStringLiteral("chkListen"));
    auto *key = sheet->findChild<QComboBox *>(QStringLiteral("cboListeningKey"));
    auto *timeout = sheet->findChild<QSpinBox *>(QStringLiteral("spnKeyTimeout"));
    auto *tips = sheet->findChild<QCheckBox *>(QStringLiteral("chkListeningTips"));
    auto *buttons = sheet->findChild<QDialogButtonBox *>(QStringLiteral("buttons"));
    ASSERT_TRUE(listen && key && timeout && tips && buttons);
    EXPECT_TRUE(listen->isChecked());
    EXPECT_EQ(key->currentText(), QStringLiteral("Scroll Lock"));
    EXPECT_EQ(timeout->value(), 2);
    EXPECT_EQ(timeout->maximum(), 10);
    EXPECT_TRUE(tips->isChecked());

    key->setCurrentIndex(key->findText(QStringLiteral("Pause")));
    timeout->setValue(7);
    tips->setChecked(false);
    listen->setChecked(false);
    EXPECT_FALSE(timeout->isEnabled()) << "nothing to set while speech input is off";
    buttons->button(QDialogButtonBox::Ok)->click();
    ASSERT_TRUE(waitFor([&] { return changes.count() == 1; }));

    const AgentOptions stored = AgentOptions::load(m_dir.filePath(QStringLiteral("agent.conf")));
    EXPECT_FALSE(stored.speechInput);
    EXPECT_EQ(stored.listeningKey, QStringLiteral("Pause"));
    EXPECT_EQ(stored.keyTimeoutSeconds, 7);
    EXPECT_FALSE(stored.listeningTips);
    EXPECT_EQ(service().options(), stored);

    // Values no one could have chosen fall back to their defaults.
    QSettings bad(m_dir.filePath(QStringLiteral("agent.conf")), QSettings::IniFormat);
    bad.setValue(QStringLiteral("SpeechInput/ListeningKey"), QStringLiteral("rm -rf"));
    bad.setValue(QStringLiteral("SpeechInput/KeyTimeoutSeconds"), 99);
    bad.sync();
    const AgentOptions reread = AgentOptions::load(m_dir.filePath(QStringLiteral("agent.conf")));
    EXPECT_EQ(reread.listeningKey, QStringLiteral("Scroll_Lock"));
    EXPECT_EQ(reread.keyTimeoutSeconds, 10);
}

} // namespace
