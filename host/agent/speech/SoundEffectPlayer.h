// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Plays the sounds that frames of a character's animations carry, through Qt Multimedia. The
// sound is decoded by the .acs reader (libsndfile, or FFmpeg for other codecs) the first time
// it plays and kept there; that first decoding runs on a worker thread, and the sound starts
// when it is done, unless it was stopped meanwhile. With no audio device, with sound effects
// turned off, or for a sound that cannot be decoded, nothing is heard and nothing fails: the
// engine keeps the sound's time from its length either way.

#include "host/agent/engine/EngineServices.h"
#include "host/agent/speech/SpeechParts.h"

#include <QObject>
#include <QThreadPool>

#include <functional>
#include <list>
#include <memory>
#include <string>

class QAudioSink;
class QBuffer;

namespace tw {

class AcsFile;
struct AcsSound;

class SoundEffectPlayer : public QObject, public SoundEffectSink {
    Q_OBJECT

public:
    // Finds the opened file of a loaded character; null when there is none.
    using FileOf = SoundFileOf;

    explicit SoundEffectPlayer(QObject *parent = nullptr);
    ~SoundEffectPlayer() override;

    void setFileOf(FileOf fileOf) { m_fileOf = std::move(fileOf); }
    void setEnabled(bool enabled);
    bool isEnabled() const { return m_enabled; }
    // 0..100; applies to sounds playing now too.
    void setVolume(int percent);

    void playSound(const std::string &characterId, int sound) override;
    void stopSounds(const std::string &characterId) override;

    // Sounds playing now.
    int playing() const { return int(m_playing.size()); }
    // Sounds being decoded, to play when done.
    int decoding() const { return int(m_decoding.size()); }
    // Waits until the sounds being decoded are decoded (for tests).
    void waitForDecoding();

private:
    struct Playing;
    struct Decoding {
        quint64 ticket = 0;
        std::string characterId;
    };
    void decoded(quint64 ticket, const std::shared_ptr<const AcsFile> &file, int sound);
    void start(const std::string &characterId, std::shared_ptr<const AcsFile> file,
               const AcsSound &decoded);
    void finish(QAudioSink *sink);

    FileOf m_fileOf;
    bool m_enabled = true;
    int m_volume = 100;
    std::list<std::unique_ptr<Playing>> m_playing;
    std::list<Decoding> m_decoding;
    quint64 m_lastTicket = 0;
    // One thread: sounds are decoded in the order they were asked for.
    QThreadPool m_decoder;
};

} // namespace tw
