// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The program's application object. Every event and queued slot call passes through notify();
// a failure that escapes whatever handled it, because the handler forgot its guard, is met
// there as an unguarded failure (a message box naming it, then the system ends through the
// desktop service), instead of unwinding out of the event loop and aborting the process with
// no word to the user and no character positions stored.

#include "src/platform/DesktopServices.h"

#include <QApplication>

namespace tw {

class Application : public QApplication {
    Q_OBJECT

public:
    Application(int &argc, char **argv);

    // The services that answer an escaped failure; until they are set (and after they are
    // cleared with null) an escaped failure is only logged and the event is dropped, since
    // there is nothing yet to show a message box with.
    void setDesktop(DesktopServices *desktop) { m_desktop = desktop; }

    bool notify(QObject *receiver, QEvent *event) override;

private:
    DesktopServices *m_desktop = nullptr;
};

} // namespace tw
