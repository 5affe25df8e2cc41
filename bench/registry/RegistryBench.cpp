// SPDX-License-Identifier: GPL-3.0-or-later
// Settings read and write times through the settings module and the .reg file store.
#include "host/registry/RegFile.h"
#include "host/registry/RegistryStore.h"
#include "src/platform/Registry.h"
#include "src/platform/Settings.h"

#include <QTemporaryDir>
#include <benchmark/benchmark.h>

namespace {

// A registry folder holding every setting, plus `extra` other values under the settings key.
class Fixture {
public:
    explicit Fixture(int extra = 0) : m_store(m_dir.path()) {
        // Comes before the writes below, because writeSetting is given no store and goes through
        // the registered one.
        tw::setRegistryApi(&m_store);
        for (const tw::SettingDefinition &setting : tw::SettingDefinitions)
            tw::writeSetting(setting.name, QStringLiteral("value of %1")
                                               .arg(QString::fromUtf8(
                                                   setting.name.data(),
                                                   static_cast<qsizetype>(setting.name.size()))));
        if (extra > 0) {
            // The extras go in through a single update call: with extra = 1000 it adds Extra0 to
            // Extra999 beside the real settings, making the key larger without touching what the
            // benchmarks read.
            m_store.update(tw::HKEY_CURRENT_USER, [&](tw::RegKey &root) {
                tw::RegKey &key = root.ensurePath({"Software", "Farrowby", "Tumblewick"});
                for (int i = 0; i < extra; ++i)
                    key.setValue(QStringLiteral("Extra%1").arg(i), tw::REG_SZ,
                                 tw::RegFile::toUtf16Le(QStringLiteral("some text %1").arg(i)));
                return tw::ERROR_SUCCESS;
            });
        }
    }
    // The body runs before the members are destroyed, so the global pointer is cleared while the
    // store still exists.
    ~Fixture() { tw::setRegistryApi(nullptr); }
    tw::RegistryStore &store() { return m_store; }

private:
    // Declared before the store, which is built from its path and destroyed ahead of it.
    QTemporaryDir m_dir;
    tw::RegistryStore m_store;
};

// Run with 0 and 1000 extra values, to show how the cost of reading one setting depends on the
// size of the key around it. The fixture is built outside the timed loop.
void readSetting(benchmark::State &state) {
    Fixture fixture(static_cast<int>(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(tw::readSetting(tw::Setting::BoxUsrName));
}
BENCHMARK(readSetting)->Arg(0)->Arg(1000)->Unit(benchmark::kMicrosecond);

// Nothing is written to the folder first, so this times a read that finds no stored value. Without
// a Fixture, it has to register and clear the store itself.
void readSettingWithoutFile(benchmark::State &state) {
    QTemporaryDir dir;
    tw::RegistryStore store(dir.path());
    tw::setRegistryApi(&store);
    for (auto _ : state)
        benchmark::DoNotOptimize(tw::readSetting(tw::Setting::BoxUsrName));
    tw::setRegistryApi(nullptr);
}
BENCHMARK(readSettingWithoutFile)->Unit(benchmark::kMicrosecond);

void writeSettingChanged(benchmark::State &state) {
    Fixture fixture(static_cast<int>(state.range(0)));
    // Counting up gives every pass a text different from the one before (1, 2, 3), so no write
    // repeats the stored value.
    int i = 0;
    for (auto _ : state)
        tw::writeSetting(tw::Setting::AgentATop, QString::number(++i));
}
BENCHMARK(writeSettingChanged)->Arg(0)->Arg(1000)->Unit(benchmark::kMicrosecond);

// The first pass may change the value; from the second on, the text written equals the one already
// there.
void writeSettingUnchanged(benchmark::State &state) {
    Fixture fixture;
    for (auto _ : state)
        tw::writeSetting(tw::Setting::AgentATop, QStringLiteral("150"));
}
BENCHMARK(writeSettingUnchanged)->Unit(benchmark::kMicrosecond);

void registerHelpFolderAgain(benchmark::State &state) {
    Fixture fixture;
    // The first registration is done untimed, so the loop measures only repeats with the same
    // folder.
    fixture.store().registerHelpFolder(QStringLiteral("/opt/tumblewick"));
    for (auto _ : state)
        benchmark::DoNotOptimize(
            fixture.store().registerHelpFolder(QStringLiteral("/opt/tumblewick")));
}
BENCHMARK(registerHelpFolderAgain)->Unit(benchmark::kMicrosecond);

// Needs no store or folder: the tree is built and serialized once in memory, and only parsing
// those bytes is timed.
void parseFile(benchmark::State &state) {
    tw::RegKey top;
    tw::RegKey &key = top.ensurePath({"HKEY_CURRENT_USER", "Software", "Farrowby", "Tumblewick"});
    for (int i = 0; i < state.range(0); ++i)
        key.setValue(QStringLiteral("Value%1").arg(i), tw::REG_SZ,
                     tw::RegFile::toUtf16Le(QStringLiteral("C:\\some\\path %1").arg(i)));
    const QByteArray bytes = tw::RegFile::serialize(top);
    for (auto _ : state)
        benchmark::DoNotOptimize(tw::RegFile::parse(bytes));
    // Bytes per pass times passes, so the 20-value and 1000-value runs can be compared as
    // throughput.
    state.SetBytesProcessed(state.iterations() * bytes.size());
}
BENCHMARK(parseFile)->Arg(20)->Arg(1000)->Unit(benchmark::kMicrosecond);

} // namespace
