// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The registry on Linux: each root (HKEY_CURRENT_USER, HKEY_CLASSES_ROOT) is one .reg text
// file, named after the root, in the registry folder ($TUMBLEWICK_REGISTRY_DIR, else
// $XDG_CONFIG_HOME/tumblewick, else ~/.config/tumblewick).
//
// Reads see other processes' writes at once: each read checks the file's identity, size and
// times, and reads it again when any of them moved (or when the file changed too recently for
// its times to be trusted). The parsed keys are kept and reused while the file's bytes stay
// the same, so the many reads of a start-up parse the file once. Every write is a whole-file
// replacement under an exclusive lock on "<file>.lock": read the current file, apply the one
// change, write "<file>.tmp-<random>", fsync it, rename it over the file and fsync the folder. A
// write killed at any moment leaves the old or the new file; the temporary file it may leave is
// removed by the next write. Files are mode 0600, a missing folder is created 0700.
//
// A file that cannot be read as registry text reads as an empty root (missing values). Before
// the next write replaces it, it is kept beside as "<file>.unreadable-YYYYMMDD-HHMMSS".

#include "host/registry/RegKey.h"
#include "src/platform/RegistryApi.h"

#include <QString>
#include <array>
#include <functional>
#include <memory>
#include <mutex>
#include <unordered_map>

namespace tw {

class RegistryStore final : public RegistryApi {
public:
    // Uses defaultFolder().
    RegistryStore();
    explicit RegistryStore(QString folder);

    // $TUMBLEWICK_REGISTRY_DIR, else $XDG_CONFIG_HOME/tumblewick, else ~/.config/tumblewick.
    static QString defaultFolder();
    const QString &folder() const { return m_folder; }
    // The root's file: <folder>/HKEY_CURRENT_USER.reg or <folder>/HKEY_CLASSES_ROOT.reg.
    QString filePath(RegistryRoot root) const;

    std::int32_t openKey(RegistryRoot root, const QString &keyPath, RegistryKey *key) override;
    std::int32_t createKey(RegistryRoot root, const QString &keyPath, RegistryKey *key) override;
    std::int32_t queryValue(RegistryKey key, const QString &valueName, std::uint32_t *type,
                            std::byte *data, std::uint32_t *size) override;
    std::int32_t setValue(RegistryKey key, const QString &valueName, std::uint32_t type,
                          const std::byte *data, std::uint32_t size) override;
    std::int32_t closeKey(RegistryKey key) override;
    // All the values in one rewrite of the file: every one of them lands, or none.
    std::int32_t setStringValues(RegistryKey key,
                                 const QList<std::pair<QString, QByteArray>> &values) override;
    // Names the file or folder and what is wrong with it. A file its owner made read-only
    // (no write permission for the owner) is never replaced: writes to it fail with
    // ERROR_ACCESS_DENIED.
    QString failureReason() const override;

    // Registers programFolder, the folder that holds the shipped characters' "Chars" folder,
    // as the agent control's help folder: the unnamed default value of AgentHelpFolderKeyPath
    // (Registry.h) under HKEY_CLASSES_ROOT becomes the folder with a trailing '/', as a plain
    // string. The file is left untouched when it already holds that. Called at start-up;
    // gives whether the value holds the folder afterwards.
    bool registerHelpFolder(const QString &programFolder);

    // The root's keys as the file holds them now (an empty key when missing or unreadable).
    RegKey readRoot(RegistryRoot root) const;

    // Applies change to the root's keys under the write lock and stores the result atomically
    // unless change answers other than ERROR_SUCCESS, which is then given back. A result the
    // same as the file is not written again.
    using Change = std::function<std::int32_t(RegKey &rootKey)>;
    std::int32_t update(RegistryRoot root, const Change &change);

private:
    struct OpenKey {
        RegistryRoot root;
        QStringList path;
    };

    struct CachedRoot;

    // The root's keys as the file holds them now; kept while the file stays the same.
    std::shared_ptr<const RegKey> currentRoot(RegistryRoot root) const;
    std::int32_t addKey(RegistryRoot root, QStringList path, RegistryKey *key);
    std::optional<OpenKey> openedKey(RegistryKey key) const;

    QString m_folder;
    mutable std::mutex m_mutex; // guards the open keys only; files are guarded by the lock
    std::unordered_map<RegistryKey, OpenKey> m_openKeys;
    RegistryKey m_nextKey = 1;
    mutable std::mutex m_cacheMutex;                                  // guards m_cache
    mutable std::array<std::shared_ptr<const CachedRoot>, 2> m_cache; // by RegistryRoot
};

} // namespace tw
