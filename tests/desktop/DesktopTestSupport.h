// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Helpers for tests of the real desktop services: answering modal windows from inside their
// event loop, and tiny recorder programs that write down the arguments they were started with.

#include <QApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QStringList>
#include <QTest>
#include <QTimer>
#include <QWidget>
#include <functional>
#include <gtest/gtest.h>

namespace tw::test {

// Once a modal window of type W is the active modal widget, calls act with it (from inside the
// modal loop that shows it). Fails the test when none shows within the time.
template <class W> void whenModalShows(std::function<void(W *)> act, int timeoutMs = 10000) {
    auto *timer = new QTimer(qApp);
    const QDeadlineTimer deadline(timeoutMs);
    QObject::connect(timer, &QTimer::timeout, timer, [timer, deadline, act = std::move(act)] {
        auto *window = qobject_cast<W *>(QApplication::activeModalWidget());
        if (!window && !deadline.hasExpired())
            return;
        timer->stop();
        timer->deleteLater();
        if (!window) {
            ADD_FAILURE() << "no modal " << W::staticMetaObject.className() << " was shown";
            return;
        }
        act(window);
    });
    timer->start(10);
}

// A shell script at path that, when started, writes how many arguments it got and then each
// one on its own line into output (through a temporary file, so a reader never sees half).
inline bool writeRecorder(const QString &path, const QString &output) {
    QFile script(path);
    if (!script.open(QIODevice::WriteOnly))
        return false;
    QString quotedOutput = output;
    quotedOutput.replace(u'\'', QStringLiteral("'\\''"));
    script.write(QStringLiteral("#!/bin/sh\n"
                                "out='%1'\n"
                                "{ echo \"$#\"; for a in \"$@\"; do printf '%s\\n' \"$a\"; done; }"
                                " > \"$out.part\"\n"
                                "/bin/mv \"$out.part\" \"$out\"\n")
                     .arg(quotedOutput)
                     .toUtf8());
    script.close();
    return script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

// What a recorder wrote: its argument count, then its arguments; empty when it did not run
// within the time.
inline QStringList recorded(const QString &output, int timeoutMs = 10000) {
    QDeadlineTimer deadline(timeoutMs);
    while (!QFile::exists(output) && !deadline.hasExpired())
        QTest::qWait(10);
    QFile file(output);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QString text = QString::fromUtf8(file.readAll());
    if (text.endsWith(u'\n'))
        text.chop(1);
    return text.split(u'\n');
}

} // namespace tw::test
