// SPDX-License-Identifier: GPL-3.0-or-later
// The scripted desktop answers from the test's queue and makes a forgotten answer a test failure.
#include "tests/support/ScriptedDesktop.h"
#include "tests/support/QtPrinters.h"

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

namespace tw {
namespace {

// Exercises the test double that takes the place of the desktop: tests queue answers, call its
// services and compare the requests and transcript lines it recorded. Queued answers come back in
// order, with nullopt for a cancelled dialog. A dialog that needs an answer and finds none, an
// answer that does not fit the box, and answers left over when the object is destroyed all turn
// into test failures. A service that was told to fail throws the given Failure instead.
TEST(ScriptedDesktop, AnswersEachKindInTheOrderQueued) {
    ScriptedDesktop desktop;
    desktop.answerMessageBox(MessageAnswer::Yes);
    desktop.answerInputBox(QString("Wave"));
    desktop.answerMessageBox(MessageAnswer::No);
    desktop.answerInputBox(std::nullopt);
    desktop.answerFileChooser(QString("/tmp/a.wav"));
    desktop.answerFileChooser(std::nullopt);

    EXPECT_EQ(desktop.messageBox("Quit?", MessageButtons::YesNo), MessageAnswer::Yes);
    EXPECT_EQ(desktop.inputBox("Name:"), QString("Wave"));
    EXPECT_EQ(desktop.messageBox("Really?", MessageButtons::YesNo), MessageAnswer::No);
    EXPECT_EQ(desktop.inputBox("Again:"), std::nullopt);
    EXPECT_EQ(desktop.chooseFileToOpen({}), QString("/tmp/a.wav"));
    EXPECT_EQ(desktop.chooseFileToOpen({}), std::nullopt);
    EXPECT_EQ(desktop.unusedAnswers(), 0);
}

TEST(ScriptedDesktop, MessageBoxWithOnlyOkNeedsNoAnswerAndLeavesTheQueueAlone) {
    ScriptedDesktop desktop;
    desktop.answerMessageBox(MessageAnswer::Yes);
    // A box with only an OK button returns OK without touching the queue, so the queued Yes is
    // still there for the YesNo box that follows.
    EXPECT_EQ(desktop.messageBox("Feature Missing"), MessageAnswer::OK);
    EXPECT_EQ(desktop.messageBox("Quit?", MessageButtons::YesNo), MessageAnswer::Yes);
}

TEST(ScriptedDesktop, BoxesRecordTextButtonsIconAndTheSystemsTitleWhenNoneIsGiven) {
    ScriptedDesktop desktop;
    desktop.answerMessageBox(MessageAnswer::No);
    // A null QString is still an answer, an empty text, and differs from std::nullopt, which means
    // that the box was cancelled.
    desktop.answerInputBox(QString());
    desktop.messageBox("Sure?", MessageButtons::YesNo, MessageIcon::Question, "Tumblewick - Quit");
    desktop.messageBox("Same character");
    desktop.inputBox("Enter an  animation name:", {}, "Wave");

    ASSERT_EQ(desktop.messageBoxes().size(), 2u);
    EXPECT_EQ(desktop.messageBoxes()[0],
              (MessageBoxRequest{"Sure?", MessageButtons::YesNo, MessageIcon::Question,
                                 "Tumblewick - Quit"}));
    // The call gave only the text, so the record holds what was filled in for the rest: an OK
    // button, no icon and the title Tumblewick.
    EXPECT_EQ(desktop.messageBoxes()[1], (MessageBoxRequest{"Same character", MessageButtons::OK,
                                                            MessageIcon::None, "Tumblewick"}));
    ASSERT_EQ(desktop.inputBoxes().size(), 1u);
    EXPECT_EQ(desktop.inputBoxes()[0],
              (InputBoxRequest{"Enter an  animation name:", "Tumblewick", "Wave"}));
}

TEST(ScriptedDesktop, ForgottenAnswersFailTheTest) {
    ScriptedDesktop desktop;
    // EXPECT_NONFATAL_FAILURE passes only if the statement yields exactly one nonfatal failure and
    // its message contains the given text. The inner EXPECT_EQ must therefore hold, as a second
    // failure would break the check: with no answer queued, a YesNo box returns No, and the input
    // box and the file chooser return nullopt.
    EXPECT_NONFATAL_FAILURE(
        EXPECT_EQ(desktop.messageBox("Quit?", MessageButtons::YesNo), MessageAnswer::No),
        "message box \"Quit?\" was shown, but the test queued no answer");
    EXPECT_NONFATAL_FAILURE(EXPECT_EQ(desktop.inputBox("Name:"), std::nullopt),
                            "input box \"Name:\" was shown, but the test queued no answer");
    EXPECT_NONFATAL_FAILURE(
        EXPECT_EQ(desktop.chooseFileToOpen({"Select a File", "", "", ""}), std::nullopt),
        "file chooser \"Select a File\" was shown");
}

TEST(ScriptedDesktop, AnswerThatIsNoButtonOfTheBoxFailsTheTest) {
    ScriptedDesktop desktop;
    desktop.answerMessageBox(MessageAnswer::OK);
    // The box also has to take the unfitting answer off the queue. Were it left there, the
    // desktop's destructor would report it as unused after this check had passed.
    EXPECT_NONFATAL_FAILURE(desktop.messageBox("Quit?", MessageButtons::YesNo),
                            "is not a button of message box \"Quit?\"");
}

TEST(ScriptedDesktop, AnswersLeftUnusedFailTheTest) {
    // The inner braces end the desktop's life inside the checked statement, because leftovers are
    // reported on destruction. Answers for different kinds of dialog are added up, here 1 + 1 = 2,
    // in a single message.
    EXPECT_NONFATAL_FAILURE(
        {
            ScriptedDesktop desktop;
            desktop.answerMessageBox(MessageAnswer::Yes);
            desktop.answerFileChooser(std::nullopt);
        },
        "still holds 2 queued answer(s)");
}

TEST(ScriptedDesktop, RecordsWhatTheSystemDidInOrder) {
    Transcript transcript;
    // The desktop writes to the transcript through this pointer, so the transcript is declared
    // first and outlives it.
    ScriptedDesktop desktop(&transcript);
    desktop.setClipboardText("Ann Lee");
    desktop.startProcess("/usr/bin/gedit notes.txt", WindowStyle::NormalFocus);
    desktop.sendKeys("%{F4}");
    desktop.openRunDialog("Run", "Type the name of a program");
    desktop.openDocument("/home/ann/Help.chm");
    desktop.requestShutdown();
    desktop.startSystemInformation();
    desktop.endSystem();

    EXPECT_EQ(desktop.clipboardText(), "Ann Lee");
    EXPECT_EQ(desktop.processes(), (std::vector<ScriptedDesktop::StartedProcess>{
                                       {"/usr/bin/gedit notes.txt", WindowStyle::NormalFocus}}));
    EXPECT_EQ(desktop.keysSent(), QStringList{"%{F4}"});
    EXPECT_EQ(desktop.runDialogs(),
              (std::vector<ScriptedDesktop::RunDialog>{{"Run", "Type the name of a program"}}));
    EXPECT_EQ(desktop.documentsOpened(), QStringList{"/home/ann/Help.chm"});
    EXPECT_EQ(desktop.shutdownRequests(), 1);
    EXPECT_EQ(desktop.systemInformationStarts(), 1);
    EXPECT_TRUE(desktop.ended());
    // One transcript covers all the services, so it shows their order, which the separate lists
    // cannot. Its lines carry less than the lists: the window style and the run dialog's prompt
    // are missing, and the successful clipboardText call above adds no line.
    EXPECT_EQ(transcript.lines(),
              (QStringList{"Clipboard Ann Lee", "StartProcess /usr/bin/gedit notes.txt",
                           "SendKeys %{F4}", "RunDialog Run", "OpenDocument /home/ann/Help.chm",
                           "Shutdown", "SystemInformation", "EndSystem"}));
}

TEST(ScriptedDesktop, FailingServiceRaisesUntilRestored) {
    Transcript transcript;
    ScriptedDesktop desktop(&transcript);
    desktop.failService(ScriptedDesktop::Service::StartProcess,
                        Failure(FailureNumber::FileNotFound, "File not found"));
    desktop.failService(ScriptedDesktop::Service::Clipboard,
                        Failure(FailureNumber::General, "clipboard busy"));

    EXPECT_THROW(desktop.startProcess("/missing", WindowStyle::NormalFocus), Failure);
    EXPECT_THROW(desktop.clipboardText(), Failure);
    // A failed start is not listed as a process, although the transcript still gets a line for the
    // attempt, marked [failed].
    EXPECT_TRUE(desktop.processes().empty());
    desktop.restoreService(ScriptedDesktop::Service::StartProcess);
    desktop.startProcess("/bin/true", WindowStyle::Hidden);

    EXPECT_EQ(transcript.lines(),
              (QStringList{"StartProcess /missing [failed]", "ClipboardRead [failed]",
                           "StartProcess /bin/true"}));
}

TEST(ScriptedDesktop, OtherInstanceIsWhatTheTestSays) {
    ScriptedDesktop desktop;
    EXPECT_FALSE(desktop.otherInstanceRunning());
    desktop.setOtherInstanceRunning(true);
    EXPECT_TRUE(desktop.otherInstanceRunning());
    // Each query counts, whatever it answered, so the false and the true above make 2.
    EXPECT_EQ(desktop.otherInstanceChecks(), 2);
}

} // namespace
} // namespace tw
