// SPDX-License-Identifier: GPL-3.0-or-later
#include "src/state/HiddenCells.h"

#include "tests/support/QtPrinters.h"

#include <QSignalSpy>
#include <gtest/gtest.h>

namespace tw {
namespace {

TEST(HiddenCells, EachCellStartsWithItsDesignedText) {
    // The list is in the order of names(), which is compared as a whole below, so a cell that is
    // added, removed or moved must be changed here too. AA and AB are the two whose text differs
    // from their name.
    const struct {
        Cell cell;
        QString name;
        QString text;
    } expected[] = {
        {Cell::AA, "AA", "AgentA"},
        {Cell::AB, "AB", "AgentB"},
        {Cell::AgentAHeight, "AgentAHeight", "AgentAHeight"},
        {Cell::AgentAWidth, "AgentAWidth", "AgentAWidth"},
        {Cell::AgentBHeight, "AgentBHeight", "AgentBHeight"},
        {Cell::AgentBWidth, "AgentBWidth", "AgentBWidth"},
        {Cell::NewUsr, "NewUsr", "NewUsr"},
        {Cell::Label11, "Label11", "Label11"},
        {Cell::z, "z", "z"},
    };
    const HiddenCells cells;
    QStringList names;
    for (const auto &e : expected) {
        EXPECT_EQ(cells.text(e.cell), e.text) << e.name;
        EXPECT_EQ(slotNamed<Cell>(e.name), e.cell) << e.name;
        names << e.name;
    }
    EXPECT_EQ(HiddenCells::names(), names);
}

// The second setText() repeats the current value and must stay silent, so the spy counts one
// signal for two calls.
TEST(HiddenCells, ChangedTextIsAnnouncedOnce) {
    HiddenCells cells;
    QSignalSpy spy(&cells, &HiddenCells::textChanged);
    cells.setText(Cell::AgentAWidth, "128");
    cells.setText(Cell::AgentAWidth, "128");

    EXPECT_EQ(cells.text(Cell::AgentAWidth), "128");
    // The starting text belongs to the design and is not touched by setText(), so it still differs
    // from the cell's current text.
    EXPECT_EQ(HiddenCells::startingText(Cell::AgentAWidth), "AgentAWidth");
    ASSERT_EQ(spy.count(), 1);
    EXPECT_EQ(spy[0][0].value<Cell>(), Cell::AgentAWidth);
    EXPECT_EQ(spy[0][1].toString(), "128");
}

// A misspelt cell does not compile; a name from outside is looked up exactly.
TEST(HiddenCells, NameThatIsNoCellFindsNone) {
    // Lookup respects letter case: there is a cell named "z" but none named "Z".
    EXPECT_EQ(slotNamed<Cell>(u"Z"), std::nullopt);
    EXPECT_EQ(slotNamed<Cell>(u"BoxUsrName"), std::nullopt);
    EXPECT_EQ(slotNamed<Cell>(u""), std::nullopt);
}

} // namespace
} // namespace tw
