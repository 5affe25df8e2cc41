// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <QStringList>

namespace tw {

// The items of a text read in the manner of a comma-separated file, as the Animate window's
// "Read A File..." speaks them. An item ends at a comma or at a line end ("\n", "\r\n" or "\r");
// blanks before an item and after an unquoted one are dropped; an item that starts with a double
// quote runs to the next double quote, keeps its commas and line ends and loses the quotes, and
// whatever follows it up to the next comma or line end is dropped. Reading stops at the end of
// the text, so a text ending in a line end gives no empty item after it; an empty line does give
// one. Empty items stay empty here.
QStringList ReadFileItems(QStringView text);

} // namespace tw
