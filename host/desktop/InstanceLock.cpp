// SPDX-License-Identifier: GPL-3.0-or-later
#include "host/desktop/InstanceLock.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>
#include <utility>

namespace tw {

// Finds out whether another process holds the lock by trying for an exclusive flock without
// waiting. Success keeps the descriptor open in m_fd, which is both the lock and the record of
// holding it: later checks return at once, and the destructor's close releases it. Failure closes
// the descriptor, so a later call tries afresh.
InstanceLock::InstanceLock(QString path) : m_path(std::move(path)) {}

InstanceLock::~InstanceLock() {
    if (m_fd >= 0)
        ::close(m_fd);
}

QString InstanceLock::defaultPath() {
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (!runtime.isEmpty() && QFileInfo(runtime).isDir())
        return QDir(runtime).filePath(QStringLiteral("tumblewick.lock"));
    return QDir(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation))
        .filePath(QStringLiteral("tumblewick/instance.lock"));
}

bool InstanceLock::otherHolder() {
    if (m_fd >= 0)
        return false;
    const QFileInfo info(m_path);
    // Only a folder made here is narrowed to its owner; one that already existed keeps its
    // permissions.
    if (!info.dir().exists() && QDir().mkpath(info.absolutePath()))
        QFile::setPermissions(info.absolutePath(),
                              QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    const QByteArray native = QFile::encodeName(m_path);
    // Close-on-exec: programs the system starts must not inherit (and so keep) the lock.
    const int fd = ::open(native.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    int result;
    do {
        result = ::flock(fd, LOCK_EX | LOCK_NB);
    } while (result != 0 && errno == EINTR);
    if (result == 0) {
        m_fd = fd;
        return false;
    }
    // Read before close(), which may change errno. Other flock errors count as no other instance.
    const bool heldElsewhere = errno == EWOULDBLOCK;
    ::close(fd);
    return heldElsewhere;
}

} // namespace tw
