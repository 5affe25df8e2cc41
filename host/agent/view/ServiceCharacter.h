// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The system's view of an engine character (src/platform/AgentCharacter.h): texts become
// QStrings, engine requests become RequestHandles, and the engine's Failures pass through
// unchanged. Idling is on only while both the program and the user's options want it.

#include "host/agent/engine/EngineCharacter.h"
#include "src/platform/AgentCharacter.h"

#include <memory>

namespace tw {

// A request the engine queued, as the system reads it.
class ServiceRequest : public AgentRequest {
public:
    explicit ServiceRequest(EngineRequestPtr request) : m_request(std::move(request)) {}

    QString characterId() const override;
    RequestStatus status() const override;
    std::int32_t number() const override { return m_request->number(); }
    QString description() const override;

    const EngineRequestPtr &engineRequest() const { return m_request; }

private:
    EngineRequestPtr m_request;
};

class ServiceCommands : public AgentCommands {
public:
    explicit ServiceCommands(std::shared_ptr<EngineCharacter> character)
        : m_character(std::move(character)) {}

    QString caption() const override;
    void setCaption(const QString &caption) override;
    QString voice() const override;
    void setVoice(const QString &voice) override;
    bool isVisible() const override;
    void setVisible(bool visible) override;
    void add(const QString &name, const QString &caption, const QString &voice, bool enabled,
             bool visible) override;
    void remove(const QString &name) override;
    void removeAll() override;
    int count() const override;
    QList<CommandEntry> entries() const override;

private:
    EngineCommands &commands() const { return m_character->commands(); }

    std::shared_ptr<EngineCharacter> m_character;
};

class ServiceCharacter : public AgentCharacter {
public:
    explicit ServiceCharacter(std::shared_ptr<EngineCharacter> character);

    QString characterId() const override;
    RequestHandle show() override;
    RequestHandle hide() override;
    bool isVisible() const override;
    RequestHandle play(const QString &animationName) override;
    RequestHandle speak(const QString &text, const QString &soundFile = {}) override;
    // Raises when the request is not one of this service's.
    RequestHandle wait(const RequestHandle &request) override;
    void stop() override;
    RequestHandle moveTo(int x, int y) override;
    int left() const override;
    int top() const override;
    int width() const override;
    int height() const override;
    void setWidth(int width) override;
    void setHeight(int height) override;
    QString name() const override;
    QString description() const override;
    bool idleOn() const override;
    void setIdleOn(bool on) override;
    bool hasOtherClients() const override;
    QStringList animationNames() const override;
    AgentCommands &commands() override { return m_commands; }

    // The user's option for idle animations; idling runs only while both want it.
    void setIdleAllowed(bool allowed);
    EngineCharacter &engineCharacter() const { return *m_character; }

private:
    void applyIdle();
    // Every call checks first, so a character that was unloaded raises CharacterNotLoaded.
    EngineCharacter &loaded() const;

    std::shared_ptr<EngineCharacter> m_character;
    ServiceCommands m_commands;
    QString m_id;
    bool m_idleWanted = true;
    bool m_idleAllowed = true;
};

} // namespace tw
