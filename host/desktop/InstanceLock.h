// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The single-instance check: an exclusive flock on a per-user lock file, held from the first
// check for as long as this object lives (the composition root keeps it for the process's
// life). The kernel drops the lock when the process ends in any way, so a crashed or killed
// instance never leaves a false "already running" behind; nothing is written into the file.

#include <QString>

namespace tw {

class InstanceLock {
public:
    explicit InstanceLock(QString path);
    ~InstanceLock();
    InstanceLock(const InstanceLock &) = delete;
    InstanceLock &operator=(const InstanceLock &) = delete;

    // $XDG_RUNTIME_DIR/tumblewick.lock; without a runtime folder,
    // <config folder>/tumblewick/instance.lock.
    static QString defaultPath();

    const QString &path() const { return m_path; }
    bool held() const { return m_fd >= 0; }

    // Whether another process holds the lock. When none does, this object takes it and keeps
    // it. A lock file that cannot be opened counts as no other instance: a system that cannot
    // tell must not refuse to start.
    bool otherHolder();

private:
    QString m_path;
    int m_fd = -1;
};

} // namespace tw
