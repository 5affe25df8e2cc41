// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The sound of one utterance that is made but not yet handed to its stream. Synthesis appends
// to it; it is pushed into a push-mode sink as that has room, and what was handed over is let
// go.

#include <QByteArray>
#include <QIODevice>

#include <cstdint>
#include <vector>

namespace tw {

class PendingSound {
public:
    void append(const std::vector<std::int16_t> &samples);

    // Hands up to maxBytes (whole samples) to out, a push-mode sink's device; gives how many
    // bytes it took.
    qint64 writeTo(QIODevice *out, qint64 maxBytes);

private:
    QByteArray m_buffer;
    qint64 m_offset = 0; // what is before it was handed over
};

} // namespace tw
