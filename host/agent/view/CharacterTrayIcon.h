// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// A loaded character's icon in the desktop's notification area, there while the character is
// loaded, shown or hidden, so a hidden character can always be brought back. It shows the
// icon stored in the character file (else one cut from its rest pose) with the character's
// name as tool tip; a click shows or hides the character, and its context menu is the
// character's own pop-up menu (CharacterMenu). Where the desktop has no notification area the
// icon simply is not seen; Qt shows it once one appears.

#include "host/agent/acs/AcsFile.h"

#include <QMenu>
#include <QSystemTrayIcon>

#include <functional>
#include <memory>
#include <string>

namespace tw {

class AgentEngine;

class CharacterTrayIcon : public QSystemTrayIcon {
    Q_OBJECT

public:
    // Names the object "trayIcon" and keeps the ID in the property "characterId", so the
    // test interface finds it among its window's children.
    CharacterTrayIcon(AgentEngine &engine, std::string characterId,
                      const std::shared_ptr<const AcsFile> &file, QObject *parent);
    ~CharacterTrayIcon() override;

    const std::string &characterId() const { return m_id; }
    void setOpenOptions(std::function<void()> open) { m_openOptions = std::move(open); }

    // The character's visibility or commands changed: the menu is made afresh soon, for
    // desktops that read menus ahead (it is made afresh whenever it opens anyway).
    void invalidateMenu();
    // The menu as it would open now, made afresh.
    QMenu *currentMenu();

    // The icon stored in the file, else the rest pose's opaque part on a square; null when the
    // file has neither.
    static QIcon iconOf(const AcsFile &file);

private:
    void rebuildMenu();
    void onActivated(QSystemTrayIcon::ActivationReason reason);

    AgentEngine &m_engine;
    std::string m_id;
    std::unique_ptr<QMenu> m_menu;
    std::function<void()> m_openOptions;
    bool m_menuValid = false;
    bool m_rebuildPosted = false;
};

} // namespace tw
