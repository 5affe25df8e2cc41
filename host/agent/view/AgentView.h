// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The characters on the desktop: one CharacterWindow, one BalloonWindow and one icon in the
// notification area (CharacterTrayIcon) per loaded character, kept in step with the engine. It
// watches the engine's drawing events (frame, mouth, position, size, visibility, balloon,
// commands) and updates only what is concerned; the windows read the new state from the
// engine's character. It also keeps every shown character on a screen (ScreenPlacement): when
// it is shown, when it comes to rest after a move or a drag, and when screens come, go or
// change size.

#include "host/agent/engine/EngineObserver.h"
#include "host/agent/view/AgentOptions.h"

#include <QObject>

#include <functional>
#include <map>
#include <memory>
#include <string>

namespace tw {

class AgentEngine;
class BalloonWindow;
class CharacterTrayIcon;
class CharacterWindow;

class AgentView : public EngineObserver {
public:
    explicit AgentView(AgentEngine &engine);
    ~AgentView() override;
    AgentView(const AgentView &) = delete;
    AgentView &operator=(const AgentView &) = delete;

    void setOptions(const AgentOptions &options);
    // What the menus' "Advanced Character Options..." entry does.
    void setOpenOptions(std::function<void()> open) { m_openOptions = std::move(open); }
    // Told once, when a character window has painted for the first time.
    void setOnFirstPaint(std::function<void()> painted) { m_firstPaint = std::move(painted); }

    // The windows of a loaded character, or null.
    CharacterWindow *characterWindow(const std::string &characterId) const;
    BalloonWindow *balloonWindow(const std::string &characterId) const;
    CharacterTrayIcon *trayIcon(const std::string &characterId) const;

    // Puts the character onto the nearest screen when it lies on none a user can reach it on;
    // a hidden, dragged or moving character is left alone.
    void keepReachable(const std::string &characterId);

    void loaded(const std::string &characterId) override;
    void unloaded(const std::string &characterId) override;
    void frameChanged(const std::string &characterId) override;
    void mouthChanged(const std::string &characterId) override;
    void positionChanged(const std::string &characterId) override;
    void sizeChanged(const std::string &characterId) override;
    void visibilityChanged(const std::string &characterId) override;
    void balloonChanged(const std::string &characterId) override;
    void commandsChanged(const std::string &characterId) override;
    void dragComplete(const std::string &characterId, int button, int keys, int x, int y) override;
    void requestFinished(const std::string &characterId, std::uint64_t serial,
                         EngineRequest::Status status, const std::string &line) override;

private:
    struct Windows;
    Windows *windows(const std::string &characterId) const;
    void watchScreens();
    void screensChanged();

    AgentEngine &m_engine;
    AgentOptions m_options;
    std::function<void()> m_openOptions;
    std::function<void()> m_firstPaint;
    std::map<std::string, std::unique_ptr<Windows>> m_windows;
    QObject m_screenWatch; // the screens' signals end with the view
    bool m_screenCheckPosted = false;
};

} // namespace tw
