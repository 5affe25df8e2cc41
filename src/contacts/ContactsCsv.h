// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Address books saved as CSV: a header row, then one contact a row, as spreadsheets and the
// common address book programs (Outlook, Thunderbird, Google Contacts) export them.
//
// Fields follow RFC 4180: quoted fields may hold the separator, doubled quotes and line breaks.
// The separator is the comma, or the semicolon or tab when the header row uses that instead
// (spreadsheets in many countries), or what an Excel "sep=" first line names. The text is UTF-8
// (a byte-order mark is dropped), UTF-16 with a byte-order mark, or the Windows code page.
//
// Each address book field is taken from the header's columns that mean it, ours by their own
// names and the other programs' by theirs ("Given Name", "Home Street", "Primary Email",
// "E-mail 1 - Value"...); where several columns mean one field, the first one in our list that
// holds a value in the row counts. When no column names a first or last name, a full-name column
// ("Name", "Display Name") is split at its last space.

#include "src/contacts/ContactText.h"

#include <QByteArrayView>
#include <QList>

namespace tw {

// Every row after the header in file order, empty ones included. Raises ContactsFileError naming
// the line of the first fault: a header that names no address book field, a quoted field never
// closed, a row with values in more columns than the header names.
QList<ContactRow> readContactsCsv(QByteArrayView file);

} // namespace tw
