// SPDX-License-Identifier: GPL-3.0-or-later
#include "host/agent/view/ListeningKey.h"

#include <QGuiApplication>
#include <QSocketNotifier>
#include <QtDebug>

#include <X11/Xlib.h>
#include <X11/extensions/XInput2.h>

namespace tw {

namespace {
// Watches one key symbol through raw XInput2 events on an X connection of its own and reports when
// it goes down and up. The constructor opens the connection and leaves m_display null when that
// cannot work, setKey() turns the symbol into the keycodes to watch, and readEvents() runs when
// the connection has data and compares incoming keycodes with that set. Until setKey() has
// succeeded no signal is sent.
Display *display(void *d) {
    return static_cast<Display *>(d);
}
} // namespace

ListeningKey::ListeningKey(QObject *parent) : QObject(parent) {
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        return;
    Display *d = XOpenDisplay(nullptr);
    if (!d)
        return;
    int event = 0, error = 0;
    int major = 2, minor = 1;
    // The version passed in is what the program asks for and comes back as what the server offers;
    // 2.0 is refused.
    if (!XQueryExtension(d, "XInputExtension", &m_opcode, &event, &error) ||
        XIQueryVersion(d, &major, &minor) != Success || (major == 2 && minor < 1)) {
        qWarning("Voice commands: the X server has no raw key events; no listening key.");
        XCloseDisplay(d);
        return;
    }
    unsigned char bits[XIMaskLen(XI_LASTEVENT)] = {};
    XISetMask(bits, XI_RawKeyPress);
    XISetMask(bits, XI_RawKeyRelease);
    XIEventMask mask;
    mask.deviceid = XIAllMasterDevices;
    mask.mask_len = sizeof(bits);
    mask.mask = bits;
    XISelectEvents(d, DefaultRootWindow(d), &mask, 1);
    // Xlib buffers requests; without the flush the selection might not reach the server while the
    // program just waits for events.
    XFlush(d);
    m_display = d;
    m_notifier = std::make_unique<QSocketNotifier>(ConnectionNumber(d), QSocketNotifier::Read);
    connect(m_notifier.get(), &QSocketNotifier::activated, this, &ListeningKey::readEvents);
}

ListeningKey::~ListeningKey() {
    m_notifier.reset();
    if (m_display)
        XCloseDisplay(display(m_display));
}

bool ListeningKey::setKey(const QString &keysym) {
    m_keycodes.clear();
    m_down = false;
    if (!m_display)
        return false;
    const KeySym sym = XStringToKeysym(keysym.toLatin1().constData());
    if (sym == NoSymbol)
        return false;
    // Every key that gives the symbol (a keyboard may have it twice).
    Display *d = display(m_display);
    int minCode = 0, maxCode = 0;
    XDisplayKeycodes(d, &minCode, &maxCode);
    int perCode = 0;
    KeySym *map = XGetKeyboardMapping(d, KeyCode(minCode), maxCode - minCode + 1, &perCode);
    if (!map)
        return false;
    // The map is one flat array with perCode symbols for each keycode. With minCode 8 and perCode
    // 7, symbol 1 of keycode 38 is at 30 * 7 + 1 = 211.
    for (int code = minCode; code <= maxCode; ++code)
        for (int i = 0; i < perCode; ++i)
            if (map[(code - minCode) * perCode + i] == sym)
                m_keycodes.insert(code);
    XFree(map);
    return !m_keycodes.empty();
}

void ListeningKey::readEvents() {
    Display *d = display(m_display);
    // One wake-up may bring several events into Xlib's queue, and the notifier sees just the
    // socket, so the queue is emptied before returning.
    while (XPending(d) > 0) {
        XEvent ev;
        XNextEvent(d, &ev);
        XGenericEventCookie *cookie = &ev.xcookie;
        if (cookie->type != GenericEvent || cookie->extension != m_opcode ||
            !XGetEventData(d, cookie))
            continue;
        const auto *raw = static_cast<const XIRawEvent *>(cookie->data);
        // The answer is taken before XFreeEventData(), as raw points into the data that call
        // frees.
        const bool ours = m_keycodes.contains(raw->detail);
        const int type = cookie->evtype;
        XFreeEventData(d, cookie);
        if (!ours)
            continue;
        // A held key repeats its presses; only the first counts.
        if (type == XI_RawKeyPress && !m_down) {
            m_down = true;
            emit pressed();
        } else if (type == XI_RawKeyRelease && m_down) {
            m_down = false;
            emit released();
        }
    }
}

} // namespace tw
