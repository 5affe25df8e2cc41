// SPDX-License-Identifier: GPL-3.0-or-later
#include "host/agent/speech/SpeechMarkup.h"
#include "src/platform/Failure.h"
#include "tests/support/SpeechScriptText.h"

#include <gtest/gtest.h>

#include <random>

using namespace tw;

namespace {

// Balloon word of each spoken character, all text parts joined: "0 0 - 1" style.
std::string spokenWords(const SpeechScript &script) {
    std::string out;
    for (const SpeechPart &p : script.parts)
        for (std::size_t i = 0; i < p.text.size(); ++i) {
            // Continuation bytes are skipped, so the two bytes of ü give one entry.
            if ((static_cast<unsigned char>(p.text[i]) & 0xC0) == 0x80)
                continue; // one entry per character
            // wordAt is negative where a character belongs to no shown word, such as the blank
            // between two words. The indexes are joined without a separator, so the result reads
            // clearly only for texts of at most ten words.
            out += p.wordAt(i) < 0 ? "-" : std::to_string(p.wordAt(i));
        }
    return out;
}

bool validUtf8(std::string_view s) {
    for (std::size_t i = 0; i < s.size();) {
        const auto c = static_cast<unsigned char>(s[i]);
        // The lead byte gives the length of the sequence. A stray continuation byte, C0, C1 and
        // anything from F5 up give 0 and fail the check.
        const std::size_t n = c < 0x80                ? 1
                              : c >= 0xC2 && c < 0xE0 ? 2
                              : c >= 0xE0 && c < 0xF0 ? 3
                              : c >= 0xF0 && c < 0xF5 ? 4
                                                      : 0;
        // Has to come before the loop below, which would otherwise read past the end of a sequence
        // that is cut short.
        if (n == 0 || i + n > s.size())
            return false;
        for (std::size_t k = 1; k < n; ++k)
            if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80)
                return false;
        i += n;
    }
    return true;
}

// One row of the table: the name becomes part of the test's name, so it must be unique and free of
// blanks. The balloon field is the text shown, and parts is the script written out, with spoken
// text in quotes and each tag as name or name=value.
struct MarkupCase {
    const char *name;
    std::string text;
    std::string balloon;
    std::string parts;
};

class MarkupTable : public ::testing::TestWithParam<MarkupCase> {};

TEST_P(MarkupTable, BalloonAndParts) {
    const MarkupCase &c = GetParam();
    const SpeechScript script = SpeechMarkup::parse(c.text);
    EXPECT_EQ(script.balloonText, c.balloon);
    EXPECT_EQ(test::speechScriptText(script), c.parts);
    EXPECT_FALSE(script.repeated);
}

// Every backslash is doubled for C++, so four in a literal are two in the text, which stand for
// one plain backslash. Numbers too large are cut down, volume to 65535 and a pause to 60000, while
// unknown tags and malformed values vanish without a trace. A tag that never closes swallows the
// rest of the text. White space is trimmed and collapsed in the balloon only; the spoken text
// keeps one blank for each character, so " \n\t " becomes four.
INSTANTIATE_TEST_SUITE_P(
    Speech, MarkupTable,
    ::testing::Values(
        MarkupCase{"Plain", "Hello world", "Hello world", "'Hello world'"},
        MarkupCase{"Empty", "", "", ""},
        MarkupCase{"Pause", "The contents of note \\pau=100\\ 'Ideas'.",
                   "The contents of note 'Ideas'.", "'The contents of note ' pau=100 ' 'Ideas'.'"},
        MarkupCase{"Whisper", "\\chr=\"Whisper\"\\I am much better than Bob. Don't you think!",
                   "I am much better than Bob. Don't you think!",
                   "chr=Whisper 'I am much better than Bob. Don't you think!'"},
        MarkupCase{"MonotoneThenNormal", "\\Chr=\"monotone\"\\a \\CHR=\"Normal\"\\b", "a b",
                   "chr=Monotone 'a ' chr=Normal 'b'"},
        MarkupCase{"BareStyleName", "\\chr=Whisper\\a", "a", "chr=Whisper 'a'"},
        MarkupCase{"VolumeThenEmphasis", "\\vol=65535\\\\emp\\Hey! I heard that!",
                   "Hey! I heard that!", "vol=65535 emp 'Hey! I heard that!'"},
        MarkupCase{"VolumeClamped", "\\vol=99999999999999999999\\x", "x", "vol=65535 'x'"},
        MarkupCase{"SpeedPitchResetBookmark", "\\spd=200\\\\pit=120\\a\\rst\\\\mrk=5\\b", "ab",
                   "spd=200 pit=120 'a' rst mrk=5 'b'"},
        MarkupCase{"ReservedBookmark", "\\mrk=2147483646\\a\\mrk=0\\", "a", "'a'"},
        MarkupCase{"ContextKnownButSilent", "\\ctx=\"E-mail\"\\a", "a", "'a'"},
        MarkupCase{"PauseCapped", "\\pau=999999\\", "", "pau=60000"},
        MarkupCase{"TagsOnly", "\\pau=250\\\\vol=100\\", "", "pau=250 vol=100"},
        MarkupCase{"TagInsideWord", "Hel\\pau=100\\lo world", "Hello world",
                   "'Hel' pau=100 'lo world'"},
        MarkupCase{"UnknownTags", "a\\foo\\b \\bar=1\\c", "ab c", "'ab c'"},
        MarkupCase{"SpacesInTagMakeItUnknown", "\\ Rst \\x\\pau = 100\\", "x", "'x'"},
        MarkupCase{"MalformedValues",
                   "\\pau=abc\\\\pau=-5\\\\vol=\\\\emp=1\\\\chr=\"Shout\"\\\\map=\"a\"\\"
                   "\\spd=0\\x",
                   "x", "'x'"},
        MarkupCase{"UnterminatedTag", "Hello \\pau=100 world", "Hello", "'Hello '"},
        MarkupCase{"UnterminatedQuote", "Hi \\map=\"a", "Hi", "'Hi '"},
        MarkupCase{"Backslash", "C:\\\\Temp and \\\\", "C:\\Temp and \\", "'C:\\Temp and \\'"},
        MarkupCase{"WhiteSpaceCollapsed", "  Hello \n\t world  ", "Hello world",
                   "'  Hello    world  '"},
        MarkupCase{"ControlCharactersAreBlanks", std::string("a\x01\x7f") + "b", "a b", "'a  b'"},
        MarkupCase{"DoubledAmpersandShowsOne", "Tom && Jerry", "Tom & Jerry", "'Tom & Jerry'"},
        MarkupCase{"Map", "Rock \\map=\"and\"=\"&&\"\\ roll", "Rock & roll", "'Rock and roll'"},
        MarkupCase{"MapWithBackslashes", "\\map=\"a\\\\b\"=\"c\\\\d\"\\", "c\\d", "'a\\b'"},
        MarkupCase{"InvalidUtf8Replaced",
                   "a\xff"
                   "b",
                   "a\xEF\xBF\xBD"
                   "b",
                   "'a\xEF\xBF\xBD"
                   "b'"}),
    [](const ::testing::TestParamInfo<MarkupCase> &param) { return param.param.name; });

TEST(SpeechMarkup, SpokenCharactersKnowTheirBalloonWord) {
    struct Case {
        std::string text;
        std::string words;
    };
    // In the second row a pause splits "Hello" into two parts, yet all five letters keep word 0.
    // In the third, three spoken words share two shown ones: word k goes to k * 2 / 3 rounded
    // down, giving 0, 0 and 1. The mapped text in the fourth shows nothing, so its six letters and
    // the blank after it give seven dashes, and "shown" is word 0.
    const Case cases[] = {
        {"Hi  there", "00--11111"},
        {"Hel\\pau=100\\lo big world", "00000-111-22222"},
        // Three spoken words over two shown ones, spread evenly.
        {"\\map=\"one two three\"=\"1 2\"\\", "000-000-11111"},
        {"\\map=\"hidden\"=\"\"\\ shown", "-------00000"},
        {"Grüße aus München", "00000-111-2222222"},
        {"x \\emp\\y", "0-1"},
    };
    for (const Case &c : cases) {
        const SpeechScript script = SpeechMarkup::parse(c.text);
        EXPECT_EQ(spokenWords(script), c.words) << c.text;
    }
}

TEST(SpeechMarkup, BalloonWordsAreRangesOfTheBalloonText) {
    const SpeechScript script = SpeechMarkup::parse("Grüße \\emp\\aus  München!");
    ASSERT_EQ(script.balloonWords.size(), 3u);
    EXPECT_EQ(script.balloonWord(0), "Grüße");
    EXPECT_EQ(script.balloonWord(1), "aus");
    EXPECT_EQ(script.balloonWord(2), "München!");
    // An index past the last word gives an empty text instead of an error.
    EXPECT_EQ(script.balloonWord(3), "");
    // Offsets count bytes, not characters: "Grüße " has six characters but takes eight bytes,
    // since ü and ß need two each.
    EXPECT_EQ(script.balloonWords[1].offset, std::string("Grüße ").size());
}

TEST(SpeechMarkup, ZeroWidthSpaceBreaksWordsWithoutShowingASpace) {
    const std::string zwsp = "\xE2\x80\x8B";
    const SpeechScript script = SpeechMarkup::parse("日本" + zwsp + "語 です");
    // The zero-width space ends the first word and the plain blank the second, which makes three.
    // The zero-width space stays in the balloon text, but belongs to no word.
    ASSERT_EQ(script.balloonWords.size(), 3u);
    EXPECT_EQ(script.balloonText, "日本" + zwsp + "語 です");
    EXPECT_EQ(script.balloonWord(1), "語");
}

TEST(SpeechMarkup, BookmarkKnowsTheWordAfterIt) {
    const SpeechScript script = SpeechMarkup::parse("one \\mrk=7\\two three");
    ASSERT_EQ(test::speechScriptText(script), "'one ' mrk=7 'two three'");
    // Part 0 is 'one ' and part 1 the bookmark, so the word that follows it is "two", with index
    // 1.
    EXPECT_EQ(script.parts[1].nextWord, 1);
}

TEST(SpeechMarkup, RepeatSaysTheLastStatementWithoutItsBookmarks) {
    const SpeechStatement last{"\\pau=100\\Hi \\mrk=3\\there", "greeting.wav"};
    // The tag counts as standing alone in either case and with white space around it.
    for (const char *text : {"\\lst\\", "  \\LST\\\n"}) {
        const SpeechScript script = SpeechMarkup::parse({text, ""}, last);
        EXPECT_TRUE(script.repeated);
        EXPECT_EQ(script.balloonText, "Hi there");
        // With the bookmark gone, the text on both sides of it joins into one part, while the
        // pause is kept.
        EXPECT_EQ(test::speechScriptText(script), "pau=100 'Hi there'");
        EXPECT_EQ(script.statement.text, last.text);
        EXPECT_EQ(script.statement.soundFile, "greeting.wav");
    }
}

TEST(SpeechMarkup, RepeatWithNothingSaidBeforeSaysNothing) {
    // No last statement is passed, so there is nothing to repeat; the tag is still recognised and
    // no failure is raised.
    const SpeechScript script = SpeechMarkup::parse(SpeechStatement{"\\lst\\", ""});
    EXPECT_TRUE(script.repeated);
    EXPECT_EQ(script.balloonText, "");
    EXPECT_TRUE(script.parts.empty());
}

TEST(SpeechMarkup, RepeatedStatementDoesNotRepeatAgain) {
    // A stored statement that itself holds the tag is read as text without it.
    const SpeechScript script = SpeechMarkup::parse({"\\lst\\", ""}, {"\\lst\\ again", ""});
    // The inner tag drops out and leaves " again", which the balloon shows trimmed.
    EXPECT_EQ(script.balloonText, "again");
}

TEST(SpeechMarkup, RepeatMustBeAlone) {
    // Three kinds of company are refused: other text, another tag, and a sound file given next to
    // the tag.
    const SpeechStatement cases[] = {
        {"Again: \\lst\\", ""},
        {"\\lst\\\\pau=10\\", ""},
        {"\\lst\\", "sound.wav"},
    };
    for (const SpeechStatement &s : cases) {
        try {
            SpeechMarkup::parse(s, {"before", ""});
            ADD_FAILURE() << s.text << " was accepted";
        } catch (const Failure &f) {
            EXPECT_EQ(f.number(), FailureNumber::LastStatementNotAlone);
            EXPECT_NE(f.description().find("alone"), std::string::npos);
        }
        // The check made before a Speak is queued refuses the same statements.
        EXPECT_THROW(SpeechMarkup::check(s), Failure) << s.text;
    }
    // A lone tag passes, and so does a statement without it. The last one has an odd tag and an
    // open one, which shows that check objects to the repeat rule and not to sloppy markup.
    for (const SpeechStatement &fine :
         {SpeechStatement{" \\Lst\\ ", ""}, SpeechStatement{"Hello \\pau=10\\ there", "a.wav"},
          SpeechStatement{"Odd \\Foo=\\ tags \\", ""}})
        EXPECT_NO_THROW(SpeechMarkup::check(fine)) << fine.text;
}

TEST(SpeechMarkup, Alternatives) {
    using V = std::vector<std::string>;
    EXPECT_EQ(SpeechMarkup::alternatives("Hi|Hello|Hey"), (V{"Hi", "Hello", "Hey"}));
    EXPECT_EQ(SpeechMarkup::alternatives("no bar"), (V{"no bar"}));
    // An empty text still gives one alternative, so the result is not an empty list.
    EXPECT_EQ(SpeechMarkup::alternatives(""), (V{""}));
    EXPECT_EQ(SpeechMarkup::alternatives("a||b"), (V{"a", "", "b"}));
    // A bar inside a tag's quotes does not split. The pieces keep their markup as written, ready
    // to be parsed later.
    EXPECT_EQ(SpeechMarkup::alternatives("\\map=\"x|y\"=\"z\"\\|b"),
              (V{"\\map=\"x|y\"=\"z\"\\", "b"}));
    // A doubled backslash is a plain character and opens no tag, so the bar after it does split.
    EXPECT_EQ(SpeechMarkup::alternatives("a\\\\|b"), (V{"a\\\\", "b"}));
    // Here the tag is never closed, so the bar counts as part of it and the text stays whole.
    EXPECT_EQ(SpeechMarkup::alternatives("a \\pau=1|b"), (V{"a \\pau=1|b"}));
}

// Any input gives valid UTF-8 balloon text, in-range words and tables that match their text.
TEST(SpeechMarkup, ArbitraryInputKeepsItsShape) {
    // The fixed seed gives the same texts on every run, so a failure can be repeated.
    std::mt19937 random(20240611);
    // Fragments of markup instead of random bytes, so that whole tags, half tags and open quotes
    // turn up often. Among them are a byte that UTF-8 never uses, the first two bytes of a
    // zero-width space, and a NUL.
    const std::vector<std::string> pieces = {"\\",
                                             "\\\\",
                                             "\"",
                                             "=",
                                             "pau",
                                             "map",
                                             "lst",
                                             "emp",
                                             "Chr",
                                             "vol=",
                                             "65535",
                                             "|",
                                             " ",
                                             "\t",
                                             "&&",
                                             "word",
                                             "ü",
                                             "\xE2\x80\x8B",
                                             "\xff",
                                             "\xE2\x80",
                                             std::string(1, '\0'),
                                             "\\rst\\",
                                             "\\map=\"a b\"=\"c\"\\",
                                             "\\pau=99999999999999999999\\",
                                             "\\mrk=1\\"};
    for (int round = 0; round < 3000; ++round) {
        std::string text;
        // Between 0 and 23 pieces, so the empty text comes up as well.
        const int n = static_cast<int>(random() % 24);
        for (int i = 0; i < n; ++i)
            text += pieces[random() % pieces.size()];
        SpeechScript script;
        try {
            script = SpeechMarkup::parse({text, ""}, {"before \\lst\\", ""});
        } catch (const Failure &f) {
            // Odd markup alone must not raise a failure; the one allowed is a repeat tag with
            // something beside it.
            EXPECT_EQ(f.number(), FailureNumber::LastStatementNotAlone);
            continue;
        }
        ASSERT_TRUE(validUtf8(script.balloonText)) << text;
        std::size_t end = 0;
        for (const BalloonWord &w : script.balloonWords) {
            ASSERT_GT(w.length, 0u);
            // Each word starts at or after the end of the one before, so the words are in order
            // and do not overlap.
            ASSERT_GE(w.offset, end);
            end = w.offset + w.length;
            ASSERT_LE(end, script.balloonText.size());
        }
        int pauseMs = 0;
        for (const SpeechPart &p : script.parts) {
            ASSERT_TRUE(validUtf8(p.text));
            // Runs count from the start of their own part, so this begins again at 0 for each.
            // Gaps between runs are fine; they are the characters without a word.
            std::uint32_t runEnd = 0;
            for (const SpeechPart::WordRun &run : p.words) {
                ASSERT_TRUE(run.begin >= runEnd && run.begin < run.end && run.end <= p.text.size());
                ASSERT_TRUE(run.word >= 0 &&
                            run.word < static_cast<int>(script.balloonWords.size()));
                runEnd = run.end;
            }
            pauseMs += p.kind == SpeechPart::Kind::Pause ? p.value : 0;
        }
        // The limit is on the sum over all parts. A single pause is capped at 60000 by itself, but
        // several in one text could add up to far more.
        ASSERT_LE(pauseMs, SpeechMarkup::MaxTotalPauseMs);
    }
}

} // namespace
