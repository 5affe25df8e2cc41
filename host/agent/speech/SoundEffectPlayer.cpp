// SPDX-License-Identifier: GPL-3.0-or-later
#include "host/agent/speech/SoundEffectPlayer.h"

#include "host/agent/acs/AcsFile.h"
#include "host/agent/speech/AudioSinkRetirement.h"

#include <QAudioDevice>
#include <QAudioFormat>
#include <QAudioSink>
#include <QBuffer>
#include <QCoreApplication>
#include <QMediaDevices>

#include <algorithm>

namespace tw {

struct SoundEffectPlayer::Playing {
    std::string characterId;
    std::shared_ptr<const AcsFile> file; // owns the decoded samples the buffer reads
    std::unique_ptr<QBuffer> buffer;
    std::unique_ptr<QAudioSink> sink;

    // The sink stops before the buffer it reads goes.
    ~Playing() { retireAudioSink(std::move(sink)); }
};

SoundEffectPlayer::SoundEffectPlayer(QObject *parent) : QObject(parent) {
    m_decoder.setMaxThreadCount(1);
}

SoundEffectPlayer::~SoundEffectPlayer() {
    // A decoding under way posts to this object when done: it must finish first. What it posts
    // afterwards is dropped with the object.
    m_decoder.waitForDone();
    for (auto &p : m_playing)
        p->sink->disconnect(this);
}

void SoundEffectPlayer::waitForDecoding() {
    m_decoder.waitForDone();
    QCoreApplication::sendPostedEvents(this);
}

void SoundEffectPlayer::setEnabled(bool enabled) {
    m_enabled = enabled;
    if (!enabled) {
        m_decoding.clear();
        while (!m_playing.empty())
            finish(m_playing.front()->sink.get());
    }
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
    if (const AcsSound *decoded = file->decodedSound(std::size_t(sound))) {
        start(characterId, std::move(file), *decoded);
        return;
    }
    // Decoding takes milliseconds (more for MP3 and the speech codecs): not on the main thread.
    const quint64 ticket = ++m_lastTicket;
    m_decoding.push_back({ticket, characterId});
    m_decoder.start([this, ticket, file, sound] {
        try {
            file->sound(std::size_t(sound)); // kept by the file; a damaged one is silent
        } catch (const std::exception &) {
            // The file reports what it could not decode; nothing more to do here.
        }
        QMetaObject::invokeMethod(
            this, [this, ticket, file, sound] { decoded(ticket, file, sound); },
            Qt::QueuedConnection);
    });
}

void SoundEffectPlayer::decoded(quint64 ticket, const std::shared_ptr<const AcsFile> &file,
                                int sound) {
    const auto it = std::find_if(m_decoding.begin(), m_decoding.end(),
                                 [&](const Decoding &d) { return d.ticket == ticket; });
    if (it == m_decoding.end())
        return; // stopped, or sound effects turned off, meanwhile
    const std::string characterId = it->characterId;
    m_decoding.erase(it);
    if (const AcsSound *decoded = file->decodedSound(std::size_t(sound)))
        start(characterId, file, *decoded);
}

void SoundEffectPlayer::start(const std::string &characterId, std::shared_ptr<const AcsFile> file,
                              const AcsSound &sound) {
    const AcsSound *decoded = &sound;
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
            // Not from inside the sink's own signal: finishing stops it.
            QMetaObject::invokeMethod(
                this, [this, sink] { finish(sink); }, Qt::QueuedConnection);
    });
    sink->start(p->buffer.get());
    m_playing.push_back(std::move(p));
}

void SoundEffectPlayer::stopSounds(const std::string &characterId) {
    m_decoding.remove_if([&](const Decoding &d) { return d.characterId == characterId; });
    for (auto it = m_playing.begin(); it != m_playing.end();) {
        if ((*it)->characterId == characterId) {
            (*it)->sink->disconnect(this);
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
            m_playing.erase(it);
            return;
        }
}

} // namespace tw
