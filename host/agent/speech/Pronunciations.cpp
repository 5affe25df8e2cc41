// SPDX-License-Identifier: GPL-3.0-or-later
#include "host/agent/speech/Pronunciations.h"

#include <array>
#include <fstream>
#include <utility>

namespace tw {

namespace {

// Finds the phones of words, trying the dictionary file first, then two dictionary words run
// together, then spelling rules. pronounce() drives this: lookUp() sorts words into found and
// absent ones, known() reads the found ones, and bySpelling() covers what is left, so every
// requested word gets an entry. Words must match the dictionary's letter case, and the spelling
// rules voice only lower-case a to z and digits. Both outcomes are remembered, so the file is
// searched for a word at most once.
bool isVowel(char c) {
    return c == 'a' || c == 'e' || c == 'i' || c == 'o' || c == 'u';
}

bool isLetter(char c) {
    return c >= 'a' && c <= 'z';
}

constexpr std::array<const char *, 10> Digits = {"Z IH R OW", "W AH N", "T UW",     "TH R IY",
                                                 "F AO R",    "F AY V", "S IH K S", "S EH V AH N",
                                                 "EY T",      "N AY N"};

// Letter groups tried longest first, wherever they stand.
constexpr std::pair<const char *, const char *> Groups[] = {
    {"ough", "AO"}, {"tch", "CH"}, {"igh", "AY"},  {"sch", "S K"}, {"ch", "CH"},  {"sh", "SH"},
    {"th", "TH"},   {"ph", "F"},   {"ck", "K"},    {"ng", "NG"},   {"qu", "K W"}, {"wh", "W"},
    {"ee", "IY"},   {"ea", "IY"},  {"oo", "UW"},   {"ou", "AW"},   {"ow", "OW"},  {"ai", "EY"},
    {"ay", "EY"},   {"oi", "OY"},  {"oy", "OY"},   {"au", "AO"},   {"aw", "AO"},  {"ie", "IY"},
    {"ei", "EY"},   {"ey", "IY"},  {"oa", "OW"},   {"ue", "UW"},   {"ew", "UW"},  {"er", "ER"},
    {"ir", "ER"},   {"ur", "ER"},  {"ar", "AA R"}, {"or", "AO R"}};

// A vowel made long by a silent final e after one consonant ("make", "wine", "tone").
const char *longVowel(char c) {
    // Called for vowels only, so the default stands for u.
    switch (c) {
    case 'a':
        return "EY";
    case 'e':
        return "IY";
    case 'i':
        return "AY";
    case 'o':
        return "OW";
    default:
        return "UW";
    }
}

// The sound of a letter that no group claimed. Only c, g and y depend on where they stand.
const char *letter(std::string_view w, std::size_t i) {
    const char c = w[i];
    const char next = i + 1 < w.size() ? w[i + 1] : '\0';
    switch (c) {
    case 'a':
        return "AE";
    case 'b':
        return "B";
    case 'c':
        // Soft before e, i or y: "cell" begins with S, "cat" with K.
        return next == 'e' || next == 'i' || next == 'y' ? "S" : "K";
    case 'd':
        return "D";
    case 'e':
        return "EH";
    case 'f':
        return "F";
    case 'g':
        return next == 'e' || next == 'i' || next == 'y' ? "JH" : "G";
    case 'h':
        return "HH";
    case 'i':
        return "IH";
    case 'j':
        return "JH";
    case 'k':
        return "K";
    case 'l':
        return "L";
    case 'm':
        return "M";
    case 'n':
        return "N";
    case 'o':
        return "AA";
    case 'p':
        return "P";
    case 'q':
        return "K";
    case 'r':
        return "R";
    case 's':
        return "S";
    case 't':
        return "T";
    case 'u':
        return "AH";
    case 'v':
        return "V";
    case 'w':
        return "W";
    case 'x':
        return "K S";
    case 'y':
        // A consonant only at the start before a vowel, as in "yes"; the y of "happy" gives IY.
        return i == 0 && isVowel(next) ? "Y" : "IY";
    case 'z':
        return "Z";
    default:
        return nullptr;
    }
}

// Null and empty phones add nothing, not even a separator.
void append(std::string &out, const char *phones) {
    if (!phones || !*phones)
        return;
    if (!out.empty())
        out += ' ';
    out += phones;
}

} // namespace

Pronunciations::Pronunciations(std::string dictionaryPath) : m_path(std::move(dictionaryPath)) {}

// Reads left to right, each pass consuming at least one character. The tests run from special to
// general, so a single letter is voiced only when no other rule applies: "school" takes "sch",
// then "oo", then l, and becomes "S K UW L".
std::string Pronunciations::bySpelling(std::string_view w) {
    std::string out;
    std::size_t i = 0;
    // Silent first letters ("knock", "write").
    if (w.size() > 2 && ((w[0] == 'k' && w[1] == 'n') || (w[0] == 'w' && w[1] == 'r')))
        i = 1;
    while (i < w.size()) {
        const char c = w[i];
        if (c >= '0' && c <= '9') {
            // Numbers are read digit by digit: "42" becomes "F AO R T UW".
            append(out, Digits[std::size_t(c - '0')]);
            ++i;
            continue;
        }
        // Apostrophes, hyphens, capitals and non-ASCII bytes are passed over in silence.
        if (!isLetter(c)) {
            ++i;
            continue;
        }
        // A doubled consonant sounds once.
        if (i > 0 && w[i - 1] == c && !isVowel(c)) {
            ++i;
            continue;
        }
        // "gh" after a vowel is silent ("high" is handled above, "through" by "ough").
        if (c == 'g' && i + 1 < w.size() && w[i + 1] == 'h' && i > 0) {
            // In "eight" the group "ei" is taken first, then "gh" is dropped here, which leaves
            // "EY T".
            i += 2;
            continue;
        }
        bool grouped = false;
        for (const auto &[letters, phones] : Groups) {
            const std::string_view g(letters);
            // The first match wins, so "ough" has to stand before "ou" in the table. Near the end
            // of the word substr() gives a shorter piece, which cannot equal a longer group.
            if (w.substr(i, g.size()) == g) {
                append(out, phones);
                i += g.size();
                grouped = true;
                break;
            }
        }
        if (grouped)
            continue;
        // Vowel, one consonant, final e: a long vowel and a silent e.
        if (isVowel(c) && i + 2 == w.size() - 1 && w.back() == 'e' && isLetter(w[i + 1]) &&
            !isVowel(w[i + 1]) && w.size() > 3) {
            append(out, longVowel(c));
            // letter() still sees the silent e after the consonant, so "page" gets its soft g: "P
            // EY JH". Nothing is left to read after that.
            append(out, letter(w, i + 1));
            break;
        }
        // A final e after a consonant is silent in longer words.
        if (c == 'e' && i + 1 == w.size() && w.size() > 3 && !isVowel(w[i - 1]))
            break;
        append(out, letter(w, i));
        ++i;
    }
    // A word with nothing to voice, such as a lone apostrophe, still gets a sound, so the result
    // is never empty.
    return out.empty() ? "AH" : out;
}

// Null means the word has not been found so far; otherwise the pointer leads into m_known itself.
const std::string *Pronunciations::known(const std::string &word) const {
    const auto it = m_known.find(word);
    return it == m_known.end() ? nullptr : &it->second;
}

// Settles all undecided words in one pass over the file, stopping early once the last of them is
// found.
void Pronunciations::lookUp(const std::set<std::string> &wanted) {
    std::set<std::string> missing;
    for (const std::string &w : wanted)
        if (!m_known.contains(w) && !m_absent.contains(w))
            missing.insert(w);
    if (missing.empty())
        return;
    // A file that cannot be opened yields no lines: the words then count as absent and this object
    // does not look for them again.
    std::ifstream in(m_path);
    std::string line;
    while (!missing.empty() && std::getline(in, line)) {
        const std::size_t space = line.find(' ');
        if (space == std::string::npos || space == 0)
            continue;
        // "word(2)" lines are other pronunciations of a word already taken.
        const auto it = missing.find(line.substr(0, space));
        if (it == missing.end())
            continue;
        const std::size_t start = line.find_first_not_of(' ', space);
        if (start == std::string::npos)
            continue;
        std::string phones = line.substr(start);
        // Files with Windows line ends can leave a carriage return on the line, which would
        // otherwise become part of the last phone.
        while (!phones.empty() && (phones.back() == '\r' || phones.back() == ' '))
            phones.pop_back();
        // Must come before the erase, which destroys the string the key is copied from. Once
        // erased, the word ignores later lines, so its first usable entry wins.
        m_known.emplace(*it, std::move(phones));
        missing.erase(it);
    }
    m_absent.merge(missing);
}

std::map<std::string, std::string> Pronunciations::pronounce(const std::set<std::string> &words) {
    lookUp(words);
    // Unknown words may be two known ones run together: look up every way of cutting them.
    std::set<std::string> parts;
    for (const std::string &w : words) {
        if (known(w) || w.size() < 5)
            continue;
        // Both parts keep at least two letters: "sunset" is cut into "su" and "nset", "sun" and
        // "set", "suns" and "et".
        for (std::size_t cut = 2; cut + 2 <= w.size(); ++cut) {
            parts.insert(w.substr(0, cut));
            parts.insert(w.substr(cut));
        }
    }
    // The parts of all words are gathered first, so this costs at most one more pass over the
    // file.
    lookUp(parts);

    std::map<std::string, std::string> out;
    for (const std::string &w : words) {
        if (const std::string *p = known(w)) {
            out.emplace(w, *p);
            continue;
        }
        std::string phones;
        // The longest known first part with a known rest.
        for (std::size_t cut = w.size() >= 4 ? w.size() - 2 : 0; cut >= 2 && phones.empty();
             --cut) {
            // Cuts run from the longest first part down to two letters. If "sun" and "set" are
            // known but "suns" is not, "sunset" fails at cut 4 and succeeds at cut 3.
            const std::string *head = known(w.substr(0, cut));
            const std::string *tail = head ? known(w.substr(cut)) : nullptr;
            if (head && tail)
                phones = *head + ' ' + *tail;
        }
        out.emplace(w, phones.empty() ? bySpelling(w) : phones);
    }
    return out;
}

} // namespace tw
