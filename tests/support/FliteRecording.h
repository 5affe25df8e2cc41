// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// A recording for the voice tests and benches: text in flite's voice, as the recognizer hears
// it (16 kHz, mono, 16-bit).

#include <QProcess>
#include <QStandardPaths>
#include <QString>
#include <QStringList>

namespace tw::test {

// Writes the recording of text to wav; "" when flite or sox is missing or fails. sox runs with
// -R: its dither otherwise takes a fresh seed, and each run would hear slightly different sound.
inline QString fliteRecording(const QString &text, const QString &wav) {
    if (QStandardPaths::findExecutable(QStringLiteral("flite")).isEmpty() ||
        QStandardPaths::findExecutable(QStringLiteral("sox")).isEmpty())
        return {};
    const QString raw = wav + QStringLiteral(".flite.wav");
    if (QProcess::execute(QStringLiteral("flite"),
                          {QStringLiteral("-t"), text, QStringLiteral("-o"), raw}) != 0 ||
        QProcess::execute(QStringLiteral("sox"),
                          {QStringLiteral("-R"), raw, QStringLiteral("-r"), QStringLiteral("16000"),
                           QStringLiteral("-c"), QStringLiteral("1"), QStringLiteral("-b"),
                           QStringLiteral("16"), wav}) != 0)
        return {};
    return wav;
}

} // namespace tw::test
