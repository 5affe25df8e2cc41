// SPDX-License-Identifier: GPL-3.0-or-later
#include "src/state/HiddenCells.h"

#include "tests/support/QtPrinters.h"

#include <QSignalSpy>
#include <gtest/gtest.h>
#include <stdexcept>

namespace tw {
namespace {

TEST(HiddenCells, EachCellStartsWithItsDesignedText) {
    const std::pair<QString, QString> expected[] = {
        {"AA", "AgentA"},
        {"AB", "AgentB"},
        {"AgentAHeight", "AgentAHeight"},
        {"AgentAWidth", "AgentAWidth"},
        {"AgentBHeight", "AgentBHeight"},
        {"AgentBWidth", "AgentBWidth"},
        {"NewUsr", "NewUsr"},
        {"Label11", "Label11"},
        {"z", "z"},
    };
    const HiddenCells cells;
    QStringList names;
    for (const auto &[name, text] : expected) {
        EXPECT_EQ(cells.text(name), text) << name;
        names << name;
    }
    EXPECT_EQ(HiddenCells::names(), names);
}

TEST(HiddenCells, ChangedTextIsAnnouncedOnce) {
    HiddenCells cells;
    QSignalSpy spy(&cells, &HiddenCells::textChanged);
    cells.setText(Cell::AgentAWidth, "128");
    cells.setText(Cell::AgentAWidth, "128");

    EXPECT_EQ(cells.text(Cell::AgentAWidth), "128");
    EXPECT_EQ(HiddenCells::startingText(Cell::AgentAWidth), "AgentAWidth");
    ASSERT_EQ(spy.count(), 1);
    EXPECT_EQ(spy[0][0].toString(), "AgentAWidth");
    EXPECT_EQ(spy[0][1].toString(), "128");
}

TEST(HiddenCells, NameThatIsNoCellIsADefect) {
    HiddenCells cells;
    EXPECT_THROW(cells.text("Z"), std::out_of_range);
    EXPECT_THROW(cells.setText("BoxUsrName", "Ann"), std::out_of_range);
}

} // namespace
} // namespace tw
