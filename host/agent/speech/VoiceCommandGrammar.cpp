// SPDX-License-Identifier: GPL-3.0-or-later
#include "host/agent/speech/VoiceCommandGrammar.h"

#include <algorithm>

namespace tw {

namespace {

using Node = VoiceGrammar::Node;
using Sequence = VoiceGrammar::Sequence;

// Latin-1 letters without their accents (U+00C0 to U+00FF); "" separates.
constexpr const char *Latin1[64] = {
    "a", "a", "a", "a", "a", "a", "ae", "c", "e", "e", "e", "e", "i", "i", "i",  "i",
    "d", "n", "o", "o", "o", "o", "o",  "",  "o", "u", "u", "u", "u", "y", "th", "ss",
    "a", "a", "a", "a", "a", "a", "ae", "c", "e", "e", "e", "e", "i", "i", "i",  "i",
    "d", "n", "o", "o", "o", "o", "o",  "",  "o", "u", "u", "u", "u", "y", "th", "y"};

// Next code point of UTF-8 text; a malformed byte counts as one unknown character.
char32_t nextCodePoint(std::string_view text, std::size_t &pos) {
    // Plain char may be signed, so each byte is read as unsigned before the masks and shifts
    // below. The caller must pass pos < text.size(); each path then moves pos forward by at least
    // one, which is what ends the loop in folded().
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char b = byte(pos);
    int extra = 0;
    char32_t cp = 0;
    if (b < 0x80) {
        ++pos;
        return b;
    } else if ((b & 0xE0) == 0xC0) {
        extra = 1;
        cp = b & 0x1F;
    } else if ((b & 0xF0) == 0xE0) {
        extra = 2;
        cp = b & 0x0F;
    } else if ((b & 0xF8) == 0xF0) {
        extra = 3;
        cp = b & 0x07;
    } else {
        ++pos;
        return 0xFFFD;
    }
    // A lead byte whose continuation bytes would run past the end takes the rest of the text with
    // it, so byte() below is never asked for an index outside the text.
    if (pos + std::size_t(extra) >= text.size()) {
        pos = text.size();
        return 0xFFFD;
    }
    for (int i = 1; i <= extra; ++i) {
        const unsigned char c = byte(pos + std::size_t(i));
        // The byte that breaks the sequence is not consumed: pos stops on it and the next call
        // decodes it afresh. C3 41 thus gives U+FFFD and then "A".
        if ((c & 0xC0) != 0x80) {
            pos += std::size_t(i);
            return 0xFFFD;
        }
        // Each continuation byte adds six bits: for C3 A9, cp starts as 0x03 and becomes (0x03 <<
        // 6) | 0x29 = 0xE9, the accented e that folded() turns into "e".
        cp = (cp << 6) | (c & 0x3F);
    }
    pos += std::size_t(extra) + 1;
    return cp;
}

// A word as lowercase ASCII, with symbols said as words and separators as spaces.
std::string folded(std::string_view word) {
    // The result may hold several words: a symbol brings its own spaces, so "Q&A" becomes "q and
    // a", and whatever has no spelling here, U+FFFD included, becomes a space that splits the
    // word. tokens() cuts the result at those spaces.
    std::string out;
    std::size_t pos = 0;
    while (pos < word.size()) {
        const char32_t cp = nextCodePoint(word, pos);
        if (cp >= 'A' && cp <= 'Z')
            out += char(cp - 'A' + 'a');
        else if ((cp >= 'a' && cp <= 'z') || (cp >= '0' && cp <= '9'))
            out += char(cp);
        else if (cp == '\'' || cp == 0x2019)
            out += '\'';
        else if (cp == '&')
            out += " and ";
        else if (cp == '+')
            out += " plus ";
        else if (cp == '@')
            out += " at ";
        else if (cp == '%')
            out += " percent ";
        else if (cp >= 0xC0 && cp <= 0xFF && Latin1[cp - 0xC0][0] != '\0')
            out += Latin1[cp - 0xC0];
        else
            out += ' ';
    }
    return out;
}

// Split at ASCII white space by hand: a grammar of thousands of names splits every word, and a
// string stream costs more to make than the splitting itself.
std::vector<std::string> splitTokens(std::string_view heard) {
    const auto isSpace = [](char c) {
        return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
    };
    std::vector<std::string> out;
    std::size_t pos = 0;
    while (pos < heard.size()) {
        while (pos < heard.size() && isSpace(heard[pos]))
            ++pos;
        const std::size_t start = pos;
        while (pos < heard.size() && !isSpace(heard[pos]))
            ++pos;
        // Trailing white space leaves pos at start; without this test it would add an empty token.
        if (pos > start)
            out.emplace_back(heard.substr(start, pos - start));
    }
    return out;
}

// The JSGF expansion of a sequence; empty when it says nothing.
std::string expansion(const Sequence &sequence);

// The two overloads call each other: a group expands its alternatives as sequences, and a sequence
// expands its nodes. An empty result travels upwards, so the caller can leave the silent part out
// instead of writing empty brackets.
std::string expansion(const Node &node) {
    if (node.kind == Node::Kind::Word) {
        std::string out;
        for (const std::string &t : VoiceCommandGrammar::tokens(node.word))
            out += (out.empty() ? "" : " ") + t;
        return out;
    }
    std::vector<std::string> alternatives;
    // An optional group may be skipped from the outset. A required group becomes skippable when
    // one alternative has no tokens: the alternatives "now" and "--" give "[ now ]", not "( now
    // )".
    bool silentAlternative = node.kind == Node::Kind::Optional;
    for (const Sequence &alternative : node.alternatives) {
        std::string text = expansion(alternative);
        if (text.empty())
            silentAlternative = true;
        else
            alternatives.push_back(std::move(text));
    }
    if (alternatives.empty())
        return {};
    std::string inner;
    for (const std::string &a : alternatives)
        inner += (inner.empty() ? "" : " | ") + a;
    // "|" binds loosest in JSGF: every group keeps its own brackets.
    return silentAlternative ? "[ " + inner + " ]" : "( " + inner + " )";
}

std::string expansion(const Sequence &sequence) {
    std::string out;
    for (const Node &node : sequence) {
        const std::string text = expansion(node);
        if (!text.empty())
            out += (out.empty() ? "" : " ") + text;
    }
    return out;
}

using Positions = std::set<std::size_t>;

// A position past the heard words: they were all said and the phrase goes on.
constexpr std::size_t Beyond = std::size_t(-1);

// Declared ahead because the overload for a node calls it for each alternative, while it calls the
// node overload in turn.
Positions ends(const Sequence &sequence, const std::vector<std::string> &heard, Positions from);

// Follows all readings at once: from holds the positions in heard where this node may begin, and
// the result holds those where it may end. An empty result means that no reading fits. For "tell a
// joke" with "tell a" heard, the sets go {0}, {1}, {2}, {Beyond}.
Positions ends(const Node &node, const std::vector<std::string> &heard, const Positions &from) {
    Positions out;
    // A reading that has already used up the heard words stays so, whatever follows in the phrase.
    if (from.contains(Beyond))
        out.insert(Beyond);
    if (node.kind == Node::Kind::Word) {
        const std::vector<std::string> said = VoiceCommandGrammar::tokens(node.word);
        for (const std::size_t start : from) {
            if (start == Beyond)
                continue;
            std::size_t pos = start;
            bool ok = true;
            for (const std::string &t : said) {
                // The words heard so far agree but tokens of this word are still to come. ok stays
                // true, so Beyond is added as an end. A word without tokens never gets here and
                // passes its start on unchanged.
                if (pos == heard.size()) {
                    pos = Beyond;
                    break;
                }
                if (heard[pos] != t) {
                    ok = false;
                    break;
                }
                ++pos;
            }
            if (ok)
                out.insert(pos);
        }
        return out;
    }
    // Skipping the group leaves every start as a possible end. After "joke", a following [please]
    // gives both 1 and Beyond: the phrase is complete, yet may go on.
    if (node.kind == Node::Kind::Optional)
        out = from;
    for (const Sequence &alternative : node.alternatives)
        out.merge(ends(alternative, heard, from));
    return out;
}

Positions ends(const Sequence &sequence, const std::vector<std::string> &heard, Positions from) {
    for (const Node &node : sequence) {
        // Nothing later in the sequence can revive a phrase once no reading is left.
        if (from.empty())
            break;
        from = ends(node, heard, from);
    }
    return from;
}

} // namespace

// The grammar text, the dictionary and the matching all take their tokens from here, so a change
// in how words are split reaches all three alike.
std::vector<std::string> VoiceCommandGrammar::tokens(std::string_view word) {
    std::vector<std::string> out;
    for (std::string token : splitTokens(folded(word))) {
        // Apostrophes only inside a word ("tumble's", not "'til'").
        const std::size_t first = token.find_first_not_of('\'');
        // A token of nothing but apostrophes leaves no word behind.
        if (first == std::string::npos)
            continue;
        // For "'til", first is 1 and the last other character is at 3, so three characters are
        // kept: "til".
        token = token.substr(first, token.find_last_not_of('\'') - first + 1);
        out.push_back(std::move(token));
    }
    return out;
}

namespace {

// The tokens of every word of the sequence, groups included.
void collectTokens(const Sequence &sequence, std::vector<std::string> &out) {
    for (const Node &node : sequence) {
        if (node.kind == Node::Kind::Word) {
            for (std::string &t : VoiceCommandGrammar::tokens(node.word))
                out.push_back(std::move(t));
        } else {
            // Optional words are collected too: the recognizer can meet them, so the dictionary
            // needs them.
            for (const Sequence &alternative : node.alternatives)
                collectTokens(alternative, out);
        }
    }
}

} // namespace

void VoiceCommandGrammar::collectWords(const Sequence &sequence) {
    std::vector<std::string> said;
    collectTokens(sequence, said);
    for (std::string &t : said)
        m_words.insert(std::move(t));
}

void VoiceCommandGrammar::addCommand(const std::string &characterId, const std::string &command,
                                     const VoiceGrammar &grammar) {
    // A sequence says something exactly when one of its words has a token: its expansion is
    // then not empty. Tokenizing once serves both the test and the dictionary.
    std::vector<std::string> said;
    // A grammar that says nothing is not stored. This keeps isEmpty() meaningful and gives each
    // stored phrase a rule with something in it.
    collectTokens(grammar.sequence(), said);
    if (said.empty())
        return;
    m_phrases.push_back({{characterId, command}, grammar.sequence()});
    for (std::string &t : said)
        m_words.insert(std::move(t));
}

void VoiceCommandGrammar::addCharacterName(const std::string &characterId,
                                           const std::string &name) {
    // Each token becomes a word node of its own, all to be said in order: "Q&A" gives the nodes
    // "q", "and" and "a".
    Sequence sequence;
    for (std::string &t : tokens(name)) {
        Node word;
        word.word = std::move(t);
        sequence.push_back(std::move(word));
    }
    if (sequence.empty())
        return;
    // The empty command marks the target as the character itself.
    m_phrases.push_back({{characterId, {}}, sequence});
    collectWords(sequence);
}

std::string VoiceCommandGrammar::jsgf() const {
    if (m_phrases.empty())
        return {};
    // "public " lands in front of <command>, the first rule that commandRules() writes, so the
    // <p0>, <p1> rules after it stay private.
    return "#JSGF V1.0;\ngrammar tumblewick;\npublic " + commandRules();
}

std::string VoiceCommandGrammar::commandRules() const {
    if (m_phrases.empty())
        return {};
    // Two phrases give "<command> = <p0> | <p1>;" followed by one rule for each. The numbers are
    // places in m_phrases and mean nothing outside this text.
    std::string out = "<command> = ";
    for (std::size_t i = 0; i < m_phrases.size(); ++i)
        out += (i ? " | <p" : "<p") + std::to_string(i) + ">";
    out += ";\n";
    for (std::size_t i = 0; i < m_phrases.size(); ++i)
        out += "<p" + std::to_string(i) + "> = " + expansion(m_phrases[i].sequence) + ";\n";
    return out;
}

std::optional<VoiceCommandGrammar::Target>
VoiceCommandGrammar::match(std::string_view heard) const {
    // The heard text is only split, not folded: it must already be in the lowercase form of
    // tokens(), or the comparison in ends() fails.
    const std::vector<std::string> said = splitTokens(heard);
    // Without this, a phrase made only of optional words would match silence, since 0 would be
    // both its start and its end.
    if (said.empty())
        return std::nullopt;
    // An end at said.size() means that the phrase is complete and no heard word is left over.
    // "tell a joke now" does not match "tell a joke", whose only end is 3 and not 4.
    for (const Phrase &phrase : m_phrases)
        if (ends(phrase.sequence, said, {0}).contains(said.size()))
            return phrase.target;
    return std::nullopt;
}

bool VoiceCommandGrammar::goesOn(std::string_view heard) const {
    const std::vector<std::string> said = splitTokens(heard);
    // Independent of match(): the same words can complete one phrase and be the beginning of
    // another, or both for a phrase with an optional ending.
    return std::any_of(m_phrases.begin(), m_phrases.end(), [&](const Phrase &phrase) {
        return ends(phrase.sequence, said, {0}).contains(Beyond);
    });
}

} // namespace tw
