// SPDX-License-Identifier: GPL-3.0-or-later
#include "src/state/SharedState.h"

#include "src/platform/DataTables.h"
#include "src/platform/RecordStore.h"

namespace tw {

SharedState::SharedState(DesktopServices &desktop) : m_common(desktop) {
    // The settings window's chooser as designed; later users change these and leave them so.
    m_common.setDialogTitle(QStringLiteral("Select a File"));
    m_common.setFilter(QStringLiteral("All Files (*.*)|*.*"));
}

SharedState::~SharedState() = default;

BoundCursor &SharedState::contactsCursor() {
    if (!m_contactsCursor)
        m_contactsCursor = recordStore().createBoundCursor(DataTables::ContactsTable);
    return *m_contactsCursor;
}

BoundCursor &SharedState::applicationsCursor() {
    if (!m_applicationsCursor)
        m_applicationsCursor = recordStore().createBoundCursor(DataTables::ApplicationsTable);
    return *m_applicationsCursor;
}

} // namespace tw
