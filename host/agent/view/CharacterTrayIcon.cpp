// SPDX-License-Identifier: GPL-3.0-or-later
#include "host/agent/view/CharacterTrayIcon.h"

#include "host/agent/engine/AgentEngine.h"
#include "host/agent/view/CharacterMenu.h"

#include <QImage>
#include <QPainter>
#include <QtDebug>

namespace tw {

namespace {

QImage imageOf(const AcsRgbaImage &rgba) {
    if (rgba.width <= 0 || rgba.height <= 0 ||
        rgba.pixels.size() < std::size_t(rgba.width) * std::size_t(rgba.height) * 4)
        return {};
    const QImage wrapped(rgba.pixels.data(), rgba.width, rgba.height, rgba.width * 4,
                         QImage::Format_RGBA8888_Premultiplied);
    return wrapped.convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

// The stored icon is pixel art of 16 to 20 pixels: enlarged by whole numbers only, so it stays
// crisp in larger panels and on dense screens.
QIcon pixelArtIcon(const QImage &image) {
    QIcon icon;
    for (int factor = 1; factor <= 4; ++factor)
        icon.addPixmap(QPixmap::fromImage(
            image.scaled(image.size() * factor, Qt::IgnoreAspectRatio, Qt::FastTransformation)));
    return icon;
}

// The rest pose's drawn part, centred on a transparent square.
QImage restPoseSquare(const AcsFile &file) {
    const AcsAnimation *rest = file.findAnimation("RestPose");
    if (!rest || rest->frames.empty())
        rest = file.animations().empty() || file.animations().front().frames.empty()
                   ? nullptr
                   : &file.animations().front();
    if (!rest)
        return {};
    const QImage frame = imageOf(file.composeFrame(*rest, 0));
    if (frame.isNull())
        return {};
    QRect drawn;
    for (int y = 0; y < frame.height(); ++y) {
        const auto *line = reinterpret_cast<const QRgb *>(frame.constScanLine(y));
        for (int x = 0; x < frame.width(); ++x)
            if (qAlpha(line[x]) != 0)
                drawn |= QRect(x, y, 1, 1);
    }
    if (drawn.isEmpty())
        return {};
    const int side = std::max(drawn.width(), drawn.height());
    QImage square(side, side, QImage::Format_ARGB32_Premultiplied);
    square.fill(Qt::transparent);
    QPainter painter(&square);
    painter.drawImage(QPoint((side - drawn.width()) / 2, (side - drawn.height()) / 2), frame,
                      drawn);
    return square;
}

} // namespace

QIcon CharacterTrayIcon::iconOf(const AcsFile &file) {
    if (const std::optional<AcsTrayIcon> &stored = file.info().trayIcon) {
        try {
            if (const QImage image = imageOf(stored->toRgba()); !image.isNull())
                return pixelArtIcon(image);
        } catch (const std::exception &e) {
            qWarning("The icon of the character file \"%s\" cannot be drawn (%s); its rest "
                     "pose stands in.",
                     file.name().c_str(), e.what());
        }
    }
    QImage square;
    try {
        square = restPoseSquare(file);
    } catch (const std::exception &e) {
        qWarning("The rest pose of the character file \"%s\" cannot be drawn for its icon: %s",
                 file.name().c_str(), e.what());
    }
    if (square.isNull())
        return {};
    QIcon icon;
    // A whole frame shrunk to panel sizes: smoothing keeps its thin lines.
    for (const int side : {16, 22, 32, 48, 64})
        icon.addPixmap(QPixmap::fromImage(
            square.scaled(side, side, Qt::KeepAspectRatio, Qt::SmoothTransformation)));
    return icon;
}

CharacterTrayIcon::CharacterTrayIcon(AgentEngine &engine, std::string characterId,
                                     const std::shared_ptr<const AcsFile> &file, QObject *parent)
    : QSystemTrayIcon(parent), m_engine(engine), m_id(std::move(characterId)),
      m_menu(std::make_unique<QMenu>()) {
    setObjectName(QStringLiteral("trayIcon"));
    setProperty("characterId", QString::fromStdString(m_id));
    m_menu->setObjectName(QStringLiteral("trayMenu"));
    if (file)
        setIcon(iconOf(*file));
    if (const std::shared_ptr<EngineCharacter> c = m_engine.find(m_id))
        setToolTip(QString::fromStdString(c->name().empty() ? m_id : c->name()));
    // The engine tells of changes after the system's call returns; a menu that opens is made
    // from the character as it stands right then.
    connect(m_menu.get(), &QMenu::aboutToShow, this, &CharacterTrayIcon::rebuildMenu);
    connect(this, &QSystemTrayIcon::activated, this, &CharacterTrayIcon::onActivated);
    rebuildMenu();
    setContextMenu(m_menu.get());
    // Without an icon Qt refuses to show it; the character goes on without one.
    if (!icon().isNull())
        show();
}

CharacterTrayIcon::~CharacterTrayIcon() {
    // The platform's copy of the menu goes before the menu.
    hide();
    setContextMenu(nullptr);
}

void CharacterTrayIcon::invalidateMenu() {
    m_menuValid = false;
    // A long command list changes entry by entry: the menu is made once after the last.
    if (m_rebuildPosted)
        return;
    m_rebuildPosted = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            m_rebuildPosted = false;
            if (!m_menuValid)
                rebuildMenu();
        },
        Qt::QueuedConnection);
}

QMenu *CharacterTrayIcon::currentMenu() {
    rebuildMenu();
    return m_menu.get();
}

void CharacterTrayIcon::rebuildMenu() {
    // A menu is not changed under the user's pointer; it is made afresh when it next opens.
    if (m_menu->isVisible())
        return;
    CharacterMenu::fill(m_menu.get(), m_engine, m_id, CharacterMenu::Place::Icon, [this] {
        if (m_openOptions)
            m_openOptions();
    });
    m_menuValid = true;
}

void CharacterTrayIcon::onActivated(QSystemTrayIcon::ActivationReason reason) {
    if (reason != QSystemTrayIcon::Trigger)
        return;
    const std::shared_ptr<EngineCharacter> c = m_engine.find(m_id);
    if (!c)
        return;
    if (c->isVisible())
        m_engine.hideFromIcon(m_id);
    else
        m_engine.showFromIcon(m_id);
}

} // namespace tw
