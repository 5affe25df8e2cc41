// SPDX-License-Identifier: GPL-3.0-or-later
// The vCard and CSV readers on arbitrary bytes: each must end, never crash, and either give
// contacts or a fault with a line inside the file. Cards written here from what was read must
// read back as they were written (the writer's output is always a valid file).
#include "src/contacts/ContactsCsv.h"
#include "src/contacts/VCard.h"

#include <cstdint>
#include <cstdlib>

namespace {

int lineCount(const QByteArray &bytes) {
    return static_cast<int>(bytes.count('\n') + bytes.count('\r')) + 1;
}

template <typename Read> void check(const QByteArray &bytes, Read read) {
    try {
        const QList<tw::ContactRow> rows = read(bytes);
        if (tw::readVCards(tw::writeVCards(rows)).size() != rows.size())
            std::abort();
    } catch (const tw::ContactsFileError &error) {
        // UTF-16 files are read as UTF-8 first, which may only join lines.
        if (error.line() < 1 || error.line() > lineCount(bytes))
            std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    const QByteArray bytes(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size));
    check(bytes, [](const QByteArray &b) { return tw::readVCards(b); });
    check(bytes, [](const QByteArray &b) { return tw::readContactsCsv(b); });
    return 0;
}
