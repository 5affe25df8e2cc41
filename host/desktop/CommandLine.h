// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Command lines as a POSIX shell reads their words: blanks separate words; single quotes keep
// everything up to the next single quote; double quotes keep everything up to the next
// unescaped double quote, where a backslash escapes only $ ` " \ and a newline; outside quotes
// a backslash keeps the next character. Nothing is expanded ($, ~, globs, redirections) and no
// shell ever runs the result: the first word is the program, the rest its arguments.

#include <QString>
#include <QStringList>

namespace tw {

// Raises tw::Failure for a quote left open or a line that ends in a lone backslash.
QStringList splitCommandLine(const QString &commandLine);

// One word that splitCommandLine reads back as exactly `argument`.
QString quoteArgument(const QString &argument);

} // namespace tw
