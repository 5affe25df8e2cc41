// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// A request in a character's queue and the transcript line it leaves. Handles are shared so a
// request outlives its queue entry and its character; another character's Wait reads its status.

#include <cstdint>
#include <memory>
#include <string>

namespace tw {

class EngineRequest {
public:
    enum class Kind { Show, Hide, Play, Speak, Wait, MoveTo, GestureAt, Stop };
    // Numbered as src/platform/AgentRequest.h numbers them.
    enum class Status { Done = 0, Failed = 1, Pending = 2, Interrupted = 3, Running = 4 };

    EngineRequest(std::uint64_t serial, std::string characterId, Kind kind, std::string argument)
        : m_serial(serial), m_characterId(std::move(characterId)), m_kind(kind),
          m_argument(std::move(argument)) {}

    std::uint64_t serial() const { return m_serial; }
    const std::string &characterId() const { return m_characterId; }
    Kind kind() const { return m_kind; }
    const std::string &argument() const { return m_argument; }
    Status status() const { return m_status; }
    // Why it failed or was interrupted; 0 and empty otherwise.
    std::int32_t number() const { return m_number; }
    const std::string &description() const { return m_description; }
    bool isOver() const { return m_status != Status::Pending && m_status != Status::Running; }

    // "AgentA Play Explain".
    std::string line() const;
    static const char *kindName(Kind kind);
    static const char *statusName(Status status);

private:
    friend class EngineCharacter;
    void setStatus(Status status, std::int32_t number = 0, std::string description = {}) {
        m_status = status;
        m_number = number;
        m_description = std::move(description);
    }

    std::uint64_t m_serial;
    std::string m_characterId;
    Kind m_kind;
    std::string m_argument;
    Status m_status = Status::Pending;
    std::int32_t m_number = 0;
    std::string m_description;
};

using EngineRequestPtr = std::shared_ptr<const EngineRequest>;

// One line of the transcript: a request started or finished (or a Stop).
struct TranscriptEntry {
    std::uint64_t sequence = 0; // counts every entry ever made, so readers can ask "since"
    std::int64_t timeMs = 0;
    std::string characterId;
    EngineRequest::Kind kind = EngineRequest::Kind::Play;
    std::string argument;
    bool finished = false;
    EngineRequest::Status status = EngineRequest::Status::Running;

    // "AgentA Play Explain" when started, "AgentA Play Explain -> done" when finished.
    std::string line() const;
};

} // namespace tw
