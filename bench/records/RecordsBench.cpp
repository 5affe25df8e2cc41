// SPDX-License-Identifier: GPL-3.0-or-later
// The record store on a 100,000-row address book: adding rows one Update at a time, a full pass
// as the helper agent's command build makes it, changing one row, and opening the table.
#include "host/records/SqliteRecordStore.h"
#include "host/records/TableFileWriter.h"
#include "src/platform/DataTables.h"

#include <QFile>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

namespace {

using namespace tw;

constexpr int Rows = 100000;

QStringList contactFields() {
    return DataTables::fieldNames(DataTables::ContactsFields);
}

TableRow contactRow(int i) {
    const QString n = QString::number(i);
    return {"First" + n, "Last" + n, n + " Long Street", "Springfield",
            "ON",        n.right(5), "555-" + n,         "person" + n + "@example.org"};
}

// A fresh copy of a 100,000-row table file, made once and copied for each benchmark.
QString bigTable(const QTemporaryDir &dir) {
    static QTemporaryDir master;
    static const QString masterFile = [] {
        const QString path = master.filePath("master.mdb");
        QList<TableRow> rows;
        rows.reserve(Rows);
        for (int i = 0; i < Rows; ++i)
            rows.append(contactRow(i));
        writeTableFile(path, DataTables::ContactsTable, contactFields(), rows);
        return path;
    }();
    const QString path = dir.filePath(DataTables::ContactsFile);
    QFile::remove(path);
    QFile::copy(masterFile, path);
    return path;
}

std::unique_ptr<BoundCursor> open(const QString &path) {
    auto cursor = SqliteRecordStore().createBoundCursor(DataTables::ContactsTable);
    cursor->setDatabaseName(path);
    cursor->refresh();
    return cursor;
}

void addRow(BoundCursor &cursor, int i) {
    const TableRow row = contactRow(i);
    cursor.addNew();
    for (std::size_t f = 0; f < DataTables::ContactsFields.size(); ++f)
        cursor.setFieldValue(DataTables::ContactsFields[f], row[static_cast<qsizetype>(f)]);
    cursor.update();
}

// 100,000 rows into an empty table, each its own Update and so its own transaction.
void BM_Insert100kRowsOneUpdateEach(benchmark::State &state) {
    for (auto _ : state) {
        state.PauseTiming();
        QTemporaryDir dir;
        const QString path = dir.filePath(DataTables::ContactsFile);
        writeTableFile(path, DataTables::ContactsTable, contactFields(), {});
        auto cursor = open(path);
        state.ResumeTiming();
        for (int i = 0; i < Rows; ++i)
            addRow(*cursor, i);
    }
    state.SetItemsProcessed(state.iterations() * Rows);
}
BENCHMARK(BM_Insert100kRowsOneUpdateEach)->Unit(benchmark::kMillisecond)->Iterations(1);

// One more row (AddNew, eight fields, Update) on a table of 100,000.
void BM_AddOneRow(benchmark::State &state) {
    QTemporaryDir dir;
    auto cursor = open(bigTable(dir));
    int i = Rows;
    for (auto _ : state)
        addRow(*cursor, i++);
}
BENCHMARK(BM_AddOneRow)->Unit(benchmark::kMicrosecond);

// MoveFirst, then MoveNext to the end, reading the two name fields of every row.
void BM_FullScan100k(benchmark::State &state) {
    QTemporaryDir dir;
    auto cursor = open(bigTable(dir));
    for (auto _ : state) {
        qsizetype characters = 0;
        for (cursor->moveFirst(); !cursor->eof(); cursor->moveNext())
            characters += cursor->fieldValue(DataTables::FirstName).size() +
                          cursor->fieldValue(DataTables::LastName).size();
        benchmark::DoNotOptimize(characters);
    }
    state.SetItemsProcessed(state.iterations() * Rows);
}
BENCHMARK(BM_FullScan100k)->Unit(benchmark::kMillisecond);

// The address book's edit: position on a row in the middle, Edit, change a field, Update.
void BM_UpdateOneRow(benchmark::State &state) {
    QTemporaryDir dir;
    auto cursor = open(bigTable(dir));
    int i = 0;
    for (auto _ : state) {
        cursor->moveFirst();
        cursor->move(Rows / 2);
        cursor->edit();
        cursor->setFieldValue(DataTables::PhoneNumber, QString::number(i++));
        cursor->update();
    }
}
BENCHMARK(BM_UpdateOneRow)->Unit(benchmark::kMicrosecond);

// DatabaseName and Refresh on the 100,000-row table, as the start-up run does.
void BM_Refresh100k(benchmark::State &state) {
    QTemporaryDir dir;
    const QString path = bigTable(dir);
    auto cursor = open(path);
    for (auto _ : state)
        cursor->refresh();
}
BENCHMARK(BM_Refresh100k)->Unit(benchmark::kMillisecond);

} // namespace
