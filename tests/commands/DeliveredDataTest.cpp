// SPDX-License-Identifier: GPL-3.0-or-later
// The note file and the help file the build delivers into the installed data folder.
#include "src/commands/NoteFile.h"
#include "src/commands/NoteReader.h"
#include "tests/commands/CommandsFixture.h"

#include <QFile>

namespace tw::test {
namespace {

const QString DataFolder = QStringLiteral(TW_DATA_OUT);

TEST(DeliveredNotesTest, EveryNoteHasATitleABodyAndAnEndLine) {
    NoteFile file;
    ASSERT_TRUE(file.open(DataFolder + "/Notes.saf"));
    QStringList titles;
    int bodyLines = 0;
    bool inNote = false;
    while (const auto line = file.readLine()) {
        if (!inNote) {
            ASSERT_FALSE(line->isEmpty());
            ASSERT_NE(*line, "\u00B6");
            titles << *line;
            inNote = true;
            bodyLines = 0;
        } else if (*line == "\u00B6") {
            EXPECT_GT(bodyLines, 0) << titles.last();
            inNote = false;
        } else {
            ++bodyLines;
        }
    }
    EXPECT_FALSE(inNote) << "the last note has no end line";
    EXPECT_EQ(titles, (QStringList{"Welcome", "How notes are written", "Shopping", "Tea",
                                   "Caf\u00E9 opening hours"}));
}

using DeliveredNotesReadOutTest = CommandsFixture;

TEST_F(DeliveredNotesReadOutTest, TheShoppingNoteIsReadOut) {
    ASSERT_TRUE(QFile::copy(DataFolder + "/Notes.saf", folder.filePath(NoteFileName)));
    EXPECT_EQ(dispatch("NOTEshopping"),
              (QStringList{"AgentB Show", "AgentB Play Read",
                           "AgentB Speak The contents of note \\pau=100\\ 'Shopping'.",
                           "AgentA Play GlanceRight", "AgentB Speak Milk", "AgentB Speak Bread",
                           "AgentB Speak Apples and pears", "AgentB Speak Coffee",
                           "AgentB Play ReadReturn"}));
}

#ifdef TW_HAVE_HELP
TEST(DeliveredHelpTest, IsACompiledHelpFileHoldingEveryPage) {
    QFile help(DataFolder + "/Help.chm");
    ASSERT_TRUE(help.open(QIODevice::ReadOnly));
    const QByteArray bytes = help.readAll();
    EXPECT_TRUE(bytes.startsWith("ITSF"));
    for (const char *page : {"/index.html", "/commands.html", "/windows.html", "/notes.html",
                             "/files.html", "/style.css"})
        EXPECT_TRUE(bytes.contains(page)) << page;
}
#endif

} // namespace
} // namespace tw::test
