// SPDX-License-Identifier: GPL-3.0-or-later
#include "host/agent/engine/VoiceGrammar.h"

#include "src/platform/Failure.h"

#include <algorithm>
#include <set>

namespace tw {

namespace {

// Turns grammar text into a tree, and the tree into the phrases it allows. A recursive descent
// parser walks the text once with a single position: items() collects words and groups until a
// closer, a bar or the end, and its caller decides whether that stop is legal. Errors leave the
// parser as an internal exception, which problem() hands back as text and parse() turns into a
// Failure. phrases() expands the stored tree depth first, under a limit, because optional words
// multiply the results.
bool isSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

bool isSyntax(char c) {
    return c == '[' || c == ']' || c == '(' || c == ')' || c == '|';
}

// Deep enough for any grammar a person writes, shallow enough for the stack.
constexpr int MaxDepth = 64;

struct GrammarError {
    std::string what;
};

// Holds a view, not a copy, so the text must outlive the parser. The position only moves forward:
// one object parses one text.
class Parser {
public:
    explicit Parser(std::string_view text) : m_text(text) {}

    VoiceGrammar::Sequence grammar() {
        VoiceGrammar::Sequence sequence = items(0);
        // items() stops early only at a closer or a bar, and here no group is open to claim it: "a
        // ] b" fails at character 3.
        if (m_pos < m_text.size()) {
            const char c = m_text[m_pos];
            if (c == '|')
                fail("the \"|\" " + at(m_pos) + " is not inside parentheses");
            fail("the \"" + std::string(1, c) + "\" " + at(m_pos) + " closes nothing");
        }
        if (sequence.empty())
            fail("it has no words");
        return sequence;
    }

private:
    // Items up to the next character that ends a sequence (a closer, a bar) or the end.
    VoiceGrammar::Sequence items(int depth) {
        // The top level is depth 0 and each group adds one, so 64 nested groups pass and the 65th
        // is refused.
        if (depth > MaxDepth)
            fail("its groups are nested too deeply");
        VoiceGrammar::Sequence out;
        while (m_pos < m_text.size()) {
            const char c = m_text[m_pos];
            if (isSpace(c)) {
                ++m_pos;
            } else if (c == '[') {
                out.push_back(group(depth, ']'));
            } else if (c == '(') {
                out.push_back(group(depth, ')'));
            } else if (isSyntax(c)) {
                // Left unconsumed: group() or grammar() reads this character to tell a proper end
                // from a stray one.
                break;
            } else {
                const std::size_t start = m_pos;
                while (m_pos < m_text.size() && !isSpace(m_text[m_pos]) && !isSyntax(m_text[m_pos]))
                    ++m_pos;
                VoiceGrammar::Node word;
                word.word = std::string(m_text.substr(start, m_pos - start));
                out.push_back(std::move(word));
            }
        }
        return out;
    }

    VoiceGrammar::Node group(int depth, char closer) {
        // The opener's position is kept so that errors can point back to it, even when the trouble
        // only shows at the end of the text.
        const std::size_t open = m_pos++;
        const std::string opener(1, m_text[open]);
        VoiceGrammar::Node node;
        node.kind = closer == ']' ? VoiceGrammar::Node::Kind::Optional
                                  : VoiceGrammar::Node::Kind::Alternatives;
        for (;;) {
            VoiceGrammar::Sequence alternative = items(depth + 1);
            if (m_pos >= m_text.size())
                fail("the \"" + opener + "\" " + at(open) + " is never closed");
            const char c = m_text[m_pos];
            if (c == '|' && closer == ']')
                fail("the \"|\" " + at(m_pos) +
                     " is inside square brackets; alternatives belong in parentheses");
            // Refuses "()" as well as "(a|)"; square brackets are exempt.
            if (closer == ')' && alternative.empty())
                fail("the group " + at(open) + " has an empty alternative");
            node.alternatives.push_back(std::move(alternative));
            if (c == closer) {
                ++m_pos;
                return node;
            }
            if (c != '|')
                fail("the \"" + std::string(1, c) + "\" " + at(m_pos) + " does not close the \"" +
                     opener + "\" " + at(open));
            ++m_pos;
        }
    }

    // "at character 7" (characters, not bytes, counted from 1).
    std::string at(std::size_t pos) const {
        std::size_t n = 0;
        // UTF-8 continuation bytes add nothing. In "é[" the bracket is at byte offset 2, yet it is
        // reported as character 2.
        for (std::size_t i = 0; i <= pos && i < m_text.size(); ++i)
            n += (static_cast<unsigned char>(m_text[i]) & 0xC0) != 0x80 ? 1 : 0;
        return "at character " + std::to_string(n);
    }

    [[noreturn]] void fail(const std::string &what) { throw GrammarError{what}; }

    std::string_view m_text;
    std::size_t m_pos = 0;
};

// Either side may be the empty phrase of a skipped optional word, which must not leave a stray
// space behind.
std::string joined(const std::string &a, const std::string &b) {
    if (a.empty())
        return b;
    if (b.empty())
        return a;
    return a + ' ' + b;
}

std::vector<std::string> expand(const VoiceGrammar::Sequence &sequence, std::size_t limit);

std::vector<std::string> expand(const VoiceGrammar::Node &node, std::size_t limit) {
    if (node.kind == VoiceGrammar::Node::Kind::Word)
        return {node.word};
    std::vector<std::string> out;
    // Leaving the group out comes first: "Tell [a] Joke" gives "Tell Joke" before "Tell a Joke".
    if (node.kind == VoiceGrammar::Node::Kind::Optional)
        out.emplace_back();
    for (const VoiceGrammar::Sequence &alternative : node.alternatives) {
        for (std::string &phrase : expand(alternative, limit)) {
            if (out.size() >= limit)
                return out;
            out.push_back(std::move(phrase));
        }
    }
    return out;
}

// Combines the options of the nodes from left to right, the last node varying fastest: "(a|b) [c]"
// gives "a", "a c", "b", "b c".
std::vector<std::string> expand(const VoiceGrammar::Sequence &sequence, std::size_t limit) {
    // One empty phrase to build on; with no phrase at all the loops below would have no head to
    // extend.
    std::vector<std::string> out{std::string()};
    for (const VoiceGrammar::Node &node : sequence) {
        const std::vector<std::string> options = expand(node, limit);
        std::vector<std::string> next;
        for (const std::string &head : out)
            for (const std::string &tail : options) {
                // Leaves only the inner loop; the remaining heads then stop at their first tail.
                if (next.size() >= limit)
                    break;
                next.push_back(joined(head, tail));
            }
        out = std::move(next);
    }
    return out;
}

} // namespace

std::string VoiceGrammar::problem(std::string_view text) {
    if (text.empty())
        return {};
    try {
        Parser(text).grammar();
        return {};
    } catch (const GrammarError &e) {
        return e.what;
    }
}

VoiceGrammar VoiceGrammar::parse(std::string_view text) {
    VoiceGrammar grammar;
    // Tested before the parser runs, because the parser refuses text without words. A text of
    // spaces alone is therefore rejected, while an empty one is accepted.
    if (text.empty())
        return grammar;
    try {
        grammar.m_sequence = Parser(text).grammar();
    } catch (const GrammarError &e) {
        throw Failure(FailureNumber::CommandRejected, "The voice grammar \"" + std::string(text) +
                                                          "\" is not valid: " + e.what + ".");
    }
    return grammar;
}

std::vector<std::string> VoiceGrammar::phrases(std::size_t limit) const {
    // Expanding with room for the empty and repeated phrases that are dropped below.
    const std::size_t room = limit > SIZE_MAX / 4 ? SIZE_MAX : limit * 4 + 1;
    std::vector<std::string> out;
    std::set<std::string> seen;
    // A limit of 1000 expands at most 4001 phrases. When repeats fill that room, fewer than limit
    // phrases come back.
    for (std::string &phrase : expand(m_sequence, room)) {
        if (out.size() >= limit)
            break;
        // The set takes its own copy first, so the phrase can be moved out afterwards.
        if (!phrase.empty() && seen.insert(phrase).second)
            out.push_back(std::move(phrase));
    }
    return out;
}

} // namespace tw
