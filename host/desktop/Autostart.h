// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Starting Tumblewick at login, the freedesktop way: a desktop entry named tumblewick.desktop in
// $XDG_CONFIG_HOME/autostart (~/.config/autostart) starts it; removing the entry stops that.
// Should an entry of the same name be installed for every user (in an autostart folder of
// $XDG_CONFIG_DIRS, /etc/xdg by default), switching off writes a user entry with Hidden=true,
// which the session manager reads as "not for this user".

#include <QString>

namespace tw {

class Autostart {
public:
    // The user's entry: $XDG_CONFIG_HOME/autostart/tumblewick.desktop (an absolute
    // XDG_CONFIG_HOME only), else ~/.config/autostart/tumblewick.desktop.
    static QString userEntryPath();

    // Whether the user's entry (or else a system-wide one) starts the program at login.
    static bool enabled();

    // Writes the user's entry, starting executable (an absolute path), replacing any earlier
    // one whole. Raises tw::Failure naming the file when it cannot be written.
    static void enable(const QString &executable);
    // Removes the user's entry, or hides a system-wide one. Raises tw::Failure when the file
    // cannot be removed or written.
    static void disable();

    // The entry's text for executable.
    static QString entryText(const QString &executable);
    // executable as one argument of a desktop entry's Exec key, escaped for the key's value.
    static QString execArgument(const QString &executable);
};

} // namespace tw
