// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The window a character stands in: frameless, always on top, without a task-bar entry, see-
// through where the frame is transparent (which also lets clicks through there). It shows the
// engine's current frame with the current mouth, scaled to the character's Width and Height,
// and turns the user's mouse into engine input: a left drag moves the character, a double-click
// and the pop-up menu of the right button are reported to the engine.

#include "host/agent/view/FrameCache.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <string>

#include <QMenu>

namespace tw {

class AgentEngine;
class EngineCharacter;

class CharacterWindow : public QWidget {
    Q_OBJECT

public:
    CharacterWindow(AgentEngine &engine, std::string characterId,
                    std::shared_ptr<const AcsFile> file);
    ~CharacterWindow() override;

    const std::string &characterId() const { return m_id; }

    // Opens the property sheet from the menu's "Advanced Character Options..." entry.
    void setOpenOptions(std::function<void()> open) { m_openOptions = std::move(open); }

    // Follow the engine: the frame or mouth, the position, the size, the visibility.
    void refreshFrame();
    void refreshPosition();
    void refreshSize();
    void refreshVisibility();
    void refreshAll();

    // The pop-up menu as it would open now: the command list's caption as a title, the visible
    // entries, then the service's own Hide and Advanced Character Options... entries.
    QMenu *buildMenu();
    // Opens that menu at a screen position; it closes by itself.
    void popupMenu(const QPoint &globalPos);
    QMenu *openMenu() const { return m_menu; }

    // The frame on show as painted (ARGB32 premultiplied, device pixels), for tests and
    // benchmarks.
    const QImage &shownImage() const { return m_screen; }
    const FrameCache &frames() const { return m_frames; }
    int paints() const { return m_paints; }

signals:
    void painted();

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    // The character comes and goes through the engine only: a close request from the window
    // manager (a voice "Close" sends Alt+F4 to the active window) is refused.
    void closeEvent(QCloseEvent *event) override;
    bool event(QEvent *event) override;

private:
    EngineCharacter *character() const;
    void applyShape();
    // The part of the frame where two frames differ, in device pixels (all of it when they
    // cannot be compared).
    static QRect changedArea(const QImage &before, const QImage &after);
    // Brings m_screen up to the frame shown within the changed part (device pixels).
    void updateScreen(const QRect &changed);

    AgentEngine &m_engine;
    std::string m_id;
    FrameCache m_frames;
    FrameCache::Frame m_shown;
    // The frame shown, as painted: a kept frame of palette indexes is converted here, only
    // where it differs from the one before.
    QImage m_screen;
    QRegion m_shapeApplied;
    bool m_shapeValid = false;
    QByteArray m_shownKey; // FrameCache::key of the frame shown
    std::function<void()> m_openOptions;
    QPointer<QMenu> m_menu;

    bool m_pressed = false;  // left button down on the character
    bool m_dragging = false; // ... and moved far enough to drag
    QPoint m_pressGlobal;
    QPoint m_pressOrigin; // the character's top-left when the button went down
    int m_paints = 0;
};

} // namespace tw
