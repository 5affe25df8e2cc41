// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The registry as the system sees it: the handful of key and value calls that the settings
// module makes, shaped like the desktop registry's own calls (open, create, query, set, close)
// and answering with its status numbers instead of raising failures. The composition root
// installs one implementation with setRegistryApi(); the settings module (Registry.h) reaches
// it through registryApi().
//
// Texts: key paths and value names are Unicode. Data of the string types (REG_SZ,
// REG_EXPAND_SZ, REG_MULTI_SZ) passes through these calls as UTF-8 bytes, the way the
// desktop's 8-bit calls pass it in the system code page; other types pass raw bytes.

#include <QByteArray>
#include <QList>
#include <QString>
#include <cstddef>
#include <cstdint>
#include <utility>

namespace tw {

// The two registry roots the system touches.
enum class RegistryRoot {
    ClassesRoot,
    CurrentUser,
};

// Spelled as the system's documents spell the roots.
inline constexpr RegistryRoot HKEY_CLASSES_ROOT = RegistryRoot::ClassesRoot;
inline constexpr RegistryRoot HKEY_CURRENT_USER = RegistryRoot::CurrentUser;

// "HKEY_CURRENT_USER" or "HKEY_CLASSES_ROOT".
QString registryRootName(RegistryRoot root);

// Value types, with the registry's own numbers.
inline constexpr std::uint32_t REG_NONE = 0;
inline constexpr std::uint32_t REG_SZ = 1;
inline constexpr std::uint32_t REG_EXPAND_SZ = 2;
inline constexpr std::uint32_t REG_BINARY = 3;
inline constexpr std::uint32_t REG_DWORD = 4;
inline constexpr std::uint32_t REG_DWORD_BIG_ENDIAN = 5;
inline constexpr std::uint32_t REG_LINK = 6;
inline constexpr std::uint32_t REG_MULTI_SZ = 7;
inline constexpr std::uint32_t REG_QWORD = 11;

// Status numbers the calls answer with, the registry's own.
inline constexpr std::int32_t ERROR_SUCCESS = 0;
inline constexpr std::int32_t ERROR_FILE_NOT_FOUND = 2; // no such key or value
inline constexpr std::int32_t ERROR_ACCESS_DENIED = 5;
inline constexpr std::int32_t ERROR_INVALID_HANDLE = 6;
inline constexpr std::int32_t ERROR_INVALID_PARAMETER = 87;
inline constexpr std::int32_t ERROR_MORE_DATA = 234; // buffer too small; size tells how big
inline constexpr std::int32_t ERROR_CANTREAD = 1012;
inline constexpr std::int32_t ERROR_CANTWRITE = 1013;
inline constexpr std::int32_t ERROR_KEY_DELETED = 1018; // the open key no longer exists

// An open key. 0 is never a valid key; a failed open leaves 0 behind.
using RegistryKey = std::uint64_t;

class RegistryApi {
public:
    virtual ~RegistryApi() = default;

    // Opens an existing key for reading; a missing key is not created (ERROR_FILE_NOT_FOUND).
    // keyPath is relative to the root, components separated by '\', compared without regard
    // to case; an empty path opens the root itself. On failure *key is set to 0.
    virtual std::int32_t openKey(RegistryRoot root, const QString &keyPath, RegistryKey *key) = 0;

    // Opens a key, creating it and every missing key above it first.
    virtual std::int32_t createKey(RegistryRoot root, const QString &keyPath, RegistryKey *key) = 0;

    // Reads a value; an empty name is the key's unnamed default value. type may be null. With
    // data null, only *type and *size (bytes) are given. Otherwise *size is the buffer's size
    // on entry and the data's size on return; a buffer too small gives ERROR_MORE_DATA and the
    // needed size, and leaves the buffer unspecified.
    virtual std::int32_t queryValue(RegistryKey key, const QString &valueName, std::uint32_t *type,
                                    std::byte *data, std::uint32_t *size) = 0;

    // Creates or replaces a value with the given type and size bytes of data.
    virtual std::int32_t setValue(RegistryKey key, const QString &valueName, std::uint32_t type,
                                  const std::byte *data, std::uint32_t size) = 0;

    virtual std::int32_t closeKey(RegistryKey key) = 0;

    // Sets several plain string values (name, UTF-8 text) of one open key together. A store that
    // can writes all of them or none; this default sets them one after another and stops at the
    // first failure.
    virtual std::int32_t setStringValues(RegistryKey key,
                                         const QList<std::pair<QString, QByteArray>> &values);

    // Why the last call of this thread that failed did so, in words a user can act on; empty
    // when the store cannot tell.
    virtual QString failureReason() const { return {}; }
};

// Installs the registry the system uses (not owned; it must outlive every use). nullptr
// uninstalls; without one every read gives nothing and every write is dropped.
void setRegistryApi(RegistryApi *api);
RegistryApi *registryApi();

} // namespace tw
