// SPDX-License-Identifier: GPL-3.0-or-later
#include "src/startup/StartupPictures.h"

#include <QFont>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <QtMath>

namespace tw {

namespace {

QPixmap canvas(const QSize &size, qreal ratio) {
    QPixmap pixmap(size * ratio);
    pixmap.setDevicePixelRatio(ratio);
    pixmap.fill(Qt::transparent);
    return pixmap;
}

// A tumbleweed: a tan ball of looping twigs with two eyes, centred on centre.
void drawTumbleweed(QPainter &painter, const QPointF &centre, qreal radius, bool puzzled) {
    QRadialGradient body(centre - QPointF(radius * 0.3, radius * 0.3), radius * 1.3);
    body.setColorAt(0, QColor(0xf2, 0xd4, 0x92));
    body.setColorAt(1, QColor(0xb8, 0x86, 0x3b));
    painter.setPen(Qt::NoPen);
    painter.setBrush(body);
    painter.drawEllipse(centre, radius, radius);

    // Twigs: a few loops across the ball.
    painter.setBrush(Qt::NoBrush);
    painter.setPen(
        QPen(QColor(0x8a, 0x5a, 0x1e), qMax(1.0, radius / 14), Qt::SolidLine, Qt::RoundCap));
    for (int i = 0; i < 5; ++i) {
        const qreal angle = i * 36.0;
        painter.save();
        painter.translate(centre);
        painter.rotate(angle);
        painter.drawEllipse(QPointF(0, 0), radius * 0.85, radius * 0.35);
        painter.restore();
    }

    // Eyes, white with dark pupils looking to the right (or up, when puzzled).
    const qreal eyeRadius = radius * 0.22;
    const QPointF eyes[] = {centre + QPointF(-radius * 0.28, -radius * 0.15),
                            centre + QPointF(radius * 0.28, -radius * 0.15)};
    const QPointF look = puzzled ? QPointF(0, -eyeRadius * 0.45) : QPointF(eyeRadius * 0.4, 0);
    for (const QPointF &eye : eyes) {
        painter.setPen(QPen(QColor(0x40, 0x2a, 0x0e), qMax(1.0, radius / 30)));
        painter.setBrush(Qt::white);
        painter.drawEllipse(eye, eyeRadius, eyeRadius);
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(0x20, 0x18, 0x10));
        painter.drawEllipse(eye + look, eyeRadius * 0.45, eyeRadius * 0.45);
    }

    // Mouth: a smile, or a wavy line when puzzled.
    painter.setBrush(Qt::NoBrush);
    painter.setPen(
        QPen(QColor(0x40, 0x2a, 0x0e), qMax(1.0, radius / 16), Qt::SolidLine, Qt::RoundCap));
    QPainterPath mouth;
    const QPointF left = centre + QPointF(-radius * 0.3, radius * 0.35);
    const QPointF right = centre + QPointF(radius * 0.3, radius * 0.35);
    mouth.moveTo(left);
    if (puzzled) {
        mouth.cubicTo(left + QPointF(radius * 0.2, -radius * 0.15),
                      right + QPointF(-radius * 0.2, radius * 0.15), right);
    } else {
        mouth.quadTo(centre + QPointF(0, radius * 0.6), right);
    }
    painter.drawPath(mouth);
}

// A candle with a lit wick, its base centred on base.
void drawCandle(QPainter &painter, const QPointF &base, qreal height) {
    const qreal width = height * 0.32;
    const QRectF stick(base.x() - width / 2, base.y() - height, width, height);
    QLinearGradient wax(stick.topLeft(), stick.topRight());
    wax.setColorAt(0, QColor(0xf8, 0xf1, 0xe4));
    wax.setColorAt(1, QColor(0xd9, 0xc6, 0xa8));
    painter.setPen(QPen(QColor(0x9c, 0x86, 0x64), 1));
    painter.setBrush(wax);
    painter.drawRoundedRect(stick, width * 0.2, width * 0.2);

    // Wick and flame.
    const QPointF top(base.x(), stick.top());
    painter.setPen(QPen(QColor(0x30, 0x30, 0x30), qMax(1.0, height / 40)));
    painter.drawLine(top, top - QPointF(0, height * 0.08));
    QPainterPath flame;
    const QPointF tip = top - QPointF(0, height * 0.42);
    const QPointF root = top - QPointF(0, height * 0.08);
    flame.moveTo(root);
    flame.cubicTo(root + QPointF(-width * 0.55, -height * 0.05),
                  tip + QPointF(-width * 0.1, height * 0.1), tip);
    flame.cubicTo(tip + QPointF(width * 0.1, height * 0.1),
                  root + QPointF(width * 0.55, -height * 0.05), root);
    QRadialGradient fire(root - QPointF(0, height * 0.1), height * 0.3);
    fire.setColorAt(0, QColor(0xff, 0xf6, 0xb0));
    fire.setColorAt(1, QColor(0xff, 0x8c, 0x1a));
    painter.setPen(Qt::NoPen);
    painter.setBrush(fire);
    painter.drawPath(flame);

    // Eyes on the wax.
    painter.setBrush(QColor(0x30, 0x24, 0x18));
    const qreal eye = width * 0.09;
    painter.drawEllipse(QPointF(base.x() - width * 0.2, stick.top() + height * 0.25), eye,
                        eye * 1.4);
    painter.drawEllipse(QPointF(base.x() + width * 0.2, stick.top() + height * 0.25), eye,
                        eye * 1.4);
}

// Drawn into an image, which any thread may paint, rather than a pixmap, which only the main
// thread may; on the raster back end a pixmap made from it holds the same pixels.
QImage drawSplash(const QSize &size, qreal ratio) {
    QImage image(size * ratio, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(ratio);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF area(QPointF(0, 0), QSizeF(size));

    // Dusk sky over a sandy ground.
    QLinearGradient sky(area.topLeft(), area.bottomLeft());
    sky.setColorAt(0, QColor(0x3b, 0x4f, 0x8c));
    sky.setColorAt(0.7, QColor(0xe8, 0xa8, 0x6c));
    painter.fillRect(area, sky);
    const qreal groundY = area.height() * 0.78;
    painter.fillRect(QRectF(0, groundY, area.width(), area.height() - groundY),
                     QColor(0xd8, 0xb9, 0x7c));

    const qreal radius = area.height() * 0.2;
    drawTumbleweed(painter, QPointF(area.width() * 0.33, groundY - radius * 0.95), radius, false);
    drawCandle(painter, QPointF(area.width() * 0.68, groundY + area.height() * 0.02),
               area.height() * 0.45);

    QFont font = painter.font();
    font.setBold(true);
    font.setPixelSize(qMax(8, qRound(area.height() * 0.14)));
    painter.setFont(font);
    painter.setPen(Qt::white);
    painter.drawText(QRectF(0, area.height() * 0.03, area.width(), area.height() * 0.2),
                     Qt::AlignCenter, QStringLiteral("Tumblewick"));
    painter.end();
    return image;
}

} // namespace

QPixmap splashPicture(const QSize &size, qreal devicePixelRatio) {
    return QPixmap::fromImage(drawSplash(size, devicePixelRatio));
}

QPixmap puzzledPicture(const QSize &size, qreal devicePixelRatio) {
    QPixmap pixmap = canvas(size, devicePixelRatio);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    const qreal side = qMin(size.width(), size.height());
    drawTumbleweed(painter, QPointF(size.width() / 2.0, size.height() / 2.0), side * 0.46, true);
    return pixmap;
}

} // namespace tw
