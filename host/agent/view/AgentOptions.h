// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The user's own options for the character service, set in its property sheet and kept in its
// own settings file: agent.conf in $TUMBLEWICK_REGISTRY_DIR when set (tests), else in
// $XDG_CONFIG_HOME/tumblewick (~/.config/tumblewick). They override what programs and
// character files ask for, for every character.

#include <QString>

#include <vector>

namespace tw {

struct AgentOptions {
    bool balloonEnabled = true; // show spoken text in word balloons
    bool singleBalloonFont = false;
    QString balloonFont;      // QFont::toString() of the single font; empty: the default font
    bool speechAudio = true;  // speak aloud (otherwise speech keeps its timing silently)
    int volume = 100;         // 0..100, speech and sound effects
    bool soundEffects = true; // play the sounds of animation frames
    bool idleAnimations = true;

    // Speech input: hold the listening key and say a command.
    bool speechInput = true;
    QString listeningKey = QStringLiteral("Scroll_Lock"); // X keysym name, one of listeningKeys()
    int keyTimeoutSeconds = 2; // 0..10: listening goes on this long after the key is let go
    bool listeningTips = true;

    // The keys offered as the listening key: X keysym name and the name people know it by.
    struct Key {
        QString keysym;
        QString label;
    };
    static const std::vector<Key> &listeningKeys();

    bool operator==(const AgentOptions &) const = default;

    // The settings file.
    static QString filePath();
    // Missing or unreadable values keep their defaults.
    static AgentOptions load(const QString &path = filePath());
    void save(const QString &path = filePath()) const;
};

} // namespace tw
