// SPDX-License-Identifier: GPL-3.0-or-later
// The clipboard read aloud, the shut-down with its confirmation, and the wave file played as the
// helper agent's speech. Each command's own application entry shows whether the name lookups
// followed.
#include "tests/commands/CommandsFixture.h"

namespace tw::test {
namespace {

class DesktopCommandsTest : public CommandsFixture {
protected:
    DesktopCommandsTest() {
        setApplications({{"Clip", "/opt/apps/clip", "clip"},
                         {"ShutDown", "/opt/apps/shutdown", "shut down"},
                         {"PlayWave", "/opt/apps/playwave", "play wave"}});
    }
};

const QString Empty = "AgentA Speak The Clipboard is Empty";

struct ClipboardCase {
    std::optional<QString> clipboard; // nothing: the clipboard cannot be read
    QStringList lines;
};

TEST_F(DesktopCommandsTest, ClipboardTextIsSpokenAndOnlyAnEmptyClipboardEndsTheCommand) {
    const QList<ClipboardCase> cases{
        {"", {Empty}},
        {" ", {Empty}},
        {std::nullopt, {"ClipboardRead [failed]", Empty}},
        {"  ", {"AgentA Speak   ", "StartProcess /opt/apps/clip"}},
        {"\\emp\\Hi there", {"AgentA Speak \\emp\\Hi there", "StartProcess /opt/apps/clip"}},
    };
    for (const ClipboardCase &c : cases) {
        desktop.restoreService(ScriptedDesktop::Service::Clipboard);
        desktop.setClipboardText(c.clipboard.value_or("unreadable"));
        if (!c.clipboard)
            desktop.failService(ScriptedDesktop::Service::Clipboard,
                                Failure(FailureNumber::General, "clipboard busy"));
        EXPECT_EQ(dispatch("Clip"), c.lines) << c.clipboard.value_or("(unreadable)");
    }
}

TEST_F(DesktopCommandsTest, ShutDownAsksFirstAndTheLookupsFollowEitherAnswer) {
    const QString question = "Are you sure you want to shut down your computer?";
    desktop.answerMessageBox(MessageAnswer::No);
    EXPECT_EQ(dispatch("ShutDown"),
              (QStringList{"MessageBox " + question, "StartProcess /opt/apps/shutdown"}));
    EXPECT_EQ(desktop.shutdownRequests(), 0);
    EXPECT_EQ(desktop.messageBoxes().back(), (MessageBoxRequest{question, MessageButtons::YesNo,
                                                                MessageIcon::None, "Tumblewick"}));

    desktop.answerMessageBox(MessageAnswer::Yes);
    EXPECT_EQ(dispatch("ShutDown"), (QStringList{"MessageBox " + question, "Shutdown",
                                                 "StartProcess /opt/apps/shutdown"}));
    EXPECT_EQ(desktop.shutdownRequests(), 1);

    // A refused shut-down says nothing.
    desktop.failService(ScriptedDesktop::Service::Shutdown,
                        Failure(FailureNumber::General, "not allowed"));
    desktop.answerMessageBox(MessageAnswer::Yes);
    EXPECT_EQ(dispatch("ShutDown"), (QStringList{"MessageBox " + question, "Shutdown [failed]",
                                                 "StartProcess /opt/apps/shutdown"}));
}

const QStringList WaveRequest{"AgentA Stop", "AgentA Play Explain",
                              "AgentA Speak Please select a wav file for Tumble to play.",
                              "AgentA Play ExplainReturn", "FileChooser Select a File"};

TEST_F(DesktopCommandsTest, AHiddenHelperIsShownToPlayTheWaveAndHiddenAgain) {
    desktop.answerFileChooser("/home/ann/Sounds/bell.wav");
    EXPECT_EQ(dispatch("PlayWave"),
              (WaveRequest + QStringList{"AgentB Show",
                                         "AgentB Speak Now Playing: bell.wav [sound "
                                         "/home/ann/Sounds/bell.wav]",
                                         "AgentB Hide"}));
    ASSERT_EQ(desktop.fileChoosers().size(), 1u);
    EXPECT_EQ(desktop.fileChoosers().front().startFolder, "C:");
    EXPECT_EQ(desktop.fileChoosers().front().filter, "Sound Files (*.wav)|*.WAV");
    // The shared chooser keeps the sound filter for whoever uses it next.
    EXPECT_EQ(state.Common().filter(), "Sound Files (*.wav)|*.WAV");
    EXPECT_EQ(state.Common().startFolder(), "C:");
}

TEST_F(DesktopCommandsTest, AVisibleHelperStaysVisible) {
    helperAgent().show();
    desktop.answerFileChooser("/tmp/a.wav");
    EXPECT_EQ(dispatch("PlayWave"),
              (WaveRequest + QStringList{"AgentB Speak Now Playing: a.wav [sound /tmp/a.wav]"}));
    EXPECT_TRUE(helperAgent().isVisible());
}

TEST_F(DesktopCommandsTest, CancellingReturnsToRestEvenWhenTheChooserHeldAnEarlierFile) {
    // A character file chosen earlier with the same chooser is not played.
    state.Common().setFileName("/home/ann/Chars/wick.acs");
    state.Common().setFileTitle("wick.acs");
    desktop.answerFileChooser(std::nullopt);
    EXPECT_EQ(dispatch("PlayWave"),
              (WaveRequest + QStringList{"AgentA Stop", "AgentA Play RestPose"}));
    EXPECT_TRUE(desktop.messageBoxes().empty());
}

TEST_F(DesktopCommandsTest, AFailureShowsTheReadErrorAndTheLookupsFollow) {
    const QString readError = "MessageBox File Read Error!\rPlease check if the file is a correct "
                              "wave file or if the file exists.";
    state.Common().setFileName("/tmp/old.wav");
    state.Common().setFileTitle("old.wav");
    desktop.failService(ScriptedDesktop::Service::FileChooser,
                        Failure(FailureNumber::General, "no dialog"));
    EXPECT_EQ(dispatch("PlayWave"),
              (WaveRequest.mid(0, 4) + QStringList{"FileChooser Select a File [failed]", readError,
                                                   "StartProcess /opt/apps/playwave"}));
    EXPECT_EQ(state.Common().fileName(), QString());
    EXPECT_EQ(state.Common().fileTitle(), QString());

    // A helper that is not loaded fails inside the guarded stretch as well.
    desktop.restoreService(ScriptedDesktop::Service::FileChooser);
    agent.unload("AgentB");
    desktop.answerFileChooser("/tmp/a.wav");
    const QStringList lines = dispatch("PlayWave");
    EXPECT_EQ(lines.mid(lines.size() - 2),
              (QStringList{readError, "StartProcess /opt/apps/playwave"}));
}

} // namespace
} // namespace tw::test
