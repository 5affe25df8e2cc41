// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The desktop character service: the agent platform the system talks to (tw::AgentControl),
// built on the pure C++ engine and shown with Qt.
//
//   system ──AgentControl/AgentCharacter──> ServiceCharacter ──> AgentEngine (queues, idling)
//   AgentEngine ──runDue at its deadline (QtEngineDriver: QElapsedTimer + precise timer)
//   AgentEngine ──drawing events──> AgentView ──> CharacterWindow (frames from FrameCache,
//                                                 input shape, mouse, pop-up menu)
//                                              ├─> BalloonWindow (revealed words)
//                                              └─> CharacterTrayIcon (notification area:
//                                                 show/hide, the same menu as CharacterMenu)
//                                   AgentView keeps shown characters on a screen (ScreenPlacement)
//   AgentEngine ──platform events──> queued here ──> AgentControl signals, one at a time
//   speech, frame sounds and voice input: the speech module (espeak-ng, pocketsphinx, Qt
//                   Multimedia), loaded once the characters are on the screen (DeferredSpeech)
//   voice commands: VoiceCommands (listening key, the module's voice input, listening tip)
//                   choose commands through the engine as the pop-up menu does
//   character files: AcsCharacterLoader (the .acs reader, whose open file the view draws from)
//
// The platform's events reach the system's handlers through the event loop, never from inside
// a call the system made, and a handler that opens a modal dialog holds the next event back
// until it returns while the characters go on playing. The user's own options (the property
// sheet) are kept in the service's settings file and apply to every character.

#include "host/agent/engine/AgentEngine.h"
#include "host/agent/speech/VoiceSource.h"
#include "host/agent/view/AgentOptions.h"
#include "host/agent/view/DeferredSpeech.h"
#include "src/platform/AgentControl.h"

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>

namespace tw {

class AcsCharacterLoader;
class AgentView;
class PropertySheet;
class QtEngineDriver;
class ServiceCharacter;
class VoiceCommands;

class AgentService : public AgentControl {
    Q_OBJECT

public:
    // What tests replace; whatever is left empty is the real thing.
    struct Parts {
        std::unique_ptr<SpeechSynthesis> speech; // default: the speech module's (espeak-ng)
        std::unique_ptr<SoundEffectSink> sounds; // default: the speech module's (Qt Multimedia)
        EngineTiming timing;
        std::optional<std::uint32_t> seed;  // default: from std::random_device
        QString optionsPath;                // default: AgentOptions::filePath()
        std::unique_ptr<VoiceSource> voice; // default: the speech module's (microphone, model)
        DeferredSpeech::Loader module;      // default: DeferredSpeech::moduleLoader()
    };

    // The listening key and the speech module start once the first character is drawn, or
    // this long after the service starts when none is.
    static constexpr int LateStartMs = 1000;

    explicit AgentService(QObject *parent = nullptr);
    explicit AgentService(Parts parts, QObject *parent = nullptr);
    ~AgentService() override;

    // Characters.Load: raises FailureNumber::FileNotFound for a missing file,
    // FailureNumber::CharacterLoadFailed for one that is not a usable character (the
    // description names the file and the fault) and FailureNumber::General for an ID that is
    // empty or in use.
    void load(const QString &characterId, const QString &path) override;
    void unload(const QString &characterId) override;

    bool isPropertySheetVisible() const override;
    void setPropertySheetVisible(bool visible) override;

    // The engine itself, for the session-bus interface and tests.
    AgentEngine &engine() { return *m_engine; }
    AgentView &view() { return *m_view; }

    const AgentOptions &options() const { return m_options; }
    // Applies the options to every character and stores them; AgentPropertyChange follows
    // when they differ from before.
    void applyOptions(const AgentOptions &options);
    // The options window (made on first use).
    PropertySheet *propertySheet();
    VoiceCommands &voiceCommands() { return *m_voiceCommands; }
    // The speech module's stand-ins; null when the tests gave every part.
    DeferredSpeech *speechModule() { return m_module.get(); }

    // The service goes away: the Shutdown event is raised, once. The session's end and the
    // application's quitting call this too.
    void shutDown();

    // Platform events waiting for the handlers to return.
    std::size_t pendingEvents() const { return m_pending.size(); }

signals:
    // The first character is on the screen, or LateStartMs passed without one: what can wait
    // for that starts now. Once.
    void settled();

protected:
    std::shared_ptr<AgentCharacter> findCharacter(const QString &characterId) const override;

private:
    class EventRelay;
    void post(std::function<void()> emitEvent);
    void dispatch();
    void useOptions();
    void startLate();

    std::unique_ptr<QtEngineDriver> m_driver;
    std::unique_ptr<RandomSource> m_random;
    std::unique_ptr<AcsCharacterLoader> m_loader;
    std::unique_ptr<SpeechSynthesis> m_ownSpeech;
    std::unique_ptr<SoundEffectSink> m_ownSounds;
    std::unique_ptr<VoiceSource> m_ownVoice;
    std::unique_ptr<DeferredSpeech> m_module;
    SpeechSynthesis *m_speech = nullptr;
    SoundEffectSink *m_sounds = nullptr;
    VoiceSource *m_voice = nullptr;
    std::unique_ptr<AgentEngine> m_engine;
    std::unique_ptr<EventRelay> m_relay;
    std::unique_ptr<AgentView> m_view;
    std::map<QString, std::shared_ptr<ServiceCharacter>> m_characters;
    std::unique_ptr<PropertySheet> m_sheet;
    std::unique_ptr<VoiceCommands> m_voiceCommands;

    QString m_optionsPath;
    AgentOptions m_options;
    std::deque<std::function<void()>> m_pending;
    bool m_dispatching = false;
    bool m_dispatchPosted = false;
    bool m_shutDown = false;
    bool m_lateStarted = false;
};

} // namespace tw
