// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The sound of one utterance as a sequential device the audio sink pulls from. Synthesis
// appends to it while the sink plays; bytes already played are let go.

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
