// SPDX-License-Identifier: GPL-3.0-or-later
// Reading a text file item by item for the helper agent, as a comma-separated file is read.
#include "src/windows/ReadFileItems.h"
#include "tests/support/QtPrinters.h"

#include <gtest/gtest.h>

namespace tw {
namespace {

TEST(ReadFileItems, SplitsAtCommasAndLineEndsAndUnquotes) {
    const std::pair<QString, QStringList> cases[] = {
        {"", {}},
        {"one", {"one"}},
        {"one,two", {"one", "two"}},
        {"one,two\n", {"one", "two"}},
        {"one,,two", {"one", "", "two"}},
        {",", {""}},
        {"one,two,\nthree", {"one", "two", "", "three"}},
        {"one\r\ntwo\rthree\nfour", {"one", "two", "three", "four"}},
        {"one\n\ntwo", {"one", "", "two"}},
        {"  one  ,\ttwo ", {"one", "two"}},
        {"\"one, two\",three", {"one, two", "three"}},
        {"\" padded \"", {" padded "}},
        {"\"line\nbreak\"", {"line\nbreak"}},
        {"\"one\" tail,two", {"one", "two"}},
        {"\"unclosed, item", {"unclosed, item"}},
        {"say \"hi\" now", {"say \"hi\" now"}},
    };
    for (const auto &[text, items] : cases)
        EXPECT_EQ(ReadFileItems(text), items) << text.toStdString();
}

} // namespace
} // namespace tw
