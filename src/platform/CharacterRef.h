// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The system's reference to a loaded character. It does not keep the character alive: once the
// character is unloaded, or when the reference was never set, every use raises a Failure
// numbered FailureNumber::CharacterNotLoaded, which the caller's failure handling then meets
// like any other failed step. Cheap to copy; isLoaded() tells whether a use would succeed.

#include "src/platform/AgentCharacter.h"

#include <memory>

namespace tw {

// The command list of the character a CharacterRef names, checked the same way.
class CommandsRef {
public:
    QString caption() const;
    void setCaption(const QString &caption) const;
    QString voice() const;
    void setVoice(const QString &voice) const;
    bool isVisible() const;
    void setVisible(bool visible) const;
    void add(const QString &name, const QString &caption, const QString &voice, bool enabled,
             bool visible) const;
    void remove(const QString &name) const;
    void removeAll() const;
    int count() const;
    QList<CommandEntry> entries() const;

private:
    friend class CharacterRef;
    CommandsRef(std::weak_ptr<AgentCharacter> character, QString characterId);
    template <typename Call> auto call(Call &&fn) const;

    std::weak_ptr<AgentCharacter> m_character;
    QString m_characterId;
};

class CharacterRef {
public:
    // An empty reference: names no character.
    CharacterRef() = default;
    CharacterRef(std::weak_ptr<AgentCharacter> character, QString characterId);

    // False for an empty reference.
    bool isSet() const { return !m_characterId.isEmpty(); }
    // True while the character it names is still loaded.
    bool isLoaded() const { return !m_character.expired(); }
    // The ID it was taken under; empty for an empty reference. Does not raise.
    QString characterId() const { return m_characterId; }

    RequestHandle show() const;
    RequestHandle hide() const;
    bool isVisible() const;
    RequestHandle play(const QString &animationName) const;
    RequestHandle speak(const QString &text, const QString &soundFile = {}) const;
    RequestHandle wait(const RequestHandle &request) const;
    void stop() const;
    RequestHandle moveTo(int x, int y) const;
    int left() const;
    int top() const;
    int width() const;
    int height() const;
    void setWidth(int width) const;
    void setHeight(int height) const;
    QString name() const;
    QString description() const;
    bool idleOn() const;
    void setIdleOn(bool on) const;
    bool hasOtherClients() const;
    QStringList animationNames() const;
    CommandsRef commands() const;

private:
    // The live character, held for the length of one call; raises when there is none.
    std::shared_ptr<AgentCharacter> lock() const;

    std::weak_ptr<AgentCharacter> m_character;
    QString m_characterId;
};

} // namespace tw
