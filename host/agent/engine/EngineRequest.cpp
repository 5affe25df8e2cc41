// SPDX-License-Identifier: GPL-3.0-or-later
#include "host/agent/engine/EngineRequest.h"

namespace tw {

namespace {

std::string started(const std::string &characterId, EngineRequest::Kind kind,
                    const std::string &argument) {
    std::string line = characterId + ' ' + EngineRequest::kindName(kind);
    if (!argument.empty())
        line += ' ' + argument;
    return line;
}

} // namespace

const char *EngineRequest::kindName(Kind kind) {
    switch (kind) {
    case Kind::Show:
        return "Show";
    case Kind::Hide:
        return "Hide";
    case Kind::Play:
        return "Play";
    case Kind::Speak:
        return "Speak";
    case Kind::Wait:
        return "Wait";
    case Kind::MoveTo:
        return "MoveTo";
    case Kind::GestureAt:
        return "GestureAt";
    case Kind::Stop:
        return "Stop";
    }
    return "?";
}

const char *EngineRequest::statusName(Status status) {
    switch (status) {
    case Status::Done:
        return "done";
    case Status::Failed:
        return "failed";
    case Status::Pending:
        return "pending";
    case Status::Interrupted:
        return "interrupted";
    case Status::Running:
        return "running";
    }
    return "?";
}

std::string EngineRequest::line() const {
    return started(m_characterId, m_kind, m_argument);
}

std::string TranscriptEntry::line() const {
    std::string text = started(characterId, kind, argument);
    if (finished)
        text += std::string(" -> ") + EngineRequest::statusName(status);
    return text;
}

} // namespace tw
