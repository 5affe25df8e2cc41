// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// How the recognizer's words sound, in the acoustic model's phones ("tell" is "T EH L"). Words
// come from the model's pronouncing dictionary, looked up in one pass over the file for all the
// words a grammar needs and kept for the next grammar. A word the dictionary lacks (a contact's
// name, an application's name) is never an error: a compound of two dictionary words
// ("tumblewick") is said as both, anything else by English spelling rules, so every word gets
// a pronunciation.

#include <map>
#include <set>
#include <string>
#include <string_view>

namespace tw {

class Pronunciations {
public:
    // dictionaryPath: a CMU-style dictionary ("word PH ON ES" a line); a missing or unreadable
    // file leaves every word to the spelling rules.
    explicit Pronunciations(std::string dictionaryPath);

    // A pronunciation for every word (lowercase tokens as VoiceCommandGrammar makes them).
    std::map<std::string, std::string> pronounce(const std::set<std::string> &words);
    // The spelling rules alone; never empty.
    static std::string bySpelling(std::string_view word);

    std::size_t cachedWords() const { return m_known.size(); }

private:
    void lookUp(const std::set<std::string> &wanted);
    const std::string *known(const std::string &word) const;

    std::string m_path;
    std::map<std::string, std::string> m_known;
    std::set<std::string> m_absent;
};

} // namespace tw
