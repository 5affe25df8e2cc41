// SPDX-License-Identifier: GPL-3.0-or-later
// The recognizer on speech synthesized by flite (recognized far more reliably than espeak-ng's):
// commands come back as their command, other speech as nothing.
#include "host/agent/speech/SpeechRecognizer.h"
#include "tests/support/SpawnAndWave.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <map>

using namespace tw;
using Target = VoiceCommandGrammar::Target;

namespace {

using test::runProgram;

// The answer is the shell's exit status: `command -v` succeeds when it finds the program, and its
// printed path is thrown away. The name is handed over as the script's $0 and not pasted into the
// script text, so blanks or quotes in it are not parsed by the shell.
bool onPath(const std::string &program) {
    return runProgram({"sh", "-c", "command -v \"$0\" >/dev/null", program});
}

// The recognizer and the folder are static, so they are made once per process and shared by its
// cases. SetUp sets the same grammar before each case; without that, a case that sets another
// grammar would leave it behind for the next one. A case usually makes audio with say(), plays it
// through listen() and checks the collected results.
class Recognizer : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // An early return here fails nothing. It leaves recognizer null or dir empty, and SetUp
        // turns either state into a skip.
        if (!onPath("flite") || !onPath("sox"))
            return;
        recognizer = new SpeechRecognizer();
        if (!recognizer->isReady())
            return;
        // One folder per process: ctest runs the cases of this suite side by side.
        std::string pattern =
            (std::filesystem::temp_directory_path() / "tw_recognizer_test_XXXXXX").string();
        // mkdtemp writes the chosen name over the X's of its argument, so it needs the string's
        // own writable buffer. dir is set only after the folder exists, which makes a non-empty
        // dir the sign of a complete set-up.
        if (!mkdtemp(pattern.data()))
            return;
        dir = pattern;
    }
    static void TearDownTestSuite() {
        delete recognizer;
        recognizer = nullptr;
        // An empty dir means no folder was made, so there is nothing to remove.
        if (!dir.empty())
            std::filesystem::remove_all(dir);
    }
    void SetUp() override {
        // The null check has to come first: recognizer stays null when flite or sox is absent.
        if (!recognizer || !recognizer->isReady() || dir.empty())
            GTEST_SKIP() << "needs flite, sox and the pocketsphinx en-us model";
        VoiceCommandGrammar g;
        // This rule accepts "tell a joke", "tell joke" and "joke" alone. Other cases rely on the
        // exact phrases here: "read my mail" and "stop the music" share words with ReadNotes and
        // Stop but fit neither.
        g.addCommand("AgentA", "TellJoke", VoiceGrammar::parse("(Tell [a] Joke|Joke)"));
        g.addCommand("AgentA", "TimeNow", VoiceGrammar::parse("What time is it"));
        g.addCommand("AgentB", "ReadNotes", VoiceGrammar::parse("Read [my] Notes"));
        g.addCommand("AgentA", "Stop", VoiceGrammar::parse("Stop"));
        // A name spoken alone gives a target with the character and an empty command.
        g.addCharacterName("AgentB", "Tumble");
        ASSERT_TRUE(recognizer->setGrammar(g)) << recognizer->error();
    }

    // 16 kHz mono 16-bit speech of text in flite's voice.
    static std::vector<std::int16_t> say(const std::string &text, const std::string &voice) {
        // Voice and text hash together name the files, so one text in two voices gets two files
        // and the text's blanks never reach the path. Repeating a pair writes the same files
        // again.
        const std::string name =
            (dir / (voice + "_" + std::to_string(std::hash<std::string>{}(text)))).string();
        // -R: sox dithers with a fresh random seed otherwise, so each run would hear other audio.
        if (!runProgram({"flite", "-voice", voice, "-t", text, "-o", name + ".raw.wav"}) ||
            !runProgram({"sox", "-R", name + ".raw.wav", "-r", "16000", "-c", "1", "-b", "16",
                         name + ".wav"}))
            return {};
        // The samples come from sox's output, not from flite's raw file. A failed program gives an
        // empty vector instead, which a case can assert on before listening.
        return test::readWaveSamples(name + ".wav");
    }

    // Listening as the key does: silence, the speech, silence, in 100 ms pieces.
    static std::vector<SpeechRecognizer::Result>
    listen(const std::vector<std::int16_t> &speech, bool &speechStarted, std::size_t piece = 1600) {
        // Half a second of zeros goes before the speech and a full second after it. The silence
        // behind lets the recognizer notice the end of the utterance while it is still being fed.
        std::vector<std::int16_t> audio(SpeechRecognizer::SampleRate / 2, 0);
        audio.insert(audio.end(), speech.begin(), speech.end());
        audio.resize(audio.size() + SpeechRecognizer::SampleRate, 0);
        std::vector<SpeechRecognizer::Result> results;
        recognizer->begin();
        // The last piece may be shorter than the others. With 20000 samples of speech the audio
        // has 8000 + 20000 + 16000 = 44000 samples: 27 pieces of 1600 and one of 800.
        for (std::size_t at = 0; at < audio.size(); at += piece) {
            auto progress = recognizer->feed(audio.data() + at,
                                             std::min<std::size_t>(piece, audio.size() - at));
            // The flag is only ever raised here, never cleared, so the caller must set it to false
            // before the first call.
            speechStarted = speechStarted || progress.speechStarted;
            for (auto &r : progress.results)
                results.push_back(std::move(r));
        }
        // An utterance still open when the audio runs out comes from end(). Adding it to the same
        // list lets the cases ignore which call delivered it.
        if (auto last = recognizer->end())
            results.push_back(std::move(*last));
        return results;
    }

    static inline SpeechRecognizer *recognizer = nullptr;
    static inline std::filesystem::path dir;
};

TEST_F(Recognizer, SpokenCommandsAndNamesBecomeTheirTargets) {
    // Text and voice form the key together, so "tell a joke" can stand here once for each of two
    // voices.
    const std::map<std::pair<std::string, std::string>, Target> cases = {
        {{"tell a joke", "kal"}, {"AgentA", "TellJoke"}},
        {{"tell a joke", "slt"}, {"AgentA", "TellJoke"}},
        {{"joke", "kal"}, {"AgentA", "TellJoke"}},
        {{"what time is it", "kal"}, {"AgentA", "TimeNow"}},
        {{"read my notes", "rms"}, {"AgentB", "ReadNotes"}},
        {{"tumble", "kal"}, {"AgentB", ""}},
        {{"stop", "slt"}, {"AgentA", "Stop"}},
    };
    for (const auto &[spoken, target] : cases) {
        const auto speech = say(spoken.first, spoken.second);
        ASSERT_FALSE(speech.empty()) << spoken.first;
        bool started = false;
        const auto results = listen(speech, started);
        EXPECT_TRUE(started) << spoken.first;
        // One utterance must give one result: a phrase split in two, or reported by both feed()
        // and end(), fails here. The assertion also has to precede the use of results[0].
        ASSERT_EQ(results.size(), 1u) << spoken.first;
        EXPECT_EQ(results[0].target, target)
            << spoken.first << " (" << spoken.second << ") heard as \"" << results[0].heard << "\"";
    }
}

TEST_F(Recognizer, OtherSpeechIsHeardButNeverTakenForACommand) {
    // Sentences that begin with a command or share its words are no command either.
    for (const char *spoken : {"the weather is nice today in paris", "open the address book",
                               "hello there", "read my mail", "stop the music", "tell a story"}) {
        const auto speech = say(spoken, "kal");
        ASSERT_FALSE(speech.empty()) << spoken;
        bool started = false;
        const auto results = listen(speech, started);
        EXPECT_TRUE(started) << spoken;
        // The number of results is left open, none included; what counts is that no result carries
        // a target.
        for (const auto &r : results)
            EXPECT_EQ(r.target, std::nullopt) << spoken << " taken as \"" << r.heard << "\"";
    }
}

TEST_F(Recognizer, AnUtteranceIsJudgedTheSameWhateverCameBeforeItAndInWhateverPieces) {
    // The search runs while the words come in (long ones) or once at their end (short ones);
    // neither may depend on how the audio is cut or on the utterances before.
    const auto sentence = say("the weather is nice today in paris", "kal");
    ASSERT_FALSE(sentence.empty());
    for (const char *spoken : {"what time is it", "joke", "tell a story"}) {
        const auto speech = say(spoken, "kal");
        ASSERT_FALSE(speech.empty()) << spoken;
        bool started = false;
        // This first pass, in pieces of 1600, is the reference that the later passes are compared
        // with.
        const auto first = listen(speech, started);
        ASSERT_EQ(first.size(), 1u) << spoken;
        // The result is dropped on purpose: the long sentence is played only to leave its traces
        // in the recognizer before the phrase is heard again.
        listen(sentence, started);
        // At 16 kHz these are pieces of 100 ms, 10 ms and about 77 ms. The last does not line up
        // with the other two, so the cuts fall at other places in the words.
        for (const std::size_t piece : {std::size_t(1600), std::size_t(160), std::size_t(1234)}) {
            const auto again = listen(speech, started, piece);
            ASSERT_EQ(again.size(), 1u) << spoken << " in pieces of " << piece;
            EXPECT_EQ(again[0].heard, first[0].heard) << spoken << " in pieces of " << piece;
            EXPECT_EQ(again[0].target, first[0].target) << spoken << " in pieces of " << piece;
        }
    }
}

TEST_F(Recognizer, SilenceGivesNothingAndAnUtteranceCutShortByTheEndIsStillJudged) {
    bool started = false;
    EXPECT_TRUE(
        listen(std::vector<std::int16_t>(SpeechRecognizer::SampleRate, 0), started).empty());
    EXPECT_FALSE(started);

    const auto speech = say("what time is it", "kal");
    recognizer->begin();
    // No silence follows the speech this time, so the utterance is still open after feed() and
    // only end() can close it.
    std::vector<std::int16_t> audio(SpeechRecognizer::SampleRate / 4, 0);
    // The key's time-out comes while the words are still being said.
    audio.insert(audio.end(), speech.begin(),
                 speech.begin() + std::ptrdiff_t(speech.size() * 2 / 3));
    const auto progress = recognizer->feed(audio.data(), audio.size());
    EXPECT_TRUE(progress.results.empty());
    const auto result = recognizer->end();
    // Only the presence of a result is required, not its target, because the last third of the
    // phrase was never fed.
    ASSERT_TRUE(result.has_value()) << "the key's time-out ends the utterance";
    EXPECT_FALSE(recognizer->isListening());
}

TEST_F(Recognizer, NewCommandsWhileTheWordsComeInJudgeTheUtteranceWithThem) {
    const auto speech = say("what time is it", "kal");
    ASSERT_FALSE(speech.empty());
    std::vector<std::int16_t> audio(SpeechRecognizer::SampleRate / 2, 0);
    audio.insert(audio.end(), speech.begin(), speech.end());
    audio.resize(audio.size() + SpeechRecognizer::SampleRate, 0);
    // Halfway through the words the search is running; the character taking input changes.
    const std::size_t half = SpeechRecognizer::SampleRate / 2 + speech.size() / 2;
    recognizer->begin();
    // A result at this point would mean the utterance had already been judged with the old
    // grammar, and the change below would test nothing.
    ASSERT_TRUE(recognizer->feed(audio.data(), half).results.empty());
    VoiceCommandGrammar g;
    // The same words now belong to another character and command, so the target tells which
    // grammar judged them: AgentA's TimeNow for the old one, AgentB's Clock for this one.
    g.addCommand("AgentB", "Clock", VoiceGrammar::parse("What time is it"));
    g.addCommand("AgentB", "Stop", VoiceGrammar::parse("Stop"));
    ASSERT_TRUE(recognizer->setGrammar(g)) << recognizer->error();
    // The second feed starts at the very sample where the first stopped, so changing the grammar
    // neither drops nor repeats sound.
    auto results = recognizer->feed(audio.data() + half, audio.size() - half).results;
    if (auto last = recognizer->end())
        results.push_back(std::move(*last));
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(results[0].target, (Target{"AgentB", "Clock"})) << results[0].heard;
}

// This case does without the fixture, so it runs even where flite, sox or the model is not
// installed.
TEST(RecognizerWithoutModel, IsNotReadyAndSaysWhy) {
    SpeechRecognizer r("/nonexistent/model");
    EXPECT_FALSE(r.isReady());
    EXPECT_NE(r.error().find("/nonexistent/model"), std::string::npos) << r.error();
    VoiceCommandGrammar g;
    g.addCommand("AgentA", "Joke", VoiceGrammar::parse("Joke"));
    EXPECT_FALSE(r.setGrammar(g));
    // The usual order of begin, feed and end must work without a model too, giving no results, so
    // a caller need not check isReady() around each call.
    r.begin();
    const std::int16_t samples[4] = {};
    EXPECT_TRUE(r.feed(samples, 4).results.empty());
    EXPECT_EQ(r.end(), std::nullopt);
}

} // namespace
