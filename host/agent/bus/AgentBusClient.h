// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The program's side of the session bus before it starts: the switches main.cpp reads from its
// arguments, and `tumblewick --command NAME`, which hands the command to the program that is
// already running (its main character's Choose) instead of starting another one.

#include <QDBusConnection>
#include <QString>
#include <QStringList>

#include <optional>

namespace tw {

// "--test-mode" among the arguments, or TUMBLEWICK_TEST_MODE=1 in the environment.
bool testModeRequested(const QStringList &arguments);

// The NAME of "--command NAME" or "--command=NAME" (empty when NAME is missing); nothing when
// the arguments hold no --command.
std::optional<QString> commandRequested(const QStringList &arguments);

// Sends the command to the running program's main character, as another program sends one: the
// program handles it whether or not a menu lists it (notes are reached this way). True when the
// program took it; false when no program runs, the name is empty, or the bus is missing, with
// the reason in *error.
bool sendCommandToRunningProgram(const QString &name, QString *error = nullptr);
bool sendCommandToRunningProgram(const QDBusConnection &connection, const QString &name,
                                 QString *error = nullptr);

} // namespace tw
