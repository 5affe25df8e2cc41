// SPDX-License-Identifier: GPL-3.0-or-later
#include "src/platform/Registry.h"

#include "RegistryTestSupport.h"
#include "host/registry/RegistryStore.h"

#include <QTemporaryDir>
#include <QtEndian>
#include <cstring>
#include <gtest/gtest.h>

namespace tw {
namespace {

using test::readBytes;
using test::settingsKeyPath;
using test::storedText;
using test::writeBytes;

// Checks how settings are read and written on three kinds of backend: a real store in a temporary
// folder, none at all, and a scripted one that records its calls. setRegistryApi() installs the
// backend for the whole settings module, so a test or fixture that installs one must take it out
// again before the object dies. With the real store, values go in through the settings functions,
// through raw store calls or as a finished file, and come back through the readers or as file
// bytes. The scripted backend shows what the files cannot: the order of calls and the sizes
// passed.
QString nameOf(std::string_view value) {
    return QString::fromUtf8(value.data(), static_cast<qsizetype>(value.size()));
}

// The settings module over the real store in a temporary folder.
class RegistrySettings : public ::testing::Test {
protected:
    // The module keeps using m_store until TearDown(), which runs before the fixture's members are
    // destroyed.
    void SetUp() override { setRegistryApi(&m_store); }
    void TearDown() override { setRegistryApi(nullptr); }

    // Goes past the settings module to store any type and any bytes, with no terminator added. A
    // failed ASSERT here only leaves this helper; the calling test goes on.
    void setRaw(std::string_view name, std::uint32_t type, const QByteArray &data) {
        RegistryKey key = 0;
        ASSERT_EQ(m_store.createKey(HKEY_CURRENT_USER, settingsKeyPath(), &key), ERROR_SUCCESS);
        ASSERT_EQ(m_store.setValue(key, nameOf(name), type,
                                   reinterpret_cast<const std::byte *>(data.data()),
                                   static_cast<std::uint32_t>(data.size())),
                  ERROR_SUCCESS);
        m_store.closeKey(key);
    }

    // m_dir must stay declared before m_store, whose initialiser uses the folder's path.
    QTemporaryDir m_dir;
    RegistryStore m_store{m_dir.path() + QStringLiteral("/registry")};
};

TEST_F(RegistrySettings, missingKeyGivesTheEmptyResultForEveryValue) {
    for (const SettingDefinition &setting : SettingDefinitions) {
        EXPECT_EQ(readSetting(setting.name), std::nullopt) << setting.name;
        EXPECT_EQ(readCheckBox(setting.name), 0) << setting.name;
        EXPECT_EQ(readNumber(setting.name), 0) << setting.name;
    }
    // Reading must leave no trace: after all these reads not even the store's folder exists.
    EXPECT_FALSE(QFileInfo::exists(m_store.folder()));
}

TEST_F(RegistrySettings, firstWriteCreatesTheKeyWithAllItsParents) {
    writeSetting(Setting::BoxUsrName, "Ada");
    // Each level is opened by itself, which shows that the parents exist as keys of their own and
    // not just as part of a longer path.
    for (const QString path :
         {"Software", "Software\\Farrowby", "Software\\Farrowby\\Tumblewick"}) {
        RegistryKey key = 0;
        EXPECT_EQ(m_store.openKey(HKEY_CURRENT_USER, path, &key), ERROR_SUCCESS)
            << path.toStdString();
        m_store.closeKey(key);
    }
    EXPECT_EQ(readSetting(Setting::BoxUsrName), "Ada");
    // The key exists now but this value does not, a different case from the missing key above with
    // the same result.
    EXPECT_EQ(readSetting(Setting::BoxStart), std::nullopt);
    // The value must come straight after the header of its key, with plain LF line ends.
    EXPECT_TRUE(readBytes(m_store.filePath(HKEY_CURRENT_USER))
                    .contains("[HKEY_CURRENT_USER\\Software\\Farrowby\\Tumblewick]\n"
                              "\"BoxUsrName\"=\"Ada\"\n"));
}

// Only REG_SZ counts as a setting. The other types give the empty result even where their data
// looks like usable text, such as the "1" stored as REG_BINARY.
TEST_F(RegistrySettings, valuesOfOtherTypesReadAsMissing) {
    // A DWORD is stored lowest byte first, so 1 becomes 01 00 00 00 whatever the byte order of the
    // machine.
    QByteArray one(4, '\0');
    qToLittleEndian<quint32>(1, one.data());
    // The REG_MULTI_SZ data is given with its length, since a plain literal would end at the first
    // NUL and lose both terminators.
    const struct {
        std::string_view name;
        std::uint32_t type;
        QByteArray data;
    } cases[] = {
        {Setting::Pth1Agent, REG_EXPAND_SZ, "%HOME%\\Wick.acs"},
        {Setting::ChkSmall, REG_DWORD, one},
        {Setting::ChkTips, REG_BINARY, "1"},
        {Setting::BoxStart, REG_MULTI_SZ, QByteArray("hi\0\0", 4)},
    };
    for (const auto &c : cases) {
        setRaw(c.name, c.type, c.data);
        EXPECT_EQ(readSetting(c.name), std::nullopt) << c.name;
    }
    // The DWORD holds 1, yet the box reads as 0 and not as checked, because the number is not
    // converted.
    EXPECT_EQ(readCheckBox(Setting::ChkSmall), 0);
}

TEST_F(RegistrySettings, textWithNulReadsAsThePartBefore) {
    // Writing does not cut the text; only reading does. The file holds it as hex(1), the bytes of
    // a REG_SZ in UTF-16LE: 48,00 is "H", the 00,00 after "Hello" is the NUL, and 57,00 starts
    // "World".
    writeSetting(Setting::BoxStart, QStringLiteral("Hello") + QChar(0) + QStringLiteral("World"));
    EXPECT_EQ(readSetting(Setting::BoxStart), "Hello");
    // The whole text is kept in the file, not only the part a read gives.
    EXPECT_TRUE(readBytes(m_store.filePath(HKEY_CURRENT_USER))
                    .contains("\"BoxStart\"=hex(1):48,00,65,00,6c,00,6c,00,6f,00,00,00,57,00"));
}

TEST_F(RegistrySettings, textsComeBackAsWritten) {
    // Each text strains another part of the file format: backslashes and quotes need escaping, the
    // emoji takes two UTF-16 units, and the outer spaces must not be trimmed. All go to the same
    // value, so each write must also replace the one before.
    const QString texts[] = {"Ada",
                             "C:\\Program Files\\Tumblewick\\Chars\\Wick.acs",
                             "/home/ada/My \"Characters\"/Tumble.acs",
                             "Grüße, 中文 und 😀",
                             " leading and trailing ",
                             "-150"};
    for (const QString &text : texts) {
        writeSetting(Setting::BoxUsrName, text);
        EXPECT_EQ(readSetting(Setting::BoxUsrName), text);
    }
}

TEST_F(RegistrySettings, emptyTextIsAnEmptyTextNotTheEmptyResult) {
    writeSetting(Setting::BoxStart, "");
    // The optional keeps "stored but empty" apart from "not stored". Code that tests only for an
    // empty text would mix the two up.
    const std::optional<QString> read = readSetting(Setting::BoxStart);
    ASSERT_TRUE(read.has_value());
    EXPECT_TRUE(read->isEmpty());
    writeSetting(Setting::ChkTips, "");
    EXPECT_EQ(readCheckBox(Setting::ChkTips), 0);
}

TEST_F(RegistrySettings, checkBoxKeepsItsThirdState) {
    // Only the exact texts "1" and "2" give a state other than 0. The " 1" case shows that spaces
    // are not trimmed, and "3" becomes 0 instead of being limited to 2.
    const std::pair<const char *, int> cases[] = {{"0", 0}, {"1", 1},  {"2", 2},   {"", 0},
                                                  {"3", 0}, {"-1", 0}, {"yes", 0}, {" 1", 0}};
    for (const auto &[stored, state] : cases) {
        writeSetting(Setting::ChkHideWhenIdle, stored);
        EXPECT_EQ(readCheckBox(Setting::ChkHideWhenIdle), state) << stored;
    }
}

TEST_F(RegistrySettings, numbersReadAsDecimalOrZero) {
    // The whole text must be a number that fits an int. "12px" gives 0 and not 12, and
    // 99999999999, above the limit of 2147483647, gives 0 instead of a wrapped or limited number.
    const std::pair<const char *, int> cases[] = {{"150", 150}, {"-150", -150}, {"0", 0},
                                                  {"", 0},      {"12px", 0},    {"99999999999", 0}};
    for (const auto &[stored, number] : cases) {
        writeSetting(Setting::AgentATop, stored);
        EXPECT_EQ(readNumber(Setting::AgentATop), number) << stored;
    }
}

TEST_F(RegistrySettings, readsASettingsKeyExportedWithRegedit) {
    // What the desktop's registry editor exports: UTF-16LE with a byte order mark, CRLF,
    // names in whatever case they were created with, long data wrapped with '\'.
    const QString exported =
        "Windows Registry Editor Version 5.00\r\n"
        "\r\n"
        "[HKEY_CURRENT_USER\\Software\\Farrowby]\r\n"
        "\r\n"
        "[HKEY_CURRENT_USER\\Software\\Farrowby\\Tumblewick]\r\n"
        "\"pth1agent\"=\"C:\\\\Program Files\\\\Tumblewick\\\\Chars\\\\Wick.acs\"\r\n"
        "\"BoxUsrName\"=\"Zoë\"\r\n"
        "\"ChkTips\"=\"2\"\r\n"
        "\"ChkSmall\"=dword:00000001\r\n"
        "\"BoxStart\"=hex(2):25,00,55,00,53,00,45,00,52,00,4e,00,41,00,4d,00,45,00,25,00,\\\r\n"
        "  20,00,69,00,73,00,20,00,62,00,61,00,63,00,6b,00,00,00\r\n"
        "\r\n";
    const QString file = m_store.filePath(HKEY_CURRENT_USER);
    // The two bytes are the UTF-16LE byte order mark. The length is passed apart from the text,
    // and the mark is put in front because the conversion covers only the text.
    writeBytes(file, QByteArray("\xff\xfe", 2) + RegFile::toUtf16Le(exported));

    // The file spells the name "pth1agent", so finding it shows that names are matched without
    // regard to case. The doubled backslashes of the file come back as single ones.
    EXPECT_EQ(readSetting(Setting::Pth1Agent), "C:\\Program Files\\Tumblewick\\Chars\\Wick.acs");
    EXPECT_EQ(readSetting(Setting::BoxUsrName), "Zoë");
    EXPECT_EQ(readCheckBox(Setting::ChkTips), 2);
    // The dword and the hex(2) value, which is a REG_EXPAND_SZ, are parsed but are not REG_SZ, so
    // they read as missing.
    EXPECT_EQ(readSetting(Setting::ChkSmall), std::nullopt);
    EXPECT_EQ(readSetting(Setting::BoxStart), std::nullopt);

    // A write keeps every imported value as it was, spelling included, and stores UTF-8.
    const RegKey imported = m_store.readRoot(HKEY_CURRENT_USER);
    writeSetting(Setting::NewUser, "0");
    RegKey expected = m_store.readRoot(HKEY_CURRENT_USER);
    ASSERT_TRUE(expected.find({"Software", "Farrowby", "Tumblewick"})->removeValue(u"NewUser"));
    EXPECT_TRUE(expected == imported);
    const QByteArray rewritten = readBytes(file);
    // Starting right with the header text also proves that the byte order mark is gone, and the
    // "\n" that CRLF became LF.
    EXPECT_TRUE(rewritten.startsWith("Windows Registry Editor Version 5.00\n"));
    EXPECT_TRUE(rewritten.contains("\"pth1agent\"=\"C:\\\\Program Files"));
    EXPECT_EQ(readSetting(Setting::NewUser), "0");
}

TEST(RegistrySettingsUninstalled, readsNothingAndDropsWrites) {
    // Set here explicitly, so the result does not depend on which test ran before.
    setRegistryApi(nullptr);
    writeSetting(Setting::BoxUsrName, "Ada");
    EXPECT_EQ(readSetting(Setting::BoxUsrName), std::nullopt);
    EXPECT_EQ(readCheckBox(Setting::ChkTips), 0);
}

// Records the calls the settings module makes and answers from a script.
class ScriptedRegistry : public RegistryApi {
public:
    // 7 is the only handle that queryValue() accepts. A failed open hands out 0, so a later call
    // made with it can be recognised in the list.
    std::int32_t openKey(RegistryRoot, const QString &path, RegistryKey *key) override {
        calls << "open " + path;
        *key = openSucceeds ? 7 : 0;
        return openSucceeds ? ERROR_SUCCESS : ERROR_FILE_NOT_FOUND;
    }
    std::int32_t createKey(RegistryRoot, const QString &path, RegistryKey *key) override {
        calls << "create " + path;
        *key = 7;
        return ERROR_SUCCESS;
    }
    // Works as a pair of calls: a null data pointer asks for the size and is answered from first,
    // while a real buffer is filled from second. Giving the two different contents plays a value
    // that another program changes in between.
    std::int32_t queryValue(RegistryKey key, const QString &name, std::uint32_t *type,
                            std::byte *data, std::uint32_t *size) override {
        calls << QStringLiteral("query %1 %2 %3").arg(key).arg(name).arg(data ? "data" : "size");
        if (key != 7)
            return ERROR_INVALID_HANDLE;
        // The value changes between the two queries.
        const QByteArray &value = data ? second : first;
        *type = REG_SZ;
        if (data) {
            // A buffer that is too small is left untouched. The caller gets the size it would
            // need, together with ERROR_MORE_DATA.
            if (*size < static_cast<std::uint32_t>(value.size())) {
                *size = static_cast<std::uint32_t>(value.size());
                return ERROR_MORE_DATA;
            }
            std::memcpy(data, value.data(), static_cast<std::size_t>(value.size()));
        }
        *size = static_cast<std::uint32_t>(value.size());
        return ERROR_SUCCESS;
    }
    // Decodes exactly size bytes as UTF-8, so a terminator counted in the size would show up in
    // the recorded text.
    std::int32_t setValue(RegistryKey key, const QString &name, std::uint32_t type,
                          const std::byte *data, std::uint32_t size) override {
        calls << QStringLiteral("set %1 %2 %3 ").arg(key).arg(name).arg(type) +
                     QString::fromUtf8(reinterpret_cast<const char *>(data), size);
        return ERROR_SUCCESS;
    }
    std::int32_t closeKey(RegistryKey key) override {
        calls << QStringLiteral("close %1").arg(key);
        return ERROR_SUCCESS;
    }

    // The tests set these before a read. With first and second equal, the value does not change
    // between the two queries.
    bool openSucceeds = true;
    QByteArray first = "abcdef";
    QByteArray second = "abcdef";
    QStringList calls;
};

TEST(RegistrySettingsCalls, readOpensWithoutCreatingAndAlwaysCloses) {
    ScriptedRegistry registry;
    setRegistryApi(&registry);
    registry.openSucceeds = false;
    EXPECT_EQ(ReadSetting(HKEY_CURRENT_USER, "Software\\X", "V"), std::nullopt);
    // A failed open does not end the read early. The size query still runs with handle 0 and
    // fails, which skips the data query, and the key is closed all the same.
    EXPECT_EQ(registry.calls, QStringList({"open Software\\X", "query 0 V size", "close 0"}));
    setRegistryApi(nullptr);
}

TEST(RegistrySettingsCalls, dataBufferIsSizedByTheFirstAnswer) {
    ScriptedRegistry registry;
    setRegistryApi(&registry);
    // The first answer of 6 bytes gives a buffer of 6 spaces. Only 3 are overwritten, and the size
    // from the second answer does not shorten the text, so the result is "abc" and three spaces.
    registry.second = "abc"; // shrank: the rest of the buffer stays spaces
    EXPECT_EQ(ReadSetting(HKEY_CURRENT_USER, "K", "V"), "abc   ");
    // The same 6 bytes now hold a NUL after "abc", and the text ends there. The length is given
    // because the literal would otherwise stop at that NUL.
    registry.second = QByteArray("abc\0ef", 6);
    EXPECT_EQ(ReadSetting(HKEY_CURRENT_USER, "K", "V"), "abc");
    // 8 bytes do not fit the 6 announced. The read gives the empty result; it neither cuts the
    // text nor asks again.
    registry.second = "abcdefgh"; // grew: the data query fails
    EXPECT_EQ(ReadSetting(HKEY_CURRENT_USER, "K", "V"), std::nullopt);
    setRegistryApi(nullptr);
}

TEST(RegistrySettingsCalls, writeStoresThePlainTextWithoutTerminator) {
    ScriptedRegistry registry;
    setRegistryApi(&registry);
    WriteSetting(HKEY_CURRENT_USER, "Software\\Farrowby\\Tumblewick", "BoxUsrName", "Zoë");
    // A write uses createKey() and not openKey(), so a missing key is no error. The 1 is REG_SZ,
    // and the text reaches the backend as UTF-8 with nothing after "Zoë".
    EXPECT_EQ(registry.calls, QStringList({"create Software\\Farrowby\\Tumblewick",
                                           "set 7 BoxUsrName 1 Zoë", "close 7"}));
    setRegistryApi(nullptr);
}

TEST(RegistryCutAtNul, givesTheTextBeforeTheFirstNul) {
    // Covers a text without NUL, which stays whole, an empty one, one with two NULs, where the
    // first decides, and one that starts with a NUL and so becomes empty.
    const std::pair<QString, QString> cases[] = {
        {"plain", "plain"},
        {"", ""},
        {QStringLiteral("ab") + QChar(0) + "cd" + QChar(0), "ab"},
        {QString(QChar(0)) + "x", ""},
    };
    for (const auto &[text, cut] : cases)
        EXPECT_EQ(CutAtNul(text), cut);
}

// Writes that fail are told once per run of failures, with the store's reason; the caller that
// tells the user itself is not told again by the handler.
TEST_F(RegistrySettings, aFailingWriteIsToldOnceUntilOneSucceeds) {
    QStringList told;
    // The handler holds a reference to told, a local of this test, so it has to be replaced before
    // the test ends.
    setSettingsWriteFailureHandler([&](const QString &reason) { told.append(reason); });
    const QString file = m_store.filePath(HKEY_CURRENT_USER);
    // This write creates the file whose permissions are changed next, and its success means that
    // the failures below start a new run.
    ASSERT_TRUE(writeSetting(Setting::BoxUsrName, "Ann"));
    ASSERT_TRUE(QFile::setPermissions(file, QFile::ReadOwner));

    EXPECT_FALSE(writeSetting(Setting::BoxUsrName, "Bea"));
    EXPECT_FALSE(writeSettings({{Setting::BoxStart, "Hi"}, {Setting::NewUser, "0"}}));
    EXPECT_FALSE(writeSetting(Setting::AgentATop, "10"));
    // Three writes failed, one of them a batch of two values, but only the first was told.
    EXPECT_EQ(told, QStringList{file + " is read-only."});
    // Failed writes leave the old value in place, and a read-only file can still be read.
    EXPECT_EQ(readSetting(Setting::BoxUsrName), "Ann");

    ASSERT_TRUE(QFile::setPermissions(file, QFile::ReadOwner | QFile::WriteOwner));
    // One success ends the run, so the failure after it is told as the second message.
    EXPECT_TRUE(writeSetting(Setting::AgentATop, "10"));
    ASSERT_TRUE(QFile::setPermissions(file, QFile::ReadOwner));
    EXPECT_FALSE(writeSetting(Setting::AgentATop, "20"));
    EXPECT_EQ(told.size(), 2) << "a new run of failures is told again";

    ASSERT_TRUE(QFile::setPermissions(file, QFile::ReadOwner | QFile::WriteOwner));
    EXPECT_TRUE(writeSetting(Setting::AgentATop, "10"));
    ASSERT_TRUE(QFile::setPermissions(file, QFile::ReadOwner));
    // With WriteFailureNotice::Caller the handler stays silent and the reason is fetched through
    // lastSettingsWriteFailure(). The failure still opens a run: the ordinary write after it fails
    // without a message, and the count stays at 2.
    EXPECT_FALSE(writeSettings({{Setting::NewUser, "0"}}, WriteFailureNotice::Caller));
    EXPECT_EQ(lastSettingsWriteFailure(), file + " is read-only.");
    EXPECT_FALSE(writeSetting(Setting::AgentATop, "20"));
    EXPECT_EQ(told.size(), 2) << "the caller told the user already";
    setSettingsWriteFailureHandler({});
}

} // namespace
} // namespace tw
