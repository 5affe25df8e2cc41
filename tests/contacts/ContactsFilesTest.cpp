// SPDX-License-Identifier: GPL-3.0-or-later
// Reading contacts files as other programs write them (vCard 2.1 from phones, 3.0, 4.0, CSV
// from spreadsheets and address book programs), the faults that stop a file, and vCard files
// written here read back unchanged.
#include "src/contacts/ContactsCsv.h"
#include "src/contacts/VCard.h"
#include "tests/support/QtPrinters.h"

#include <gtest/gtest.h>

#include <QStringDecoder>
#include <QStringEncoder>

namespace tw {

// Feeds exact bytes to the vCard and CSV readers and compares the rows that come back. A table of
// good files drives one parameterised test, which checks that looksLikeVCard tells the two formats
// apart and then picks the reader by the fixture's format. A second table holds files that must
// make a reader throw ContactsFileError with a given line and reason. The last test goes the other
// way, from rows through writeVCards and back through readVCards. Expected rows are built by
// contact(), and this printer lets GoogleTest show a row that differs field by field.
void PrintTo(const ContactRow &row, std::ostream *out) {
    *out << '[';
    for (const QString &field : row.fields)
        *out << '"' << field << "\" ";
    *out << ']';
}

namespace {

// Values go in by position: first name, last name, street, city, state, postal code, phone,
// e-mail. A shorter list leaves the remaining fields as ContactRow makes them. std::copy does not
// check the room in row.fields, so a list must not be longer than that.
ContactRow contact(std::initializer_list<QString> fields) {
    ContactRow row;
    std::copy(fields.begin(), fields.end(), row.fields.begin());
    return row;
}

enum class Format { VCard, Csv };

struct Fixture {
    const char *name;
    Format format;
    // Bytes and not text, because each case fixes its own encoding. A plain literal converts only
    // up to its first NUL, so UTF-16 content has to come through utf16le().
    QByteArray file;
    // In file order. A card that names nobody still gives an empty row here, while the embedded
    // AGENT card and the blank line in the CSV fixture give none.
    QList<ContactRow> expected;
};

// Gives FF FE and then two bytes for each UTF-16 unit, low byte first, so D becomes 44 00. The
// mark is asked for because the encoder leaves it out by default.
QByteArray utf16le(const QString &text) {
    QStringEncoder encoder(QStringEncoder::Utf16LE, QStringEncoder::Flag::WriteBom);
    return encoder(text);
}

// A hex escape in a C++ literal takes in every hex digit that follows, so the byte order mark
// stands in a literal of its own before BEGIN or First, and the a of Orléans is written \x61 after
// \xe9. The rows also settle rival values: PREF=1 wins over PREF=2 and PREF=3 wherever it stands,
// and a mobile number fills in for an empty home phone. In the quoted-printable street, =0A comes
// out as a comma and a space, and the = at the line end joins 3 and 2 into 32.
const Fixture Fixtures[] = {
    {"VCard3FromAnAddressBookProgram",
     Format::VCard,
     // Apple's grouped properties, a folded line (folded inside a multi-byte character's
     // neighbourhood), escaped commas and semicolons, a second address that is not preferred.
     "BEGIN:VCARD\r\n"
     "VERSION:3.0\r\n"
     "N:O'Brien;Zoë Ann;;Dr.;\r\n"
     "FN:Dr. Zoë Ann O'Brien\r\n"
     "ORG:Café Müller\\, Ltd.;\r\n"
     "item1.ADR;TYPE=WORK:;;1 Industrial Way;Springfield;IL;62701;USA\r\n"
     "item2.ADR;TYPE=HOME,pref:;Flat 2\\, Rear;12 Ross\r\n"
     " lyn Road\\; Back Gate;Dún Laoghaire;Co;A96 X2Y3;Ireland\r\n"
     "TEL;TYPE=CELL:+353 87 123 4567\r\n"
     "EMAIL;TYPE=INTERNET;TYPE=HOME:zoe@example.ie\r\n"
     "PHOTO;ENCODING=b;TYPE=JPEG:/9j/4AAQSkZJRgABAQ\r\n"
     " AAAQABAAD/2wBDAAYEBQYFBAYGBQYGBwcGBwgKEAoKCQkKFBMTDhAQ\r\n"
     "END:VCARD\r\n",
     {contact({"Zoë Ann", "O'Brien", "Flat 2, Rear, 12 Rosslyn Road; Back Gate", "Dún Laoghaire",
               "Co", "A96 X2Y3", "+353 87 123 4567", "zoe@example.ie"})}},
    {"VCard4WithPreferencesAndUris",
     Format::VCard,
     // LF line ends, PREF numbers, tel: and mailto: values, a line with a tab fold.
     "BEGIN:VCARD\n"
     "VERSION:4.0\n"
     "FN:Jürgen Groß\n"
     "N:Groß;Jürgen;;;\n"
     "TEL;VALUE=uri;TYPE=work;PREF=2:tel:+49-30-1234567\n"
     "TEL;VALUE=uri;TYPE=cell;PREF=1:tel:+49-171-7654321\n"
     "EMAIL;PREF=3:old@example.de\n"
     "EMAIL;PREF=1:mailto:juergen@exam\n"
     "\tple.de\n"
     "ADR;LABEL=\"Unter den Linden 1\\n10117 Berlin\":;;Unter den Linden 1\\nHof 3;Berlin;BE;"
     "10117;Germany\n"
     "END:VCARD\n"
     // A group card names nobody: it gives an empty contact.
     "BEGIN:VCARD\n"
     "VERSION:4.0\n"
     "KIND:group\n"
     "END:VCARD\n",
     {contact({"Jürgen", "Groß", "Unter den Linden 1, Hof 3", "Berlin", "BE", "10117",
               "+49-171-7654321", "juergen@example.de"}),
      ContactRow{}}},
    {"VCard21FromAPhoneWithQuotedPrintable",
     Format::VCard,
     // Soft line breaks, UTF-8 bytes as =XX, bare parameters, CR line ends, an organisation
     // without a name, and an embedded AGENT card that is passed over.
     "BEGIN:VCARD\r"
     "VERSION:2.1\r"
     "N;CHARSET=UTF-8;ENCODING=QUOTED-PRINTABLE:=C3=85str=C3=B6m;Bj=C3=B6rn;;;\r"
     "FN;CHARSET=UTF-8;ENCODING=QUOTED-PRINTABLE:Bj=C3=B6rn =C3=85str=C3=B6m\r"
     "TEL;CELL;PREF:+46701234567\r"
     "TEL;HOME:08-123456\r"
     "ADR;HOME;CHARSET=UTF-8;ENCODING=QUOTED-PRINTABLE:;;Storgatan 1=0AL=C3=A4genhet 3=\r"
     "2;G=C3=B6teborg;;411 01;Sverige\r"
     "AGENT:\r"
     "BEGIN:VCARD\r"
     "VERSION:2.1\r"
     "N:Assistant;Anna\r"
     "END:VCARD\r"
     "END:VCARD\r"
     "BEGIN:VCARD\r"
     "VERSION:2.1\r"
     "ORG;CHARSET=ISO-8859-1;ENCODING=QUOTED-PRINTABLE:Boulangerie Fran=E7aise\r"
     "TEL;WORK:+33 1 23 45 67 89\r"
     "PHOTO;ENCODING=BASE64;TYPE=JPEG:/9j/4AAQSkZJRgABAQAAAQABAAD\r"
     "AAAAQSkZJRgABAQAAAQABAAD/2wBDAAYEBQYFBAYGBQYGBwcGBwgKEAoKCQkKFBMTDhAQ\r"
     "\r"
     "END:VCARD\r",
     {contact({"Björn", "Åström", "Storgatan 1, Lägenhet 32", "Göteborg", "", "411 01",
               "+46701234567", ""}),
      contact({"Boulangerie Française", "", "", "", "", "", "+33 1 23 45 67 89", ""})}},
    {"VCard21InAnotherNamedCharacterSet",
     Format::VCard,
     "BEGIN:VCARD\r\nVERSION:2.1\r\n"
     "N;CHARSET=windows-1251;ENCODING=QUOTED-PRINTABLE:=CF=E5=F2=F0=EE=E2;=C8=E2=E0=ED\r\n"
     "END:VCARD\r\n",
     {contact({"Иван", "Петров", "", "", "", "", "", ""})}},
    {"VCardWithoutCharsetInTheWindowsCodePage",
     Format::VCard,
     "BEGIN:VCARD\r\nVERSION:2.1\r\nN:M\xfcller;J\xf6rg\r\nEMAIL;INTERNET:j\x80@example.de\r\n"
     "END:VCARD\r\n",
     {contact({"Jörg", "Müller", "", "", "", "", "", "j€@example.de"})}},
    {"VCardFullNameOnlyWithAByteOrderMark",
     Format::VCard,
     "\xEF\xBB\xBF"
     "BEGIN:VCARD\r\nVERSION:3.0\r\nN:;;;;\r\nFN:Mary Jane Watson-Parker\r\nEND:VCARD\r\n",
     {contact({"Mary Jane", "Watson-Parker", "", "", "", "", "", ""})}},
    {"CsvWithQuotesCommasLineBreaksAndABom",
     Format::Csv,
     "\xEF\xBB\xBF"
     "First Name,Last Name,Address,City,State/Province,Zip Code,Phone Number,E-mail Address\r\n"
     "\"Ann \"\"Annie\"\"\",Lee,\"12 High St\r\nFlat 4\",\"Leeds, West\",WY,LS1 4AB,"
     "0113 496 0000,ann@example.org\r\n"
     "\r\n"
     "Zoë,Ng,,Paris,,,,\r\n"
     "Bob,\"Smith, Jr.\",,,,,,bob@example.com",
     {contact({"Ann \"Annie\"", "Lee", "12 High St, Flat 4", "Leeds, West", "WY", "LS1 4AB",
               "0113 496 0000", "ann@example.org"}),
      contact({"Zoë", "Ng", "", "Paris", "", "", "", ""}),
      contact({"Bob", "Smith, Jr.", "", "", "", "", "", "bob@example.com"})}},
    {"CsvFromOutlookWithSemicolons",
     Format::Csv,
     // A spreadsheet's semicolons, other column names, an empty home phone with a mobile one,
     // columns in another order, in the Windows code page.
     "Title;Last Name;First Name;Home Street;Home City;Home State;Home Postal Code;"
     "Home Phone;Mobile Phone;E-mail Address;Notes\r\n"
     "Mr.;Dupr\xe9;Ren\xe9;5 rue de l'\xc9glise;Orl\xe9\x61ns;;45000;;06 12 34 56 78;"
     "rene@example.fr;likes \x93quotes\x94\r\n",
     {contact({"René", "Dupré", "5 rue de l'Église", "Orléans", "", "45000", "06 12 34 56 78",
               "rene@example.fr"})}},
    {"CsvFromThunderbirdInUtf16WithOnlyADisplayName",
     Format::Csv,
     utf16le(QStringLiteral("Display Name,Primary Email,Work Phone\r\n"
                            "Sven Olaf Berg,sven@example.no,+47 22 00 00 00\r\n")),
     {contact({"Sven Olaf", "Berg", "", "", "", "", "+47 22 00 00 00", "sven@example.no"})}},
    {"CsvWithAnExcelSeparatorLine",
     Format::Csv,
     "sep=\t\nFirst Name\tLast Name\tEmail\nKim\tPark\tkim@example.kr\n",
     {contact({"Kim", "Park", "", "", "", "", "", "kim@example.kr"})}},
    {"CsvWithAnEmptyExcelSeparatorLine",
     Format::Csv,
     "sep=\r\nFirst Name;Last Name\r\nKim;Park\r\n",
     {contact({"Kim", "Park", "", "", "", "", "", ""})}},
};

class ReadFixture : public testing::TestWithParam<Fixture> {};

// The format check runs for both kinds, so looksLikeVCard must refuse the CSV files as well as
// accept the vCards, including the one that starts with a byte order mark.
TEST_P(ReadFixture, GivesTheContactsItHolds) {
    const Fixture &f = GetParam();
    EXPECT_EQ(looksLikeVCard(f.file), f.format == Format::VCard);
    const QList<ContactRow> rows =
        f.format == Format::VCard ? readVCards(f.file) : readContactsCsv(f.file);
    // Fatal on purpose: the loop below runs over the rows read and uses the same index in
    // f.expected, so a surplus row would reach past its end.
    ASSERT_EQ(rows.size(), f.expected.size());
    for (qsizetype i = 0; i < rows.size(); ++i)
        EXPECT_EQ(rows[i], f.expected[i]) << "contact " << i;
}

// GoogleTest accepts only letters, digits and underscores in a test name and needs each name once
// in the suite, which is why the name fields are written as one word.
INSTANTIATE_TEST_SUITE_P(ContactsFiles, ReadFixture, testing::ValuesIn(Fixtures),
                         [](const auto &p) { return std::string(p.param.name); });

struct Broken {
    const char *name;
    Format format;
    QByteArray file;
    int line;
    const char *reason; // a part of the reason
};

const Broken BrokenFiles[] = {
    {"CardWithoutEnd", Format::VCard,
     "BEGIN:VCARD\nVERSION:3.0\nFN:A B\nEND:VCARD\n\nBEGIN:VCARD\nFN:C D\n", 6, "has no END:VCARD"},
    {"TextOutsideACard", Format::VCard, "BEGIN:VCARD\nFN:A B\nEND:VCARD\nFN:C D\n", 4,
     "expected BEGIN:VCARD, found \"FN:C D\""},
    {"LineThatIsNoProperty", Format::VCard, "BEGIN:VCARD\nVERSION:3.0\nN:A;B\nJust text\n", 4,
     "\"Just text\" is not a vCard property line"},
    {"PropertyNameWithSpaces", Format::VCard, "BEGIN:VCARD\nMY NAME:x\nEND:VCARD\n", 2,
     "is not a vCard property line"},
    {"UnknownVersion", Format::VCard, "BEGIN:VCARD\r\nVERSION:5.0\r\nEND:VCARD\r\n", 2,
     "vCard version \"5.0\" is not supported"},
    {"UnknownCharacterSet", Format::VCard,
     "BEGIN:VCARD\nVERSION:2.1\nN;CHARSET=X-NONSUCH:A;B\nEND:VCARD\n", 3,
     "character set \"X-NONSUCH\" is not known"},
    {"CsvQuoteNeverClosed", Format::Csv, "First Name,Last Name\nAnn,Lee\nBob,\"Smith\nCarl,Day\n",
     3, "never closed"},
    {"CsvHeaderWithoutKnownColumns", Format::Csv, "\n\nfoo,bar\n1,2\n", 3,
     "names none of the address book's fields"},
    {"CsvRowWiderThanTheHeader", Format::Csv, "First Name,Last Name\nAnn,Lee\nBob,Day,extra\n", 3,
     "values in 3 columns, but the header row names only 2"},
};

class ReadBroken : public testing::TestWithParam<Broken> {};

TEST_P(ReadBroken, NamesTheLineAndTheFault) {
    const Broken &b = GetParam();
    try {
        if (b.format == Format::VCard)
            readVCards(b.file);
        else
            readContactsCsv(b.file);
        // Reached only when the reader returned normally. An exception of another type is not
        // caught below and fails the test through GoogleTest itself.
        FAIL() << "no error";
    } catch (const ContactsFileError &error) {
        EXPECT_EQ(error.line(), b.line);
        // Only a part is compared, so the wording around it may change; a mismatch prints the
        // whole reason.
        EXPECT_TRUE(error.reason().contains(QString::fromUtf8(b.reason))) << error.reason();
    }
}

INSTANTIATE_TEST_SUITE_P(ContactsFiles, ReadBroken, testing::ValuesIn(BrokenFiles),
                         [](const auto &p) { return std::string(p.param.name); });

// The first row is full of characters that vCard syntax uses itself, comma, semicolon and
// backslash, so it comes back whole only if writer and reader agree on the escapes. The row with
// nothing but a phone number must not gain a name on the way.
TEST(VCardWriting, ReadsBackUnchanged) {
    const QList<ContactRow> rows{
        contact({"Zoë", "O'Brien; Jr.", "1, Main St \\ Back", "Dún Laoghaire", "Co. Dublin",
                 "A96-X2Y3-Z", "+353 (0)1 234", "zoë@example.ie"}),
        // Long enough to fold, with multi-byte characters near every fold.
        contact({QString(40, QChar(u'é')), QString(60, QChar(u'€')), QString(100, QChar(u'a')),
                 "東京都", "", "", "", ""}),
        contact({"", "", "", "", "", "", "555-0100", ""}),
        contact({"Solo", "", "", "", "", "", "", ""}),
    };
    // In UTF-8 the 40 é take 80 bytes and the 60 € take 180, so both names are longer than the 75
    // octets of a line and have to be folded between characters of two and three bytes.
    const QByteArray file = writeVCards(rows);
    for (const QByteArray &line : file.split('\n')) {
        EXPECT_LE(line.size(), 76) << line.toStdString(); // 75 octets and the CR
        // Splitting at LF leaves the CR at the end of each piece and one empty piece after the
        // last line, which is why an empty piece is let through.
        EXPECT_TRUE(line.isEmpty() || line.endsWith('\r'));
        // Each line gets a fresh decoder, so no state carries over a fold. A character cut in two
        // would leave incomplete bytes before the CR, which decode to U+FFFD.
        const QString text = QStringDecoder(QStringDecoder::Utf8)(line);
        EXPECT_FALSE(text.contains(QChar::ReplacementCharacter)) << "a fold split a character";
    }
    EXPECT_EQ(readVCards(file), rows);
}

} // namespace
} // namespace tw
