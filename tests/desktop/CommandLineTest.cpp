// SPDX-License-Identifier: GPL-3.0-or-later
#include "host/desktop/CommandLine.h"

#include "src/platform/Failure.h"
#include "tests/support/QtPrinters.h"

#include "tests/desktop/Printable.h"

#include <gtest/gtest.h>

namespace tw {
namespace {

// Pins down how a command line is split into words, and how one argument is quoted so that
// splitting gives it back. A table compares exact word lists, a second test feeds lines that end
// inside a quote or an escape, and the last one runs both functions as a round trip. The table
// matters to the round trip, which alone could not show an error that the two functions share.
struct SplitCase {
    const char *line;
    QStringList words;
};

// Stands in the same namespace as SplitCase so that GoogleTest finds it by argument-dependent
// lookup and names a failing row by its line.
void PrintTo(const SplitCase &c, std::ostream *out) {
    test::printEscaped(c.line, out);
}

class SplitCommandLine : public testing::TestWithParam<SplitCase> {};

TEST_P(SplitCommandLine, ReadsWordsAsAShellQuotesThem) {
    EXPECT_EQ(splitCommandLine(QString::fromUtf8(GetParam().line)), GetParam().words);
}

INSTANTIATE_TEST_SUITE_P(
    Table, SplitCommandLine,
    testing::Values(SplitCase{"", {}}, SplitCase{"  \t ", {}}, SplitCase{"gedit", {"gedit"}},
                    SplitCase{"  /usr/bin/gedit   notes.txt  ", {"/usr/bin/gedit", "notes.txt"}},
                    SplitCase{"prog 'two words' \"and three more\"",
                              {"prog", "two words", "and three more"}},
                    SplitCase{"prog 'it''s'", {"prog", "its"}},
                    SplitCase{"prog \"it's\" 'say \"hi\"'", {"prog", "it's", "say \"hi\""}},
                    SplitCase{"prog a\\ b \\'c\\' \\\\d", {"prog", "a b", "'c'", "\\d"}},
                    SplitCase{"prog \"a\\\"b\" \"c\\$d\" \"e\\xf\" \"g\\\\h\"",
                              {"prog", "a\"b", "c$d", "e\\xf", "g\\h"}},
                    SplitCase{"prog 'back\\slash stays'", {"prog", "back\\slash stays"}},
                    SplitCase{"prog '' \"\"", {"prog", "", ""}},
                    SplitCase{"prog pre'fix'\"ed\"post", {"prog", "prefixedpost"}},
                    SplitCase{"prog a\\\nb", {"prog", "ab"}},
                    // Nothing a shell would expand or act on is touched.
                    SplitCase{"prog $HOME ~ *.txt ; rm -rf x | y > z && `w`",
                              {"prog", "$HOME", "~", "*.txt", ";", "rm", "-rf", "x", "|", "y", ">",
                               "z", "&&", "`w`"}},
                    SplitCase{"prog\tč\u00e9 \"日本\"", {"prog", "\u010d\u00e9", "\u65e5\u672c"}}));

TEST(SplitCommandLine, RaisesForUnclosedQuotesAndATrailingBackslash) {
    // In turn: an open single quote, an open double quote, a double quote whose only closer is
    // escaped, and a backslash with nothing after it.
    for (const char *line : {"prog 'open", "prog \"open", "prog \"a\\\"", "prog a\\"}) {
        try {
            splitCommandLine(QString::fromUtf8(line));
            ADD_FAILURE() << "no failure for " << line;
        } catch (const Failure &failure) {
            EXPECT_EQ(failure.number(), FailureNumber::General);
            EXPECT_NE(failure.description().find(line), std::string::npos) << failure.description();
        }
    }
}

TEST(QuoteArgument, IsReadBackAsTheSameOneWord) {
    const QStringList arguments{
        "plain", "/usr/bin/x-1.2", "two words",  "it's",      "a\"b", "$HOME",  "back\\slash",
        "",      "tab\there",      "semi;colon", "new\nline", "'",    "日本 語"};
    for (const QString &argument : arguments) {
        const QString quoted = quoteArgument(argument);
        EXPECT_EQ(splitCommandLine(QStringLiteral("prog ") + quoted),
                  QStringList({QStringLiteral("prog"), argument}))
            << quoted;
    }
    // The round trip would also pass with needless quotes, so the plain path is compared directly.
    EXPECT_EQ(quoteArgument(QStringLiteral("/usr/bin/gedit")), QStringLiteral("/usr/bin/gedit"));
}

} // namespace
} // namespace tw
