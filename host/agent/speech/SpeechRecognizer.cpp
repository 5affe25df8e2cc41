// SPDX-License-Identifier: GPL-3.0-or-later
#include "host/agent/speech/SpeechRecognizer.h"

#include <cmn.h>
#include <fe.h>
#include <feat.h>
#include <fsg_model.h>
#include <jsgf.h>
#include <pocketsphinx.h>

#include <algorithm>
#include <cmath>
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

// The search runs while the words come in, so a judgment has only the last frames to do. The
// model's features are measured against the mean of the whole utterance, which is not known
// before its end: the running search takes the mean so far, starts once this many frames are
// in (the front end's frames before the speech included), and starts again over the frames so
// far when the mean has moved further than RestartDrift and the utterance has grown by a tenth
// since (so the work stays within a few times the utterance's frames). A judgment takes the
// running search's result when the whole utterance's mean is within AcceptDrift of the one it
// used, and otherwise searches the utterance as a whole. Measured (bench/agent/VoiceAccuracy.md):
// the same results as the whole-utterance search but for 4 recordings in 376; end of the words
// to the command 213 -> 142 ms (median). Without the restarts, 8 to 13 points fewer commands
// understood in noise; with a stricter acceptance, most judgments searched the whole again.
constexpr std::size_t RunningSearchFrames = 50;
constexpr double RestartDrift = 1.0;
constexpr double AcceptDrift = 1.5;
constexpr double RestartGrowth = 1.1;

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

// Runs audio through a front end, in as many calls as its output rows take; onFrames hears how
// many rows each call filled.
template <typename OnFrames>
void runFrontEnd(fe_t *fe, const std::int16_t *samples, std::size_t count,
                 std::vector<float *> &rows, OnFrames onFrames) {
    const std::int16_t *at = samples;
    std::size_t left = count;
    while (left > 0) {
        auto frames = std::int32_t(rows.size());
        const std::size_t before = left;
        if (fe_process_frames(fe, &at, &left, rows.data(), &frames, nullptr) < 0 ||
            (left == before && frames == 0))
            break;
        onFrames(frames);
    }
}

// The rows of frames stored one after another, as the decoder takes them.
std::vector<mfcc_t *> rowsOf(std::vector<mfcc_t> &frames, std::size_t width) {
    std::vector<mfcc_t *> rows;
    for (std::size_t at = 0; at < frames.size(); at += width)
        rows.push_back(frames.data() + at);
    return rows;
}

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
    // this before and held a second copy of the acoustic model. The judging front end below
    // cannot: it starts afresh with each utterance, the detector listens on.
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
    // The judging front end: the decoder's own settings. Its features go to the decoder by hand,
    // so the running search and a search of the whole utterance see the same ones, and the
    // features of an utterance are made once however often it is searched.
    m_judgeFe = fe_init_auto_r(shared);
    if (!m_judgeFe) {
        m_error = "the speech recognizer cannot listen for speech";
        ps_free(ps);
        m_ps = nullptr;
        return;
    }
    m_modelCmn = int(ps_get_feat(ps)->cmn);
    const auto width = std::size_t(fe_get_output_size(vad(m_vad)));
    m_featureWidth = width;
    m_featureSum.assign(width, 0.0);
    m_cepstra.resize(std::size_t(VadFrames) * width);
    for (std::size_t i = 0; i < std::size_t(VadFrames); ++i)
        m_cepstraRows.push_back(m_cepstra.data() + i * width);
}

SpeechRecognizer::~SpeechRecognizer() {
    if (m_judgeFe)
        fe_free(vad(m_judgeFe));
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
    // The decoder takes no new words or grammar in the middle of a search: a running search
    // ends here, and the utterance is judged as a whole with the new commands.
    if (m_search == Search::Running) {
        ps_end_utt(ps);
        m_search = Search::Done;
    }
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
    runFrontEnd(vad(m_vad), samples, count, m_cepstraRows, [](std::int32_t) {});
    return fe_get_vad_state(vad(m_vad)) != 0;
}

void SpeechRecognizer::begin() {
    if (!m_ps || m_listening)
        return;
    m_listening = true;
    m_inSpeech = false;
    m_quietSamples = 0;
    m_early.reset();
    m_preroll.clear();
    m_utteranceSamples = 0;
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
            startJudging();
            addFeatures(m_preroll.data(), m_preroll.size());
            m_utteranceSamples = m_preroll.size();
            m_preroll.clear();
            searchNewFeatures();
        }
        return;
    }
    m_utteranceSamples += count;
    addFeatures(samples, count);
    searchNewFeatures();
    const double e = energy(samples, count);
    m_peak = std::max(m_peak, e);
    if (e < std::max(m_peak * QuietBelowPeak, m_floor * QuietAboveFloor)) {
        ++m_lowSteps;
    } else {
        m_lowSteps = 0;
        m_triedQuick = false;
    }
    // The sound fell to the room's level while the detector still waits: what was said so far
    // is judged, and a whole command nothing goes on from is taken at once.
    if (speech && m_lowSteps >= QuickQuietSteps && !m_triedQuick) {
        m_triedQuick = true;
        Result r = judge();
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
    if (m_utteranceSamples >= MaxUtteranceSamples) {
        done = judge();
    } else if (!speech) {
        // A moment of quiet: what was said so far is judged at once, and a whole command that
        // nothing in the grammar goes on from is taken without waiting for the rest of the
        // quiet. Anything else waits for the full pause, in case more words come.
        if (!m_early) {
            m_early = judge();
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
    stopJudging();
    startLiveUtterance();
}

std::optional<SpeechRecognizer::Result> SpeechRecognizer::end() {
    if (!m_ps || !m_listening)
        return std::nullopt;
    m_listening = false;
    endLiveUtterance();
    std::optional<Result> result;
    if (m_inSpeech)
        result = judge();
    m_inSpeech = false;
    m_quietSamples = 0;
    m_early.reset();
    stopJudging();
    m_preroll.clear();
    return result;
}

void SpeechRecognizer::startJudging() {
    // Each utterance on its own: the front end's noise estimate and the features' mean would
    // otherwise carry over from the utterances before, and the same words would be judged
    // differently after other ones.
    fe_start_stream(vad(m_judgeFe));
    fe_start_utt(vad(m_judgeFe));
    m_features.clear();
    std::fill(m_featureSum.begin(), m_featureSum.end(), 0.0);
    m_featureFrames = 0;
    m_searched = 0;
    m_search = Search::Waiting;
    m_utteranceSamples = 0;
}

void SpeechRecognizer::stopJudging() {
    if (m_search == Search::Running)
        ps_end_utt(decoder(m_ps));
    m_search = Search::Waiting;
    m_features.clear();
    m_utteranceSamples = 0;
}

void SpeechRecognizer::addFeatures(const std::int16_t *samples, std::size_t count) {
    runFrontEnd(vad(m_judgeFe), samples, count, m_cepstraRows, [this](std::int32_t frames) {
        for (std::int32_t f = 0; f < frames; ++f) {
            const float *row = m_cepstraRows[std::size_t(f)];
            m_features.insert(m_features.end(), row, row + m_featureWidth);
            // Frames without energy do not count towards the mean, as in the model's own.
            if (row[0] < 0)
                continue;
            for (std::size_t i = 0; i < m_featureWidth; ++i)
                m_featureSum[i] += row[i];
            ++m_featureFrames;
        }
    });
}

std::vector<double> SpeechRecognizer::featureMean() const {
    std::vector<double> mean(m_featureWidth, 0);
    if (m_featureFrames)
        for (std::size_t i = 0; i < m_featureWidth; ++i)
            mean[i] = m_featureSum[i] / double(m_featureFrames);
    return mean;
}

double SpeechRecognizer::drift(const std::vector<double> &mean) const {
    double d = 0;
    for (std::size_t i = 0; i < m_featureWidth && i < mean.size() && i < m_searchMean.size(); ++i)
        d += (mean[i] - m_searchMean[i]) * (mean[i] - m_searchMean[i]);
    return std::sqrt(d);
}

void SpeechRecognizer::searchNewFeatures() {
    const std::size_t frames = m_featureWidth ? m_features.size() / m_featureWidth : 0;
    if (m_search == Search::Done || !m_hasGrammar ||
        (m_search == Search::Waiting && frames < RunningSearchFrames) || frames == m_searched)
        return;
    ps_decoder_t *ps = decoder(m_ps);
    feat_t *feat = ps_get_feat(ps);
    const std::vector<double> mean = featureMean();
    if (m_search == Search::Running && drift(mean) > RestartDrift &&
        double(frames) >= RestartGrowth * double(m_startFrames)) {
        ps_end_utt(ps);
        m_search = Search::Waiting;
    }
    if (m_search == Search::Waiting) {
        ps_start_stream(ps);
        ps_start_utt(ps);
        // The search gets its features normalized here, as the model's are over a whole
        // utterance: every frame less the mean (the decoder's own running normalization leaves
        // frames without energy as they are, and espeak-ng's words have such frames inside).
        feat->cmn = CMN_NONE;
        m_search = Search::Running;
        m_searched = 0;
        m_searchMean = mean;
        m_startFrames = frames;
    }
    std::vector<mfcc_t> normalized(m_features.begin() + std::ptrdiff_t(m_searched * m_featureWidth),
                                   m_features.end());
    for (std::size_t at = 0; at < normalized.size(); at += m_featureWidth)
        for (std::size_t i = 0; i < m_featureWidth; ++i)
            normalized[at + i] = mfcc_t(double(normalized[at + i]) - m_searchMean[i]);
    std::vector<mfcc_t *> rows = rowsOf(normalized, m_featureWidth);
    ps_process_cep(ps, rows.data(), int(rows.size()), FALSE, FALSE);
    m_searched = frames;
}

SpeechRecognizer::Result SpeechRecognizer::judge() {
    if (!m_ps || !m_hasGrammar || m_features.empty())
        return {};
    ps_decoder_t *ps = decoder(m_ps);
    if (m_search == Search::Running) {
        searchNewFeatures();
        ps_end_utt(ps);
        m_search = Search::Done;
        if (drift(featureMean()) <= AcceptDrift)
            return readResult();
    }
    // The utterance as a whole: the decoder normalizes a copy of its features itself.
    feat_t *feat = ps_get_feat(ps);
    feat->cmn = cmn_type_t(m_modelCmn);
    std::vector<mfcc_t> copy(m_features.begin(), m_features.end());
    std::vector<mfcc_t *> rows = rowsOf(copy, m_featureWidth);
    ps_start_stream(ps);
    ps_start_utt(ps);
    ps_process_cep(ps, rows.data(), int(rows.size()), FALSE, TRUE);
    ps_end_utt(ps);
    if (m_search == Search::Waiting)
        m_search = Search::Done;
    return readResult();
}

SpeechRecognizer::Result SpeechRecognizer::readResult() {
    Result result;
    ps_decoder_t *ps = decoder(m_ps);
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
