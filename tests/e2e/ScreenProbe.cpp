// SPDX-License-Identifier: GPL-3.0-or-later
#include "tests/e2e/ScreenProbe.h"

#include "tests/e2e/ChildProcess.h"

#include <QDir>
#include <QGuiApplication>
#include <QPixmap>
#include <QScreen>

namespace tw::e2e {

namespace {
constexpr int Tolerance = 24;
}

QImage ScreenProbe::grab(const QRect &area) {
    QScreen *screen = QGuiApplication::primaryScreen();
    if (!screen)
        throw HarnessError(QStringLiteral("The test has no screen to look at."));
    const QRect whole = screen->geometry();
    const QRect wanted = area.isEmpty() ? whole : area.intersected(whole);
    const QPixmap shot =
        screen->grabWindow(0, wanted.x(), wanted.y(), wanted.width(), wanted.height());
    if (shot.isNull())
        throw HarnessError(QStringLiteral("The screen could not be captured."));
    return shot.toImage().convertToFormat(QImage::Format_RGB32);
}

int ScreenProbe::drawnPixels(const QImage &image) {
    const QImage rgb = image.convertToFormat(QImage::Format_RGB32);
    int count = 0;
    for (int y = 0; y < rgb.height(); ++y) {
        const auto *line = reinterpret_cast<const QRgb *>(rgb.constScanLine(y));
        for (int x = 0; x < rgb.width(); ++x)
            if (qRed(line[x]) > Tolerance || qGreen(line[x]) > Tolerance ||
                qBlue(line[x]) > Tolerance)
                ++count;
    }
    return count;
}

QString ScreenProbe::keep(const QImage &image, const QString &name) {
    QString folder = environmentValue("TUMBLEWICK_E2E_SHOTS");
    if (folder.isEmpty())
        folder = environmentValue("TEST_UNDECLARED_OUTPUTS_DIR");
    if (folder.isEmpty() || !QDir().mkpath(folder))
        return {};
    const QString path = folder + u'/' + name + QStringLiteral(".png");
    return image.save(path, "PNG") ? path : QString();
}

} // namespace tw::e2e
