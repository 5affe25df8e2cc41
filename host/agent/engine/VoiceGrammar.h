// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// A command's voice grammar: words, [optional words] and (alternative|alternative) groups,
// properly nested. "(Tell [a] Joke|Joke)" says "Tell a Joke", "Tell Joke" or "Joke". Bars belong
// directly inside parentheses and no alternative may be empty; an optional group may be empty
// ("(Ann[])" for a contact without a last name). The parsed tree feeds the recognizer's grammar;
// phrases() spells out what can be said.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace tw {

class VoiceGrammar {
public:
    struct Node;
    using Sequence = std::vector<Node>;

    struct Node {
        enum class Kind { Word, Optional, Alternatives };
        Kind kind = Kind::Word;
        std::string word;                   // Word
        std::vector<Sequence> alternatives; // Optional: one sequence; Alternatives: two or more
                                            // (or one, for a plain parenthesised group)
    };

    // Raises Failure(FailureNumber::CommandRejected) saying what is wrong and where. An empty
    // text is no grammar at all (a command without voice).
    static VoiceGrammar parse(std::string_view text);
    // The reason text would be rejected, or empty when it is well formed.
    static std::string problem(std::string_view text);

    const Sequence &sequence() const { return m_sequence; }
    bool isEmpty() const { return m_sequence.empty(); }

    // Everything that can be said, words joined by single spaces, in grammar order without
    // repeats or empty phrases; at most limit of them (a grammar of many optional words has
    // exponentially many).
    std::vector<std::string> phrases(std::size_t limit = 1000) const;

private:
    Sequence m_sequence;
};

} // namespace tw
