// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The world a test of the start-up runs in: the recording character platform, the scripted
// desktop and a window opener all writing one transcript, an in-memory registry and record
// store installed for the run, the program's folder in a temporary directory, and a clock and
// random draw the test sets.

#include "src/platform/Settings.h"
#include "src/state/SharedState.h"
#include "src/state/SystemContext.h"
#include "tests/startup/FakeRecordStore.h"
#include "tests/startup/MemoryRegistry.h"
#include "tests/support/FakeAgentControl.h"
#include "tests/support/QtPrinters.h"
#include "tests/support/ScriptedDesktop.h"
#include "tests/support/Transcript.h"

#include <QDateTime>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <optional>
#include <string_view>

namespace tw::test {

// Records each window shown: "Window frmOptions", "Window frmApps", ...
class RecordingWindows : public WindowOpener {
public:
    explicit RecordingWindows(Transcript &transcript) : m_transcript(transcript) {}
    void showOptions() override { m_transcript.add(QStringLiteral("Window frmOptions")); }
    void showApplications() override { m_transcript.add(QStringLiteral("Window frmApps")); }
    void showContacts() override { m_transcript.add(QStringLiteral("Window frmContacts")); }
    void showAnimate() override { m_transcript.add(QStringLiteral("Window frmAnimate")); }
    void showAbout() override { m_transcript.add(QStringLiteral("Window frmAbout")); }

private:
    Transcript &m_transcript;
};

// Animations the test characters have.
inline const QStringList StandardAnimations{"RestPose", "Explain",       "ExplainReturn",
                                            "suggest",  "suggestreturn", "Announce"};

// Members are public so that tables of cases can arrange them.
class StartupFixture : public ::testing::Test {
public:
    StartupFixture();
    ~StartupFixture() override;

    // A character file in the program's folder that the platform can load; gives its path.
    QString addCharacter(const QString &fileName, FakeCharacterFile file);
    // Two loadable characters, Wick (main) and Tumble (helper), stored as the agents' paths.
    void storeTwoCharacters();
    // Both characters loaded and the main menu built, as after a normal start.
    void loadBothCharacters();

    void setSetting(std::string_view name, const QString &text);
    std::optional<QString> setting(std::string_view name) const;

    // Tables in the program's folder; rows give the table's fields in order.
    void setApplications(const QList<QStringList> &rows);
    void setContacts(const QList<QStringList> &rows);
    // Rows "Tip 1", "Tip 2", ...
    void setTips(int rows);
    // Binds the two shared cursors as the start-up run does.
    void bindCursors();

    // The transcript's lines so far, leaving it empty.
    QStringList take() { return transcript.take(); }
    // The entries of a loaded character's command list.
    QList<CommandEntry> entries(const QString &characterId) const;

    QTemporaryDir folder;
    Transcript transcript;
    FakeAgentControl agent{&transcript};
    ScriptedDesktop desktop{&transcript};
    MemoryRegistry registry;
    FakeRecordStore records;
    SharedState state{desktop};
    RecordingWindows windows{transcript};
    QDateTime clockTime{QDate(2001, 3, 1), QTime(9, 5)};
    double draw = 0.0;
    SystemContext context{
        agent, desktop, state, windows, [this] { return clockTime; }, [this] { return draw; }};
    QString wickPath;
    QString tumblePath;
};

} // namespace tw::test
