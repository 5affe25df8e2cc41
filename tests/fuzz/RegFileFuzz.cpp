// SPDX-License-Identifier: GPL-3.0-or-later
// The settings file reader on arbitrary bytes: it must end, never crash or run out of stack
// (deep keys, long lines), and whatever it accepts must write out and read back the same.
#include "host/registry/RegFile.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    const QByteArrayView bytes(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size));
    const tw::RegParseResult read = tw::RegFile::parse(bytes);
    if (!read.top) {
        if (read.errorLine < 1 || read.error.isEmpty())
            std::abort();
        return 0;
    }
    const tw::RegParseResult again = tw::RegFile::parse(tw::RegFile::serialize(*read.top));
    if (!again.top || !(*again.top == *read.top))
        std::abort();
    return 0;
}
