// SPDX-License-Identifier: GPL-3.0-or-later
// Writes settings from a separate process for the crash and concurrency tests:
//   registry_writer FOLDER count START    stores "Counter" = START, START+1, ... without end,
//                                          printing each number once it is stored
//   registry_writer FOLDER values PREFIX N stores PREFIX0 .. PREFIX<N-1>, each = "<name> text"
#include "host/registry/RegistryStore.h"
#include "src/platform/Settings.h"

#include <QString>
#include <cstdio>
#include <string>
#include <unistd.h>

namespace {

const QString settingsKey = QString::fromUtf8(tw::SettingsKeyPath.data(),
                                              static_cast<qsizetype>(tw::SettingsKeyPath.size()));

bool store(tw::RegistryStore &registry, const QString &name, const QString &text) {
    const QByteArray bytes = text.toUtf8();
    tw::RegistryKey key = 0;
    if (registry.createKey(tw::HKEY_CURRENT_USER, settingsKey, &key) != tw::ERROR_SUCCESS)
        return false;
    const bool stored =
        registry.setValue(key, name, tw::REG_SZ, reinterpret_cast<const std::byte *>(bytes.data()),
                          static_cast<std::uint32_t>(bytes.size())) == tw::ERROR_SUCCESS;
    registry.closeKey(key);
    return stored;
}

} // namespace

int main(int argc, char **argv) {
    if (argc != 4 && argc != 5)
        return 2;
    tw::RegistryStore registry(QString::fromLocal8Bit(argv[1]));
    const std::string mode = argv[2];
    if (mode == "count" && argc == 4) {
        for (long n = std::stol(argv[3]);; ++n) {
            if (!store(registry, QStringLiteral("Counter"), QString::number(n)))
                return 1;
            // One write per line, so the reader never sees half a number.
            const std::string line = std::to_string(n) + "\n";
            if (::write(STDOUT_FILENO, line.data(), line.size()) < 0)
                return 1;
        }
    }
    if (mode == "values" && argc == 5) {
        const QString prefix = QString::fromLocal8Bit(argv[3]);
        const int count = std::stoi(argv[4]);
        for (int i = 0; i < count; ++i) {
            const QString name = prefix + QString::number(i);
            if (!store(registry, name, name + QStringLiteral(" text")))
                return 1;
        }
        return 0;
    }
    return 2;
}
