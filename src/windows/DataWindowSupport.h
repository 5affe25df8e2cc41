// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// What the address book and applications windows share: their frame, how they come to the
// front, how a list entry is chosen, how a list is filled from a cursor, and how a record store
// failure that the user must hear about is told.

#include "src/platform/BoundCursor.h"
#include "src/platform/DesktopServices.h"
#include "src/platform/Failure.h"

#include <QByteArray>
#include <QListWidget>
#include <QString>
#include <functional>
#include <span>

namespace tw {

// A fixed single border and no title-bar buttons: each window's own Close button closes it.
Qt::WindowFlags dataWindowFlags();

// Shows the window, or brings it to the front when it is already shown.
void showAndRaise(QWidget &window);

// Calls choose(row) when the user picks an entry of the list, by mouse or keyboard, and again
// when an entry that is already picked is clicked: choosing it moves the shared cursor, which
// another command may have moved since.
void connectListSelection(QListWidget *list, QObject *context, std::function<void(int)> choose);

// A text field of a window bound to a field of the window's cursor.
struct BoundField {
    QString dataField;
    QObject *control;
    QByteArray property = "text";
};

void bindFields(BoundCursor &cursor, std::span<const BoundField> fields);

// Fills the list with one entry per row of the cursor, in cursor order (entry(), called with each
// row current in turn, gives its text); the cursor is left after its last row, and the bound
// fields show what the cursor then shows. A failure ends the fill, keeps the entries read so far
// and passes on.
void fillListFromCursor(QListWidget &list, BoundCursor &cursor, std::span<const BoundField> fields,
                        const std::function<QString()> &entry);

// Tells the user why the table could not be changed: the failure's description, with the
// exclamation icon.
void reportStoreFailure(DesktopServices &desktop, const Failure &failure);

} // namespace tw
