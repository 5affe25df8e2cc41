// SPDX-License-Identifier: GPL-3.0-or-later
#include "host/desktop/CommandLine.h"

#include "src/platform/Failure.h"

#include <algorithm>
#include <utility>

namespace tw {

namespace {

// Splits a command line into words in one pass and, the other way, quotes a word so that the split
// gives it back. The scan gathers characters in a buffer that quoted and unquoted pieces share, so
// a'b c'd is the single word ab cd; only a blank outside quotes or the end of the text closes a
// word. An unfinished quote or escape throws, and no partial list is returned.
bool isBlank(QChar c) {
    return c == u' ' || c == u'\t' || c == u'\n' || c == u'\r';
}

[[noreturn]] void malformed(const QString &commandLine, const char *what) {
    throw Failure(FailureNumber::General,
                  QStringLiteral("The command line \"%1\" cannot be read: %2.")
                      .arg(commandLine, QString::fromUtf8(what))
                      .toStdString());
}

} // namespace

QStringList splitCommandLine(const QString &commandLine) {
    QStringList words;
    QString word;
    bool inWord = false; // also true for a word that is only "" or ''
    const qsizetype n = commandLine.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = commandLine.at(i);
        if (isBlank(c)) {
            if (inWord)
                words << std::exchange(word, QString());
            inWord = false;
            continue;
        }
        // Set before the character is looked at, so that a pair of quotes with nothing between
        // them still yields an empty word.
        inWord = true;
        if (c == u'\\') {
            if (++i == n)
                malformed(commandLine, "it ends in a backslash");
            if (commandLine.at(i) != u'\n') // backslash-newline joins lines
                word += commandLine.at(i);
        } else if (c == u'\'') {
            const qsizetype end = commandLine.indexOf(u'\'', i + 1);
            if (end < 0)
                malformed(commandLine, "a single quote is not closed");
            word += QStringView(commandLine).sliced(i + 1, end - i - 1);
            // Left on the closing quote; the loop's own step moves past it.
            i = end;
        } else if (c == u'"') {
            for (++i;; ++i) {
                if (i == n)
                    malformed(commandLine, "a double quote is not closed");
                const QChar q = commandLine.at(i);
                if (q == u'"')
                    break;
                // Before other characters the backslash stays: "a\b" keeps all three characters,
                // while "a\$" gives a$.
                if (q == u'\\' && i + 1 < n) {
                    const QChar next = commandLine.at(i + 1);
                    if (next == u'$' || next == u'`' || next == u'"' || next == u'\\') {
                        word += next;
                        ++i;
                        continue;
                    }
                    if (next == u'\n') {
                        ++i;
                        continue;
                    }
                }
                word += q;
            }
        } else {
            word += c;
        }
    }
    if (inWord)
        words << word;
    return words;
}

QString quoteArgument(const QString &argument) {
    static const QString plain = QStringLiteral("+-./:=@_,%^");
    const bool needsQuotes =
        argument.isEmpty() || std::any_of(argument.cbegin(), argument.cend(), [](QChar c) {
            return !(c.isLetterOrNumber() || plain.contains(c));
        });
    if (!needsQuotes)
        return argument;
    QString quoted = argument;
    // A single quote cannot stand inside single quotes, so each one closes the quotes, adds an
    // escaped quote and opens them again: it's becomes 'it'\''s'.
    quoted.replace(u'\'', QStringLiteral("'\\''"));
    return u'\'' + quoted + u'\'';
}

} // namespace tw
