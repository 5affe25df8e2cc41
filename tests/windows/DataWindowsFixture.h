// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// A data window under test: the command fixture's world (real table files bound to the shared
// cursors, both characters loaded, the scripted desktop) plus ways to find the window's controls
// by object name, read back what a table file really holds, and act as the user does.

#include "tests/commands/CommandsFixture.h"

#include <QAbstractButton>
#include <QLineEdit>
#include <QListWidget>
#include <QTest>
#include <QWidget>

namespace tw::test {

class DataWindowsFixture : public CommandsFixture {
public:
    // The rows a table file holds now, read through a cursor of their own.
    QList<QStringList> storedRows(QLatin1StringView file, QLatin1StringView table);
    QList<QStringList> storedContacts();
    QList<QStringList> storedApplications();

    template <typename T = QWidget> static T *control(QWidget &window, const QString &name) {
        T *found = window.findChild<T *>(name);
        EXPECT_NE(found, nullptr) << name.toStdString();
        return found;
    }
    static QLineEdit *field(QWidget &window, int index) {
        return control<QLineEdit>(window, QStringLiteral("txtFields_%1").arg(index));
    }
    static QStringList fieldTexts(QWidget &window, int count);
    static QStringList listEntries(QWidget &window);
    // A left click in the middle of the control, as a user gives it.
    static void click(QWidget &window, const QString &name);
    // A click on the list entry at row.
    static void chooseEntry(QWidget &window, int row);
    // Replaces the field's text by typing, key by key.
    static void type(QWidget &window, int index, const QString &text);
};

} // namespace tw::test
