// SPDX-License-Identifier: GPL-3.0-or-later
#include "src/contacts/ContactsCsv.h"

#include <QStringList>

#include <array>
#include <optional>
#include <vector>

namespace tw {

namespace {

// Reads CSV text into contacts in two stages: a parser cuts it into records, and the header record
// becomes lists of column numbers through which the later rows are read. readContactsCsv decodes
// the bytes, settles the separator, takes the first record that is not blank as the header and
// maps the others to ContactRow values. The parser carries its position and line count from record
// to record, so errors can name a line of the file. A fault is thrown and discards the rows read
// so far.
struct Record {
    int line = 0; // where the record begins
    QStringList fields;
};

// The columns that may hold each field, most wanted first, as normalized names (lower case,
// letters and digits only): the address book's own, then Outlook's, Thunderbird's and Google's.
using Aliases = std::vector<QLatin1StringView>;
const std::array<Aliases, ContactRow::Count> &fieldAliases() {
    using L = QLatin1StringView;
    // Entry f serves the ContactRow::Field with value f, so the lists must keep the enum's order;
    // swapping two would put values in the wrong fields without an error. An alias matches only if
    // written in normalized form.
    static const std::array<Aliases, ContactRow::Count> aliases{{
        {L("firstname"), L("givenname"), L("forename"), L("first")},
        {L("lastname"), L("familyname"), L("surname"), L("last")},
        {L("address"), L("street"), L("streetaddress"), L("homestreet"), L("homeaddress"),
         L("address1street"), L("businessstreet"), L("workaddress"), L("otherstreet")},
        {L("city"), L("town"), L("locality"), L("homecity"), L("address1city"), L("businesscity"),
         L("workcity"), L("othercity")},
        {L("stateprovince"), L("state"), L("province"), L("region"), L("homestate"),
         L("address1region"), L("businessstate"), L("workstate"), L("otherstate")},
        {L("zipcode"), L("zip"), L("postalcode"), L("postcode"), L("homepostalcode"),
         L("homezipcode"), L("address1postalcode"), L("businesspostalcode"), L("workzipcode"),
         L("otherpostalcode")},
        {L("phonenumber"), L("phone"), L("telephone"), L("mobilephone"), L("mobilenumber"),
         L("mobile"), L("cellphone"), L("homephone"), L("primaryphone"), L("phone1value"),
         L("businessphone"), L("workphone"), L("otherphone")},
        {L("emailaddress"), L("email"), L("mail"), L("primaryemail"), L("email1value"),
         L("emailaddress1"), L("secondemail"), L("email2address"), L("email2value")},
    }};
    return aliases;
}

const std::array<QLatin1StringView, 3> FullNameAliases{
    QLatin1StringView("name"), QLatin1StringView("fullname"), QLatin1StringView("displayname")};

// "E-mail 1 - Value" becomes "email1value", so case, spaces and punctuation do not matter in a
// match.
QString normalized(const QString &header) {
    QString name;
    for (const QChar c : header)
        if (c.isLetterOrNumber())
            name += c.toLower();
    return name;
}

// Counts the three candidates outside quotes, so a comma inside a quoted column name has no vote.
// Two semicolons against one comma give the semicolon. The comma wins its ties and is also the
// answer for a single column; the semicolon wins a tie with the tab.
QChar separatorOf(QStringView headerLine) {
    int commas = 0;
    int semicolons = 0;
    int tabs = 0;
    bool quoted = false;
    for (const QChar c : headerLine) {
        if (c == u'"')
            quoted = !quoted;
        else if (!quoted && c == u',')
            ++commas;
        else if (!quoted && c == u';')
            ++semicolons;
        else if (!quoted && c == u'\t')
            ++tabs;
    }
    if (semicolons > commas && semicolons >= tabs)
        return u';';
    if (tabs > commas && tabs > semicolons)
        return u'\t';
    return u',';
}

// Keeps only a view, so the text must outlive the parser. Each next() takes one record and leaves
// m_at at the start of the following one. Ask atEnd() first: at the end, next() would still return
// a record with one empty field.
class CsvParser {
public:
    CsvParser(QStringView text, QChar separator, int firstLine)
        : m_text(text), m_separator(separator), m_line(firstLine) {}

    bool atEnd() const { return m_at >= m_text.size(); }

    // Inside quotes, separators and line breaks are data; outside, they end the field or the
    // record. With the comma as separator, "a ""b""",c gives the two fields a "b" and c.
    Record next() {
        Record record{m_line, {}};
        QString field;
        bool quoted = false;
        int quoteLine = m_line;
        while (m_at < m_text.size()) {
            const QChar c = m_text[m_at++];
            if (quoted) {
                if (c == u'"') {
                    if (m_at < m_text.size() && m_text[m_at] == u'"') {
                        field += c;
                        ++m_at;
                    } else {
                        quoted = false;
                    }
                    continue;
                }
                // isLineEnd moves past the LF of a CR LF and counts the line, so it must be called
                // just once for a character. Here it also turns either form of break into a single
                // LF.
                if (isLineEnd(c))
                    field += u'\n';
                else
                    field += c;
                continue;
            }
            if (c == u'"' && field.isEmpty()) {
                quoted = true;
                // An unclosed quote swallows the rest of the text, so the line where it opened is
                // kept for the error.
                quoteLine = m_line;
            } else if (c == m_separator) {
                record.fields.append(field);
                field.clear();
            } else if (isLineEnd(c)) {
                record.fields.append(field);
                return record;
            } else {
                field += c; // a stray quote inside a plain field is just a character
            }
        }
        if (quoted)
            throw ContactsFileError(quoteLine,
                                    QStringLiteral("a quoted field begins here and is never "
                                                   "closed"));
        // Reached when the last record has no line end. After a final line end atEnd() is already
        // true, so no extra record appears.
        record.fields.append(field);
        return record;
    }

private:
    // Counts the line, taking CR LF as one line end.
    bool isLineEnd(QChar c) {
        if (c == u'\r' && m_at < m_text.size() && m_text[m_at] == u'\n')
            ++m_at;
        if (c != u'\r' && c != u'\n')
            return false;
        ++m_line;
        return true;
    }

    QStringView m_text;
    QChar m_separator;
    qsizetype m_at = 0;
    int m_line;
};

// A row of separators alone is blank too, and so is a record without fields.
bool isBlank(const Record &record) {
    for (const QString &field : record.fields)
        if (!field.trimmed().isEmpty())
            return false;
    return true;
}

struct Columns {
    std::array<std::vector<int>, ContactRow::Count> field; // candidate columns, most wanted first
    std::vector<int> fullName;
    bool any() const {
        if (!fullName.empty())
            return true;
        for (const std::vector<int> &candidates : field)
            if (!candidates.empty())
                return true;
        return false;
    }
};

// The aliases form the outer loop, so candidates are ordered by preference and not by position:
// the header "Work Phone,Mobile" gives the phone columns 1, then 0. Columns with the same name
// stay in file order.
Columns columnsOf(const QStringList &header) {
    QStringList names;
    for (const QString &h : header)
        names.append(normalized(h));
    Columns columns;
    for (int f = 0; f < ContactRow::Count; ++f)
        for (const QLatin1StringView alias : fieldAliases()[f])
            for (int i = 0; i < names.size(); ++i)
                if (names[i] == alias)
                    columns.field[f].push_back(i);
    for (const QLatin1StringView alias : FullNameAliases)
        for (int i = 0; i < names.size(); ++i)
            if (names[i] == alias)
                columns.fullName.push_back(i);
    return columns;
}

// The value is tested after cleaning, so a cell with only spaces gives way to the next candidate.
// A short row lacks its last columns, which then count as empty.
QString firstValue(const QStringList &fields, const std::vector<int> &candidates,
                   QStringView lineJoin) {
    for (const int column : candidates)
        if (column < fields.size())
            if (QString value = ContactText::oneLine(fields[column], lineJoin); !value.isEmpty())
                return value;
    return {};
}

} // namespace

QList<ContactRow> readContactsCsv(QByteArrayView file) {
    const QByteArray bytes = ContactText::toUtf8Bytes(file);
    // Without a charset of its own, CSV is UTF-8 or the Windows code page: decode() knows both.
    const QString text = ContactText::decode(bytes).value_or(QString());
    QStringView rest(text);
    int line = 1;

    // Excel's first line "sep=;" names the separator and is no row; "sep=" alone names none.
    std::optional<QChar> separator;
    if (rest.startsWith(u"sep=", Qt::CaseInsensitive)) {
        const qsizetype end = rest.indexOf(u'\n');
        QStringView first = end < 0 ? rest : rest.first(end);
        // The search stopped at the LF, so a CR may remain; with it "sep=;" would be six
        // characters long and fail the size test below.
        if (first.endsWith(u'\r'))
            first.chop(1);
        if (first.size() == 5)
            separator = first[4];
        rest = end < 0 ? QStringView() : rest.sliced(end + 1);
        // The parser does not see the removed line, so its count starts at 2 to match the file.
        ++line;
    }
    if (!separator) {
        const qsizetype end = rest.indexOf(u'\n');
        separator = separatorOf(end < 0 ? rest : rest.first(end));
    }

    CsvParser parser(rest, *separator, line);
    Record header;
    while (!parser.atEnd() && isBlank(header = parser.next())) {
    }
    // No record held any text; that gives an empty list and no error.
    if (isBlank(header))
        return {};
    const Columns columns = columnsOf(header.fields);
    if (!columns.any())
        throw ContactsFileError(header.line,
                                QStringLiteral("the header row names none of the address "
                                               "book's fields (such as First Name, Last Name, "
                                               "E-mail Address)"));

    QList<ContactRow> contacts;
    while (!parser.atEnd()) {
        const Record record = parser.next();
        if (isBlank(record))
            continue;
        // Extra columns are accepted while blank, as trailing separators leave them. Under a
        // header of three names, "a,b,c,," passes but "a,b,c,d" is refused, since a value without
        // a column name would otherwise be dropped silently.
        for (qsizetype i = header.fields.size(); i < record.fields.size(); ++i)
            if (!record.fields[i].trimmed().isEmpty())
                throw ContactsFileError(record.line,
                                        QStringLiteral("the row has values in %1 columns, but "
                                                       "the header row names only %2")
                                            .arg(record.fields.size())
                                            .arg(header.fields.size()));
        ContactRow row;
        for (int f = 0; f < ContactRow::Count; ++f)
            row.fields[f] =
                firstValue(record.fields, columns.field[f],
                           f == ContactRow::Address ? QStringView(u", ") : QStringView(u" "));
        // Decided row by row, and only when both names are empty, so a row with just a last name
        // keeps it even if a full-name column has more.
        if (row[ContactRow::FirstName].isEmpty() && row[ContactRow::LastName].isEmpty())
            ContactText::setFullName(row, firstValue(record.fields, columns.fullName, u" "));
        // A row whose only values stand in columns of no known meaning is still added, as an empty
        // contact.
        contacts.append(row);
    }
    return contacts;
}

} // namespace tw
