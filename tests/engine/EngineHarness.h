// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The engine on a virtual clock with scripted speech, a loader of hand-built characters and
// recorders for events and sounds. advance(ms) moves the clock from deadline to deadline so
// every test runs the same way every time.

#include "host/agent/engine/AgentEngine.h"

#include <deque>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace tw::test {

class VirtualClock : public EngineClock {
public:
    Millis now() const override { return time; }
    Millis time = 1000;
};

class RecordingScheduler : public EngineScheduler {
public:
    void wake(Millis at) override { wakes.push_back(at); }
    std::vector<Millis> wakes;
};

// Draws from a list first, then from a seeded generator.
class ScriptedRandom : public RandomSource {
public:
    int below(int n) override;
    std::deque<int> draws; // taken modulo n
    SeededRandom fallback{7};
    int drawsTaken = 0;
};

class MapLoader : public CharacterLoader {
public:
    CharacterDefinition load(const std::string &path) override;
    std::map<std::string, CharacterDefinition> files;
    std::set<std::string> garbled; // throw a plain exception, as a broken reader might
    int loads = 0;
};

class RecordingSounds : public SoundEffectSink {
public:
    void playSound(const std::string &characterId, int sound) override {
        lines.push_back(characterId + " sound " + std::to_string(sound));
    }
    void stopSounds(const std::string &characterId) override {
        lines.push_back(characterId + " stop sounds");
    }
    std::vector<std::string> lines;
};

// Speaks every balloon word in WordMs with the mouth open, then closes it; pauses take their
// time. Events are delivered by the harness as the clock reaches them.
class ScriptedSpeech : public SpeechSynthesis {
public:
    static constexpr Millis WordMs = 200;

    struct Utterance {
        int id = 0;
        SpeechRequest request;
        Millis started = 0;
        std::vector<std::pair<Millis, std::function<void(SpeechListener &)>>> events;
        std::size_t next = 0;
    };

    explicit ScriptedSpeech(const EngineClock &clock) : m_clock(clock) {}

    void setListener(SpeechListener *listener) override { m_listener = listener; }
    void checkSoundFile(const std::string &path) override;
    int start(SpeechRequest request) override;
    void stop(int utterance) override;

    std::optional<Millis> nextDeadline() const;
    void deliverDue(Millis now);

    std::vector<SpeechRequest> requests; // every utterance started, in order
    std::vector<int> stopped;
    std::set<std::string> missingFiles;
    bool failStart = false;         // start() raises
    bool failWhileSpeaking = false; // the utterance reports a failure at its end
    Millis soundFileMs = 1500;      // length of any sound file

private:
    const EngineClock &m_clock;
    SpeechListener *m_listener = nullptr;
    std::map<int, Utterance> m_active;
    int m_nextId = 0;
};

class RecordingObserver : public EngineObserver {
public:
    void command(const std::string &id, const std::string &name) override {
        add("Command " + id + " " + name);
    }
    void dblClick(const std::string &id, int button, int, int x, int y) override {
        add("DblClick " + id + " " + std::to_string(button) + " " + std::to_string(x) + "," +
            std::to_string(y));
    }
    void dragComplete(const std::string &id, int, int, int, int) override {
        add("DragComplete " + id);
    }
    void shown(const std::string &id, Cause cause) override {
        add("Show " + id + " " + std::to_string(int(cause)));
    }
    void hidden(const std::string &id, Cause cause) override {
        add("Hide " + id + " " + std::to_string(int(cause)));
    }
    void idleStart(const std::string &id) override { add("IdleStart " + id); }
    void idleComplete(const std::string &id) override { add("IdleComplete " + id); }
    void shutdown() override { add("Shutdown"); }
    void agentPropertyChange() override { add("AgentPropertyChange"); }
    void frameChanged(const std::string &id) override;
    void positionChanged(const std::string &id) override { ++positionChanges[id]; }
    void sizeChanged(const std::string &id) override { ++sizeChanges[id]; }
    void commandsChanged(const std::string &id) override { ++commandsChanges[id]; }
    void balloonChanged(const std::string &id) override;

    void add(const std::string &line) {
        events.push_back(line);
        if (onEvent)
            onEvent(line);
    }
    // Lines that start with prefix, in order.
    std::vector<std::string> matching(const std::string &prefix) const;

    AgentEngine *engine = nullptr;
    std::vector<std::string> events;   // system events
    std::vector<std::string> frames;   // "AgentA Explain 2"
    std::vector<std::string> balloons; // "AgentA [Hello wor]" or "AgentA hidden"
    std::map<std::string, int> positionChanges;
    std::map<std::string, int> sizeChanges;
    std::map<std::string, int> commandsChanges;
    std::function<void(const std::string &)> onEvent; // a handler, as the system has
};

struct EngineHarness {
    EngineHarness();
    ~EngineHarness();

    // Moves the clock forward by ms, running everything that falls due on the way.
    void advance(Millis ms);
    // Runs what is due now (requests just queued start).
    void settle() { advance(0); }
    // Loads a character built by makeCharacter() (or the given one) under id.
    std::shared_ptr<EngineCharacter> load(const std::string &id, CharacterDefinition definition);
    // Lines of the transcript (started and finished) since the last call.
    std::vector<std::string> takeTranscript();

    VirtualClock clock;
    RecordingScheduler scheduler;
    ScriptedRandom random;
    MapLoader loader;
    ScriptedSpeech speech{clock};
    RecordingSounds sounds;
    RecordingObserver observer;
    EngineTiming timing;
    std::unique_ptr<AgentEngine> engine;

private:
    std::size_t m_transcriptSeen = 0;
};

// Building blocks of hand-made characters.
AnimationFrame frame(int durationCs, std::vector<FrameBranch> branches = {}, int exitFrame = -1,
                     int sound = -1);
// A frame that shows the seven mouth overlays.
AnimationFrame speakingFrame(int durationCs);
Animation animation(const std::string &name, std::vector<AnimationFrame> frames,
                    AnimationTransition transition = AnimationTransition::None,
                    const std::string &returnAnimation = {});

// A character with the usual animations and states:
//   Show (3 frames), Hide (2), RestPose (1, speaking frame), Explain (3, last a speaking frame,
//   returns through ExplainReturn), ExplainReturn (2), Wave (2), Greet (2, a 700 ms sound on
//   frame 0), Processing (loops 1-2 until exited through frame 3), Blink, Idle2_1, Idle3_1
//   (loops), MoveLeft, MoveRight, MoveUp, MoveDown, GestureLeft ... GestureDown, Alert
//   (Listening), Hearing1 (Hearing) (2 frames each). Frames last 100 ms.
CharacterDefinition makeCharacter(const std::string &name = "Genie");

} // namespace tw::test
