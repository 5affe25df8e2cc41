// SPDX-License-Identifier: GPL-3.0-or-later
// The bound cursor's moves, reads and writes, and what its bound fields show meanwhile.
#include "RecordsTestSupport.h"

#include <QObject>
#include <QSignalSpy>
#include <QVariant>
#include <gtest/gtest.h>

namespace tw {
namespace {

using test::contact;
using test::currentName;
using test::failureOf;
using test::firstNames;
using test::openContacts;
using test::writeContacts;

// Runs steps such as "first", "next", "last", "move -2" on the cursor; gives where it ends, as
// "<name or -> eof=<0|1>", or "fails <number> at <step>".
QString runSteps(BoundCursor &cursor, const QStringList &steps) {
    // The first step that throws ends the run, and its text goes into the result. An unknown step
    // only records a test failure and throws nothing, so the run goes on after it.
    for (const QString &step : steps) {
        const auto failure = failureOf([&] {
            if (step == "first")
                cursor.moveFirst();
            else if (step == "next")
                cursor.moveNext();
            else if (step == "last")
                cursor.moveLast();
            else if (step == "delete")
                cursor.deleteRow();
            else if (step.startsWith("move "))
                cursor.move(step.mid(5).toInt());
            else
                ADD_FAILURE() << "unknown step " << step.toStdString();
        });
        if (failure)
            return QStringLiteral("fails %1 at %2").arg(failure->number()).arg(step);
    }
    // The eof flag is printed beside the name because "-" alone is ambiguous: no row is current
    // past the end, before the first row and right after a delete, but only the first of these is
    // EOF.
    return QStringLiteral("%1 eof=%2").arg(currentName(cursor)).arg(int(cursor.eof()));
}

// Every case starts on A in a table of A, B and C. Counting from 0, "last" is row 2, so "move -2"
// reaches row 0, which is A, and "move -3" stops before the first row, from where "next" gives A.
// Stepping past the end is allowed once; a further relative move from there fails, while "first"
// and "last" still work. A "move" straight after a delete fails too, as there is no current row to
// count from, but "next" succeeds.
TEST(Cursor, movesAsTheSystemReliesOn) {
    const struct {
        QStringList steps;
        const char *expected;
    } cases[] = {
        {{}, "A eof=0"}, // opening makes the first row current
        {{"next", "next"}, "C eof=0"},
        {{"next", "next", "next"}, "- eof=1"}, // a full pass leaves no row current
        {{"next", "next", "next", "next"}, "fails 3021 at next"},
        {{"first", "move 2"}, "C eof=0"}, // from the first row, Move n is row n from 0
        {{"first", "move 0"}, "A eof=0"},
        {{"first", "move 3"}, "- eof=1"},
        {{"first", "move 40"}, "- eof=1"},
        {{"last", "move -2"}, "A eof=0"},
        {{"last", "move -3"}, "- eof=0"}, // before the first row: none current, not EOF
        {{"last", "move -3", "next"}, "A eof=0"},
        {{"last", "next", "move 1"}, "fails 3021 at move 1"},
        {{"last", "next", "first"}, "A eof=0"},
        {{"last", "next", "last"}, "C eof=0"},
        // After a delete no row is current; the next row is the one that followed.
        {{"first", "move 1", "delete"}, "- eof=0"},
        {{"first", "move 1", "delete", "next"}, "C eof=0"},
        {{"last", "delete", "next"}, "- eof=1"},
        {{"last", "delete", "next", "last"}, "B eof=0"},
        {{"last", "delete", "move 1"}, "fails 3021 at move 1"},
        {{"last", "next", "delete"}, "fails 3021 at delete"},
    };
    for (const auto &c : cases) {
        // Every case gets a fresh folder and file, because the delete steps change the stored
        // table. The folder is declared before the cursor so that the cursor is gone before the
        // folder is removed.
        QTemporaryDir dir;
        auto cursor = openContacts(writeContacts(dir, {contact("A"), contact("B"), contact("C")}));
        EXPECT_EQ(runSteps(*cursor, c.steps), c.expected) << c.steps.join(", ").toStdString();
    }
}

TEST(Cursor, anEmptyTableIsAtItsEndAtOnceAndHasNoRowToReach) {
    QTemporaryDir dir;
    auto cursor = openContacts(writeContacts(dir, {}));
    EXPECT_TRUE(cursor->eof());
    EXPECT_EQ(cursor->recordCount(), 0);
    // Here even "first" and "last" fail, unlike at the end of a table that has rows, where they
    // find a row again. Every step fails, so one cursor can serve them all.
    for (const QString step : {"first", "last", "next", "move 0", "delete"})
        EXPECT_EQ(runSteps(*cursor, {step}), QStringLiteral("fails 3021 at %1").arg(step));
    EXPECT_EQ(failureOf([&] { cursor->edit(); })->number(), FailureNumber::NoCurrentRecord);
    EXPECT_EQ(currentName(*cursor), "-");
}

TEST(Cursor, valuesReadBackAsStoredWithAFieldWithoutValueAsNullText) {
    QTemporaryDir dir;
    const QString path = dir.filePath("Contacts.mdb");
    writeTableFile(path, "Contacts", test::fieldsOf(DataTables::ContactsFields),
                   {{"Zoë", "", "1 Rue \"Haute\"", "Genève", "GE", "1204", "+41 22", "z@x.ch"}});
    auto cursor = openContacts(path);
    EXPECT_EQ(cursor->fieldValue(DataTables::FirstName), "Zoë");
    // isNull() is needed here: comparing with "" would also accept a text that is empty but not
    // null. The row was written with an empty last name, so empty and absent are the same once
    // stored.
    EXPECT_TRUE(cursor->fieldValue(DataTables::LastName).isNull());
    EXPECT_EQ(cursor->fieldValue(DataTables::Address), "1 Rue \"Haute\"");
    EXPECT_EQ(cursor->fieldValue(DataTables::StateProvince), "GE");
    EXPECT_EQ(cursor->fieldValue(DataTables::EmailAddress), "z@x.ch");
    EXPECT_EQ(cursor->fieldNames(), test::fieldsOf(DataTables::ContactsFields));
}

TEST(Cursor, addNewThenUpdateAppendsTheBoundTextsAndKeepsThemAcrossReopening) {
    QTemporaryDir dir;
    const QString path = writeContacts(dir, {contact("A"), contact("B")});
    {
        // The block destroys this cursor before the file is opened again, so the checks after it
        // read what was stored and not what a cursor held in memory.
        auto cursor = openContacts(path);
        QObject first, city;
        cursor->bindField(DataTables::FirstName, &first);
        cursor->bindField(DataTables::City, &city);
        cursor->moveFirst(); // the row current before AddNew
        cursor->addNew();
        // addNew() blanks the bound controls, so the texts of row A cannot slip into the new
        // record.
        EXPECT_EQ(first.property("text").toString(), "");
        EXPECT_EQ(cursor->editMode(), BoundCursor::EditMode::AddNew);
        first.setProperty("text", "New");
        city.setProperty("text", "Oslo");
        cursor->setFieldValue(DataTables::PhoneNumber, "555"); // not bound: set directly
        // update() stores the controls' texts together with the value set directly, then makes the
        // row from before addNew() current again. The table has grown to 3 rows, yet the name and
        // the control show "A" and not "New".
        cursor->update();
        EXPECT_EQ(cursor->editMode(), BoundCursor::EditMode::None);
        EXPECT_EQ(currentName(*cursor), "A");
        EXPECT_EQ(first.property("text").toString(), "A");
        EXPECT_EQ(cursor->recordCount(), 3);
    }
    auto reopened = openContacts(path);
    EXPECT_EQ(firstNames(*reopened), QStringList({"A", "B", "New"}));
    reopened->moveLast();
    EXPECT_EQ(reopened->fieldValue(DataTables::City), "Oslo");
    EXPECT_EQ(reopened->fieldValue(DataTables::PhoneNumber), "555");
    // A field that was neither bound nor set during the add is stored without a value.
    EXPECT_TRUE(reopened->fieldValue(DataTables::Address).isNull());
}

TEST(Cursor, addNewAtTheEndOfAPassJoinsTheEndAndLeavesNoRowCurrent) {
    QTemporaryDir dir;
    auto cursor = openContacts(writeContacts(dir, {contact("A")}));
    // Called for its effect only: walking the table leaves the cursor past the last row, which is
    // the state addNew() has to start from here.
    firstNames(*cursor);
    cursor->addNew();
    cursor->setFieldValue(DataTables::FirstName, "B");
    cursor->update();
    // The new row is stored after A, yet the cursor does not land on it. No row was current before
    // addNew(), so none is afterwards.
    EXPECT_TRUE(cursor->eof());
    EXPECT_EQ(firstNames(*cursor), QStringList({"A", "B"}));
}

TEST(Cursor, cancelUpdateStoresNothingAndShowsTheRowCurrentBefore) {
    QTemporaryDir dir;
    const QString path = writeContacts(dir, {contact("A"), contact("B")});
    auto cursor = openContacts(path);
    QObject first;
    cursor->bindField(DataTables::FirstName, &first);
    cursor->moveLast();
    // Both rounds use the same cursor, so cancelling the add must leave B current for the edit
    // that follows.
    for (const bool adding : {true, false}) {
        if (adding)
            cursor->addNew();
        else
            cursor->edit();
        first.setProperty("text", "Typed");
        cursor->cancelUpdate();
        // Dropping the pending record is not enough, since the control would keep "Typed".
        // cancelUpdate() has to write the current row's value back into it.
        EXPECT_EQ(first.property("text").toString(), "B");
        EXPECT_EQ(currentName(*cursor), "B");
    }
    // A second cursor reads the file, so this checks what is stored and not what the first cursor
    // holds.
    EXPECT_EQ(firstNames(*openContacts(path)), QStringList({"A", "B"}));
}

TEST(Cursor, editThenUpdateChangesOnlyThatRowAndPersists) {
    QTemporaryDir dir;
    const QString path = writeContacts(
        dir, {contact("A", "Ash"), {"B", "Birch", "2 Elm St", "", "", "", "", ""}, contact("C")});
    {
        auto cursor = openContacts(path);
        QObject first, address;
        cursor->bindField(DataTables::FirstName, &first);
        cursor->bindField(DataTables::Address, &address);
        cursor->moveFirst();
        // move() counts from the current row, so moveFirst() comes before it: row 0 plus 1 is B.
        cursor->move(1);
        EXPECT_EQ(address.property("text").toString(), "2 Elm St");
        cursor->edit();
        first.setProperty("text", "Bea");
        address.setProperty("text", ""); // emptied: stored as a field without value
        cursor->update();
        EXPECT_EQ(currentName(*cursor), "Bea"); // the changed row stays current
    }
    auto reopened = openContacts(path);
    EXPECT_EQ(firstNames(*reopened), QStringList({"A", "Bea", "C"}));
    reopened->moveFirst();
    reopened->move(1);
    // LastName has no bound control and was not set, so the edit must leave its stored value
    // alone.
    EXPECT_EQ(reopened->fieldValue(DataTables::LastName), "Birch");
    EXPECT_TRUE(reopened->fieldValue(DataTables::Address).isNull());
}

TEST(Cursor, deletePersistsAndTheNextMoveFindsTheFollowingRow) {
    QTemporaryDir dir;
    const QString path = writeContacts(dir, {contact("A"), contact("B"), contact("C")});
    {
        auto cursor = openContacts(path);
        cursor->moveFirst();
        cursor->deleteRow();
        EXPECT_EQ(cursor->recordCount(), 2);
        // The deleted row leaves a gap and not a new current row, so this step lands on B, the row
        // that moved up into position 0. Stepping on from position 0 to 1 would skip B and give C.
        cursor->moveNext();
        EXPECT_EQ(currentName(*cursor), "B");
    }
    EXPECT_EQ(firstNames(*openContacts(path)), QStringList({"B", "C"}));

    // The address book's delete: Delete, MoveNext, MoveLast if that reached the end.
    auto cursor = openContacts(path);
    // B and C are left. Nothing follows C once it is deleted, so moveNext() reaches the end and
    // moveLast() goes back to B. Deleting B empties the table, and the moveNext() after it still
    // succeeds, although it fails on a table that was empty when opened.
    cursor->moveLast();
    cursor->deleteRow();
    cursor->moveNext();
    ASSERT_TRUE(cursor->eof());
    cursor->moveLast();
    EXPECT_EQ(currentName(*cursor), "B");
    cursor->deleteRow();
    cursor->moveNext();
    EXPECT_TRUE(cursor->eof());
    EXPECT_EQ(cursor->recordCount(), 0);
}

TEST(Cursor, updateOrCancelWithNothingInProgressFails) {
    QTemporaryDir dir;
    auto cursor = openContacts(writeContacts(dir, {contact("A")}));
    EXPECT_EQ(failureOf([&] { cursor->update(); })->number(), FailureNumber::UpdateWithoutEdit);
    EXPECT_EQ(failureOf([&] { cursor->cancelUpdate(); })->number(),
              FailureNumber::UpdateWithoutEdit);
    // A value can be set only between addNew() or edit() and the update() or cancelUpdate() that
    // ends it.
    EXPECT_EQ(failureOf([&] { cursor->setFieldValue(DataTables::City, "X"); })->number(),
              FailureNumber::UpdateWithoutEdit);
    // An add in which nothing was set is still stored without a failure. It ends the add, so the
    // next update() fails just as the first one did.
    cursor->addNew();
    cursor->update();
    EXPECT_EQ(failureOf([&] { cursor->update(); })->number(), FailureNumber::UpdateWithoutEdit);
}

TEST(Cursor, boundFieldsFollowEveryChangeOfTheCurrentRow) {
    QTemporaryDir dir;
    auto cursor = openContacts(writeContacts(dir, {contact("A", "Ash"), contact("B", "Birch")}));
    QObject last;
    cursor->bindField(DataTables::LastName, &last);
    // The spy is attached after opening and binding, so whatever those did is not counted.
    QSignalSpy changes(cursor.get(), &BoundCursor::currentRowChanged);
    const auto shown = [&] { return last.property("text").toString(); };

    cursor->refresh();
    EXPECT_EQ(shown(), "Ash");
    cursor->moveNext();
    EXPECT_EQ(shown(), "Birch");
    cursor->moveNext();
    EXPECT_EQ(shown(), ""); // no row current
    cursor->moveFirst();
    EXPECT_EQ(shown(), "Ash");
    cursor->addNew();
    EXPECT_EQ(shown(), "");
    cursor->cancelUpdate();
    EXPECT_EQ(shown(), "Ash");
    cursor->deleteRow();
    EXPECT_EQ(shown(), "");
    // One signal for each call since the spy was attached: refresh, three moves, addNew,
    // cancelUpdate and deleteRow, which makes 1 + 3 + 1 + 1 + 1 = 7.
    EXPECT_EQ(changes.count(), 7);
    // A failed move changes nothing and says nothing.
    cursor->moveLast();
    // A is deleted, so B is the only row and this step goes past it. The count is cleared
    // afterwards, which leaves the next moveNext(), the one that fails, as the only call that
    // could add to it.
    cursor->moveNext();
    changes.clear();
    EXPECT_TRUE(failureOf([&] { cursor->moveNext(); }));
    EXPECT_EQ(changes.count(), 0);
}

TEST(Cursor, aWalkDuringAnAddKeepsWhatTheUserTypedAndUpdateStoresIt) {
    QTemporaryDir dir;
    const QString path = writeContacts(dir, {contact("A"), contact("B")});
    auto cursor = openContacts(path);
    QObject first;
    cursor->bindField(DataTables::FirstName, &first);
    cursor->addNew();
    first.setProperty("text", "Half typed");

    // A command looks a contact up meanwhile, walking the shared cursor.
    EXPECT_EQ(firstNames(*cursor), QStringList({"A", "B"}));
    // The walk changes the current row at every step, which would normally refill the bound
    // control. During an add the control belongs to the new record, so the moves must leave it
    // alone.
    EXPECT_EQ(first.property("text").toString(), "Half typed");
    EXPECT_EQ(cursor->editMode(), BoundCursor::EditMode::AddNew);

    first.setProperty("text", "Cy");
    // update() reads the controls when it is called, so the row is stored as "Cy" and not as "Half
    // typed". The walk left no row current, which does not stop the add.
    cursor->update();
    EXPECT_EQ(firstNames(*openContacts(path)), QStringList({"A", "B", "Cy"}));
}

TEST(Cursor, refreshReopensOnTheFirstRowAndDropsAnEditInProgress) {
    QTemporaryDir dir;
    const QString path = writeContacts(dir, {contact("A"), contact("B")});
    auto cursor = openContacts(path);
    // Starting on the last row makes the check for "A" below prove that refresh() went to the
    // first row.
    cursor->moveLast();
    cursor->edit();
    cursor->setFieldValue(DataTables::FirstName, "Lost");
    // "Lost" was set but never passed through update(), so refresh() discards it without storing
    // it, and the walk below still finds B.
    cursor->refresh();
    EXPECT_EQ(cursor->editMode(), BoundCursor::EditMode::None);
    EXPECT_EQ(currentName(*cursor), "A");
    EXPECT_EQ(firstNames(*cursor), QStringList({"A", "B"}));
}

TEST(Cursor, aLargeTableReadsEveryRowInOrderAcrossPages) {
    QTemporaryDir dir;
    QList<TableRow> rows;
    for (int i = 0; i < 1000; ++i)
        rows.append(contact(QString::number(i)));
    auto cursor = openContacts(writeContacts(dir, rows));
    // Deletes inside and across pages shift every later position by one.
    for (const int at : {255, 300, 700}) {
        // The position is counted in a table that has already shrunk. Deleting at 255 removes
        // "255"; at 300 one earlier row is gone, which gives "301"; at 700 two are gone, which
        // gives "702". The expected list leaves out exactly these names.
        cursor->moveFirst();
        cursor->move(at);
        cursor->deleteRow();
    }
    QStringList expected;
    for (int i = 0; i < 1000; ++i)
        if (i != 255 && i != 301 && i != 702)
            expected.append(QString::number(i));
    EXPECT_EQ(firstNames(*cursor), expected);
    cursor->moveLast();
    // Three deletes leave 997 rows, the last at position 996, so moving back 996 lands on row 0.
    cursor->move(-996);
    EXPECT_EQ(currentName(*cursor), "0");
}

// The rows read by one pass are kept for the next; every way the table can change meanwhile must
// show in the next pass, in every block of a table larger than one block.
TEST(Cursor, aPassAfterAChangeSeesItWhereverTheRowsAreKept) {
    QTemporaryDir dir;
    QList<TableRow> rows;
    for (int i = 0; i < 600; ++i)
        rows.append(contact(QString::number(i)));
    const QString path = writeContacts(dir, rows);
    auto cursor = openContacts(path);
    // This pass reads all 600 rows before anything changes, so the later passes would show old
    // names if a kept row were used again after a change.
    QStringList expected = firstNames(*cursor);

    // Edits the row at position at, counted from 0; moveFirst() is needed because move() is
    // relative. The cursor ends on the changed row, so it is no longer where an earlier pass left
    // it.
    const auto changeRow = [](BoundCursor &c, int at, const QString &name) {
        c.moveFirst();
        c.move(at);
        c.edit();
        c.setFieldValue(DataTables::FirstName, name);
        c.update();
    };
    // The cursor's own writes.
    changeRow(*cursor, 10, "own edit");
    expected[10] = "own edit";
    cursor->moveFirst();
    cursor->move(300);
    cursor->deleteRow();
    // Removing the name shifts the later ones down by one, as the delete does in the table.
    // Positions in the list and in the table therefore still agree when rows 400 and 500 are
    // changed below.
    expected.removeAt(300);
    // The add starts right after a delete, with no row current, and its row still goes to the end
    // of the table. That makes 600 - 1 + 1 = 600 rows again.
    cursor->addNew();
    cursor->setFieldValue(DataTables::FirstName, "own add");
    cursor->update();
    expected.append("own add");
    EXPECT_EQ(firstNames(*cursor), expected);

    // Another cursor on the same file (its own connection), between two passes and in the middle
    // of one; the row it deleted reads as no current row.
    auto other = openContacts(path);
    changeRow(*other, 5, "other edit");
    expected[5] = "other edit";
    changeRow(*other, 500, "other edit 2");
    expected[500] = "other edit 2";
    EXPECT_EQ(firstNames(*cursor), expected);

    // Puts the cursor on row 0 with a pass under way before the other cursor writes. The 400 steps
    // below then end on row 400, which must show its new name although the change came after this
    // pass had begun.
    cursor->moveFirst();
    EXPECT_EQ(currentName(*cursor), "0");
    changeRow(*other, 400, "mid-pass");
    other->moveLast();
    other->deleteRow();
    for (int i = 0; i < 400; ++i)
        cursor->moveNext();
    EXPECT_EQ(currentName(*cursor), "mid-pass");
    // The other cursor has deleted the last row. This move goes there without failing, and the
    // loss shows only when the value is read.
    cursor->moveLast();
    EXPECT_EQ(failureOf([&] { cursor->fieldValue(DataTables::FirstName); })->number(),
              FailureNumber::NoCurrentRecord);
}

} // namespace
} // namespace tw
