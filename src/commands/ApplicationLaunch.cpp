// SPDX-License-Identifier: GPL-3.0-or-later
#include "src/commands/ApplicationLaunch.h"

#include "src/platform/DataTables.h"
#include "src/platform/FailureHandling.h"
#include "src/platform/PlayQuietly.h"

namespace tw {

namespace {

// Made once: the walk reads this field on every row.
const QString ApplicationNameField = DataTables::ApplicationName;

void explainCannotBeFound(const CharacterRef &main) {
    PlayQuietly(main, QStringLiteral("Confused"));
    ignoreFailure([&] {
        main.speak(QStringLiteral("The program you have tried to launch cannot be found. Please "
                                  "correct the path or delete the program's entry."));
    });
    PlayQuietly(main, QStringLiteral("Explain"));
    ignoreFailure(
        [&] { main.speak(QStringLiteral("This can be done from the 'Applications' window.")); });
    PlayQuietly(main, QStringLiteral("ExplainReturn"));
}

} // namespace

bool LaunchApplication(SystemContext &context, const QString &name, const CharacterRef &main) {
    BoundCursor *applications = nullptr;
    bool empty = true;
    // Before the walk a failure is ignored like any other step: then there is nothing to walk.
    ignoreFailure([&] {
        applications = &context.state.applicationsCursor();
        empty = applications->recordCount() == 0;
    });
    if (!applications || empty)
        return false;

    bool started = false;
    const auto failure = guarded([&] {
        applications->moveFirst();
        while (!applications->eof()) {
            if (name == applications->fieldValue(ApplicationNameField)) {
                context.desktop.startProcess(applications->fieldValue(DataTables::Path),
                                             WindowStyle::NormalFocus);
                started = true;
                return;
            }
            applications->moveNext();
        }
    });
    if (failure) {
        explainCannotBeFound(main);
        return true;
    }
    return started;
}

} // namespace tw
