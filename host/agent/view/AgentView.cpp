// SPDX-License-Identifier: GPL-3.0-or-later
#include "host/agent/view/AgentView.h"

#include "host/agent/engine/AgentEngine.h"
#include "host/agent/view/AcsCharacterLoader.h"
#include "host/agent/view/BalloonWindow.h"
#include "host/agent/view/CharacterWindow.h"

#include <utility>

namespace tw {

namespace {
// Windows go through the event loop, so one is never deleted under its own mouse handler.
struct LaterDeleter {
    void operator()(QWidget *w) const {
        w->hide();
        w->deleteLater();
    }
};
} // namespace

struct AgentView::Windows {
    std::unique_ptr<CharacterWindow, LaterDeleter> character;
    std::unique_ptr<BalloonWindow, LaterDeleter> balloon;
};

AgentView::AgentView(AgentEngine &engine) : m_engine(engine) {}

AgentView::~AgentView() {
    // Nothing of the view's runs any more: the windows can go at once.
    for (auto &[id, w] : m_windows) {
        delete w->character.release();
        delete w->balloon.release();
    }
}

void AgentView::setOptions(const AgentOptions &options) {
    m_options = options;
    for (const auto &[id, w] : m_windows)
        w->balloon->refresh(m_options);
}

AgentView::Windows *AgentView::windows(const std::string &characterId) const {
    const auto it = m_windows.find(characterId);
    return it == m_windows.end() ? nullptr : it->second.get();
}

CharacterWindow *AgentView::characterWindow(const std::string &characterId) const {
    const Windows *w = windows(characterId);
    return w ? w->character.get() : nullptr;
}

BalloonWindow *AgentView::balloonWindow(const std::string &characterId) const {
    const Windows *w = windows(characterId);
    return w ? w->balloon.get() : nullptr;
}

void AgentView::loaded(const std::string &characterId) {
    const std::shared_ptr<EngineCharacter> c = m_engine.find(characterId);
    if (!c)
        return; // unloaded again before its windows were made
    auto w = std::make_unique<Windows>();
    w->character.reset(
        new CharacterWindow(m_engine, characterId, AcsCharacterLoader::fileOf(c->definition())));
    w->character->setOpenOptions([this] {
        if (m_openOptions)
            m_openOptions();
    });
    if (m_firstPaint)
        QObject::connect(w->character.get(), &CharacterWindow::painted, w->character.get(), [this] {
            if (const std::function<void()> painted = std::exchange(m_firstPaint, {}))
                painted();
        });
    w->balloon.reset(new BalloonWindow(m_engine, characterId));
    m_windows[characterId] = std::move(w);
}

void AgentView::unloaded(const std::string &characterId) {
    m_windows.erase(characterId);
}

void AgentView::frameChanged(const std::string &characterId) {
    if (Windows *w = windows(characterId))
        w->character->refreshFrame();
}

void AgentView::mouthChanged(const std::string &characterId) {
    frameChanged(characterId);
}

void AgentView::positionChanged(const std::string &characterId) {
    if (Windows *w = windows(characterId)) {
        w->character->refreshPosition();
        if (w->balloon->isVisible())
            w->balloon->refresh(m_options);
    }
}

void AgentView::sizeChanged(const std::string &characterId) {
    if (Windows *w = windows(characterId)) {
        w->character->refreshSize();
        w->balloon->refresh(m_options);
    }
}

void AgentView::visibilityChanged(const std::string &characterId) {
    if (Windows *w = windows(characterId)) {
        w->character->refreshVisibility();
        w->balloon->refresh(m_options);
    }
}

void AgentView::balloonChanged(const std::string &characterId) {
    if (Windows *w = windows(characterId))
        w->balloon->refresh(m_options);
}

} // namespace tw
