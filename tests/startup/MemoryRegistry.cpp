// SPDX-License-Identifier: GPL-3.0-or-later
#include "tests/startup/MemoryRegistry.h"

#include <QStringList>
#include <utility>

#include <QStringList>
#include <cstring>

namespace tw::test {

namespace {

// Registry keys live in an ordered map of folded paths, each holding its values by folded name,
// and handles are increasing numbers that map back to such a path. Everything used as a lookup key
// goes through this one folding, while transcript lines keep the caller's spelling. A caller gets
// a handle from openKey or createKey, passes it to the reads and writes, and ends it with
// closeKey; after that the number yields ERROR_INVALID_HANDLE.
QString fold(const QString &text) {
    return text.toCaseFolded();
}

} // namespace

bool MemoryRegistry::hasKey(RegistryRoot root, const QString &keyPath) const {
    return m_keys.contains({root, fold(keyPath)});
}

std::int32_t MemoryRegistry::openKey(RegistryRoot root, const QString &keyPath, RegistryKey *key) {
    *key = 0;
    const KeyId id{root, fold(keyPath)};
    // An empty path means the root itself, which opens even when nothing has been stored under it.
    if (!keyPath.isEmpty() && !m_keys.contains(id))
        return ERROR_FILE_NOT_FOUND;
    m_keys[id];
    *key = m_nextHandle++;
    m_open.emplace(*key, id);
    return ERROR_SUCCESS;
}

std::int32_t MemoryRegistry::createKey(RegistryRoot root, const QString &keyPath,
                                       RegistryKey *key) {
    QString path;
    // Each ancestor gets its own entry, so it can be opened later: "A\B\C" stores "a", "a\b" and
    // "a\b\c".
    for (const QString &part : keyPath.split(u'\\', Qt::SkipEmptyParts)) {
        path = path.isEmpty() ? part : path + u'\\' + part;
        m_keys[{root, fold(path)}];
    }
    return openKey(root, keyPath, key);
}

std::int32_t MemoryRegistry::queryValue(RegistryKey key, const QString &valueName,
                                        std::uint32_t *type, std::byte *data, std::uint32_t *size) {
    const auto open = m_open.find(key);
    if (open == m_open.end())
        return ERROR_INVALID_HANDLE;
    const Key &values = m_keys[open->second];
    const auto value = values.find(fold(valueName));
    if (value == values.end())
        return ERROR_FILE_NOT_FOUND;
    if (type)
        *type = value->second.type;
    const auto needed = static_cast<std::uint32_t>(value->second.data.size());
    // A null buffer asks only for the size and succeeds. A buffer that is too small gets no bytes,
    // but the type and the needed size are already filled in, so the caller can retry.
    if (data && *size < needed) {
        *size = needed;
        return ERROR_MORE_DATA;
    }
    if (data)
        std::memcpy(data, value->second.data.constData(), needed);
    *size = needed;
    return ERROR_SUCCESS;
}

std::int32_t MemoryRegistry::setValue(RegistryKey key, const QString &valueName, std::uint32_t type,
                                      const std::byte *data, std::uint32_t size) {
    const auto open = m_open.find(key);
    if (open == m_open.end())
        return ERROR_INVALID_HANDLE;
    if (!m_failure.isEmpty())
        return ERROR_CANTWRITE;
    const QByteArray bytes(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size));
    m_keys[open->second][fold(valueName)] = {type, bytes};
    if (m_transcript)
        m_transcript->add(QStringLiteral("Setting ") + valueName + u'=' + QString::fromUtf8(bytes));
    return ERROR_SUCCESS;
}

std::int32_t MemoryRegistry::closeKey(RegistryKey key) {
    return m_open.erase(key) ? ERROR_SUCCESS : ERROR_INVALID_HANDLE;
}

std::int32_t MemoryRegistry::setStringValues(RegistryKey key,
                                             const QList<std::pair<QString, QByteArray>> &values) {
    // With the transcript set aside, a setValue call made during the batch adds no "Setting" line
    // of its own.
    Transcript *transcript = std::exchange(m_transcript, nullptr);
    const std::int32_t status = RegistryApi::setStringValues(key, values);
    m_transcript = transcript;
    if (m_transcript && status == ERROR_SUCCESS) {
        QStringList written;
        for (const auto &[name, text] : values)
            written << name + u'=' + QString::fromUtf8(text);
        m_transcript->add(QStringLiteral("Settings ") + written.join(QStringLiteral("; ")));
    }
    return status;
}

} // namespace tw::test
