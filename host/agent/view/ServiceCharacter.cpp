// SPDX-License-Identifier: GPL-3.0-or-later
#include "host/agent/view/ServiceCharacter.h"

#include "src/platform/Failure.h"

#include <QFile>

namespace tw {

namespace {

// Passes the system's character calls to a shared engine character, converting strings on the way
// in and out. Calls that queue something get an engine request back and wrap it in a
// ServiceRequest, which wait() can later unwrap. Most character calls go through loaded(), which
// raises a Failure once the character is unloaded. The idle state is kept here as two flags, and
// the engine is given their conjunction.
QString text(const std::string &s) {
    return QString::fromStdString(s);
}

std::string text(const QString &s) {
    return s.toStdString();
}

// The wrapper shares the engine's request rather than copying its state, so status() and
// description() ask the engine's object at the time of the call.
RequestHandle handle(EngineRequestPtr request) {
    return std::make_shared<ServiceRequest>(std::move(request));
}

} // namespace

// ---- ServiceRequest ----

QString ServiceRequest::characterId() const {
    return text(m_request->characterId());
}

// The cast relies on both status enumerations using the same numbers for the same states; change
// them together.
RequestStatus ServiceRequest::status() const {
    return static_cast<RequestStatus>(m_request->status());
}

QString ServiceRequest::description() const {
    return text(m_request->description());
}

// ---- ServiceCommands ----

QString ServiceCommands::caption() const {
    return text(commands().caption());
}

void ServiceCommands::setCaption(const QString &caption) {
    commands().setCaption(text(caption));
}

QString ServiceCommands::voice() const {
    return text(commands().voice());
}

void ServiceCommands::setVoice(const QString &voice) {
    commands().setVoice(text(voice));
}

bool ServiceCommands::isVisible() const {
    return commands().isVisible();
}

void ServiceCommands::setVisible(bool visible) {
    commands().setVisible(visible);
}

void ServiceCommands::add(const QString &name, const QString &caption, const QString &voice,
                          bool enabled, bool visible) {
    commands().add(text(name), text(caption), text(voice), enabled, visible);
}

void ServiceCommands::remove(const QString &name) {
    commands().remove(text(name));
}

void ServiceCommands::removeAll() {
    commands().removeAll();
}

int ServiceCommands::count() const {
    return commands().count();
}

// Builds a separate list, so editing the result does not change the engine's commands. Use add()
// and remove() for that.
QList<CommandEntry> ServiceCommands::entries() const {
    QList<CommandEntry> list;
    for (const EngineCommands::Entry &e : commands().entries())
        list.append({text(e.name), text(e.caption), text(e.voice), e.enabled, e.visible});
    return list;
}

// ---- ServiceCharacter ----

ServiceCharacter::ServiceCharacter(std::shared_ptr<EngineCharacter> character)
    : m_character(std::move(character)), m_commands(m_character),
      m_id(text(m_character->characterId())) {}

// Checks at each call and not once, because the shared pointer keeps the object alive after the
// character has been unloaded. Don't keep the returned reference for later calls.
EngineCharacter &ServiceCharacter::loaded() const {
    if (!m_character->isLoaded())
        throw Failure(FailureNumber::CharacterNotLoaded,
                      "The character \"" + m_character->characterId() + "\" is not loaded.");
    return *m_character;
}

// Answered from the copy made in the constructor, without loaded(), so the id can still be read
// after unloading.
QString ServiceCharacter::characterId() const {
    return m_id;
}

RequestHandle ServiceCharacter::show() {
    return handle(loaded().show());
}

RequestHandle ServiceCharacter::hide() {
    return handle(loaded().hide());
}

bool ServiceCharacter::isVisible() const {
    return loaded().isVisible();
}

RequestHandle ServiceCharacter::play(const QString &animationName) {
    return handle(loaded().play(text(animationName)));
}

// The speech goes over as UTF-8, but the sound file's path goes through encodeName(), which gives
// the bytes the file system expects.
RequestHandle ServiceCharacter::speak(const QString &speech, const QString &soundFile) {
    return handle(loaded().speak(text(speech), QFile::encodeName(soundFile).toStdString()));
}

// A null handle is passed on as a null engine request. The handle is examined before loaded()
// runs, so a foreign one raises General even when the character is unloaded.
RequestHandle ServiceCharacter::wait(const RequestHandle &request) {
    EngineRequestPtr target;
    if (request) {
        // Only a ServiceRequest holds an engine request; for another AgentRequest the cast gives
        // null.
        const auto *own = dynamic_cast<const ServiceRequest *>(request.get());
        if (!own)
            throw Failure(FailureNumber::General,
                          "The request to wait for was not made by the character service.");
        target = own->engineRequest();
    }
    return handle(loaded().wait(target));
}

void ServiceCharacter::stop() {
    loaded().stop();
}

RequestHandle ServiceCharacter::moveTo(int x, int y) {
    return handle(loaded().moveTo(x, y));
}

int ServiceCharacter::left() const {
    return loaded().left();
}

int ServiceCharacter::top() const {
    return loaded().top();
}

int ServiceCharacter::width() const {
    return loaded().width();
}

int ServiceCharacter::height() const {
    return loaded().height();
}

void ServiceCharacter::setWidth(int width) {
    loaded().setWidth(width);
}

void ServiceCharacter::setHeight(int height) {
    loaded().setHeight(height);
}

QString ServiceCharacter::name() const {
    return text(loaded().name());
}

QString ServiceCharacter::description() const {
    return text(loaded().description());
}

// Reports what the program asked for, not whether idling runs: with wanted true and allowed false
// this is true while the engine was given false. loaded() is called just for its check.
bool ServiceCharacter::idleOn() const {
    loaded();
    return m_idleWanted;
}

void ServiceCharacter::setIdleOn(bool on) {
    loaded();
    m_idleWanted = on;
    applyIdle();
}

// Unlike setIdleOn() this does not raise for an unloaded character: the flag is kept and the
// engine is left alone.
void ServiceCharacter::setIdleAllowed(bool allowed) {
    m_idleAllowed = allowed;
    if (m_character->isLoaded())
        applyIdle();
}

// Does no check of its own; callers make sure the character is loaded first.
void ServiceCharacter::applyIdle() {
    m_character->setIdleOn(m_idleWanted && m_idleAllowed);
}

bool ServiceCharacter::hasOtherClients() const {
    return loaded().hasOtherClients();
}

QStringList ServiceCharacter::animationNames() const {
    QStringList names;
    for (const std::string &name : loaded().animationNames())
        names << text(name);
    return names;
}

} // namespace tw
