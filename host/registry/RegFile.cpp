// SPDX-License-Identifier: GPL-3.0-or-later
#include "host/registry/RegFile.h"

#include "src/platform/RegistryApi.h"

#include <QStringDecoder>
#include <QtEndian>
#include <algorithm>
#include <vector>

namespace tw {

namespace {

constexpr QStringView Version5Header = u"Windows Registry Editor Version 5.00";
constexpr QStringView Version4Header = u"REGEDIT4";
constexpr qsizetype WrapColumn = 77; // hex lines stay within 80 columns, as the editor's do

std::optional<QString> decodeUtf8Strictly(QByteArrayView bytes) {
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = decoder.decode(bytes);
    if (decoder.hasError())
        return std::nullopt;
    return text;
}

// 8-bit text from an old export: UTF-8 when it is that, otherwise Latin-1.
QString decode8Bit(QByteArrayView bytes) {
    if (auto text = decodeUtf8Strictly(bytes))
        return *text;
    return QString::fromLatin1(bytes.data(), bytes.size());
}

QString fromUtf16Be(QByteArrayView bytes) {
    QString text(bytes.size() / 2, Qt::Uninitialized);
    for (qsizetype i = 0; i < text.size(); ++i)
        text[i] = QChar(qFromBigEndian<char16_t>(bytes.data() + 2 * i));
    return text;
}

std::optional<QString> decodeFile(QByteArrayView bytes) {
    if (bytes.startsWith("\xFF\xFE")) {
        if (bytes.size() % 2)
            return std::nullopt;
        return RegFile::fromUtf16Le(bytes.sliced(2));
    }
    if (bytes.startsWith("\xFE\xFF")) {
        if (bytes.size() % 2)
            return std::nullopt;
        return fromUtf16Be(bytes.sliced(2));
    }
    if (bytes.startsWith("\xEF\xBB\xBF"))
        return decodeUtf8Strictly(bytes.sliced(3));
    return decode8Bit(bytes);
}

QList<QStringView> splitLines(QStringView text) {
    QList<QStringView> lines;
    qsizetype start = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] != u'\r' && text[i] != u'\n')
            continue;
        lines.append(text.sliced(start, i - start));
        if (text[i] == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n')
            ++i;
        start = i + 1;
    }
    if (start < text.size())
        lines.append(text.sliced(start));
    return lines;
}

bool isHexDigits(QStringView text, qsizetype maxDigits) {
    return !text.isEmpty() && text.size() <= maxDigits &&
           std::all_of(text.begin(), text.end(), [](QChar c) {
               return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') ||
                      (c >= u'A' && c <= u'F');
           });
}

// A quoted text starting at text[pos] == '"', with \\ and \" escaped; pos ends after the
// closing quote. Any other backslash stands for itself, as the editor reads it.
std::optional<QString> readQuoted(QStringView text, qsizetype &pos) {
    QString out;
    ++pos;
    while (pos < text.size()) {
        const QChar c = text[pos++];
        if (c == u'"')
            return out;
        if (c == u'\\' && pos < text.size() && (text[pos] == u'\\' || text[pos] == u'"'))
            out += text[pos++];
        else
            out += c;
    }
    return std::nullopt;
}

QString quoted(QStringView text) {
    QString out;
    out.reserve(text.size() + 2);
    out += u'"';
    for (QChar c : text) {
        if (c == u'\\' || c == u'"')
            out += u'\\';
        out += c;
    }
    out += u'"';
    return out;
}

void skipSpaces(QStringView text, qsizetype &pos) {
    while (pos < text.size() && text[pos].isSpace())
        ++pos;
}

bool isStringType(std::uint32_t type) {
    return type == REG_SZ || type == REG_EXPAND_SZ || type == REG_MULTI_SZ;
}

class Parser {
public:
    explicit Parser(QStringView text) : m_lines(splitLines(text)) {}

    RegParseResult run() {
        RegParseResult result;
        bool headerSeen = false;
        for (m_index = 0; m_index < m_lines.size(); ++m_index) {
            const QStringView line = m_lines[m_index].trimmed();
            if (line.isEmpty())
                continue;
            bool ok = true;
            if (!headerSeen) {
                m_version4 = line == Version4Header;
                ok = m_version4 || line == Version5Header;
                if (!ok)
                    m_error = QStringLiteral("not a registry file (no editor header)");
                headerSeen = true;
            } else if (line.startsWith(u';')) {
                continue;
            } else if (line.startsWith(u'[')) {
                ok = keyLine(line);
            } else if (line.startsWith(u'"') || line.startsWith(u'@')) {
                ok = valueLine(line);
            } else {
                ok = fail(QStringLiteral("neither a key nor a value"));
            }
            if (!ok) {
                result.errorLine = static_cast<int>(m_index) + 1;
                result.error = m_error;
                return result;
            }
        }
        result.top = std::move(m_top);
        return result;
    }

private:
    bool fail(const QString &message) {
        m_error = message;
        return false;
    }

    bool keyLine(QStringView line) {
        if (!line.endsWith(u']'))
            return fail(QStringLiteral("key line without closing ']'"));
        QStringView inner = line.sliced(1, line.size() - 2);
        const bool removal = inner.startsWith(u'-');
        if (removal)
            inner = inner.sliced(1);
        if (inner.count(u'\\') >= RegKey::MaxDepth)
            return fail(QStringLiteral("key path deeper than %1 levels").arg(RegKey::MaxDepth));
        const std::optional<QStringList> path = RegKey::splitPath(inner);
        if (!path || path->isEmpty())
            return fail(QStringLiteral("malformed key path"));
        if (removal) {
            if (RegKey *parent = m_top.find(path->mid(0, path->size() - 1)))
                parent->removeChild(path->last());
            m_key = nullptr;
        } else {
            m_key = &m_top.ensurePath(*path);
        }
        m_keySeen = true;
        return true;
    }

    bool valueLine(QStringView line) {
        if (!m_keySeen)
            return fail(QStringLiteral("value before any key"));
        qsizetype pos = 0;
        QString name;
        if (line[0] == u'@') {
            pos = 1;
        } else {
            std::optional<QString> quotedName = readQuoted(line, pos);
            if (!quotedName)
                return fail(QStringLiteral("value name without closing quote"));
            name = *quotedName;
        }
        if (!RegKey::isValidValueName(name))
            return fail(QStringLiteral("malformed value name"));
        skipSpaces(line, pos);
        if (pos >= line.size() || line[pos] != u'=')
            return fail(QStringLiteral("'=' missing after the value name"));
        ++pos;
        skipSpaces(line, pos);
        const QStringView data = line.sliced(pos);

        std::uint32_t type = REG_SZ;
        QByteArray bytes;
        if (data == u"-") {
            // A removal; values after a removed key belong to nothing and are passed over.
            if (m_key)
                m_key->removeValue(name);
            return true;
        }
        if (data.startsWith(u'"')) {
            qsizetype end = 0;
            const std::optional<QString> text = readQuoted(data, end);
            if (!text)
                return fail(QStringLiteral("text without closing quote"));
            if (!data.sliced(end).trimmed().isEmpty())
                return fail(QStringLiteral("characters after the closing quote"));
            bytes = RegFile::toUtf16Le(*text);
            bytes.append(2, '\0');
        } else if (data.startsWith(u"dword:", Qt::CaseInsensitive)) {
            const QStringView digits = data.sliced(6).trimmed();
            if (!isHexDigits(digits, 8))
                return fail(QStringLiteral("malformed dword"));
            type = REG_DWORD;
            bytes.resize(4);
            qToLittleEndian<quint32>(digits.toUInt(nullptr, 16), bytes.data());
        } else if (data.startsWith(u"hex", Qt::CaseInsensitive)) {
            if (!hexData(data, type, bytes))
                return false;
        } else {
            return fail(QStringLiteral("unknown kind of value data"));
        }
        if (m_key)
            m_key->setValue(name, type, std::move(bytes));
        return true;
    }

    // hex:..., or hex(N):... for type N, with '\' continuing the list on the next line.
    bool hexData(QStringView data, std::uint32_t &type, QByteArray &bytes) {
        qsizetype pos = 3;
        type = REG_BINARY;
        if (pos < data.size() && data[pos] == u'(') {
            const qsizetype close = data.indexOf(u')', pos);
            if (close < 0 || !isHexDigits(data.sliced(pos + 1, close - pos - 1), 8))
                return fail(QStringLiteral("malformed hex type"));
            type = data.sliced(pos + 1, close - pos - 1).toUInt(nullptr, 16);
            pos = close + 1;
        }
        if (pos >= data.size() || data[pos] != u':')
            return fail(QStringLiteral("':' missing after hex"));
        QString list = data.sliced(pos + 1).trimmed().toString();
        while (list.endsWith(u'\\')) {
            list.chop(1);
            if (m_index + 1 >= m_lines.size())
                return fail(QStringLiteral("hex data continued past the end of the file"));
            list += m_lines[++m_index].trimmed();
        }
        if (!list.trimmed().isEmpty()) {
            for (QStringView item : QStringView(list).split(u',')) {
                item = item.trimmed();
                if (!isHexDigits(item, 2))
                    return fail(QStringLiteral("malformed hex byte"));
                bytes.append(static_cast<char>(item.toUInt(nullptr, 16)));
            }
        }
        // Old exports hold their strings' bytes in 8-bit text.
        if (m_version4 && isStringType(type))
            bytes = RegFile::toUtf16Le(decode8Bit(bytes));
        return true;
    }

    QList<QStringView> m_lines;
    qsizetype m_index = 0;
    RegKey m_top;
    RegKey *m_key = nullptr;
    bool m_keySeen = false;
    bool m_version4 = false;
    QString m_error;
};

// The text a string value holds when the quoted form carries it exactly.
std::optional<QString> plainText(const QByteArray &data) {
    if (data.size() % 2)
        return std::nullopt;
    QString text = RegFile::fromUtf16Le(data);
    if (text.endsWith(QChar(u'\0')))
        text.chop(1);
    if (std::any_of(text.begin(), text.end(),
                    [](QChar c) { return c == u'\0' || c == u'\r' || c == u'\n'; }))
        return std::nullopt;
    if (QString::fromUtf8(text.toUtf8()) != text)
        return std::nullopt;
    return text;
}

QString hexLine(const QString &prefix, const QByteArray &data) {
    QString out;
    QString line = prefix;
    bool byteOnLine = false;
    for (qsizetype i = 0; i < data.size(); ++i) {
        QString piece = QStringLiteral("%1").arg(static_cast<quint8>(data[i]), 2, 16, QChar(u'0'));
        if (i + 1 < data.size())
            piece += u',';
        if (byteOnLine && line.size() + piece.size() > WrapColumn) {
            out += line + QStringLiteral("\\\n");
            line = QStringLiteral("  ");
        }
        line += piece;
        byteOnLine = true;
    }
    return out + line;
}

QString valueLine(const RegValue &value) {
    const QString name = value.name.isEmpty() ? QStringLiteral("@") : quoted(value.name);
    if (value.type == REG_SZ) {
        if (const std::optional<QString> text = plainText(value.data))
            return name + u'=' + quoted(*text);
    }
    if (value.type == REG_DWORD && value.data.size() == 4)
        return name + QStringLiteral("=dword:%1")
                          .arg(qFromLittleEndian<quint32>(value.data.data()), 8, 16, QChar(u'0'));
    const QString kind = value.type == REG_BINARY
                             ? QStringLiteral("hex:")
                             : QStringLiteral("hex(%1):").arg(value.type, 0, 16);
    return hexLine(name + u'=' + kind, value.data);
}

// Each key, then its sub-keys depth first, as the editor exports them. The walk keeps its own
// stack of keys still to write.
void writeTree(QString &out, const RegKey &root) {
    struct Pending {
        const RegKey *key;
        QString path;
    };
    std::vector<Pending> pending{{&root, root.name()}};
    while (!pending.empty()) {
        const Pending next = std::move(pending.back());
        pending.pop_back();
        const RegKey &key = *next.key;
        // A root with sub-keys is implied by their paths; an empty one must be written or it
        // would be lost on the way back.
        if (next.key != &root || !key.values().empty() || key.children().empty()) {
            out += QStringLiteral("\n[") + next.path + QStringLiteral("]\n");
            for (const RegValue &value : key.values())
                out += valueLine(value) + u'\n';
        }
        const auto &children = key.children();
        for (auto child = children.rbegin(); child != children.rend(); ++child)
            pending.push_back({child->get(), next.path + u'\\' + (*child)->name()});
    }
}

} // namespace

RegParseResult RegFile::parse(QByteArrayView bytes) {
    const std::optional<QString> text = decodeFile(bytes);
    if (!text) {
        RegParseResult result;
        result.errorLine = 1;
        result.error = QStringLiteral("text encoding not readable");
        return result;
    }
    return Parser(*text).run();
}

QByteArray RegFile::serialize(const RegKey &top) {
    QString out = Version5Header.toString() + u'\n';
    for (const auto &root : top.children())
        writeTree(out, *root);
    return out.toUtf8();
}

QByteArray RegFile::toUtf16Le(QStringView text) {
    QByteArray bytes(text.size() * 2, Qt::Uninitialized);
    for (qsizetype i = 0; i < text.size(); ++i)
        qToLittleEndian<char16_t>(text[i].unicode(), bytes.data() + 2 * i);
    return bytes;
}

QString RegFile::fromUtf16Le(QByteArrayView bytes) {
    QString text(bytes.size() / 2, Qt::Uninitialized);
    for (qsizetype i = 0; i < text.size(); ++i)
        text[i] = QChar(qFromLittleEndian<char16_t>(bytes.data() + 2 * i));
    return text;
}

} // namespace tw
