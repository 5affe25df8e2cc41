// SPDX-License-Identifier: GPL-3.0-or-later
#include "host/registry/RegistryStore.h"

#include "host/registry/RegFile.h"
#include "src/platform/Registry.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace tw {

namespace {

// Why this thread's last write failed, for the message the user sees.
thread_local QString lastFailure;

std::int32_t fail(std::int32_t status, QString reason) {
    lastFailure = std::move(reason);
    return status;
}

QString systemError(int error) {
    return QString::fromLocal8Bit(std::strerror(error));
}

// Larger files are not registry files this program wrote; they read as unreadable.
constexpr qint64 MaxFileSize = qint64(64) << 20;
// A writer holds the lock for milliseconds; one that waits this long gives up.
constexpr std::chrono::seconds LockPatience{10};

class Descriptor {
public:
    explicit Descriptor(int fd = -1) : m_fd(fd) {}
    Descriptor(const Descriptor &) = delete;
    Descriptor &operator=(const Descriptor &) = delete;
    ~Descriptor() {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    int get() const { return m_fd; }
    // Closes now, reporting whether the close succeeded (it can carry a late write error).
    bool close() {
        const int fd = m_fd;
        m_fd = -1;
        return fd < 0 || ::close(fd) == 0;
    }

private:
    int m_fd;
};

QByteArray nativePath(const QString &path) {
    return QFile::encodeName(path);
}

bool isStringType(std::uint32_t type) {
    return type == REG_SZ || type == REG_EXPAND_SZ || type == REG_MULTI_SZ;
}

enum class FileState {
    Missing,
    Readable,
    Unparsable, // present but not registry text: kept aside before it is replaced
    Unreadable, // present but the system refuses to read it: never replaced
};

// What tells one version of a file from another without reading it. A write by this program
// renames a new file into place (a new inode); an edit in place changes the modification time,
// and one that puts the old time back changes the status-change time.
struct FileStamp {
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    std::int64_t modified = 0; // ns
    std::int64_t changed = 0;  // ns

    bool operator==(const FileStamp &other) const = default;
};

std::int64_t nanoseconds(const timespec &time) {
    return std::int64_t(time.tv_sec) * 1'000'000'000 + time.tv_nsec;
}

FileStamp stampOf(const struct stat &info) {
    return {info.st_dev, info.st_ino, info.st_size, nanoseconds(info.st_mtim),
            nanoseconds(info.st_ctim)};
}

std::int64_t wallClockNs() {
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    return nanoseconds(now);
}

// File times are only as fine as the file system keeps them (two seconds on some), so a file
// changed this recently may change again without its times moving: its stamp is not trusted.
constexpr std::int64_t StampSettleNs = 2'000'000'000;

struct LoadedFile {
    FileState state = FileState::Missing;
    RegKey top;
    QByteArray bytes;
    std::optional<FileStamp> stamp; // of the bytes read, when the file was read
};

// Reads the file's bytes; state Readable here only says they were read.
LoadedFile readFile(const QString &path) {
    LoadedFile loaded;
    // Without O_NONBLOCK a pipe put in the file's place would hold the open for ever; the
    // check below then refuses anything but a regular file.
    Descriptor fd(::open(nativePath(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    if (fd.get() < 0) {
        loaded.state = errno == ENOENT ? FileState::Missing : FileState::Unreadable;
        return loaded;
    }
    struct stat info {};
    if (::fstat(fd.get(), &info) != 0 || !S_ISREG(info.st_mode)) {
        loaded.state = FileState::Unreadable;
        return loaded;
    }
    loaded.stamp = stampOf(info);
    if (info.st_size > MaxFileSize) {
        loaded.state = FileState::Unparsable;
        return loaded;
    }
    loaded.bytes.resize(static_cast<qsizetype>(info.st_size));
    qsizetype filled = 0;
    for (;;) {
        if (filled == loaded.bytes.size())
            loaded.bytes.resize(filled + 4096); // the file grew since fstat
        const ssize_t got = ::read(fd.get(), loaded.bytes.data() + filled,
                                   static_cast<size_t>(loaded.bytes.size() - filled));
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0) {
            loaded.state = FileState::Unreadable;
            return loaded;
        }
        if (got == 0)
            break;
        filled += got;
        if (filled > MaxFileSize) {
            loaded.state = FileState::Unparsable;
            return loaded;
        }
    }
    loaded.bytes.truncate(filled);
    loaded.state = FileState::Readable;
    return loaded;
}

// Parses what readFile read: Readable becomes Unparsable when the bytes are no registry text.
void parseFile(LoadedFile &loaded) {
    if (loaded.state != FileState::Readable)
        return;
    RegParseResult parsed = RegFile::parse(loaded.bytes);
    if (parsed.top)
        loaded.top = std::move(*parsed.top);
    else
        loaded.state = FileState::Unparsable;
}

LoadedFile loadFile(const QString &path) {
    LoadedFile loaded = readFile(path);
    parseFile(loaded);
    return loaded;
}

RegKey takeRoot(RegKey &top, RegistryRoot root) {
    const QString name = registryRootName(root);
    if (RegKey *key = top.child(name))
        return std::move(*key);
    return RegKey(name);
}

// Creates the folder and any missing folder above it, each 0700.
bool ensureFolder(const QString &folder) {
    const QByteArray path = nativePath(QDir(folder).absolutePath());
    struct stat info {};
    for (qsizetype end = 1; end <= path.size(); ++end) {
        if (end < path.size() && path[end] != '/')
            continue;
        const QByteArray part = path.left(end);
        if (::stat(part.constData(), &info) == 0)
            continue;
        if (::mkdir(part.constData(), 0700) != 0 && errno != EEXIST)
            return false;
    }
    return ::stat(path.constData(), &info) == 0 && S_ISDIR(info.st_mode);
}

// Holds the exclusive write lock of one file for its lifetime.
class WriteLock {
public:
    explicit WriteLock(const QString &lockPath)
        : m_fd(::open(nativePath(lockPath).constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600)) {
        if (m_fd.get() < 0)
            return;
        // Polled rather than blocking so that a writer that stopped while holding the lock
        // cannot hang this one.
        const auto deadline = std::chrono::steady_clock::now() + LockPatience;
        std::chrono::microseconds pause{50};
        for (;;) {
            if (::flock(m_fd.get(), LOCK_EX | LOCK_NB) == 0) {
                m_locked = true;
                return;
            }
            if ((errno != EWOULDBLOCK && errno != EINTR) ||
                std::chrono::steady_clock::now() > deadline)
                return;
            std::this_thread::sleep_for(pause);
            pause = std::min(pause * 2, std::chrono::microseconds{1000});
        }
    }
    bool locked() const { return m_locked; }

private:
    Descriptor m_fd;
    bool m_locked = false;
};

QString tempPrefix(const QString &path) {
    return path + QStringLiteral(".tmp-");
}

// Temporary files are only made under the lock, so any found while holding it were left by a
// writer that died.
void removeStaleTemps(const QString &path) {
    const QFileInfo file(path);
    const QDir folder = file.absoluteDir();
    const QStringList stale = folder.entryList({file.fileName() + QStringLiteral(".tmp-*")},
                                               QDir::Files | QDir::Hidden | QDir::System);
    for (const QString &name : stale)
        ::unlink(nativePath(folder.filePath(name)).constData());
}

// Keeps a file that is about to be replaced under a dated name beside it.
bool keepUnparsable(const QString &path) {
    const QString stem = path + QStringLiteral(".unreadable-") +
                         QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    for (int n = 1; n < 1000; ++n) {
        const QString name = n == 1 ? stem : stem + u'-' + QString::number(n);
        if (::link(nativePath(path).constData(), nativePath(name).constData()) == 0)
            return true;
        if (errno == EEXIST)
            continue;
        // A file system without hard links: copy instead.
        return QFile::copy(path, name);
    }
    return false;
}

bool writeAll(int fd, const QByteArray &bytes) {
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t wrote =
            ::write(fd, bytes.constData() + done, static_cast<size_t>(bytes.size() - done));
        if (wrote < 0 && errno == EINTR)
            continue;
        if (wrote <= 0)
            return false;
        done += wrote;
    }
    return true;
}

void syncFolder(const QString &folder) {
    Descriptor fd(::open(nativePath(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (fd.get() >= 0)
        ::fsync(fd.get());
}

// Replaces path with bytes so that a reader or a crash sees either the old or the new file.
std::int32_t replaceFile(const QString &path, const QByteArray &bytes) {
    QByteArray temp = nativePath(tempPrefix(path)) + "XXXXXX";
    Descriptor fd(::mkostemp(temp.data(), O_CLOEXEC));
    if (fd.get() < 0)
        return fail(ERROR_CANTWRITE, QStringLiteral("No file can be made in %1: %2.")
                                         .arg(QFileInfo(path).absolutePath(), systemError(errno)));
    bool ok = ::fchmod(fd.get(), 0600) == 0 && writeAll(fd.get(), bytes) && ::fsync(fd.get()) == 0;
    int error = errno;
    if (!fd.close() && ok) {
        ok = false;
        error = errno;
    }
    if (ok && ::rename(temp.constData(), nativePath(path).constData()) != 0) {
        ok = false;
        error = errno;
    }
    if (!ok) {
        ::unlink(temp.constData());
        return fail(ERROR_CANTWRITE,
                    QStringLiteral("%1 cannot be written: %2.").arg(path, systemError(error)));
    }
    syncFolder(QFileInfo(path).absolutePath());
    return ERROR_SUCCESS;
}

// A settings file whose owner took away its write permission is the user's wish not to have it
// changed; replacing it by rename would get round that.
bool madeReadOnly(const QString &path) {
    struct stat info {};
    return ::stat(nativePath(path).constData(), &info) == 0 && S_ISREG(info.st_mode) &&
           (info.st_mode & S_IWUSR) == 0;
}

QString unreadableReason(const QString &path) {
    struct stat info {};
    if (::stat(nativePath(path).constData(), &info) == 0 && !S_ISREG(info.st_mode))
        return QStringLiteral("%1 is not a file.").arg(path);
    return QStringLiteral("%1 cannot be read.").arg(path);
}

} // namespace

RegistryStore::RegistryStore() : RegistryStore(defaultFolder()) {}

RegistryStore::RegistryStore(QString folder) : m_folder(std::move(folder)) {}

QString RegistryStore::defaultFolder() {
    const QString own = qEnvironmentVariable("TUMBLEWICK_REGISTRY_DIR");
    if (!own.isEmpty())
        return own;
    // The base directory rules: a relative XDG_CONFIG_HOME is ignored.
    const QString config = qEnvironmentVariable("XDG_CONFIG_HOME");
    if (!config.isEmpty() && QDir::isAbsolutePath(config))
        return config + QStringLiteral("/tumblewick");
    return QDir::homePath() + QStringLiteral("/.config/tumblewick");
}

QString RegistryStore::filePath(RegistryRoot root) const {
    return m_folder + u'/' + registryRootName(root) + QStringLiteral(".reg");
}

RegKey RegistryStore::readRoot(RegistryRoot root) const {
    LoadedFile loaded = loadFile(filePath(root));
    return takeRoot(loaded.top, root);
}

struct RegistryStore::CachedRoot {
    std::optional<FileStamp> stamp; // set when the stamp can be trusted to show a change
    QByteArray bytes;               // as read, when they parsed
    std::shared_ptr<const RegKey> key;
};

std::shared_ptr<const RegKey> RegistryStore::currentRoot(RegistryRoot root) const {
    const QString path = filePath(root);
    const std::lock_guard guard(m_cacheMutex);
    std::shared_ptr<const CachedRoot> &cached = m_cache[static_cast<std::size_t>(root)];
    if (cached && cached->stamp) {
        struct stat info {};
        if (::stat(nativePath(path).constData(), &info) == 0 && stampOf(info) == *cached->stamp)
            return cached->key;
    }
    const std::int64_t readAt = wallClockNs();
    LoadedFile loaded = readFile(path);
    auto fresh = std::make_shared<CachedRoot>();
    if (loaded.stamp && loaded.stamp->modified < readAt - StampSettleNs &&
        loaded.stamp->changed < readAt - StampSettleNs)
        fresh->stamp = loaded.stamp;
    if (loaded.state == FileState::Readable && cached && cached->key &&
        loaded.bytes == cached->bytes) {
        fresh->key = cached->key;
        fresh->bytes = std::move(loaded.bytes);
    } else {
        parseFile(loaded);
        if (loaded.state == FileState::Readable)
            fresh->bytes = std::move(loaded.bytes);
        fresh->key = std::make_shared<const RegKey>(takeRoot(loaded.top, root));
    }
    cached = std::move(fresh);
    return cached->key;
}

std::int32_t RegistryStore::update(RegistryRoot root, const Change &change) {
    if (!ensureFolder(m_folder))
        return fail(
            ERROR_CANTWRITE,
            QStringLiteral("The folder %1 cannot be made: %2.").arg(m_folder, systemError(errno)));
    const QString path = filePath(root);
    const WriteLock lock(path + QStringLiteral(".lock"));
    if (!lock.locked())
        return fail(ERROR_CANTWRITE, QStringLiteral("%1 cannot be locked for writing.").arg(path));
    removeStaleTemps(path);
    LoadedFile current = loadFile(path);
    if (current.state == FileState::Unreadable)
        return fail(ERROR_CANTREAD, unreadableReason(path));
    RegKey &rootKey = current.top.ensureChild(registryRootName(root));
    if (const std::int32_t status = change(rootKey); status != ERROR_SUCCESS)
        return status;
    const QByteArray bytes = RegFile::serialize(current.top);
    if (current.state == FileState::Readable && bytes == current.bytes)
        return ERROR_SUCCESS;
    if (madeReadOnly(path))
        return fail(ERROR_ACCESS_DENIED, QStringLiteral("%1 is read-only.").arg(path));
    if (current.state == FileState::Unparsable && !keepUnparsable(path))
        return fail(ERROR_CANTWRITE,
                    QStringLiteral("%1 is damaged and cannot be kept aside before it is replaced.")
                        .arg(path));
    return replaceFile(path, bytes);
}

QString RegistryStore::failureReason() const {
    return lastFailure;
}

std::int32_t RegistryStore::addKey(RegistryRoot root, QStringList path, RegistryKey *key) {
    const std::lock_guard guard(m_mutex);
    *key = m_nextKey++;
    m_openKeys.emplace(*key, OpenKey{root, std::move(path)});
    return ERROR_SUCCESS;
}

std::optional<RegistryStore::OpenKey> RegistryStore::openedKey(RegistryKey key) const {
    const std::lock_guard guard(m_mutex);
    const auto it = m_openKeys.find(key);
    if (it == m_openKeys.end())
        return std::nullopt;
    return it->second;
}

std::int32_t RegistryStore::openKey(RegistryRoot root, const QString &keyPath, RegistryKey *key) {
    if (!key)
        return ERROR_INVALID_PARAMETER;
    *key = 0;
    std::optional<QStringList> path = RegKey::splitPath(keyPath);
    if (!path)
        return ERROR_FILE_NOT_FOUND; // no key can have such a path
    if (!currentRoot(root)->find(*path))
        return ERROR_FILE_NOT_FOUND;
    return addKey(root, std::move(*path), key);
}

std::int32_t RegistryStore::createKey(RegistryRoot root, const QString &keyPath, RegistryKey *key) {
    if (!key)
        return ERROR_INVALID_PARAMETER;
    *key = 0;
    std::optional<QStringList> path = RegKey::splitPath(keyPath);
    if (!path)
        return ERROR_INVALID_PARAMETER;
    if (!path->isEmpty()) {
        const std::int32_t status = update(root, [&](RegKey &rootKey) {
            rootKey.ensurePath(*path);
            return ERROR_SUCCESS;
        });
        if (status != ERROR_SUCCESS)
            return status;
    }
    return addKey(root, std::move(*path), key);
}

std::int32_t RegistryStore::queryValue(RegistryKey key, const QString &valueName,
                                       std::uint32_t *type, std::byte *data, std::uint32_t *size) {
    const std::optional<OpenKey> open = openedKey(key);
    if (!open)
        return ERROR_INVALID_HANDLE;
    if (data && !size)
        return ERROR_INVALID_PARAMETER;
    const std::shared_ptr<const RegKey> rootKey = currentRoot(open->root);
    const RegKey *found = rootKey->find(open->path);
    if (!found)
        return ERROR_KEY_DELETED;
    const RegValue *value = found->value(valueName);
    if (!value)
        return ERROR_FILE_NOT_FOUND;
    const QByteArray bytes =
        isStringType(value->type) ? RegFile::fromUtf16Le(value->data).toUtf8() : value->data;
    const auto needed = static_cast<std::uint32_t>(bytes.size());
    if (type)
        *type = value->type;
    if (data) {
        if (*size < needed) {
            *size = needed;
            return ERROR_MORE_DATA;
        }
        std::memcpy(data, bytes.constData(), needed);
    }
    if (size)
        *size = needed;
    return ERROR_SUCCESS;
}

std::int32_t RegistryStore::setValue(RegistryKey key, const QString &valueName, std::uint32_t type,
                                     const std::byte *data, std::uint32_t size) {
    const std::optional<OpenKey> open = openedKey(key);
    if (!open)
        return ERROR_INVALID_HANDLE;
    if (!RegKey::isValidValueName(valueName) || (size > 0 && !data))
        return ERROR_INVALID_PARAMETER;
    QByteArray bytes(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size));
    if (isStringType(type))
        bytes = RegFile::toUtf16Le(QString::fromUtf8(bytes));
    return update(open->root, [&](RegKey &rootKey) {
        RegKey *target = rootKey.find(open->path);
        if (!target)
            return ERROR_KEY_DELETED;
        target->setValue(valueName, type, std::move(bytes));
        return ERROR_SUCCESS;
    });
}

std::int32_t RegistryStore::setStringValues(RegistryKey key,
                                            const QList<std::pair<QString, QByteArray>> &values) {
    const std::optional<OpenKey> open = openedKey(key);
    if (!open)
        return ERROR_INVALID_HANDLE;
    for (const auto &value : values)
        if (!RegKey::isValidValueName(value.first))
            return ERROR_INVALID_PARAMETER;
    return update(open->root, [&](RegKey &rootKey) {
        RegKey *target = rootKey.find(open->path);
        if (!target)
            return ERROR_KEY_DELETED;
        for (const auto &[name, text] : values)
            target->setValue(name, REG_SZ, RegFile::toUtf16Le(QString::fromUtf8(text)));
        return ERROR_SUCCESS;
    });
}

std::int32_t RegistryStore::closeKey(RegistryKey key) {
    const std::lock_guard guard(m_mutex);
    return m_openKeys.erase(key) ? ERROR_SUCCESS : ERROR_INVALID_HANDLE;
}

bool RegistryStore::registerHelpFolder(const QString &programFolder) {
    if (programFolder.isEmpty())
        return false;
    const QString folder =
        programFolder.endsWith(u'/') ? programFolder : programFolder + QLatin1Char('/');
    const QStringList path = *RegKey::splitPath(QString::fromUtf8(
        AgentHelpFolderKeyPath.data(), static_cast<qsizetype>(AgentHelpFolderKeyPath.size())));
    const auto holdsFolder = [&](const RegKey &rootKey) {
        const RegKey *key = rootKey.find(path);
        const RegValue *value = key ? key->value(QString()) : nullptr;
        return value && value->type == REG_SZ &&
               CutAtNul(RegFile::fromUtf16Le(value->data)) == folder;
    };
    if (holdsFolder(*currentRoot(HKEY_CLASSES_ROOT)))
        return true;
    QByteArray data = RegFile::toUtf16Le(folder);
    data.append(2, '\0');
    return update(HKEY_CLASSES_ROOT, [&](RegKey &rootKey) {
               rootKey.ensurePath(path).setValue(QString(), REG_SZ, data);
               return ERROR_SUCCESS;
           }) == ERROR_SUCCESS;
}

} // namespace tw
