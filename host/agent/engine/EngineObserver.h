// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// What the engine reports: the platform's events for the system (first group) and the changes
// the view draws (second group). Events are delivered in the order they happened, from runDue,
// from the user-input entry points and from speech callbacks; never from inside a call the
// system makes (show, play, stop, setWidth ...), so a handler may call the engine freely.
// The view reads the new state from the character when told.

#include "host/agent/engine/EngineRequest.h"

#include <cstdint>
#include <string>

namespace tw {

class EngineObserver {
public:
    // Why a character became visible or hidden, numbered as the platform numbers it.
    enum class Cause {
        NeverShown = 0,
        UserHid = 1,
        UserShowed = 2,
        ProgramHid = 3,
        ProgramShowed = 4,
        OtherProgramHid = 5,
        OtherProgramShowed = 6,
        UserHidFromMenu = 7,
    };

    virtual ~EngineObserver() = default;

    virtual void command(const std::string & /*characterId*/, const std::string & /*name*/) {}
    virtual void dblClick(const std::string & /*characterId*/, int /*button*/, int /*keys*/,
                          int /*x*/, int /*y*/) {}
    virtual void dragComplete(const std::string & /*characterId*/, int /*button*/, int /*keys*/,
                              int /*x*/, int /*y*/) {}
    virtual void shown(const std::string & /*characterId*/, Cause /*cause*/) {}
    virtual void hidden(const std::string & /*characterId*/, Cause /*cause*/) {}
    virtual void idleStart(const std::string & /*characterId*/) {}
    virtual void idleComplete(const std::string & /*characterId*/) {}
    virtual void shutdown() {}
    virtual void agentPropertyChange() {}

    virtual void loaded(const std::string & /*characterId*/) {}
    virtual void unloaded(const std::string & /*characterId*/) {}
    virtual void frameChanged(const std::string & /*characterId*/) {}
    virtual void mouthChanged(const std::string & /*characterId*/) {}
    virtual void positionChanged(const std::string & /*characterId*/) {}
    virtual void sizeChanged(const std::string & /*characterId*/) {}
    virtual void visibilityChanged(const std::string & /*characterId*/) {}
    virtual void balloonChanged(const std::string & /*characterId*/) {}
    virtual void commandsChanged(const std::string & /*characterId*/) {}
    // A request ended (done, failed or interrupted); serial is EngineRequest::serial() and line
    // its transcript line as it started ("AgentA Play Wave").
    virtual void requestFinished(const std::string & /*characterId*/, std::uint64_t /*serial*/,
                                 EngineRequest::Status /*status*/, const std::string & /*line*/) {}
};

} // namespace tw
