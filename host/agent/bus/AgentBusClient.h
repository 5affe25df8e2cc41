// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The program's side of the session bus before it starts: `tumblewick --command NAME` hands the
// command to the program that is already running (its main character's Choose) instead of
// starting another one. ProgramOptions (host/desktop) reads the command line.

#include <QDBusConnection>
#include <QString>

namespace tw {

// Sends the command to the running program's main character, as another program sends one: the
// program handles it whether or not a menu lists it (notes are reached this way). True when the
// program took it; false when no program runs, the name is empty, or the bus is missing, with
// the reason in *error.
bool sendCommandToRunningProgram(const QString &name, QString *error = nullptr);
bool sendCommandToRunningProgram(const QDBusConnection &connection, const QString &name,
                                 QString *error = nullptr);

} // namespace tw
