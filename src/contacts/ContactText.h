// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// What the contacts files (vCard, CSV) share on their way into and out of the address book: a
// contact as the address book's eight texts, the error a broken file gives, and the decoding of
// the bytes other programs write (byte-order marks, UTF-16, character sets named by old vCards,
// and the Windows code page of files that name none).

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringView>

#include <array>
#include <optional>
#include <stdexcept>

namespace tw {

// The texts of one contact in the order of DataTables::ContactsFields.
struct ContactRow {
    enum Field { FirstName, LastName, Address, City, StateProvince, ZipCode, Phone, Email, Count };
    std::array<QString, Count> fields;

    QString &operator[](Field f) { return fields[f]; }
    const QString &operator[](Field f) const { return fields[f]; }
    bool isEmpty() const;
    bool operator==(const ContactRow &) const = default;
};

// A file that cannot be read as a whole, at a line (counted from 1) that a person can look at.
class ContactsFileError : public std::runtime_error {
public:
    ContactsFileError(int line, const QString &reason);
    int line() const { return m_line; }
    const QString &reason() const { return m_reason; }

private:
    int m_line;
    QString m_reason;
};

namespace ContactText {

// The file's bytes as UTF-8: a UTF-8 byte-order mark is dropped, UTF-16 with a byte-order mark
// is converted; anything else is given as it is (vCard properties may name their own charset).
QByteArray toUtf8Bytes(QByteArrayView file);

// Bytes in a named character set (empty: UTF-8 when they are valid UTF-8, otherwise the Windows
// code page 1252, which every old export without a charset uses on the machines that wrote
// it). Nothing for a character set this program does not know.
std::optional<QString> decode(QByteArrayView bytes, QByteArrayView charset = {});

// One line of the address book's text fields: line breaks become separator, tabs and other
// control characters become spaces, and the ends are trimmed.
QString oneLine(QStringView text, QStringView separator = u" ");

// Sets the first and last name from a full name given as one text ("Ann Marie Lee"): the last
// word is the last name, the words before it the first name; one word is a first name.
void setFullName(ContactRow &row, const QString &fullName);

} // namespace ContactText
} // namespace tw
