// SPDX-License-Identifier: GPL-3.0-or-later
#include "host/desktop/FileFilter.h"

namespace tw {

namespace {

// Besides ASCII letters and digits, the characters Qt's name filter syntax accepts inside the
// parentheses (a blank separates patterns there, so it is not one of them).
bool carriedByQt(QChar c) {
    static const QString punctuation = QStringLiteral("_.,*?+;#-@{}/!<>$%&=^~:|");
    return (c.unicode() < 0x80 && c.isLetterOrNumber()) || punctuation.contains(c);
}

} // namespace

// *.Ac2 becomes *.[aA][cC]2: only ASCII letters get a class of both cases, while digits and
// accepted punctuation pass unchanged.
QString caseInsensitivePattern(const QString &pattern) {
    QString wildcard;
    for (const QChar c : pattern) {
        if (c.unicode() < 0x80 && c.isLetter()) {
            wildcard += u'[';
            wildcard += c.toLower();
            wildcard += c.toUpper();
            wildcard += u']';
        } else if (c == u'[') {
            // A class holding only the bracket matches it literally; bare, it would open a class
            // of its own.
            wildcard += QStringLiteral("[[]");
        } else if (c == u']') {
            wildcard += QStringLiteral("[]]");
        } else if (carriedByQt(c)) {
            wildcard += c;
        } else {
            wildcard += u'?';
        }
    }
    return wildcard;
}

QStringList qtNameFilters(const QString &filter) {
    QStringList nameFilters;
    const QStringList parts = filter.split(u'|');
    // Parts go in pairs, description then patterns; the i + 1 bound leaves out a last part without
    // a partner. An empty filter splits into one empty part and so gives nothing.
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        QStringList wildcards;
        for (const QString &pattern : parts.at(i + 1).split(u';', Qt::SkipEmptyParts)) {
            const QString trimmed = pattern.trimmed();
            if (trimmed.isEmpty())
                continue;
            wildcards << (trimmed == QLatin1String("*.*") ? QStringLiteral("*")
                                                          : caseInsensitivePattern(trimmed));
        }
        // A pair whose patterns are all blank is left out rather than passed on with empty
        // parentheses.
        if (wildcards.isEmpty())
            continue;
        nameFilters << parts.at(i) + QStringLiteral(" (") + wildcards.join(u' ') + u')';
    }
    return nameFilters;
}

} // namespace tw
