// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The three ways a handler meets a Failure; each handler uses exactly the one its behaviour asks
// for.
//
// 1. Unguarded: the handler has no guard. Its event entry point runs it through runUnguarded(),
//    which answers a Failure that escapes with a message box naming its number and description
//    and then ends the system.
//        connect(agent, &AgentControl::dragComplete, this, [&] {
//            runUnguarded(desktop, [&] { storePositions(); });
//        });
//
// 2. Ignored step by step: each statement is wrapped on its own, so a failing step is skipped and
//    the next one runs.
//        ignoreFailure([&] { main.stop(); });
//        ignoreFailure([&] { helper.stop(); });
//
// 3. Guarded stretch: an ordinary try/catch around the stretch answers its failure in one place.
//        try {
//            ...
//        } catch (const Failure &failure) {
//            ...
//        }
//    guarded() is the same as an expression, for when the answer needs only the failure:
//        if (const auto failure = guarded([&] { ... }))
//            desktop.messageBox(QString::fromStdString(failure->description()));
//
// Only tw::Failure counts as a failure. Any other exception is a defect in the program: steps and
// stretches let it pass, and the entry point reports it and ends like an unguarded failure.

#include "src/platform/DesktopServices.h"
#include "src/platform/Failure.h"

#include <QString>
#include <exception>
#include <optional>
#include <utility>

namespace tw {

// The message box text that reports a failure no handler guarded.
QString unguardedFailureText(const Failure &failure);

// Shows the unguarded failure's message box (critical icon, OK, the system's title) and ends
// the system.
void reportFailureAndEnd(DesktopServices &desktop, const Failure &failure);

// Meets what escaped an unguarded handler: a Failure as it is, any other exception as a General
// failure with its text; then reportFailureAndEnd().
void reportEscapedAndEnd(DesktopServices &desktop, std::exception_ptr escaped);

// Runs an event handler that has no guard. Returns whether it ran to its end.
template <typename Handler> bool runUnguarded(DesktopServices &desktop, Handler &&handler) {
    try {
        std::forward<Handler>(handler)();
        return true;
    } catch (...) {
        reportEscapedAndEnd(desktop, std::current_exception());
    }
    return false;
}

// Runs one step and swallows its failure. Returns whether the step succeeded.
template <typename Step> bool ignoreFailure(Step &&step) {
    try {
        std::forward<Step>(step)();
        return true;
    } catch (const Failure &) {
        return false;
    }
}

// Runs a guarded stretch: the failure that ended it, or nothing when it ran to its end.
template <typename Stretch> std::optional<Failure> guarded(Stretch &&stretch) {
    try {
        std::forward<Stretch>(stretch)();
        return std::nullopt;
    } catch (const Failure &failure) {
        return failure;
    }
}

} // namespace tw
