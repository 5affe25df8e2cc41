// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// What the whole-program benchmarks share: reading a process's memory and CPU from /proc, a
// returning user's session, starting the program until both characters rest, and running a
// measurement on a private X server.

#include "tests/e2e/AgentClient.h"
#include "tests/e2e/DesktopSession.h"
#include "tests/e2e/ProgramUnderTest.h"

#include <QString>
#include <QStringList>
#include <functional>
#include <map>
#include <sys/types.h>

namespace tw::bench {

// A field of /proc/PID/status in kB ("VmHWM", "VmRSS"); -1 when it cannot be read.
long statusKb(pid_t pid, const char *field);

// Time each thread of the process spent on a CPU, in seconds, by "name (id)".
std::map<QString, double> threadCpuSeconds(pid_t pid);

// How often each thread was put on a CPU (its wake-ups, near enough), by "name (id)".
std::map<QString, double> threadRuns(pid_t pid);

// CPU time used between two readings of threadCpuSeconds: each thread's increase (a thread that
// ended in between counts nothing, where a difference of totals would count its whole life
// against the process).
double cpuSecondsBetween(const std::map<QString, double> &before,
                         const std::map<QString, double> &after);

// The two characters a measurement starts the program with (files).
struct BenchCharacters {
    QString main;
    QString helper;
};

// The shipped characters, or those the arguments name: `--chars A.acs B.acs`, or `--large`
// for two large characters made from the shipped ones into folder (LargeCharacter.h). Raises
// HarnessError when a named file does not exist.
BenchCharacters charactersFromArguments(int argc, char **argv, const QString &folder);

// Removes `--chars A B` and `--large` from the arguments, so the rest can be read alone.
QStringList otherArguments(int argc, char **argv);

// A user who has run the program before: its folder already holds the tables and characters
// (the first start's copying is not part of the measurement). idling false: the user's
// "Disable Idle Animation" is checked, so the characters stand still. Without characters, the
// shipped ones.
void returningUser(e2e::DesktopSession &session, bool idling = true,
                   const BenchCharacters &characters = {});

// Whether the character is shown with nothing queued.
bool atRest(e2e::AgentClient &agent, const QString &id);

// Starts the program, shows both characters and waits until neither has anything to do.
void startAndSettle(e2e::ProgramUnderTest &program, e2e::AgentClient &agent);

// Starts a private X server, points Qt at it and runs measure with its display inside a
// QGuiApplication; gives measure's result, or 1 when the harness fails.
int runOnXServer(int argc, char **argv, const std::function<int(const QString &display)> &measure);

} // namespace tw::bench
