// SPDX-License-Identifier: GPL-3.0-or-later
#include "host/agent/view/DeferredSpeech.h"

#include "host/agent/speech/SpeechModule.h"
#include "src/platform/Failure.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QPluginLoader>
#include <QThread>
#include <QTimer>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <map>
#include <optional>
#include <vector>

#ifndef TUMBLEWICK_MODULE_FROM_BIN
#define TUMBLEWICK_MODULE_FROM_BIN "../lib/tumblewick"
#endif

namespace tw {

// ---- the program's side of the module's questions ----

class DeferredSpeech::Files final : public SoundFileSource {
public:
    explicit Files(SoundFileOf fileOf) : m_fileOf(std::move(fileOf)) {}

    std::shared_ptr<const AcsFile> soundFile(const QString &characterId) const override {
        return m_fileOf ? m_fileOf(characterId.toStdString()) : nullptr;
    }

private:
    SoundFileOf m_fileOf;
};

// ---- speech ----

class DeferredSpeech::Speech : public SpeechSynthesis {
public:
    explicit Speech(DeferredSpeech &owner) : m_owner(owner) {
        m_tick.setInterval(SilentWordMs);
        m_tick.callOnTimeout([this] { tick(); });
    }

    SpeechListener *listener() const { return m_listener; }

    void setListener(SpeechListener *listener) override {
        m_listener = listener;
        if (m_owner.m_parts)
            m_owner.m_parts->speech().setListener(listener);
    }

    void checkSoundFile(const std::string &path) override {
        if (SpeechParts *parts = m_owner.parts()) {
            parts->speech().checkSoundFile(path);
            return;
        }
        std::error_code error;
        if (!std::filesystem::is_regular_file(path, error))
            throw Failure(FailureNumber::FileNotFound,
                          "The sound file " + path + " was not found.");
    }

    // parts() waits for a load under way or loads on the spot, so a null here means the state is
    // Failed for good. Ids counted here therefore do not mix with ids given out by the module.
    int start(SpeechRequest request) override {
        if (SpeechParts *parts = m_owner.parts())
            return parts->speech().start(std::move(request));
        // No speech engine: the balloon still shows the words at a reading pace.
        const int id = ++m_lastSilent;
        m_silent[id] = Silent{int(request.script.balloonWords.size())};
        if (!m_tick.isActive())
            m_tick.start();
        return id;
    }

    void stop(int utterance) override {
        if (m_owner.m_parts)
            m_owner.m_parts->speech().stop(utterance);
        else
            m_silent.erase(utterance);
    }

private:
    struct Silent {
        int words = 0;
        int next = 0;
    };

    // Each tick reveals one word per utterance, and the end comes one tick after the last word.
    // Three words started on an idle timer of 300 ms are reported as 0, 1 and 2 at 300, 600 and
    // 900 ms, and speechFinished follows at 1200 ms. An utterance that joins a running timer may
    // get its first word sooner.
    void tick() {
        std::vector<std::pair<int, int>> words; // utterance, word
        std::vector<int> finished;
        for (auto it = m_silent.begin(); it != m_silent.end();) {
            if (it->second.next < it->second.words) {
                words.emplace_back(it->first, it->second.next++);
                ++it;
            } else {
                finished.push_back(it->first);
                it = m_silent.erase(it);
            }
        }
        // This comes before the listener is called, so an utterance started from there finds the
        // timer idle and starts it again.
        if (m_silent.empty())
            m_tick.stop();
        // The listener may start or stop utterances: it hears of them after the books are done.
        for (const auto &[utterance, word] : words)
            if (m_listener)
                m_listener->speechWord(utterance, word);
        for (const int utterance : finished)
            if (m_listener)
                m_listener->speechFinished(utterance);
    }

    DeferredSpeech &m_owner;
    SpeechListener *m_listener = nullptr;
    std::map<int, Silent> m_silent;
    int m_lastSilent = 0;
    QTimer m_tick;
};

// ---- frame sounds ----

class DeferredSpeech::Sounds : public SoundEffectSink {
public:
    explicit Sounds(DeferredSpeech &owner) : m_owner(owner) {}

    // Does not load the module, unlike Speech::start(). After a failure the sound is dropped at
    // once; while Waiting or Loading it is queued with its time, up to MaxWaiting entries, and
    // later ones are lost.
    void playSound(const std::string &characterId, int sound) override {
        if (m_owner.m_state == State::Ready) {
            m_owner.m_parts->sounds().playSound(characterId, sound);
            return;
        }
        if (m_owner.m_state == State::Failed)
            return;
        // Kept for the module, which comes after the first paint: a sound at the start of the
        // first animation does not bring it forward onto the way to the screen.
        if (m_waiting.size() < MaxWaiting)
            m_waiting.push_back({characterId, sound, Clock::now()});
    }

    void stopSounds(const std::string &characterId) override {
        if (m_owner.m_state == State::Ready)
            m_owner.m_parts->sounds().stopSounds(characterId);
        else
            std::erase_if(m_waiting,
                          [&](const Waiting &w) { return w.characterId == characterId; });
    }

    // The sounds kept while the module loaded; ones kept too long would no longer match their
    // frames and are let go.
    void flush() {
        // The queue is emptied before anything is played, so an entry is handed over at most once.
        // A sound kept 200 ms is played, one kept 500 ms or more is not.
        const std::vector<Waiting> waiting = std::exchange(m_waiting, {});
        const Clock::time_point now = Clock::now();
        for (const Waiting &w : waiting)
            if (now - w.at < MaxWait && m_owner.m_parts)
                m_owner.m_parts->sounds().playSound(w.characterId, w.sound);
    }

    void drop() { m_waiting.clear(); }

private:
    using Clock = std::chrono::steady_clock;
    static constexpr std::size_t MaxWaiting = 16;
    static constexpr auto MaxWait = std::chrono::milliseconds(500);

    struct Waiting {
        std::string characterId;
        int sound = 0;
        Clock::time_point at;
    };

    DeferredSpeech &m_owner;
    std::vector<Waiting> m_waiting;
};

// ---- voice input ----

class DeferredSpeech::Voice : public VoiceSource {
public:
    explicit Voice(DeferredSpeech &owner) : m_owner(owner) {
        m_release.setSingleShot(true);
        m_release.setInterval(m_timeoutMs);
        m_release.callOnTimeout([this] {
            if (!m_listening || m_keyDown)
                return;
            m_listening = false;
            if (m_listener)
                m_listener->listeningEnded();
        });
    }

    // Hands what was kept to the module's voice input.
    void attach(VoiceSource &real) {
        real.setListener(m_listener);
        real.setKeyTimeoutMs(m_timeoutMs);
        if (m_grammar)
            real.setGrammar(*std::exchange(m_grammar, std::nullopt));
    }

    void setListener(Listener *listener) override {
        m_listener = listener;
        if (VoiceSource *real = ready())
            real->setListener(listener);
    }

    void setGrammar(VoiceCommandGrammar grammar) override {
        if (VoiceSource *real = ready())
            real->setGrammar(std::move(grammar));
        else
            m_grammar = std::move(grammar);
    }

    void setKeyTimeoutMs(int ms) override {
        m_timeoutMs = ms;
        m_release.setInterval(std::max(ms, 0));
        if (VoiceSource *real = ready())
            real->setKeyTimeoutMs(ms);
    }

    // A first press may block while the module loads. If that works, attach() has already handed
    // over the listener before the press is forwarded, so the module has someone to report to.
    void keyPressed() override {
        if (SpeechParts *parts = m_owner.parts()) {
            parts->voice().keyPressed();
            return;
        }
        // Without the module the key still listens, so the character and the listening tip
        // can say that speech input is not available.
        if (m_keyDown)
            return;
        m_keyDown = true;
        // A press within the time-out carries on the same session: with 2000 ms, a release at 500
        // ms and a new press at 1500 ms send no listeningEnded and no second listeningStarted.
        // Released again at 1800 ms, it ends at 3800 ms.
        m_release.stop();
        if (m_listening)
            return;
        m_listening = true;
        if (m_listener)
            m_listener->listeningStarted();
    }

    void keyReleased() override {
        if (VoiceSource *real = ready()) {
            real->keyReleased();
            return;
        }
        if (!m_keyDown)
            return;
        m_keyDown = false;
        m_release.start();
    }

    bool isListening() const override {
        const VoiceSource *real = ready();
        return real ? real->isListening() : m_listening;
    }
    bool isKeyDown() const override {
        const VoiceSource *real = ready();
        return real ? real->isKeyDown() : m_keyDown;
    }
    QString unavailableReason() const override {
        if (const VoiceSource *real = ready())
            return real->unavailableReason();
        return m_owner.m_state == State::Failed ? m_owner.m_error : QString();
    }
    bool isRecognizerReady() const override {
        const VoiceSource *real = ready();
        return real && real->isRecognizerReady();
    }
    QString hearFile(const QString &path) override {
        if (SpeechParts *parts = m_owner.parts())
            return parts->voice().hearFile(path);
        return QStringLiteral("Speech input not available.");
    }

private:
    // Gives the real voice input or null, without loading. Ready is set only after m_parts, so the
    // pointer can be followed here.
    VoiceSource *ready() const {
        return m_owner.m_state == State::Ready ? &m_owner.m_parts->voice() : nullptr;
    }

    DeferredSpeech &m_owner;
    Listener *m_listener = nullptr;
    std::optional<VoiceCommandGrammar> m_grammar;
    int m_timeoutMs = 2000;
    QTimer m_release;
    bool m_keyDown = false;
    bool m_listening = false;
};

// ---- loading ----

QString DeferredSpeech::modulePath() {
    const QString named = qEnvironmentVariable("TUMBLEWICK_SPEECH_MODULE");
    if (!named.isEmpty())
        return named;
    // The directory counts from the program's own: a program in /usr/bin looks for
    // /usr/bin/../lib/tumblewick/tumblewick-speech.so unless the build defines another one.
    return QCoreApplication::applicationDirPath() +
           QStringLiteral("/" TUMBLEWICK_MODULE_FROM_BIN "/tumblewick-speech.so");
}

namespace {

DeferredSpeech::Loaded refused(QString reason) {
    return {{}, std::move(reason)};
}

// Reads the module's interface id from the file before loading anything, so neither a stranger
// nor another version of the module runs a line of its code here.
DeferredSpeech::Loaded loadModule(const QString &path) {
    static const QString ourIid = QStringLiteral(TW_SPEECH_MODULE_IID);
    if (!QFileInfo::exists(path))
        return refused(QStringLiteral("cannot load the speech module: %1: no such file").arg(path));
    QPluginLoader loader(path);
    // The module stays loaded for good: its threads and Qt's registrations of its types have no
    // moment at which closing it would be safe.
    loader.setLoadHints(QLibrary::ResolveAllSymbolsHint | QLibrary::PreventUnloadHint);
    const QString iid = loader.metaData().value(QLatin1StringView("IID")).toString();
    if (iid != ourIid) {
        // The part of the id up to and including the last slash is the family, the rest the
        // version. For an id x/2 the family is x/, so x/1 is reported as another version and y/2
        // as not the module at all.
        const QString family = ourIid.left(ourIid.lastIndexOf(u'/') + 1);
        if (iid.startsWith(family))
            return refused(
                QStringLiteral("%1 belongs to another version of Tumblewick (%2, not %3)")
                    .arg(path, iid, ourIid));
        return refused(QStringLiteral("%1 is not Tumblewick's speech module").arg(path));
    }
    // This is where the library is loaded and its code first runs, so the id has to be compared
    // before it.
    QObject *object = loader.instance();
    if (!object) // the loader's message names the file
        return refused(
            QStringLiteral("cannot load the speech module: %1").arg(loader.errorString()));
    auto *module = qobject_cast<SpeechModule *>(object);
    if (!module)
        return refused(QStringLiteral("%1 is not Tumblewick's speech module").arg(path));
    if (std::strcmp(module->build(), SpeechModuleBuild) != 0)
        return refused(
            QStringLiteral("%1 belongs to another build of Tumblewick (built with %2; the program "
                           "with %3)")
                .arg(path, QString::fromUtf8(module->build()),
                     QString::fromUtf8(SpeechModuleBuild)));
    // Made on this worker thread, the module's object lives on with the program's others.
    if (const QCoreApplication *app = QCoreApplication::instance())
        object->moveToThread(app->thread());
    // Capturing the bare pointer is enough, because the unload hint keeps the module and its
    // object in memory after the local loader is gone.
    return {[module](const SoundFileSource &files) {
                return std::unique_ptr<SpeechParts>(module->makeParts(files));
            },
            {}};
}

} // namespace

DeferredSpeech::Loader DeferredSpeech::moduleLoader() {
    return [path = modulePath()] { return loadModule(path); };
}

DeferredSpeech::DeferredSpeech(Loader loader, SpeechPartsConfig config, QObject *parent)
    : QObject(parent), m_loader(std::move(loader)),
      m_files(std::make_unique<Files>(std::move(config.fileOf))),
      m_speech(std::make_unique<Speech>(*this)), m_sounds(std::make_unique<Sounds>(*this)),
      m_voice(std::make_unique<Voice>(*this)) {}

DeferredSpeech::~DeferredSpeech() {
    // The worker uses this object to post finishLoading(), so it must be done before anything is
    // torn down. The future is valid only if beginLoading() started a load and its result has not
    // been collected.
    if (m_loading.valid())
        m_loading.wait();
    // The module's threads stop before the stand-ins whose listeners they were handed go.
    m_parts.reset();
}

SpeechSynthesis &DeferredSpeech::speech() {
    return *m_speech;
}

SoundEffectSink &DeferredSpeech::sounds() {
    return *m_sounds;
}

VoiceSource &DeferredSpeech::voice() {
    return *m_voice;
}

void DeferredSpeech::setSpeechAudio(bool enabled, int volume) {
    m_speechAudio = enabled;
    m_speechVolume = volume;
    if (m_parts)
        m_parts->setSpeechAudio(enabled, volume);
}

void DeferredSpeech::setSoundEffects(bool enabled, int volume) {
    m_soundEffects = enabled;
    m_soundVolume = volume;
    if (m_parts)
        m_parts->setSoundEffects(enabled, volume);
}

void DeferredSpeech::beginLoading() {
    if (m_state != State::Waiting)
        return;
    m_state = State::Loading;
    // The worker touches nothing of this object but the queued call: it works on a copy of the
    // loader and returns its result through the future, so the state needs no lock.
    m_loading = std::async(std::launch::async, [this, loader = m_loader]() -> Loaded {
        Loaded loaded;
        try {
            loaded = loader();
        } catch (const std::exception &e) {
            loaded.error = QString::fromUtf8(e.what());
        }
        // Posted before the result is returned, so finishLoading() may wait a moment in get() for
        // the worker to finish. The queued connection runs it on this object's thread.
        QMetaObject::invokeMethod(this, &DeferredSpeech::finishLoading, Qt::QueuedConnection);
        return loaded;
    });
}

// By the time this arrives, parts() may have collected the result already; the future is then
// spent and cannot be read a second time, so the state is checked first.
void DeferredSpeech::finishLoading() {
    if (m_state == State::Loading)
        adopt(m_loading.get());
}

// Blocks until loading is decided, either by waiting for the worker or by running the loader right
// here. Once Ready or Failed it just returns the pointer, so a failed load is not tried again.
SpeechParts *DeferredSpeech::parts() {
    if (m_state == State::Loading) {
        adopt(m_loading.get());
    } else if (m_state == State::Waiting) {
        m_state = State::Loading;
        Loaded loaded;
        try {
            loaded = m_loader();
        } catch (const std::exception &e) {
            loaded.error = QString::fromUtf8(e.what());
        }
        adopt(std::move(loaded));
    }
    return m_parts.get();
}

void DeferredSpeech::adopt(Loaded loaded) {
    if (loaded.make) {
        try {
            m_parts = loaded.make(*m_files);
        } catch (const std::exception &e) {
            loaded.error = QString::fromUtf8(e.what());
        } catch (...) {
            loaded.error = QStringLiteral("the speech module failed to start");
        }
    }
    if (m_parts) {
        m_state = State::Ready;
        attach();
        return;
    }
    m_state = State::Failed;
    m_error =
        loaded.error.isEmpty() ? QStringLiteral("the speech module made nothing") : loaded.error;
    qWarning("Speech, character sounds and voice commands are off: %s.", qPrintable(m_error));
    m_sounds->drop();
}

// The listener and the options go in before flush(), so the kept sounds are played under the
// chosen sound effect setting and volume.
void DeferredSpeech::attach() {
    m_parts->speech().setListener(m_speech->listener());
    m_parts->setSpeechAudio(m_speechAudio, m_speechVolume);
    m_parts->setSoundEffects(m_soundEffects, m_soundVolume);
    m_voice->attach(m_parts->voice());
    m_sounds->flush();
}

} // namespace tw
