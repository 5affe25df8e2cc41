// SPDX-License-Identifier: GPL-3.0-or-later
#include "src/platform/CharacterRef.h"

#include "src/platform/Failure.h"

#include <utility>

namespace tw {

namespace {

std::shared_ptr<AgentCharacter> lockOrRaise(const std::weak_ptr<AgentCharacter> &character,
                                            const QString &characterId) {
    if (auto live = character.lock())
        return live;
    if (characterId.isEmpty())
        throw Failure(FailureNumber::CharacterNotLoaded, "No character has been set here.");
    throw Failure(FailureNumber::CharacterNotLoaded,
                  "The character \"" + characterId.toStdString() + "\" is not loaded.");
}

} // namespace

CommandsRef::CommandsRef(std::weak_ptr<AgentCharacter> character, QString characterId)
    : m_character(std::move(character)), m_characterId(std::move(characterId)) {}

// Each call keeps the character alive until it returns, even if the call itself unloads it.
template <typename Call> auto CommandsRef::call(Call &&fn) const {
    const auto keep = lockOrRaise(m_character, m_characterId);
    return fn(keep->commands());
}

QString CommandsRef::caption() const {
    return call([](AgentCommands &c) { return c.caption(); });
}
void CommandsRef::setCaption(const QString &caption) const {
    call([&](AgentCommands &c) { c.setCaption(caption); });
}
QString CommandsRef::voice() const {
    return call([](AgentCommands &c) { return c.voice(); });
}
void CommandsRef::setVoice(const QString &voice) const {
    call([&](AgentCommands &c) { c.setVoice(voice); });
}
bool CommandsRef::isVisible() const {
    return call([](AgentCommands &c) { return c.isVisible(); });
}
void CommandsRef::setVisible(bool visible) const {
    call([&](AgentCommands &c) { c.setVisible(visible); });
}
void CommandsRef::add(const QString &name, const QString &caption, const QString &voice,
                      bool enabled, bool visible) const {
    call([&](AgentCommands &c) { c.add(name, caption, voice, enabled, visible); });
}
void CommandsRef::remove(const QString &name) const {
    call([&](AgentCommands &c) { c.remove(name); });
}
void CommandsRef::removeAll() const {
    call([](AgentCommands &c) { c.removeAll(); });
}
int CommandsRef::count() const {
    return call([](AgentCommands &c) { return c.count(); });
}
QList<CommandEntry> CommandsRef::entries() const {
    return call([](AgentCommands &c) { return c.entries(); });
}

CharacterRef::CharacterRef(std::weak_ptr<AgentCharacter> character, QString characterId)
    : m_character(std::move(character)), m_characterId(std::move(characterId)) {}

std::shared_ptr<AgentCharacter> CharacterRef::lock() const {
    return lockOrRaise(m_character, m_characterId);
}

RequestHandle CharacterRef::show() const {
    return lock()->show();
}
RequestHandle CharacterRef::hide() const {
    return lock()->hide();
}
bool CharacterRef::isVisible() const {
    return lock()->isVisible();
}
RequestHandle CharacterRef::play(const QString &animationName) const {
    return lock()->play(animationName);
}
RequestHandle CharacterRef::speak(const QString &text, const QString &soundFile) const {
    return lock()->speak(text, soundFile);
}
RequestHandle CharacterRef::wait(const RequestHandle &request) const {
    return lock()->wait(request);
}
void CharacterRef::stop() const {
    lock()->stop();
}
RequestHandle CharacterRef::moveTo(int x, int y) const {
    return lock()->moveTo(x, y);
}
int CharacterRef::left() const {
    return lock()->left();
}
int CharacterRef::top() const {
    return lock()->top();
}
int CharacterRef::width() const {
    return lock()->width();
}
int CharacterRef::height() const {
    return lock()->height();
}
void CharacterRef::setWidth(int width) const {
    lock()->setWidth(width);
}
void CharacterRef::setHeight(int height) const {
    lock()->setHeight(height);
}
QString CharacterRef::name() const {
    return lock()->name();
}
QString CharacterRef::description() const {
    return lock()->description();
}
bool CharacterRef::idleOn() const {
    return lock()->idleOn();
}
void CharacterRef::setIdleOn(bool on) const {
    lock()->setIdleOn(on);
}
bool CharacterRef::hasOtherClients() const {
    return lock()->hasOtherClients();
}
QStringList CharacterRef::animationNames() const {
    return lock()->animationNames();
}

CommandsRef CharacterRef::commands() const {
    lock(); // a reference to an unloaded character fails here, not at the first list call
    return CommandsRef(m_character, m_characterId);
}

} // namespace tw
