// SPDX-License-Identifier: GPL-3.0-or-later
#include "host/registry/RegFile.h"

#include "RegistryTestSupport.h"
#include "src/platform/RegistryApi.h"

#include <QtEndian>
#include <gtest/gtest.h>

namespace tw {
namespace {

using test::storedText;

QByteArray bytesOf(std::initializer_list<int> values) {
    QByteArray out;
    for (int v : values)
        out.append(static_cast<char>(v));
    return out;
}

QByteArray dword(quint32 value) {
    QByteArray out(4, '\0');
    qToLittleEndian(value, out.data());
    return out;
}

struct ValueCase {
    const char *label;
    QString name;
    std::uint32_t type;
    QByteArray data;
    QString line; // the value's first line in the written file
};

std::vector<ValueCase> valueCases() {
    QByteArray longBlob;
    for (int i = 0; i < 200; ++i)
        longBlob.append(static_cast<char>(i));
    const QString loneSurrogate = QStringLiteral("a") + QChar(0xD800) + QStringLiteral("b");
    return {
        {"plain", "Plain", REG_SZ, storedText("hello"), R"("Plain"="hello")"},
        {"quotes", "Quote\"d", REG_SZ, storedText("say \"hi\""), R"("Quote\"d"="say \"hi\"")"},
        {"backslashes", "Back\\slash", REG_SZ, storedText("C:\\Program Files\\"),
         R"("Back\\slash"="C:\\Program Files\\")"},
        {"unicode", "Grüße", REG_SZ, storedText("Grüße 中文 😀"), R"("Grüße"="Grüße 中文 😀")"},
        {"empty", "Empty", REG_SZ, storedText(""), R"("Empty"="")"},
        {"default", "", REG_SZ, storedText("default"), R"(@="default")"},
        {"at sign name", "@", REG_SZ, storedText("at"), R"("@"="at")"},
        {"spaces kept", " pad ", REG_SZ, storedText("  x  "), R"(" pad "="  x  ")"},
        {"nul inside", "WithNul", REG_SZ, storedText(QStringLiteral("ab") + QChar(0) + "cd"),
         "\"WithNul\"=hex(1):61,00,62,00,00,00,63,00,64,00,00,00"},
        {"line break", "Lines", REG_SZ, storedText("two\nlines"),
         "\"Lines\"=hex(1):74,00,77,00,6f,00,0a,00,6c,00,69,00,6e,00,65,00,73,00,00,00"},
        {"lone surrogate", "Broken", REG_SZ, storedText(loneSurrogate),
         "\"Broken\"=hex(1):61,00,00,d8,62,00,00,00"},
        {"odd length string", "Odd", REG_SZ, bytesOf({0x61, 0x00, 0x62}),
         "\"Odd\"=hex(1):61,00,62"},
        {"dword", "Count", REG_DWORD, dword(10), R"("Count"=dword:0000000a)"},
        {"big dword", "Big", REG_DWORD, dword(0xfedcba98), R"("Big"=dword:fedcba98)"},
        {"short dword", "Short", REG_DWORD, bytesOf({1, 2}), "\"Short\"=hex(4):01,02"},
        {"binary", "Blob", REG_BINARY, bytesOf({0x00, 0xff, 0x10}), "\"Blob\"=hex:00,ff,10"},
        {"empty binary", "NoBytes", REG_BINARY, QByteArray(), "\"NoBytes\"=hex:"},
        {"expandable", "Expand", REG_EXPAND_SZ, storedText("%HOME%"),
         "\"Expand\"=hex(2):25,00,48,00,4f,00,4d,00,45,00,25,00,00,00"},
        {"multi string", "Multi", REG_MULTI_SZ,
         storedText(QStringLiteral("a") + QChar(0) + "b") + QByteArray(2, '\0'),
         "\"Multi\"=hex(7):61,00,00,00,62,00,00,00,00,00"},
        {"qword", "Quad", REG_QWORD, bytesOf({1, 2, 3, 4, 5, 6, 7, 8}),
         "\"Quad\"=hex(b):01,02,03,04,05,06,07,08"},
        {"none", "Nothing", REG_NONE, bytesOf({9}), "\"Nothing\"=hex(0):09"},
        {"unknown type", "Custom", 0x20, bytesOf({0xab}), "\"Custom\"=hex(20):ab"},
        {"long binary", "Long", REG_BINARY, longBlob,
         "\"Long\"=hex:00,01,02,03,04,05,06,07,08,09,0a,0b,0c,0d,0e,0f,10,11,12,13,14,15,\\"},
    };
}

TEST(RegistryFile, writesEachValueAsTheEditorWouldAndReadsItBackExactly) {
    RegKey top;
    RegKey &key = top.ensurePath({"HKEY_CURRENT_USER", "Software", "Farrowby", "Tumblewick"});
    const std::vector<ValueCase> cases = valueCases();
    for (const ValueCase &c : cases)
        key.setValue(c.name, c.type, c.data);
    top.ensurePath({"HKEY_CURRENT_USER", "Software", "Empty Key"});

    const QByteArray written = RegFile::serialize(top);
    const QStringList lines = QString::fromUtf8(written).split(u'\n');
    for (const ValueCase &c : cases)
        EXPECT_TRUE(lines.contains(c.line)) << c.label << ": " << c.line.toStdString();
    for (const QString &line : lines)
        EXPECT_LE(line.size(), 80) << line.toStdString();
    EXPECT_TRUE(lines.contains(R"([HKEY_CURRENT_USER\Software\Empty Key])"));

    const RegParseResult read = RegFile::parse(written);
    ASSERT_TRUE(read.top) << read.error.toStdString() << " at line " << read.errorLine;
    EXPECT_TRUE(*read.top == top);
    EXPECT_EQ(RegFile::serialize(*read.top), written);
}

// A top-level key with neither values nor sub-keys still has to be written, or it vanishes.
TEST(RegistryFile, emptyTopLevelKeyWritesBack) {
    const RegParseResult read =
        RegFile::parse("Windows Registry Editor Version 5.00\r\n\r\n[Lone Key]\r\n");
    ASSERT_TRUE(read.top) << read.error.toStdString();
    const RegParseResult again = RegFile::parse(RegFile::serialize(*read.top));
    ASSERT_TRUE(again.top) << again.error.toStdString();
    EXPECT_NE(again.top->find({"Lone Key"}), nullptr);
    EXPECT_TRUE(*again.top == *read.top);
}

TEST(RegistryFile, stringWithoutTerminatorReadsBackWithOne) {
    RegKey top;
    top.ensurePath({"HKEY_CURRENT_USER", "K"}).setValue("V", REG_SZ, RegFile::toUtf16Le(u"abc"));
    const QByteArray written = RegFile::serialize(top);
    EXPECT_TRUE(written.contains("\n\"V\"=\"abc\"\n"));
    const RegParseResult read = RegFile::parse(written);
    ASSERT_TRUE(read.top);
    EXPECT_EQ(read.top->find({"HKEY_CURRENT_USER", "K"})->value(u"V")->data, storedText("abc"));
}

TEST(RegistryFile, readsHandWrittenFileWithContinuationsCommentsAndRemovals) {
    const QByteArray text = "Windows Registry Editor Version 5.00\r\n"
                            "\r\n"
                            "; a comment\r\n"
                            "[HKEY_CURRENT_USER\\Software\\Farrowby\\Tumblewick]\r\n"
                            "\"Spaced\" = \"x\"  \r\n"
                            "\"Lower\"=DWORD:1f\r\n"
                            "\"Wrapped\"=hex(2):25,00,41,00,\\\r\n"
                            "  25,00,\\\r\n"
                            "  00,00\r\n"
                            "\"Other\\\\Esc\"=\"C:\\dir\\\\x\"\r\n"
                            "\"Old\"=\"gone soon\"\r\n"
                            "\"Old\"=-\r\n"
                            "\"Twice\"=\"first\"\r\n"
                            "[HKEY_CURRENT_USER\\Software\\Gone\\Sub]\r\n"
                            "\"X\"=\"y\"\r\n"
                            "[-HKEY_CURRENT_USER\\Software\\Gone]\r\n"
                            "\"Ignored\"=\"after a removal\"\r\n"
                            "[hkey_current_user\\SOFTWARE\\farrowby\\tumblewick]\r\n"
                            "\"TWICE\"=\"second\"\r\n";
    const RegParseResult read = RegFile::parse(text);
    ASSERT_TRUE(read.top) << read.error.toStdString() << " at line " << read.errorLine;
    const RegKey *key = read.top->find({"HKEY_CURRENT_USER", "Software", "Farrowby", "Tumblewick"});
    ASSERT_NE(key, nullptr);
    EXPECT_EQ(key->value(u"Spaced")->data, storedText("x"));
    EXPECT_EQ(key->value(u"Lower")->type, REG_DWORD);
    EXPECT_EQ(key->value(u"Lower")->data, dword(0x1f));
    EXPECT_EQ(key->value(u"Wrapped")->type, REG_EXPAND_SZ);
    EXPECT_EQ(key->value(u"Wrapped")->data, storedText("%A%"));
    // Only \\ and \" are escapes; any other backslash stands for itself.
    EXPECT_EQ(key->value(u"Other\\Esc")->data, storedText("C:\\dir\\x"));
    EXPECT_EQ(key->value(u"Old"), nullptr);
    EXPECT_EQ(key->value(u"Twice")->name, "Twice");
    EXPECT_EQ(key->value(u"Twice")->data, storedText("second"));
    EXPECT_EQ(read.top->find({"HKEY_CURRENT_USER", "Software", "Gone"}), nullptr);
    EXPECT_EQ(read.top->find({"HKEY_CURRENT_USER", "Software"})->children().size(), 1u);
}

TEST(RegistryFile, readsRegeditUtf16ExportAndOldRegedit4Files) {
    const QString exported = "Windows Registry Editor Version 5.00\r\n\r\n"
                             "[HKEY_CURRENT_USER\\Software\\Farrowby\\Tumblewick]\r\n"
                             "\"BoxUsrName\"=\"Zoë\"\r\n\r\n";
    QByteArray utf16 = bytesOf({0xff, 0xfe}) + RegFile::toUtf16Le(exported);
    QByteArray utf8Bom = bytesOf({0xef, 0xbb, 0xbf}) + exported.toUtf8();
    QByteArray version4 = "REGEDIT4\r\n\r\n[HKEY_CURRENT_USER\\Software\\Farrowby\\Tumblewick]\r\n"
                          "\"BoxUsrName\"=\"Zo\xeb\"\r\n"
                          "\"Expand\"=hex(2):5a,6f,eb,00\r\n";
    for (const QByteArray &bytes : {utf16, utf8Bom, version4}) {
        const RegParseResult read = RegFile::parse(bytes);
        ASSERT_TRUE(read.top) << read.error.toStdString();
        const RegKey *key =
            read.top->find({"HKEY_CURRENT_USER", "Software", "Farrowby", "Tumblewick"});
        ASSERT_NE(key, nullptr);
        EXPECT_EQ(key->value(u"BoxUsrName")->data, storedText("Zoë"));
    }
    const RegParseResult old = RegFile::parse(version4);
    EXPECT_EQ(old.top->find({"HKEY_CURRENT_USER", "Software", "Farrowby", "Tumblewick"})
                  ->value(u"Expand")
                  ->data,
              storedText("Zoë"));
}

TEST(RegistryFile, emptyFileIsAnEmptyRegistry) {
    for (const QByteArray &bytes : {QByteArray(), QByteArray("\n  \r\n")}) {
        const RegParseResult read = RegFile::parse(bytes);
        ASSERT_TRUE(read.top);
        EXPECT_TRUE(read.top->children().empty());
    }
}

TEST(RegistryFile, rejectsTheWholeFileAtItsFirstBadLine) {
    const QByteArray header = "Windows Registry Editor Version 5.00\n";
    const QByteArray key = "[HKEY_CURRENT_USER\\Software]\n";
    struct Case {
        const char *label;
        QByteArray text;
        int line;
    };
    const Case cases[] = {
        {"no header", "garbage\n" + key, 1},
        {"binary junk", bytesOf({0x00, 0x01, 0xfe, 0x7f}), 1},
        {"value before any key", header + "\"A\"=\"x\"\n", 2},
        {"unclosed key", header + "[HKEY_CURRENT_USER\\Software\n", 2},
        {"empty key name", header + "[HKEY_CURRENT_USER\\\\Software]\n", 2},
        {"empty key path", header + "[]\n", 2},
        {"unterminated text", header + key + "\"A\"=\"x\n", 3},
        {"unterminated name", header + key + "\"A=\"x\"\n", 3},
        {"no equals sign", header + key + "\"A\" \"x\"\n", 3},
        {"text after the quote", header + key + "\"A\"=\"x\" junk\n", 3},
        {"dword too long", header + key + "\"A\"=dword:123456789\n", 3},
        {"dword not hex", header + key + "\"A\"=dword:xyz\n", 3},
        {"bad hex byte", header + key + "\"A\"=hex:0g\n", 3},
        {"three digit byte", header + key + "\"A\"=hex:100\n", 3},
        {"bad hex type", header + key + "\"A\"=hex(2:00\n", 3},
        {"continued past the end", header + key + "\"A\"=hex:00,\\\n", 3},
        {"unknown data", header + key + "\"A\"=text\n", 3},
        {"neither key nor value", header + key + "A=1\n", 3},
        {"odd UTF-16", bytesOf({0xff, 0xfe, 0x41}), 1},
        {"bad UTF-8 after a mark", bytesOf({0xef, 0xbb, 0xbf, 0xc3, 0x28}), 1},
        {"nested deeper than the registry allows",
         header + "[HKEY_CURRENT_USER" + QByteArray("\\a").repeated(20000) + "]\n", 2},
    };
    for (const Case &c : cases) {
        const RegParseResult read = RegFile::parse(c.text);
        EXPECT_FALSE(read.top) << c.label;
        EXPECT_EQ(read.errorLine, c.line) << c.label;
        EXPECT_FALSE(read.error.isEmpty()) << c.label;
    }
}

// The writer and the key tree walk without recursing; at the deepest allowed level a file still
// reads and writes back whole.
TEST(RegistryFile, keysNestedToTheLimitReadAndWriteBack) {
    QByteArray path = "HKEY_CURRENT_USER";
    for (qsizetype level = 1; level < RegKey::MaxDepth; ++level)
        path += "\\k";
    const QByteArray text =
        "Windows Registry Editor Version 5.00\n\n[" + path + "]\n\"Deep\"=\"yes\"\n";
    const RegParseResult read = RegFile::parse(text);
    ASSERT_TRUE(read.top) << read.error.toStdString();
    const QByteArray written = RegFile::serialize(*read.top);
    EXPECT_TRUE(written.contains("[" + path + "]\n\"Deep\"=\"yes\"\n"));
    const RegParseResult again = RegFile::parse(written);
    ASSERT_TRUE(again.top) << again.error.toStdString();
    EXPECT_TRUE(*again.top == *read.top);
    EXPECT_FALSE(RegFile::parse("Windows Registry Editor Version 5.00\n[" + path + "\\k]\n").top);
}

} // namespace
} // namespace tw
