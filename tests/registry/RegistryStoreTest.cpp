// SPDX-License-Identifier: GPL-3.0-or-later
#include "host/registry/RegistryStore.h"

#include "RegistryTestSupport.h"
#include "src/platform/Registry.h"

#include <QDir>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <chrono>
#include <fcntl.h>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <optional>
#include <sys/stat.h>
#include <thread>
#include <vector>

namespace tw {
namespace {

using test::filesStartingWith;
using test::inodeOf;
using test::modeOf;
using test::readBytes;
using test::settingsKeyPath;
using test::storedText;
using test::writeBytes;

// Exercises RegistryStore against real files in a temporary folder: what its calls answer, what
// text lands on disk, and which modes, inodes and side files result. The fixture's set and get
// open a key, handle one value and close the key again, so a round trip takes one line in a test.
// Tests that need several stores or fresh contents each round build their own instead of using the
// fixture's. The two that read through ReadSetting must first install a store with setRegistryApi,
// since ReadSetting takes no store argument, and take it out again while that store is still
// alive.
class RegistryStoreFiles : public ::testing::Test {
protected:
    // Two levels below the temporary folder, and neither exists at the start, so the first write
    // has to make both.
    QString folder() const { return m_dir.path() + QStringLiteral("/config/tumblewick"); }
    QString userFile() const { return m_store.filePath(HKEY_CURRENT_USER); }

    // Gives back the first status that is not success, from createKey or from setValue, so a test
    // can expect either through the same call. The key is closed whether or not the value was
    // accepted.
    std::int32_t set(const QString &keyPath, const QString &name, std::uint32_t type,
                     const QByteArray &data) {
        RegistryKey key = 0;
        if (const std::int32_t status = m_store.createKey(HKEY_CURRENT_USER, keyPath, &key))
            return status;
        // data.size() leaves out the NUL that QByteArray keeps behind its bytes, so "x" is passed
        // as one byte without a terminator.
        const std::int32_t status =
            m_store.setValue(key, name, type, reinterpret_cast<const std::byte *>(data.data()),
                             static_cast<std::uint32_t>(data.size()));
        m_store.closeKey(key);
        return status;
    }

    // The value's type and bytes as the registry calls give them, or nothing.
    std::optional<std::pair<std::uint32_t, QByteArray>> get(const QString &keyPath,
                                                            const QString &name) {
        RegistryKey key = 0;
        // A missing key and a missing value both come back as nothing; tests that care which it
        // was call the store directly.
        if (m_store.openKey(HKEY_CURRENT_USER, keyPath, &key) != ERROR_SUCCESS)
            return std::nullopt;
        std::uint32_t type = 0;
        std::uint32_t size = 0;
        std::optional<std::pair<std::uint32_t, QByteArray>> result;
        // The first query has no buffer and only asks for the size; the second fills a buffer of
        // that size. For a stored "abc" the size is 4, the terminator included.
        if (m_store.queryValue(key, name, &type, nullptr, &size) == ERROR_SUCCESS) {
            QByteArray data(size, '\0');
            if (m_store.queryValue(key, name, &type, reinterpret_cast<std::byte *>(data.data()),
                                   &size) == ERROR_SUCCESS)
                result.emplace(type, data.left(size));
        }
        m_store.closeKey(key);
        return result;
    }

    // Must stay declared before m_store, whose initialiser calls folder() and so reads this
    // member. Destruction runs the other way, so the store is gone before the folder is removed.
    QTemporaryDir m_dir;
    RegistryStore m_store{folder()};
};

// The store's own variable wins, then XDG_CONFIG_HOME, then .config under HOME. Only the last two
// get the tumblewick folder appended; the first is taken as it is.
TEST(RegistryFolder, followsTheEnvironment) {
    struct Case {
        const char *own, *xdg, *home, *expected;
    };
    // A relative XDG_CONFIG_HOME is passed over, so the third row falls through to HOME. The last
    // row shows that a variable set to empty counts as not set, and uses another home so that an
    // answer kept from the row before would show.
    const Case cases[] = {
        {"/srv/reg", "/cfg", "/home/u", "/srv/reg"},
        {nullptr, "/cfg", "/home/u", "/cfg/tumblewick"},
        {nullptr, "relative/cfg", "/home/u", "/home/u/.config/tumblewick"},
        {nullptr, nullptr, "/home/u", "/home/u/.config/tumblewick"},
        {"", "", "/home/v", "/home/v/.config/tumblewick"},
    };
    const char *names[] = {"TUMBLEWICK_REGISTRY_DIR", "XDG_CONFIG_HOME", "HOME"};
    // An optional keeps a variable that was unset apart from one that was set but empty, which
    // qgetenv alone cannot tell apart.
    std::optional<QByteArray> saved[3];
    for (int i = 0; i < 3; ++i)
        if (qEnvironmentVariableIsSet(names[i]))
            saved[i] = qgetenv(names[i]);
    for (const Case &c : cases) {
        const char *values[] = {c.own, c.xdg, c.home};
        // A null entry must actively unset the variable, or the value from an earlier row would
        // still be there.
        for (int i = 0; i < 3; ++i)
            values[i] ? qputenv(names[i], values[i]) : qunsetenv(names[i]);
        EXPECT_EQ(RegistryStore::defaultFolder(), QString::fromUtf8(c.expected));
    }
    // The environment belongs to the whole process, so it is put back for the tests that run after
    // this one. The check above is an EXPECT, not an ASSERT, so a mismatch still reaches this
    // loop.
    for (int i = 0; i < 3; ++i)
        saved[i] ? qputenv(names[i], *saved[i]) : qunsetenv(names[i]);
}

TEST_F(RegistryStoreFiles, createsFolderAndFilesPrivately) {
    ASSERT_EQ(set("Software", "A", REG_SZ, "x"), ERROR_SUCCESS);
    // The folder made on the way counts too, not just the last one in the path.
    EXPECT_EQ(modeOf(m_dir.path() + "/config"), 0700u);
    EXPECT_EQ(modeOf(folder()), 0700u);
    EXPECT_EQ(modeOf(userFile()), 0600u);
    EXPECT_EQ(modeOf(userFile() + ".lock"), 0600u);
    // A changed value makes the store put a new file in place of the old one, and the new file
    // must be private as well.
    ASSERT_EQ(set("Software", "A", REG_SZ, "y"), ERROR_SUCCESS);
    EXPECT_EQ(modeOf(userFile()), 0600u);
}

TEST_F(RegistryStoreFiles, readsNeverCreateAnything) {
    // Starts as a number that is not zero, so the check after the call proves that a failed
    // openKey clears the handle.
    RegistryKey key = 77;
    EXPECT_EQ(m_store.openKey(HKEY_CURRENT_USER, settingsKeyPath(), &key), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(key, 0u);
    EXPECT_FALSE(get("", "A"));
    // Looking for the folder covers everything a read might leave behind, a lock file included,
    // since it would all lie in there.
    EXPECT_FALSE(QFileInfo::exists(folder()));
}

// A pipe in the settings file's place would hold every read for ever; it reads as nothing and
// is never written over.
TEST_F(RegistryStoreFiles, aPipeInPlaceOfTheFileIsNeitherWaitedOnNorReplaced) {
    ASSERT_TRUE(QDir().mkpath(folder()));
    ASSERT_EQ(::mkfifo(QFile::encodeName(userFile()).constData(), 0600), 0);
    // Opening a pipe for reading normally blocks until a writer turns up, so a store that simply
    // opened the file would hang the test here.
    EXPECT_FALSE(get("Software", "A"));
    EXPECT_NE(set("Software", "A", REG_SZ, "x"), ERROR_SUCCESS);
    struct stat info {};
    // Uses stat because it looks at the pipe without opening it; reading it back with readBytes
    // could block.
    ASSERT_EQ(::stat(QFile::encodeName(userFile()).constData(), &info), 0);
    EXPECT_TRUE(S_ISFIFO(info.st_mode));
}

// Places a write cannot go answer with a failure whose reason names the place, and leave
// whatever is there as it was. The file's owner making it read-only counts, even for root.
TEST_F(RegistryStoreFiles, aWriteThatCannotLandSaysWhyAndChangesNothing) {
    struct Case {
        const char *name;
        std::function<void()> arrange;
        std::int32_t status;
        const char *reason;
    };
    // Each arrange step builds its obstacle in an empty place. An ASSERT that fails inside one
    // leaves only that lambda, so the case then still runs on and reports its own mismatch.
    const Case cases[] = {
        {"read-only file",
         [&] {
             ASSERT_EQ(set("Software", "A", REG_SZ, "kept"), ERROR_SUCCESS);
             // Putting a new file in place of an old one needs write permission on the folder, not
             // on the file, so the refusal has to come from a look at the file's own mode.
             ASSERT_TRUE(QFile::setPermissions(userFile(), QFile::ReadOwner));
         },
         ERROR_ACCESS_DENIED, "HKEY_CURRENT_USER.reg is read-only."},
        {"folder in the file's place", [&] { ASSERT_TRUE(QDir().mkpath(userFile())); },
         ERROR_CANTREAD, "HKEY_CURRENT_USER.reg is not a file."},
        {"file in the folder's place",
         [&] {
             ASSERT_TRUE(QDir().mkpath(m_dir.path() + "/config"));
             writeBytes(folder(), "not a folder");
         },
         ERROR_CANTWRITE, "config/tumblewick cannot be made"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The store is shared by all cases, so whatever the last one left in the way is cleared
        // first. The store has to cope with its folder vanishing between calls.
        QDir(m_dir.path() + "/config").removeRecursively();
        c.arrange();
        // Only the read-only case has a regular file here. In the other two the path is a folder
        // or lies beneath a file, so there are no bytes to compare and the check further down is
        // skipped.
        const QByteArray before = QFileInfo(userFile()).isFile() ? readBytes(userFile()) : "";
        EXPECT_EQ(set("Software", "A", REG_SZ, "new"), c.status);
        EXPECT_TRUE(m_store.failureReason().contains(QString::fromUtf8(c.reason)))
            << m_store.failureReason().toStdString();
        if (QFileInfo(userFile()).isFile()) {
            EXPECT_EQ(readBytes(userFile()), before);
        }
        QFile::setPermissions(userFile(), QFile::ReadOwner | QFile::WriteOwner);
    }
}

// Values written together land together, or not at all.
TEST_F(RegistryStoreFiles, valuesWrittenTogetherAllLandOrNoneDoes) {
    RegistryKey key = 0;
    ASSERT_EQ(m_store.createKey(HKEY_CURRENT_USER, settingsKeyPath(), &key), ERROR_SUCCESS);
    // The first pair is valid by itself and comes before the bad one. Storing pairs one after
    // another would leave BoxUsrName behind, which the next check would catch.
    EXPECT_EQ(m_store.setStringValues(key, {{"BoxUsrName", "Ann"}, {"Bad\nName", "x"}}),
              ERROR_INVALID_PARAMETER);
    EXPECT_FALSE(get(settingsKeyPath(), "BoxUsrName"));
    ASSERT_EQ(m_store.setStringValues(key, {{"BoxUsrName", "Zoë"}, {"NewUser", "0"}}),
              ERROR_SUCCESS);
    m_store.closeKey(key);
    // Read back with the terminator the file form carries, as any string value.
    EXPECT_EQ(get(settingsKeyPath(), "BoxUsrName"),
              std::make_pair(REG_SZ, QByteArray("Zo\xC3\xAB") + '\0'));
    EXPECT_EQ(get(settingsKeyPath(), "NewUser"), std::make_pair(REG_SZ, QByteArray("0") + '\0'));
}

// Callers hand over and receive UTF-8 for both string types, while the file holds REG_SZ as quoted
// text and REG_EXPAND_SZ as the hex bytes of its UTF-16LE form.
TEST_F(RegistryStoreFiles, stringTypesPassAsUtf8AndAreStoredAsUtf16) {
    const QByteArray text = QStringLiteral("Zoë 中文 😀").toUtf8();
    ASSERT_EQ(set("K", "Text", REG_SZ, text), ERROR_SUCCESS);
    ASSERT_EQ(set("K", "Path", REG_EXPAND_SZ, "%A%"), ERROR_SUCCESS);
    // The length is given because the data begins with a NUL, at which a plain C string would end.
    ASSERT_EQ(set("K", "Raw", REG_BINARY, QByteArray("\x00\xff", 2)), ERROR_SUCCESS);

    // Written without a terminator, read back with the one the file form carries.
    EXPECT_EQ(get("K", "Text"), std::make_pair(REG_SZ, text + '\0'));
    // No terminator comes back here: the hex form holds exactly the characters that were written,
    // whereas the quoted form of REG_SZ implies one.
    EXPECT_EQ(get("K", "Path"), std::make_pair(REG_EXPAND_SZ, QByteArray("%A%")));
    EXPECT_EQ(get("K", "Raw"), std::make_pair(REG_BINARY, QByteArray("\x00\xff", 2)));
    const QString file = QString::fromUtf8(readBytes(userFile()));
    EXPECT_TRUE(file.contains(QStringLiteral("\n\"Text\"=\"Zoë 中文 😀\"\n"))) << file.toStdString();
    // Three characters give six bytes, low byte first: % is 25,00, A is 41,00 and % is 25,00
    // again. A stored terminator would add 00,00 at the end.
    EXPECT_TRUE(file.contains("\n\"Path\"=hex(2):25,00,41,00,25,00\n")) << file.toStdString();
}

TEST_F(RegistryStoreFiles, queryAnswersLikeTheDesktopRegistry) {
    ASSERT_EQ(set("K", "V", REG_SZ, "abc"), ERROR_SUCCESS);
    RegistryKey key = 0;
    // Created as "K" and opened as "k": key names match without regard to case, as the value name
    // "v" does below.
    ASSERT_EQ(m_store.openKey(HKEY_CURRENT_USER, "k", &key), ERROR_SUCCESS);
    std::uint32_t type = 0;
    // Two bytes are too few for "abc" and its terminator. The call must say so and change size to
    // the 4 it needs, so that a caller can try again with a larger buffer.
    std::uint32_t size = 2;
    std::byte small[2];
    EXPECT_EQ(m_store.queryValue(key, "v", &type, small, &size), ERROR_MORE_DATA);
    EXPECT_EQ(size, 4u);
    EXPECT_EQ(m_store.queryValue(key, "missing", &type, nullptr, &size), ERROR_FILE_NOT_FOUND);
    // A buffer without a size is refused, since the store could not know how much it may write.
    EXPECT_EQ(m_store.queryValue(key, "V", nullptr, small, nullptr), ERROR_INVALID_PARAMETER);
    // Zero is what a failed openKey leaves in the handle, so it must not pass for an open key.
    EXPECT_EQ(m_store.queryValue(0, "V", &type, nullptr, &size), ERROR_INVALID_HANDLE);

    // Another writer removes the key while it is open.
    ASSERT_EQ(m_store.update(HKEY_CURRENT_USER,
                             [](RegKey &root) {
                                 // This removes the key from the tree without going through the
                                 // open handle, which stays open and now refers to a key that is
                                 // gone.
                                 root.removeChild(u"K");
                                 return ERROR_SUCCESS;
                             }),
              ERROR_SUCCESS);
    EXPECT_EQ(m_store.queryValue(key, "V", &type, nullptr, &size), ERROR_KEY_DELETED);
    // A write through the stale handle must fail as the read does, and not bring the removed key
    // back.
    EXPECT_EQ(m_store.setValue(key, "V", REG_SZ, nullptr, 0), ERROR_KEY_DELETED);
    // A handle to a deleted key still has to be closed. Only then does it turn from "key deleted"
    // into "invalid handle", for a second close and for a query alike.
    EXPECT_EQ(m_store.closeKey(key), ERROR_SUCCESS);
    EXPECT_EQ(m_store.closeKey(key), ERROR_INVALID_HANDLE);
    EXPECT_EQ(m_store.queryValue(key, "V", &type, nullptr, &size), ERROR_INVALID_HANDLE);
}

TEST_F(RegistryStoreFiles, rejectsMalformedNames) {
    RegistryKey key = 0;
    // The first three paths each hold an empty part, from a backslash at the start, at the end or
    // doubled. The others have a part of 256 characters and a part with a line break, which would
    // split the key's line in the file.
    const QStringList paths{"\\Software", "Software\\", "Software\\\\Farrowby", QString(256, u'k'),
                            "a\nb"};
    for (const QString &path : paths) {
        // The same bad path gives two answers: opening treats it as a key that cannot exist,
        // creating as a wrong argument.
        EXPECT_EQ(m_store.openKey(HKEY_CURRENT_USER, path, &key), ERROR_FILE_NOT_FOUND);
        EXPECT_EQ(m_store.createKey(HKEY_CURRENT_USER, path, &key), ERROR_INVALID_PARAMETER);
    }
    EXPECT_EQ(set("K", "two\nlines", REG_SZ, "x"), ERROR_INVALID_PARAMETER);
    EXPECT_EQ(set("K", QStringLiteral("nul") + QChar(0), REG_SZ, "x"), ERROR_INVALID_PARAMETER);
    EXPECT_FALSE(get("K", "two\nlines"));
}

TEST_F(RegistryStoreFiles, namesIgnoreCaseAndKeepTheirFirstSpelling) {
    ASSERT_EQ(set(settingsKeyPath(), "Pth1Agent", REG_SZ, "old"), ERROR_SUCCESS);
    ASSERT_EQ(set("SOFTWARE\\farrowby\\TUMBLEWICK", "PTH1AGENT", REG_SZ, "new"), ERROR_SUCCESS);
    // A third spelling finds the value as well. The length of 4 takes in the literal's own NUL,
    // which matches the terminator that is read back.
    EXPECT_EQ(get("software\\FARROWBY\\tumblewick", "pth1agent"),
              std::make_pair(REG_SZ, QByteArray("new", 4)));
    const QByteArray file = readBytes(userFile());
    EXPECT_TRUE(file.contains("[HKEY_CURRENT_USER\\Software\\Farrowby\\Tumblewick]\n"
                              "\"Pth1Agent\"=\"new\"\n"))
        << file.toStdString();
    // The second write changed the data but neither name, so its spellings must appear nowhere in
    // the file.
    EXPECT_FALSE(file.contains("PTH1AGENT"));
    EXPECT_FALSE(file.contains("SOFTWARE"));
}

TEST_F(RegistryStoreFiles, unchangedWriteLeavesFileAlone) {
    ASSERT_EQ(set("K", "V", REG_SZ, "same"), ERROR_SUCCESS);
    // The inode number tells a replaced file from an untouched one. Equal numbers after the second
    // write mean no new file was put in place, and the changed value afterwards must give a
    // different one.
    const ino_t before = inodeOf(userFile());
    ASSERT_EQ(set("K", "V", REG_SZ, "same"), ERROR_SUCCESS);
    EXPECT_EQ(inodeOf(userFile()), before);
    ASSERT_EQ(set("K", "V", REG_SZ, "other"), ERROR_SUCCESS);
    EXPECT_NE(inodeOf(userFile()), before);
}

// Reads keep the parsed file while it stays the same; every kind of change must still show,
// both while the file is fresh (its times not yet trusted) and once its times have settled.
TEST(RegistryStoreReads, seeEveryChangeOfTheFile) {
    // "old" and "new" are equally long, so a file made with one has the same size as a file made
    // with the other.
    const auto valueFile = [](const char *text) {
        return QByteArray("Windows Registry Editor Version 5.00\n\n[HKEY_CURRENT_USER\\K]\n"
                          "\"V\"=\"") +
               text + "\"\n";
    };
    const auto store = [](RegistryStore &registry, const QByteArray &text) {
        RegistryKey key = 0;
        ASSERT_EQ(registry.createKey(HKEY_CURRENT_USER, "K", &key), ERROR_SUCCESS);
        ASSERT_EQ(registry.setValue(key, "V", REG_SZ,
                                    reinterpret_cast<const std::byte *>(text.data()),
                                    static_cast<std::uint32_t>(text.size())),
                  ERROR_SUCCESS);
        registry.closeKey(key);
    };
    // Installs the given store just for one call, so several readers can take turns and none stays
    // installed while a change is being made.
    const auto read = [](RegistryStore &registry) {
        setRegistryApi(&registry);
        std::optional<QString> value = ReadSetting(HKEY_CURRENT_USER, "K", "V");
        setRegistryApi(nullptr);
        return value;
    };
    // Sets access and modification time alike. The call cannot set the status-change time, which
    // the system moves to now, so that is the one time still giving the edit away.
    const auto setTimes = [](const QString &file, const timespec &modified) {
        const timespec times[2] = {modified, modified};
        return ::utimensat(AT_FDCWD, QFile::encodeName(file).constData(), times, 0) == 0;
    };
    using Change = std::function<void(RegistryStore & reader, const QString &file)>;
    const struct Case {
        const char *name;
        Change change;
        std::optional<QString> expected;
    } cases[] = {
        {"another connection writes",
         [&](RegistryStore &reader, const QString &) {
             // A second store on the same folder acts as another program would: the reader is told
             // nothing and has to notice from the file.
             RegistryStore other(reader.folder());
             store(other, "new");
         },
         "new"},
        {"the reader writes", [&](RegistryStore &reader, const QString &) { store(reader, "new"); },
         "new"},
        {"edited in place, same size, modification time put back",
         [&](RegistryStore &, const QString &file) {
             // writeBytes truncates and refills the same file, so its inode stays. With equal size
             // and the old modification time put back, a reader comparing only those three would
             // go on answering "old".
             struct stat before {};
             ASSERT_EQ(::stat(QFile::encodeName(file).constData(), &before), 0);
             writeBytes(file, valueFile("new"));
             ASSERT_TRUE(setTimes(file, before.st_mtim));
         },
         "new"},
        {"no registry text", [&](RegistryStore &, const QString &file) { writeBytes(file, "x"); },
         std::nullopt},
        {"removed", [](RegistryStore &, const QString &file) { QFile::remove(file); },
         std::nullopt},
    };

    QTemporaryDir dir;
    for (const bool settled : {false, true}) {
        // Each case on its own file, last modified an hour ago: only its status-change time
        // is recent, and it settles during the pause.
        std::vector<std::unique_ptr<RegistryStore>> readers;
        // All readers are set up before any change is made, so one pause serves the whole round
        // instead of one for each case.
        for (std::size_t i = 0; i < std::size(cases); ++i) {
            readers.push_back(std::make_unique<RegistryStore>(
                dir.filePath(QStringLiteral("%1-%2").arg(settled).arg(i))));
            const QString file = readers.back()->filePath(HKEY_CURRENT_USER);
            writeBytes(file, valueFile("old"));
            ASSERT_TRUE(setTimes(file, timespec{::time(nullptr) - 3600, 0}));
            // This first read gives the reader something to keep; without it there would be no
            // earlier parse that could wrongly be reused.
            ASSERT_EQ(read(*readers.back()), QStringLiteral("old"));
        }
        // Must last longer than the store waits before it trusts a file's times. If that wait
        // grows, this has to grow too, or the settled round quietly repeats the fresh one.
        if (settled)
            std::this_thread::sleep_for(std::chrono::milliseconds(2100));
        for (std::size_t i = 0; i < std::size(cases); ++i) {
            SCOPED_TRACE(std::string(cases[i].name) + (settled ? ", settled" : ", fresh"));
            RegistryStore &reader = *readers[i];
            // Reads again after the pause, so in the settled round the reader has seen the file
            // with settled times before the change comes.
            EXPECT_EQ(read(reader), QStringLiteral("old"));
            cases[i].change(reader, reader.filePath(HKEY_CURRENT_USER));
            // Asked twice: the first read has to notice the change, and the second may answer from
            // what the first one kept.
            EXPECT_EQ(read(reader), cases[i].expected);
            EXPECT_EQ(read(reader), cases[i].expected);
        }
    }
}

TEST_F(RegistryStoreFiles, unparsableFileReadsEmptyAndIsKeptAsideOnNextWrite) {
    const QByteArray header = "Windows Registry Editor Version 5.00\n";
    // The first text opens with a NUL, hence the explicit length, which also takes in the
    // literal's own NUL. The second has a good header and key line, but its string is never
    // closed, as in a file that was cut short.
    const QByteArray contents[] = {
        QByteArray("\x00\x01\x02 not a registry file", 24),
        header + "[HKEY_CURRENT_USER\\Software\\Farrowby\\Tumblewick]\n\"Pth1Agent\"=\"C:\\x\n",
    };
    for (const QByteArray &bad : contents) {
        // A folder of its own for each text, so that the count of kept copies below starts from
        // none.
        QTemporaryDir dir;
        RegistryStore store(dir.path());
        const QString file = store.filePath(HKEY_CURRENT_USER);
        writeBytes(file, bad);

        RegistryKey key = 0;
        EXPECT_EQ(store.openKey(HKEY_CURRENT_USER, settingsKeyPath(), &key), ERROR_FILE_NOT_FOUND);
        // Reading must leave the bad file as it is; it is moved aside only when something has to
        // be written.
        EXPECT_EQ(readBytes(file), bad);

        ASSERT_EQ(store.createKey(HKEY_CURRENT_USER, settingsKeyPath(), &key), ERROR_SUCCESS);
        const QByteArray text("mine");
        ASSERT_EQ(store.setValue(key, "BoxUsrName", REG_SZ,
                                 reinterpret_cast<const std::byte *>(text.data()), 4),
                  ERROR_SUCCESS);
        // Creating the key and setting the value are two calls, yet just one copy may result,
        // because the file is readable again after the first replacement.
        const QStringList kept = filesStartingWith(dir.path(), "HKEY_CURRENT_USER.reg.unreadable-");
        ASSERT_EQ(kept.size(), 1);
        EXPECT_TRUE(QRegularExpression("^HKEY_CURRENT_USER\\.reg\\.unreadable-\\d{8}-\\d{6}$")
                        .match(kept.first())
                        .hasMatch())
            << kept.first().toStdString();
        EXPECT_EQ(readBytes(dir.filePath(kept.first())), bad);
        const RegKey root = store.readRoot(HKEY_CURRENT_USER);
        ASSERT_NE(root.find({"Software", "Farrowby", "Tumblewick"}), nullptr);
        // Only BoxUsrName is there. Nothing is salvaged from the damaged text, not even the
        // Pth1Agent it named.
        EXPECT_EQ(root.find({"Software", "Farrowby", "Tumblewick"})->values().size(), 1u);

        // Once replaced, the file reads again and no further copy is made.
        ASSERT_EQ(store.setValue(key, "BoxStart", REG_SZ,
                                 reinterpret_cast<const std::byte *>(text.data()), 4),
                  ERROR_SUCCESS);
        store.closeKey(key);
        EXPECT_EQ(filesStartingWith(dir.path(), "HKEY_CURRENT_USER.reg.unreadable-").size(), 1);
    }
}

TEST_F(RegistryStoreFiles, nextWriteRemovesTemporaryFilesLeftByACrash) {
    ASSERT_EQ(set("K", "V", REG_SZ, "1"), ERROR_SUCCESS);
    writeBytes(userFile() + ".tmp-a1b2c3", "half a file");
    writeBytes(userFile() + ".tmp-zzzzzz", "");
    // The clean-up goes by the name of the root being written. A temporary file of another root
    // might belong to a write still under way, so it has to stay.
    writeBytes(m_store.filePath(HKEY_CLASSES_ROOT) + ".tmp-other", "not this root's");
    // The value has to differ from the stored "1", as an unchanged write leaves the file alone.
    ASSERT_EQ(set("K", "V", REG_SZ, "2"), ERROR_SUCCESS);
    EXPECT_EQ(filesStartingWith(folder(), "HKEY_CURRENT_USER.reg.tmp-"), QStringList());
    EXPECT_EQ(filesStartingWith(folder(), "HKEY_CLASSES_ROOT.reg.tmp-").size(), 1);
}

TEST_F(RegistryStoreFiles, registersHelpFolderOnceWithTrailingSlash) {
    setRegistryApi(&m_store);
    const QString keyPath = QString::fromUtf8(
        AgentHelpFolderKeyPath.data(), static_cast<qsizetype>(AgentHelpFolderKeyPath.size()));
    const QString classesFile = m_store.filePath(HKEY_CLASSES_ROOT);
    // One program folder comes without a trailing slash and one with it. Both must be stored with
    // exactly one, so that adding "Chars" gives a proper path, as in "/opt/tumble wick/" +
    // "Chars".
    const std::pair<QString, QString> cases[] = {{"/opt/tumble wick", "/opt/tumble wick/Chars"},
                                                 {"/srv/tw/", "/srv/tw/Chars"}};
    for (const auto &[program, characterFolder] : cases) {
        ASSERT_TRUE(m_store.registerHelpFolder(program));
        // The empty name asks for the key's default value, which the file writes as @.
        const std::optional<QString> helpDir = ReadSetting(HKEY_CLASSES_ROOT, keyPath, QString());
        ASSERT_TRUE(helpDir);
        EXPECT_EQ(*helpDir + "Chars", characterFolder);

        // Registering the same folder again must not replace the file, while the second case, with
        // another folder, must still take effect.
        const ino_t written = inodeOf(classesFile);
        ASSERT_TRUE(m_store.registerHelpFolder(program));
        EXPECT_EQ(inodeOf(classesFile), written);
    }
    EXPECT_TRUE(readBytes(classesFile)
                    .contains("[HKEY_CLASSES_ROOT\\TypeLib\\{A7B93C73-7B81-11D0-AC5F-"
                              "00C04FD97575}\\2.0\\HELPDIR]\n@=\"/srv/tw/\"\n"));
    EXPECT_FALSE(m_store.registerHelpFolder(QString()));
    // The help folder goes under HKEY_CLASSES_ROOT alone, so the current user's file must never
    // have been made.
    EXPECT_FALSE(QFileInfo::exists(userFile()));
    setRegistryApi(nullptr);
}

} // namespace
} // namespace tw
