// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Types key events into whatever X window has the keyboard focus, through the XTest
// extension on a display the caller owns (the one Qt's xcb platform opened).
//
// Each keysym goes to the key code that carries it in the server's current keyboard mapping;
// one on the second level gets Shift pressed around it unless the keystrokes already hold
// Shift. A keysym no key carries (an "é" on a US layout) borrows a key code that has no
// symbols and is mapped to it for the moment. Borrowed codes stay mapped afterwards, because
// clients read the changed mapping only when they handle the key event; they are reused for
// the next such keysyms. No physical key produces them.

#include "host/desktop/KeyNotation.h"

#include <cstdint>
#include <map>
#include <vector>

typedef struct _XDisplay Display;

namespace tw {

class XTestKeyboard {
public:
    // Raises tw::Failure when the X server has no XTest extension.
    explicit XTestKeyboard(Display *display);

    // Presses and releases the keys in order and waits until the server has taken them.
    // Raises tw::Failure when a keysym can be typed by no key and no key code is free to
    // borrow for it.
    void send(const std::vector<KeyEvent> &events);

private:
    struct Key {
        unsigned keycode = 0;
        bool needsShift = false;
    };
    struct Mapping;

    Key keyFor(std::uint32_t keysym, const Mapping &mapping);
    unsigned borrowKeycode(std::uint32_t keysym, const Mapping &mapping);

    Display *m_display;
    std::map<std::uint32_t, unsigned> m_borrowed; // keysym -> key code mapped to it
    std::vector<std::uint32_t> m_inUse;           // borrowed for the keystrokes being sent
};

} // namespace tw
