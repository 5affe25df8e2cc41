// SPDX-License-Identifier: GPL-3.0-or-later
#include "host/desktop/KeyNotation.h"

#include "src/platform/Failure.h"

#include "tests/desktop/Printable.h"
#include <X11/keysym.h>

#include <gtest/gtest.h>
#include <ostream>

namespace tw {

// Checks how key notation becomes an ordered list of presses and releases, with no window or X
// server involved. Expected lists are built from small helpers: tap for a press with its release,
// down and up for a held modifier, join to chain the parts. Whole lists are compared, so a lost
// release or a wrong order fails, and a last test feeds text that must raise a Failure. This
// printer stays outside the unnamed namespace because GoogleTest's lookup for a KeyEvent would not
// find it in there.
void PrintTo(const KeyEvent &event, std::ostream *out) {
    *out << (event.press ? "down " : "up ") << std::hex << "0x" << event.keysym;
}

namespace {

// A key pressed and released.
std::vector<KeyEvent> tap(std::uint32_t keysym, int times = 1) {
    std::vector<KeyEvent> events;
    // Repeats the full pair: tap(XK_Left, 3) gives six events, alternating down and up, and a
    // count of 0 gives an empty list.
    for (int i = 0; i < times; ++i) {
        events.push_back({keysym, true});
        events.push_back({keysym, false});
    }
    return events;
}

// Keeps the order of the parts, which is what lets a held modifier enclose other keys:
// down(Shift), tap(a), up(Shift) becomes four events with a in the middle.
std::vector<KeyEvent> join(std::initializer_list<std::vector<KeyEvent>> parts) {
    std::vector<KeyEvent> all;
    for (const auto &part : parts)
        all.insert(all.end(), part.begin(), part.end());
    return all;
}

// A press without its release; a case must pair it with up() for the same key, since the notation
// leaves no modifier held at the end.
std::vector<KeyEvent> down(std::uint32_t keysym) {
    return {{keysym, true}};
}
std::vector<KeyEvent> up(std::uint32_t keysym) {
    return {{keysym, false}};
}

struct NotationCase {
    const char *keys;
    std::vector<KeyEvent> events;
};

// In the unnamed namespace, unlike the KeyEvent printer, because NotationCase itself is declared
// here.
void PrintTo(const NotationCase &c, std::ostream *out) {
    test::printEscaped(c.keys, out);
}

class ParseKeyNotation : public testing::TestWithParam<NotationCase> {};

TEST_P(ParseKeyNotation, GivesThePressesAndReleases) {
    EXPECT_EQ(parseKeyNotation(QString::fromUtf8(GetParam().keys)), GetParam().events)
        << GetParam().keys;
}

// A modifier holds for the next key or group alone, and nested ones are let go in reverse order.
// "+a b" gives Shift down, a down, a up, Shift up, then space and b unshifted. A capital such as Y
// adds no Shift event, as its keysym already says so. Braces make a special character literal and
// may carry a count, so "{} 2}" is a right brace twice. CR LF counts as one Return. The euro sign
// is expected as 0x010020ac: its code point 20ac plus 0x01000000, the X11 form for Unicode
// characters.
INSTANTIATE_TEST_SUITE_P(
    Table, ParseKeyNotation,
    testing::Values(
        NotationCase{"", {}}, NotationCase{"y", tap(XK_y)}, NotationCase{"n", tap(XK_n)},
        NotationCase{"Y", tap(XK_Y)}, NotationCase{"{ESCAPE}", tap(XK_Escape)},
        NotationCase{"{esc}", tap(XK_Escape)},
        NotationCase{"%{F4}", join({down(XK_Alt_L), tap(XK_F4), up(XK_Alt_L)})},
        NotationCase{"+a b",
                     join({down(XK_Shift_L), tap(XK_a), up(XK_Shift_L), tap(XK_space), tap(XK_b)})},
        NotationCase{"^+{END}", join({down(XK_Control_L), down(XK_Shift_L), tap(XK_End),
                                      up(XK_Shift_L), up(XK_Control_L)})},
        NotationCase{"+(ab)c",
                     join({down(XK_Shift_L), tap(XK_a), tap(XK_b), up(XK_Shift_L), tap(XK_c)})},
        // Shift held by the group stays held through the inner "+".
        NotationCase{"+(a+b)", join({down(XK_Shift_L), tap(XK_a), tap(XK_b), up(XK_Shift_L)})},
        NotationCase{"%(^x)", join({down(XK_Alt_L), down(XK_Control_L), tap(XK_x), up(XK_Control_L),
                                    up(XK_Alt_L)})},
        NotationCase{"(xy)", join({tap(XK_x), tap(XK_y)})},
        NotationCase{"{LEFT 3}", tap(XK_Left, 3)}, NotationCase{"{x 2}", tap(XK_x, 2)},
        NotationCase{"{ENTER 0}", {}},
        NotationCase{"+{TAB 2}", join({down(XK_Shift_L), tap(XK_Tab, 2), up(XK_Shift_L)})},
        NotationCase{
            "{{}{}}{+}{^}{%}{~}{(}{)}",
            join({tap(XK_braceleft), tap(XK_braceright), tap(XK_plus), tap(XK_asciicircum),
                  tap(XK_percent), tap(XK_asciitilde), tap(XK_parenleft), tap(XK_parenright)})},
        NotationCase{"{} 2}", tap(XK_braceright, 2)}, NotationCase{"~", tap(XK_Return)},
        NotationCase{"a\r\nb\tc",
                     join({tap(XK_a), tap(XK_Return), tap(XK_b), tap(XK_Tab), tap(XK_c)})},
        NotationCase{"[]", join({tap(XK_bracketleft), tap(XK_bracketright)})},
        NotationCase{"{ENTER}{TAB}{BACKSPACE}{BS}{BKSP}{DELETE}{DEL}{INSERT}{INS}",
                     join({tap(XK_Return), tap(XK_Tab), tap(XK_BackSpace), tap(XK_BackSpace),
                           tap(XK_BackSpace), tap(XK_Delete), tap(XK_Delete), tap(XK_Insert),
                           tap(XK_Insert)})},
        NotationCase{"{HOME}{END}{UP}{DOWN}{LEFT}{RIGHT}{PGUP}{PGDN}",
                     join({tap(XK_Home), tap(XK_End), tap(XK_Up), tap(XK_Down), tap(XK_Left),
                           tap(XK_Right), tap(XK_Page_Up), tap(XK_Page_Down)})},
        NotationCase{"{F1}{F12}{f16}", join({tap(XK_F1), tap(XK_F12), tap(XK_F16)})},
        NotationCase{"{CAPSLOCK}{NUMLOCK}{SCROLLLOCK}{BREAK}{HELP}{PRTSC}",
                     join({tap(XK_Caps_Lock), tap(XK_Num_Lock), tap(XK_Scroll_Lock), tap(XK_Break),
                           tap(XK_Help), tap(XK_Print)})},
        NotationCase{
            "{ADD}{SUBTRACT}{MULTIPLY}{DIVIDE}",
            join({tap(XK_KP_Add), tap(XK_KP_Subtract), tap(XK_KP_Multiply), tap(XK_KP_Divide)})},
        NotationCase{"\u00e9\u20ac", join({tap(XK_eacute), tap(0x010020ac)})},
        NotationCase{"{\u20ac 2}", tap(0x010020ac, 2)}));

TEST(ParseKeyNotation, RaisesForTextTheNotationDoesNotAllow) {
    // Several entries sit just past something the table accepts: {F17} follows {f16}, and {LEFT
    // -1} goes below the permitted count of 0. {a 1001} shows that counts have an upper limit. A
    // modifier with nothing after it is refused even at the end of valid text, as in "+(a)^", and
    // so is a control character that has no key.
    const char *faulty[] = {"{ESCAPE",   "{",        "{}",    "{FOO}", "{F17}", "{LEFT x}",
                            "{LEFT -1}", "{a 1001}", "}",     "a)",    "(ab",   "+",
                            "%(",        "^)",       "+(a)^", "a\x01"};
    for (const char *keys : faulty) {
        try {
            parseKeyNotation(QString::fromUtf8(keys));
            ADD_FAILURE() << "no failure for " << keys;
        } catch (const Failure &failure) {
            EXPECT_EQ(failure.number(), FailureNumber::General);
            // Only this phrase is fixed, so the rest of the message may change without breaking
            // the test.
            EXPECT_NE(failure.description().find("cannot be sent"), std::string::npos);
        }
    }
}

} // namespace
} // namespace tw
