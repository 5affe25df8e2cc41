// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The world a command runs in for a test: the recording character platform, the scripted
// desktop and a window opener all writing one transcript; real table files (SQLite) in a
// temporary program folder, bound to the shared cursors as the start-up run binds them; and a
// random draw the test sets. After set-up both characters are loaded, the main agent (Wick) is
// shown and the helper agent (Tumble) is hidden, as after a normal start, and the transcript is
// empty.

#include "host/records/SqliteRecordStore.h"
#include "src/commands/CommandDispatcher.h"
#include "src/state/SharedState.h"
#include "src/state/SystemContext.h"
#include "tests/support/FakeAgentControl.h"
#include "tests/support/QtPrinters.h"
#include "tests/support/ScriptedDesktop.h"
#include "tests/support/Transcript.h"

#include <QByteArray>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace tw::test {

// Records each window shown: "Window frmContacts", "Window frmOptions", ...
class RecordingWindows : public WindowOpener {
public:
    explicit RecordingWindows(Transcript &transcript) : m_transcript(transcript) {}
    void showOptions() override { add("frmOptions"); }
    void showApplications() override { add("frmApps"); }
    void showContacts() override { add("frmContacts"); }
    void showAnimate() override { add("frmAnimate"); }
    void showAbout() override { add("frmAbout"); }

private:
    void add(const char *window) { m_transcript.add(QStringLiteral("Window ") + window); }
    Transcript &m_transcript;
};

// Every animation the commands play.
extern const QStringList CommandAnimations;

class CommandsFixture : public ::testing::Test {
public:
    CommandsFixture();
    ~CommandsFixture() override;

    // Rows of Application Name, Path, Voice; written to Applications.mdb and the shared cursor
    // refreshed on it.
    void setApplications(const QList<QStringList> &rows);
    // Rows of the contact fields in table order; missing trailing fields are left empty.
    void setContacts(const QList<QStringList> &rows);
    // The note file's bytes, as they are.
    void writeNotes(const QByteArray &bytes);

    // Runs the command; gives what it did, leaving the transcript empty.
    QStringList dispatch(const QString &name);
    QStringList take() { return transcript.take(); }

    FakeCharacter &mainAgent() { return *agent.character(QStringLiteral("AgentA")); }
    FakeCharacter &helperAgent() { return *agent.character(QStringLiteral("AgentB")); }

    QTemporaryDir folder;
    Transcript transcript;
    FakeAgentControl agent{&transcript};
    ScriptedDesktop desktop{&transcript};
    SqliteRecordStore records;
    SharedState state{desktop};
    RecordingWindows windows{transcript};
    double draw = 0.0;
    SystemContext context{agent,
                          desktop,
                          state,
                          windows,
                          [] { return QDateTime(QDate(2001, 3, 1), QTime(9, 5)); },
                          [this] { return draw; }};
    CommandDispatcher dispatcher{context};
};

} // namespace tw::test
