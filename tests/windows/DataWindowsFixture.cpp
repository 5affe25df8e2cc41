// SPDX-License-Identifier: GPL-3.0-or-later
#include "tests/windows/DataWindowsFixture.h"

#include "src/platform/DataTables.h"
#include "src/platform/RecordStore.h"

namespace tw::test {

QList<QStringList> DataWindowsFixture::storedRows(QLatin1StringView file, QLatin1StringView table) {
    const auto cursor = records.openRecordset(folder.filePath(file), table);
    QList<QStringList> rows;
    if (cursor->recordCount() == 0)
        return rows;
    cursor->moveFirst();
    while (!cursor->eof()) {
        QStringList row;
        for (const QString &name : cursor->fieldNames())
            row << cursor->fieldValue(name);
        rows << row;
        cursor->moveNext();
    }
    return rows;
}

QList<QStringList> DataWindowsFixture::storedContacts() {
    return storedRows(DataTables::ContactsFile, DataTables::ContactsTable);
}

QList<QStringList> DataWindowsFixture::storedApplications() {
    return storedRows(DataTables::ApplicationsFile, DataTables::ApplicationsTable);
}

QStringList DataWindowsFixture::fieldTexts(QWidget &window, int count) {
    QStringList texts;
    for (int i = 0; i < count; ++i)
        texts << field(window, i)->text();
    return texts;
}

QStringList DataWindowsFixture::listEntries(QWidget &window) {
    QStringList entries;
    const auto *list = control<QListWidget>(window, QStringLiteral("List1"));
    for (int i = 0; i < list->count(); ++i)
        entries << list->item(i)->text();
    return entries;
}

void DataWindowsFixture::click(QWidget &window, const QString &name) {
    QWidget *target = control(window, name);
    ASSERT_NE(target, nullptr);
    QTest::mouseClick(target, Qt::LeftButton);
}

void DataWindowsFixture::chooseEntry(QWidget &window, int row) {
    auto *list = control<QListWidget>(window, QStringLiteral("List1"));
    ASSERT_NE(list, nullptr);
    ASSERT_LT(row, list->count());
    const QRect place = list->visualItemRect(list->item(row));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, place.center());
}

void DataWindowsFixture::type(QWidget &window, int index, const QString &text) {
    QLineEdit *edit = field(window, index);
    ASSERT_NE(edit, nullptr);
    edit->selectAll();
    QTest::keyClick(edit, Qt::Key_Delete);
    QTest::keyClicks(edit, text);
}

} // namespace tw::test
