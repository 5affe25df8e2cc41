// SPDX-License-Identifier: GPL-3.0-or-later
// The note file reader on arbitrary bytes: it must end, never crash, give lines without line
// ends, and read the same lines whatever its chunk size. The first byte picks the small chunk
// size; the rest is the file.
#include "src/commands/NoteFile.h"

#include <QBuffer>
#include <cstdint>
#include <cstdlib>

namespace {

QStringList readAll(const QByteArray &bytes, qsizetype chunkSize,
                    tw::NoteFile::Encoding &encoding) {
    tw::NoteFile file(chunkSize);
    auto buffer = std::make_unique<QBuffer>();
    buffer->setData(bytes);
    if (!file.open(std::move(buffer)))
        std::abort();
    encoding = file.encoding();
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

    tw::NoteFile::Encoding small{};
    tw::NoteFile::Encoding large{};
    const QStringList a = readAll(bytes, chunk, small);
    const QStringList b = readAll(bytes, tw::NoteFile::DefaultChunkSize, large);
    if (a != b || small != large)
        std::abort();
    if ((small == tw::NoteFile::Encoding::Utf8) != tw::isValidUtf8(bytes))
        std::abort();
    return 0;
}
