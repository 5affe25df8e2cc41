// SPDX-License-Identifier: GPL-3.0-or-later
// Character engine: what one runDue costs while the characters rest, speak or loop an
// animation, stepped every 10 ms as a frame timer would.
#include "host/agent/engine/AgentEngine.h"

#include <benchmark/benchmark.h>

#include <map>

using namespace tw;

namespace {

// Times AgentEngine::runDue with simple services in place of real ones, so no sound is played and
// no real time is waited for. World owns these services and the engine, and moves the clock by
// hand in 10 ms steps, calling runDue after each. The scheduler ignores wake requests, so the
// engine advances only when a step calls it. The benchmarks first let the shown characters settle,
// then repeat such a step as the timed work.
struct Clock : EngineClock {
    Millis now() const override { return time; }
    Millis time = 0;
};

struct Scheduler : EngineScheduler {
    void wake(Millis) override {}
};

struct Sounds : SoundEffectSink {
    void playSound(const std::string &, int) override {}
    void stopSounds(const std::string &) override {}
};

// Every name yields the same definition, which must be filled in before the first load.
struct Loader : CharacterLoader {
    CharacterDefinition load(const std::string &) override { return definition; }
    CharacterDefinition definition;
};

// Speech that goes on for ever: a word and a mouth change every 100 ms.
struct EndlessSpeech : SpeechSynthesis {
    void setListener(SpeechListener *l) override { listener = l; }
    void checkSoundFile(const std::string &) override {}
    // Ids start at 1, and each maps to its own word counter. A request is never reported as
    // finished; it stays active until stop erases it.
    int start(SpeechRequest) override {
        active[++nextId] = 0;
        return nextId;
    }
    void stop(int id) override { active.erase(id); }
    // The counter goes up between the two calls: at 7 the word is 7 and the mouth is 8 % 7 = 1.
    // Words cycle through 0 to 7 and mouths through 0 to 6.
    void tick() {
        for (auto &[id, word] : active) {
            listener->speechWord(id, word % 8);
            listener->speechMouth(id, ++word % 7);
        }
    }
    SpeechListener *listener = nullptr;
    std::map<int, int> active;
    int nextId = 0;
};

CharacterDefinition character() {
    CharacterDefinition d;
    d.name = "Bench";
    AnimationFrame still;
    still.images = {{0, 0, 0}};
    for (int type = 0; type < 7; ++type)
        still.overlays.push_back({type, false, type + 1, 0, 0});
    // The second frame keeps the picture, has no mouth overlays, and branches back to frame 0, so
    // Loop goes round without end.
    AnimationFrame loopBack = still;
    loopBack.overlays.clear();
    loopBack.branches = {{0, 100}};
    d.animations = {{"RestPose", AnimationTransition::None, {}, {still}},
                    {"Loop", AnimationTransition::None, {}, {still, loopBack}}};
    d.states = {{"Speaking", {"RestPose"}}};
    return d;
}

struct World {
    // The engine is the last member, so the services handed to it are built before it and outlive
    // it. The definition is set afterwards, which is early enough because nothing is loaded until
    // add.
    World() : engine(EngineServices{clock, scheduler, random, loader, speech, sounds}) {
        loader.definition = character();
    }
    void add(const std::string &id, bool idleOn) {
        engine.load(id, id);
        auto c = engine.item(id);
        c->setIdleOn(idleOn);
        c->show();
        c->play("RestPose");
        // Two seconds, or 200 steps, let showing and the first animation run before anything is
        // timed. Characters added earlier advance as well.
        step(2000);
    }
    void step(Millis ms) {
        for (Millis t = 0; t < ms; t += 10) {
            clock.time += 10;
            if (clock.time % 100 == 0)
                speech.tick();
            engine.runDue(clock.time);
        }
    }
    Clock clock;
    Scheduler scheduler;
    SeededRandom random{1};
    Loader loader;
    EndlessSpeech speech;
    Sounds sounds;
    AgentEngine engine;
};

const std::string Sentence = "Right Now, it is 9:05 AM on Thursday, March 1, 2001.";

// Does not call speech.tick, so it suits only characters that are not speaking.
void runSteps(benchmark::State &state, World &w) {
    for (auto _ : state) {
        w.clock.time += 10;
        w.engine.runDue(w.clock.time);
    }
}

// Two characters standing still, two speaking (the word and mouth callbacks included).
void BM_TwoRestingTwoSpeaking(benchmark::State &state) {
    World w;
    w.add("AgentA", false);
    w.add("AgentB", false);
    w.add("Speaker1", false);
    w.add("Speaker2", false);
    w.engine.item("Speaker1")->speak(Sentence);
    w.engine.item("Speaker2")->speak(Sentence);
    // One second gives 100 engine steps and ten speech ticks, so both balloons and mouths are
    // under way when timing starts.
    w.step(1000);
    for (auto _ : state) {
        w.clock.time += 10;
        // Only every tenth iteration carries the speech callbacks; the reported time is the
        // average over all iterations.
        if (w.clock.time % 100 == 0)
            w.speech.tick();
        w.engine.runDue(w.clock.time);
    }
}
BENCHMARK(BM_TwoRestingTwoSpeaking);

void BM_TwoResting(benchmark::State &state) {
    World w;
    w.add("AgentA", state.range(0) != 0);
    w.add("AgentB", state.range(0) != 0);
    runSteps(state, w);
}
// Runs twice, with idling off (0) and on (1) for both characters.
BENCHMARK(BM_TwoResting)->ArgName("idleOn")->Arg(0)->Arg(1);

// Two characters looping a two-frame animation of 100 ms frames.
void BM_TwoLooping(benchmark::State &state) {
    World w;
    w.add("AgentA", false);
    w.add("AgentB", false);
    w.engine.item("AgentA")->play("Loop");
    w.engine.item("AgentB")->play("Loop");
    runSteps(state, w);
}
BENCHMARK(BM_TwoLooping);

} // namespace
