// SPDX-License-Identifier: GPL-3.0-or-later
#include "host/desktop/FileFilter.h"

#include "tests/support/QtPrinters.h"

#include "tests/desktop/Printable.h"
#include <QRegularExpression>

#include <gtest/gtest.h>

namespace tw {
namespace {

// Tests the conversion of "description|pattern" lists into Qt name filters at two levels. The
// table fixes the exact strings that qtNameFilters returns; the last test turns the output of
// caseInsensitivePattern into a regular expression and tries it on file names, so a pattern must
// match properly and not just look right. Letter case is ignored by writing an ASCII letter as a
// set, such as [aA].
struct FilterCase {
    const char *filter;
    QStringList nameFilters;
};

void PrintTo(const FilterCase &c, std::ostream *out) {
    test::printEscaped(c.filter, out);
}

class QtNameFilters : public testing::TestWithParam<FilterCase> {};

TEST_P(QtNameFilters, KeepDescriptionsAndIgnoreCase) {
    EXPECT_EQ(qtNameFilters(QString::fromUtf8(GetParam().filter)), GetParam().nameFilters);
}

// A literal bracket becomes a set of its own, so a[1].* turns into [aA][[]1[]].*, and *.* becomes
// * so that names without a dot match too. A space and an accented letter each become ?, which
// accepts any one character. A description without a usable pattern yields no filter:
// "Pairs|*.a|Trailing" keeps only Pairs.
INSTANTIATE_TEST_SUITE_P(
    Table, QtNameFilters,
    testing::Values(
        FilterCase{"Character Files (*.ACS)|*.ACS", {"Character Files (*.ACS) (*.[aA][cC][sS])"}},
        FilterCase{"Sound Files (*.wav)|*.WAV", {"Sound Files (*.wav) (*.[wW][aA][vV])"}},
        FilterCase{"All Files (*.*)|*.*", {"All Files (*.*) (*)"}},
        FilterCase{"Texts|*.txt; *.Doc1|Any|*",
                   {"Texts (*.[tT][xX][tT] *.[dD][oO][cC]1)", "Any (*)"}},
        FilterCase{"Odd|a[1].*", {"Odd ([aA][[]1[]].*)"}},
        FilterCase{"Blank|my file.txt", {"Blank ([mM][yY]?[fF][iI][lL][eE].[tT][xX][tT])"}},
        FilterCase{"Beyond ASCII|\u00e9t\u00e9.txt", {"Beyond ASCII (?[tT]?.[tT][xX][tT])"}},
        FilterCase{"", {}}, FilterCase{"Dangling description", {}},
        FilterCase{"Empty patterns|", {}},
        FilterCase{"Empty patterns| ; |Kept|*.x", {"Kept (*.[xX])"}},
        FilterCase{"Pairs|*.a|Trailing", {"Pairs (*.[aA])"}}));

// The converted patterns, read as Qt's file dialog reads wildcards, with case respected.
TEST(CaseInsensitivePattern, MatchesFileNamesInAnyLetterCase) {
    struct Case {
        const char *pattern;
        QStringList matching;
        QStringList other;
    };
    const Case cases[] = {
        {"*.ACS", {"merlin.acs", "GENIE.ACS", "Peedy.AcS", ".acs"}, {"merlin.acx", "acs"}},
        {"*.wav", {"a.WAV", "b.wav"}, {"a.wave", "wav"}},
        {"a[1].*", {"a[1].txt", "A[1].x"}, {"a1.txt", "a.txt"}},
        {"x]y?", {"x]y1", "X]YZ"}, {"x]y", "xy1"}},
        {"my file.txt", {"my file.txt", "MY FILE.TXT"}, {"myfile.txt"}},
    };
    for (const Case &c : cases) {
        const QString wildcard = caseInsensitivePattern(QString::fromUtf8(c.pattern));
        // Case is respected here so that the letter sets alone must do the work. The expression
        // covers the whole name, which is why a.wave fails *.wav.
        const QRegularExpression whole =
            QRegularExpression::fromWildcard(wildcard, Qt::CaseSensitive);
        ASSERT_TRUE(whole.isValid()) << wildcard;
        for (const QString &name : c.matching)
            EXPECT_TRUE(whole.match(name).hasMatch()) << wildcard << " should match " << name;
        for (const QString &name : c.other)
            EXPECT_FALSE(whole.match(name).hasMatch()) << wildcard << " should not match " << name;
    }
}

} // namespace
} // namespace tw
