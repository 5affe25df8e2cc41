// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The helper agent's address-book commands.

#include "src/state/SystemContext.h"

namespace tw {

// Shows the helper agent and fills its command list: "Edit Address Book", then, when the
// address book has rows, a blank line and one entry per contact, named by the full name and
// spoken as the first name optionally followed by the last. Expects the list emptied by the
// helper's last hide. Not guarded: a refused entry passes to the caller and the entries added
// until then stay.
void BuildHelperCommands(SystemContext &context);

} // namespace tw
