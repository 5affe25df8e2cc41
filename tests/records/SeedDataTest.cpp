// SPDX-License-Identifier: GPL-3.0-or-later
// The delivered table files as the build makes them, and the tool that makes them.
#include "RecordsTestSupport.h"

#include "host/records/ProgramFolder.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSet>
#include <gtest/gtest.h>

namespace tw {
namespace {

QString delivered(const QString &file) {
    return QStringLiteral(TW_BUILD_DIR "/share/tumblewick/") + file;
}

std::unique_ptr<BoundCursor> openBound(const QString &path, const DataTables::TableDefinition &t,
                                       QList<QObject *> &controls) {
    auto cursor = SqliteRecordStore().createBoundCursor(t.table);
    cursor->setDatabaseName(path);
    // Binding every field proves each one is there under its exact name.
    for (const QLatin1StringView field : t.fields) {
        controls.append(new QObject(cursor.get()));
        cursor->bindField(field, controls.last());
    }
    cursor->refresh();
    return cursor;
}

// Brackets and parentheses nest properly and none is empty.
bool grammarIsWellFormed(const QString &voice) {
    QString open;
    QChar last;
    for (const QChar c : voice) {
        if (c == '[' || c == '(')
            open.append(c);
        else if (c == ']' || c == ')') {
            if (open.isEmpty() || open.back() != (c == ']' ? '[' : '(') || last == open.back())
                return false;
            open.chop(1);
        }
        last = c;
    }
    return open.isEmpty() && !voice.trimmed().isEmpty();
}

TEST(SeedData, theAddressBookIsDeliveredEmptyWithItsEightFields) {
    QList<QObject *> controls;
    auto contacts = openBound(delivered(DataTables::ContactsFile), DataTables::Tables[0], controls);
    EXPECT_EQ(contacts->recordCount(), 0);
    EXPECT_TRUE(contacts->eof());
    EXPECT_EQ(contacts->fieldNames(), test::fieldsOf(DataTables::ContactsFields));
}

TEST(SeedData, everyDeliveredApplicationHasANamePathAndWellFormedVoice) {
    QList<QObject *> controls;
    auto apps = openBound(delivered(DataTables::ApplicationsFile), DataTables::Tables[1], controls);
    ASSERT_GE(apps->recordCount(), 4);
    QSet<QString> names;
    for (apps->moveFirst(); !apps->eof(); apps->moveNext()) {
        const QString name = apps->fieldValue(DataTables::ApplicationName);
        EXPECT_FALSE(name.isEmpty());
        EXPECT_FALSE(apps->fieldValue(DataTables::Path).trimmed().isEmpty()) << name.toStdString();
        EXPECT_TRUE(grammarIsWellFormed(apps->fieldValue(DataTables::Voice)))
            << apps->fieldValue(DataTables::Voice).toStdString();
        EXPECT_FALSE(names.contains(name)) << "two entries named " << name.toStdString();
        names.insert(name);
    }
}

TEST(SeedData, everyTipDrawFindsItsOwnTip) {
    QSet<QString> tips;
    for (int n = 1; n <= 35; ++n) {
        auto table = SqliteRecordStore().openRecordset(delivered(DataTables::TipsFile),
                                                       DataTables::TipsTable);
        table->move(n);
        const QString tip = table->fieldValue(DataTables::Tip);
        EXPECT_GE(tip.size(), 20) << "row " << n + 1;
        EXPECT_FALSE(tips.contains(tip)) << "row " << n + 1 << " repeats a tip";
        tips.insert(tip);
    }
}

TEST(SeedData, aNewUsersFolderIsSeededWithTablesTheStoreOpens) {
    QTemporaryDir dir;
    const QString home = dir.filePath("home");
    qputenv("TUMBLEWICK_HOME", home.toUtf8());
    const QString folder = ProgramFolder::prepare();
    qunsetenv("TUMBLEWICK_HOME");
    ASSERT_EQ(folder, home);
    for (const DataTables::TableDefinition &t : DataTables::Tables) {
        QList<QObject *> controls;
        EXPECT_NO_THROW(openBound(folder + '/' + t.file, t, controls)) << t.file.data();
    }
}

// A fresh copy opens without switching its journal: table files are written in WAL mode (the
// header's read and write versions are 2), whole, with no log beside them.
TEST(SeedData, tableFilesAreWrittenInWalModeAndWhole) {
    const auto inWalMode = [](const QString &path) {
        QFile file(path);
        const QByteArray header = file.open(QIODevice::ReadOnly) ? file.read(100) : QByteArray();
        return header.size() == 100 && header.startsWith("SQLite format 3") && header[18] == 2 &&
               header[19] == 2;
    };
    for (const DataTables::TableDefinition &t : DataTables::Tables)
        EXPECT_TRUE(inWalMode(delivered(QString(t.file)))) << t.file.data();

    QTemporaryDir dir;
    const QString path = dir.filePath("t.mdb");
    writeTableFile(path, "T", {"A"}, {{"x"}, {"y"}});
    EXPECT_TRUE(inWalMode(path));
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{"t.mdb"});
}

TEST(SeedTool, makesATableFromItsSourceAndRefusesSourcesThatDoNotFit) {
    QTemporaryDir dir;
    const struct {
        const char *source;
        int exitCode;
        const char *firstTip; // after the build, when it succeeds
    } cases[] = {
        {"# comment\nTip\nfirst\\tcolumn\\nline \\\\ end\r\nsecond\n", 0,
         "first\tcolumn\nline \\ end"},
        {"tip\nlower-case field name\n", 1, nullptr},
        {"Tip\tExtra\nx\ty\n", 1, nullptr},
        {"Tip\na\tb\n", 1, nullptr},
        {"Tip\nbad \\q escape\n", 1, nullptr},
        {"# only a comment\n", 1, nullptr},
    };
    for (const auto &c : cases) {
        const QString source = dir.filePath("tips.tsv");
        const QString output = dir.filePath("tips.mdb");
        QFile::remove(output);
        QFile file(source);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(c.source);
        file.close();
        QProcess tool;
        tool.start(QStringLiteral(TW_SEEDDB), {source, output});
        ASSERT_TRUE(tool.waitForFinished(30000));
        EXPECT_EQ(tool.exitCode(), c.exitCode) << c.source;
        if (!c.firstTip) {
            EXPECT_FALSE(QFile::exists(output)) << c.source;
            EXPECT_FALSE(tool.readAllStandardError().isEmpty());
            continue;
        }
        auto tips = SqliteRecordStore().openRecordset(output, DataTables::TipsTable);
        EXPECT_EQ(tips->fieldValue(DataTables::Tip), QString::fromUtf8(c.firstTip));
        EXPECT_EQ(tips->recordCount(), 2);
    }
}

} // namespace
} // namespace tw
