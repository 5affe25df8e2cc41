// SPDX-License-Identifier: GPL-3.0-or-later
#include "host/agent/speech/SpeechMarkup.h"

#include "src/platform/Failure.h"

#include <algorithm>
#include <optional>

namespace tw {

namespace {

constexpr std::string_view ReplacementChar = "\xEF\xBF\xBD";
constexpr std::string_view ZeroWidthSpace = "\xE2\x80\x8B"; // a word break that shows nothing

// Length of the valid UTF-8 sequence at s[i], or 0 when the bytes there are not one.
std::size_t validSequence(std::string_view s, std::size_t i) {
    const auto b = [&](std::size_t k) { return static_cast<unsigned char>(s[i + k]); };
    const auto cont = [&](std::size_t k) { return i + k < s.size() && (b(k) & 0xC0) == 0x80; };
    const unsigned char c = b(0);
    if (c < 0x80)
        return 1;
    if (c >= 0xC2 && c <= 0xDF)
        return cont(1) ? 2 : 0;
    if (c >= 0xE0 && c <= 0xEF) {
        if (!cont(1) || !cont(2))
            return 0;
        if ((c == 0xE0 && b(1) < 0xA0) || (c == 0xED && b(1) >= 0xA0)) // overlong, surrogates
            return 0;
        return 3;
    }
    if (c >= 0xF0 && c <= 0xF4) {
        if (!cont(1) || !cont(2) || !cont(3))
            return 0;
        if ((c == 0xF0 && b(1) < 0x90) || (c == 0xF4 && b(1) >= 0x90))
            return 0;
        return 4;
    }
    return 0;
}

// Every invalid byte becomes U+FFFD, so everything downstream sees valid UTF-8.
std::string sanitized(std::string_view in) {
    std::string out;
    out.reserve(in.size());
    std::size_t valid = 0; // where the run of valid text not yet copied starts
    for (std::size_t i = 0; i < in.size();) {
        const std::size_t n = validSequence(in, i);
        if (n == 0) {
            out.append(in.substr(valid, i - valid));
            out += ReplacementChar;
            valid = ++i;
        } else {
            i += n;
        }
    }
    out.append(in.substr(valid));
    return out;
}

// Length of the sequence at s[i] in text that is already valid UTF-8.
std::size_t sequenceLength(std::string_view s, std::size_t i) {
    const auto c = static_cast<unsigned char>(s[i]);
    const std::size_t n = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
    return std::min(n, s.size() - i);
}

// How many bytes from s[i] on are ordinary letters of one word: neither blanks, controls, a
// backslash, an "&" nor a zero-width break. Such a run is read in one go: a book-length text
// is mostly runs.
std::size_t letterRun(std::string_view s, std::size_t i) {
    std::size_t j = i;
    for (; j < s.size(); ++j) {
        const auto c = static_cast<unsigned char>(s[j]);
        if (c <= 0x20 || c == 0x7F || c == '\\' || c == '&' ||
            (c == 0xE2 && s.substr(j, ZeroWidthSpace.size()) == ZeroWidthSpace))
            break;
    }
    return j - i;
}

// White space and control characters separate words; controls are never passed on.
bool isBlank(std::string_view ch) {
    return ch.size() == 1 && (static_cast<unsigned char>(ch[0]) <= 0x20 || ch[0] == 0x7F);
}

bool equalsIgnoreCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               const auto lower = [](char c) {
                   return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
               };
               return lower(x) == lower(y);
           });
}

// Index of the backslash that closes the tag whose opening backslash is at start, or npos when
// the text ends first. A quoted value may hold "\\" (a literal backslash); any other
// backslash closes the tag, which then is malformed if a quote is still open.
std::size_t tagEnd(std::string_view s, std::size_t start) {
    bool quoted = false;
    for (std::size_t j = start + 1; j < s.size(); ++j) {
        const char c = s[j];
        if (c == '\\') {
            if (quoted && j + 1 < s.size() && s[j + 1] == '\\') {
                ++j;
                continue;
            }
            return j;
        }
        if (c == '"')
            quoted = !quoted;
    }
    return std::string_view::npos;
}

// Whole number of decimal digits only; saturates instead of overflowing.
std::optional<long long> number(std::string_view s) {
    if (s.empty())
        return std::nullopt;
    long long v = 0;
    for (char c : s) {
        if (c < '0' || c > '9')
            return std::nullopt;
        v = std::min(v * 10 + (c - '0'), 1'000'000'000'000LL);
    }
    return v;
}

// Reads one quoted string from the front of s ("\\" stands for a backslash) and removes it.
std::optional<std::string> quotedString(std::string_view &s) {
    if (s.empty() || s.front() != '"')
        return std::nullopt;
    std::string out;
    for (std::size_t i = 1; i < s.size(); ++i) {
        if (s[i] == '"') {
            s.remove_prefix(i + 1);
            return out;
        }
        if (s[i] == '\\' && i + 1 < s.size() && s[i + 1] == '\\')
            ++i;
        out += s[i];
    }
    return std::nullopt;
}

// A string value: quoted, or a bare word for lenience ("\Chr=Whisper\").
std::optional<std::string> stringValue(std::string_view s) {
    if (!s.empty() && s.front() == '"') {
        auto v = quotedString(s);
        if (!v || !s.empty())
            return std::nullopt;
        return v;
    }
    if (s.empty() || s.find('"') != std::string_view::npos)
        return std::nullopt;
    return std::string(s);
}

class Reader {
public:
    Reader(bool keepBookmarks, bool allowRepeat, bool tagsOnly = false)
        : m_keepBookmarks(keepBookmarks), m_allowRepeat(allowRepeat), m_tagsOnly(tagsOnly) {}

    SpeechScript read(std::string_view text) {
        if (!m_tagsOnly) {
            // Room for a long text at once: growing step by step would copy it several times.
            m_balloon.reserve(text.size());
            m_words.reserve(text.size() / 8);
        }
        for (std::size_t i = 0; i < text.size();) {
            if (text[i] != '\\' && m_tagsOnly) {
                i = std::min(text.find('\\', i), text.size());
                continue;
            }
            if (text[i] != '\\') {
                if (const std::size_t run = letterRun(text, i); run > 0) {
                    sayShown(text.substr(i, run));
                    i += run;
                    continue;
                }
                i = plainChar(text, i);
                continue;
            }
            if (i + 1 < text.size() && text[i + 1] == '\\') { // "\\" is one backslash
                sayShown("\\");
                i += 2;
                continue;
            }
            const std::size_t end = tagEnd(text, i);
            if (end == std::string_view::npos)
                break; // an unterminated tag swallows the rest: tags are never shown
            tag(text.substr(i + 1, end - i - 1));
            i = end + 1;
        }
        SpeechScript script;
        script.balloonText = std::move(m_balloon);
        script.balloonWords = std::move(m_words);
        script.parts = std::move(m_parts);
        return script;
    }

    bool sawRepeat() const { return m_sawRepeat; }

private:
    // Reads the character at text[i] (and a following "&" of "&&") as ordinary text.
    std::size_t plainChar(std::string_view text, std::size_t i) {
        const std::size_t n = sequenceLength(text, i);
        const std::string_view ch = text.substr(i, n);
        sayShown(ch);
        // "&&" shows as one "&": character scripts double it to get one in the balloon.
        if (ch == "&" && i + 1 < text.size() && text[i + 1] == '&')
            return i + 2;
        return i + n;
    }

    void sayShown(std::string_view ch) { say(ch, show(ch)); }

    // Adds one character to the balloon; gives the index of the word it joins, or -1.
    int show(std::string_view ch) {
        if (isBlank(ch) || ch == ZeroWidthSpace) {
            // A visible space wins over a zero-width break between the same two words.
            if (!m_words.empty() && (isBlank(ch) || m_separator == Separator::None))
                m_separator = isBlank(ch) ? Separator::Space : Separator::ZeroWidth;
            m_inWord = false;
            return -1;
        }
        if (!m_inWord) {
            if (!m_words.empty())
                m_balloon += m_separator == Separator::ZeroWidth ? ZeroWidthSpace : " ";
            m_separator = Separator::None;
            m_words.push_back({m_balloon.size(), 0});
            m_inWord = true;
        }
        m_balloon += ch;
        m_words.back().length += ch.size();
        return static_cast<int>(m_words.size()) - 1;
    }

    // Adds one character to what the synthesizer says, tied to a balloon word (or -1).
    void say(std::string_view ch, int word) {
        if (m_parts.empty() || m_parts.back().kind != SpeechPart::Kind::Text)
            add(SpeechPart::Kind::Text);
        SpeechPart &part = m_parts.back();
        if (isBlank(ch)) {
            part.text += ' ';
            return;
        }
        const auto begin = static_cast<std::uint32_t>(part.text.size());
        part.text += ch;
        if (word < 0)
            return;
        const auto end = static_cast<std::uint32_t>(part.text.size());
        if (!part.words.empty() && part.words.back().word == word && part.words.back().end == begin)
            part.words.back().end = end;
        else
            part.words.push_back({begin, end, word});
    }

    SpeechPart &add(SpeechPart::Kind kind, int value = 0) {
        SpeechPart part;
        part.kind = kind;
        part.value = value;
        part.nextWord = static_cast<int>(m_words.size());
        m_parts.push_back(std::move(part));
        return m_parts.back();
    }

    void tag(std::string_view body) {
        std::size_t nameEnd = 0;
        while (nameEnd < body.size() && ((body[nameEnd] >= 'a' && body[nameEnd] <= 'z') ||
                                         (body[nameEnd] >= 'A' && body[nameEnd] <= 'Z')))
            ++nameEnd;
        const std::string_view name = body.substr(0, nameEnd);
        std::string_view rest = body.substr(nameEnd);
        const bool bare = rest.empty();
        const bool valued = !rest.empty() && rest.front() == '=';
        if (valued)
            rest.remove_prefix(1);
        const auto is = [&](std::string_view n) { return equalsIgnoreCase(name, n); };

        if (bare && is("emp"))
            add(SpeechPart::Kind::Emphasis);
        else if (bare && is("rst"))
            add(SpeechPart::Kind::Reset);
        else if (bare && is("lst"))
            m_sawRepeat = m_sawRepeat || m_allowRepeat;
        else if (valued && is("pau"))
            pause(number(rest));
        else if (valued && is("vol")) {
            if (auto v = number(rest))
                add(SpeechPart::Kind::Volume, static_cast<int>(std::min<long long>(*v, 65535)));
        } else if (valued && (is("spd") || is("pit"))) {
            if (auto v = number(rest); v && *v > 0)
                add(is("spd") ? SpeechPart::Kind::Speed : SpeechPart::Kind::Pitch,
                    static_cast<int>(std::min<long long>(*v, 100'000)));
        } else if (valued && is("mrk")) {
            // 2147483646 and 2147483647 are reserved for the speaker's own use.
            if (auto v = number(rest); v && *v >= 1 && *v <= 2147483645 && m_keepBookmarks)
                add(SpeechPart::Kind::Bookmark, static_cast<int>(*v));
        } else if (valued && is("chr"))
            style(stringValue(rest));
        else if (valued && is("map"))
            map(rest);
        // "\Ctx=...\" is known but needs no work: the synthesizer already reads addresses
        // and e-mail addresses as such. Everything else is unknown or malformed: dropped.
    }

    void pause(std::optional<long long> ms) {
        if (!ms)
            return;
        const long long allowed = std::min<long long>(
            {*ms, SpeechMarkup::MaxPauseMs, SpeechMarkup::MaxTotalPauseMs - m_totalPauseMs});
        if (allowed <= 0)
            return;
        m_totalPauseMs += static_cast<int>(allowed);
        add(SpeechPart::Kind::Pause, static_cast<int>(allowed));
    }

    void style(const std::optional<std::string> &name) {
        if (!name)
            return;
        std::optional<SpeechStyle> s;
        if (equalsIgnoreCase(*name, "Normal"))
            s = SpeechStyle::Normal;
        else if (equalsIgnoreCase(*name, "Monotone"))
            s = SpeechStyle::Monotone;
        else if (equalsIgnoreCase(*name, "Whisper"))
            s = SpeechStyle::Whisper;
        if (s)
            add(SpeechPart::Kind::Style).style = *s;
    }

    // "\Map="spoken"="shown"\": says the first string and shows the second. Spoken words are
    // spread evenly over the shown words so the balloon still moves with the speech.
    void map(std::string_view rest) {
        auto spoken = quotedString(rest);
        if (!spoken || rest.empty() || rest.front() != '=')
            return;
        rest.remove_prefix(1);
        auto shown = quotedString(rest);
        if (!shown || !rest.empty())
            return;
        const std::string spokenText = sanitized(*spoken);
        const std::string shownText = sanitized(*shown);

        int first = -1;
        int last = -1;
        for (std::size_t i = 0; i < shownText.size();) {
            const std::size_t n = sequenceLength(shownText, i);
            const int w = show(std::string_view(shownText).substr(i, n));
            if (w >= 0) {
                first = first < 0 ? w : first;
                last = w;
            }
            i += (shownText.compare(i, 2, "&&") == 0) ? 2 : n;
        }

        int spokenWords = 0;
        bool inWord = false;
        for (std::size_t i = 0; i < spokenText.size(); i += sequenceLength(spokenText, i)) {
            const bool blank = isBlank(std::string_view(spokenText).substr(i, 1));
            spokenWords += (!blank && !inWord) ? 1 : 0;
            inWord = !blank;
        }
        int word = -1;
        inWord = false;
        for (std::size_t i = 0; i < spokenText.size();) {
            const std::size_t n = sequenceLength(spokenText, i);
            const std::string_view ch = std::string_view(spokenText).substr(i, n);
            const bool blank = isBlank(ch);
            word += (!blank && !inWord) ? 1 : 0;
            inWord = !blank;
            const int shownWord =
                first < 0 ? -1 : first + word * (last - first + 1) / std::max(spokenWords, 1);
            say(ch, blank ? -1 : shownWord);
            i += n;
        }
    }

    enum class Separator { None, Space, ZeroWidth };

    bool m_keepBookmarks;
    bool m_allowRepeat;
    bool m_tagsOnly; // reads the tags only, for check(): the text between them is skipped
    bool m_sawRepeat = false;
    std::string m_balloon;
    std::vector<BalloonWord> m_words;
    std::vector<SpeechPart> m_parts;
    bool m_inWord = false;
    Separator m_separator = Separator::None;
    int m_totalPauseMs = 0;
};

std::string_view trimmed(std::string_view s) {
    while (!s.empty() && isBlank(s.substr(0, 1)))
        s.remove_prefix(1);
    while (!s.empty() && isBlank(s.substr(s.size() - 1)))
        s.remove_suffix(1);
    return s;
}

} // namespace

int SpeechPart::wordAt(std::size_t at) const {
    const auto after =
        std::upper_bound(words.begin(), words.end(), at,
                         [](std::size_t byte, const WordRun &run) { return byte < run.begin; });
    if (after == words.begin())
        return -1;
    const WordRun &run = *std::prev(after);
    return at < run.end ? run.word : -1;
}

std::string_view SpeechScript::balloonWord(std::size_t i) const {
    if (i >= balloonWords.size())
        return {};
    return std::string_view(balloonText).substr(balloonWords[i].offset, balloonWords[i].length);
}

namespace {

void checkRepeatAlone(std::string_view text, const SpeechStatement &statement) {
    if (!equalsIgnoreCase(trimmed(text), "\\lst\\") || !statement.soundFile.empty())
        throw Failure(FailureNumber::LastStatementNotAlone,
                      "The \\Lst\\ tag repeats the last statement and must be used alone.");
}

} // namespace

void SpeechMarkup::check(const SpeechStatement &statement) {
    const std::string text = sanitized(statement.text);
    Reader reader(true, true, true);
    reader.read(text);
    if (reader.sawRepeat())
        checkRepeatAlone(text, statement);
}

SpeechScript SpeechMarkup::parse(const SpeechStatement &statement, const SpeechStatement &last) {
    std::string text = sanitized(statement.text);
    Reader reader(true, true);
    SpeechScript script = reader.read(text);
    if (!reader.sawRepeat()) {
        script.statement = {std::move(text), statement.soundFile};
        return script;
    }

    checkRepeatAlone(text, statement);
    // The repeat carries the last statement's tags except its bookmarks, and its sound file.
    const std::string lastText = sanitized(last.text);
    script = Reader(false, false).read(lastText);
    script.statement = {lastText, last.soundFile};
    script.repeated = true;
    return script;
}

std::vector<std::string> SpeechMarkup::alternatives(std::string_view text) {
    std::vector<std::string> out(1);
    for (std::size_t i = 0; i < text.size();) {
        std::size_t next = i + 1;
        if (text[i] == '|') {
            out.emplace_back();
            i = next;
            continue;
        }
        if (text[i] == '\\') {
            const std::size_t end =
                (i + 1 < text.size() && text[i + 1] == '\\') ? i + 1 : tagEnd(text, i);
            next = end == std::string_view::npos ? text.size() : end + 1;
        } else {
            next = std::min(text.find_first_of("|\\", i), text.size());
        }
        out.back().append(text.substr(i, next - i));
        i = next;
    }
    return out;
}

} // namespace tw
