// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Lets GoogleTest show Qt strings as text in its failure messages and streamed notes.

#include <QString>
#include <ostream>

inline std::ostream &operator<<(std::ostream &out, const QString &text) {
    return out << text.toStdString();
}

inline void PrintTo(const QString &text, std::ostream *out) {
    *out << '"' << text << '"';
}
