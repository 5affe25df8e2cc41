// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Contacts in and out of the address book from the command line: `--import-contacts FILE` and
// `--export-contacts FILE.vcf`. They work on the address book's table file in the program's
// folder (App::path()) through the installed record store, without the characters or any
// window, and may run while the program runs: the table file is shared.
//
// Import reads a vCard (VCard.h) or CSV file (ContactsCsv.h), chosen by the file's content
// (a first line BEGIN:VCARD) or else its name (.vcf, .vcard), and appends its contacts in one
// transaction: a broken file or a failed store imports nothing and leaves every row as it was.
// Contacts with no text at all, and contacts that the address book already holds exactly, are
// left out, so importing the same file twice adds nothing the second time. Values are stored
// whole, as the address book window keeps stored values whole (it limits only typing).
//
// Export writes every contact as vCard 3.0, replacing the file at once as a whole.

#include <QString>

namespace tw {

struct TransferResult {
    int exitCode = 0;
    QString message; // one line for the user: what was done, or what went wrong
    bool operator==(const TransferResult &) const = default;
};

TransferResult importContacts(const QString &filePath);
TransferResult exportContacts(const QString &filePath);

} // namespace tw
