// SPDX-License-Identifier: GPL-3.0-or-later
// The main agent's command list: the fixed entries around one voice-only entry per application,
// and what a refused application entry leaves behind.
#include "src/platform/CommandNames.h"
#include "src/platform/Failure.h"
#include "src/startup/OtherImportaintStuff.h"
#include "tests/startup/StartupFixture.h"

namespace tw::test {
namespace {

class BuildMainCommandsTest : public StartupFixture {
protected:
    void build() {
        storeTwoCharacters();
        bindCursors();
        agent.load("AgentA", wickPath);
        agent.load("AgentB", tumblePath);
        BuildMainCommands(context);
    }

    // Builds the menu again from an empty command list, reading the application table anew.
    QList<CommandEntry> rebuild() {
        agent.character("AgentA")->fakeCommands().removeAll();
        bindCursors();
        BuildMainCommands(context);
        return entries("AgentA");
    }

    // The fixed entries with application entries where they belong: last but for the blank
    // line and Quit.
    static QList<CommandEntry> withApplications(const QList<CommandEntry> &fixed,
                                                const QList<CommandEntry> &applications) {
        return fixed.first(fixed.size() - 2) + applications + fixed.last(2);
    }
};

TEST_F(BuildMainCommandsTest, FixedEntriesSurroundOneVoiceOnlyEntryPerApplication) {
    build();
    const QList<CommandEntry> fixed = entries("AgentA");
    setApplications({{"Notepad", "/usr/bin/mousepad", "(Notepad|Editor)"}});
    const QList<CommandEntry> built = rebuild();

    // The application's entry is spoken only.
    EXPECT_EQ(built,
              withApplications(fixed, {{"Notepad", "Notepad", "(Notepad|Editor)", true, false}}));
    EXPECT_EQ(built.last().name, CommandNames::Quit);
    EXPECT_TRUE(built.last().visible);

    const AgentCommands &list = agent.character("AgentA")->fakeCommands();
    EXPECT_EQ(list.caption(), "Tumblewick");
    EXPECT_EQ(list.voice(), "Tumblewick");
    EXPECT_TRUE(list.isVisible());
    EXPECT_EQ(state.mainCharacter().characterId(), "AgentA");
    EXPECT_EQ(state.helperCharacter().characterId(), "AgentB");
    EXPECT_TRUE(state.applicationsCursor().eof()) << "the walk leaves the cursor at its end";
    EXPECT_TRUE(desktop.messageBoxes().empty());
}

TEST_F(BuildMainCommandsTest, PopUpMenuShowsOnlyTheVisibleEntries) {
    build();
    QStringList menu;
    for (const CommandEntry &entry : entries("AgentA"))
        if (entry.visible)
            menu << entry.caption;
    EXPECT_EQ(menu, (QStringList{"About Tumblewick", "Tumblewick Help", " ",
                                 "Tumblewick &Options...", "Edit &Address Book...",
                                 "Edit &Applications...", " ", "&Quit Tumblewick"}));
}

// Entry Names are the dispatcher's keys and the platform refuses a second entry of one Name.
TEST_F(BuildMainCommandsTest, EveryEntryHasANameOfItsOwn) {
    build();
    QStringList names;
    for (const CommandEntry &entry : entries("AgentA"))
        names << entry.name;
    EXPECT_EQ(names.removeDuplicates(), 0) << names.join(u',').toStdString();
}

// A refused row costs only its own entry: the rows after it and Quit are still there.
TEST_F(BuildMainCommandsTest, RefusedApplicationEntriesAreReportedTogetherAndTheRestIsBuilt) {
    // The second row reuses a fixed entry's Name, the fourth has no grammar for its voice.
    setApplications({{"Mail", "/usr/bin/thunderbird", "Mail"},
                     {"Help", "/usr/bin/yelp", "Help me"},
                     {"Music", "/usr/bin/rhythmbox", "Music"},
                     {"Films", "/usr/bin/totem", "(Films"},
                     {"Terminal", "/usr/bin/xterm", "Terminal"}});
    build();
    const QList<CommandEntry> built = entries("AgentA");
    ASSERT_EQ(desktop.messageBoxes().size(), 1u);
    const QString message = desktop.messageBoxes()[0].text;
    EXPECT_TRUE(message.startsWith("The command name \"Help\" is already in use.\n\n"))
        << message.toStdString();
    EXPECT_TRUE(message.contains("(Films")) << message.toStdString();
    EXPECT_EQ(desktop.messageBoxes()[0].title, "Tumblewick");
    EXPECT_EQ(transcript.lines().last(), "Window frmApps");
    EXPECT_TRUE(state.applicationsCursor().eof());

    setApplications({});
    const QList<CommandEntry> fixed = rebuild();
    EXPECT_EQ(built, withApplications(fixed, {{"Mail", "Mail", "Mail", true, false},
                                              {"Music", "Music", "Music", true, false},
                                              {"Terminal", "Terminal", "Terminal", true, false}}));
}

TEST_F(BuildMainCommandsTest, OtherFailuresAmongTheApplicationsEndTheirWalkSilently) {
    // A table without the Voice field fails when the first row's voice is read.
    records.setTable(folder.path() + "/Applications.mdb", "Applications",
                     {{"Application Name", "Path"}, {{"Mail", "/usr/bin/thunderbird"}}});
    build();
    const QList<CommandEntry> built = entries("AgentA");
    setApplications({});
    EXPECT_EQ(built, rebuild()) << "no entry of the broken table";
    EXPECT_TRUE(desktop.messageBoxes().empty());
    EXPECT_FALSE(transcript.lines().contains("Window frmApps"));
}

TEST_F(BuildMainCommandsTest, FailingFixedEntryPassesToTheCaller) {
    storeTwoCharacters();
    bindCursors();
    agent.load("AgentA", wickPath);
    agent.load("AgentB", tumblePath);
    agent.character("AgentA")->fakeCommands().add(CommandNames::Help, "x", "", true, true);
    try {
        BuildMainCommands(context);
        FAIL() << "no failure passed to the caller";
    } catch (const Failure &failure) {
        EXPECT_EQ(failure.number(), FailureNumber::CommandRejected);
    }
    EXPECT_TRUE(desktop.messageBoxes().empty());
}

} // namespace
} // namespace tw::test
