// SPDX-License-Identifier: GPL-3.0-or-later
// How well voice commands are understood: every phrase of the main agent's commands (as the
// start-up builds them, with the delivered applications) and of the helper's address book,
// and everyday sentences that share words with them, said by synthesized voices the unit tests
// do not use (flite, espeak-ng voices and variants), each clean, faster, higher and in noise
// at 10 dB SNR. Each recording goes through the recognizer as test-mode Hear feeds it. Prints
// per voice and condition: commands understood right, other sentences rejected, one-word
// commands understood right, the time from the end of speech to the result, and the memory
// the loaded recognizer holds.
//
//   voice_accuracy_bench [--voices kal16,slt,...] [--conditions clean,fast,...] [--jobs N]
//                        [--phrases PER_COMMAND] [--dump FILE] [--cache FOLDER]
//
// --cache keeps the synthesized recordings between runs; --dump writes one line per
// recording (voice, condition, text, expected, understood as, heard) for a closer look.
#include "host/agent/speech/SpeechRecognizer.h"
#include "src/startup/OtherImportaintStuff.h"
#include "src/startup/SetUpAgentBCmds.h"
#include "tests/startup/StartupFixture.h"
#include "tests/support/SpawnAndWave.h"

#include <QApplication>
#include <QFile>

#include <espeak-ng/speak_lib.h>
#include <sndfile.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <random>
#include <sstream>
#include <thread>

namespace tw {
namespace {

namespace fs = std::filesystem;
using Target = VoiceCommandGrammar::Target;
constexpr int Rate = SpeechRecognizer::SampleRate;

// Contacts of a plausible address book: short and long, common and less common names.
const QList<QStringList> Contacts = {
    {"Ann", "Lee"},       {"Bob", "Martin"}, {"Maria", "Garcia"}, {"David", "Chen"},
    {"Sarah", "Johnson"}, {"Tom", "Baker"},  {"Priya", "Patel"},  {"Peter", "Novak"},
};

// Everyday sentences a person near the microphone might say, sharing words with the commands.
const char *const OtherSpeech[] = {
    "close the door",
    "set an alarm",
    "start the car",
    "read me a story",
    "play it again",
    "read the news",
    "open the window",
    "stop the music",
    "thank you very much for dinner",
    "yes i think so",
    "no not today",
    "tell me a story",
    "what time is it",
    "call my mother",
    "where are my keys",
    "turn on the lights",
    "play some music",
    "open the garage",
    "send a message",
    "check the weather",
    "show me the pictures",
    "cancel my meeting",
    "run to the store",
    "the computer is slow today",
    "shut the front door",
    "help me with my homework",
    "about five minutes ago",
    "add milk to the list",
    "remove the old files",
    "change the channel",
    "the book is on the table",
    "can you repeat the question",
    "animate the slides",
    "sing happy birthday",
    "tell him a joke later",
    "i need a coffee",
    "the window is open",
    "turn the page",
    "read my email",
    "open a new tab",
    "where is the address",
    "this is the information desk",
    "that is a good character",
    "play a game",
    "close enough",
    "good morning everyone",
    "how are you doing",
    "see you tomorrow",
    "let me think about it",
    "the file is too big",
    "what is the weather like",
    "sound check one two",
    "wave goodbye to the kids",
    "stop by the office",
    "the agent will call you back",
    "applications are due friday",
};

struct Voice {
    std::string name;      // as the table shows it
    std::string engine;    // flite or espeak
    std::string id;        // the engine's voice name
    bool byDefault = true; // measured unless --voices names others
};

const std::vector<Voice> AllVoices = {
    {"flite kal16", "flite", "kal16", true},
    {"flite slt", "flite", "slt", true},
    {"flite awb", "flite", "awb", false},
    {"espeak en-us", "espeak", "en-us", true},
    {"espeak en-us+f3", "espeak", "en-us+f3", true},
    {"espeak en+m3", "espeak", "en+m3", true},
    {"espeak en-us+klatt4", "espeak", "en-us+klatt4", false},
};

struct Condition {
    std::string name;
    std::vector<std::string> soxEffects;
    bool noise = false;
};

const std::vector<Condition> AllConditions = {
    {"clean", {}, false},
    {"fast", {"tempo", "1.2"}, false},
    {"pitch", {"pitch", "250"}, false},
    {"noise", {}, true},
};

struct Utterance {
    std::string text;
    std::optional<Target> expected; // none: other speech
    bool oneWord = false;
};

struct Outcome {
    std::string voice;
    std::string condition;
    const Utterance *utterance = nullptr;
    bool synthesized = false;
    std::optional<Target> target; // the first understood result, when any
    bool wrongExtra = false;      // another result named something else
    std::string heard;
    double decodeMs = 0;    // the feed that brought the result: the end of speech to the result
    double decodeCpuMs = 0; // the same in this thread's processor time (a busy machine waits)
    double hangMs = 0;      // audio between the end of the words and the end of speech detected
};

using test::runProgram;

bool writeWave(const std::string &path, const std::vector<std::int16_t> &samples, int rate) {
    SF_INFO info{};
    info.samplerate = rate;
    info.channels = 1;
    info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    SNDFILE *f = sf_open(path.c_str(), SFM_WRITE, &info);
    if (!f)
        return false;
    sf_write_short(f, samples.data(), sf_count_t(samples.size()));
    sf_close(f);
    return true;
}

// espeak-ng is one engine per process; one thread at a time.
std::mutex espeakLock;
std::vector<std::int16_t> *espeakOut = nullptr;

int collect(short *wav, int count, espeak_EVENT *) {
    if (wav && count > 0)
        espeakOut->insert(espeakOut->end(), wav, wav + count);
    return 0;
}

bool espeakSay(const std::string &voice, const std::string &text, const std::string &path) {
    std::lock_guard lock(espeakLock);
    static const int rate = espeak_Initialize(AUDIO_OUTPUT_SYNCHRONOUS, 0, nullptr, 0);
    if (rate <= 0 || espeak_SetVoiceByName(voice.c_str()) != EE_OK)
        return false;
    std::vector<std::int16_t> samples;
    espeakOut = &samples;
    espeak_SetSynthCallback(collect);
    const bool ok = espeak_Synth(text.c_str(), text.size() + 1, 0, POS_CHARACTER, 0,
                                 espeakCHARS_UTF8, nullptr, nullptr) == EE_OK &&
                    espeak_Synchronize() == EE_OK;
    espeakOut = nullptr;
    return ok && !samples.empty() && writeWave(path, samples, rate);
}

double rms(const std::vector<std::int16_t> &s, std::size_t from, std::size_t to) {
    double sum = 0;
    for (std::size_t i = from; i < to; ++i)
        sum += double(s[i]) * double(s[i]);
    return to > from ? std::sqrt(sum / double(to - from)) : 0;
}

// Pink-ish noise (white through a gentle low-pass) at 10 dB below the speech's level, over the
// words and a moment either side, as a room or a fan would add.
std::vector<std::int16_t> withNoise(const std::vector<std::int16_t> &speech, unsigned seed) {
    std::vector<std::int16_t> padded(Rate / 5, 0);
    padded.insert(padded.end(), speech.begin(), speech.end());
    padded.resize(padded.size() + Rate / 5, 0);
    // The speech level over its louder 10 ms frames (pauses left out).
    std::vector<double> frames;
    for (std::size_t at = 0; at + 160 <= speech.size(); at += 160)
        frames.push_back(rms(speech, at, at + 160));
    const double loudest = frames.empty() ? 0 : *std::max_element(frames.begin(), frames.end());
    double sum = 0;
    int n = 0;
    for (double f : frames)
        if (f > loudest / 30) {
            sum += f * f;
            ++n;
        }
    const double level = n ? std::sqrt(sum / n) : 0;
    const double target = level / std::pow(10.0, 10.0 / 20.0);
    std::mt19937 random(seed);
    std::normal_distribution<double> white(0, 1);
    std::vector<double> noise(padded.size());
    double low = 0;
    for (double &x : noise) {
        low = 0.7 * low + 0.3 * white(random);
        x = low;
    }
    double noiseSum = 0;
    for (double x : noise)
        noiseSum += x * x;
    const double scale = target / std::sqrt(noiseSum / double(noise.size()));
    for (std::size_t i = 0; i < padded.size(); ++i)
        padded[i] =
            std::int16_t(std::clamp(double(padded[i]) + noise[i] * scale, -32768.0, 32767.0));
    return padded;
}

std::vector<std::int16_t> synthesize(const fs::path &dir, const Voice &voice,
                                     const Condition &condition, const std::string &text) {
    std::string stem;
    for (char c : voice.id + "_" + condition.name + "_" + text)
        stem += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
    const std::string done = (dir / (stem + ".wav")).string();
    if (fs::exists(done))
        return test::readWaveSamples(done);
    const std::string raw = (dir / (stem + ".src.wav")).string();
    const bool said = voice.engine == "flite"
                          ? runProgram({"flite", "-voice", voice.id, "-t", text, "-o", raw})
                          : espeakSay(voice.id, text, raw);
    // -R: the same dither every run, so runs compare.
    std::vector<std::string> sox = {"sox", "-R", raw, "-r", "16000", "-c", "1", "-b", "16", done};
    sox.insert(sox.end(), condition.soxEffects.begin(), condition.soxEffects.end());
    if (!said || !runProgram(sox))
        return {};
    fs::remove(raw);
    std::vector<std::int16_t> audio = test::readWaveSamples(done);
    if (condition.noise) {
        audio = withNoise(audio, unsigned(std::hash<std::string>{}(stem)));
        writeWave(done, audio, Rate);
    }
    return audio;
}

double threadCpuMs() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}

// As test-mode Hear does it: a quarter second of quiet, the recording, a second of quiet, in
// 100 ms pieces.
void listen(SpeechRecognizer &recognizer, const std::vector<std::int16_t> &recording,
            Outcome &outcome) {
    std::vector<std::int16_t> audio(Rate / 4, 0);
    audio.insert(audio.end(), recording.begin(), recording.end());
    const std::size_t wordsEnd = audio.size();
    audio.resize(audio.size() + Rate, 0);
    std::vector<SpeechRecognizer::Result> results;
    recognizer.begin();
    for (std::size_t at = 0; at < audio.size(); at += Rate / 10) {
        const std::size_t n = std::min<std::size_t>(Rate / 10, audio.size() - at);
        const auto start = std::chrono::steady_clock::now();
        const double startCpu = threadCpuMs();
        auto progress = recognizer.feed(audio.data() + at, n);
        if (!progress.results.empty() && results.empty()) {
            outcome.decodeCpuMs = threadCpuMs() - startCpu;
            outcome.decodeMs =
                std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
                    .count();
            outcome.hangMs = double(at + n) - double(wordsEnd);
            outcome.hangMs = outcome.hangMs * 1000.0 / Rate;
        }
        for (auto &r : progress.results)
            results.push_back(std::move(r));
    }
    if (auto last = recognizer.end())
        results.push_back(std::move(*last));
    for (const auto &r : results) {
        if (!outcome.heard.empty())
            outcome.heard += " / ";
        outcome.heard += r.heard;
        if (r.target && !outcome.target) {
            outcome.target = r.target;
        } else if (r.target && r.target != outcome.target) {
            outcome.wrongExtra = true;
        }
    }
}

// The grammar the program gives the recognizer once the main agent's menu and the helper's
// address book are built, the main agent taking input: the start-up's own code builds the
// command lists (on the recording character platform), as VoiceCommands turns them into a
// grammar.
struct Commands : test::StartupFixture {
    void TestBody() override {}
};

VoiceCommandGrammar programGrammar(std::vector<std::string> &phrases, std::size_t perCommand) {
    Commands world;
    QList<QStringList> applications;
    QFile table(QStringLiteral(TUMBLEWICK_SOURCE_DIR "/data/tables/Applications.tsv"));
    if (table.open(QIODevice::ReadOnly | QIODevice::Text)) {
        bool header = true;
        while (!table.atEnd()) {
            const QString line = QString::fromUtf8(table.readLine()).trimmed();
            if (line.isEmpty() || line.startsWith(u'#'))
                continue;
            if (!std::exchange(header, false))
                applications.append(line.split(u'\t'));
        }
    }
    world.setApplications(applications);
    QList<QStringList> contacts;
    for (const QStringList &name : Contacts)
        contacts.append(name + QStringList{"", "", "", "", "", ""});
    world.setContacts(contacts);
    world.storeTwoCharacters();
    world.bindCursors();
    world.agent.load("AgentA", world.wickPath);
    world.agent.load("AgentB", world.tumblePath);
    BuildMainCommands(world.context);
    BuildHelperCommands(world.context);

    VoiceCommandGrammar grammar;
    for (const char *id : {"AgentA", "AgentB"}) {
        for (const CommandEntry &entry : world.entries(QString::fromLatin1(id))) {
            if (!entry.enabled || entry.voice.isEmpty())
                continue;
            const VoiceGrammar g = VoiceGrammar::parse(entry.voice.toStdString());
            grammar.addCommand(id, entry.name.toStdString(), g);
            // A few phrases a command, spread over its list: a grammar of many optional words
            // says the same words many ways.
            const std::vector<std::string> all = g.phrases();
            const std::size_t take = std::min(all.size(), perCommand);
            for (std::size_t i = 0; i < take; ++i)
                phrases.push_back(all[i * all.size() / take]);
        }
    }
    for (const char *id : {"AgentA", "AgentB"}) {
        const std::string name =
            world.agent.character(QString::fromLatin1(id))->name().toStdString();
        grammar.addCharacterName(id, name);
        phrases.push_back(name);
    }
    return grammar;
}

// Resident memory in kB: the heap and other private memory, and mapped files (the model).
struct Resident {
    long anonKb = 0;
    long fileKb = 0;
};

Resident resident() {
    Resident r;
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);) {
        std::istringstream fields(line);
        std::string key;
        long kb = 0;
        fields >> key >> kb;
        if (key == "RssAnon:")
            r.anonKb = kb;
        else if (key == "RssFile:")
            r.fileKb = kb;
    }
    return r;
}

std::vector<std::string> split(const std::string &list) {
    std::vector<std::string> out;
    std::stringstream in(list);
    for (std::string item; std::getline(in, item, ',');)
        if (!item.empty())
            out.push_back(item);
    return out;
}

double percentile(std::vector<double> v, double p) {
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, std::size_t(p * double(v.size() - 1) + 0.5))];
}

std::string describe(const std::optional<Target> &t) {
    return t ? t->characterId + ":" + t->command : "-";
}

int runBench(int argc, char **argv) {
    std::vector<std::string> voiceNames, conditionNames;
    std::string dumpPath, cacheDir;
    int jobs = 2;
    std::size_t perCommand = 4;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string flag = argv[i];
        if (flag == "--voices")
            voiceNames = split(argv[i + 1]);
        else if (flag == "--conditions")
            conditionNames = split(argv[i + 1]);
        else if (flag == "--jobs")
            jobs = std::max(1, std::atoi(argv[i + 1]));
        else if (flag == "--phrases")
            perCommand = std::size_t(std::max(1, std::atoi(argv[i + 1])));
        else if (flag == "--dump")
            dumpPath = argv[i + 1];
        else if (flag == "--cache")
            cacheDir = argv[i + 1];
    }
    std::vector<Voice> voices;
    for (const Voice &v : AllVoices)
        if (voiceNames.empty()
                ? v.byDefault
                : std::find(voiceNames.begin(), voiceNames.end(), v.id) != voiceNames.end())
            voices.push_back(v);
    std::vector<Condition> conditions;
    for (const Condition &c : AllConditions)
        if (conditionNames.empty() ||
            std::find(conditionNames.begin(), conditionNames.end(), c.name) != conditionNames.end())
            conditions.push_back(c);

    std::vector<std::string> phrases;
    const VoiceCommandGrammar grammar = programGrammar(phrases, perCommand);
    std::vector<Utterance> utterances;
    for (const std::string &p : phrases) {
        // What the recognizer would hear: the phrase's tokens.
        std::string said;
        for (const std::string &t : VoiceCommandGrammar::tokens(p))
            said += (said.empty() ? "" : " ") + t;
        utterances.push_back({p, grammar.match(said), said.find(' ') == std::string::npos});
    }
    for (const char *p : OtherSpeech)
        utterances.push_back({p, std::nullopt, false});

    // The memory the recognizer holds once loaded with the program's grammar.
    const Resident before = resident();
    auto first = std::make_unique<SpeechRecognizer>();
    if (!first->isReady() || !first->setGrammar(grammar)) {
        std::fprintf(stderr, "recognizer: %s\n", first->error().c_str());
        return 1;
    }
    Resident held = resident();
    held.anonKb -= before.anonKb;
    held.fileKb -= before.fileKb;

    fs::path dir = cacheDir;
    const bool temporary = cacheDir.empty();
    if (temporary) {
        std::string pattern = (fs::temp_directory_path() / "tw_voice_accuracy_XXXXXX").string();
        if (!mkdtemp(pattern.data()))
            return 1;
        dir = pattern;
    }
    fs::create_directories(dir);

    std::vector<Outcome> outcomes;
    for (const Voice &v : voices)
        for (const Condition &c : conditions)
            for (const Utterance &u : utterances) {
                Outcome o;
                o.voice = v.name;
                o.condition = c.name;
                o.utterance = &u;
                outcomes.push_back(std::move(o));
            }
    std::atomic<std::size_t> next = 0;
    const auto work = [&](SpeechRecognizer *recognizer) {
        std::unique_ptr<SpeechRecognizer> own;
        if (!recognizer) {
            own = std::make_unique<SpeechRecognizer>();
            own->setGrammar(grammar);
            recognizer = own.get();
        }
        for (std::size_t i; (i = next++) < outcomes.size();) {
            Outcome &o = outcomes[i];
            const Voice &v = *std::find_if(voices.begin(), voices.end(),
                                           [&](const Voice &x) { return x.name == o.voice; });
            const Condition &c =
                *std::find_if(conditions.begin(), conditions.end(),
                              [&](const Condition &x) { return x.name == o.condition; });
            const std::vector<std::int16_t> audio = synthesize(dir, v, c, o.utterance->text);
            o.synthesized = !audio.empty();
            if (o.synthesized)
                listen(*recognizer, audio, o);
        }
    };
    std::vector<std::thread> threads;
    for (int j = 1; j < jobs; ++j)
        threads.emplace_back(work, nullptr);
    work(first.get());
    for (std::thread &t : threads)
        t.join();
    if (temporary)
        fs::remove_all(dir);

    if (!dumpPath.empty()) {
        std::ofstream dump(dumpPath);
        dump << "voice\tcondition\ttext\texpected\ttarget\theard\n";
        for (const Outcome &o : outcomes)
            dump << o.voice << '\t' << o.condition << '\t' << o.utterance->text << '\t'
                 << describe(o.utterance->expected) << '\t' << describe(o.target) << '\t' << o.heard
                 << '\n';
    }

    struct Tally {
        int commands = 0, right = 0, other = 0, rejected = 0, words = 0, wordsRight = 0;
        void add(const Outcome &o) {
            if (o.utterance->expected) {
                const bool ok = o.target == o.utterance->expected && !o.wrongExtra;
                ++commands;
                right += ok;
                if (o.utterance->oneWord) {
                    ++words;
                    wordsRight += ok;
                }
            } else {
                ++other;
                rejected += !o.target;
            }
        }
        static double pct(int a, int b) { return b ? 100.0 * a / b : 0; }
        void print(const std::string &label) const {
            std::printf("%-22s %-7s %6.1f %% of %4d  %6.1f %% of %4d  %6.1f %% of %4d\n",
                        label.c_str(), "", pct(right, commands), commands, pct(rejected, other),
                        other, pct(wordsRight, words), words);
        }
    };
    std::printf("%-30s %-16s %-16s %-16s\n", "voice / condition", "commands right",
                "others rejected", "one-word right");
    std::map<std::string, Tally> perVoice, perCondition;
    Tally all;
    int missing = 0;
    for (const Voice &v : voices) {
        for (const Condition &c : conditions) {
            Tally t;
            for (const Outcome &o : outcomes)
                if (o.voice == v.name && o.condition == c.name && o.synthesized)
                    t.add(o);
            std::printf("%-22s %-7s %6.1f %% of %4d  %6.1f %% of %4d  %6.1f %% of %4d\n",
                        v.name.c_str(), c.name.c_str(), Tally::pct(t.right, t.commands), t.commands,
                        Tally::pct(t.rejected, t.other), t.other, Tally::pct(t.wordsRight, t.words),
                        t.words);
        }
    }
    std::vector<double> decode, decodeCpu, hang, toCommand, toCommandCpu;
    for (const Outcome &o : outcomes) {
        if (!o.synthesized) {
            ++missing;
            continue;
        }
        perVoice[o.voice].add(o);
        perCondition[o.condition].add(o);
        all.add(o);
        if (o.decodeMs > 0) {
            decode.push_back(o.decodeMs);
            decodeCpu.push_back(o.decodeCpuMs);
            hang.push_back(o.hangMs);
            if (o.target && o.target == o.utterance->expected)
                toCommand.push_back(o.hangMs + o.decodeMs);
            if (o.target && o.target == o.utterance->expected)
                toCommandCpu.push_back(o.hangMs + o.decodeCpuMs);
        }
    }
    std::printf("\nper voice\n");
    for (const auto &[name, t] : perVoice)
        t.print(name);
    std::printf("\nper condition\n");
    for (const auto &[name, t] : perCondition)
        t.print(name);
    std::printf("\n");
    all.print("all");
    std::printf("\nend of speech detected to result (decode): median %.0f ms, 95th %.0f ms, "
                "max %.0f ms\n",
                percentile(decode, 0.5), percentile(decode, 0.95), percentile(decode, 1.0));
    std::printf("  the same in processor time: median %.0f ms, 95th %.0f ms, max %.0f ms\n",
                percentile(decodeCpu, 0.5), percentile(decodeCpu, 0.95),
                percentile(decodeCpu, 1.0));
    std::printf("end of words to end of speech detected (speech detector): median %.0f ms, "
                "95th %.0f ms\n",
                percentile(hang, 0.5), percentile(hang, 0.95));
    std::printf("end of words to the command (commands understood right, wall clock): median "
                "%.0f ms, 95th %.0f ms\n",
                percentile(toCommand, 0.5), percentile(toCommand, 0.95));
    std::printf("  the same with the decode in processor time: median %.0f ms, 95th %.0f ms\n",
                percentile(toCommandCpu, 0.5), percentile(toCommandCpu, 0.95));
    std::printf("recognizer with the program's grammar (%zu words): %.1f MB resident (%.1f MB "
                "heap and other private memory, %.1f MB of mapped model files)\n",
                first->dictionaryWords(), double(held.anonKb + held.fileKb) / 1024.0,
                double(held.anonKb) / 1024.0, double(held.fileKb) / 1024.0);
    if (missing)
        std::printf("%d recordings could not be made (flite, sox or espeak-ng missing?)\n",
                    missing);

    std::printf("\nmisses\n");
    for (const Outcome &o : outcomes)
        if (o.synthesized && (o.target != o.utterance->expected || o.wrongExtra))
            std::printf("  %-20s %-6s \"%s\" -> %s heard \"%s\"\n", o.voice.c_str(),
                        o.condition.c_str(), o.utterance->text.c_str(), describe(o.target).c_str(),
                        o.heard.c_str());
    return 0;
}

} // namespace
} // namespace tw

int main(int argc, char **argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    return tw::runBench(argc, argv);
}
