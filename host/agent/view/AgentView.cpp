// SPDX-License-Identifier: GPL-3.0-or-later
#include "host/agent/view/AgentView.h"

#include "host/agent/engine/AgentEngine.h"
#include "host/agent/view/AcsCharacterLoader.h"
#include "host/agent/view/BalloonWindow.h"
#include "host/agent/view/CharacterTrayIcon.h"
#include "host/agent/view/CharacterWindow.h"
#include "host/agent/view/ScreenPlacement.h"

#include <QGuiApplication>
#include <QScreen>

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
    CharacterTrayIcon *tray = nullptr; // a child of the character's window
};

AgentView::AgentView(AgentEngine &engine) : m_engine(engine) {
    watchScreens();
}

void AgentView::watchScreens() {
    auto *app = qobject_cast<QGuiApplication *>(QCoreApplication::instance());
    if (!app)
        return;
    const auto watch = [this](QScreen *screen) {
        QObject::connect(screen, &QScreen::availableGeometryChanged, &m_screenWatch,
                         [this] { screensChanged(); });
    };
    for (QScreen *screen : QGuiApplication::screens())
        watch(screen);
    QObject::connect(app, &QGuiApplication::screenAdded, &m_screenWatch,
                     [this, watch](QScreen *screen) {
                         watch(screen);
                         screensChanged();
                     });
    QObject::connect(app, &QGuiApplication::screenRemoved, &m_screenWatch,
                     [this] { screensChanged(); });
}

void AgentView::screensChanged() {
    // A screen on its way out is still listed while it is announced: look once it is gone.
    if (m_screenCheckPosted)
        return;
    m_screenCheckPosted = true;
    QMetaObject::invokeMethod(
        &m_screenWatch,
        [this] {
            m_screenCheckPosted = false;
            for (const auto &[id, w] : m_windows)
                keepReachable(id);
        },
        Qt::QueuedConnection);
}

void AgentView::keepReachable(const std::string &characterId) {
    const std::shared_ptr<EngineCharacter> c = m_engine.find(characterId);
    if (!c || !c->isVisible() || c->isDragging())
        return;
    // A move passes wherever its path leads; where it ends is what counts.
    if (const std::vector<EngineRequestPtr> requests = c->requests();
        !requests.empty() && requests.front()->kind() == EngineRequest::Kind::MoveTo &&
        requests.front()->status() == EngineRequest::Status::Running)
        return;
    QList<QRect> areas;
    for (const QScreen *screen : QGuiApplication::screens())
        areas.append(screen->availableGeometry());
    const QRect frame(c->left(), c->top(), c->width(), c->height());
    const QPoint place = ScreenPlacement::place(frame, areas);
    if (place != frame.topLeft())
        m_engine.keepOnScreen(characterId, place.x(), place.y());
}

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

CharacterTrayIcon *AgentView::trayIcon(const std::string &characterId) const {
    const Windows *w = windows(characterId);
    return w ? w->tray : nullptr;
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
    w->tray = new CharacterTrayIcon(
        m_engine, characterId, AcsCharacterLoader::fileOf(c->definition()), w->character.get());
    w->tray->setOpenOptions([this] {
        if (m_openOptions)
            m_openOptions();
    });
    m_windows[characterId] = std::move(w);
}

void AgentView::unloaded(const std::string &characterId) {
    // The icon leaves the panel at once; its window goes through the event loop.
    if (Windows *w = windows(characterId))
        w->tray->hide();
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
    keepReachable(characterId);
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
    // A character comes out where a user can reach it, not first off the screen.
    keepReachable(characterId);
    if (Windows *w = windows(characterId)) {
        w->tray->invalidateMenu();
        w->character->refreshPosition();
        w->character->refreshVisibility();
        w->balloon->refresh(m_options);
    }
}

void AgentView::commandsChanged(const std::string &characterId) {
    if (Windows *w = windows(characterId))
        w->tray->invalidateMenu();
}

void AgentView::dragComplete(const std::string &characterId, int, int, int, int) {
    keepReachable(characterId);
}

void AgentView::requestFinished(const std::string &characterId, std::uint64_t,
                                EngineRequest::Status, const std::string &) {
    // A move may reach its end on a step of the way (its last step then changes nothing), so
    // the place is checked once it is over, not only when the position changes.
    keepReachable(characterId);
}

void AgentView::balloonChanged(const std::string &characterId) {
    if (Windows *w = windows(characterId))
        w->balloon->refresh(m_options);
}

} // namespace tw
