// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The keystroke notation the system's commands use, read into key presses and releases:
// - a character stands for its own key ("y"); "~" is Enter;
// - "+", "^" and "%" hold Shift, Ctrl and Alt for the next key or for a parenthesised group:
//   "%{F4}", "+(abc)", "^+{END}";
// - braces name keys: {ENTER} {TAB} {ESC} {ESCAPE} {BACKSPACE} {BS} {BKSP} {DELETE} {DEL}
//   {INSERT} {INS} {HOME} {END} {UP} {DOWN} {LEFT} {RIGHT} {PGUP} {PGDN} {F1}..{F16}
//   {CAPSLOCK} {NUMLOCK} {SCROLLLOCK} {BREAK} {HELP} {PRTSC} {ADD} {SUBTRACT} {MULTIPLY}
//   {DIVIDE}, names in any letter case; a single character in braces is that character taken
//   literally: {+} {^} {%} {~} {(} {)} {{} {}};
// - a count after a blank repeats the key: {LEFT 3}, {x 10}.
// Keys are X keysyms; which physical key and which Shift level types a character is the
// sender's business (XTestKeyboard), so "Y" is simply the keysym Y.

#include <QString>
#include <cstdint>
#include <vector>

namespace tw {

struct KeyEvent {
    std::uint32_t keysym = 0;
    bool press = true; // false: release

    bool operator==(const KeyEvent &) const = default;
};

// Raises tw::Failure naming the fault for text the notation does not allow: an unknown key
// name, an unclosed brace or group, a modifier with no key after it, a lone "}" or ")".
std::vector<KeyEvent> parseKeyNotation(const QString &keys);

// The keysym that types a character: Latin-1 characters are their own keysym, others the
// Unicode keysym range. Tab, newline and carriage return give the Tab and Enter keys; other
// control characters give 0: no key types them.
std::uint32_t characterKeysym(char32_t character);

} // namespace tw
