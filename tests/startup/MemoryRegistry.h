// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// An in-memory registry for tests: keys and value names compared without regard to case, as
// the registry does; string data passes as UTF-8.

#include "src/platform/RegistryApi.h"
#include "tests/support/Transcript.h"

#include <QByteArray>
#include <QString>
#include <map>
#include <utility>

namespace tw::test {

class MemoryRegistry : public RegistryApi {
public:
    std::int32_t openKey(RegistryRoot root, const QString &keyPath, RegistryKey *key) override;
    std::int32_t createKey(RegistryRoot root, const QString &keyPath, RegistryKey *key) override;
    std::int32_t queryValue(RegistryKey key, const QString &valueName, std::uint32_t *type,
                            std::byte *data, std::uint32_t *size) override;
    std::int32_t setValue(RegistryKey key, const QString &valueName, std::uint32_t type,
                          const std::byte *data, std::uint32_t size) override;
    std::int32_t closeKey(RegistryKey key) override;
    // Recorded as one line, "Settings <name>=<text>; <name>=<text>...", to show they went
    // together.
    std::int32_t setStringValues(RegistryKey key,
                                 const QList<std::pair<QString, QByteArray>> &values) override;

    QString failureReason() const override { return m_failure; }

    bool hasKey(RegistryRoot root, const QString &keyPath) const;
    // From now on every write fails with ERROR_CANTWRITE and this reason (empty: writes work).
    void failWrites(const QString &reason) { m_failure = reason; }
    // From now on each value written adds "Setting <name>=<text>" to the transcript (null: stop).
    void recordWritesTo(Transcript *transcript) { m_transcript = transcript; }

private:
    struct Value {
        std::uint32_t type;
        QByteArray data;
    };
    using Key = std::map<QString, Value>;           // by folded value name
    using KeyId = std::pair<RegistryRoot, QString>; // folded path

    std::map<KeyId, Key> m_keys;
    std::map<RegistryKey, KeyId> m_open;
    RegistryKey m_nextHandle = 1;
    Transcript *m_transcript = nullptr;
    QString m_failure;
};

} // namespace tw::test
