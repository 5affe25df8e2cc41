// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The registry editor's text format (.reg), read and written.
//
// Reading takes what the desktop's registry editor exports: "Windows Registry Editor Version
// 5.00" files in UTF-16LE with a byte order mark and CRLF line ends, the same in UTF-8 (with or
// without a mark), and older "REGEDIT4" files in 8-bit text. Key sections "[ROOT\path]",
// values "name"=... or @=... (the unnamed default value) holding "text", dword:<8 hex digits>,
// hex:..., or hex(N):... for any type N, hex lines continued with a trailing '\', ';' comment
// lines, and the removal forms [-ROOT\path] and "name"=-. Anything else makes the whole file
// unreadable: a file is taken whole or not at all, so a rewrite never drops part of one.
//
// Writing gives version 5.00 text in UTF-8 with LF line ends: every key that has values or
// sub-keys, each value as the registry editor would export it, long hex data wrapped with '\'.
// A plain string is written as "text" when the text survives that form: it then reads back
// with one terminating NUL, as the editor stores it. A string holding a NUL, a line break or
// text UTF-8 cannot carry is written as hex(1): with its exact bytes.

#include "host/registry/RegKey.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <optional>

namespace tw {

struct RegParseResult {
    // The file's content: the children of this unnamed key are the roots named in the file.
    std::optional<RegKey> top;
    int errorLine = 0; // 1-based line of the first problem when top is empty
    QString error;
};

class RegFile {
public:
    static RegParseResult parse(QByteArrayView bytes);
    static QByteArray serialize(const RegKey &top);

    // Text as stored in string values: UTF-16LE, and back (an odd last byte is dropped).
    static QByteArray toUtf16Le(QStringView text);
    static QString fromUtf16Le(QByteArrayView bytes);
};

} // namespace tw
