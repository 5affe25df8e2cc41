// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// One character loaded into the character service, as the service implements it. The system
// never holds an AgentCharacter itself: it reaches characters through CharacterRef, which turns
// a use after unloading into a Failure instead of a dangling call.
//
// Show, Hide, Play, Speak, Wait and MoveTo queue a request and return at once; the service
// carries the queue out later, one request after another. Stop, the size and IdleOn act at once.
// Failures are raised as tw::Failure.

#include "src/platform/AgentCommands.h"
#include "src/platform/AgentRequest.h"

#include <QString>
#include <QStringList>

namespace tw {

class AgentCharacter {
public:
    virtual ~AgentCharacter() = default;

    // The ID the character was loaded under ("AgentA", "AgentB").
    virtual QString characterId() const = 0;

    virtual RequestHandle show() = 0;
    virtual RequestHandle hide() = 0;
    virtual bool isVisible() const = 0;

    // Raises FailureNumber::AnimationNotFound when the character has no animation of that name.
    virtual RequestHandle play(const QString &animationName) = 0;
    // Text may carry speech markup ("\pau=100\", "\chr=\"Whisper\"\", "\vol=65535\", "\emp\",
    // "\lst\"). A non-empty soundFile is played as the speech; the text then only fills the
    // balloon.
    virtual RequestHandle speak(const QString &text, const QString &soundFile = {}) = 0;
    // Holds this character's queue until another character's request has finished.
    virtual RequestHandle wait(const RequestHandle &request) = 0;
    // Drops the current and all queued requests.
    virtual void stop() = 0;
    virtual RequestHandle moveTo(int x, int y) = 0;

    // Screen pixels.
    virtual int left() const = 0;
    virtual int top() const = 0;
    virtual int width() const = 0;
    virtual int height() const = 0;
    // Zero is allowed: a character of size 0 cannot be seen.
    virtual void setWidth(int width) = 0;
    virtual void setHeight(int height) = 0;

    // Display texts from the character file.
    virtual QString name() const = 0;
    virtual QString description() const = 0;

    virtual bool idleOn() const = 0;
    virtual void setIdleOn(bool on) = 0;
    // Whether another program uses the same character.
    virtual bool hasOtherClients() const = 0;
    // As the character file spells them, in the file's order.
    virtual QStringList animationNames() const = 0;

    virtual AgentCommands &commands() = 0;
};

} // namespace tw
