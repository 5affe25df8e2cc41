// SPDX-License-Identifier: GPL-3.0-or-later
#include "host/desktop/KeyNotation.h"

#include "src/platform/Failure.h"

#include <X11/keysym.h>
#include <array>
#include <map>
#include <string>

namespace tw {

namespace {

// More repeats than anyone types by hand; it keeps a mistyped count from flooding the desktop.
constexpr int MaxRepeat = 1000;

// Names are stored in upper case because parseBraces() upper-cases what it looks up, so {enter}
// and {Enter} both find ENTER. The table is built on the first call and then shared.
const std::map<QString, std::uint32_t> &namedKeys() {
    static const std::map<QString, std::uint32_t> keys = [] {
        std::map<QString, std::uint32_t> k{
            {QStringLiteral("ENTER"), XK_Return},
            {QStringLiteral("TAB"), XK_Tab},
            {QStringLiteral("ESC"), XK_Escape},
            {QStringLiteral("ESCAPE"), XK_Escape},
            {QStringLiteral("BACKSPACE"), XK_BackSpace},
            {QStringLiteral("BS"), XK_BackSpace},
            {QStringLiteral("BKSP"), XK_BackSpace},
            {QStringLiteral("DELETE"), XK_Delete},
            {QStringLiteral("DEL"), XK_Delete},
            {QStringLiteral("INSERT"), XK_Insert},
            {QStringLiteral("INS"), XK_Insert},
            {QStringLiteral("HOME"), XK_Home},
            {QStringLiteral("END"), XK_End},
            {QStringLiteral("UP"), XK_Up},
            {QStringLiteral("DOWN"), XK_Down},
            {QStringLiteral("LEFT"), XK_Left},
            {QStringLiteral("RIGHT"), XK_Right},
            {QStringLiteral("PGUP"), XK_Page_Up},
            {QStringLiteral("PGDN"), XK_Page_Down},
            {QStringLiteral("CAPSLOCK"), XK_Caps_Lock},
            {QStringLiteral("NUMLOCK"), XK_Num_Lock},
            {QStringLiteral("SCROLLLOCK"), XK_Scroll_Lock},
            {QStringLiteral("BREAK"), XK_Break},
            {QStringLiteral("HELP"), XK_Help},
            {QStringLiteral("PRTSC"), XK_Print},
            {QStringLiteral("ADD"), XK_KP_Add},
            {QStringLiteral("SUBTRACT"), XK_KP_Subtract},
            {QStringLiteral("MULTIPLY"), XK_KP_Multiply},
            {QStringLiteral("DIVIDE"), XK_KP_Divide},
        };
        // The function keysyms are consecutive: F5 is XK_F1 + 4.
        for (int f = 1; f <= 16; ++f)
            k.emplace(QStringLiteral("F%1").arg(f), XK_F1 + f - 1);
        return k;
    }();
    return keys;
}

// Recursive descent over the notation: parseSequence() runs items up to the end or a closing
// parenthesis, parseItem() handles one key, group or modifier, and holdFor() calls parseItem()
// again for what the modifier covers. They share m_pos and append press and release events to
// m_events in order. A syntax error throws, so a caller gets the whole list or none of it.
class Parser {
public:
    explicit Parser(const QString &keys) : m_text(keys), m_chars(keys.toStdU32String()) {}

    std::vector<KeyEvent> parse() {
        parseSequence(false);
        // Moves the result out, so a Parser serves for one parse.
        return std::move(m_events);
    }

private:
    enum Modifier { Shift, Control, Alt };

    [[noreturn]] void fail(const QString &what) const {
        throw Failure(FailureNumber::General,
                      QStringLiteral("The keystrokes \"%1\" cannot be sent: %2.")
                          .arg(m_text, what)
                          .toStdString());
    }

    bool atEnd() const { return m_pos >= m_chars.size(); }
    char32_t current() const { return m_chars.at(m_pos); }

    void parseSequence(bool inGroup) {
        while (!atEnd()) {
            if (current() == U')') {
                // Left unread: parseItem(), which opened the group, steps over it.
                if (inGroup)
                    return;
                fail(QStringLiteral("a \")\" closes no group (type {)} for the character)"));
            }
            parseItem();
        }
        if (inGroup)
            fail(QStringLiteral("a group opened with \"(\" is not closed"));
    }

    void parseItem() {
        const char32_t c = current();
        switch (c) {
        case U'+':
            return holdFor(Shift, XK_Shift_L, c);
        case U'^':
            return holdFor(Control, XK_Control_L, c);
        case U'%':
            return holdFor(Alt, XK_Alt_L, c);
        case U'(':
            ++m_pos;
            parseSequence(true);
            ++m_pos; // the closing parenthesis
            return;
        case U'{':
            return parseBraces();
        case U'}':
            fail(QStringLiteral("a \"}\" closes no key name (type {}} for the character)"));
        case U'~':
            ++m_pos;
            return tap(XK_Return, 1);
        // A carriage return with a line feed after it is one Enter, not two; a lone line feed
        // reaches the default case and becomes Return through characterKeysym().
        case U'\r':
            ++m_pos;
            if (!atEnd() && current() == U'\n')
                ++m_pos;
            return tap(XK_Return, 1);
        default:
            ++m_pos;
            return tap(typedKeysym(c), 1);
        }
    }

    // Holds the modifier around the next key or group. A modifier already held by an
    // enclosing group stays held and is released by that group.
    void holdFor(Modifier modifier, std::uint32_t keysym, char32_t sign) {
        ++m_pos;
        // Without this check parseItem() would type the parenthesis as a character and the
        // enclosing group would lose its end.
        if (atEnd() || current() == U')')
            fail(
                QStringLiteral("\"%1\" is not followed by a key").arg(QString::fromUcs4(&sign, 1)));
        // The counter tells nested holds apart. In +(a+b) the inner + raises Shift from 1 to 2 and
        // sends nothing, so the events are Shift down, a, b, Shift up.
        const bool pressHere = m_held[modifier]++ == 0;
        if (pressHere)
            m_events.push_back({keysym, true});
        // One item only: +ab holds Shift for a alone, +(ab) for both.
        parseItem();
        if (--m_held[modifier] == 0 && pressHere)
            m_events.push_back({keysym, false});
    }

    void parseBraces() {
        const std::size_t open = m_pos;
        // The first character inside is always part of the name, so "{}}" and "{{}" name the
        // braces themselves.
        std::size_t close = open + 2;
        while (close < m_chars.size() && m_chars.at(close) != U'}')
            ++close;
        if (open + 1 >= m_chars.size() || close >= m_chars.size())
            fail(QStringLiteral("a key name opened with \"{\" is not closed"));
        const QString inside =
            QString::fromUcs4(m_chars.data() + open + 1, static_cast<qsizetype>(close - open - 1));
        m_pos = close + 1;

        QString name = inside;
        int count = 1;
        const qsizetype blank = inside.lastIndexOf(u' ');
        // The last blank splits name from count: {LEFT 4} gives LEFT and 4. A blank in first place
        // is not a separator, so "{ }" is one space, and "{  3}" with two blanks is three spaces.
        if (blank > 0) {
            bool isNumber = false;
            const QString countText = inside.sliced(blank + 1);
            count = countText.toInt(&isNumber);
            // toInt() accepts a sign, so signs are refused separately; a number too large for an
            // int fails as not a number. Zero passes and sends no events.
            if (!isNumber || count < 0 || countText.startsWith(u'+') || countText.startsWith(u'-'))
                fail(QStringLiteral("{%1} has no valid repeat count").arg(inside));
            if (count > MaxRepeat)
                fail(QStringLiteral("{%1} repeats more than %2 times").arg(inside).arg(MaxRepeat));
            name = inside.first(blank);
        }
        const std::u32string nameChars = name.toStdU32String();
        // One character stands for itself, which lets {+} or {~} type signs that otherwise have a
        // meaning. The length is taken in UTF-32, so a character beyond U+FFFF still counts as
        // one.
        if (nameChars.size() == 1)
            return tap(typedKeysym(nameChars.front()), count);
        const auto found = namedKeys().find(name.toUpper());
        if (found == namedKeys().end())
            fail(QStringLiteral("{%1} is not a key name").arg(name));
        tap(found->second, count);
    }

    std::uint32_t typedKeysym(char32_t c) const {
        const std::uint32_t keysym = characterKeysym(c);
        if (keysym == 0)
            fail(QStringLiteral("it holds the control character U+%1")
                     .arg(static_cast<uint>(c), 4, 16, QLatin1Char('0')));
        return keysym;
    }

    void tap(std::uint32_t keysym, int count) {
        for (int i = 0; i < count; ++i) {
            m_events.push_back({keysym, true});
            m_events.push_back({keysym, false});
        }
    }

    // A reference, used for error messages: the string must outlive the parser.
    const QString &m_text;
    const std::u32string m_chars;
    std::size_t m_pos = 0;
    std::array<int, 3> m_held{};
    std::vector<KeyEvent> m_events;
};

} // namespace

// Zero means there is no keysym to send, which typedKeysym() turns into an error.
std::uint32_t characterKeysym(char32_t character) {
    if (character == U'\t')
        return XK_Tab;
    if (character == U'\n' || character == U'\r')
        return XK_Return;
    // In these Latin-1 ranges the keysym equals the character code.
    if ((character >= 0x20 && character <= 0x7e) || (character >= 0xa0 && character <= 0xff))
        return character;
    if (character < 0x20 || (character >= 0x7f && character < 0xa0) || character > 0x10ffff)
        return 0;
    // Other Unicode characters use X11's direct mapping: U+20AC becomes 0x010020AC.
    return 0x01000000u | character;
}

std::vector<KeyEvent> parseKeyNotation(const QString &keys) {
    return Parser(keys).parse();
}

} // namespace tw
