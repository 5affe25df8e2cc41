// SPDX-License-Identifier: GPL-3.0-or-later
// Voice grammars as the recognizer's JSGF, and recognized words back to their command.
#include "host/agent/speech/VoiceCommandGrammar.h"
#include "host/agent/speech/Pronunciations.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

using namespace tw;
using ::testing::ElementsAre;
using Target = VoiceCommandGrammar::Target;

namespace {

// One phrase, the rule it must become, and the distinct words of that rule in alphabetical order,
// joined by blanks.
struct JsgfCase {
    const char *grammar;
    const char *rule; // the expansion of the one phrase; empty: the command says nothing
    const char *words;
};

class GrammarToJsgf : public ::testing::TestWithParam<JsgfCase> {};

TEST_P(GrammarToJsgf, Converts) {
    const JsgfCase &c = GetParam();
    VoiceCommandGrammar g;
    g.addCommand("AgentA", "Cmd", VoiceGrammar::parse(c.grammar));
    // A phrase without a single word that can be said adds no command at all, so the grammar stays
    // empty and its text is an empty string, without even a header.
    if (*c.rule == '\0') {
        EXPECT_TRUE(g.isEmpty());
        EXPECT_EQ(g.jsgf(), "");
        return;
    }
    // With one command there is one numbered rule, p0, and the public rule refers to it. The
    // comparison is exact, so blanks and line ends count too.
    EXPECT_EQ(g.jsgf(), std::string("#JSGF V1.0;\ngrammar tumblewick;\npublic <command> = <p0>;\n"
                                    "<p0> = ") +
                            c.rule + ";\n");
    // A word used twice is listed once: "( tell [ a ] joke | joke )" gives "a joke tell".
    std::string words;
    for (const std::string &w : g.words())
        words += (words.empty() ? "" : " ") + w;
    EXPECT_EQ(words, c.words);
}

// The cases show how text is made sayable: letters become lower case, a hyphen splits a word, &
// becomes "and", an accent is dropped, and an apostrophe stays inside a word but not around it. An
// alternative that says nothing makes its group optional, so (Bob|--) becomes [ bob ].
INSTANTIATE_TEST_SUITE_P(
    Cases, GrammarToJsgf,
    ::testing::Values(JsgfCase{"(Tell [a] Joke|Joke)", "( tell [ a ] joke | joke )", "a joke tell"},
                      JsgfCase{"What time is it", "what time is it", "is it time what"},
                      JsgfCase{"((Open|Show) [the] (Notes|Note File)|Notes)",
                               "( ( open | show ) [ the ] ( notes | note file ) | notes )",
                               "file note notes open show the"},
                      JsgfCase{"Read Tumble's E-Mail!", "read tumble's e mail",
                               "e mail read tumble's"},
                      JsgfCase{"Q&A [for] Café", "q and a [ for ] cafe", "a and cafe for q"},
                      JsgfCase{"'Quoted' ... word", "quoted word", "quoted word"},
                      // A contact without a last name, and a group whose only word says nothing.
                      JsgfCase{"(Ann[])", "( ann )", "ann"},
                      JsgfCase{"Call (Bob|--)", "call [ bob ]", "bob call"},
                      JsgfCase{"(... | !!)", "", ""},
                      // Words no dictionary has still take part.
                      JsgfCase{"Start Xyzzyplex 3", "start xyzzyplex 3", "3 start xyzzyplex"}));

TEST(VoiceCommandGrammar, MatchesHeardWordsToTheFirstPhraseThatFits) {
    VoiceCommandGrammar g;
    g.addCommand("AgentA", "TellJoke", VoiceGrammar::parse("(Tell [a] Joke|Joke)"));
    g.addCommand("AgentA", "Time", VoiceGrammar::parse("What time is it"));
    g.addCommand("AgentB", "BJoke", VoiceGrammar::parse("Joke"));
    g.addCommand("AgentB", "Mail", VoiceGrammar::parse("Read Tumble's E-Mail"));
    g.addCharacterName("AgentB", "Tumble");
    g.addCharacterName("AgentA", "Dr. Wick");

    EXPECT_EQ(g.match("tell a joke"), (Target{"AgentA", "TellJoke"}));
    EXPECT_EQ(g.match("tell joke"), (Target{"AgentA", "TellJoke"}));
    EXPECT_EQ(g.match("joke"), (Target{"AgentA", "TellJoke"})) << "first added wins";
    EXPECT_EQ(g.match("read tumble's e mail"), (Target{"AgentB", "Mail"}));
    // Extra blanks between and around the words make no difference.
    EXPECT_EQ(g.match("  what  time is it "), (Target{"AgentA", "Time"}));
    EXPECT_EQ(g.match("tumble"), (Target{"AgentB", ""}));
    // The name was added as "Dr. Wick", but heard words have no capitals or full stop, so both
    // sides must be compared in the same plain form.
    EXPECT_EQ(g.match("dr wick"), (Target{"AgentA", ""}));
    // The whole phrase must fit: a beginning, a missing first word, a repeated word or half of a
    // name gives no target.
    for (const char *wrong : {"", "tell", "tell a", "a joke", "joke joke", "what time", "wick"})
        EXPECT_EQ(g.match(wrong), std::nullopt) << wrong;
}

TEST(VoiceCommandGrammar, KnowsWhenAPhraseGoesOnAfterTheWordsHeard) {
    VoiceCommandGrammar g;
    g.addCommand("AgentA", "TellJoke", VoiceGrammar::parse("Tell [a] Joke [please]"));
    g.addCommand("AgentA", "Stop", VoiceGrammar::parse("Stop"));
    g.addCommand("AgentA", "StopListening", VoiceGrammar::parse("Stop Listening"));
    g.addCommand("AgentB", "Mail", VoiceGrammar::parse("Read E-Mail"));
    g.addCharacterName("AgentB", "Tumble");
    // A phrase can be complete and still go on: "tell a joke" may be followed by "please", and
    // "stop" is also the start of another command, "stop listening". With nothing heard yet, any
    // phrase may follow.
    for (const char *open : {"", "tell", "tell a", "tell a joke", "stop", "read", "read e"})
        EXPECT_TRUE(g.goesOn(open)) << open;
    // Two reasons lead to false: the phrase is finished with no longer one beginning the same way,
    // or, as with "joke" and "stop it", no phrase starts with these words.
    for (const char *done :
         {"tell a joke please", "stop listening", "read e mail", "tumble", "joke", "stop it"})
        EXPECT_FALSE(g.goesOn(done)) << done;
}

TEST(Pronunciations, DictionaryWordsCompoundsAndSpellingForTheRest) {
    const auto dir = std::filesystem::temp_directory_path() / "tw_pronunciations_test";
    std::filesystem::create_directories(dir);
    const auto path = (dir / "small.dict").string();
    {
        std::ofstream out(path);
        // The small dictionary holds a second pronunciation, tell(2), and a line that ends in
        // \r\n. Neither may show in the results.
        out << "tell T EH L\ntell(2) T EY L\ntumble T AH M B AH L\nwick W IH K\njoke JH OW K\r\n";
    }
    Pronunciations p(path);
    const auto got = p.pronounce({"tell", "joke", "tumblewick", "zork", "3d"});
    // The plain entry is returned, not the variant marked (2).
    EXPECT_EQ(got.at("tell"), "T EH L");
    EXPECT_EQ(got.at("joke"), "JH OW K");
    // The word is not in the dictionary, but "tumble" and "wick" are, and their phones are joined
    // in that order.
    EXPECT_EQ(got.at("tumblewick"), "T AH M B AH L W IH K");
    // No entry and no parts to join, so the letters themselves are turned into phones.
    EXPECT_EQ(got.at("zork"), "Z AO R K");
    // The digit is spoken as "three" and the letter by its name, "dee".
    EXPECT_EQ(got.at("3d"), "TH R IY D");

    // A dictionary that cannot be opened is no error; each word then takes the way by spelling.
    Pronunciations missing((dir / "none.dict").string());
    EXPECT_EQ(missing.pronounce({"tell"}).at("tell"), "T EH L") << "spelled when no dictionary";
    std::filesystem::remove_all(dir);
}

TEST(Pronunciations, SpellingRulesGiveModelPhonesForAnyWord) {
    // Doubled letters sound once, the k and gh of "knight" are silent, and the final e of "make"
    // is not said but changes the vowel before it.
    EXPECT_EQ(Pronunciations::bySpelling("shannon"), "SH AE N AA N");
    EXPECT_EQ(Pronunciations::bySpelling("knight"), "N AY T");
    EXPECT_EQ(Pronunciations::bySpelling("make"), "M EY K");
    // Input without any letter still gives one phone, so the result is never an empty
    // pronunciation.
    EXPECT_EQ(Pronunciations::bySpelling("'"), "AH");
    EXPECT_EQ(Pronunciations::bySpelling(""), "AH");
}

} // namespace
