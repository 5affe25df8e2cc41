// SPDX-License-Identifier: GPL-3.0-or-later
// Voice commands: how long the recognizer takes to load and how much memory it holds, how fast
// a grammar is set, and how fast an utterance is recognized (real-time factor).
#include "host/agent/speech/SpeechRecognizer.h"
#include "tests/support/SpawnAndWave.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>

using namespace tw;

namespace {

// Times three costs of SpeechRecognizer: loading it with its first grammar, setting a grammar on
// one that is already loaded, and recognizing a spoken sentence. All three use the small grammar
// built here, which mixes optional words, alternatives and plain phrases for one agent with "Call"
// commands made from names for another. Each benchmark checks isReady first and skips with an
// error when the recognizer is not usable. The utterance is synthesized by flite, converted by
// sox, padded with silence, and then passed through begin, repeated feed calls and end.
VoiceCommandGrammar grammar() {
    VoiceCommandGrammar g;
    const char *commands[][2] = {
        {"TellJoke", "(Tell [a] Joke|Joke)"},    {"TimeNow", "What time is it"},
        {"ReadNotes", "Read [my] Notes"},        {"Tips", "[Show] [the] (Tip|Tips) [of the day]"},
        {"Clipboard", "Read [the] Clipboard"},   {"Contacts", "(Open|Show) [the] Address Book"},
        {"Shutdown", "Shut down [the computer]"}};
    for (const auto &c : commands)
        g.addCommand("AgentA", c[0], VoiceGrammar::parse(c[1]));
    for (const char *name : {"Ann Smith", "Bob Xyzzyplex", "Chloé O'Brien"})
        g.addCommand("AgentB", std::string("Call ") + name,
                     VoiceGrammar::parse(std::string("Call ") + name));
    g.addCharacterName("AgentA", "Wick");
    g.addCharacterName("AgentB", "Tumble");
    return g;
}

// The first two fields of statm are total and resident pages. The factor 4 takes a page as 4 KiB,
// so 25,600 resident pages give 102,400 KB. If the file cannot be read the result is 0.
long residentKb() {
    std::ifstream statm("/proc/self/statm");
    long pages = 0, resident = 0;
    statm >> pages >> resident;
    return resident * 4;
}

void BM_RecognizerLoad(benchmark::State &state) {
    long heldKb = 0;
    for (auto _ : state) {
        // Read before the recognizer is constructed, so the difference covers both the loaded
        // recognizer and its grammar. Each iteration overwrites heldKb, so the counter reports the
        // last one.
        const long before = residentKb();
        SpeechRecognizer r;
        if (!r.isReady()) {
            state.SkipWithError(r.error().c_str());
            return;
        }
        r.setGrammar(grammar());
        heldKb = residentKb() - before;
        benchmark::DoNotOptimize(r.dictionaryWords());
    }
    state.counters["held_MB"] = double(heldKb) / 1024.0;
}
BENCHMARK(BM_RecognizerLoad)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_SetGrammar(benchmark::State &state) {
    SpeechRecognizer r;
    if (!r.isReady()) {
        state.SkipWithError(r.error().c_str());
        return;
    }
    // Built outside the loop, so parsing the phrases is not part of the time; in BM_RecognizerLoad
    // it is.
    const VoiceCommandGrammar g = grammar();
    for (auto _ : state)
        benchmark::DoNotOptimize(r.setGrammar(g));
}
BENCHMARK(BM_SetGrammar)->Unit(benchmark::kMillisecond);

std::vector<std::int16_t> flite(const std::string &text) {
    const auto dir = std::filesystem::temp_directory_path();
    const std::string raw = (dir / "tw_voice_bench_raw.wav").string();
    const std::string wav = (dir / "tw_voice_bench.wav").string();
    // sox -R: the same sound every run, not a fresh dither.
    if (!test::runProgram({"flite", "-t", text, "-o", raw}) ||
        !test::runProgram({"sox", "-R", raw, "-r", "16000", "-c", "1", "-b", "16", wav}))
        return {};
    std::vector<std::int16_t> samples = test::readWaveSamples(wav);
    std::filesystem::remove(raw);
    std::filesystem::remove(wav);
    return samples;
}

// Listening as the key does, from the first sample to the result: real-time factor is the
// time taken over the audio's length.
void BM_RecognizeUtterance(benchmark::State &state) {
    SpeechRecognizer r;
    std::vector<std::int16_t> audio = flite("open the address book");
    if (!r.isReady() || audio.empty()) {
        state.SkipWithError("needs the pocketsphinx model, flite and sox");
        return;
    }
    r.setGrammar(grammar());
    // Half a second of silence goes in front and a full second behind. This padding is part of
    // audioSeconds too, so it counts in the real-time factor.
    audio.insert(audio.begin(), SpeechRecognizer::SampleRate / 2, 0);
    audio.resize(audio.size() + SpeechRecognizer::SampleRate, 0);
    double seconds = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        r.begin();
        // At 16 kHz, 1600 samples are 100 ms. The last piece may be shorter: 40,500 samples make
        // 25 full pieces and one of 500.
        for (std::size_t at = 0; at < audio.size(); at += 1600)
            benchmark::DoNotOptimize(
                r.feed(audio.data() + at, std::min<std::size_t>(1600, audio.size() - at)));
        r.end();
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    const double audioSeconds = double(audio.size()) / SpeechRecognizer::SampleRate;
    // Mean time per utterance over its length: 6 s for 10 iterations of 3 s audio gives 0.2. Below
    // 1 is faster than real time.
    state.counters["real_time_factor"] = seconds / double(state.iterations()) / audioSeconds;
}
BENCHMARK(BM_RecognizeUtterance)->Unit(benchmark::kMillisecond);

} // namespace
