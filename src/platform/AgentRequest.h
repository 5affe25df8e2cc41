// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// A request that a character has queued (show, hide, play, speak, move, wait). The character
// service works its queue off after the handler that queued the request has returned; the handle
// lets the system read how far it got and lets another character's queue wait for it.

#include <QString>
#include <cstdint>
#include <memory>

namespace tw {

// The numbers are those the character platform's own request objects report.
enum class RequestStatus {
    Done = 0,        // finished successfully
    Failed = 1,      // could not be carried out (for example the character is hidden)
    Pending = 2,     // still waiting in the queue
    Interrupted = 3, // dropped by Stop, by the user, or by hiding
    Running = 4,     // being carried out now
};

class AgentRequest {
public:
    virtual ~AgentRequest() = default;

    // The ID of the character whose queue holds the request.
    virtual QString characterId() const = 0;
    virtual RequestStatus status() const = 0;
    // Why the request failed or was interrupted: a platform failure number and its text; 0 and
    // empty text while it is pending, running or done.
    virtual std::int32_t number() const = 0;
    virtual QString description() const = 0;
};

// Shared, so that a request outlives the queue entry and the character that made it.
using RequestHandle = std::shared_ptr<const AgentRequest>;

} // namespace tw
