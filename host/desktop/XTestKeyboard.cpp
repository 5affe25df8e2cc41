// SPDX-License-Identifier: GPL-3.0-or-later
#include "host/desktop/XTestKeyboard.h"

#include "src/platform/Failure.h"

#include <QString>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <algorithm>
#include <memory>

namespace tw {

// The server's core keyboard mapping, read afresh for each send: the user may have switched
// layouts since the last one.
struct XTestKeyboard::Mapping {
    int minKeycode = 0;
    int maxKeycode = 0;
    int perKeycode = 0;
    std::unique_ptr<KeySym, int (*)(void *)> symbols{nullptr, XFree};

    KeySym at(int keycode, int level) const {
        if (level >= perKeycode)
            return NoSymbol;
        return symbols.get()[(keycode - minKeycode) * perKeycode + level];
    }
    bool isEmpty(int keycode) const {
        for (int level = 0; level < perKeycode; ++level) {
            if (at(keycode, level) != NoSymbol)
                return false;
        }
        return true;
    }
};

XTestKeyboard::XTestKeyboard(Display *display) : m_display(display) {
    int eventBase = 0, errorBase = 0, major = 0, minor = 0;
    if (!XTestQueryExtension(m_display, &eventBase, &errorBase, &major, &minor))
        throw Failure(FailureNumber::General,
                      "Keystrokes cannot be sent: the X server offers no XTest extension.");
}

XTestKeyboard::Key XTestKeyboard::keyFor(std::uint32_t keysym, const Mapping &mapping) {
    for (int level = 0; level < 2; ++level) {
        for (int keycode = mapping.minKeycode; keycode <= mapping.maxKeycode; ++keycode) {
            if (mapping.at(keycode, level) == keysym)
                return {static_cast<unsigned>(keycode), level == 1};
        }
    }
    // A key that lists only the small letter types the capital with Shift.
    KeySym lower = NoSymbol, upper = NoSymbol;
    XConvertCase(keysym, &lower, &upper);
    if (keysym == upper && lower != upper) {
        for (int keycode = mapping.minKeycode; keycode <= mapping.maxKeycode; ++keycode) {
            if (mapping.at(keycode, 0) == lower && mapping.at(keycode, 1) == NoSymbol)
                return {static_cast<unsigned>(keycode), true};
        }
    }
    return {borrowKeycode(keysym, mapping), false};
}

unsigned XTestKeyboard::borrowKeycode(std::uint32_t keysym, const Mapping &mapping) {
    unsigned keycode = 0;
    const auto known = m_borrowed.find(keysym);
    if (known != m_borrowed.end()) {
        keycode = known->second;
    } else {
        // A free code: one without symbols, or one borrowed earlier and not needed now.
        for (int code = mapping.minKeycode; code <= mapping.maxKeycode && !keycode; ++code) {
            if (mapping.isEmpty(code) &&
                std::none_of(m_borrowed.begin(), m_borrowed.end(),
                             [code](const auto &b) { return b.second == unsigned(code); }))
                keycode = static_cast<unsigned>(code);
        }
        for (auto it = m_borrowed.begin(); !keycode && it != m_borrowed.end(); ++it) {
            if (std::find(m_inUse.begin(), m_inUse.end(), it->first) == m_inUse.end()) {
                keycode = it->second;
                m_borrowed.erase(it);
            }
        }
        if (!keycode)
            throw Failure(FailureNumber::General,
                          QStringLiteral("Keystrokes cannot be sent: no key types the symbol "
                                         "0x%1 and no key code is free to carry it.")
                              .arg(keysym, 0, 16)
                              .toStdString());
        m_borrowed.emplace(keysym, keycode);
    }
    // Map it again each time: a layout switch may have reset the code since.
    if (mapping.at(static_cast<int>(keycode), 0) != keysym) {
        KeySym both[2] = {keysym, keysym};
        XChangeKeyboardMapping(m_display, static_cast<int>(keycode), 2, both, 1);
        XSync(m_display, False);
    }
    m_inUse.push_back(keysym);
    return keycode;
}

void XTestKeyboard::send(const std::vector<KeyEvent> &events) {
    Mapping mapping;
    XDisplayKeycodes(m_display, &mapping.minKeycode, &mapping.maxKeycode);
    mapping.symbols.reset(XGetKeyboardMapping(m_display, static_cast<KeyCode>(mapping.minKeycode),
                                              mapping.maxKeycode - mapping.minKeycode + 1,
                                              &mapping.perKeycode));
    if (!mapping.symbols)
        throw Failure(FailureNumber::General,
                      "Keystrokes cannot be sent: the X server's keyboard mapping is unreadable.");
    m_inUse.clear();

    // Look every key up before pressing any, so that a failure leaves no key held.
    std::vector<Key> keys;
    keys.reserve(events.size());
    for (const KeyEvent &event : events)
        keys.push_back(keyFor(event.keysym, mapping));
    const Key shift = keyFor(XK_Shift_L, mapping);

    int shiftHeld = 0; // by the keystrokes themselves ("+")
    std::vector<unsigned> addedShiftFor;
    for (std::size_t i = 0; i < events.size(); ++i) {
        const KeyEvent &event = events[i];
        const Key &key = keys[i];
        if (event.keysym == XK_Shift_L || event.keysym == XK_Shift_R)
            shiftHeld += event.press ? 1 : -1;
        if (event.press && key.needsShift && shiftHeld == 0) {
            XTestFakeKeyEvent(m_display, shift.keycode, True, CurrentTime);
            addedShiftFor.push_back(key.keycode);
        }
        XTestFakeKeyEvent(m_display, key.keycode, event.press ? True : False, CurrentTime);
        const auto added = std::find(addedShiftFor.begin(), addedShiftFor.end(), key.keycode);
        if (!event.press && added != addedShiftFor.end()) {
            XTestFakeKeyEvent(m_display, shift.keycode, False, CurrentTime);
            addedShiftFor.erase(added);
        }
    }
    XSync(m_display, False);
}

} // namespace tw
