// SPDX-License-Identifier: GPL-3.0-or-later
// The character events other than Command, raised as the platform raises them (the control's
// signals) and answered against the recording platform, the scripted desktop and the settings.
#include "src/events/AgentEvents.h"
#include "src/platform/Registry.h"
#include "tests/startup/StartupFixture.h"

#include <gmock/gmock.h>

namespace tw::test {
namespace {

using ::testing::ElementsAre;
using ::testing::StartsWith;

class AgentEventsTest : public StartupFixture {
public:
    AgentEventsTest() {
        loadBothCharacters();
        events.connectTo(agent);
        registry.recordWritesTo(&transcript);
    }

    FakeCharacter &main() { return *agent.character("AgentA"); }
    FakeCharacter &helper() { return *agent.character("AgentB"); }
    void setSizes(int mainWidth, int mainHeight, int helperWidth, int helperHeight) {
        main().setWidth(mainWidth);
        main().setHeight(mainHeight);
        helper().setWidth(helperWidth);
        helper().setHeight(helperHeight);
    }
    QList<int> sizes() {
        return {main().width(), main().height(), helper().width(), helper().height()};
    }
    void recordSizes(const QString &mainWidth, const QString &mainHeight,
                     const QString &helperWidth, const QString &helperHeight) {
        HiddenCells &cells = state.hiddenCells();
        cells.setText(Cell::AgentAWidth, mainWidth);
        cells.setText(Cell::AgentAHeight, mainHeight);
        cells.setText(Cell::AgentBWidth, helperWidth);
        cells.setText(Cell::AgentBHeight, helperHeight);
    }

    AgentEvents events{context};
};

TEST_F(AgentEventsTest, DoubleClickOnEitherCharacterStopsAndResetsBoth) {
    for (const char *clicked : {"AgentA", "AgentB"}) {
        emit agent.dblClick(clicked, 1, 0, 40, 50);
        EXPECT_EQ(take(), (QStringList{"AgentA Stop", "AgentB Stop", "AgentA Play RestPose",
                                       "AgentB Play RestPose"}))
            << clicked;
    }
    EXPECT_FALSE(desktop.ended());
}

TEST_F(AgentEventsTest, DoubleClickGoesOnPastAFailingStep) {
    // A main character without a rest pose: its reset fails, the helper's still runs.
    agent.unload("AgentA");
    agent.addCharacterFile("/chars/Stiff.acs", {"Stiff", "", {"Explain"}, 50, 50});
    agent.load("AgentA", "/chars/Stiff.acs");
    emit agent.dblClick("AgentB", 1, 0, 0, 0);
    EXPECT_EQ(take(), (QStringList{"AgentA Stop", "AgentB Stop", "AgentB Play RestPose"}));
    EXPECT_FALSE(desktop.ended());
}

TEST_F(AgentEventsTest, DoubleClickWithoutTheHelperFailsAtTheLookUpAndEndsTheSystem) {
    agent.unload("AgentB");
    emit agent.dblClick("AgentA", 1, 0, 0, 0);
    const QStringList lines = take();
    ASSERT_EQ(lines.size(), 2) << lines.join('\n').toStdString();
    EXPECT_THAT(lines[0].toStdString(), StartsWith("MessageBox Run-time error '-2147213311'"));
    EXPECT_EQ(lines[1], "EndSystem") << "nothing was stopped before the look-ups";
}

TEST_F(AgentEventsTest, DragCompleteStoresBothPositionsInOrder) {
    main().moveTo(120, -8);
    helper().moveTo(640, 300);
    take();
    // "Save Position" decides only whether start-up uses them; they are stored regardless.
    ASSERT_EQ(state.liveSettings().value(LiveCheckBox::ChkSavePosition), 0);
    for (const char *dragged : {"AgentA", "AgentB"}) {
        emit agent.dragComplete(dragged, 1, 0, 130, 10);
        EXPECT_EQ(take(), (QStringList{"Setting AgentATop=-8", "Setting AgentALeft=120",
                                       "Setting AgentBTop=300", "Setting AgentBLeft=640"}))
            << dragged;
    }
}

TEST_F(AgentEventsTest, HelperStaysShownOnlyWhileItHasCommands) {
    using Cause = AgentControl::VisibilityCause;
    helper().show();
    take();
    // Shown without commands: hidden again at once.
    emit agent.show("AgentB", Cause::ProgramShowed);
    EXPECT_EQ(take(), QStringList{"AgentB Hide"});

    helper().show();
    helper().commands().add("Ann Lee", "Ann Lee", "Ann Lee", true, true);
    take();
    emit agent.show("AgentB", Cause::ProgramShowed);
    EXPECT_EQ(take(), QStringList{}) << "a helper with commands stays";
    EXPECT_TRUE(helper().isVisible());

    // Other IDs, letter case included, change nothing.
    emit agent.hide("AgentA", Cause::UserHid);
    emit agent.hide("agentB", Cause::UserHid);
    EXPECT_EQ(helper().commands().count(), 1);

    // Hidden: its command list is thrown away, so the next show without a rebuild hides it.
    emit agent.hide("AgentB", Cause::UserHid);
    EXPECT_EQ(helper().commands().count(), 0);
    emit agent.show("AgentA", Cause::ProgramShowed);
    emit agent.show("AGENTB", Cause::ProgramShowed);
    EXPECT_EQ(take(), QStringList{});
    emit agent.show("AgentB", Cause::UserShowed);
    EXPECT_EQ(take(), QStringList{"AgentB Hide"});
    EXPECT_FALSE(desktop.ended());
}

TEST_F(AgentEventsTest, HideWhenIdleShrinksBothAndRestoresTheRecordedSizes) {
    recordSizes("100", "120", "90", "80");
    // Started small: the idle end still gives back the full sizes.
    setSizes(80, 80, 80, 80);
    LiveSettings &live = state.liveSettings();

    emit agent.idleStart("AgentA");
    emit agent.idleComplete("AgentA");
    EXPECT_EQ(sizes(), (QList<int>{80, 80, 80, 80})) << "Hide when Idle is off";

    // The live check box counts, not the stored setting.
    setSetting(Setting::ChkHideWhenIdle, "0");
    live.setCheckState(LiveCheckBox::chkHideWhenIdle, Qt::Checked);
    emit agent.idleStart("AgentB");
    EXPECT_EQ(sizes(), (QList<int>{0, 0, 0, 0}));
    emit agent.idleComplete("AgentB");
    EXPECT_EQ(sizes(), (QList<int>{100, 120, 90, 80}));

    // Turned off while shrunk: they stay shrunk until it is on again and an idle period ends.
    emit agent.idleStart("AgentA");
    live.setCheckState(LiveCheckBox::chkHideWhenIdle, Qt::Unchecked);
    emit agent.idleComplete("AgentA");
    EXPECT_EQ(sizes(), (QList<int>{0, 0, 0, 0}));
    live.setCheckState(LiveCheckBox::chkHideWhenIdle, Qt::PartiallyChecked);
    emit agent.idleComplete("AgentA");
    EXPECT_EQ(sizes(), (QList<int>{0, 0, 0, 0})) << "only checked means on";
    live.setCheckState(LiveCheckBox::chkHideWhenIdle, Qt::Checked);
    emit agent.idleComplete("AgentA");
    EXPECT_EQ(sizes(), (QList<int>{100, 120, 90, 80}));
    EXPECT_FALSE(desktop.ended());
}

TEST_F(AgentEventsTest, IdleCompleteWithASizeCellThatIsNoNumberEndsTheSystem) {
    recordSizes("100", "AgentAHeight", "90", "80");
    state.liveSettings().setCheckState(LiveCheckBox::chkHideWhenIdle, Qt::Checked);
    setSizes(0, 0, 0, 0);
    emit agent.idleComplete("AgentA");
    EXPECT_EQ(sizes(), (QList<int>{100, 0, 0, 0})) << "the steps before the bad cell ran";
    const QStringList lines = take();
    ASSERT_EQ(lines.size(), 2);
    EXPECT_THAT(lines[0].toStdString(), StartsWith("MessageBox Run-time error '13'"));
    EXPECT_EQ(lines[1], "EndSystem");
}

TEST_F(AgentEventsTest, ShutdownStoresThePositionsThenEndsTheSystem) {
    main().moveTo(5, 6);
    helper().moveTo(7, 8);
    take();
    emit agent.shutdown();
    EXPECT_EQ(take(), (QStringList{"Setting AgentATop=6", "Setting AgentALeft=5",
                                   "Setting AgentBTop=8", "Setting AgentBLeft=7", "EndSystem"}));
}

// A session that ends while the wizard is open finds no characters: the system just ends.
TEST_F(AgentEventsTest, ShutdownWithoutCharactersEndsTheSystemWithoutAMessage) {
    agent.unload("AgentA");
    agent.unload("AgentB");
    take();
    emit agent.shutdown();
    EXPECT_EQ(take(), QStringList{"EndSystem"});
}

TEST_F(AgentEventsTest, PropertySheetChangesAreConfirmedEachTime) {
    emit agent.agentPropertyChange();
    emit agent.agentPropertyChange();
    EXPECT_THAT(take(), ElementsAre("AgentA Speak Changes were succesfully saved",
                                    "AgentA Speak Changes were succesfully saved"));
}

} // namespace
} // namespace tw::test
