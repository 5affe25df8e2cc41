// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Reads the speech markup of a Speak text: "\Tag\" and "\Tag=value\" sequences that change
// how the text is said but are never shown. The result is the balloon text (every tag
// removed, white space collapsed, split into words) and the parts the synthesizer says in
// order. Every spoken byte knows which balloon word it belongs to, so the synthesizer's word
// events can move the balloon word by word. Plain C++ without Qt: the character engine and the
// fuzzer link it on its own.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tw {

// Voice character chosen by "\Chr=...\".
enum class SpeechStyle { Normal, Monotone, Whisper };

// The neutral values every tag returns to at the start of a statement and at "\Rst\".
inline constexpr int SpeechFullVolume = 65535;

struct SpeechPart {
    enum class Kind {
        Text,     // text: the words to say; words: balloon word of each byte of text
        Pause,    // value: milliseconds of silence
        Style,    // style: the voice character from here on
        Volume,   // value: 0 (silence) ... 65535 (full)
        Speed,    // value: words per minute
        Pitch,    // value: baseline pitch in hertz
        Emphasis, // the next spoken word is stressed
        Reset,    // every setting back to the voice's own
        Bookmark, // value: the mark's number, reported when speech reaches it
    };

    // Bytes [begin, end) of text that belong to balloon word `word`. A book-length text keeps
    // one of these per word rather than a number per byte.
    struct WordRun {
        std::uint32_t begin = 0;
        std::uint32_t end = 0;
        int word = -1;
    };

    Kind kind = Kind::Text;
    std::string text;
    std::vector<WordRun> words; // in order of text; bytes in none are between words
    int value = 0;
    SpeechStyle style = SpeechStyle::Normal;
    int nextWord = 0; // index of the first balloon word that starts at or after this part

    // The balloon word the byte at text[at] belongs to, or -1 (blanks, breaks, past the end).
    int wordAt(std::size_t at) const;
};

// A word of the balloon text: byte offset and byte length inside SpeechScript::balloonText.
struct BalloonWord {
    std::size_t offset = 0;
    std::size_t length = 0;
};

// What a Speak asks for: text with markup and an optional sound file that is the speech.
struct SpeechStatement {
    std::string text;
    std::string soundFile;
};

struct SpeechScript {
    std::string balloonText;               // valid UTF-8, words joined by single spaces
    std::vector<BalloonWord> balloonWords; // in order; word events index this list
    std::vector<SpeechPart> parts;         // what to say, in order
    SpeechStatement statement;             // what was said, "\Lst\" resolved: the next "last"
    bool repeated = false;                 // the statement was "\Lst\"

    // Text of balloon word i, or empty when i is out of range.
    std::string_view balloonWord(std::size_t i) const;
};

class SpeechMarkup {
public:
    // Reads a statement. last is this character's previous statement, which "\Lst\" repeats
    // (its text with every tag except bookmarks, and its sound file). Unknown and malformed
    // tags are dropped. Raises Failure(FailureNumber::LastStatementNotAlone) when "\Lst\" is not
    // alone.
    static SpeechScript parse(const SpeechStatement &statement, const SpeechStatement &last = {});
    static SpeechScript parse(std::string_view text) {
        return parse(SpeechStatement{std::string(text), {}});
    }

    // Raises as parse() would, without building the script: cheap enough for a book-length text.
    static void check(const SpeechStatement &statement);

    // Splits a Speak text at the "|" that separate alternatives (outside tags); the speaker
    // picks one at random. A text without "|" gives itself.
    static std::vector<std::string> alternatives(std::string_view text);

    // The longest single pause and the most pause time one statement may ask for, so a
    // statement can never make the synthesizer produce hours of silence.
    static constexpr int MaxPauseMs = 60'000;
    static constexpr int MaxTotalPauseMs = 600'000;
};

} // namespace tw
