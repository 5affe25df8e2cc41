// SPDX-License-Identifier: GPL-3.0-or-later
#include "host/agent/speech/PendingSound.h"

#include <algorithm>

namespace tw {

namespace {
// Handed-over bytes are dropped once this many have gathered, so long speech does not pile up.
constexpr qint64 CompactAfter = 1 << 20;
} // namespace

void PendingSound::append(const std::vector<std::int16_t> &samples) {
    if (samples.empty())
        return;
    if (m_offset >= CompactAfter) {
        m_buffer.remove(0, m_offset);
        m_offset = 0;
    }
    m_buffer.append(reinterpret_cast<const char *>(samples.data()),
                    static_cast<qsizetype>(samples.size() * sizeof(std::int16_t)));
}

qint64 PendingSound::writeTo(QIODevice *out, qint64 maxBytes) {
    const qint64 n =
        std::min<qint64>(maxBytes, m_buffer.size() - m_offset) & ~qint64(sizeof(std::int16_t) - 1);
    if (n <= 0)
        return 0;
    const qint64 written = out->write(m_buffer.constData() + m_offset, n);
    if (written <= 0)
        return 0;
    m_offset += written;
    return written;
}

} // namespace tw
