// SPDX-License-Identifier: GPL-3.0-or-later
#include "src/commands/NoteFile.h"

#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <array>

namespace tw {

namespace {

// Windows-1252 from 0x80 to 0x9F; the rest of the code page is Latin-1.
constexpr std::array<char16_t, 32> Windows1252High{
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

constexpr QByteArrayView Utf8ByteOrderMark("\xEF\xBB\xBF");

} // namespace

bool Utf8Validator::feed(QByteArrayView bytes) {
    for (const char c : bytes) {
        if (!m_valid)
            return false;
        const auto b = static_cast<unsigned char>(c);
        if (m_pending > 0) {
            if (b < m_low || b > m_high) {
                m_valid = false;
                return false;
            }
            --m_pending;
            m_low = 0x80;
            m_high = 0xBF;
            continue;
        }
        if (b < 0x80)
            continue;
        // The first continuation byte's range rules out overlong forms, surrogates and code
        // points past U+10FFFF.
        if (b >= 0xC2 && b <= 0xDF) {
            m_pending = 1;
        } else if (b == 0xE0) {
            m_pending = 2;
            m_low = 0xA0;
        } else if ((b >= 0xE1 && b <= 0xEC) || b == 0xEE || b == 0xEF) {
            m_pending = 2;
        } else if (b == 0xED) {
            m_pending = 2;
            m_high = 0x9F;
        } else if (b == 0xF0) {
            m_pending = 3;
            m_low = 0x90;
        } else if (b >= 0xF1 && b <= 0xF3) {
            m_pending = 3;
        } else if (b == 0xF4) {
            m_pending = 3;
            m_high = 0x8F;
        } else {
            m_valid = false;
            return false;
        }
    }
    return m_valid;
}

bool isValidUtf8(QByteArrayView bytes) {
    Utf8Validator validator;
    validator.feed(bytes);
    return validator.finish();
}

QString decodeWindows1252(QByteArrayView bytes) {
    QString text(bytes.size(), Qt::Uninitialized);
    char16_t *out = reinterpret_cast<char16_t *>(text.data());
    for (const char c : bytes) {
        const auto b = static_cast<unsigned char>(c);
        *out++ = (b >= 0x80 && b <= 0x9F) ? Windows1252High[b - 0x80] : char16_t(b);
    }
    return text;
}

NoteFile::NoteFile(qsizetype chunkSize) : m_chunkSize(std::max<qsizetype>(chunkSize, 1)) {}

void NoteFile::close() {
    m_device.reset();
    m_buffer.clear();
    m_pos = 0;
    m_scan = 0;
    m_atEnd = true;
}

bool NoteFile::open(const QString &path) {
    close();
    // Only a regular file: a device or a pipe under the note file's name could be read for ever.
    if (!QFileInfo(path).isFile())
        return false;
    return open(std::make_unique<QFile>(path));
}

bool NoteFile::open(std::unique_ptr<QIODevice> device) {
    close();
    if (!device || (!device->isOpen() && !device->open(QIODevice::ReadOnly)) ||
        !device->isReadable())
        return false;

    m_device = std::move(device);
    m_atEnd = false;
    while (m_buffer.size() < Utf8ByteOrderMark.size() && fill()) {
    }
    if (m_buffer.startsWith(Utf8ByteOrderMark))
        m_pos = m_scan = Utf8ByteOrderMark.size();
    return true;
}

bool NoteFile::fill() {
    if (m_atEnd)
        return false;
    const QByteArray chunk = m_device->read(m_chunkSize);
    if (chunk.isEmpty()) {
        // The end, or a read that failed: either way there is nothing more to read. The buffer
        // stays as it is, so the caller's view of it stays valid.
        m_atEnd = true;
        return false;
    }
    if (m_pos > 0) {
        m_buffer.remove(0, m_pos);
        m_scan -= m_pos;
        m_pos = 0;
    }
    m_buffer.append(chunk);
    return true;
}

QString NoteFile::decode(QByteArrayView bytes) {
    return isValidUtf8(bytes) ? QString::fromUtf8(bytes) : decodeWindows1252(bytes);
}

std::optional<QString> NoteFile::readLine() {
    if (!isOpen())
        return std::nullopt;
    for (;;) {
        const char *begin = m_buffer.constData();
        const char *end = begin + m_buffer.size();
        const char *found =
            std::find_if(begin + m_scan, end, [](char c) { return c == '\r' || c == '\n'; });
        if (found != end) {
            const qsizetype at = found - begin;
            // A carriage return at the end of what has been read may be followed by a line feed
            // in the next chunk.
            if (*found == '\r' && at + 1 == m_buffer.size() && !m_atEnd) {
                m_scan = at;
                if (fill())
                    continue;
            }
            const QString line = decode(QByteArrayView(begin + m_pos, at - m_pos));
            qsizetype next = at + 1;
            if (*found == '\r' && next < m_buffer.size() && m_buffer.at(next) == '\n')
                ++next;
            m_pos = m_scan = next;
            return line;
        }
        m_scan = m_buffer.size();
        if (fill())
            continue;
        if (m_pos < m_buffer.size()) {
            const QString line = decode(QByteArrayView(begin + m_pos, m_buffer.size() - m_pos));
            m_pos = m_scan = m_buffer.size();
            return line;
        }
        return std::nullopt;
    }
}

} // namespace tw
