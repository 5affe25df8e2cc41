// SPDX-License-Identifier: GPL-3.0-or-later
#include "src/contacts/ContactText.h"

#include <QStringDecoder>
#include <QStringList>

namespace tw {

// Turns bytes and loose text from contacts files into the clean texts a ContactRow holds. A file's
// bytes go through toUtf8Bytes first, since decode without a charset does not look for UTF-16.
// Decoded values are then flattened by oneLine, and a lone full name is split by setFullName. The
// functions share no state.
bool ContactRow::isEmpty() const {
    for (const QString &field : fields)
        if (!field.isEmpty())
            return false;
    return true;
}

ContactsFileError::ContactsFileError(int line, const QString &reason)
    : std::runtime_error(QStringLiteral("line %1: %2").arg(line).arg(reason).toStdString()),
      m_line(line), m_reason(reason) {}

namespace ContactText {

namespace {

// Code page 1252 differs from Latin-1 only in 0x80 to 0x9F; the five unassigned bytes keep
// their Latin-1 control meaning.
constexpr char16_t Cp1252High[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

QString fromCp1252(QByteArrayView bytes) {
    QString text(bytes.size(), Qt::Uninitialized);
    QChar *out = text.data();
    for (const char c : bytes) {
        // A plain char may be signed; without the cast, bytes from 0x80 up could turn negative and
        // miss the table.
        const auto b = static_cast<unsigned char>(c);
        *out++ = (b >= 0x80 && b < 0xA0) ? QChar(Cp1252High[b - 0x80]) : QChar(b);
    }
    return text;
}

bool isValidUtf8(QByteArrayView bytes) {
    // Stateless makes a sequence cut off at the end count as an error, instead of being kept for a
    // later call.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = utf8(bytes);
    return !utf8.hasError();
}

} // namespace

QByteArray toUtf8Bytes(QByteArrayView file) {
    if (file.startsWith("\xEF\xBB\xBF"))
        return file.sliced(3).toByteArray();
    if (file.startsWith("\xFF\xFE") || file.startsWith("\xFE\xFF")) {
        QStringDecoder utf16(file.startsWith("\xFF\xFE") ? QStringDecoder::Utf16LE
                                                         : QStringDecoder::Utf16BE);
        const QString text = utf16(file.sliced(2));
        return text.toUtf8();
    }
    return file.toByteArray();
}

std::optional<QString> decode(QByteArrayView bytes, QByteArrayView charset) {
    const QByteArray name = charset.toByteArray().toLower();
    // The byte 0xE9 alone is not valid UTF-8, so it is read as code page 1252 and gives U+00E9.
    if (name.isEmpty())
        return isValidUtf8(bytes) ? QString::fromUtf8(bytes) : fromCp1252(bytes);
    if (name == "utf-8" || name == "utf8")
        return QString::fromUtf8(bytes);
    if (name == "us-ascii" || name == "ascii" || name == "iso-8859-1" || name == "latin1" ||
        name == "iso8859-1")
        return QString::fromLatin1(bytes);
    if (name == "windows-1252" || name == "cp1252")
        return fromCp1252(bytes);
    // Qt looks up the remaining names; one it does not know gives an invalid decoder.
    QStringDecoder other(name.constData());
    if (!other.isValid())
        return std::nullopt;
    return QString(other(bytes));
}

QString oneLine(QStringView text, QStringView separator) {
    QStringList lines;
    QString current;
    // Dropping blank lines also hides that CR LF ends a line twice: "A", CR LF, "B" with the
    // separator ", " gives "A, B".
    const auto endLine = [&] {
        const QString line = current.trimmed();
        if (!line.isEmpty())
            lines.append(line);
        current.clear();
    };
    for (const QChar c : text) {
        if (c == u'\r' || c == u'\n' || c == QChar::LineSeparator ||
            c == QChar::ParagraphSeparator) {
            endLine();
            continue;
        }
        current += (c.category() == QChar::Other_Control) ? QChar(u' ') : c;
    }
    // The last line usually has no break after it and would be lost without this call.
    endLine();
    return lines.join(separator);
}

void setFullName(ContactRow &row, const QString &fullName) {
    const QString full = fullName.trimmed();
    // The trim above keeps a trailing space from being taken as the split, which would leave the
    // last name empty.
    const qsizetype space = full.lastIndexOf(u' ');
    row[ContactRow::FirstName] = space < 0 ? full : full.first(space).trimmed();
    row[ContactRow::LastName] = space < 0 ? QString() : full.sliced(space + 1);
}

} // namespace ContactText
} // namespace tw
