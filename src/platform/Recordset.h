// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// A cursor over the rows of one table, in the store's natural order (the order in which the rows
// were added). At most one row is current; reading a field needs one.
//
// Positions: after the last row (eof() true, no row current), on a row, or before the first row
// (reached only by moving backwards past it; no row current either). Moving past either end is
// not a failure; moving from where no row is current is, except moveFirst, moveLast and, from
// before the first row, moveNext. Every failure is a tw::Failure whose description names the
// table file.

#include <QString>
#include <QStringList>

namespace tw {

class Recordset {
public:
    virtual ~Recordset() = default;

    // RecordCount: the number of rows; 0 exactly when the table is empty.
    virtual int recordCount() const = 0;
    // EOF: true after the last row, and always on an empty table; then no row is current.
    virtual bool eof() const = 0;

    // MoveFirst, MoveLast: raise FailureNumber::NoCurrentRecord on an empty table.
    virtual void moveFirst() = 0;
    virtual void moveLast() = 0;
    // MoveNext: from the last row to after it (eof() becomes true). Raises
    // FailureNumber::NoCurrentRecord when already after the last row.
    virtual void moveNext() = 0;
    // Move n: the row n places after the current one (n may be 0 or negative); from the first
    // row, that is row n counting from 0. Past the last row gives eof(), before the first row
    // gives no current row. Raises FailureNumber::NoCurrentRecord when no row is current.
    virtual void move(int rows) = 0;

    // Fields(name).Value: the current row's value as text. A field without a value gives a null
    // QString (also empty). Raises FailureNumber::FieldNotFound for a name the table lacks
    // (exact comparison) and FailureNumber::NoCurrentRecord when no row is current.
    virtual QString fieldValue(const QString &fieldName) const = 0;
    // The table's fields in the table's order.
    virtual QStringList fieldNames() const = 0;
};

} // namespace tw
