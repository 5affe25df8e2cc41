// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Small file helpers shared by the registry tests.

#include "host/registry/RegFile.h"
#include "host/registry/RegKey.h"
#include "src/platform/Settings.h"

#include <QDir>
#include <QFile>
#include <QString>
#include <QStringList>
#include <optional>
#include <ostream>
#include <sys/stat.h>

// Readable test failure messages for texts.
inline void PrintTo(const QString &text, std::ostream *out) {
    *out << '"' << text.toStdString() << '"';
}

namespace tw::test {

inline QString settingsKeyPath() {
    return QString::fromUtf8(SettingsKeyPath.data(),
                             static_cast<qsizetype>(SettingsKeyPath.size()));
}

inline QByteArray readBytes(const QString &path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

inline void writeBytes(const QString &path, const QByteArray &bytes) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        file.write(bytes);
}

// The names in folder that start with prefix.
inline QStringList filesStartingWith(const QString &folder, const QString &prefix) {
    return QDir(folder).entryList({prefix + QStringLiteral("*")},
                                  QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
}

inline unsigned modeOf(const QString &path) {
    struct stat info {};
    if (::stat(QFile::encodeName(path).constData(), &info) != 0)
        return 0;
    return info.st_mode & 07777;
}

inline ino_t inodeOf(const QString &path) {
    struct stat info {};
    if (::stat(QFile::encodeName(path).constData(), &info) != 0)
        return 0;
    return info.st_ino;
}

// UTF-16LE text with its terminating NUL, as string values are stored.
inline QByteArray storedText(const QString &text) {
    return RegFile::toUtf16Le(text) + QByteArray(2, '\0');
}

} // namespace tw::test
