// SPDX-License-Identifier: GPL-3.0-or-later
#include "src/platform/FailureHandling.h"

#include "tests/support/QtPrinters.h"
#include "tests/support/ScriptedDesktop.h"

#include <gtest/gtest.h>
#include <stdexcept>

namespace tw {
namespace {

// The transcript is shared with the desktop so that the order of the message box and the end of
// the system can be checked, not just that both happened.
TEST(RunUnguarded, EscapingFailureIsShownByNumberAndDescriptionThenTheSystemEnds) {
    Transcript transcript;
    ScriptedDesktop desktop(&transcript);
    bool after = false;

    // The result tells whether the handler ran to its end. The throw leaves the lambda at once, so
    // the flag set after it must stay false.
    const bool completed = runUnguarded(desktop, [&] {
        throw Failure(FailureNumber::FileNotFound, "File not found");
        after = true;
    });

    EXPECT_FALSE(completed);
    EXPECT_FALSE(after);
    ASSERT_EQ(desktop.messageBoxes().size(), 1u);
    EXPECT_EQ(desktop.messageBoxes()[0],
              (MessageBoxRequest{"Run-time error '53':\n\nFile not found", MessageButtons::OK,
                                 MessageIcon::Critical, "Tumblewick"}));
    // The box has to come before EndSystem, or the user would never see why the program stopped.
    EXPECT_EQ(transcript.lines(),
              (QStringList{"MessageBox Run-time error '53':\n\nFile not found", "EndSystem"}));
}

TEST(RunUnguarded, NegativeNumbersAndPercentSignsAreShownAsTheyAre) {
    ScriptedDesktop desktop;
    // The description holds a QString::arg placeholder. Text built by chained arg calls could have
    // it replaced, so it must come out as plain %1.
    runUnguarded(desktop, [] { throw Failure(FailureNumber::CommandRejected, "bad %1 grammar"); });
    ASSERT_EQ(desktop.messageBoxes().size(), 1u);
    EXPECT_EQ(desktop.messageBoxes()[0].text, "Run-time error '-2147212535':\n\nbad %1 grammar");
    EXPECT_TRUE(desktop.ended());
}

TEST(RunUnguarded, HandlerThatSucceedsShowsNothingAndKeepsRunning) {
    ScriptedDesktop desktop;
    int ran = 0;
    EXPECT_TRUE(runUnguarded(desktop, [&] { ++ran; }));
    EXPECT_EQ(ran, 1);
    EXPECT_TRUE(desktop.messageBoxes().empty());
    EXPECT_FALSE(desktop.ended());
}

// An exception that isn't a Failure carries no number, so it is shown under 5 with its what() text
// and ends the system just the same.
TEST(RunUnguarded, DefectThatIsNoFailureIsReportedAndEndsToo) {
    ScriptedDesktop desktop;
    runUnguarded(desktop, [] { throw std::logic_error("index past the end"); });
    ASSERT_EQ(desktop.messageBoxes().size(), 1u);
    EXPECT_EQ(desktop.messageBoxes()[0].text, "Run-time error '5':\n\nindex past the end");
    EXPECT_EQ(desktop.endCount(), 1);
}

TEST(IgnoreFailure, FailingStepIsSkippedAndTheNextStepRuns) {
    QStringList done;
    const bool first = ignoreFailure([&] { done << "first"; });
    // The throw abandons only the rest of this step: "second" is never appended, the call gives
    // false, and the third step still runs.
    const bool second = ignoreFailure([&] {
        throw Failure(FailureNumber::General, "step fails");
        done << "second";
    });
    const bool third = ignoreFailure([&] { done << "third"; });

    EXPECT_EQ(done, (QStringList{"first", "third"}));
    EXPECT_TRUE(first);
    EXPECT_FALSE(second);
    EXPECT_TRUE(third);
}

// Only a Failure is swallowed. Other exceptions go on to the caller, so a programming error can't
// be hidden by a step that is allowed to fail.
TEST(IgnoreFailure, DefectThatIsNoFailurePassesThrough) {
    EXPECT_THROW(ignoreFailure([] { throw std::logic_error("defect"); }), std::logic_error);
}

TEST(Guarded, StretchEndsAtItsFailureWhichIsAnsweredInOnePlace) {
    QStringList done;
    // The Failure comes back as an optional value instead of propagating, so the caller can read
    // its number and description after the stretch has stopped. Work done before the throw, here
    // "one", is kept.
    const auto failure = guarded([&] {
        done << "one";
        throw Failure(FailureNumber::CommandRejected, "rejected");
        done << "two";
    });
    ASSERT_TRUE(failure.has_value());
    EXPECT_EQ(failure->number(), FailureNumber::CommandRejected);
    EXPECT_EQ(failure->description(), "rejected");
    EXPECT_EQ(done, QStringList{"one"});
}

// An empty optional means success, so has_value() is true exactly when the stretch failed.
TEST(Guarded, StretchThatSucceedsGivesNoFailure) {
    int ran = 0;
    EXPECT_FALSE(guarded([&] { ++ran; }).has_value());
    EXPECT_EQ(ran, 1);
}

} // namespace
} // namespace tw
