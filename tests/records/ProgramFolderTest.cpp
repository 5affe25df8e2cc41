// SPDX-License-Identifier: GPL-3.0-or-later
// Where the program's folder is, and seeding it from the installed data without ever replacing
// a file the user has.
#include "host/records/ProgramFolder.h"

#include "src/platform/Failure.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <optional>
#include <sys/stat.h>

namespace tw {
namespace {

// Sets or clears an environment variable for one scope.
class ScopedEnv {
public:
    // Saves the old value before changing it; passing nullopt clears the variable. A variable that
    // was not set is kept as nullopt, apart from one set to an empty value, so the destructor can
    // put back the state it found.
    ScopedEnv(const char *name, std::optional<QByteArray> value) : m_name(name) {
        if (qEnvironmentVariableIsSet(name))
            m_old = qgetenv(name);
        if (value)
            qputenv(name, *value);
        else
            qunsetenv(name);
    }
    // A copy would restore the variable a second time, possibly over a value set in between, so
    // copying is ruled out.
    ScopedEnv(const ScopedEnv &) = delete;
    ScopedEnv &operator=(const ScopedEnv &) = delete;
    ~ScopedEnv() {
        if (m_old)
            qputenv(m_name, *m_old);
        else
            qunsetenv(m_name);
    }

private:
    // Only the pointer is kept and the destructor uses it again, so the name must outlive the
    // object, as a string literal does.
    const char *m_name;
    std::optional<QByteArray> m_old;
};

// Makes the parent folders first, because opening a QFile does not create them. WriteOnly drops
// earlier content, so the same call also overwrites a file. ASSERT_TRUE returns from the function
// on failure, which requires the return type void.
void writeText(const QString &path, const QByteArray &text) {
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(text);
}

// A file that cannot be opened gives "<missing>", so it is not mistaken for an empty file.
QByteArray readText(const QString &path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

// TUMBLEWICK_HOME comes first and is used as the folder itself, without a trailing slash. An empty
// one counts as not set. Next comes XDG_DATA_HOME with "tumblewick" added, so "/xdg/" gives
// "/xdg/tumblewick", and last the folder under HOME.
TEST(ProgramFolder, pathFollowsTheEnvironmentInItsOrder) {
    const struct {
        std::optional<QByteArray> home;
        std::optional<QByteArray> dataHome;
        const char *expected;
    } cases[] = {
        {"/srv/tw", "/xdg", "/srv/tw"},
        {"/srv/tw/", std::nullopt, "/srv/tw"},
        {std::nullopt, "/xdg", "/xdg/tumblewick"},
        {"", "/xdg/", "/xdg/tumblewick"},
        // A relative XDG_DATA_HOME is ignored, as the base directory rules say.
        {std::nullopt, "relative", "/home/ann/.local/share/tumblewick"},
        {std::nullopt, std::nullopt, "/home/ann/.local/share/tumblewick"},
    };
    // HOME is fixed so that the cases which fall back to it give the same path on every machine.
    const ScopedEnv home("HOME", "/home/ann");
    for (const auto &c : cases) {
        // Both objects live for one round of the loop, so each case starts from the restored
        // environment.
        const ScopedEnv twHome("TUMBLEWICK_HOME", c.home);
        const ScopedEnv dataHome("XDG_DATA_HOME", c.dataHome);
        EXPECT_EQ(ProgramFolder::path(), QString::fromUtf8(c.expected));
    }
}

TEST(ProgramFolder, seedingCopiesWhatIsMissingAndNeverReplacesTheUsersFiles) {
    QTemporaryDir dir;
    const QString source = dir.filePath("share/tumblewick");
    const QString folder = dir.filePath("home/new/tumblewick");
    writeText(source + "/Contacts.mdb", "delivered contacts");
    writeText(source + "/tips.mdb", "delivered tips");
    writeText(source + "/Chars/Main.acs", "delivered character");
    writeText(source + "/Chars/More/Deep.acs", "deep");

    // The result lists the files copied by this call, in sorted order and relative to the folder,
    // with those in subfolders included.
    EXPECT_EQ(ProgramFolder::seed(folder, source),
              QStringList({"Chars/Main.acs", "Chars/More/Deep.acs", "Contacts.mdb", "tips.mdb"}));
    EXPECT_EQ(readText(folder + "/Chars/More/Deep.acs"), "deep");
    // Other users must not be able to read the folder that seed() made.
    EXPECT_EQ(QFileInfo(folder).permissions() & QFile::ReadOther, 0);

    // The user's own files stay; a delivered file the user removed comes back.
    writeText(folder + "/Contacts.mdb", "the user's contacts");
    // A file that exists but is empty still counts as the user's own. Only a missing file is
    // copied, so this one must stay empty.
    writeText(folder + "/Chars/Main.acs", "");
    QFile::remove(folder + "/tips.mdb");
    writeText(source + "/Notes.saf", "added by a later version");
    EXPECT_EQ(ProgramFolder::seed(folder, source), QStringList({"Notes.saf", "tips.mdb"}));
    EXPECT_EQ(readText(folder + "/Contacts.mdb"), "the user's contacts");
    EXPECT_EQ(readText(folder + "/Chars/Main.acs"), "");
    EXPECT_EQ(readText(folder + "/tips.mdb"), "delivered tips");
    // The call before filled the last gaps, so a repeated call copies nothing.
    EXPECT_TRUE(ProgramFolder::seed(folder, source).isEmpty());

    // No temporary file is left behind.
    EXPECT_EQ(QDir(folder).entryList(QDir::Files | QDir::Hidden),
              QStringList({"Contacts.mdb", "Notes.saf", "tips.mdb"}));
}

TEST(ProgramFolder, aMissingSourceSeedsNothingButTheFolderIsMade) {
    QTemporaryDir dir;
    const QString folder = dir.filePath("a/b/tumblewick");
    // The folders a and a/b do not exist either, so seed() has to make the whole chain. A source
    // that is not there counts as nothing to copy and not as a failure.
    EXPECT_TRUE(ProgramFolder::seed(folder, dir.filePath("nowhere")).isEmpty());
    EXPECT_TRUE(QFileInfo(folder).isDir());
}

TEST(ProgramFolder, aFolderThatCannotBeMadeFailsNamingIt) {
    QTemporaryDir dir;
    // A plain file stands where a parent folder is needed. Making a folder below it fails whatever
    // permissions the test runs with.
    writeText(dir.filePath("file"), "in the way");
    try {
        ProgramFolder::seed(dir.filePath("file/tumblewick"), {});
        FAIL() << "no failure";
    } catch (const Failure &failure) {
        EXPECT_EQ(failure.number(), FailureNumber::PathNotFound);
        EXPECT_TRUE(QString::fromStdString(failure.description()).contains(dir.filePath("file")));
    }
}

TEST(ProgramFolder, theBuildTreesDataFolderIsFoundBesideTheExecutable) {
    // Tests run from build/tests, so build/share/tumblewick is the one beside them.
    const QString expected = QDir::cleanPath(QStringLiteral(TW_BUILD_DIR) + "/share/tumblewick");
    // Checked first, so that a data folder missing from the build tree shows as its own failure
    // and not as a wrong path below.
    ASSERT_TRUE(QFileInfo(expected).isDir());
    EXPECT_EQ(ProgramFolder::installedDataFolder(), expected);
}

} // namespace
} // namespace tw
