// SPDX-License-Identifier: GPL-3.0-or-later
#include "host/desktop/Autostart.h"

#include "host/desktop/CommandLine.h"
#include "src/platform/Failure.h"
#include "tests/support/QtPrinters.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace tw {
namespace {

using testing::HasSubstr;

QString readFile(const QString &path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

void writeFile(const QString &path, const QString &text) {
    ASSERT_TRUE(QDir().mkpath(QFileInfo(path).path()));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(text.toUtf8());
}

// The Exec key's value read back as a desktop environment reads it: the string escapes first,
// then %% for %, then the quoting, which follows the shell's double quotes.
QStringList execWords(const QString &entry) {
    for (const QString &line : entry.split(u'\n'))
        if (line.startsWith(QLatin1String("Exec="))) {
            QString value = line.mid(5);
            value.replace(QLatin1String("\\\\"), QLatin1String("\\"));
            value.replace(QLatin1String("%%"), QLatin1String("%"));
            return splitCommandLine(value);
        }
    return {};
}

// A private configuration home and system folder for each test.
class AutostartTest : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        qputenv("XDG_CONFIG_HOME", (dir.path() + "/config").toUtf8());
        qputenv("XDG_CONFIG_DIRS", (dir.path() + "/xdg").toUtf8());
    }
    void TearDown() override {
        qunsetenv("XDG_CONFIG_HOME");
        qunsetenv("XDG_CONFIG_DIRS");
    }

    QString userEntry() const { return dir.path() + "/config/autostart/tumblewick.desktop"; }
    QString systemEntry() const { return dir.path() + "/xdg/autostart/tumblewick.desktop"; }

    QTemporaryDir dir;
};

TEST_F(AutostartTest, OnWritesTheUserEntryAndOffRemovesIt) {
    EXPECT_EQ(Autostart::userEntryPath(), userEntry());
    EXPECT_FALSE(Autostart::enabled());

    Autostart::enable("/usr/bin/tumblewick");
    const QString text = readFile(userEntry());
    EXPECT_TRUE(text.startsWith("[Desktop Entry]\n")) << text;
    EXPECT_THAT(text.toStdString(), HasSubstr("\nType=Application\n"));
    EXPECT_THAT(text.toStdString(), HasSubstr("\nExec=/usr/bin/tumblewick\n"));
    EXPECT_THAT(text.toStdString(), HasSubstr("\nIcon=tumblewick\n"));
    EXPECT_TRUE(Autostart::enabled());
    // Where the desktop's own checker is installed, it agrees the entry is valid.
    const QString validator = QStandardPaths::findExecutable("desktop-file-validate");
    if (!validator.isEmpty()) {
        QProcess check;
        check.start(validator, {userEntry()});
        ASSERT_TRUE(check.waitForFinished(30000));
        EXPECT_EQ(check.exitCode(), 0) << check.readAllStandardOutput().toStdString();
    }

    // On again replaces the entry whole, with the program's new place.
    Autostart::enable("/opt/tumblewick/bin/tumblewick");
    EXPECT_EQ(execWords(readFile(userEntry())), QStringList{"/opt/tumblewick/bin/tumblewick"});

    Autostart::disable();
    EXPECT_FALSE(QFileInfo::exists(userEntry()));
    EXPECT_FALSE(Autostart::enabled());
    // Off when already off is no error.
    EXPECT_NO_THROW(Autostart::disable());
}

TEST_F(AutostartTest, ThePathSurvivesTheEntrysQuotingWhateverItHolds) {
    for (const QString &path :
         {QString("/home/ann/my programs/tumblewick"), QString("/home/o'neil/bin/tumblewick"),
          QString("/home/x/\"quoted\" $HOME `id` \\back/tumblewick"),
          QString("/home/x/100%/tumblewick"), QString::fromUtf8("/home/zoë/bin/tumblewick")}) {
        const QString text = Autostart::entryText(path);
        EXPECT_EQ(execWords(text), QStringList{path}) << text;
    }
    EXPECT_THROW(Autostart::entryText("/home/x/new\nline/tumblewick"), Failure);
}

// An entry installed for every user is hidden for this one, as the autostart rules say; on
// again makes the user's own entry start it.
TEST_F(AutostartTest, OffHidesAnEntryInstalledForEveryUser) {
    writeFile(systemEntry(), "[Desktop Entry]\nType=Application\nName=Tumblewick\n"
                             "Exec=tumblewick\n");
    EXPECT_TRUE(Autostart::enabled());
    Autostart::disable();
    EXPECT_THAT(readFile(userEntry()).toStdString(), HasSubstr("\nHidden=true\n"));
    EXPECT_FALSE(Autostart::enabled());
    Autostart::enable("/usr/bin/tumblewick");
    EXPECT_TRUE(Autostart::enabled());
}

TEST_F(AutostartTest, AFolderThatCannotBeMadeIsReportedByName) {
    writeFile(dir.path() + "/config/autostart", "a file where the folder should be");
    try {
        Autostart::enable("/usr/bin/tumblewick");
        FAIL() << "no failure";
    } catch (const Failure &failure) {
        EXPECT_THAT(failure.description(), HasSubstr("/config/autostart"));
    }
}

} // namespace
} // namespace tw
