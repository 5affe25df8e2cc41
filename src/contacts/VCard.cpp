// SPDX-License-Identifier: GPL-3.0-or-later
#include "src/contacts/VCard.h"

#include <QHash>
#include <QStringList>

#include <optional>
#include <utility>
#include <vector>

namespace tw {

namespace {

constexpr int FoldOctets = 75;

// ---- lines ----

struct PhysicalLine {
    QByteArrayView text;
    int number;
};

// Lines end with CR LF, LF or CR alone: files pass through programs that change them.
std::vector<PhysicalLine> splitLines(QByteArrayView data) {
    std::vector<PhysicalLine> lines;
    qsizetype start = 0;
    int number = 1;
    for (qsizetype i = 0; i < data.size(); ++i) {
        if (data[i] != '\r' && data[i] != '\n')
            continue;
        lines.push_back({data.sliced(start, i - start), number++});
        if (data[i] == '\r' && i + 1 < data.size() && data[i + 1] == '\n')
            ++i;
        start = i + 1;
    }
    if (start < data.size())
        lines.push_back({data.sliced(start), number});
    return lines;
}

bool isBlank(QByteArrayView line) {
    return line.trimmed().isEmpty();
}

bool isFoldContinuation(QByteArrayView line) {
    return !line.isEmpty() && (line[0] == ' ' || line[0] == '\t');
}

bool equalsIgnoringCase(QByteArrayView a, QByteArrayView b) {
    return a.size() == b.size() && a.compare(b, Qt::CaseInsensitive) == 0;
}

QString shown(QByteArrayView line) {
    constexpr qsizetype Longest = 40;
    const QString text = QString::fromUtf8(line.first(std::min(line.size(), Longest)));
    return u'"' + text + (line.size() > Longest ? QStringLiteral("...\"") : QStringLiteral("\""));
}

// ---- properties ----

struct Parameter {
    QByteArray name; // upper case; a bare 2.1 parameter is named by what it is
    QByteArray value;
};

struct Property {
    int line = 0;
    QByteArray name; // upper case, without its group
    std::vector<Parameter> parameters;
    QByteArray value;

    QByteArray parameter(QByteArrayView wanted) const {
        for (const Parameter &p : parameters)
            if (p.name == wanted)
                return p.value;
        return {};
    }
    bool hasType(QByteArrayView type) const {
        for (const Parameter &p : parameters)
            if (p.name == "TYPE")
                for (const QByteArray &t : p.value.split(','))
                    if (equalsIgnoringCase(t.trimmed(), type))
                        return true;
        return false;
    }
    // Lower is preferred: a 4.0 PREF=n gives n, TYPE=PREF 1, nothing 101.
    int preference() const {
        bool numeric = false;
        const int pref = parameter("PREF").toInt(&numeric);
        if (numeric)
            return pref;
        return hasType("PREF") ? 1 : 101;
    }
};

bool isNameCharacter(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '_';
}

// The position of the first c outside double quotes, or -1.
qsizetype indexOutsideQuotes(QByteArrayView text, char c, qsizetype from = 0) {
    bool quoted = false;
    for (qsizetype i = from; i < text.size(); ++i) {
        if (text[i] == '"')
            quoted = !quoted;
        else if (text[i] == c && !quoted)
            return i;
    }
    return -1;
}

QByteArray unquoted(QByteArrayView value) {
    QByteArray text = value.toByteArray();
    text.replace('"', QByteArray());
    return text;
}

Parameter parseParameter(QByteArrayView text) {
    const qsizetype equals = indexOutsideQuotes(text, '=');
    if (equals >= 0)
        return {text.first(equals).trimmed().toByteArray().toUpper(),
                unquoted(text.sliced(equals + 1).trimmed())};
    // vCard 2.1 names encodings and types bare: "TEL;HOME;PREF:", "N;QUOTED-PRINTABLE:".
    const QByteArray bare = text.trimmed().toByteArray().toUpper();
    if (bare == "QUOTED-PRINTABLE" || bare == "BASE64" || bare == "8BIT" || bare == "7BIT")
        return {"ENCODING", bare};
    return {"TYPE", bare};
}

Property parseProperty(QByteArrayView line, int number) {
    const qsizetype colon = indexOutsideQuotes(line, ':');
    const auto notProperty = [&] {
        return ContactsFileError(number,
                                 shown(line) + QStringLiteral(" is not a vCard property line"));
    };
    if (colon <= 0)
        throw notProperty();
    const QByteArrayView head = line.first(colon);
    Property property;
    property.line = number;
    property.value = line.sliced(colon + 1).toByteArray();

    qsizetype end = indexOutsideQuotes(head, ';');
    QByteArrayView name = head.first(end < 0 ? head.size() : end).trimmed();
    // "item1.TEL": Apple groups a property with its label; the group does not matter here.
    if (const qsizetype dot = name.lastIndexOf('.'); dot >= 0)
        name = name.sliced(dot + 1);
    if (name.isEmpty())
        throw notProperty();
    for (const char c : name)
        if (!isNameCharacter(c))
            throw notProperty();
    property.name = name.toByteArray().toUpper();

    while (end >= 0) {
        const qsizetype next = indexOutsideQuotes(head, ';', end + 1);
        const QByteArrayView text = head.sliced(end + 1, (next < 0 ? head.size() : next) - end - 1);
        if (!text.trimmed().isEmpty())
            property.parameters.push_back(parseParameter(text));
        end = next;
    }
    return property;
}

// Whether the line's parameters name the encoding.
bool isEncoded(QByteArrayView line, QByteArrayView encoding) {
    const qsizetype colon = indexOutsideQuotes(line, ':');
    return colon > 0 && line.first(colon).toByteArray().toUpper().contains(encoding);
}

// ---- values ----

int hexDigit(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

// "=XX" is a byte; an "=" that starts no such pair is kept as it is.
QByteArray decodeQuotedPrintable(QByteArrayView text) {
    QByteArray bytes;
    bytes.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] == '=' && i + 2 < text.size() && hexDigit(text[i + 1]) >= 0 &&
            hexDigit(text[i + 2]) >= 0) {
            bytes += char(hexDigit(text[i + 1]) * 16 + hexDigit(text[i + 2]));
            i += 2;
        } else {
            bytes += text[i];
        }
    }
    return bytes;
}

QString decodedValue(const Property &property) {
    QByteArray bytes = property.value;
    const QByteArray encoding = property.parameter("ENCODING").toUpper();
    if (encoding == "QUOTED-PRINTABLE")
        bytes = decodeQuotedPrintable(bytes);
    else if (encoding == "B" || encoding == "BASE64")
        bytes = QByteArray::fromBase64(bytes);
    const QByteArray charset = property.parameter("CHARSET");
    std::optional<QString> text = ContactText::decode(bytes, charset);
    if (!text)
        throw ContactsFileError(property.line,
                                QStringLiteral("the character set \"%1\" is not known")
                                    .arg(QString::fromLatin1(charset)));
    return *text;
}

// Splits at separator where no backslash escapes it; escapes stay for unescape().
QStringList splitUnescaped(const QString &text, QChar separator) {
    QStringList parts;
    QString part;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] == u'\\' && i + 1 < text.size()) {
            part += text[i];
            part += text[++i];
        } else if (text[i] == separator) {
            parts.append(part);
            part.clear();
        } else {
            part += text[i];
        }
    }
    parts.append(part);
    return parts;
}

QString unescape(const QString &text) {
    QString plain;
    plain.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] != u'\\' || i + 1 == text.size()) {
            plain += text[i];
            continue;
        }
        const QChar next = text[++i];
        if (next == u'n' || next == u'N')
            plain += u'\n';
        else if (next == u'\\' || next == u',' || next == u';' || next == u':')
            plain += next;
        else
            plain += QStringView(text).sliced(i - 1, 2); // not an escape: kept as written
    }
    return plain;
}

// A structured value's components; the values listed within a component are joined.
QStringList components(const QString &value, QStringView listJoin) {
    QStringList parts;
    for (const QString &component : splitUnescaped(value, u';')) {
        QStringList values;
        for (const QString &v : splitUnescaped(component, u','))
            if (const QString text = unescape(v).trimmed(); !text.isEmpty())
                values.append(text);
        parts.append(values.join(listJoin));
    }
    return parts;
}

QString component(const QStringList &parts, int index) {
    return index < parts.size() ? parts[index] : QString();
}

// ---- cards ----

class CardReader {
public:
    void add(Property property) {
        if (property.name == "VERSION") {
            const QByteArray version = property.value.trimmed();
            if (version != "2.1" && version != "3.0" && version != "4.0")
                throw ContactsFileError(
                    property.line,
                    QStringLiteral("vCard version \"%1\" is not supported (2.1, 3.0 and 4.0 are)")
                        .arg(QString::fromUtf8(version)));
            return;
        }
        if (property.name == "N" || property.name == "FN" || property.name == "ORG") {
            if (!m_properties.contains(property.name))
                m_properties.insert(property.name, m_kept.size());
            m_kept.push_back(std::move(property));
            return;
        }
        if (property.name == "ADR" || property.name == "TEL" || property.name == "EMAIL") {
            const auto found = m_properties.constFind(property.name);
            if (found == m_properties.cend()) {
                m_properties.insert(property.name, m_kept.size());
                m_kept.push_back(std::move(property));
            } else if (property.preference() < m_kept[found.value()].preference()) {
                m_kept[found.value()] = std::move(property);
            }
        }
    }

    ContactRow contact() const {
        ContactRow row;
        if (const Property *n = find("N")) {
            const QStringList parts = components(decodedValue(*n), u" ");
            row[ContactRow::LastName] = ContactText::oneLine(component(parts, 0));
            row[ContactRow::FirstName] = ContactText::oneLine(component(parts, 1));
        }
        if (row[ContactRow::FirstName].isEmpty() && row[ContactRow::LastName].isEmpty()) {
            if (const Property *fn = find("FN"))
                ContactText::setFullName(row, ContactText::oneLine(unescape(decodedValue(*fn))));
        }
        if (row[ContactRow::FirstName].isEmpty() && row[ContactRow::LastName].isEmpty())
            if (const Property *org = find("ORG"))
                row[ContactRow::FirstName] =
                    ContactText::oneLine(components(decodedValue(*org), u", ").join(u' '));
        if (const Property *adr = find("ADR")) {
            const QStringList parts = components(decodedValue(*adr), u", ");
            QStringList street;
            for (int i = 0; i < 3; ++i)
                if (const QString line = ContactText::oneLine(component(parts, i), u", ");
                    !line.isEmpty())
                    street.append(line);
            row[ContactRow::Address] = street.join(QStringLiteral(", "));
            row[ContactRow::City] = ContactText::oneLine(component(parts, 3));
            row[ContactRow::StateProvince] = ContactText::oneLine(component(parts, 4));
            row[ContactRow::ZipCode] = ContactText::oneLine(component(parts, 5));
        }
        if (const Property *tel = find("TEL")) {
            QString phone = ContactText::oneLine(unescape(decodedValue(*tel)));
            if (phone.startsWith(QStringLiteral("tel:"), Qt::CaseInsensitive))
                phone = phone.sliced(4);
            row[ContactRow::Phone] = phone;
        }
        if (const Property *email = find("EMAIL")) {
            QString address = ContactText::oneLine(unescape(decodedValue(*email)));
            if (address.startsWith(QStringLiteral("mailto:"), Qt::CaseInsensitive))
                address = address.sliced(7);
            row[ContactRow::Email] = address;
        }
        return row;
    }

private:
    const Property *find(const QByteArray &name) const {
        const auto found = m_properties.constFind(name);
        return found == m_properties.cend() ? nullptr : &m_kept[found.value()];
    }

    std::vector<Property> m_kept;
    QHash<QByteArray, std::size_t> m_properties; // name: the one of m_kept that counts
};

// ---- writing ----

QByteArray escaped(const QString &text) {
    QString out;
    out.reserve(text.size());
    for (const QChar c : text) {
        if (c == u'\\' || c == u',' || c == u';')
            out += u'\\';
        if (c == u'\n') {
            out += QStringLiteral("\\n");
            continue;
        }
        if (c == u'\r')
            continue;
        out += c;
    }
    return out.toUtf8();
}

// A content line folded at FoldOctets octets, never inside a UTF-8 sequence.
void appendFolded(QByteArray &out, const QByteArray &line) {
    qsizetype start = 0;
    qsizetype room = FoldOctets;
    while (line.size() - start > room) {
        qsizetype cut = start + room;
        while (cut > start && (static_cast<unsigned char>(line[cut]) & 0xC0) == 0x80)
            --cut;
        out += line.sliced(start, cut - start);
        out += "\r\n ";
        start = cut;
        room = FoldOctets - 1; // the leading space counts
    }
    out += line.sliced(start);
    out += "\r\n";
}

} // namespace

bool looksLikeVCard(QByteArrayView file) {
    const QByteArray text = ContactText::toUtf8Bytes(file);
    for (const PhysicalLine &line : splitLines(text))
        if (!isBlank(line.text))
            return equalsIgnoringCase(line.text.trimmed(), "BEGIN:VCARD");
    return false;
}

QList<ContactRow> readVCards(QByteArrayView file) {
    const QByteArray text = ContactText::toUtf8Bytes(file);
    const std::vector<PhysicalLine> lines = splitLines(text);
    QList<ContactRow> contacts;
    std::optional<CardReader> card;
    int cardLine = 0;
    int depth = 0; // cards inside a card (vCard 2.1 AGENT) are passed over
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const int number = lines[i].number;
        QByteArray logical = lines[i].text.toByteArray();
        const auto unfold = [&] {
            while (i + 1 < lines.size() && isFoldContinuation(lines[i + 1].text))
                logical += lines[++i].text.sliced(1);
        };
        unfold();
        // A quoted-printable value that ends in "=" goes on in the next line (2.1 soft break).
        if (isEncoded(logical, "QUOTED-PRINTABLE")) {
            while (logical.endsWith('=') && i + 1 < lines.size() &&
                   !equalsIgnoringCase(lines[i + 1].text.trimmed(), "END:VCARD")) {
                logical.chop(1);
                logical += lines[++i].text.trimmed();
                unfold();
            }
        }
        // Some 2.1 writers put BASE64 data (a photo) on lines of its own, not indented, up to a
        // blank line; base64 has no colon, so no property line is taken for data.
        if (isEncoded(logical, "BASE64")) {
            while (i + 1 < lines.size() && !isBlank(lines[i + 1].text) &&
                   !lines[i + 1].text.contains(':'))
                logical += lines[++i].text.trimmed();
        }
        if (isBlank(logical))
            continue;
        const QByteArrayView trimmed = QByteArrayView(logical).trimmed();
        if (equalsIgnoringCase(trimmed, "BEGIN:VCARD")) {
            if (card) {
                ++depth;
            } else {
                card.emplace();
                cardLine = number;
            }
            continue;
        }
        if (!card)
            throw ContactsFileError(
                number, QStringLiteral("expected BEGIN:VCARD, found %1").arg(shown(trimmed)));
        if (equalsIgnoringCase(trimmed, "END:VCARD")) {
            if (depth > 0) {
                --depth;
                continue;
            }
            contacts.append(card->contact());
            card.reset();
            continue;
        }
        Property property = parseProperty(logical, number);
        if (depth == 0)
            card->add(std::move(property));
    }
    if (card)
        throw ContactsFileError(cardLine,
                                QStringLiteral("the card that begins here has no END:VCARD"));
    return contacts;
}

QByteArray writeVCards(const QList<ContactRow> &contacts) {
    QByteArray out;
    for (const ContactRow &c : contacts) {
        out += "BEGIN:VCARD\r\nVERSION:3.0\r\n";
        appendFolded(out, "N:" + escaped(c[ContactRow::LastName]) + ';' +
                              escaped(c[ContactRow::FirstName]) + ";;;");
        const QString full = (c[ContactRow::FirstName] + u' ' + c[ContactRow::LastName]).trimmed();
        appendFolded(out, "FN:" + escaped(full));
        if (!c[ContactRow::Address].isEmpty() || !c[ContactRow::City].isEmpty() ||
            !c[ContactRow::StateProvince].isEmpty() || !c[ContactRow::ZipCode].isEmpty())
            appendFolded(out, "ADR:;;" + escaped(c[ContactRow::Address]) + ';' +
                                  escaped(c[ContactRow::City]) + ';' +
                                  escaped(c[ContactRow::StateProvince]) + ';' +
                                  escaped(c[ContactRow::ZipCode]) + ';');
        if (!c[ContactRow::Phone].isEmpty())
            appendFolded(out, "TEL:" + escaped(c[ContactRow::Phone]));
        if (!c[ContactRow::Email].isEmpty())
            appendFolded(out, "EMAIL;TYPE=INTERNET:" + escaped(c[ContactRow::Email]));
        out += "END:VCARD\r\n";
    }
    return out;
}

} // namespace tw
