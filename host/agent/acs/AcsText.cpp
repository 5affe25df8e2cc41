// SPDX-License-Identifier: GPL-3.0-or-later
#include "host/agent/acs/AcsText.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>

namespace tw::AcsText {

namespace {

// Converts text between UTF-16 and UTF-8, folds letters to upper case and maps POSIX locale names
// to Windows LANGIDs. The two converters decode one code point at a time and hand it to appendUtf8
// or appendUtf16, which check nothing themselves, so bad input has to be replaced before it gets
// there. The UTF-8 foldCase goes through UTF-16 and foldChar unless the text is pure ASCII.
// userLanguage picks an environment variable and leaves the table lookup to languageOfLocale.
constexpr char32_t Replacement = 0xFFFD;

// Expects a code point up to 0x10FFFF that is not a surrogate. For example 0x20AC takes the
// three-byte branch and gives E2 82 AC.
void appendUtf8(std::string &out, char32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

void appendUtf16(std::u16string &out, char32_t c) {
    if (c < 0x10000) {
        out += static_cast<char16_t>(c);
    } else {
        // Surrogates carry the 20 bits left after subtracting 0x10000: 0x1F600 becomes 0xF600,
        // whose top ten bits 0x3D give D83D and whose low ten bits 0x200 give DE00.
        c -= 0x10000;
        out += static_cast<char16_t>(0xD800 + (c >> 10));
        out += static_cast<char16_t>(0xDC00 + (c & 0x3FF));
    }
}

// Maps one unit to exactly one unit, so folding never changes the length of a UTF-16 string.
// Surrogates match no range and pass through, as does 0xDF, which has no single-unit capital in
// these ranges.
char16_t foldChar(char16_t c) {
    if (c < 0x80)
        return c >= u'a' && c <= u'z' ? char16_t(c - 0x20) : c;
    // The capital of this letter lies outside Latin-1, so the subtraction below would give the
    // wrong character.
    if (c == 0xFF)
        return 0x178;
    // 0xF7 is the division sign; subtracting 0x20 would turn it into the multiplication sign.
    if (c >= 0xE0 && c <= 0xFE && c != 0xF7)
        return char16_t(c - 0x20);
    if (c >= 0x100 && c <= 0x17F) {
        // Latin Extended-A pairs upper/lower at even/odd, shifted by one in 0x139-0x148 and
        // 0x179-0x17E; U+0131 (dotless i) and U+0138 (kra) have no simple pair here.
        if (c == 0x131 || c == 0x138 || c == 0x149 || c == 0x17F)
            return c;
        const bool shifted = (c >= 0x139 && c <= 0x148) || (c >= 0x179 && c <= 0x17E);
        // 0x101 is odd and unshifted, so it folds to 0x100; 0x13A is even but in a shifted range,
        // so it folds to 0x139.
        const bool lower = shifted ? (c % 2 == 0) : (c % 2 == 1);
        return lower ? char16_t(c - 1) : c;
    }
    if (c >= 0x3B1 && c <= 0x3C9 && c != 0x3C2)
        return char16_t(c - 0x20);
    // Final sigma folds to the same capital as the ordinary sigma, so both spellings match. The
    // plain offset would give 0x3A2, which is not a letter.
    if (c == 0x3C2)
        return 0x3A3;
    if (c >= 0x430 && c <= 0x44F)
        return char16_t(c - 0x20);
    if (c >= 0x450 && c <= 0x45F)
        return char16_t(c - 0x50);
    return c;
}

struct LanguageEntry {
    const char *code; // ISO 639-1
    std::uint16_t primary;
    const char *name;
};

constexpr std::array<LanguageEntry, 34> Languages{{
    {"ar", 0x01, "Arabic"},    {"bg", 0x02, "Bulgarian"}, {"ca", 0x03, "Catalan"},
    {"zh", 0x04, "Chinese"},   {"cs", 0x05, "Czech"},     {"da", 0x06, "Danish"},
    {"de", 0x07, "German"},    {"el", 0x08, "Greek"},     {"en", 0x09, "English"},
    {"es", 0x0A, "Spanish"},   {"fi", 0x0B, "Finnish"},   {"fr", 0x0C, "French"},
    {"he", 0x0D, "Hebrew"},    {"hu", 0x0E, "Hungarian"}, {"is", 0x0F, "Icelandic"},
    {"it", 0x10, "Italian"},   {"ja", 0x11, "Japanese"},  {"ko", 0x12, "Korean"},
    {"nl", 0x13, "Dutch"},     {"nb", 0x14, "Norwegian"}, {"no", 0x14, "Norwegian"},
    {"nn", 0x14, "Norwegian"}, {"pl", 0x15, "Polish"},    {"pt", 0x16, "Portuguese"},
    {"ro", 0x18, "Romanian"},  {"ru", 0x19, "Russian"},   {"hr", 0x1A, "Croatian"},
    {"sk", 0x1B, "Slovak"},    {"sv", 0x1D, "Swedish"},   {"th", 0x1E, "Thai"},
    {"tr", 0x1F, "Turkish"},   {"uk", 0x22, "Ukrainian"}, {"sl", 0x24, "Slovenian"},
    {"eu", 0x2D, "Basque"},
}};

// Sub-languages that differ from the default (1) for the locales people commonly use.
struct RegionEntry {
    const char *locale;
    std::uint16_t id;
};
// Looked up before Languages and compared with the whole language_REGION part. A region that is
// not listed falls back to sub-language 1.
constexpr std::array<RegionEntry, 9> Regions{{
    {"en_GB", 0x0809},
    {"en_AU", 0x0C09},
    {"en_CA", 0x1009},
    {"pt_PT", 0x0816},
    {"zh_CN", 0x0804},
    {"zh_SG", 0x1004},
    {"fr_BE", 0x080C},
    {"de_AT", 0x0C07},
    {"de_CH", 0x0807},
}};

} // namespace

std::string utf16ToUtf8(std::u16string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char16_t c = text[i];
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
            text[i + 1] <= 0xDFFF) {
            // The pair D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
            appendUtf8(out, 0x10000 + ((char32_t(c) - 0xD800) << 10) + (text[i + 1] - 0xDC00));
            ++i;
        } else if (c >= 0xD800 && c <= 0xDFFF) {
            // Reached by a high surrogate without a low one after it and by a stray low one. Only
            // this unit is consumed, so the next is still decoded normally.
            appendUtf8(out, Replacement);
        } else {
            appendUtf8(out, c);
        }
    }
    return out;
}

std::u16string utf8ToUtf16(std::string_view text) {
    std::u16string out;
    out.reserve(text.size());
    std::size_t i = 0;
    while (i < text.size()) {
        const auto b = static_cast<unsigned char>(text[i]);
        int extra = 0;
        char32_t c = 0;
        char32_t minimum = 0;
        if (b < 0x80) {
            c = b;
        } else if ((b & 0xE0) == 0xC0) {
            extra = 1, c = b & 0x1F, minimum = 0x80;
        } else if ((b & 0xF0) == 0xE0) {
            extra = 2, c = b & 0x0F, minimum = 0x800;
        } else if ((b & 0xF8) == 0xF0) {
            extra = 3, c = b & 0x07, minimum = 0x10000;
        } else {
            appendUtf16(out, Replacement);
            ++i;
            continue;
        }
        std::size_t j = i + 1;
        bool ok = true;
        for (int k = 0; k < extra; ++k, ++j) {
            if (j >= text.size() || (static_cast<unsigned char>(text[j]) & 0xC0) != 0x80) {
                ok = false;
                break;
            }
            c = (c << 6) | (static_cast<unsigned char>(text[j]) & 0x3F);
        }
        // The minimum rejects overlong forms: C0 80 decodes to 0, below 0x80. Encoded surrogates
        // are rejected too, since they would put unpaired halves into the UTF-16 output.
        if (!ok || c < minimum || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) {
            appendUtf16(out, Replacement);
            // A broken sequence resumes at the byte that broke it, so E2 82 41 gives one U+FFFD
            // and then "A". A complete but invalid sequence is skipped whole.
            i = ok ? j : std::max(j, i + 1);
            continue;
        }
        appendUtf16(out, c);
        i = j;
    }
    return out;
}

std::u16string foldCase(std::u16string_view text) {
    std::u16string out(text);
    std::transform(out.begin(), out.end(), out.begin(), foldChar);
    return out;
}

std::string foldCase(std::string_view utf8) {
    bool ascii = std::all_of(utf8.begin(), utf8.end(),
                             [](char c) { return static_cast<unsigned char>(c) < 0x80; });
    if (ascii) {
        std::string out(utf8);
        for (char &c : out)
            if (c >= 'a' && c <= 'z')
                c = static_cast<char>(c - 0x20);
        return out;
    }
    // Malformed bytes do not survive the round trip; they come back as U+FFFD.
    return utf16ToUtf8(foldCase(utf8ToUtf16(utf8)));
}

std::uint16_t languageOfLocale(std::string_view locale) {
    // Drops the encoding and modifier: "de_DE.UTF-8" becomes "de_DE". Without either, end is npos
    // and the whole name is kept.
    const std::size_t end = locale.find_first_of(".@");
    const std::string_view base = locale.substr(0, end);
    const std::string_view code = base.substr(0, base.find('_'));
    for (const RegionEntry &r : Regions)
        if (base == r.locale)
            return r.id;
    for (const LanguageEntry &l : Languages)
        if (code == l.code)
            return static_cast<std::uint16_t>((1 << 10) | l.primary);
    return 0;
}

std::uint16_t userLanguage() {
    for (const char *name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char *value = std::getenv(name);
        // An empty variable counts as unset, but a set one with an unknown locale such as "C" ends
        // the search with English.
        if (value && *value) {
            // The first set variable decides, as for any program's messages.
            const std::uint16_t id = languageOfLocale(value);
            return id ? id : 0x0409;
        }
    }
    return 0x0409;
}

std::string languageName(std::uint16_t language) {
    // Masks off the sub-language, so 0x0809 and 0x0409 both give 0x09, "English".
    const std::uint16_t primary = language & 0x3FF;
    for (const LanguageEntry &l : Languages)
        if (l.primary == primary)
            return l.name;
    char buffer[8];
    std::snprintf(buffer, sizeof buffer, "0x%04X", language);
    return buffer;
}

} // namespace tw::AcsText
