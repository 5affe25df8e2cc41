// SPDX-License-Identifier: GPL-3.0-or-later
// The start-up helpers: small start and saved positions, the shared-character notices, the
// reload of both characters, the run prompt, writing the settings back and the two set-ups.
#include "src/platform/Failure.h"
#include "src/platform/Registry.h"
#include "src/startup/OtherImportaintStuff.h"
#include "tests/startup/StartupFixture.h"

namespace tw::test {
namespace {

// Calls the start-up helpers one at a time on a fixture whose two characters are already loaded
// and whose menu is built. Each test arranges the live settings, hidden cells or stored settings,
// calls a helper, and compares the transcript lines and the resulting state. SetUp leaves the
// transcript empty, and take() empties it again, so every comparison covers just the calls since
// the last one. The main() and helper() accessors look the characters up afresh on each call,
// which matters after a reload has replaced them.
class StartupHelpersTest : public StartupFixture {
protected:
    void SetUp() override { loadBothCharacters(); }
    FakeCharacter &main() { return *agent.character("AgentA"); }
    FakeCharacter &helper() { return *agent.character("AgentB"); }
};

TEST_F(StartupHelpersTest, SmallStartComesBeforeSavedPositionsAndKeepsRecordedSizes) {
    // This is Wick's full height. The small start shrinks the character to 80, and the cell must
    // still read 120 afterwards.
    state.hiddenCells().setText(Cell::AgentAHeight, "120");
    state.liveSettings().setValue(LiveCheckBox::ChkSmall, 1);
    state.liveSettings().setValue(LiveCheckBox::ChkSavePosition, 1);
    setSetting(Setting::AgentALeft, "300");
    setSetting(Setting::AgentATop, "200");
    setSetting(Setting::AgentBLeft, "-40");
    setSetting(Setting::AgentBTop, "x"); // not a number: counts as 0

    ApplyStartOptions(context);
    RestorePositions(context);

    // Resizing leaves no line in the transcript, so the two moves are all that is expected; the
    // sizes are checked on the characters themselves.
    EXPECT_EQ(take(), (QStringList{"AgentA MoveTo 300 200", "AgentB MoveTo -40 0"}));
    for (FakeCharacter *character : {&main(), &helper()}) {
        EXPECT_EQ(character->width(), 80);
        EXPECT_EQ(character->height(), 80);
    }
    EXPECT_EQ(state.hiddenCells().text(Cell::AgentAHeight), "120");
}

TEST_F(StartupHelpersTest, StartOptionsTakeOnlyTheCheckedState) {
    // A check box has three states, and only 1 turns an option on. Both 0 and 2 must leave Wick at
    // its full width of 100, open no window and move nobody.
    for (const int value : {0, 2}) {
        state.liveSettings().setValue(LiveCheckBox::ChkSmall, value);
        state.liveSettings().setValue(LiveCheckBox::ChkSettingsatstart, value);
        state.liveSettings().setValue(LiveCheckBox::ChkSavePosition, value);
        ApplyStartOptions(context);
        RestorePositions(context);
        EXPECT_TRUE(take().isEmpty()) << value;
        EXPECT_EQ(main().width(), 100) << value;
    }
    state.liveSettings().setValue(LiveCheckBox::ChkSettingsatstart, 1);
    ApplyStartOptions(context);
    EXPECT_EQ(take(), QStringList{"Window frmOptions"});
}

TEST_F(StartupHelpersTest, SavedPositionsMissingPutBothCharactersAtTheCorner) {
    // The box is checked but no position was ever stored, so each of the four missing coordinates
    // counts as 0.
    state.liveSettings().setValue(LiveCheckBox::ChkSavePosition, 1);
    RestorePositions(context);
    EXPECT_EQ(take(), (QStringList{"AgentA MoveTo 0 0", "AgentB MoveTo 0 0"}));
}

TEST_F(StartupHelpersTest, DisableIdleAnimationTurnsIdlingOffForBoth) {
    // The sense is reversed: a checked box switches idling off. RestorePositions applies this
    // choice too, although saving positions is not turned on here.
    state.liveSettings().setValue(LiveCheckBox::ChkBalloon, 1);
    RestorePositions(context);
    EXPECT_FALSE(main().idleOn());
    EXPECT_FALSE(helper().idleOn());

    // Unchecking must actively turn idling back on for both characters, not just leave the earlier
    // state alone.
    state.liveSettings().setValue(LiveCheckBox::ChkBalloon, 0);
    applyIdleAnimationChoice(context);
    EXPECT_TRUE(main().idleOn());
    EXPECT_TRUE(helper().idleOn());
}

// The main agent speaks both notices, calling itself "me" and the helper by its character name.
// When both characters are shared, the main one's notice comes first and each notice has its own
// Announce animation.
TEST_F(StartupHelpersTest, SharedCharacterNoticesAreSpokenByTheMainAgent) {
    const QString mainNotice =
        "AgentA Speak You have other applications using me as a character. The 'Hide when "
        "idle' setting may not function properly. If you start getting errors with Tumblewick "
        "then close the application or disable 'Hide When Idle'. Thank you.";
    const QString helperNotice =
        "AgentA Speak You have other applications using Tumble as a character. The 'Hide when "
        "idle' setting may not function properly. If you start getting errors with Tumblewick "
        "then close the application or disable 'Hide When Idle'. Thank you.";
    const struct {
        bool mainShared;
        bool helperShared;
        QStringList expected;
    } cases[] = {
        {false, false, {}},
        {true, false, {"AgentA Play Announce", mainNotice}},
        {false, true, {"AgentA Play Announce", helperNotice}},
        {true, true, {"AgentA Play Announce", mainNotice, "AgentA Play Announce", helperNotice}},
    };
    for (const auto &c : cases) {
        // Both flags are set in every round, so nothing carries over from the case before.
        main().setHasOtherClients(c.mainShared);
        helper().setHasOtherClients(c.helperShared);
        AnnounceOtherClients(context);
        EXPECT_EQ(take(), c.expected) << c.mainShared << c.helperShared;
    }
}

TEST_F(StartupHelpersTest, ReloadCharactersUnloadsSavesAndLoadsFromTheHiddenCells) {
    const QString other = addCharacter("Ember.acs", {"Ember", "", StandardAnimations, 64, 64});
    state.hiddenCells().setText(Cell::AA, other);
    // The new helper file is the one AgentA has loaded at this moment, so the character moves from
    // one agent to the other. That works because the old characters are unloaded before the new
    // ones are loaded.
    state.hiddenCells().setText(Cell::AB, wickPath);
    // Ember is 64 high, so this cell would change to 64 if the reload recorded sizes again.
    state.hiddenCells().setText(Cell::AgentAHeight, "120");
    state.liveSettings().setValue(LiveCheckBox::ChkBalloon, 1);

    // Recording starts only now, which keeps the paths stored during SetUp out of the expected
    // lines.
    registry.recordWritesTo(&transcript);
    ReloadCharacters(context);

    // The settings are written between the unloading of AgentA and that of AgentB. Only AgentA is
    // shown at the end; the new helper stays hidden.
    EXPECT_EQ(take(), (QStringList{
                          "AgentA Stop",
                          "AgentA Hide",
                          "Setting Pth1Agent=" + other,
                          "Setting Pth2Agent=" + wickPath,
                          "Setting BoxUsrName=",
                          "Setting BoxStart=Welcome To Tumblewick!",
                          "Setting ChkNoIntro=0",
                          "Setting ShowSettings=0",
                          "Setting ChkTips=0",
                          "Setting ChkHideWhenIdle=0",
                          "Setting ChkSmall=0",
                          "Setting ChkSavePosition=0",
                          "Setting ChkBalloon=1",
                          "Setting ShowInMsgBox=0",
                          "Setting CopyToClipBoard=0",
                          "AgentB Stop",
                          "AgentB Hide",
                          "AgentA Show",
                      }));
    EXPECT_EQ(main().name(), "Ember");
    EXPECT_EQ(helper().name(), "Wick");
    EXPECT_FALSE(helper().isVisible());
    // With no application rows the menu has 27 entries.
    EXPECT_EQ(entries("AgentA").size(), 27) << "the menu is rebuilt";
    EXPECT_EQ(state.mainCharacter().name(), "Ember");
    EXPECT_EQ(state.label9().text, "Ember");
    EXPECT_EQ(state.label10().text, "Wick");
    EXPECT_EQ(state.hiddenCells().text(Cell::AgentAHeight), "120")
        << "sizes are not recorded again";
    // The reloaded character is a new object, so the idle choice has to be applied to it again.
    EXPECT_FALSE(main().idleOn());
}

TEST_F(StartupHelpersTest, ReloadFailurePassesToTheCallerWithBothUnloaded) {
    // Only the main path is bad; the helper's file could be loaded. AgentB must still be absent
    // afterwards, since both characters are unloaded before the first load is tried.
    state.hiddenCells().setText(Cell::AA, folder.path() + "/missing.acs");
    state.hiddenCells().setText(Cell::AB, tumblePath);
    EXPECT_THROW(ReloadCharacters(context), Failure);
    EXPECT_EQ(agent.character("AgentA"), nullptr);
    EXPECT_EQ(agent.character("AgentB"), nullptr);
    // The shared reference to the main character must be cleared as well, or it would outlive the
    // character it stood for.
    EXPECT_FALSE(state.mainCharacter().isSet());
}

TEST_F(StartupHelpersTest, RunPromptDefaults) {
    const QString defaultPrompt =
        "Type the name of a program to open, then click OK when finished.";
    // Title and prompt fall back to their defaults independently, so the table holds all four
    // combinations.
    const struct {
        QString title;
        QString prompt;
        ScriptedDesktop::RunDialog expected;
    } cases[] = {
        {"", "", {"Run", defaultPrompt}},
        {"Start", "", {"Start", defaultPrompt}},
        {"", "What now?", {"Run", "What now?"}},
        {"Start", "What now?", {"Start", "What now?"}},
    };
    for (const auto &c : cases)
        ShowRunDialog(context, nullptr, c.title, c.prompt);
    // A wrong count stops the test here, before the loop indexes the recorded dialogs.
    ASSERT_EQ(desktop.runDialogs().size(), std::size(cases));
    for (std::size_t i = 0; i < std::size(cases); ++i)
        EXPECT_EQ(desktop.runDialogs()[i], cases[i].expected) << i;
}

TEST_F(StartupHelpersTest, SaveSettingsWritesPathsTextsAndCheckBoxStatesButNoPositions) {
    state.hiddenCells().setText(Cell::AA, "/a.acs");
    state.hiddenCells().setText(Cell::AB, "/b.acs");
    state.liveSettings().setText(LiveTextBox::BoxUsrName, "Ann");
    state.liveSettings().setText(LiveTextBox::BoxStart, "");
    // This box is stored under the name ChkNoIntro with its value unchanged: 1 is written as 1,
    // not inverted.
    state.liveSettings().setValue(LiveCheckBox::ChkIntro, 1);
    // The third state is written as it is, not reduced to 0 or 1.
    state.liveSettings().setValue(LiveCheckBox::ChkTips, 2);
    state.liveSettings().setValue(LiveCheckBox::chkHideWhenIdle, 1);
    state.liveSettings().setValue(LiveCheckBox::CopyToClipBoard, 1);
    registry.recordWritesTo(&transcript);

    SaveSettings(context);

    EXPECT_EQ(take(), (QStringList{
                          "Setting Pth1Agent=/a.acs",
                          "Setting Pth2Agent=/b.acs",
                          "Setting BoxUsrName=Ann",
                          "Setting BoxStart=",
                          "Setting ChkNoIntro=1",
                          "Setting ShowSettings=0",
                          "Setting ChkTips=2",
                          "Setting ChkHideWhenIdle=1",
                          "Setting ChkSmall=0",
                          "Setting ChkSavePosition=0",
                          "Setting ChkBalloon=0",
                          "Setting ShowInMsgBox=0",
                          "Setting CopyToClipBoard=1",
                      }));
    EXPECT_EQ(setting(Setting::BoxStart), "") << "an empty text is stored, not left missing";
}

TEST_F(StartupHelpersTest, CharacterFolderFollowsTheRegisteredHelpFolder) {
    // Without a registered help folder the start folder is the relative name "Chars".
    SetCharacterFolder(context);
    EXPECT_EQ(state.Common().startFolder(), "Chars");

    WriteSetting(HKEY_CLASSES_ROOT, "TypeLib\\{A7B93C73-7B81-11D0-AC5F-00C04FD97575}\\2.0\\HELPDIR",
                 "", folder.path() + "/");
    // The second call reads the registry again and replaces the earlier result. The stored folder
    // already ends in a slash, and "Chars" is appended directly to it.
    SetCharacterFolder(context);
    EXPECT_EQ(state.Common().startFolder(), folder.path() + "/Chars");
}

TEST_F(StartupHelpersTest, HelpFileIsInTheProgramFolder) {
    SetHelpFile(context);
    EXPECT_EQ(state.helpFile(), folder.path() + "/Help.chm");
}

} // namespace
} // namespace tw::test
