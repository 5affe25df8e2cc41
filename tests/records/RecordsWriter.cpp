// SPDX-License-Identifier: GPL-3.0-or-later
// A writer process for the crash test: adds, changes and deletes contacts through a bound
// cursor as fast as it can, printing each change once Update or Delete has returned, until it
// is killed.
//   records_writer <Contacts.mdb> <round>
// Rows are named "<round>-<i>"; every third add deletes the row added before it; the first row
// counts the changes in its "Phone Number".
#include "host/records/SqliteRecordStore.h"
#include "src/platform/DataTables.h"
#include "src/platform/Failure.h"

#include <cstdio>
#include <string>
#include <unistd.h>

namespace {

void say(const std::string &line) {
    const std::string text = line + '\n';
    // Unbuffered: a printed line is a promise that the change is committed.
    if (::write(STDOUT_FILENO, text.data(), text.size()) < 0)
        _exit(3);
}

} // namespace

int main(int argc, char **argv) {
    using namespace tw;
    if (argc != 3)
        return 2;
    const QString round = QString::fromLocal8Bit(argv[2]);
    try {
        SqliteRecordStore store;
        auto cursor = store.createBoundCursor(DataTables::ContactsTable);
        cursor->setDatabaseName(QString::fromLocal8Bit(argv[1]));
        cursor->refresh();
        const QString ballast(600, QLatin1Char('x'));
        for (int i = 1;; ++i) {
            const QString name = round + QLatin1Char('-') + QString::number(i);
            cursor->addNew();
            cursor->setFieldValue(DataTables::FirstName, name);
            cursor->setFieldValue(DataTables::Address, ballast);
            cursor->update();
            say("a " + std::to_string(i));

            cursor->moveFirst();
            const long count = cursor->fieldValue(DataTables::PhoneNumber).toLong();
            cursor->edit();
            cursor->setFieldValue(DataTables::PhoneNumber, QString::number(count + 1));
            cursor->update();
            say("c " + std::to_string(count + 1));

            if (i % 3 == 0) {
                cursor->moveLast();
                cursor->move(-1);
                const QString before = round + QLatin1Char('-') + QString::number(i - 1);
                if (cursor->fieldValue(DataTables::FirstName) != before)
                    return 4;
                cursor->deleteRow();
                say("d " + std::to_string(i - 1));
            }
        }
    } catch (const Failure &failure) {
        std::fprintf(stderr, "records_writer: %s\n", failure.what());
        return 1;
    }
}
