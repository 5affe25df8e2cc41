// SPDX-License-Identifier: GPL-3.0-or-later
// The note file's lines and characters: CR, CR LF and LF end a line; a valid UTF-8 file is read
// as UTF-8, any other as Windows-1252, line by line. Lines cut between chunks read the same.
#include "src/commands/NoteFile.h"
#include "tests/support/QtPrinters.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace tw::test {
namespace {

class NoteFileTest : public ::testing::Test {
protected:
    QString write(const QByteArray &bytes) {
        const QString path = dir.filePath("Notes.saf");
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(bytes);
        return path;
    }

    QStringList readAll(const QByteArray &bytes, qsizetype chunkSize) {
        NoteFile file(chunkSize);
        EXPECT_TRUE(file.open(write(bytes)));
        QStringList lines;
        while (const auto line = file.readLine())
            lines << *line;
        EXPECT_FALSE(file.readLine());
        return lines;
    }

    QTemporaryDir dir;
};

struct LinesCase {
    QByteArray bytes;
    QStringList lines;
};

TEST_F(NoteFileTest, LinesEndAtCarriageReturnsLineFeedsOrBoth) {
    const QList<LinesCase> cases{
        {"", {}},
        {"a", {"a"}},
        {"a\r\n", {"a"}},
        {"a\r\nb\r\n", {"a", "b"}},
        {"a\rb\rc", {"a", "b", "c"}},
        {"a\nb\nc\n", {"a", "b", "c"}},
        {"a\r\nb\rc\nd", {"a", "b", "c", "d"}},
        {"\r\n", {""}},
        {"\r\n\r\n", {"", ""}},
        {"a\n\rb", {"a", "", "b"}},
        {"a\r\r\nb", {"a", "", "b"}},
        {"a\n\nb", {"a", "", "b"}},
        {"title\r\nbody with\ttab\r\n\xB6\r\n", {"title", "body with\ttab", "\u00B6"}},
    };
    for (const LinesCase &c : cases)
        for (const qsizetype chunk : {1, 2, 3, 64 * 1024})
            EXPECT_EQ(readAll(c.bytes, chunk), c.lines)
                << c.bytes.toPercentEncoding().toStdString() << " in chunks of " << chunk;
}

TEST_F(NoteFileTest, EachLineIsReadAsUtf8WhenItIsValidUtf8AndElseAsWindows1252) {
    const QList<LinesCase> cases{
        {"plain", {"plain"}},
        {"Caf\xC3\xA9\n\xC2\xB6", {"Caf\u00E9", "\u00B6"}},
        {"\xEF\xBB\xBF"
         "Caf\xC3\xA9",
         {"Caf\u00E9"}},
        {"\xEF\xBB\xBF", {}},
        {"Caf\xE9\r\n\xB6", {"Caf\u00E9", "\u00B6"}},
        {"\x80 \x8A \x9F \x81", {"\u20AC \u0160 \u0178 \u0081"}},
        // A stray byte spoils only its own line: the UTF-8 end line around it is still one.
        {"Caf\xC3\xA9\n\xFF ok\n\xC2\xB6", {"Caf\u00E9", "\u00FF ok", "\u00B6"}},
        {"\xEF\xBB\xBF"
         "a\xB6",
         {"a\u00B6"}},
        // A byte-order mark where two files were joined is dropped, so the title after it
        // matches.
        {"a\r\n\xEF\xBB\xBF"
         "b",
         {"a", "b"}},
        // A UTF-8 sequence cut by a line end is no UTF-8 on either side.
        {"a\xC3\nb", {"a\u00C3", "b"}},
    };
    for (const LinesCase &c : cases)
        for (const qsizetype chunk : {1, 2, 64 * 1024})
            EXPECT_EQ(readAll(c.bytes, chunk), c.lines)
                << c.bytes.toPercentEncoding().toStdString() << " in chunks of " << chunk;
}

TEST_F(NoteFileTest, Utf8IsCheckedStrictly) {
    const QList<std::pair<QByteArray, bool>> cases{
        {"", true},
        {"ascii only", true},
        {"\xC2\xB6", true},
        {"\xE2\x82\xAC", true},
        {"\xF0\x9F\x98\x80", true},
        {"\xF4\x8F\xBF\xBF", true},  // U+10FFFF
        {"\xED\x9F\xBF", true},      // U+D7FF
        {"\xC0\x80", false},         // overlong NUL
        {"\xC1\xBF", false},         // overlong
        {"\xE0\x9F\xBF", false},     // overlong three-byte form
        {"\xF0\x8F\xBF\xBF", false}, // overlong four-byte form
        {"\xED\xA0\x80", false},     // surrogate
        {"\xF4\x90\x80\x80", false}, // past U+10FFFF
        {"\xF5\x80\x80\x80", false},
        {"\x80", false}, // lone continuation
        {"\xC2", false}, // cut short at the end
        {"\xE2\x82", false},
        {"\xC2\x41", false}, // continuation missing
        {"\xB6", false},
    };
    for (const auto &[bytes, valid] : cases)
        EXPECT_EQ(isValidUtf8(bytes), valid) << bytes.toPercentEncoding().toStdString();

    // Split between pieces, a sequence is still whole.
    Utf8Validator validator;
    EXPECT_TRUE(validator.feed("\xF0\x9F"));
    EXPECT_FALSE(validator.finish());
    EXPECT_TRUE(validator.feed("\x98\x80"));
    EXPECT_TRUE(validator.finish());
}

TEST_F(NoteFileTest, Windows1252DecodesEveryByte) {
    const char bytes[] = "\x00\x7F\x80\x81\x8D\x8F\x90\x91\x99\x9D\x9F\xA0\xB6\xFF";
    EXPECT_EQ(decodeWindows1252(QByteArrayView(bytes, sizeof bytes - 1)),
              QString::fromUtf16(u"\u0000\u007F\u20AC\u0081\u008D\u008F\u0090\u2018\u2122\u009D"
                                 u"\u0178\u00A0\u00B6\u00FF",
                                 14));
}

TEST_F(NoteFileTest, AFileThatCannotBeOpenedGivesNoLines) {
    NoteFile file;
    EXPECT_FALSE(file.open(dir.filePath("missing.saf")));
    EXPECT_FALSE(file.isOpen());
    EXPECT_FALSE(file.readLine());
    EXPECT_FALSE(file.open(dir.path()));
    EXPECT_FALSE(file.readLine());
    // A device under the note file's name would never end.
    EXPECT_FALSE(file.open("/dev/zero"));
}

TEST_F(NoteFileTest, OpeningAgainStartsFromTheFirstLine) {
    NoteFile file(4);
    const QString path = write("one\r\ntwo\r\n");
    ASSERT_TRUE(file.open(path));
    EXPECT_EQ(file.readLine(), "one");
    ASSERT_TRUE(file.open(path));
    EXPECT_EQ(file.readLine(), "one");
    EXPECT_EQ(file.readLine(), "two");
    file.close();
    EXPECT_FALSE(file.isOpen());
    EXPECT_FALSE(file.readLine());
}

} // namespace
} // namespace tw::test
