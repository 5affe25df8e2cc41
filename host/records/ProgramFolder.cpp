// SPDX-License-Identifier: GPL-3.0-or-later
#include "host/records/ProgramFolder.h"

#include "src/platform/Failure.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tw {

namespace {

[[noreturn]] void failAt(const QString &path, const QString &what, int error) {
    throw Failure(FailureNumber::PathNotFound,
                  QStringLiteral("%1 \"%2\": %3.")
                      .arg(what, path, QString::fromLocal8Bit(std::strerror(error)))
                      .toStdString());
}

QString cleanAbsolute(const QString &path) {
    return QDir::cleanPath(QDir(path).absolutePath());
}

// mkdir -p with mode 0700 for each folder it makes.
void makeFolder(const QString &folder) {
    if (QFileInfo(folder).isDir())
        return;
    const QString parent = QFileInfo(folder).path();
    if (parent != folder)
        makeFolder(parent);
    if (::mkdir(QFile::encodeName(folder).constData(), 0700) != 0 && errno != EEXIST)
        failAt(folder, QStringLiteral("Cannot create the folder"), errno);
}

class Fd {
public:
    explicit Fd(int fd) : m_fd(fd) {}
    Fd(const Fd &) = delete;
    Fd &operator=(const Fd &) = delete;
    ~Fd() {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    int get() const { return m_fd; }

private:
    int m_fd;
};

// Moves temp to target unless target exists; false when it does.
bool renameNoReplace(const QByteArray &temp, const QByteArray &target) {
    if (::renameat2(AT_FDCWD, temp.constData(), AT_FDCWD, target.constData(), RENAME_NOREPLACE) ==
        0)
        return true;
    if (errno == EEXIST)
        return false;
    // File systems without RENAME_NOREPLACE: a hard link also refuses an existing name.
    if (errno == EINVAL || errno == ENOSYS) {
        if (::link(temp.constData(), target.constData()) == 0) {
            ::unlink(temp.constData());
            return true;
        }
        if (errno == EEXIST)
            return false;
    }
    return false;
}

// Copies source to target when target is missing; true when it copied.
bool copyIfMissing(const QString &source, const QString &target) {
    const QByteArray targetName = QFile::encodeName(target);
    struct stat existing {};
    if (::lstat(targetName.constData(), &existing) == 0)
        return false;

    const Fd in(::open(QFile::encodeName(source).constData(), O_RDONLY | O_CLOEXEC));
    if (in.get() < 0)
        failAt(source, QStringLiteral("Cannot read the delivered file"), errno);
    QByteArray tempName =
        QFile::encodeName(QFileInfo(target).path() + QStringLiteral("/.") +
                          QFileInfo(target).fileName() + QStringLiteral(".seeding-XXXXXX"));
    const Fd out(::mkostemp(tempName.data(), O_CLOEXEC)); // mode 0600
    if (out.get() < 0)
        failAt(target, QStringLiteral("Cannot write the file"), errno);
    const auto fail = [&](int error) {
        ::unlink(tempName.constData());
        failAt(target, QStringLiteral("Cannot write the file"), error);
    };
    char buffer[1 << 16];
    for (;;) {
        const ssize_t got = ::read(in.get(), buffer, sizeof buffer);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            fail(errno);
        if (got == 0)
            break;
        for (ssize_t done = 0; done < got;) {
            const ssize_t put = ::write(out.get(), buffer + done, static_cast<size_t>(got - done));
            if (put < 0 && errno == EINTR)
                continue;
            if (put < 0)
                fail(errno);
            done += put;
        }
    }
    if (::fsync(out.get()) != 0)
        fail(errno);
    if (!renameNoReplace(tempName, targetName)) {
        const int error = errno;
        ::unlink(tempName.constData());
        if (error == EEXIST || ::lstat(targetName.constData(), &existing) == 0)
            return false; // the user's file came first
        failAt(target, QStringLiteral("Cannot write the file"), error);
    }
    return true;
}

void syncFolder(const QString &folder) {
    const Fd dir(::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dir.get() >= 0)
        ::fsync(dir.get());
}

} // namespace

QString ProgramFolder::path() {
    const QString home = qEnvironmentVariable("TUMBLEWICK_HOME");
    if (!home.isEmpty())
        return cleanAbsolute(home);
    // A relative XDG_DATA_HOME is invalid for XDG base directories and is skipped.
    const QString dataHome = qEnvironmentVariable("XDG_DATA_HOME");
    if (!dataHome.isEmpty() && QDir::isAbsolutePath(dataHome))
        return cleanAbsolute(dataHome + QStringLiteral("/tumblewick"));
    return cleanAbsolute(QDir::homePath() + QStringLiteral("/.local/share/tumblewick"));
}

QString ProgramFolder::installedDataFolder() {
    const QString executable = QFileInfo(QStringLiteral("/proc/self/exe")).symLinkTarget();
    if (!executable.isEmpty()) {
        const QString beside =
            cleanAbsolute(QFileInfo(executable).path() + QStringLiteral("/../share/tumblewick"));
        if (QFileInfo(beside).isDir())
            return beside;
    }
    const QString configured = QStringLiteral(TUMBLEWICK_INSTALLED_DATA_DIR);
    return QFileInfo(configured).isDir() ? cleanAbsolute(configured) : QString();
}

QStringList ProgramFolder::seed(const QString &folder, const QString &source) {
    makeFolder(folder);
    QStringList copied;
    if (source.isEmpty() || !QFileInfo(source).isDir())
        return copied;
    const QDir from(source);
    QStringList folders;
    QDirIterator it(source, QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    QStringList files;
    while (it.hasNext())
        files.append(from.relativeFilePath(it.next()));
    // Sorted so that a folder's files are copied together and the result reads predictably.
    files.sort();
    for (const QString &relative : std::as_const(files)) {
        const QString target = folder + QLatin1Char('/') + relative;
        const QString targetFolder = QFileInfo(target).path();
        makeFolder(targetFolder);
        if (copyIfMissing(source + QLatin1Char('/') + relative, target)) {
            copied.append(relative);
            if (!folders.contains(targetFolder))
                folders.append(targetFolder);
        }
    }
    for (const QString &changed : std::as_const(folders))
        syncFolder(changed);
    return copied;
}

QString ProgramFolder::prepare() {
    const QString folder = path();
    seed(folder, installedDataFolder());
    return folder;
}

} // namespace tw
