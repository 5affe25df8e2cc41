// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The character service's engine: characters loaded under IDs, each with its request queue,
// animation playback, speech with a word balloon, idling and command list. Plain C++ without
// Qt; the clock, the scheduler, random draws, character files, speech and sound come in through
// EngineServices, so tests run it headless on a virtual clock.
//
// Data flow: the system's calls (through the Qt adapter) queue requests on an EngineCharacter
// and mark it due. The driver calls runDue(now) whenever the scheduler was told to wake: frames
// advance, requests start and finish, idling and balloons time out, and the resulting events
// go to the observers (the system's event handlers, the view) in order. Speech runs outside:
// SpeechSynthesis reports words, mouth shapes and the end back through SpeechListener. Every
// request started and finished is written to a transcript ("AgentA Play Explain").

#include "host/agent/engine/EngineCharacter.h"
#include "host/agent/engine/EngineObserver.h"
#include "host/agent/engine/EngineRequest.h"
#include "host/agent/engine/EngineServices.h"

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace tw {

class AgentEngine : private SpeechListener {
public:
    // An entry of a character's pop-up menu.
    struct MenuItem {
        enum class Kind { Hide, Separator, Command };
        Kind kind = Kind::Command;
        std::string name;    // the command's Name
        std::string caption; // "&" marks the access key
        bool enabled = true;
    };

    explicit AgentEngine(EngineServices services, EngineTiming timing = {});
    ~AgentEngine() override;
    AgentEngine(const AgentEngine &) = delete;
    AgentEngine &operator=(const AgentEngine &) = delete;

    // Characters.Load: raises Failure when the ID is empty or in use, or the loader cannot read
    // the file. The character starts hidden at (0, 0) in its own size.
    void load(const std::string &characterId, const std::string &path);
    // Characters.Item: raises FailureNumber::CharacterNotLoaded when there is none.
    std::shared_ptr<EngineCharacter> item(const std::string &characterId) const;
    // The character, or null.
    std::shared_ptr<EngineCharacter> find(const std::string &characterId) const;
    // Characters.Unload: its requests end interrupted (so no Wait holds on them), it vanishes at
    // once without a Hide event. Unloading an ID that is not loaded does nothing.
    void unload(const std::string &characterId);
    std::vector<std::string> characterIds() const;

    void addObserver(EngineObserver *observer);
    void removeObserver(EngineObserver *observer);

    // Does everything due by now and delivers the events that follow.
    void runDue(Millis now);
    // When runDue next has work; none while everything rests. Deadlines within
    // EngineTiming::coalesceMs of the earliest are met together, at the latest of them.
    std::optional<Millis> nextDeadline() const;

    // The user, through the view. Unknown IDs are ignored (the view may lag behind an unload).
    // button: 1 left, 2 right, 4 middle; keys: 1 Shift, 2 Ctrl, 4 Alt; x, y: pointer on screen.
    void click(const std::string &characterId, int button, int keys, int x, int y);
    void dblClick(const std::string &characterId, int button, int keys, int x, int y);
    void dragStart(const std::string &characterId, int button, int keys, int x, int y);
    // The character's new top-left corner while dragging.
    void dragMove(const std::string &characterId, int left, int top);
    void dragEnd(const std::string &characterId, int button, int keys, int x, int y);
    // The pop-up menu as it stands: Hide, then the visible commands with a caption.
    std::vector<MenuItem> popupMenu(const std::string &characterId) const;
    // A command chosen from the menu or spoken; raises the Command event if the character has
    // an enabled entry of that name.
    void chooseCommand(const std::string &characterId, const std::string &name);
    // Another program sends the character a command by name: the Command event is raised
    // whether or not the character's list holds an entry of that name, so commands that no
    // menu carries (a note's name, say) can be reached from outside. It is no user activity.
    void sendCommand(const std::string &characterId, const std::string &name);
    // The menu's Hide: drops what the character was doing and hides it.
    void hideFromMenu(const std::string &characterId);
    // The character's icon in the notification area: its Hide (or a click on it) hides the
    // character as the menu's does, its Show (or a click) shows a hidden one; the user is the
    // cause either way.
    void hideFromIcon(const std::string &characterId);
    void showFromIcon(const std::string &characterId);
    // The service puts a character that lies on no screen back onto one: no request, no user
    // activity, just the new top-left corner.
    void keepOnScreen(const std::string &characterId, int left, int top);
    // Speech input: the listening key went down (the character drops its queue and plays its
    // Listening animation) / an utterance began (it plays Hearing).
    void listeningStarted(const std::string &characterId);
    void hearingStarted(const std::string &characterId);
    // The character spoken commands go to: the one last clicked, dragged, spoken to or shown;
    // when it hides, another visible one takes over. Empty before any was shown.
    const std::string &inputActiveCharacter() const { return m_inputActive; }
    // The user said a character's name: a hidden one is shown (the user showed it), a visible
    // one becomes the input-active character.
    void summon(const std::string &characterId);
    // Test mode only: a recorded utterance heard as if spoken while the listening key is held.
    // The speech input installs the handler; it raises Failure for a file it cannot use or when
    // there is no recognizer.
    using HearFile = std::function<void(const std::string &path)>;
    void setHearFile(HearFile hearFile) { m_hearFile = std::move(hearFile); }
    void hearFile(const std::string &path);
    // Relayed to the observers: the service is going away / the user changed its options.
    void shutdown();
    void agentPropertyChange();

    // Requests started and finished, oldest first; the oldest are dropped past TranscriptLimit.
    const std::deque<TranscriptEntry> &transcript() const { return m_transcript; }
    std::vector<std::string> transcriptLines(bool withFinished = true) const;
    void clearTranscript() { m_transcript.clear(); }
    static constexpr std::size_t TranscriptLimit = 10000;

    const EngineTiming &timing() const { return m_timing; }

private:
    friend class EngineCharacter;
    friend class CharacterIdle;

    struct Event {
        enum class Kind {
            Command,
            DblClick,
            DragComplete,
            Shown,
            Hidden,
            IdleStart,
            IdleComplete,
            Shutdown,
            AgentPropertyChange,
            Loaded,
            Unloaded,
            FrameChanged,
            MouthChanged,
            PositionChanged,
            SizeChanged,
            VisibilityChanged,
            BalloonChanged,
            CommandsChanged,
            RequestFinished,
        };
        Kind kind;
        std::string characterId;
        std::string text;
        int a = 0;
        int b = 0;
        int c = 0;
        int d = 0;
        std::uint64_t serial = 0;
    };

    // SpeechListener
    void speechWord(int utterance, int balloonWord) override;
    void speechMouth(int utterance, int mouthType) override;
    void speechFinished(int utterance) override;
    void speechFailed(int utterance, std::int32_t number, const std::string &description) override;
    EngineCharacter *speaker(int utterance) const;

    void post(Event event);
    void post(Event::Kind kind, const std::string &characterId) { post({kind, characterId, {}}); }
    void deliver(const Event &event);
    void flush();
    // After a call from the system: the work waits for runDue, which the scheduler is told of.
    void reschedule();
    // After user input or speech: do the work now.
    void runNow() { runDue(m_services.clock.now()); }
    void record(const EngineRequest &request, bool finished);
    void recordStop(const std::string &characterId);
    void requestOver() { m_requestOver = true; }
    std::uint64_t nextSerial() { return ++m_serial; }
    EngineCharacter *character(const std::string &characterId) const;
    // The user clicked, dragged or chose from the character's menu: it takes spoken commands
    // and stops idling. Null when there is no such character.
    EngineCharacter *touch(const std::string &characterId);
    // The user hides the character (how: for the transcript, "from menu").
    void userHide(const std::string &characterId, EngineObserver::Cause cause,
                  const std::string &how);
    // Who takes spoken commands once leaving hides or goes.
    std::string nextInputActive(const std::string &leaving) const;

    EngineServices m_services;
    EngineTiming m_timing;
    std::map<std::string, std::shared_ptr<EngineCharacter>> m_characters;
    std::vector<EngineObserver *> m_observers;
    std::deque<Event> m_events;
    std::deque<TranscriptEntry> m_transcript;
    std::uint64_t m_transcriptSequence = 0;
    std::uint64_t m_serial = 0;
    bool m_requestOver = false;
    std::optional<Millis> m_scheduled;
    std::string m_inputActive;
    HearFile m_hearFile;
};

} // namespace tw
