// SPDX-License-Identifier: GPL-3.0-or-later
// The main agent's command list: the fixed entries around one voice-only entry per application,
// and what a refused application entry leaves behind.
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
};

const QList<CommandEntry> Leading{
    {"About", "About Tumblewick", "About [Tumblewick]", true, true},
    {"Help", "Tumblewick Help", "[I need] Help", true, true},
    {"space", " ", "", false, true},
    {"Settings", "Tumblewick &Options...", "(Options [Window] |Tumblewick Options|Settings)", true,
     true},
    {"Contacts", "Edit &Address Book...", "(Contacts [Window])", true, true},
    {"AppsWindow", "Edit &Applications...", "(Applications|Apps [Window])", true, true},
    {"Yes", "Yes", "(Yes|Yup)", true, false},
    {"No", "No", "(No|Nope)", true, false},
    {"Cancel", "Cancel", "Cancel", true, false},
    {"Close", "Close", "Close [Window]", true, false},
    {"space1", " ", "", false, false},
    {"RunCmd", "Run...", "(Run|Run Command)", true, false},
    {"Clip", "&Read Clipboard", "Read [the] Clipboard", true, false},
    {"ShutDown", "Shut &Down Windows...", "Shut Down Windows", true, false},
    {"space2", " ", "", false, false},
    {"Address Book", "&Address Book", "(Address Book|Database|Addresses)", true, false},
    {"PlayWave", "Play Wave File", "(Play wave file|Play sound|Play sound file|Sing)", true, false},
    {"space3", " ", "", false, false},
    {"TellJoke", "Tell a Joke", "(Tell [a] Joke|Joke)", true, false},
    {"Advanced", "Advanced Character Properties...",
     "([Show] Advanced Character Properties|[Show] Agent Properties)", true, false},
    {"Repeat", "Repeat Last Phrase", "[Agent] Repeat", true, false},
    {"ThanksA", "Thank You", "(Thanks|Thank you)", true, false},
    {"Stop", "STOP", "(Stop|Halt|Shut up)", true, false},
    {"InfoA", "Character Information", "Character Information", true, false},
    {"Animate", "Animate Agent", "Animate [agent]", true, false},
};
const QList<CommandEntry> Trailing{
    {"space5y34543956", " ", "", false, true},
    {"Quit", "&Quit Tumblewick", "Quit Tumblewick", true, true},
};

TEST_F(BuildMainCommandsTest, FixedEntriesSurroundOneVoiceOnlyEntryPerApplication) {
    setApplications({{"Notepad", "/usr/bin/mousepad", "(Notepad|Editor)"}});
    build();

    const QList<CommandEntry> expected =
        Leading + QList<CommandEntry>{{"Notepad", "Notepad", "(Notepad|Editor)", true, false}} +
        Trailing;
    EXPECT_EQ(entries("AgentA"), expected);
    EXPECT_EQ(entries("AgentA").size(), 28);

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
    EXPECT_EQ(entries("AgentA"), Leading + Trailing);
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

    EXPECT_EQ(entries("AgentA"),
              (Leading +
               QList<CommandEntry>{{"Mail", "Mail", "Mail", true, false},
                                   {"Music", "Music", "Music", true, false},
                                   {"Terminal", "Terminal", "Terminal", true, false}} +
               Trailing));
    ASSERT_EQ(desktop.messageBoxes().size(), 1u);
    const QString message = desktop.messageBoxes()[0].text;
    EXPECT_TRUE(message.startsWith("The command name \"Help\" is already in use.\n\n"))
        << message.toStdString();
    EXPECT_TRUE(message.contains("(Films")) << message.toStdString();
    EXPECT_EQ(desktop.messageBoxes()[0].title, "Tumblewick");
    EXPECT_EQ(transcript.lines().last(), "Window frmApps");
    EXPECT_TRUE(state.applicationsCursor().eof());
}

TEST_F(BuildMainCommandsTest, OtherFailuresAmongTheApplicationsEndTheirWalkSilently) {
    // A table without the Voice field fails when the first row's voice is read.
    records.setTable(folder.path() + "/Applications.mdb", "Applications",
                     {{"Application Name", "Path"}, {{"Mail", "/usr/bin/thunderbird"}}});
    build();
    EXPECT_EQ(entries("AgentA"), Leading + Trailing);
    EXPECT_TRUE(desktop.messageBoxes().empty());
    EXPECT_FALSE(transcript.lines().contains("Window frmApps"));
}

TEST_F(BuildMainCommandsTest, FailingFixedEntryPassesToTheCaller) {
    storeTwoCharacters();
    bindCursors();
    agent.load("AgentA", wickPath);
    agent.load("AgentB", tumblePath);
    agent.character("AgentA")->fakeCommands().add("Help", "x", "", true, true);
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
