// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// What the recognizer listens for: the voice grammars of the characters' commands and the
// characters' names, as one JSGF grammar of lowercase dictionary words, and the way back from
// a recognized word sequence to the command (or character) it names.
//
// Grammar words are written by people ("Tell [a] Joke", "Tumble's", "E-Mail", "Q&A",
// "Café"): each becomes zero or more tokens of lowercase ASCII letters, digits and inner
// apostrophes ("tumble's", "e mail", "q and a", "cafe"). A word with no token left (".", "--")
// says nothing; a group whose every alternative says nothing is dropped, and one with some
// silent alternatives becomes optional.

#include "host/agent/engine/VoiceGrammar.h"

#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace tw {

class VoiceCommandGrammar {
public:
    // What a phrase leads to: a command of a character (command set) or the character itself.
    struct Target {
        std::string characterId;
        std::string command; // empty: the character's name was said
        bool operator==(const Target &) const = default;
    };

    // Phrases are tried in the order they were added; the first that matches wins, so the
    // input-active character's commands go first.
    void addCommand(const std::string &characterId, const std::string &command,
                    const VoiceGrammar &grammar);
    // The name is taken as plain words (any brackets in it are just characters).
    void addCharacterName(const std::string &characterId, const std::string &name);

    bool isEmpty() const { return m_phrases.empty(); }
    // The JSGF text: one public rule <command> of all phrases. Empty when there is nothing to
    // say.
    std::string jsgf() const;
    // The same rules without the header, <command> not public: for a grammar that puts the
    // commands inside a rule of its own. Empty when there is nothing to say.
    std::string commandRules() const;
    // Every token the grammar uses, for the dictionary.
    const std::set<std::string> &words() const { return m_words; }
    // The target of a recognized word sequence (tokens separated by spaces), or none.
    std::optional<Target> match(std::string_view heard) const;
    // Some phrase goes on after these words ("tell" of "tell a joke", "joke" of "joke
    // [please]"): whoever said them may not be done.
    bool goesOn(std::string_view heard) const;

    // The tokens of one written word.
    static std::vector<std::string> tokens(std::string_view word);

private:
    struct Phrase {
        Target target;
        VoiceGrammar::Sequence sequence;
    };
    void collectWords(const VoiceGrammar::Sequence &sequence);

    std::vector<Phrase> m_phrases;
    std::set<std::string> m_words;
};

} // namespace tw
