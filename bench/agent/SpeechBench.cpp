// SPDX-License-Identifier: GPL-3.0-or-later
// Speech: how soon the first sound of a Speak is ready, how fast synthesis runs, and how fast
// the markup reader is.
#include "host/agent/speech/SpeechOutput.h"
#include "host/agent/speech/SpeechSynthesizer.h"

#include <QCoreApplication>

#include <benchmark/benchmark.h>

using namespace tw;

namespace {

const std::string Sentence = "Right Now, it is 9:05 AM on Thursday, March 1, 2001.";
const std::string Paragraph =
    "The contents of note \\pau=100\\ 'Shopping'. Remember to buy bread, milk and 12 eggs. "
    "\\chr=\"Whisper\"\\Don't forget the chocolate. \\chr=\"Normal\"\\Then call Ann at 555 0123 "
    "and ask her about the trip to Vienna next week, \\emp\\before she books the tickets.";

SpeechRequest request(const std::string &text, std::uint16_t language = 0x0409) {
    SpeechVoice voice;
    voice.languageId = language;
    return {SpeechMarkup::parse(text), voice};
}

// Request to first chunk of sound in the synthesizer, then cancel: the latency of a Speak.
void BM_FirstSound(benchmark::State &state) {
    const SpeechRequest r = request(Sentence);
    SpeechSynthesizer::synthesize(r); // the engine is started once per process, not per Speak
    for (auto _ : state) {
        std::size_t samples = 0;
        SpeechSynthesizer::stream(r, [&](SpeechChunk &&c) {
            samples = c.samples.size();
            return samples == 0;
        });
        benchmark::DoNotOptimize(samples);
    }
}
BENCHMARK(BM_FirstSound)->Unit(benchmark::kMillisecond);

// The same when the previous Speak used another voice, so the voice must be loaded again.
void BM_FirstSoundAfterVoiceChange(benchmark::State &state) {
    const SpeechRequest english = request(Sentence);
    const SpeechRequest german = request("Guten Morgen, wie geht es dir?", 0x0407);
    bool flip = false;
    for (auto _ : state) {
        flip = !flip;
        SpeechSynthesizer::stream(flip ? english : german,
                                  [&](SpeechChunk &&c) { return c.samples.empty(); });
    }
}
BENCHMARK(BM_FirstSoundAfterVoiceChange)->Unit(benchmark::kMillisecond);

// speak() on the main thread to started() back on it, through the speech thread (silent).
void BM_SpeakToStarted(benchmark::State &state) {
    static int argc = 1;
    static char name[] = "speech_bench";
    static char *argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);
    SpeechOutput out;
    out.setAudioEnabled(false);
    int started = 0;
    QObject::connect(&out, &SpeechOutput::started, [&](int) { ++started; });
    const SpeechRequest r = request(Sentence);
    SpeechSynthesizer::synthesize(r);
    for (auto _ : state) {
        const int before = started;
        const int id = out.speak(r);
        while (started == before)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        out.stop(id);
    }
}
BENCHMARK(BM_SpeakToStarted)->Unit(benchmark::kMillisecond)->UseRealTime();

// Whole utterances; "speed" is seconds of speech made per second of work.
void BM_Synthesize(benchmark::State &state) {
    const SpeechRequest r = request(state.range(0) == 0 ? Sentence : Paragraph);
    double audioSeconds = 0;
    for (auto _ : state)
        audioSeconds += double(SpeechSynthesizer::synthesize(r).durationMs) / 1000.0;
    state.counters["speed"] = benchmark::Counter(audioSeconds, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_Synthesize)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_ParseMarkup(benchmark::State &state) {
    for (auto _ : state)
        benchmark::DoNotOptimize(SpeechMarkup::parse(Paragraph));
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(Paragraph.size()));
}
BENCHMARK(BM_ParseMarkup);

} // namespace
