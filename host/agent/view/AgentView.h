// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The characters on the desktop: one CharacterWindow and one BalloonWindow per loaded
// character, kept in step with the engine. It watches the engine's drawing events (frame,
// mouth, position, size, visibility, balloon) and updates only the window concerned; the
// windows read the new state from the engine's character.

#include "host/agent/engine/EngineObserver.h"
#include "host/agent/view/AgentOptions.h"

#include <functional>
#include <map>
#include <memory>
#include <string>

namespace tw {

class AgentEngine;
class BalloonWindow;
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

    void loaded(const std::string &characterId) override;
    void unloaded(const std::string &characterId) override;
    void frameChanged(const std::string &characterId) override;
    void mouthChanged(const std::string &characterId) override;
    void positionChanged(const std::string &characterId) override;
    void sizeChanged(const std::string &characterId) override;
    void visibilityChanged(const std::string &characterId) override;
    void balloonChanged(const std::string &characterId) override;

private:
    struct Windows;
    Windows *windows(const std::string &characterId) const;

    AgentEngine &m_engine;
    AgentOptions m_options;
    std::function<void()> m_openOptions;
    std::function<void()> m_firstPaint;
    std::map<std::string, std::unique_ptr<Windows>> m_windows;
};

} // namespace tw
