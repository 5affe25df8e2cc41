// SPDX-License-Identifier: GPL-3.0-or-later
#include "host/agent/view/ListeningTip.h"

#include <QGuiApplication>
#include <QLabel>
#include <QScreen>
#include <QVBoxLayout>

#include <algorithm>

namespace tw {

// Builds a two-line note from labels and places it beside a character's frame or in a screen
// corner. showTip() does the work in a fixed order: texts, width, height, then position, since
// each step needs the one before.
ListeningTip::ListeningTip(QWidget *parent)
    : QWidget(parent, Qt::ToolTip | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint |
                          Qt::WindowDoesNotAcceptFocus),
      m_first(new QLabel(this)), m_second(new QLabel(this)) {
    setObjectName(QStringLiteral("ListeningTip"));
    setAttribute(Qt::WA_ShowWithoutActivating);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setForegroundRole(QPalette::ToolTipText);
    setBackgroundRole(QPalette::ToolTipBase);
    setAutoFillBackground(true);
    m_first->setObjectName(QStringLiteral("lblListening"));
    m_first->setAlignment(Qt::AlignHCenter);
    m_second->setObjectName(QStringLiteral("lblListeningDetail"));
    m_second->setAlignment(Qt::AlignLeft);
    m_second->setWordWrap(true);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(6, 4, 6, 4);
    layout->setSpacing(2);
    layout->addWidget(m_first);
    layout->addWidget(m_second);
}

QString ListeningTip::firstLine() const {
    return m_first->text();
}

QString ListeningTip::secondLine() const {
    return m_second->text();
}

void ListeningTip::showTip(const QString &first, const QString &second, const QRect &anchor) {
    m_first->setText(first);
    m_second->setText(second);
    // Wide enough for the first line, wrapping the second past that or a sensible width.
    const int width = std::max(m_first->sizeHint().width() + 12, 180);
    m_second->setMaximumWidth(width - 12);
    setFixedWidth(width);
    adjustSize();
    // screenAt() gives null when the anchor's centre lies on no screen, hence the fallback below.
    QScreen *screen = anchor.isEmpty() ? QGuiApplication::primaryScreen()
                                       : QGuiApplication::screenAt(anchor.center());
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    const QRect area = screen ? screen->availableGeometry() : QRect(0, 0, 1024, 768);
    QPoint at = anchor.isEmpty() ? area.bottomRight() - QPoint(width, height())
                                 : QPoint(anchor.center().x() - width / 2, anchor.bottom() + 4);
    // No room below: go above the anchor instead. With the area ending at 767, an anchor ending at
    // 740 and a height of 50, 744 + 50 is too far.
    if (at.y() + height() > area.bottom())
        at.setY(anchor.isEmpty() ? area.bottom() - height() : anchor.top() - height() - 4);
    // The inner max keeps the upper bound from dropping below the lower one, which std::clamp does
    // not allow.
    at.setX(std::clamp(at.x(), area.left(), std::max(area.left(), area.right() - width)));
    at.setY(std::max(at.y(), area.top()));
    move(at);
    show();
    raise();
}

} // namespace tw
