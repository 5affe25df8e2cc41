// SPDX-License-Identifier: GPL-3.0-or-later
// The note lookup: NOTE plus a title, found in Notes.saf and read out by the helper agent.
#include "src/commands/NoteReader.h"
#include "src/commands/frmPrompt.h"
#include "tests/commands/CommandsFixture.h"

namespace tw::test {
namespace {

using NoteReaderTest = CommandsFixture;

QString titleSentence(const QString &title) {
    return "AgentB Speak The contents of note \\pau=100\\ '" + title + "'.";
}

// A note read with the helper hidden and both characters at the same place.
QStringList readOut(const QString &title, const QStringList &body) {
    QStringList lines{"AgentB Show", "AgentB Play Read", titleSentence(title),
                      "AgentA Play GlanceRight"};
    for (const QString &line : body)
        lines << "AgentB Speak " + line;
    lines << "AgentB Play ReadReturn";
    return lines;
}

const QByteArray Notes = "Shopping List\r\n"
                         "Milk\r\n"
                         "\r\n"
                         "Bread\r\n"
                         "\xB6\r\n"
                         "QUOTE\r\n"
                         "Well begun is half done.\r\n"
                         "\xB6\r\n"
                         "shopping list\r\n"
                         "Second list\r\n"
                         "\xB6\r\n"
                         " Spaced\r\n"
                         "Space before the title\r\n"
                         "\xB6\r\n";

TEST(NoteNameTest, OteInCapitalsFromTheSecondCharacterOn) {
    const QList<std::pair<QString, bool>> cases{
        {"NOTEShopping", true}, {"nOTE", true},          {"xOTE", true},
        {"NoteQUOTE", true},    {"NoteShopping", false}, {"OTEShopping", false},
        {"OTE NOTE", false},    {"note", false},         {"", false},
        {"OT", false},
    };
    for (const auto &[name, passes] : cases)
        EXPECT_EQ(passesNoteNameTest(name), passes) << name;
}

struct NoteCase {
    QString name;
    QStringList lines;
};

TEST_F(NoteReaderTest, TheNamedNoteIsReadOut) {
    writeNotes(Notes);
    const QStringList shopping = readOut("Shopping List", {"Milk", "Bread"});
    const QList<NoteCase> cases{
        {"NOTEShopping List", shopping},
        // The title is compared without regard to case; the first note of that title is read.
        {"NOTESHOPPING LIST", shopping},
        {"nOTEshopping list", shopping},
        {"NoteQUOTE", readOut("QUOTE", {"Well begun is half done."})},
        {"NOTE Spaced", readOut(" Spaced", {"Space before the title"})},
        // Name test 1 fails: the file is not even opened.
        {"NoteShopping List", {}},
        {"OTEShopping List", {}},
        // No such title, or no trimming.
        {"NOTESpaced", {}},
        {"NOTEShopping List ", {}},
        // Every line is tried as a title, the empty body line too.
        {"NOTE", readOut("", {"Bread"})},
    };
    for (const NoteCase &c : cases) {
        helperAgent().hide();
        transcript.clear();
        EXPECT_EQ(dispatch(c.name), c.lines) << c.name;
    }
}

TEST_F(NoteReaderTest, TheBodyEndsAtTheEndOfTheFileWithoutAnEndLine) {
    writeNotes("First\r\nOne\r\n\xB6\r\nLast note\r\nTwo\r\n\r\nThree");
    EXPECT_EQ(dispatch("NOTELast note"), readOut("Last note", {"Two", "Three"}));
}

TEST_F(NoteReaderTest, ATitleOnTheLastLineGivesAnEmptyNote) {
    for (const QByteArray &bytes : {QByteArray("One\r\n\xB6\r\nEnd"), QByteArray("End\r\n")}) {
        writeNotes(bytes);
        helperAgent().hide();
        EXPECT_EQ(dispatch("NOTEEnd"), readOut("End", {}));
    }
}

TEST_F(NoteReaderTest, ABodyLineEarlierInTheFileMatchesFirst) {
    writeNotes("Intro\r\nGroceries\r\n\xB6\r\nGroceries\r\nEggs\r\n\xB6\r\n");
    EXPECT_EQ(dispatch("NOTEGroceries"), readOut("Groceries", {}));
}

TEST_F(NoteReaderTest, TheMainAgentGlancesLeftOnlyWhenTheHelperStandsFurtherRight) {
    writeNotes(Notes);
    helperAgent().show();
    const QList<std::tuple<int, int, QString>> cases{
        {100, 300, "AgentA Play GlanceLeft"},
        {100, 100, "AgentA Play GlanceRight"},
        {300, 100, "AgentA Play GlanceRight"},
    };
    for (const auto &[mainLeft, helperLeft, glance] : cases) {
        mainAgent().moveTo(mainLeft, 0);
        helperAgent().moveTo(helperLeft, 0);
        EXPECT_EQ(dispatch("NOTEQUOTE"),
                  (QStringList{"AgentB Play Read", titleSentence("QUOTE"), glance,
                               "AgentB Speak Well begun is half done.", "AgentB Play ReadReturn"}))
            << mainLeft << " " << helperLeft;
    }
}

TEST_F(NoteReaderTest, NotesWrittenOnLinuxOrInUtf8AreReadToo) {
    const QList<std::pair<QByteArray, QString>> files{
        {"Caf\xE9\r\nOpen at nine\r\n\r\n\xB6\r\nNext\r\n", "Caf\u00E9"},
        {"Caf\xE9\rOpen at nine\r\r\xB6\rNext\r", "Caf\u00E9"},
        {"Caf\xC3\xA9\nOpen at nine\n\n\xC2\xB6\nNext\n", "Caf\u00E9"},
        {"\xEF\xBB\xBF"
         "Caf\xC3\xA9\r\nOpen at nine\r\n\xC2\xB6\r\nNext\r\n",
         "Caf\u00E9"},
    };
    for (const auto &[bytes, title] : files) {
        writeNotes(bytes);
        helperAgent().hide();
        EXPECT_EQ(dispatch("NOTECAF\u00C9"), readOut(title, {"Open at nine"}))
            << bytes.toPercentEncoding().toStdString();
    }

    // A stray Windows-1252 byte in a UTF-8 file spoils only its own line: the UTF-8 end line
    // still ends the note.
    writeNotes("Caf\xE9\nOpen at nine\n\xC2\xB6\nNext\n");
    helperAgent().hide();
    EXPECT_EQ(dispatch("NOTECAF\u00C9"), readOut("Caf\u00E9", {"Open at nine"}));
}

TEST_F(NoteReaderTest, TitlesAreUpperCasedLetterByLetterWithTheirFullCapitals) {
    // UTF-8: "Straße", "ÿes", "ωmega", "µ", each with one body line.
    writeNotes("Stra\xC3\x9F"
               "e\nwide\n\xC2\xB6\n\xC3\xBF"
               "es\nlong y\n\xC2\xB6\n\xCF\x89mega\nlast\n\xC2\xB6\n\xC2\xB5\nmicro\n\xC2\xB6\n");
    const QList<NoteCase> cases{
        // "ß" has the capital "SS", two letters.
        {"NOTESTRASSE", readOut("Stra\u00DFe", {"wide"})},
        {"NOTEstra\u00DFe", readOut("Stra\u00DFe", {"wide"})},
        {"NOTESTRASE", {}},
        // Capitals outside Latin-1: "Ÿ", "Ω", "Μ" (Greek Mu).
        {"NOTE\u0178ES", readOut("\u00FFes", {"long y"})},
        {"NOTE\u03A9MEGA", readOut("\u03C9mega", {"last"})},
        {"NOTE\u039C", readOut("\u00B5", {"micro"})},
        {"NOTE\u00B5", readOut("\u00B5", {"micro"})},
        {"NOTEM", {}},
    };
    for (const NoteCase &c : cases) {
        helperAgent().hide();
        transcript.clear();
        EXPECT_EQ(dispatch(c.name), c.lines) << c.name.toStdString();
    }
}

TEST_F(NoteReaderTest, WithoutANoteFileNothingIsSaid) {
    EXPECT_EQ(dispatch("NOTEShopping List"), QStringList());
    NoteFile file;
    EXPECT_FALSE(ReadOutNote(file, "NOTEShopping List", CharacterRef(), CharacterRef(), nullptr));
    EXPECT_FALSE(file.isOpen());
}

TEST_F(NoteReaderTest, ASearchWithoutAMatchLeavesTheFileOpenUntilTheNextCommand) {
    writeNotes(Notes);
    dispatch("NOTENothing");
    EXPECT_TRUE(dispatcher.isNoteFileOpen());
    dispatch("Something else");
    EXPECT_FALSE(dispatcher.isNoteFileOpen());
    dispatch("NOTEQUOTE");
    EXPECT_FALSE(dispatcher.isNoteFileOpen());
}

TEST_F(NoteReaderTest, ThePromptWindowShowsTheNoteBeingRead) {
    writeNotes(Notes);
    dispatch("ShowPrompt");
    ASSERT_NE(dispatcher.promptWindow(), nullptr);
    dispatch("NOTEShopping List");
    EXPECT_EQ(dispatcher.promptWindow()->text(), "\nMilk\nBread");
    dispatch("NOTEQUOTE");
    EXPECT_EQ(dispatcher.promptWindow()->text(), "\nWell begun is half done.");
}

} // namespace
} // namespace tw::test
