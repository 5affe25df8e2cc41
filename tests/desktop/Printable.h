// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Table cases print as their input text, with control characters escaped, so test names and
// failure messages stay on one readable line.

#include <cstdio>
#include <ostream>
#include <string_view>

namespace tw::test {

inline void printEscaped(std::string_view text, std::ostream *out) {
    *out << '"';
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (c == '\n')
            *out << "\\n";
        else if (c == '\r')
            *out << "\\r";
        else if (c == '\t')
            *out << "\\t";
        else if (byte < 0x20 || byte == 0x7f) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\x%02x", byte);
            *out << escaped;
        } else
            *out << c;
    }
    *out << '"';
}

} // namespace tw::test
