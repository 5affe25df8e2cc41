// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The engine's speech on SpeechOutput (espeak-ng on the speech thread, Qt Multimedia playback).
// Word, mouth, end and failure signals are handed to the engine's listener through the event
// loop, so it never hears of an utterance from inside start() or stop(), and nothing reaches it
// about an utterance after stop().

#include "host/agent/engine/EngineServices.h"
#include "host/agent/speech/SpeechOutput.h"

#include <QObject>

#include <set>

namespace tw {

class SpeechOutputSynthesis : public QObject, public SpeechSynthesis {
    Q_OBJECT

public:
    explicit SpeechOutputSynthesis(QObject *parent = nullptr);

    SpeechOutput &output() { return m_output; }

    void setListener(SpeechListener *listener) override { m_listener = listener; }
    // Raises FailureNumber::FileNotFound for a missing file and FailureNumber::General for one
    // that is not a sound file.
    void checkSoundFile(const std::string &path) override;
    int start(SpeechRequest request) override;
    void stop(int utterance) override;

private:
    void onWord(int id, int word);
    void onMouth(int id, int mouth);
    void onFinished(int id);
    void onFailed(int id, int number, const QString &description);

    SpeechOutput m_output;
    SpeechListener *m_listener = nullptr;
    std::set<int> m_active;
};

} // namespace tw
