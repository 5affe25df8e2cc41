// SPDX-License-Identifier: GPL-3.0-or-later
#include "src/platform/FailureHandling.h"

namespace tw {

QString unguardedFailureText(const Failure &failure) {
    // One arg() call, so a "%1" inside the description stays as it is.
    return QStringLiteral("Run-time error '%1':\n\n%2")
        .arg(QString::number(failure.number()), QString::fromStdString(failure.description()));
}

void reportFailureAndEnd(DesktopServices &desktop, const Failure &failure) {
    // Ending must happen even if the box itself cannot be shown.
    try {
        desktop.messageBox(unguardedFailureText(failure), MessageButtons::OK,
                           MessageIcon::Critical);
    } catch (...) {
    }
    desktop.endSystem();
}

void reportEscapedAndEnd(DesktopServices &desktop, std::exception_ptr escaped) {
    try {
        std::rethrow_exception(std::move(escaped));
    } catch (const Failure &failure) {
        reportFailureAndEnd(desktop, failure);
    } catch (const std::exception &defect) {
        reportFailureAndEnd(desktop, Failure(FailureNumber::General, defect.what()));
    } catch (...) {
        reportFailureAndEnd(desktop, Failure(FailureNumber::General, "Unknown error"));
    }
}

} // namespace tw
