// SPDX-License-Identifier: GPL-3.0-or-later
#include "host/agent/speech/SoundEffectPlayer.h"

#include "host/agent/acs/AcsFile.h"

#include <QAudioDevice>
#include <QAudioFormat>
#include <QAudioSink>
#include <QBuffer>
#include <QMediaDevices>

namespace tw {

struct SoundEffectPlayer::Playing {
    std::string characterId;
    std::shared_ptr<const AcsFile> file; // owns the decoded samples the buffer reads
    std::unique_ptr<QBuffer> buffer;
    std::unique_ptr<QAudioSink> sink;
};

SoundEffectPlayer::SoundEffectPlayer(QObject *parent) : QObject(parent) {}

SoundEffectPlayer::~SoundEffectPlayer() {
    for (auto &p : m_playing)
        p->sink->disconnect(this);
}

void SoundEffectPlayer::setEnabled(bool enabled) {
    m_enabled = enabled;
    if (!enabled)
        while (!m_playing.empty())
            finish(m_playing.front()->sink.get());
}

void SoundEffectPlayer::setVolume(int percent) {
    m_volume = std::clamp(percent, 0, 100);
    for (auto &p : m_playing)
        p->sink->setVolume(m_volume / 100.0);
}

void SoundEffectPlayer::playSound(const std::string &characterId, int sound) {
    if (!m_enabled || !m_fileOf || sound < 0)
        return;
    std::shared_ptr<const AcsFile> file = m_fileOf(characterId);
    if (!file || std::size_t(sound) >= file->soundCount())
        return;
    const AcsSound *decoded = nullptr;
    try {
        decoded = &file->sound(std::size_t(sound));
    } catch (const Failure &) {
        return; // a damaged sound is simply not heard
    }
    if (decoded->samples.empty() || decoded->sampleRate <= 0 || decoded->channels <= 0)
        return;
    const QAudioDevice device = QMediaDevices::defaultAudioOutput();
    if (device.isNull())
        return;

    QAudioFormat format;
    format.setSampleRate(decoded->sampleRate);
    format.setChannelCount(decoded->channels);
    format.setSampleFormat(QAudioFormat::Int16);
    if (!device.isFormatSupported(format))
        return;

    auto p = std::make_unique<Playing>();
    p->characterId = characterId;
    p->file = std::move(file);
    // The samples stay in the reader's cache while the file lives, which p->file ensures.
    p->buffer = std::make_unique<QBuffer>();
    p->buffer->setData(
        QByteArray::fromRawData(reinterpret_cast<const char *>(decoded->samples.data()),
                                qsizetype(decoded->samples.size() * sizeof(std::int16_t))));
    p->buffer->open(QIODevice::ReadOnly);
    p->sink = std::make_unique<QAudioSink>(device, format);
    p->sink->setVolume(m_volume / 100.0);
    QAudioSink *sink = p->sink.get();
    connect(sink, &QAudioSink::stateChanged, this, [this, sink](QAudio::State state) {
        if (state == QAudio::IdleState || state == QAudio::StoppedState)
            // Not from inside the sink's own signal: finishing deletes it.
            QMetaObject::invokeMethod(
                this, [this, sink] { finish(sink); }, Qt::QueuedConnection);
    });
    sink->start(p->buffer.get());
    m_playing.push_back(std::move(p));
}

void SoundEffectPlayer::stopSounds(const std::string &characterId) {
    for (auto it = m_playing.begin(); it != m_playing.end();) {
        if ((*it)->characterId == characterId) {
            (*it)->sink->disconnect(this);
            (*it)->sink->stop();
            it = m_playing.erase(it);
        } else {
            ++it;
        }
    }
}

void SoundEffectPlayer::finish(QAudioSink *sink) {
    for (auto it = m_playing.begin(); it != m_playing.end(); ++it)
        if ((*it)->sink.get() == sink) {
            sink->disconnect(this);
            sink->stop();
            m_playing.erase(it);
            return;
        }
}

} // namespace tw
