// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Text helpers for character files: UTF-16 (as stored) to UTF-8 (as used) and back, the name
// folding that makes animation and state lookups ignore letter case, and the user's language
// as a Windows LANGID.

#include <cstdint>
#include <string>
#include <string_view>

namespace tw::AcsText {

// Unpaired surrogates and malformed sequences become U+FFFD.
std::string utf16ToUtf8(std::u16string_view text);
std::u16string utf8ToUtf16(std::string_view text);

// Upper-case form used for matching and for the upper-case copies files store. Folds ASCII,
// Latin-1, Latin Extended-A, Greek and Cyrillic letters; other characters stay as they are.
std::u16string foldCase(std::u16string_view text);
std::string foldCase(std::string_view utf8);

// A POSIX locale name ("de_DE.UTF-8", "pt_BR", "C") as a Windows LANGID; 0 when unknown.
std::uint16_t languageOfLocale(std::string_view locale);
// The user's language from LC_ALL, LC_MESSAGES or LANG; English (0x0409) when none is known.
std::uint16_t userLanguage();
// "English", "German", ... for a LANGID's primary language; "0x0416" style when unknown.
std::string languageName(std::uint16_t language);

} // namespace tw::AcsText
