// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// vCard files in and out of the address book.
//
// Reading takes versions 2.1 (as phones still export them: QUOTED-PRINTABLE values with soft
// line breaks, CHARSET parameters, bare TYPE parameters), 3.0 and 4.0: folded lines are
// unfolded, escapes undone, and each card gives one contact. Names come from N (given name as
// the first name, family name as the last), or, when N names nobody, from FN split at its last
// space, or from ORG; the address from the preferred ADR (post office box, extended and street
// address as "Address", then locality, region, postal code); the preferred TEL and EMAIL.
// Everything else on a card (further numbers, country, photos...) has no place in the address
// book and is passed over.
//
// Writing gives vCard 3.0, the version every address book program reads, in UTF-8 with CRLF
// line ends and lines folded at 75 octets.

#include "src/contacts/ContactText.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QList>

namespace tw {

// Every card of the file in file order, empty ones included. Raises ContactsFileError naming the
// line of the first fault: a line outside a card, a card without its END, a line that is no
// property, a vCard version or character set this program does not know.
QList<ContactRow> readVCards(QByteArrayView file);

QByteArray writeVCards(const QList<ContactRow> &contacts);

// Whether the file's first line that is not blank begins a vCard.
bool looksLikeVCard(QByteArrayView file);

} // namespace tw
