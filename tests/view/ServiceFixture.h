// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// An AgentService on the real Qt drivers with speech the test speaks itself, recorded frame
// sounds and short balloon times, its options file in a temporary folder, and the tiny test
// character written there.

#include "host/agent/speech/VoiceInput.h"
#include "host/agent/view/AgentService.h"
#include "tests/view/TinyCharacter.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace tw::test {

// Speech the test drives: start() records the request; the test then reports words, mouths
// and the end through listener, as the speech thread would.
class TestSpeech : public SpeechSynthesis {
public:
    void setListener(SpeechListener *l) override { listener = l; }
    void checkSoundFile(const std::string &) override {}
    int start(SpeechRequest request) override {
        requests.push_back(std::move(request));
        return ++lastId;
    }
    void stop(int utterance) override { stopped.push_back(utterance); }

    SpeechListener *listener = nullptr;
    std::vector<SpeechRequest> requests;
    std::vector<int> stopped;
    int lastId = 0;
};

class TestSounds : public SoundEffectSink {
public:
    void playSound(const std::string &id, int sound) override {
        lines.push_back(id + " sound " + std::to_string(sound));
    }
    void stopSounds(const std::string &) override {}
    std::vector<std::string> lines;
};

class ServiceFixture : public ::testing::Test {
protected:
    ServiceFixture();
    ~ServiceFixture() override;

    // Made on first use, so a test can change the timing first.
    AgentService &service();
    // Loads the tiny character (or the file given) under the ID.
    void load(const QString &id, const QString &path = {});
    // Loads, shows and waits until the character stands on the screen.
    void loadShown(const QString &id);
    // Runs the event loop until cond holds (false after a generous limit).
    static bool waitFor(const std::function<bool()> &cond, int ms = 5000);

    QTemporaryDir m_dir;
    QString m_characterPath;
    EngineTiming m_timing;
    TestSpeech *m_speech = nullptr;
    TestSounds *m_sounds = nullptr;
    VoiceInput *m_voice = nullptr; // the real microphone and recognizer

private:
    std::unique_ptr<AgentService> m_service;
};

} // namespace tw::test
