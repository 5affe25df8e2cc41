// SPDX-License-Identifier: GPL-3.0-or-later
#include "tests/engine/EngineHarness.h"

#include "src/platform/Failure.h"

#include <stdexcept>

namespace tw::test {

int ScriptedRandom::below(int n) {
    ++drawsTaken;
    if (draws.empty())
        return fallback.below(n);
    const int v = draws.front();
    draws.pop_front();
    return v % n;
}

CharacterDefinition MapLoader::load(const std::string &path) {
    ++loads;
    if (garbled.contains(path))
        throw std::runtime_error("unexpected end of data");
    const auto it = files.find(path);
    if (it == files.end())
        throw Failure(FailureNumber::FileNotFound,
                      "The character file \"" + path + "\" does not exist.");
    return it->second;
}

void ScriptedSpeech::checkSoundFile(const std::string &path) {
    if (missingFiles.contains(path))
        throw Failure(FailureNumber::FileNotFound, "The sound file \"" + path + "\" is missing.");
}

int ScriptedSpeech::start(SpeechRequest request) {
    if (failStart)
        throw Failure(FailureNumber::SpeechEngineUnavailable, "No speech engine.");
    Utterance u;
    u.id = ++m_nextId;
    u.request = std::move(request);
    u.started = m_clock.now();
    Millis t = u.started;
    const auto at = [&](Millis when, std::function<void(SpeechListener &)> what) {
        u.events.emplace_back(when, std::move(what));
    };
    const int id = u.id;
    const std::size_t words = u.request.script.balloonWords.size();
    if (!u.request.script.statement.soundFile.empty()) {
        for (std::size_t i = 0; i < words; ++i)
            at(t + Millis(i) * soundFileMs / Millis(words),
               [id, i](SpeechListener &l) { l.speechWord(id, int(i)); });
        t += soundFileMs;
    } else {
        for (const SpeechPart &part : u.request.script.parts) {
            if (part.kind == SpeechPart::Kind::Pause)
                t += part.value;
            if (part.kind != SpeechPart::Kind::Text)
                continue;
            int last = -1;
            for (const SpeechPart::WordRun &run : part.words) {
                const int w = run.word;
                if (w == last)
                    continue;
                last = w;
                at(t, [id, w](SpeechListener &l) {
                    l.speechWord(id, w);
                    l.speechMouth(id, 2);
                });
                at(t + WordMs / 2, [id](SpeechListener &l) { l.speechMouth(id, 0); });
                t += WordMs;
            }
        }
    }
    if (failWhileSpeaking)
        at(t, [id](SpeechListener &l) { l.speechFailed(id, 77, "The sound device failed."); });
    else
        at(t, [id](SpeechListener &l) { l.speechFinished(id); });
    requests.push_back(u.request);
    m_active.emplace(u.id, std::move(u));
    return id;
}

void ScriptedSpeech::stop(int utterance) {
    stopped.push_back(utterance);
    m_active.erase(utterance);
}

std::optional<Millis> ScriptedSpeech::nextDeadline() const {
    std::optional<Millis> next;
    for (const auto &[id, u] : m_active)
        if (u.next < u.events.size() && (!next || u.events[u.next].first < *next))
            next = u.events[u.next].first;
    return next;
}

void ScriptedSpeech::deliverDue(Millis now) {
    for (;;) {
        Utterance *due = nullptr;
        for (auto &[id, u] : m_active)
            if (u.next < u.events.size() && u.events[u.next].first <= now &&
                (!due || u.events[u.next].first < due->events[due->next].first))
                due = &u;
        if (!due || !m_listener)
            return;
        auto what = due->events[due->next++].second;
        if (due->next == due->events.size())
            m_active.erase(due->id);
        what(*m_listener);
    }
}

void RecordingObserver::frameChanged(const std::string &id) {
    if (const auto c = engine->find(id))
        frames.push_back(id + " " + c->currentAnimation() + " " +
                         std::to_string(c->currentFrameIndex()));
}

void RecordingObserver::balloonChanged(const std::string &id) {
    if (const auto c = engine->find(id))
        balloons.push_back(id + (c->balloon().visible ? " [" + c->balloon().revealedText() + "]"
                                                      : std::string(" hidden")));
}

std::vector<std::string> RecordingObserver::matching(const std::string &prefix) const {
    std::vector<std::string> out;
    for (const std::string &e : events)
        if (e.rfind(prefix, 0) == 0)
            out.push_back(e);
    return out;
}

EngineHarness::EngineHarness() {
    engine = std::make_unique<AgentEngine>(
        EngineServices{clock, scheduler, random, loader, speech, sounds}, timing);
    observer.engine = engine.get();
    engine->addObserver(&observer);
}

EngineHarness::~EngineHarness() {
    engine.reset();
}

void EngineHarness::advance(Millis ms) {
    const Millis target = clock.time + ms;
    for (int guard = 0; guard < 1'000'000; ++guard) {
        std::optional<Millis> next = engine->nextDeadline();
        if (const auto speaking = speech.nextDeadline(); speaking && (!next || *speaking < *next))
            next = speaking;
        if (!next || *next > target)
            break;
        clock.time = std::max(clock.time, *next);
        speech.deliverDue(clock.time);
        engine->runDue(clock.time);
    }
    clock.time = target;
}

std::shared_ptr<EngineCharacter> EngineHarness::load(const std::string &id,
                                                     CharacterDefinition definition) {
    const std::string path = "/chars/" + id + ".acs";
    loader.files[path] = std::move(definition);
    engine->load(id, path);
    settle();
    return engine->item(id);
}

std::vector<std::string> EngineHarness::takeTranscript() {
    std::vector<std::string> lines;
    for (const TranscriptEntry &entry : engine->transcript())
        if (entry.sequence > m_transcriptSeen)
            lines.push_back(entry.line());
    if (!engine->transcript().empty())
        m_transcriptSeen = engine->transcript().back().sequence;
    return lines;
}

AnimationFrame frame(int durationCs, std::vector<FrameBranch> branches, int exitFrame, int sound) {
    // Each frame draws a picture of its own, so each is a frame of its own on the clock too (frames
    // that look alike are slept through; the tests that want that build them so).
    static int picture = 0;
    AnimationFrame f;
    f.images = {{++picture, 0, 0}};
    f.durationCs = durationCs;
    f.branches = std::move(branches);
    f.exitFrame = exitFrame;
    f.sound = sound;
    return f;
}

AnimationFrame speakingFrame(int durationCs) {
    AnimationFrame f = frame(durationCs);
    for (int type = 0; type < 7; ++type)
        f.overlays.push_back({type, false, 100 + type, 10, 20});
    return f;
}

Animation animation(const std::string &name, std::vector<AnimationFrame> frames,
                    AnimationTransition transition, const std::string &returnAnimation) {
    return {name, transition, returnAnimation, std::move(frames)};
}

CharacterDefinition makeCharacter(const std::string &name) {
    CharacterDefinition d;
    d.name = name;
    d.description = name + " the test character";
    d.width = 128;
    d.height = 160;
    const auto two = [](const std::string &n) { return animation(n, {frame(10), frame(10)}); };
    d.animations = {
        animation("Show", {frame(10), frame(10), frame(10)}),
        two("Hide"),
        animation("RestPose", {speakingFrame(10)}),
        animation("Explain", {frame(10), frame(10), speakingFrame(10)},
                  AnimationTransition::ReturnAnimation, "EXPLAINRETURN"),
        two("ExplainReturn"),
        two("Wave"),
        animation("Greet", {frame(10, {}, -1, 0), frame(10)}),
        // 0 -> 1 -> 2 -> 1 -> 2 ... until exited: 1 and 2 leave through 3.
        animation("Processing", {frame(10), frame(10, {}, 3), frame(10, {{1, 100}}, 3), frame(10)},
                  AnimationTransition::ExitBranches),
        animation("Blink", {frame(10)}),
        animation("Idle2_1", {frame(10), frame(10)}),
        animation("Idle3_1", {frame(10), frame(10, {{0, 100}})}),
        two("MoveLeft"),
        two("MoveRight"),
        two("MoveUp"),
        two("MoveDown"),
        two("GestureLeft"),
        two("GestureRight"),
        two("GestureUp"),
        two("GestureDown"),
        two("Alert"),
        two("Hearing1"),
    };
    d.states = {
        {"Showing", {"SHOW"}},
        {"Hiding", {"HIDE"}},
        {"Speaking", {"RESTPOSE"}},
        {"IdlingLevel1", {"BLINK"}},
        {"IdlingLevel2", {"IDLE2_1"}},
        {"IdlingLevel3", {"IDLE3_1"}},
        {"MovingLeft", {"MOVELEFT"}},
        {"MovingRight", {"MOVERIGHT"}},
        {"MovingUp", {"MOVEUP"}},
        {"MovingDown", {"MOVEDOWN"}},
        {"GesturingLeft", {"GESTURELEFT"}},
        {"GesturingRight", {"GESTURERIGHT"}},
        {"GesturingUp", {"GESTUREUP"}},
        {"GesturingDown", {"GESTUREDOWN"}},
        {"Listening", {"ALERT"}},
        {"Hearing", {"HEARING1"}},
    };
    d.soundDurationsMs = {700};
    return d;
}

} // namespace tw::test
