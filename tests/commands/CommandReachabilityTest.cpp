// SPDX-License-Identifier: GPL-3.0-or-later
// The menus and the dispatcher's table agree: every entry a user can choose or say has a row or
// a lookup behind it, every voice grammar the menus give is one the recognizer takes, and every
// row of the table can be reached.
#include "host/agent/engine/VoiceGrammar.h"
#include "src/platform/CommandNames.h"
#include "src/startup/OtherImportaintStuff.h"
#include "src/startup/SetUpAgentBCmds.h"
#include "tests/commands/CommandsFixture.h"

namespace tw::test {
namespace {

class CommandReachability : public CommandsFixture {
protected:
    // Both characters' menus as the start-up run and the Address Book command build them, with
    // one application and one contact, so the lookups' entries are there too.
    QList<CommandEntry> buildMenus() {
        setApplications({{"Notepad", "/usr/bin/mousepad", "(Notepad|Editor)"}});
        setContacts({{"Ann", "Lee"}});
        BuildMainCommands(context);
        BuildHelperCommands(context);
        return mainAgent().fakeCommands().entries() + helperAgent().fakeCommands().entries();
    }
};

TEST_F(CommandReachability, EveryEnabledEntryHasARowOrALookup) {
    const QStringList rows = CommandDispatcher::tableNames();
    const QList<CommandEntry> entries = buildMenus();
    ASSERT_FALSE(entries.isEmpty());
    for (const CommandEntry &entry : entries) {
        if (!entry.enabled)
            continue; // a blank line: nothing to choose
        if (entry.name == "Notepad" || entry.name == "Ann Lee")
            continue; // answered by the application and contact lookups
        EXPECT_TRUE(rows.contains(entry.name))
            << "the entry \"" << entry.name << "\" (" << entry.caption << ") has no row";
    }
}

TEST_F(CommandReachability, EveryVoiceGrammarParses) {
    for (const CommandEntry &entry : buildMenus()) {
        const std::string voice = entry.voice.toStdString();
        EXPECT_EQ(VoiceGrammar::problem(voice), "") << entry.name << ": " << voice;
        if (entry.enabled && !voice.empty()) {
            EXPECT_FALSE(VoiceGrammar::parse(voice).phrases(1).empty())
                << entry.name << " can be said in no way";
        }
    }
}

TEST_F(CommandReachability, EveryRowIsReachable) {
    QStringList offered;
    for (const CommandEntry &entry : buildMenus())
        if (entry.enabled)
            offered << entry.name;
    const QStringList rows = CommandDispatcher::tableNames();
    for (qsizetype i = 0; i < rows.size(); ++i) {
        // Names are compared in order and the first equal row runs: a second row of one name
        // would never run.
        EXPECT_EQ(rows.indexOf(rows[i]), i) << "the row \"" << rows[i] << "\" is shadowed";
        const bool byNameOnly =
            std::find(CommandNames::NameOnly.begin(), CommandNames::NameOnly.end(), rows[i]) !=
            CommandNames::NameOnly.end();
        EXPECT_NE(offered.contains(rows[i]), byNameOnly)
            << "the row \"" << rows[i] << "\""
            << (byNameOnly ? " is said to come by name only, yet a menu offers it"
                           : " is in no menu and not among the names that come by name only");
    }
}

} // namespace
} // namespace tw::test
