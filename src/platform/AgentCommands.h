// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// A character's command list: the entries of its pop-up menu and the voice commands the user
// can speak to it. Choosing or speaking an entry raises the control's command signal with the
// entry's Name.

#include <QList>
#include <QString>

namespace tw {

struct CommandEntry {
    QString name;    // what the command signal carries
    QString caption; // menu text; an ampersand marks the access key
    QString voice;   // grammar: [optional words], (alternative|alternative); empty: no voice
    bool enabled = true;
    bool visible = true; // an entry that is not visible is missing from the menu, still spoken

    bool operator==(const CommandEntry &) const = default;
};

class AgentCommands {
public:
    virtual ~AgentCommands() = default;

    // The list's own menu caption, voice name and visibility.
    virtual QString caption() const = 0;
    virtual void setCaption(const QString &caption) = 0;
    virtual QString voice() const = 0;
    virtual void setVoice(const QString &voice) = 0;
    virtual bool isVisible() const = 0;
    virtual void setVisible(bool visible) = 0;

    // Appends an entry. Raises a Failure numbered FailureNumber::CommandRejected when the entry
    // is refused (an empty or already used Name, a voice grammar that does not parse); the list
    // is then unchanged.
    virtual void add(const QString &name, const QString &caption, const QString &voice,
                     bool enabled, bool visible) = 0;
    // Removes the entry of that Name; raises when there is none.
    virtual void remove(const QString &name) = 0;
    virtual void removeAll() = 0;
    virtual int count() const = 0;
    // The entries in the order they were added.
    virtual QList<CommandEntry> entries() const = 0;
};

} // namespace tw
