// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The speech module on its way. The character service starts with these stand-ins for the
// module's speech, frame sounds and voice input; the module (SpeechParts.h) is loaded on a
// worker thread once the characters are on the screen, or at once when something needs it
// sooner. From then on every call goes straight through to the module's parts. Until then:
//   speech   a Speak loads the module and waits for it
//   sounds   are kept and played when it comes, a few milliseconds late
//   voice    the grammar and key time-out are kept for it; a key press or a recording loads it
//   options  speech audio, sound effects and volume are kept and applied when it comes
// When the module cannot be loaded the reason is logged once. Speech then keeps its timing
// silently (words revealed at reading pace), frame sounds are not heard, and voice input says
// it is not available.

#include "host/agent/speech/SpeechParts.h"

#include <QObject>
#include <QString>

#include <functional>
#include <future>
#include <memory>

namespace tw {

class DeferredSpeech : public QObject {
    Q_OBJECT

public:
    // Makes the parts on the main thread; files outlives them.
    using Make = std::function<std::unique_ptr<SpeechParts>(const SoundFileSource &files)>;
    // What loading gave: the maker of the parts, or why there is none.
    struct Loaded {
        Make make;
        QString error;
    };
    // Runs once, on a worker thread (or on the main thread when the parts are needed at once).
    using Loader = std::function<Loaded()>;

    // tumblewick-speech.so where the installation puts it beside the program, or the file that
    // TUMBLEWICK_SPEECH_MODULE names. A file that is not this version's speech module, or one
    // built apart from the program, is refused with the reason and never asked for parts.
    static Loader moduleLoader();
    static QString modulePath();

    DeferredSpeech(Loader loader, SpeechPartsConfig config, QObject *parent = nullptr);
    ~DeferredSpeech() override;

    SpeechSynthesis &speech();
    SoundEffectSink &sounds();
    VoiceSource &voice();
    void setSpeechAudio(bool enabled, int volume);
    void setSoundEffects(bool enabled, int volume);

    // Starts loading on a worker thread, once; the parts are made here when it is done.
    void beginLoading();
    // The module's parts, loaded now if need be; null when the module cannot be loaded.
    SpeechParts *parts();
    bool isReady() const { return m_parts != nullptr; }
    // Why the module could not be loaded; empty until loading has failed.
    QString error() const { return m_error; }

    // Milliseconds between the words of silent speech, when the module is missing.
    static constexpr int SilentWordMs = 300;

private:
    class Files;
    class Speech;
    class Sounds;
    class Voice;
    enum class State { Waiting, Loading, Ready, Failed };

    void finishLoading();
    void adopt(Loaded loaded);
    void attach();

    Loader m_loader;
    std::unique_ptr<Files> m_files;
    State m_state = State::Waiting;
    std::future<Loaded> m_loading;
    std::unique_ptr<SpeechParts> m_parts;
    QString m_error;
    std::unique_ptr<Speech> m_speech;
    std::unique_ptr<Sounds> m_sounds;
    std::unique_ptr<Voice> m_voice;
    bool m_speechAudio = true;
    int m_speechVolume = 100;
    bool m_soundEffects = true;
    int m_soundVolume = 100;
};

} // namespace tw
