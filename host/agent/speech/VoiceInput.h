// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Speech input for the character service: the listening key's state on the main thread, the
// microphone (Qt Multimedia, 16 kHz mono 16-bit, converted when the device will not give that)
// and the recognizer on a worker thread. Results come back to the main thread as signals,
// and to the listener.
//
//   keyPressed ──> listeningStarted, the worker opens the microphone and listens
//   speech detected ──> hearingStarted; utterance over ──> heard(text, target or none)
//   keyReleased ──> listening goes on for the key time-out, then listeningEnded
//
// Without a model or a microphone nothing fails: the reason is logged once and
// unavailableReason() says why; the key still starts and ends listening so the character and
// the listening tip can say that speech input is not available.

#include "host/agent/speech/VoiceCommandGrammar.h"
#include "host/agent/speech/VoiceSource.h"

#include <QObject>
#include <QString>
#include <QThread>
#include <QTimer>

#include <memory>
#include <string>

namespace tw {

class VoiceInputWorker;

class VoiceInput : public QObject, public VoiceSource {
    Q_OBJECT

public:
    // Default key time-out after the key is released.
    static constexpr int DefaultKeyTimeoutMs = 2000;

    // Loading the model takes a core for a few hundred milliseconds: the program's own input
    // waits this long after start-up, so the characters appear first.
    static constexpr int StartUpDelayMs = 1500;

    explicit VoiceInput(QObject *parent = nullptr);
    // modelFolder as SpeechRecognizer takes it; microphone false: never open one (tests).
    // The model loads (and the microphone is looked for) after warmUpDelayMs.
    VoiceInput(const std::string &modelFolder, bool microphone, int warmUpDelayMs = 0,
               QObject *parent = nullptr);
    ~VoiceInput() override;

    // What can be said from now on.
    void setListener(Listener *listener) override { m_listener = listener; }
    void setGrammar(VoiceCommandGrammar grammar) override;
    void setKeyTimeoutMs(int ms) override;

    void keyPressed() override;
    void keyReleased() override;
    bool isListening() const override { return m_listening; }
    bool isKeyDown() const override { return m_keyDown; }

    // Empty while speech input works (or is still starting); otherwise why it does not. For a
    // recording heard in test mode only the recognizer counts.
    QString unavailableReason() const override;
    // The recognizer has loaded its model.
    bool isRecognizerReady() const override { return m_recognizerReady; }

    // Test mode: the recording (any WAV that libsndfile reads; converted to 16 kHz mono) is heard
    // as if spoken while the listening key is held, then the key is let go. Returns an error
    // text, or empty when it went to the recognizer.
    QString hearFile(const QString &path) override;

signals:
    void listeningStarted();
    void hearingStarted();
    // understood false: something was heard that is no command (characterId, command empty);
    // command empty with a characterId: the character's name was said.
    void heard(const QString &text, bool understood, const QString &characterId,
               const QString &command);
    void listeningEnded();
    // The recognizer finished loading, or failed to.
    void availabilityChanged();

private:
    void recognizerLoaded(bool ok, const QString &error);
    void microphoneFailed(const QString &error);
    void startListening(bool microphone);
    void timeoutExpired();
    void warmUp();

    QThread m_thread;
    VoiceInputWorker *m_worker = nullptr; // lives on m_thread
    Listener *m_listener = nullptr;
    QTimer m_release;
    bool m_useMicrophone = true;
    bool m_keyDown = false;
    bool m_sessionMicrophone = true; // this time listening is for the microphone
    bool m_listening = false;
    bool m_recognizerReady = false;
    bool m_warmedUp = false;
    QString m_recognizerError;
    QString m_microphoneError;
};

} // namespace tw
