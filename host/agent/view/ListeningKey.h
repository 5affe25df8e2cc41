// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The listening key, watched on the whole X display without taking it from anyone: the X Input
// extension's raw key events (version 2.1 or later) arrive on a connection of our own, whatever
// window has the focus, and the key still does what it does elsewhere. On a platform without X
// (offscreen, tests) or an X server without the extension there is no key; isWatching() says so.

#include <QObject>
#include <QString>

#include <memory>
#include <set>

class QSocketNotifier;

namespace tw {

class ListeningKey : public QObject {
    Q_OBJECT

public:
    explicit ListeningKey(QObject *parent = nullptr);
    ~ListeningKey() override;

    // keysym: the key's X name ("Scroll_Lock"). False when there is no display or no such key.
    bool setKey(const QString &keysym);
    // An X display with raw key events to watch.
    bool hasDisplay() const { return m_display != nullptr; }
    bool isWatching() const { return m_display != nullptr && !m_keycodes.empty(); }

signals:
    void pressed();
    void released();

private:
    void readEvents();

    void *m_display = nullptr; // Display
    int m_opcode = 0;
    std::unique_ptr<QSocketNotifier> m_notifier;
    std::set<int> m_keycodes;
    bool m_down = false;
};

} // namespace tw
