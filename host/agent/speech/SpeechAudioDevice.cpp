// SPDX-License-Identifier: GPL-3.0-or-later
#include "host/agent/speech/SpeechAudioDevice.h"

#include <algorithm>
#include <cstring>

namespace tw {

namespace {
// Played bytes are dropped once this many have gathered, so long speech does not pile up.
constexpr qint64 CompactAfter = 1 << 20;
} // namespace

SpeechAudioDevice::SpeechAudioDevice(QObject *parent) : QIODevice(parent) {}

void SpeechAudioDevice::append(const std::vector<std::int16_t> &samples) {
    if (samples.empty())
        return;
    if (m_offset >= CompactAfter) {
        m_buffer.remove(0, m_offset);
        m_offset = 0;
    }
    m_buffer.append(reinterpret_cast<const char *>(samples.data()),
                    static_cast<qsizetype>(samples.size() * sizeof(std::int16_t)));
    emit readyRead();
}

qint64 SpeechAudioDevice::writeTo(QIODevice *out, qint64 maxBytes) {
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

qint64 SpeechAudioDevice::bytesAvailable() const {
    return (m_buffer.size() - m_offset) + QIODevice::bytesAvailable();
}

qint64 SpeechAudioDevice::readData(char *data, qint64 maxSize) {
    const qint64 n = std::min<qint64>(maxSize, m_buffer.size() - m_offset);
    if (n <= 0)
        return 0;
    std::memcpy(data, m_buffer.constData() + m_offset, static_cast<std::size_t>(n));
    m_offset += n;
    return n;
}

qint64 SpeechAudioDevice::writeData(const char *, qint64) {
    return -1; // read-only: sound arrives through append()
}

} // namespace tw
