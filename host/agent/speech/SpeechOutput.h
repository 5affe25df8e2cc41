// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Text-to-speech for the characters.
//
//   Speak text ──SpeechMarkup::parse──> SpeechScript (balloon text and words, parts to say)
//   SpeechRequest (script + voice) ──SpeechOutput::speak──> speech thread: SpeechSynthesizer
//   (espeak-ng, or WaveSpeech for a sound file) ──chunks, queued signals──> main thread:
//   QAudioSink plays them; started/word/mouth/bookmark/finished follow what is heard.
//
// Each audible utterance has a stream of its own in push mode: it opens in a millisecond or
// two, sound is pushed as it is made, and the stream is told to play at once rather than wait
// for a full start buffer. Closing the stream ends the sound at once, and no stream is kept
// open between utterances, where its timing updates would cost CPU at rest.
//
// Without an audio device, with audio turned off, or while another utterance holds the audio
// channel, an utterance runs silently on the clock for the length of its synthesized sound, so
// balloons and mouths keep their timing. SpeechSynthesizer::synthesize gives the same timeline
// synchronously, for headless use. Everything here runs on the main thread except synthesis.

#include "host/agent/speech/SpeechRequest.h"
#include "host/agent/speech/SpeechTimeline.h"

#include <QObject>
#include <QString>
#include <QThread>
#include <QTimer>

#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>

namespace tw {

class SpeechWorker;

class SpeechOutput : public QObject {
    Q_OBJECT

public:
    using Clock = std::function<qint64()>; // milliseconds, never going back

    // Starting the speech engine and loading its default voice take a core for a while: the
    // program does that this long after start-up, so the characters appear first. A Speak
    // before then starts them at once.
    static constexpr int StartUpDelayMs = 1500;

    explicit SpeechOutput(QObject *parent = nullptr, int warmUpDelayMs = 0);
    ~SpeechOutput() override;

    // Queues synthesis and plays as soon as the first sound is ready. Gives the utterance's id
    // (> 0). Every utterance ends with finished() or failed(), unless stop() ends it first.
    int speak(SpeechRequest request);

    // Loads the speech engine and a voice on the speech thread ahead of the first Speak that
    // needs them; the default voice is loaded when the output is made.
    void prepare(const SpeechVoice &voice);

    // Ends an utterance at once, wherever it is; no further signals come for it. Unknown ids
    // are ignored.
    void stop(int id);
    void stopAll();
    bool isActive(int id) const;

    // Length of an active utterance in milliseconds once all of its sound is made, else -1.
    qint64 duration(int id) const;
    // Milliseconds of an active utterance's sound made so far (0 for unknown ids): a long text
    // is made only a few seconds ahead of what has been heard.
    qint64 producedMs(int id) const;

    // Speech volume from the options, 0..100; applies to what is playing too.
    void setVolume(int percent);
    int volume() const { return m_volume; }

    // With audio off ("speech off") utterances keep their timing silently.
    void setAudioEnabled(bool enabled);
    bool audioEnabled() const { return m_audioEnabled; }

    // Whether the system has an audio output device now.
    static bool hasAudioDevice();

    // The clock silent utterances follow; tests set one they advance by hand.
    void setClock(Clock clock);

    // Emits everything that is due now. The pacing timer calls it; tests with their own clock
    // call it after advancing the clock.
    void poll();

    static constexpr int PollMs = 10;

signals:
    void started(int id);
    void word(int id, int balloonWordIndex);
    void mouth(int id, int mouthType);
    void bookmark(int id, int mark);
    void finished(int id);
    void failed(int id, int number, const QString &description);

private:
    struct Utterance;

    void onChunk(int id, const tw::SpeechChunk &chunk);
    void onFailed(int id, int number, const QString &description);
    void warmUp();
    void prepareAudio(Utterance &u);
    void openStream(Utterance &u, int sampleRate, int channels);
    void pump(Utterance &u, bool kickAfter = false);
    void kick(Utterance &u);
    void begin(Utterance &u);
    void dropAudio(Utterance &u);
    qint64 position(Utterance &u);
    bool isDone(const Utterance &u, qint64 position) const;
    Utterance *find(int id) const;
    void erase(int id);
    qreal sinkVolume() const;

    // The last utterance whose sound or failure the speech thread has posted.
    struct Posted {
        std::mutex mutex;
        std::condition_variable changed;
        int lastId = 0;
    };

    std::map<int, std::unique_ptr<Utterance>> m_utterances;
    std::shared_ptr<Posted> m_posted = std::make_shared<Posted>();
    QThread m_thread;
    SpeechWorker *m_worker;
    QTimer m_ticker;
    Clock m_clock;
    int m_nextId = 0;
    int m_engineRate = 0; // the speech engine's sample rate, once it has started
    bool m_warmedUp = false;
    int m_volume = 100;
    bool m_audioEnabled = true;
};

} // namespace tw
