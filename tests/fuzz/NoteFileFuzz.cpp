// SPDX-License-Identifier: GPL-3.0-or-later
// The note file reader on arbitrary bytes: it must end, never crash, give lines without line
// ends, read the same lines whatever its chunk size, and lose no character of a valid file. The
// first byte picks the small chunk size; the rest is the file.
#include "src/commands/NoteFile.h"

#include <QBuffer>
#include <algorithm>
#include <cstdint>
#include <cstdlib>

namespace {

QStringList readAll(const QByteArray &bytes, qsizetype chunkSize) {
    tw::NoteFile file(chunkSize);
    auto buffer = std::make_unique<QBuffer>();
    buffer->setData(bytes);
    if (!file.open(std::move(buffer)))
        std::abort();
    QStringList lines;
    while (const auto line = file.readLine()) {
        if (line->contains(u'\r') || line->contains(u'\n'))
            std::abort();
        lines << *line;
    }
    return lines;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    if (size == 0)
        return 0;
    const qsizetype chunk = 1 + data[0] % 7;
    const QByteArray bytes(reinterpret_cast<const char *>(data + 1),
                           static_cast<qsizetype>(size - 1));

    const QStringList a = readAll(bytes, chunk);
    const QStringList b = readAll(bytes, tw::NoteFile::DefaultChunkSize);
    if (a != b)
        std::abort();
    // Long lines must come back whole: every character but the line ends is in some line.
    // Byte-order marks are left out of the count: one that starts a line (two files joined) is
    // dropped on purpose, so a title after it still matches.
    if (tw::isValidUtf8(bytes)) {
        const auto counted = [](QChar c) { return c != u'\r' && c != u'\n' && c != u'\uFEFF'; };
        qsizetype characters = 0;
        for (const QString &line : a)
            characters += std::count_if(line.cbegin(), line.cend(), counted);
        const QString whole = QString::fromUtf8(bytes);
        if (characters != std::count_if(whole.cbegin(), whole.cend(), counted))
            std::abort();
    }
    return 0;
}
