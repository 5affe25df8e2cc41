// SPDX-License-Identifier: GPL-3.0-or-later
#include "src/options/frmAbout.h"

#include "src/platform/FailureHandling.h"
#include "src/startup/Centring.h"
#include "src/startup/OtherImportaintStuff.h"
#include "ui_frmAbout.h"

#include <QCloseEvent>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>

namespace tw {

namespace {

// The product picture: a tall strip of evening sky with the candle above the tumbleweed.
QPixmap stripPicture(const QSize &size, qreal ratio) {
    QPixmap pixmap(size * ratio);
    pixmap.setDevicePixelRatio(ratio);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF area(QPointF(0, 0), QSizeF(size));

    QLinearGradient sky(area.topLeft(), area.bottomLeft());
    sky.setColorAt(0, QColor(0x1d, 0x2b, 0x53));
    sky.setColorAt(0.6, QColor(0x7e, 0x4a, 0x8c));
    sky.setColorAt(1, QColor(0xf0, 0xa0, 0x5a));
    painter.fillRect(area, sky);

    const qreal w = area.width();
    // The candle: a cream column with a flame.
    const QRectF candle(w * 0.36, area.height() * 0.22, w * 0.28, area.height() * 0.3);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0xf6, 0xee, 0xd8));
    painter.drawRoundedRect(candle, w * 0.05, w * 0.05);
    QRadialGradient glow(QPointF(w / 2, candle.top() - w * 0.12), w * 0.3);
    glow.setColorAt(0, QColor(0xff, 0xf2, 0xa8, 0xe0));
    glow.setColorAt(1, QColor(0xff, 0xb0, 0x40, 0));
    painter.setBrush(glow);
    painter.drawEllipse(QPointF(w / 2, candle.top() - w * 0.12), w * 0.3, w * 0.3);
    QPainterPath flame;
    flame.moveTo(w / 2, candle.top() - w * 0.3);
    flame.quadTo(w * 0.62, candle.top() - w * 0.08, w / 2, candle.top() - w * 0.02);
    flame.quadTo(w * 0.38, candle.top() - w * 0.08, w / 2, candle.top() - w * 0.3);
    painter.setBrush(QColor(0xff, 0xc8, 0x30));
    painter.drawPath(flame);

    // The tumbleweed: a tan ball of loops near the ground.
    const QPointF centre(w / 2, area.height() * 0.78);
    const qreal radius = w * 0.3;
    painter.setBrush(QColor(0xd9, 0xae, 0x62));
    painter.drawEllipse(centre, radius, radius);
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(QColor(0x8a, 0x5a, 0x1e), qMax(1.0, radius / 12)));
    for (int i = 0; i < 4; ++i) {
        painter.save();
        painter.translate(centre);
        painter.rotate(i * 45.0);
        painter.drawEllipse(QPointF(0, 0), radius * 0.85, radius * 0.35);
        painter.restore();
    }
    return pixmap;
}

} // namespace

frmAbout::frmAbout(DesktopServices &desktop, QWidget *parent)
    : QWidget(parent, Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint),
      m_ui(new Ui::frmAbout), m_desktop(desktop) {
    m_ui->setupUi(this);

    m_ui->Label1->setText(productText(productWebSite()));
    m_ui->Label2->setText(acknowledgementText());
    setFixedSize(sizeHint());
    m_ui->Image1->setPixmap(stripPicture(m_ui->Image1->size(), devicePixelRatioF()));

    connect(m_ui->Command2, &QPushButton::clicked, this, &QWidget::hide);
    connect(m_ui->Command1, &QPushButton::clicked, this, [this] {
        // Not every desktop has such a tool; without one the button does nothing.
        ignoreFailure([this] { m_desktop.startSystemInformation(); });
    });
}

frmAbout::~frmAbout() = default;

void frmAbout::closeEvent(QCloseEvent *event) {
    QWidget::closeEvent(event);
    emit closed();
}

void frmAbout::showCentred() {
    if (!isVisible())
        centreOnScreen(*this);
    show();
    raise();
    activateWindow();
}

QString frmAbout::productText(const QString &webSite) {
    const QString lineBreak = QStringLiteral("\n\r");
    return QStringLiteral("Tumblewick ") + QString::number(VersionMajor) + u'.' +
           QString::number(VersionMinor) + u'f' + lineBreak +
           QStringLiteral("Created by Farrowby") + lineBreak + webSite;
}

QString frmAbout::acknowledgementText() {
    return QStringLiteral(
        "Wick and Tumble are brought to life by Tumblewick's own character service, free "
        "software under the GNU General Public License, version 3 or later. Their voices come "
        "from eSpeak NG, copyright 2005-2014 Jonathan Duddington and 2013-2016 Reece H. Dunn "
        "and others (GNU GPL 3 or later), and they understand spoken commands with CMU "
        "PocketSphinx, copyright 1995-2014 Carnegie Mellon University (BSD licence). Built "
        "with Qt 6, copyright 2016-2022 The Qt Company Ltd. (GNU LGPL 3), and SQLite by "
        "D. Richard Hipp (public domain). All other rights reserved.");
}

} // namespace tw
