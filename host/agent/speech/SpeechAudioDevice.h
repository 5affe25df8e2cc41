// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The sound of one utterance not yet handed to its stream, readable as a sequential device or
// pushed into a push-mode sink as that has room. Synthesis appends to it while the sink plays;
// bytes handed over are let go.

#include <QByteArray>
#include <QIODevice>

#include <cstdint>
#include <vector>

namespace tw {

class SpeechAudioDevice : public QIODevice {
    Q_OBJECT

public:
    explicit SpeechAudioDevice(QObject *parent = nullptr);

    void append(const std::vector<std::int16_t> &samples);

    // Hands up to maxBytes (whole samples) of what is not played yet to out, a push-mode sink's
    // device; gives how many bytes it took.
    qint64 writeTo(QIODevice *out, qint64 maxBytes);

    bool isSequential() const override { return true; }
    qint64 bytesAvailable() const override;

protected:
    qint64 readData(char *data, qint64 maxSize) override;
    qint64 writeData(const char *data, qint64 maxSize) override;

private:
    QByteArray m_buffer;
    qint64 m_offset = 0; // read position inside m_buffer
};

} // namespace tw
