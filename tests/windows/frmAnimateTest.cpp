// SPDX-License-Identifier: GPL-3.0-or-later
// The animate window: what Play, Speak Text, Play All Actions, the Stops and Read A File ask of
// the characters, the animation box's entries, and Close against the close box.
#include "src/windows/frmAnimate.h"
#include "tests/windows/DataWindowsFixture.h"

#include <QComboBox>
#include <QFile>
#include <QPlainTextEdit>
#include <QPointer>
#include <QRadioButton>

namespace tw::test {
namespace {

const QStringList MainAnimations{"GestureDown", "GestureDownReturn", "Think", "ThinkReturn",
                                 "Explain",     "ExplainReturn",     "Wave"};
const QStringList HelperAnimations{"Read", "ReadReturn", "Think", "ThinkReturn", "Bow"};

class frmAnimateTest : public DataWindowsFixture {
protected:
    frmAnimateTest() {
        // Characters with the animations this window names; the main agent shown, the helper not.
        agent.unload("AgentA");
        agent.unload("AgentB");
        agent.addCharacterFile("main.acs", {"Wick", "", MainAnimations});
        agent.addCharacterFile("helper.acs", {"Tumble", "", HelperAnimations});
        agent.load("AgentA", "main.acs");
        agent.load("AgentB", "helper.acs");
        mainAgent().show();
        m_window = new frmAnimate(context);
        m_window->open();
        transcript.clear();
    }
    ~frmAnimateTest() override { delete m_window.data(); }

    frmAnimate &window() { return *m_window; }
    QComboBox *box() { return control<QComboBox>(window(), "ActAgentctCom"); }
    // What the characters were asked to do since the last call.
    QStringList requests() {
        QStringList lines = transcript.take();
        lines.removeIf([](const QString &line) { return !line.startsWith("Agent"); });
        return lines;
    }
    QString writeFile(const QByteArray &bytes) {
        const QString path = folder.filePath("read-me.txt");
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(bytes);
        return path;
    }

    QPointer<frmAnimate> m_window;
};

TEST_F(frmAnimateTest, PlayAnswersEachKindOfText) {
    const QString choose = "AgentA Speak Please select an animation from the list, to view the "
                           "list click on the arrow to the right of the box.";
    struct Case {
        QString text;
        std::optional<std::optional<QString>> inputAnswer; // set: an input box is answered
        QStringList requests;
        QString textAfter;
    };
    const Case cases[] = {
        {"--Select an Animation--",
         {},
         {"AgentA Play GestureDown", choose, "AgentA Play GestureDownReturn"},
         "--Select an Animation--"},
        {"",
         {},
         {"AgentA Play Think", "AgentA Speak You did not ask me to do anything.",
          "AgentA Play ThinkReturn"},
         ""},
        {"Wave", {}, {"AgentA Play Wave"}, "Wave"},
        {"STOP", {}, {"AgentA Stop"}, "STOP"},
        {"stop", {}, {"AgentA Speak 'stop' is not a valid animation."}, "stop"},
        {"Other...", std::optional<QString>("Wave"), {"AgentA Play Wave"}, "Wave"},
        {"Other...", std::optional<QString>(), {}, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        box()->setEditText(c.text);
        if (c.inputAnswer)
            desktop.answerInputBox(*c.inputAnswer);
        click(window(), "Command1");
        EXPECT_EQ(requests(), c.requests);
        EXPECT_EQ(box()->currentText(), c.textAfter);
    }
    ASSERT_EQ(desktop.inputBoxes().size(), 2u);
    EXPECT_EQ(
        desktop.inputBoxes().front(),
        (InputBoxRequest{"Enter an  animation name:", "Tumblewick - Agent Action: Other", ""}));
}

TEST_F(frmAnimateTest, TheHiddenHelperIsShownBeforeItPlaysOrSpeaks) {
    click(window(), "Option2");
    box()->setEditText("Bow");
    click(window(), "Command1");
    EXPECT_EQ(requests(), (QStringList{"AgentB Show", "AgentB Play Bow"}));

    helperAgent().hide();
    transcript.clear();
    control<QPlainTextEdit>(window(), "AgentSpkTxt")->setPlainText("Hello \\emp\\there");
    click(window(), "AgentSpeak");
    EXPECT_EQ(requests(), (QStringList{"AgentB Show", "AgentB Speak Hello \\emp\\there"}));

    control<QPlainTextEdit>(window(), "AgentSpkTxt")->clear();
    click(window(), "AgentSpeak");
    EXPECT_EQ(requests(),
              (QStringList{"AgentB Play Think", "AgentB Speak You did not ask me to say anything.",
                           "AgentB Play ThinkReturn"}));
}

TEST_F(frmAnimateTest, TheBoxListsTheActingCharactersAnimationsAndOther) {
    const auto entries = [this] {
        QStringList list;
        for (int i = 0; i < box()->count(); ++i)
            list << box()->itemText(i);
        return list;
    };
    EXPECT_EQ(box()->currentText(), "--Select an Animation--");
    EXPECT_EQ(entries(), MainAnimations + QStringList{"Other..."});
    click(window(), "Option2");
    EXPECT_EQ(entries(), HelperAnimations + QStringList{"Other..."});
    EXPECT_EQ(box()->currentText(), "--Select an Animation--");
}

TEST_F(frmAnimateTest, PlayAllActionsSpeaksAndPlaysEveryAnimationAndStopSilencesBoth) {
    helperAgent().hide();
    click(window(), "Option2");
    transcript.clear();
    click(window(), "Command11");
    QStringList expected{"AgentB Speak I will now play each animation in order. To stop me, just "
                         "double click on me."};
    for (const QString &name : HelperAnimations)
        expected << "AgentB Speak " + name << "AgentB Play " + name;
    EXPECT_EQ(requests(), expected);
    EXPECT_FALSE(helperAgent().isVisible());

    for (const char *stop : {"cmdStop1", "cmdStop2"}) {
        click(window(), stop);
        EXPECT_EQ(requests(), (QStringList{"AgentA Stop", "AgentB Stop"}));
    }
}

TEST_F(frmAnimateTest, ReadAFileHasTheHelperSpeakEachItem) {
    const QStringList prompt{"AgentA Stop",
                             "AgentA Play Explain",
                             "AgentA Speak Please select a file for Tumble to read.",
                             "AgentA Play ExplainReturn",
                             "AgentB Show",
                             "AgentB Play Read"};
    struct Case {
        std::optional<QByteArray> file; // nothing: the dialog is cancelled
        QStringList spoken;
        bool readReturn;
    };
    const Case cases[] = {
        {QByteArray("one,two\n"), {"one", "two"}, true},
        {QByteArray("one,,\"two, three\"\r\nfour"), {"one", ",", "two, three", "four"}, true},
        {QByteArray(""), {}, true},
        {std::nullopt, {}, false},
    };
    for (const Case &c : cases) {
        helperAgent().hide();
        transcript.clear();
        desktop.answerFileChooser(c.file ? std::optional<QString>(writeFile(*c.file))
                                         : std::nullopt);
        click(window(), "ReadaFile");
        QStringList expected = prompt;
        for (const QString &item : c.spoken)
            expected << "AgentB Speak " + item;
        if (c.readReturn)
            expected << "AgentB Play ReadReturn";
        EXPECT_EQ(requests(), expected);
    }
    EXPECT_EQ(desktop.fileChoosers().back(), FileChooserRequest{});
}

TEST_F(frmAnimateTest, CloseHidesAndKeepsStateWhileTheCloseBoxDestroys) {
    box()->setEditText("Wave");
    click(window(), "Command3");
    EXPECT_FALSE(window().isVisible());
    window().open();
    EXPECT_EQ(box()->currentText(), "Wave");

    window().close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(m_window.isNull());
}

} // namespace
} // namespace tw::test
