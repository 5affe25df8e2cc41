// SPDX-License-Identifier: GPL-3.0-or-later
// `tumblewick --import-contacts FILE` and `--export-contacts FILE.vcf` as a user runs them
// while the program is running: each ends with its one line, starts no characters of its own,
// and leaves the running program as it was.
#include "tests/e2e/ProgramTest.h"
#include "tests/support/QtPrinters.h"

#include <QDir>
#include <QFile>

namespace tw::e2e {
namespace {

class ContactsCommandLineTest : public ProgramTest {
protected:
    struct Run {
        std::optional<int> exitCode;
        QString output;
    };

    // Runs the program with the arguments in the session, from the home folder; withDisplay
    // false leaves DISPLAY out of its environment.
    Run run(const QStringList &arguments, bool withDisplay = true) {
        const QString log = session->logDir() + QStringLiteral("/transfer.log");
        QFile::remove(log);
        ChildProcess::Options options;
        options.program = programPath();
        options.arguments = arguments;
        for (const QString &entry : session->environment())
            if (withDisplay || !entry.startsWith(QStringLiteral("DISPLAY=")))
                options.environment << entry;
        options.workingDirectory = session->home();
        options.outputFile = log;
        ChildProcess process(std::move(options));
        EXPECT_TRUE(process.waitForExit(20000)) << "still running after 20 s";
        QFile output(log);
        EXPECT_TRUE(output.open(QIODevice::ReadOnly));
        return {process.exitCode(), QString::fromUtf8(output.readAll()).trimmed()};
    }

    void write(const QString &name, const QByteArray &bytes) {
        QFile file(QDir(session->home()).filePath(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }
};

TEST_F(ContactsCommandLineTest, ImportAndExportBesideTheRunningProgram) {
    startReturningUser();

    write("phone.vcf", "BEGIN:VCARD\r\nVERSION:2.1\r\n"
                       "N;CHARSET=UTF-8;ENCODING=QUOTED-PRINTABLE:Ng;Zo=C3=AB\r\n"
                       "TEL;CELL:555-0199\r\nEND:VCARD\r\n"
                       "BEGIN:VCARD\r\nVERSION:3.0\r\nN:Day;Carl\r\nEMAIL:carl@example.org\r\n"
                       "END:VCARD\r\n");
    const Run imported = run({QStringLiteral("--import-contacts"), QStringLiteral("phone.vcf")});
    EXPECT_EQ(imported.exitCode, 0) << imported.output;
    EXPECT_EQ(imported.output, QStringLiteral("Imported 2 contacts from phone.vcf"));

    write("broken.csv", "First Name,Last Name\nAnn,\"Lee\n");
    const Run broken = run({QStringLiteral("--import-contacts=broken.csv")});
    EXPECT_EQ(broken.exitCode, 1);
    EXPECT_EQ(broken.output,
              QStringLiteral("tumblewick: Could not import contacts from broken.csv: line 2: a "
                             "quoted field begins here and is never closed. Nothing was "
                             "imported."));

    // Export needs no display: it starts no characters.
    const Run exported =
        run({QStringLiteral("--export-contacts"), QStringLiteral("book.vcf")}, false);
    EXPECT_EQ(exported.exitCode, 0) << exported.output;
    EXPECT_TRUE(exported.output.startsWith(QStringLiteral("Exported "))) << exported.output;
    QFile book(QDir(session->home()).filePath(QStringLiteral("book.vcf")));
    ASSERT_TRUE(book.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(book.readAll());
    EXPECT_TRUE(text.contains(QStringLiteral("\r\nN:Ng;Zoë;;;\r\nFN:Zoë Ng\r\nTEL:555-0199\r\n")))
        << text;
    EXPECT_TRUE(text.contains(QStringLiteral("EMAIL;TYPE=INTERNET:carl@example.org"))) << text;

    // The running program carries on with its own two characters.
    EXPECT_TRUE(program->running());
    EXPECT_EQ(agent->characters(),
              (QStringList{QStringLiteral("AgentA"), QStringLiteral("AgentB")}));
    waitForMainAgentAtRest();
}

} // namespace
} // namespace tw::e2e
