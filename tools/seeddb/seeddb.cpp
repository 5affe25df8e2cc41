// SPDX-License-Identifier: GPL-3.0-or-later
// Makes one of the delivered table files from its text source.
//   seeddb <source.tsv> <output.mdb>
// The output's file name picks the table (Contacts.mdb, Applications.mdb, tips.mdb). The source
// is tab-separated UTF-8: a first line naming the table's fields, exactly and in order, then one
// line per row. In a field, \t, \n and \\ stand for a tab, a line break and a backslash; an
// empty field has no value. Lines starting with # and empty lines are skipped.
#include "host/records/TableFileWriter.h"
#include "src/platform/DataTables.h"
#include "src/platform/Failure.h"

#include <QFile>
#include <QFileInfo>
#include <QString>
#include <QStringList>
#include <cstdio>
#include <optional>

namespace {

using namespace tw;

struct SourceError {
    QString text;
};

QString unescape(const QString &field, int line) {
    QString out;
    out.reserve(field.size());
    for (qsizetype i = 0; i < field.size(); ++i) {
        if (field[i] != QLatin1Char('\\')) {
            out.append(field[i]);
            continue;
        }
        const QChar next = i + 1 < field.size() ? field[i + 1] : QChar();
        if (next == QLatin1Char('t'))
            out.append(QLatin1Char('\t'));
        else if (next == QLatin1Char('n'))
            out.append(QLatin1Char('\n'));
        else if (next == QLatin1Char('\\'))
            out.append(QLatin1Char('\\'));
        else
            throw SourceError{QStringLiteral("line %1: a backslash must be followed by t, n or "
                                             "another backslash")
                                  .arg(line)};
        ++i;
    }
    return out;
}

const DataTables::TableDefinition *tableFor(const QString &output) {
    const QString name = QFileInfo(output).fileName();
    for (const DataTables::TableDefinition &table : DataTables::Tables)
        if (name == table.file)
            return &table;
    return nullptr;
}

QList<TableRow> readSource(const QString &path, const DataTables::TableDefinition &table) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw SourceError{file.errorString()};
    const QString text = QString::fromUtf8(file.readAll());
    if (text.contains(QChar::ReplacementCharacter))
        throw SourceError{QStringLiteral("the file is not UTF-8 text")};

    QStringList expected;
    for (const QLatin1StringView field : table.fields)
        expected.append(field);
    std::optional<QStringList> header;
    QList<TableRow> rows;
    const QStringList lines = text.split(QLatin1Char('\n'));
    for (qsizetype i = 0; i < lines.size(); ++i) {
        QString line = lines[i];
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
        if (line.isEmpty() || line.startsWith(QLatin1Char('#')))
            continue;
        const int number = static_cast<int>(i + 1);
        const QStringList fields = line.split(QLatin1Char('\t'));
        if (!header) {
            if (fields != expected)
                throw SourceError{QStringLiteral("line %1: the fields of \"%2\" are \"%3\"")
                                      .arg(number)
                                      .arg(table.table, expected.join(QStringLiteral("\", \"")))};
            header = fields;
            continue;
        }
        if (fields.size() != expected.size())
            throw SourceError{QStringLiteral("line %1: %2 fields where the table has %3")
                                  .arg(number)
                                  .arg(fields.size())
                                  .arg(expected.size())};
        TableRow row;
        for (const QString &field : fields)
            row.append(unescape(field, number));
        rows.append(row);
    }
    if (!header)
        throw SourceError{QStringLiteral("no line names the fields")};
    return rows;
}

} // namespace

int main(int argc, char **argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: seeddb <source.tsv> <output.mdb>\n");
        return 2;
    }
    const QString source = QString::fromLocal8Bit(argv[1]);
    const QString output = QString::fromLocal8Bit(argv[2]);
    const DataTables::TableDefinition *table = tableFor(output);
    if (!table) {
        std::fprintf(stderr, "seeddb: %s is not one of the system's table files\n", argv[2]);
        return 2;
    }
    try {
        QStringList fields;
        for (const QLatin1StringView field : table->fields)
            fields.append(field);
        writeTableFile(output, table->table, fields, readSource(source, *table));
    } catch (const SourceError &error) {
        std::fprintf(stderr, "seeddb: %s: %s\n", argv[1], qPrintable(error.text));
        return 1;
    } catch (const Failure &failure) {
        std::fprintf(stderr, "seeddb: %s\n", failure.what());
        return 1;
    }
    return 0;
}
