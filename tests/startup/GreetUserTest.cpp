// SPDX-License-Identifier: GPL-3.0-or-later
// The greeting: part of the day, time and date texts, the tip of the day drawn from rows 2 to
// 36, the check boxes' states, and the first-run welcome.
#include "src/platform/Failure.h"
#include "src/startup/OtherImportaintStuff.h"
#include "tests/startup/StartupFixture.h"

namespace tw::test {
namespace {

class GreetUserTest : public StartupFixture {
protected:
    void SetUp() override {
        loadBothCharacters();
        state.liveSettings().setText(LiveTextBox::BoxUsrName, "Ann");
        state.liveSettings().setValue(LiveCheckBox::ChkIntro, 1);
    }
    // Runs the greeting and gives what the main agent was asked to do.
    QStringList greet() {
        GreetUser(context);
        return take();
    }
};

TEST_F(GreetUserTest, IntroductionWithTipInOrder) {
    state.liveSettings().setValue(LiveCheckBox::ChkTips, 1);
    draw = 0.0; // n = 1: the second row; the first is never read
    EXPECT_EQ(greet(), (QStringList{
                           "AgentA Play Explain",
                           "AgentA Speak Good Morning Ann.",
                           "AgentA Play Explain",
                           "AgentA Speak Right Now, it is 9:05 AM on Thursday, March 1, 2001",
                           "AgentA Play ExplainReturn",
                           "AgentA Play suggest",
                           "AgentA Speak Tip Of The Day:",
                           "AgentA Speak Tip 2",
                           "AgentA Play suggestreturn",
                       }));
}

TEST_F(GreetUserTest, GreetingAndTimeTexts) {
    const struct {
        QDateTime when;
        QString name;
        QString greeting;
        QString time;
    } cases[] = {
        {{QDate(2024, 1, 1), QTime(0, 0)},
         "Ann",
         "Good Morning Ann.",
         "Right Now, it is 12:00 AM on Monday, January 1, 2024"},
        {{QDate(2023, 2, 14), QTime(12, 30)},
         "Ann",
         "Good Afternoon Ann.",
         "Right Now, it is 12:30 PM on Tuesday, Febuary 14, 2023"},
        {{QDate(2023, 2, 14), QTime(17, 59)},
         "Ann",
         "Good Afternoon Ann.",
         "Right Now, it is 5:59 PM on Tuesday, Febuary 14, 2023"},
        {{QDate(2001, 12, 31), QTime(18, 0)},
         "Ann",
         "Good Evening Ann.",
         "Right Now, it is 6:00 PM on Monday, December 31, 2001"},
        {{QDate(2023, 12, 31), QTime(23, 7)},
         "Ann",
         "Good Evening Ann.",
         "Right Now, it is 11:07 PM on Sunday, December 31, 2023"},
        {{QDate(2010, 7, 4), QTime(11, 59)},
         "",
         "Good Morning .",
         "Right Now, it is 11:59 AM on Sunday, July 4, 2010"},
    };
    for (const auto &c : cases) {
        clockTime = c.when;
        state.liveSettings().setText(LiveTextBox::BoxUsrName, c.name);
        const QStringList lines = greet();
        ASSERT_EQ(lines.size(), 5) << c.when.toString().toStdString();
        EXPECT_EQ(lines[1], "AgentA Speak " + c.greeting);
        EXPECT_EQ(lines[3], "AgentA Speak " + c.time);
    }
}

TEST_F(GreetUserTest, CheckBoxStates) {
    const struct {
        int intro;
        int tips;
        int lines;
    } cases[] = {
        {0, 1, 0}, // no introduction at all
        {1, 0, 5}, // greeting and time only
        {2, 0, 5}, // the third state gives the introduction
        {1, 2, 5}, // but does not say the tip
        {2, 1, 9},
    };
    for (const auto &c : cases) {
        state.liveSettings().setValue(LiveCheckBox::ChkIntro, c.intro);
        state.liveSettings().setValue(LiveCheckBox::ChkTips, c.tips);
        EXPECT_EQ(greet().size(), c.lines) << "intro " << c.intro << " tips " << c.tips;
    }
}

TEST_F(GreetUserTest, TipIsReadEvenWhenNotSaid) {
    records.removeFile(folder.path() + "/tips.mdb");
    state.liveSettings().setValue(LiveCheckBox::ChkTips, 0);
    EXPECT_THROW(GreetUser(context), Failure);
    EXPECT_TRUE(take().isEmpty()) << "the read fails before anything is said";

    state.liveSettings().setValue(LiveCheckBox::ChkIntro, 0);
    EXPECT_NO_THROW(GreetUser(context)) << "without the introduction the file is not opened";
}

TEST_F(GreetUserTest, LastDrawNeedsThirtySixRows) {
    state.liveSettings().setValue(LiveCheckBox::ChkTips, 1);
    draw = 34.5 / 35; // n = 35
    setTips(36);
    EXPECT_TRUE(greet().contains("AgentA Speak Tip 36"));

    setTips(35);
    try {
        GreetUser(context);
        FAIL() << "a draw past the last row did not fail";
    } catch (const Failure &failure) {
        EXPECT_EQ(failure.number(), FailureNumber::NoCurrentRecord);
    }
    EXPECT_TRUE(take().isEmpty());
}

TEST_F(GreetUserTest, FirstRunWelcomeTakesThePlaceOfTheIntroduction) {
    state.hiddenCells().setText(Cell::NewUsr, "1");
    state.liveSettings().setValue(LiveCheckBox::ChkIntro, 0);
    setTips(0);
    EXPECT_EQ(greet(), (QStringList{
                           "AgentA Speak Hello! Welcome to Tumblewick!",
                           "AgentA Speak My name is Wick.",
                           "AgentA Speak If you need any help using Tumblewick right-click on "
                           "me and press 'Help' or just say 'Help'",
                       }));
}

} // namespace
} // namespace tw::test
