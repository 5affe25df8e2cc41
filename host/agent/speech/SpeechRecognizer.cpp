// SPDX-License-Identifier: GPL-3.0-or-later
#include "host/agent/speech/SpeechRecognizer.h"

#include <fe.h>
#include <fsg_model.h>
#include <jsgf.h>
#include <pocketsphinx.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string_view>

namespace tw {

namespace {

// Sets a JSGF grammar as the named search. The library's own string call keeps the parsed
// grammar for ever, so each change of commands would leak it; here it is freed once the search
// holds its finite-state form.
int setJsgf(ps_decoder_t *ps, const char *name, const std::string &text) {
    jsgf_t *jsgf = jsgf_parse_string(text.c_str(), nullptr);
    if (!jsgf)
        return -1;
    int result = -1;
    if (jsgf_rule_t *rule = jsgf_get_public_rule(jsgf)) {
        const auto lw = static_cast<float>(cmd_ln_float_r(ps_get_config(ps), "-lw"));
        if (fsg_model_t *fsg = jsgf_build_fsg(jsgf, rule, ps_get_logmath(ps), lw)) {
            result = ps_set_fsg(ps, name, fsg);
            fsg_model_free(fsg); // the search keeps its own reference
        }
    }
    jsgf_grammar_free(jsgf);
    return result;
}

constexpr const char *Commands = "commands";

// The acoustic model's phones; each is also a word of the loop beside the commands.
constexpr const char *PhoneSet[] = {"AA", "AE", "AH", "AO", "AW", "AY", "B",  "CH", "D",  "DH",
                                    "EH", "ER", "EY", "F",  "G",  "HH", "IH", "IY", "JH", "K",
                                    "L",  "M",  "N",  "NG", "OW", "OY", "P",  "R",  "S",  "SH",
                                    "T",  "TH", "UH", "UW", "V",  "W",  "Y",  "Z",  "ZH"};

// What the loop beside the commands costs: each phone, and once more speech that is no
// command at all. Measured with synthesized voices (bench/agent/VoiceAccuracy.md). The cost per
// phone alone (1e-20 before) either rejects short commands ("joke") or lets long sentences
// through; a cheaper phone with a cost for the loop as a whole weighs long other speech
// against the commands more than short, and rejected 10 points more of it for 1 point fewer
// commands understood.
constexpr const char *GarbagePhoneWeight = "1e-16";
constexpr const char *GarbageWeight = "1e-12";

// A command followed by less of the loop than this is still the command: the loop takes the
// release of a last consonant or a breath ("joke" and "tumble" in flite's kal voice), shorter
// than any word.
constexpr int MaxGarbageFrames = 10;

// The detector's steps: 10 ms, one frame.
constexpr std::size_t Step = SpeechRecognizer::SampleRate / 100;

// Sooner than the detector: 120 ms of sound 30 dB below the utterance's loudest step and no more
// than 6 dB above the room's level (before the speech) is the end of a command's words.
// Measured: 80 ms takes commands from the start of sentences at the pause after their first
// word (kal16 clean: 96 -> 84 % rejected); 120 ms rejects as much as waiting does, and the
// command comes 70 ms sooner (median, where the room is quiet; in noise the detector decides).
constexpr int QuickQuietSteps = 12;
constexpr double QuietBelowPeak = 1e-3;
constexpr double QuietAboveFloor = 4;

// Audio kept from before the speech detector fires (it needs a few frames of speech), and the
// longest utterance taken (a person speaking on and on is cut into pieces).
constexpr std::size_t PrerollSamples = SpeechRecognizer::SampleRate / 2;
constexpr std::size_t MaxUtteranceSamples = SpeechRecognizer::SampleRate * 15;

// The speech detector calls speech over after this many frames (10 ms) of quiet; an utterance
// that is not a whole command yet ends only after this much more quiet (0.5 s in all, the
// detector's own default). Fewer than 25 frames split sentences at their pauses and let noise
// end speech early (bench/agent/VoiceAccuracy.md).
constexpr int DetectorQuietFrames = 25;
constexpr std::size_t EndQuietSamples =
    std::size_t(50 - DetectorQuietFrames) * SpeechRecognizer::SampleRate / 100;

ps_decoder_t *decoder(void *ps) {
    return static_cast<ps_decoder_t *>(ps);
}

double energy(const std::int16_t *samples, std::size_t count) {
    double sum = 0;
    for (std::size_t i = 0; i < count; ++i)
        sum += double(samples[i]) * double(samples[i]);
    return count ? sum / double(count) : 0;
}

fe_t *vad(void *fe) {
    return static_cast<fe_t *>(fe);
}

// Frames the speech detector's front end gives at most per call (it may hand back the frames it
// held from before speech was detected all at once).
constexpr int VadFrames = 64;

std::string phoneWord(const char *phone) {
    std::string w = "ph_";
    for (const char *p = phone; *p; ++p)
        w += char(*p - 'A' + 'a');
    return w;
}

// The commands beside a loop of phones, each phone at a cost, in one search: speech the commands
// explain worse than the loop does, cost included, takes the loop and is no command. A command
// followed by other words ("stop the music") takes the command and then the loop.
std::string withGarbage(const VoiceCommandGrammar &grammar) {
    std::string jsgf = std::string("#JSGF V1.0;\ngrammar tumblewick;\n") +
                       "public <heard> = /1/ <command> [<junk>] | /" + GarbageWeight +
                       "/ <junk>;\n" + grammar.commandRules() + "<junk> = (";
    bool first = true;
    for (const char *phone : PhoneSet) {
        jsgf += std::string(first ? "/" : " | /") + GarbagePhoneWeight + "/ " + phoneWord(phone);
        first = false;
    }
    jsgf += ")+;\n";
    return jsgf;
}

// Silences, noises and the search's empty steps ("(NULL)") are no words.
bool isFiller(const char *word) {
    return !word || word[0] == '<' || word[0] == '[' || word[0] == '(' || word[0] == '\0';
}

} // namespace

std::string SpeechRecognizer::defaultModelFolder() {
    if (const char *env = std::getenv("TUMBLEWICK_SPEECH_MODEL"); env && *env)
        return env;
    return "/usr/share/pocketsphinx/model/en-us";
}

SpeechRecognizer::SpeechRecognizer(const std::string &modelFolder)
    : m_pronunciations(modelFolder + "/cmudict-en-us.dict") {
    namespace fs = std::filesystem;
    const std::string acoustic = modelFolder + "/en-us";
    std::error_code ec;
    if (!fs::is_regular_file(acoustic + "/mdef", ec)) {
        m_error = "no speech recognition model in " + acoustic;
        return;
    }
    cmd_ln_t *config = cmd_ln_init(nullptr, ps_args(), TRUE, "-hmm", acoustic.c_str(), "-logfn",
                                   "/dev/null", nullptr);
    if (!config) {
        m_error = "the speech recognizer rejected its settings";
        return;
    }
    m_config = config;
    ps_decoder_t *ps = ps_init(config);
    if (!ps) {
        m_error = "the speech recognition model in " + acoustic + " cannot be loaded";
        return;
    }
    m_ps = ps;
    for (const char *phone : PhoneSet)
        ps_add_word(ps, phoneWord(phone).c_str(), phone, FALSE);
    // The speech detector is the front end's alone (it works on the sound's energy): a front end
    // of its own, with the model's settings, listens as the audio comes. A second decoder did
    // this before and held a second copy of the acoustic model; the judging decoder cannot,
    // since a decoder that has run live keeps state that spoils its whole-utterance scores.
    cmd_ln_t *shared = ps_get_config(ps);
    const long quietFrames = cmd_ln_int_r(shared, "-vad_postspeech");
    cmd_ln_set_int_r(shared, "-vad_postspeech", DetectorQuietFrames);
    m_vad = fe_init_auto_r(shared); // it takes a reference of its own
    cmd_ln_set_int_r(shared, "-vad_postspeech", quietFrames);
    if (!m_vad) {
        m_error = "the speech recognizer cannot listen for speech";
        ps_free(ps);
        m_ps = nullptr;
        return;
    }
    const auto width = std::size_t(fe_get_output_size(vad(m_vad)));
    m_cepstra.resize(std::size_t(VadFrames) * width);
    for (std::size_t i = 0; i < std::size_t(VadFrames); ++i)
        m_cepstraRows.push_back(m_cepstra.data() + i * width);
}

SpeechRecognizer::~SpeechRecognizer() {
    if (m_vad)
        fe_free(vad(m_vad));
    if (m_ps)
        ps_free(decoder(m_ps));
    if (m_config)
        cmd_ln_free_r(static_cast<cmd_ln_t *>(m_config));
}

bool SpeechRecognizer::setGrammar(const VoiceCommandGrammar &grammar) {
    if (!m_ps)
        return false;
    // Only the judging decoder knows the words, so listening goes on undisturbed.
    ps_decoder_t *ps = decoder(m_ps);
    bool ok = true;
    if (!grammar.isEmpty()) {
        std::set<std::string> fresh;
        for (const std::string &w : grammar.words())
            if (!m_added.contains(w))
                fresh.insert(w);
        for (const auto &[word, phones] : m_pronunciations.pronounce(fresh)) {
            if (ps_add_word(ps, word.c_str(), phones.c_str(), FALSE) >= 0)
                m_added.insert(word);
            else if (ps_add_word(ps, word.c_str(), Pronunciations::bySpelling(word).c_str(),
                                 FALSE) >= 0)
                m_added.insert(word);
        }
        ok = std::all_of(grammar.words().begin(), grammar.words().end(),
                         [this](const std::string &w) { return m_added.contains(w); });
        if (!ok)
            m_error = "a word of the voice commands cannot be added to the dictionary";
        else if (setJsgf(ps, Commands, withGarbage(grammar)) < 0 ||
                 ps_set_search(ps, Commands) < 0) {
            m_error = "the speech recognizer refused the voice commands' grammar";
            ok = false;
        }
    }
    if (ok) {
        m_grammar = grammar;
        m_hasGrammar = !grammar.isEmpty();
    }
    return ok;
}

void SpeechRecognizer::startLiveUtterance() {
    fe_start_utt(vad(m_vad));
    m_uttStarted = true;
}

void SpeechRecognizer::endLiveUtterance() {
    if (!m_uttStarted)
        return;
    std::int32_t frames = 0;
    fe_end_utt(vad(m_vad), m_cepstra.data(), &frames);
    m_uttStarted = false;
}

bool SpeechRecognizer::detectSpeech(const std::int16_t *samples, std::size_t count) {
    fe_t *fe = vad(m_vad);
    const std::int16_t *at = samples;
    std::size_t left = count;
    while (left > 0) {
        std::int32_t frames = VadFrames;
        const std::size_t before = left;
        if (fe_process_frames(fe, &at, &left, m_cepstraRows.data(), &frames, nullptr) < 0 ||
            (left == before && frames == 0))
            break;
    }
    return fe_get_vad_state(fe) != 0;
}

void SpeechRecognizer::begin() {
    if (!m_ps || m_listening)
        return;
    m_listening = true;
    m_inSpeech = false;
    m_quietSamples = 0;
    m_early.reset();
    m_preroll.clear();
    m_utterance.clear();
    // Each time listening starts the detector learns the room's noise afresh.
    fe_start_stream(vad(m_vad));
    startLiveUtterance();
}

SpeechRecognizer::Progress SpeechRecognizer::feed(const std::int16_t *samples, std::size_t count) {
    Progress progress;
    if (!m_ps || !m_listening)
        return progress;
    // In steps of the detector's frames, so speech that starts and ends within one piece of
    // audio is heard, and its end is seen where it happens.
    for (std::size_t at = 0; at < count; at += Step)
        step(samples + at, std::min(Step, count - at), progress);
    return progress;
}

void SpeechRecognizer::step(const std::int16_t *samples, std::size_t count, Progress &progress) {
    const bool speech = detectSpeech(samples, count);
    if (!m_inSpeech) {
        m_preroll.insert(m_preroll.end(), samples, samples + count);
        if (m_preroll.size() > PrerollSamples)
            m_preroll.erase(m_preroll.begin(),
                            m_preroll.begin() + std::ptrdiff_t(m_preroll.size() - PrerollSamples));
        if (speech) {
            m_inSpeech = true;
            progress.speechStarted = true;
            // The room's level: the middle of the preroll's steps.
            std::vector<double> levels;
            for (std::size_t at = 0; at + Step <= m_preroll.size(); at += Step)
                levels.push_back(energy(m_preroll.data() + at, Step));
            std::sort(levels.begin(), levels.end());
            m_floor = levels.empty() ? 0 : levels[levels.size() / 2];
            m_peak = 0;
            m_lowSteps = 0;
            m_triedQuick = false;
            m_utterance = m_preroll;
            m_preroll.clear();
        }
        return;
    }
    m_utterance.insert(m_utterance.end(), samples, samples + count);
    const double e = energy(samples, count);
    m_peak = std::max(m_peak, e);
    if (e < std::max(m_peak * QuietBelowPeak, m_floor * QuietAboveFloor)) {
        ++m_lowSteps;
    } else {
        m_lowSteps = 0;
        m_triedQuick = false;
    }
    // The sound fell to the room's level while the detector still waits: what was said so far
    // is decoded, and a whole command nothing goes on from is taken at once.
    if (speech && m_lowSteps >= QuickQuietSteps && !m_triedQuick) {
        m_triedQuick = true;
        Result r = recognize(m_utterance);
        if (r.target && !m_grammar.goesOn(r.heard)) {
            finishUtterance(std::move(r), progress);
            return;
        }
    }
    if (speech) {
        m_quietSamples = 0;
        m_early.reset();
    } else {
        m_quietSamples += count;
    }
    std::optional<Result> done;
    if (m_utterance.size() >= MaxUtteranceSamples) {
        done = recognize(m_utterance);
    } else if (!speech) {
        // A moment of quiet: what was said so far is decoded at once, and a whole command that
        // nothing in the grammar goes on from is taken without waiting for the rest of the
        // quiet. Anything else waits for the full pause, in case more words come.
        if (!m_early) {
            m_early = recognize(m_utterance);
            if (m_early->target && !m_grammar.goesOn(m_early->heard))
                done = m_early;
        }
        if (!done && m_quietSamples >= EndQuietSamples)
            done = m_early;
    }
    if (done)
        finishUtterance(std::move(*done), progress);
}

void SpeechRecognizer::finishUtterance(Result result, Progress &progress) {
    endLiveUtterance();
    m_inSpeech = false;
    m_quietSamples = 0;
    m_early.reset();
    progress.results.push_back(std::move(result));
    m_utterance.clear();
    startLiveUtterance();
}

std::optional<SpeechRecognizer::Result> SpeechRecognizer::end() {
    if (!m_ps || !m_listening)
        return std::nullopt;
    m_listening = false;
    endLiveUtterance();
    std::optional<Result> result;
    if (m_inSpeech)
        result = recognize(m_utterance);
    m_inSpeech = false;
    m_quietSamples = 0;
    m_early.reset();
    m_utterance.clear();
    m_preroll.clear();
    return result;
}

SpeechRecognizer::Result SpeechRecognizer::recognize(const std::vector<std::int16_t> &utterance) {
    Result result;
    if (!m_ps || !m_hasGrammar || utterance.empty())
        return result;
    ps_decoder_t *ps = decoder(m_ps);
    // Each utterance on its own: the front end's noise estimate would otherwise carry over from
    // the utterances before, and the same words would be judged differently after other ones.
    ps_start_stream(ps);
    ps_start_utt(ps);
    ps_process_raw(ps, utterance.data(), utterance.size(), FALSE, TRUE);
    ps_end_utt(ps);
    int garbage = 0; // frames of the loop
    for (ps_seg_t *seg = ps_seg_iter(ps); seg; seg = ps_seg_next(seg)) {
        const char *word = ps_seg_word(seg);
        if (isFiller(word))
            continue;
        if (std::string_view(word).starts_with("ph_")) {
            int first = 0, last = 0;
            ps_seg_frames(seg, &first, &last);
            garbage += last - first + 1;
            continue;
        }
        result.heard += (result.heard.empty() ? "" : " ") + std::string(word);
    }
    if (!result.heard.empty() && garbage < MaxGarbageFrames)
        result.target = m_grammar.match(result.heard);
    return result;
}

} // namespace tw
