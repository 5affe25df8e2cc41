// SPDX-License-Identifier: GPL-3.0-or-later
#include "src/platform/App.h"

namespace tw {

namespace {

// Set once at start, before the system runs; read on the main thread only.
QString &programFolder() {
    static QString folder;
    return folder;
}

} // namespace

QString App::path() {
    return programFolder();
}

void App::setPath(const QString &folder) {
    programFolder() = folder;
}

QString App::filePath(const QString &fileName) {
    return path() + QLatin1Char('/') + fileName;
}

} // namespace tw
