// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Writes a new table file holding one table of text fields and its rows, in their order. Used
// by the build to make the delivered files from their text sources, and by tests for fixtures.
// The file is written under a temporary name and renamed into place, so a failed run never
// leaves half a file under the real name. It is left in WAL mode, the mode the program keeps
// its tables in.

#include <QList>
#include <QString>
#include <QStringList>

namespace tw {

// A row's texts in field order; a null or empty text is stored as a field without value.
using TableRow = QStringList;

// Replaces path. Raises FailureNumber::StoreFailure naming the file when it cannot be written
// or a row does not have one text per field.
void writeTableFile(const QString &path, const QString &table, const QStringList &fields,
                    const QList<TableRow> &rows);

} // namespace tw
