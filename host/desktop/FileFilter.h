// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The file chooser's filter text, "Description|pattern[;pattern]|Description|pattern...", as
// Qt name filters. Patterns match file names without regard to letter case, as they do on the
// desktop the filter texts were written for: each letter becomes a class of both cases, so
// "Characters (*.ACS)|*.ACS" offers merlin.acs. "*.*" means every file, also one without a dot.
// Each description is kept whole; the dialog shows it alone (HideNameFilterDetails), because
// the converted patterns are appended in parentheses where Qt expects them.

#include <QString>
#include <QStringList>

namespace tw {

// One Qt name filter per description/pattern pair; a trailing description without patterns
// is dropped. An empty filter gives no name filters: every file is offered.
QStringList qtNameFilters(const QString &filter);

// One pattern as a wildcard that Qt's file dialog matches regardless of case. Brackets in the
// pattern stay literal; characters Qt's filter syntax cannot carry (blanks, parentheses,
// letters beyond ASCII) become '?', which still matches them.
QString caseInsensitivePattern(const QString &pattern);

} // namespace tw
