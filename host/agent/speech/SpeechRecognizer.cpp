// SPDX-License-Identifier: GPL-3.0-or-later
#include "host/agent/speech/SpeechRecognizer.h"

#include <fe.h>
#include <fsg_model.h>
#include <jsgf.h>
#include <pocketsphinx.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>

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
constexpr const char *Phones = "phones";

// The acoustic model's phones; each is also a word of the free phone loop.
constexpr const char *PhoneSet[] = {"AA", "AE", "AH", "AO", "AW", "AY", "B",  "CH", "D",  "DH",
                                    "EH", "ER", "EY", "F",  "G",  "HH", "IH", "IY", "JH", "K",
                                    "L",  "M",  "N",  "NG", "OW", "OY", "P",  "R",  "S",  "SH",
                                    "T",  "TH", "UH", "UW", "V",  "W",  "Y",  "Z",  "ZH"};

// Measured with synthesized voices: commands said as written fit at -7.8 per frame or better,
// other sentences and near misses ("tell a story" for "tell a joke") at -10 or worse on the
// whole or on their longest word.
constexpr double MinFit = -8.0;
constexpr double MinWordFit = -8.0;
constexpr int LongWordFrames = 20;

// Audio kept from before the speech detector fires (it needs a few frames of speech), and the
// longest utterance taken (a person speaking on and on is cut into pieces).
constexpr std::size_t PrerollSamples = SpeechRecognizer::SampleRate / 2;
constexpr std::size_t MaxUtteranceSamples = SpeechRecognizer::SampleRate * 15;

ps_decoder_t *decoder(void *ps) {
    return static_cast<ps_decoder_t *>(ps);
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

bool isFiller(const char *word) {
    return !word || word[0] == '<' || word[0] == '[' || word[0] == '\0';
}

} // namespace

struct SpeechRecognizer::Decoded {
    std::string hypothesis;
    struct Word {
        std::string word;
        int first = 0;
        int last = 0;
        double acoustic = 0;
    };
    std::vector<Word> words;
    std::vector<double> perFrame; // acoustic score spread over each segment's frames
};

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
    std::string loop = "#JSGF V1.0;\ngrammar phones;\npublic <loop> = <phone>+;\n<phone> = ";
    bool first = true;
    for (const char *phone : PhoneSet) {
        loop += (first ? "" : " | ") + phoneWord(phone);
        first = false;
    }
    loop += ";\n";
    ps_decoder_t *ps = ps_init(config);
    if (!ps) {
        m_error = "the speech recognition model in " + acoustic + " cannot be loaded";
        return;
    }
    m_ps = ps;
    for (const char *phone : PhoneSet)
        ps_add_word(ps, phoneWord(phone).c_str(), phone, FALSE);
    if (setJsgf(ps, Phones, loop) < 0 || ps_set_search(ps, Phones) < 0) {
        m_error = "the speech recognizer cannot compare with free speech";
        ps_free(ps);
        m_ps = nullptr;
        return;
    }
    // The speech detector is the front end's alone (it works on the sound's energy): a front end
    // of its own, with the model's settings, listens as the audio comes. A second decoder did
    // this before and held a second copy of the acoustic model; the judging decoder cannot,
    // since a decoder that has run live keeps state that spoils its whole-utterance scores.
    m_vad = fe_init_auto_r(cmd_ln_retain(ps_get_config(ps)));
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
        else if (setJsgf(ps, Commands, grammar.jsgf()) < 0) {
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
    m_preroll.clear();
    m_utterance.clear();
    startLiveUtterance();
}

SpeechRecognizer::Progress SpeechRecognizer::feed(const std::int16_t *samples, std::size_t count) {
    Progress progress;
    if (!m_ps || !m_listening || count == 0)
        return progress;
    const bool speech = detectSpeech(samples, count);
    if (!m_inSpeech) {
        m_preroll.insert(m_preroll.end(), samples, samples + count);
        if (m_preroll.size() > PrerollSamples)
            m_preroll.erase(m_preroll.begin(),
                            m_preroll.begin() + std::ptrdiff_t(m_preroll.size() - PrerollSamples));
        if (speech) {
            m_inSpeech = true;
            progress.speechStarted = true;
            m_utterance = m_preroll;
            m_preroll.clear();
        }
        return progress;
    }
    m_utterance.insert(m_utterance.end(), samples, samples + count);
    if (!speech || m_utterance.size() >= MaxUtteranceSamples) {
        endLiveUtterance();
        m_inSpeech = false;
        progress.results.push_back(recognize(m_utterance));
        m_utterance.clear();
        startLiveUtterance();
    }
    return progress;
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
    m_utterance.clear();
    m_preroll.clear();
    return result;
}

SpeechRecognizer::Decoded SpeechRecognizer::decode(const char *search,
                                                   const std::vector<std::int16_t> &audio) {
    Decoded d;
    ps_decoder_t *ps = decoder(m_ps);
    ps_set_search(ps, search);
    ps_start_utt(ps);
    ps_process_raw(ps, audio.data(), audio.size(), FALSE, TRUE);
    ps_end_utt(ps);
    std::int32_t score = 0;
    if (const char *hyp = ps_get_hyp(ps, &score))
        d.hypothesis = hyp;
    d.perFrame.assign(std::size_t(std::max(ps_get_n_frames(ps), 0)) + 1, 0.0);
    for (ps_seg_t *seg = ps_seg_iter(ps); seg; seg = ps_seg_next(seg)) {
        Decoded::Word w;
        ps_seg_frames(seg, &w.first, &w.last);
        std::int32_t acoustic = 0, language = 0, backoff = 0;
        ps_seg_prob(seg, &acoustic, &language, &backoff);
        w.acoustic = acoustic;
        const int frames = std::max(w.last - w.first + 1, 1);
        for (int f = std::max(w.first, 0); f <= w.last && std::size_t(f) < d.perFrame.size(); ++f)
            d.perFrame[std::size_t(f)] = double(acoustic) / frames;
        const char *word = ps_seg_word(seg);
        if (!isFiller(word)) {
            w.word = word;
            d.words.push_back(std::move(w));
        }
    }
    return d;
}

SpeechRecognizer::Result SpeechRecognizer::recognize(const std::vector<std::int16_t> &utterance) {
    Result result;
    if (!m_ps || !m_hasGrammar || utterance.empty())
        return result;
    const Decoded said = decode(Commands, utterance);
    result.heard = said.hypothesis;
    if (said.words.empty())
        return result;
    const Decoded free = decode(Phones, utterance);
    double total = 0;
    int frames = 0;
    double worst = 0;
    bool anyLong = false;
    for (const Decoded::Word &w : said.words) {
        double baseline = 0;
        for (int f = std::max(w.first, 0); f <= w.last && std::size_t(f) < free.perFrame.size();
             ++f)
            baseline += free.perFrame[std::size_t(f)];
        const int n = std::max(w.last - w.first + 1, 1);
        total += w.acoustic - baseline;
        frames += n;
        const double fit = (w.acoustic - baseline) / n;
        if (n >= LongWordFrames && (!anyLong || fit < worst)) {
            worst = fit;
            anyLong = true;
        }
    }
    result.fit = total / std::max(frames, 1);
    result.worstWordFit = anyLong ? worst : result.fit;
    if (result.fit >= MinFit && result.worstWordFit >= MinWordFit)
        result.target = m_grammar.match(result.heard);
    return result;
}

} // namespace tw
