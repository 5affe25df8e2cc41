// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Voice commands with pocketsphinx: 16 kHz mono 16-bit audio in, recognized commands out.
// Plain C++, used from one thread at a time (VoiceInput runs it on a worker thread).
//
// While listening, audio goes through the speech detector of a front end as it comes: the
// start of speech is reported at once. From there the decoder searches the utterance as it
// comes in, against the command grammar with a loop of phones beside it, each phone at a
// cost, so at the end of speech only its last frames remain to do. Speech the commands explain
// worse than the loop, or only in part ("stop the music"), goes to the loop: it is heard but
// not understood, never a wrong command.

#include "host/agent/speech/Pronunciations.h"
#include "host/agent/speech/VoiceCommandGrammar.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace tw {

class SpeechRecognizer {
public:
    static constexpr int SampleRate = 16000;

    struct Result {
        std::string heard; // the grammar's best words, lowercase; may be empty
        std::optional<VoiceCommandGrammar::Target> target; // none: not understood
    };

    // What one piece of audio brought.
    struct Progress {
        bool speechStarted = false;
        std::vector<Result> results; // utterances that ended
    };

    // The model folder holds the acoustic model (en-us/) and the dictionary
    // (cmudict-en-us.dict). TUMBLEWICK_SPEECH_MODEL overrides the installed one.
    static std::string defaultModelFolder();

    explicit SpeechRecognizer(const std::string &modelFolder = defaultModelFolder());
    ~SpeechRecognizer();
    SpeechRecognizer(const SpeechRecognizer &) = delete;
    SpeechRecognizer &operator=(const SpeechRecognizer &) = delete;

    // False (see error()) when the model cannot be loaded; nothing else works then.
    bool isReady() const { return m_ps != nullptr; }
    const std::string &error() const { return m_error; }

    // Replaces what can be said. False (see error()) when the decoder refused the grammar;
    // the previous grammar stays.
    bool setGrammar(const VoiceCommandGrammar &grammar);
    bool hasGrammar() const { return m_hasGrammar; }

    // Listening begins; audio that follows is searched for utterances.
    void begin();
    Progress feed(const std::int16_t *samples, std::size_t count);
    // Listening ends: an utterance still going is decoded as it stands.
    std::optional<Result> end();
    bool isListening() const { return m_listening; }
    bool inSpeech() const { return m_inSpeech; }

    std::size_t dictionaryWords() const { return m_added.size(); }

private:
    void step(const std::int16_t *samples, std::size_t count, Progress &progress);
    void finishUtterance(Result result, Progress &progress);
    void startLiveUtterance();
    void endLiveUtterance();
    // The utterance's features from the judging front end, and the running search over them.
    void startJudging();
    void stopJudging();
    void addFeatures(const std::int16_t *samples, std::size_t count);
    void searchNewFeatures();
    Result judge(); // what was said so far
    Result readResult();
    std::vector<double> featureMean() const;
    double drift(const std::vector<double> &mean) const; // from the running search's mean
    // True while the speech detector hears speech, after these samples.
    bool detectSpeech(const std::int16_t *samples, std::size_t count);

    std::string m_error;
    void *m_config = nullptr;  // cmd_ln_t
    void *m_ps = nullptr;      // ps_decoder_t judging utterances
    void *m_vad = nullptr;     // fe_t: the speech detector, as the audio comes
    void *m_judgeFe = nullptr; // fe_t: the utterance's features, as the decoder's own are
    int m_modelCmn = 0;        // the model's mean normalization (cmn_type_t)
    std::size_t m_featureWidth = 0;
    std::vector<float> m_features;    // the utterance's, frame after frame
    std::size_t m_searched = 0;       // frames the running search has had
    std::vector<double> m_featureSum; // over the frames with energy, for the running mean
    std::size_t m_featureFrames = 0;  // frames in the sum
    std::vector<double> m_searchMean; // the running search's features are less this
    std::size_t m_startFrames = 0;    // frames in when the running search started
    // The running search waits for enough of the utterance to know its mean, runs, and ends at
    // the first judgment; judgments after that search the utterance's features as a whole.
    enum class Search { Waiting, Running, Done } m_search = Search::Waiting;
    std::vector<float> m_cepstra; // its output, not used
    std::vector<float *> m_cepstraRows;
    Pronunciations m_pronunciations;
    std::set<std::string> m_added;
    VoiceCommandGrammar m_grammar;
    bool m_hasGrammar = false;

    bool m_listening = false;
    bool m_inSpeech = false;
    bool m_uttStarted = false;
    std::vector<std::int16_t> m_preroll; // the last moments before speech
    std::size_t m_utteranceSamples = 0;  // since speech began, the preroll included
    std::size_t m_quietSamples = 0;      // since the speech detector last heard speech
    std::optional<Result> m_early;       // the utterance judged when the quiet began
    double m_floor = 0;                  // the room's level before the speech (mean square a step)
    double m_peak = 0;                   // the utterance's loudest step
    int m_lowSteps = 0;                  // steps in a row near the room's level
    bool m_triedQuick = false;           // judged since the sound fell
};

} // namespace tw
