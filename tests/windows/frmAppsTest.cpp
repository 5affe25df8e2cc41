// SPDX-License-Identifier: GPL-3.0-or-later
// The applications window against a real Applications table: its states, the required fields,
// what OK, Cancel and Delete store, the main agent's menu rebuilt after every stored change and
// its rejection path, and the program chooser.
#include "src/windows/frmApps.h"
#include "src/platform/DataTables.h"
#include "src/startup/OtherImportaintStuff.h"
#include "tests/windows/DataWindowsFixture.h"

namespace tw::test {
namespace {

const QStringList Editor{"Editor", "/usr/bin/gedit", "(Editor|Text Editor)"};
const QStringList Terminal{"Terminal", "/usr/bin/xterm", "Terminal"};
const QStringList Pad{"Pad", "/usr/bin/mousepad", "Mouse Pad"};

class frmAppsTest : public DataWindowsFixture {
protected:
    // The main agent's menu as the table now stands, as after a normal start.
    void buildMenu() {
        mainAgent().fakeCommands().removeAll();
        BuildMainCommands(context);
        transcript.clear();
    }

    frmApps &window() {
        if (!m_window) {
            m_window = std::make_unique<frmApps>(context);
            m_window->open();
        }
        return *m_window;
    }

    struct Controls {
        bool list, add, update, del, ok, cancel, browse, close, fieldsLocked;
        bool operator==(const Controls &) const = default;
    };
    Controls controls() {
        frmApps &w = window();
        const auto usable = [&](const char *name) {
            QWidget *c = control(w, QString::fromLatin1(name));
            return c->isVisibleTo(&w) && c->isEnabled();
        };
        bool locked = true;
        for (int i = 0; i < 3; ++i)
            locked = locked && field(w, i)->isReadOnly();
        return {usable("List1"),     usable("cmdAdd"),   usable("cmdUpdate"),
                usable("cmdDelete"), usable("cmdOK"),    usable("cmdCancel"),
                usable("cmdBrowse"), usable("cmdClose"), locked};
    }

    // The names of the main agent's command entries that come from the table, in menu order.
    QStringList applicationCommands() {
        QStringList names;
        bool inApplications = false;
        for (const CommandEntry &entry : mainAgent().fakeCommands().entries()) {
            if (entry.name == "space5y34543956")
                break;
            if (inApplications)
                names << entry.name;
            inApplications = inApplications || entry.name == "Animate";
        }
        return names;
    }
    bool menuEndsWithQuit() {
        const QList<CommandEntry> entries = mainAgent().fakeCommands().entries();
        return !entries.isEmpty() && entries.constLast().name == "Quit";
    }

    void addApplication(const QStringList &fields) {
        click(window(), "cmdAdd");
        for (int i = 0; i < 3; ++i)
            type(window(), i, fields.value(i));
        click(window(), "cmdOK");
    }

    std::unique_ptr<frmApps> m_window;
};

constexpr bool Y = true;
constexpr bool N = false;

TEST_F(frmAppsTest, EditAndDeleteWaitForAChosenEntryAndEditingSwapsTheButtons) {
    setApplications({Editor, Terminal});
    EXPECT_EQ(window().windowTitle(), "Applications");
    EXPECT_EQ(listEntries(window()), (QStringList{"Editor", "Terminal"}));
    EXPECT_EQ(controls(), (Controls{Y, Y, N, N, N, N, N, Y, Y}));
    chooseEntry(window(), 1);
    EXPECT_EQ(controls(), (Controls{Y, Y, Y, Y, N, N, N, Y, Y}));
    EXPECT_EQ(fieldTexts(window(), 3), Terminal);
    click(window(), "cmdUpdate");
    EXPECT_EQ(controls(), (Controls{N, N, N, N, Y, Y, Y, Y, N}));
    click(window(), "cmdCancel");
    EXPECT_EQ(controls(), (Controls{Y, Y, Y, Y, N, N, N, Y, Y}));
}

TEST_F(frmAppsTest, OkWithAnEmptyFieldStoresNothingAndKeepsEditing) {
    setApplications({});
    // Each field left empty in turn; blanks alone count as filled.
    for (int empty = 0; empty < 3; ++empty) {
        QStringList fields{"Notes", "/usr/bin/notes", "Notes"};
        fields[empty] = QString();
        addApplication(fields);
        ASSERT_EQ(desktop.messageBoxes().size(), static_cast<std::size_t>(empty + 1));
        EXPECT_EQ(desktop.messageBoxes().back(),
                  (MessageBoxRequest{"All fields are required", MessageButtons::OK,
                                     MessageIcon::None, "Tumblewick"}));
        EXPECT_TRUE(window().isEditing());
        EXPECT_EQ(storedApplications(), QList<QStringList>{});
        click(window(), "cmdCancel");
    }
    addApplication({" ", " ", " "});
    EXPECT_FALSE(window().isEditing());
    EXPECT_EQ(storedApplications(), (QList<QStringList>{{" ", " ", " "}}));
}

TEST_F(frmAppsTest, StoredChangesRebuildTheMenuAtOnceAndCancelDoesNot) {
    setApplications({Editor});
    buildMenu();
    addApplication(Terminal);
    EXPECT_EQ(storedApplications(), (QList<QStringList>{Editor, Terminal}));
    EXPECT_EQ(applicationCommands(), (QStringList{"Editor", "Terminal"}));
    EXPECT_TRUE(menuEndsWithQuit());
    EXPECT_EQ(listEntries(window()), (QStringList{"Editor", "Terminal"}));
    EXPECT_TRUE(state.applicationsCursor().eof());
    // The new entry answers its command at once.
    dispatch("Terminal");
    ASSERT_EQ(desktop.processes().size(), 1u);
    EXPECT_EQ(desktop.processes().front().commandLine, "/usr/bin/xterm");

    // A second Add New after a stored one can be finished or dropped.
    click(window(), "cmdAdd");
    EXPECT_EQ(controls(), (Controls{N, N, N, N, Y, Y, Y, Y, N}));
    type(window(), 0, "Mail");
    click(window(), "cmdCancel");
    EXPECT_EQ(storedApplications(), (QList<QStringList>{Editor, Terminal}));
    EXPECT_EQ(applicationCommands(), (QStringList{"Editor", "Terminal"}));

    chooseEntry(window(), 0);
    click(window(), "cmdUpdate");
    type(window(), 2, "Write");
    click(window(), "cmdOK");
    EXPECT_EQ(storedApplications(),
              (QList<QStringList>{{"Editor", "/usr/bin/gedit", "Write"}, Terminal}));
    const QList<CommandEntry> entries = mainAgent().fakeCommands().entries();
    const auto editor = std::find_if(entries.begin(), entries.end(),
                                     [](const CommandEntry &e) { return e.name == "Editor"; });
    ASSERT_NE(editor, entries.end());
    EXPECT_EQ(editor->voice, "Write");
}

TEST_F(frmAppsTest, DeleteAsksFirstAndYesRemovesTheChosenRowAndItsCommand) {
    setApplications({Editor, Terminal, Pad});
    buildMenu();
    chooseEntry(window(), 2);
    desktop.answerMessageBox(MessageAnswer::No);
    click(window(), "cmdDelete");
    EXPECT_EQ(storedApplications(), (QList<QStringList>{Editor, Terminal, Pad}));
    EXPECT_EQ(desktop.messageBoxes().back(),
              (MessageBoxRequest{"Are you sure you want to delete the current Application?",
                                 MessageButtons::YesNo, MessageIcon::None, "Delete Confermation"}));

    desktop.answerMessageBox(MessageAnswer::Yes);
    click(window(), "cmdDelete");
    EXPECT_EQ(storedApplications(), (QList<QStringList>{Editor, Terminal}));
    EXPECT_EQ(listEntries(window()), (QStringList{"Editor", "Terminal"}));

    chooseEntry(window(), 1);
    desktop.answerMessageBox(MessageAnswer::Yes);
    click(window(), "cmdDelete");
    EXPECT_EQ(storedApplications(), QList<QStringList>{Editor});
    EXPECT_EQ(applicationCommands(), QStringList{"Editor"});
    EXPECT_TRUE(menuEndsWithQuit());
    dispatch("Terminal");
    EXPECT_TRUE(desktop.processes().empty());
}

TEST_F(frmAppsTest, ARejectedEntryIsStoredReportedAndLeftOutOfTheMenuWithTheWindowShown) {
    setApplications({Editor});
    buildMenu();
    addApplication({"Broken", "/usr/bin/broken", "(Broken|"});
    EXPECT_EQ(storedApplications(),
              (QList<QStringList>{Editor, {"Broken", "/usr/bin/broken", "(Broken|"}}));
    ASSERT_EQ(desktop.messageBoxes().size(), 1u);
    EXPECT_EQ(desktop.messageBoxes().front().title, "Tumblewick");
    EXPECT_TRUE(desktop.messageBoxes().front().text.contains("Broken"));
    EXPECT_TRUE(transcript.lines().contains("Window frmApps"));
    EXPECT_EQ(applicationCommands(), QStringList{"Editor"});
    EXPECT_TRUE(menuEndsWithQuit());
}

TEST_F(frmAppsTest, ClosingWhileEditingKeepsThePendingEntryForTheNextOpening) {
    setApplications({Editor});
    click(window(), "cmdAdd");
    type(window(), 0, "Mail");
    click(window(), "cmdClose");
    EXPECT_FALSE(window().isVisible());
    window().open();
    EXPECT_TRUE(window().isEditing());
    EXPECT_EQ(field(window(), 0)->text(), "Mail");
    type(window(), 1, "/usr/bin/mail");
    type(window(), 2, "Mail");
    click(window(), "cmdOK");
    EXPECT_EQ(storedApplications(),
              (QList<QStringList>{Editor, {"Mail", "/usr/bin/mail", "Mail"}}));
}

TEST_F(frmAppsTest, TheChooserFillsThePathAndACancelledChoiceKeepsIt) {
    setApplications({});
    click(window(), "cmdAdd");
    type(window(), 1, "/usr/bin/typed");
    desktop.answerFileChooser(std::nullopt);
    click(window(), "cmdBrowse");
    EXPECT_EQ(field(window(), 1)->text(), "/usr/bin/typed");
    ASSERT_EQ(desktop.fileChoosers().size(), 1u);
    EXPECT_EQ(desktop.fileChoosers().front().startFolder, "/");
    EXPECT_EQ(desktop.fileChoosers().front().filter, QString());

    desktop.answerFileChooser("/opt/My Tools/run it");
    click(window(), "cmdBrowse");
    EXPECT_EQ(field(window(), 1)->text(), "'/opt/My Tools/run it'");
}

TEST(frmAppsCommandLine, QuotesOnlyWhatTheCommandLineWouldSplitOrChange) {
    const std::pair<QString, QString> cases[] = {
        {"/usr/bin/gedit", "/usr/bin/gedit"},
        {"/opt/app-1.2/bin/run_it", "/opt/app-1.2/bin/run_it"},
        {"/opt/My Tools/run", "'/opt/My Tools/run'"},
        {"/opt/it's/run", "'/opt/it'\\''s/run'"},
        {"/opt/a\"b$c", "'/opt/a\"b$c'"},
    };
    for (const auto &[path, commandLine] : cases)
        EXPECT_EQ(frmApps::commandLineFor(path), commandLine) << path.toStdString();
}

} // namespace
} // namespace tw::test
