// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The second name lookup: a contact whose First Name, a space and Last Name make the command's
// name. The helper agent reads the contact out; the address-book options copy it to the
// clipboard and show it in a message box.

#include "src/platform/Recordset.h"
#include "src/state/SystemContext.h"

namespace tw {

// The current row's contact text, four lines joined by CR LF with none at the end: the full
// name; address, city, state and zip code; phone number; e-mail address. A field without a
// value counts as empty text. Raises when no row is current.
QString BuildContactText(const Recordset &row);

// Walks the contacts cursor from its first row; on the first contact whose full name equals the
// name exactly, the helper agent reads it out, then "Copy Information to Clipboard" and "Show
// Information In Message Box" act when checked. Returns whether a contact matched; the cursor
// stays on the contact read, or after the last row when none matched.
bool ReadOutContact(SystemContext &context, const QString &name, const CharacterRef &helper);

} // namespace tw
