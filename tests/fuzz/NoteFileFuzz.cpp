// SPDX-License-Identifier: GPL-3.0-or-later
// The note file reader on arbitrary bytes: it must end, never crash, give lines without line
// ends, read the same lines whatever its chunk size, and lose no character of a valid file. The
// first byte picks the small chunk size; the rest is the file.
#include "src/commands/NoteFile.h"

#include <QBuffer>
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
    // Long lines must come back whole: every byte but the line ends (and a leading byte-order
    // mark) is a character of some line.
    if (tw::isValidUtf8(bytes) && !bytes.startsWith("\xEF\xBB\xBF")) {
        qsizetype characters = 0;
        for (const QString &line : a)
            characters += line.size();
        qsizetype expected = 0;
        for (const QChar c : QString::fromUtf8(bytes))
            if (c != u'\r' && c != u'\n')
                ++expected;
        if (characters != expected)
            std::abort();
    }
    return 0;
}
