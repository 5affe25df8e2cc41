// SPDX-License-Identifier: GPL-3.0-or-later
// The Debian package made from this build: what it holds, what lintian says of it, and the
// program installed from it into a scratch root, started on the test desktop, finding its data
// and its speech module beside itself.
#include "tests/e2e/ProgramTest.h"
#include "tests/e2e/Waiting.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gmock/gmock.h>

namespace tw::e2e {
namespace {

using testing::HasSubstr;
using testing::StartsWith;

struct Finished {
    int exitCode = -1;
    QString output; // standard output and error together
};

Finished run(const QString &program, const QStringList &arguments, int timeoutMs = 120000,
             const QStringList &environment = {}) {
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    if (!environment.isEmpty())
        process.setEnvironment(environment);
    process.start(program, arguments);
    Finished result;
    if (!process.waitForFinished(timeoutMs)) {
        process.kill();
        process.waitForFinished();
        result.output = program + QStringLiteral(" did not finish: ") + process.errorString();
        return result;
    }
    result.output = QString::fromLocal8Bit(process.readAll());
    result.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    return result;
}

// A module's place under the installation prefix, as the build installs it.
QString modulePath(const char *name = "tumblewick-speech.so") {
    return QStringLiteral("usr/" TUMBLEWICK_MODULE_INSTALL_DIR "/") + QLatin1String(name);
}

class PackageTest : public ProgramTest {
protected:
    void SetUp() override {
        ProgramTest::SetUp();
        ASSERT_TRUE(work.isValid());
        makePackage();
    }

    // cpack on this build, into the test's own folder (its staging area goes there too).
    void makePackage() {
        const Finished made = run(QStringLiteral(TUMBLEWICK_CPACK),
                                  {QStringLiteral("--config"),
                                   QStringLiteral(TUMBLEWICK_BUILD_DIR "/CPackConfig.cmake"),
                                   QStringLiteral("-B"), work.path()},
                                  300000);
        ASSERT_EQ(made.exitCode, 0) << made.output.toStdString();
        const QStringList debs = QDir(work.path()).entryList({QStringLiteral("*.deb")});
        ASSERT_EQ(debs.size(), 1) << made.output.toStdString();
        deb = work.filePath(debs.first());
    }

    QString tool(const char *name) {
        const QString path = QStandardPaths::findExecutable(QString::fromLatin1(name));
        EXPECT_FALSE(path.isEmpty()) << name << " is missing: run scripts/setup.sh";
        return path;
    }

    QString extract() {
        const QString root = work.filePath(QStringLiteral("root"));
        const Finished extracted = run(tool("dpkg"), {QStringLiteral("-x"), deb, root});
        EXPECT_EQ(extracted.exitCode, 0) << extracted.output.toStdString();
        return root;
    }

    QTemporaryDir work;
    QString deb;
};

TEST_F(PackageTest, HoldsTheProgramItsDataAndItsDesktopFilesAndPassesLintian) {
    const Finished listing = run(tool("dpkg-deb"), {QStringLiteral("--contents"), deb});
    ASSERT_EQ(listing.exitCode, 0) << listing.output.toStdString();
    QStringList expected = {
        QStringLiteral("usr/bin/tumblewick"),
        QStringLiteral("usr/bin/tumblewick-acs"),
        modulePath(),
        // Beside the speech module, which loads it from its own folder.
        modulePath("tumblewick-ffmpeg.so"),
        QStringLiteral("usr/share/tumblewick/Contacts.mdb"),
        QStringLiteral("usr/share/tumblewick/Applications.mdb"),
        QStringLiteral("usr/share/tumblewick/tips.mdb"),
        QStringLiteral("usr/share/tumblewick/Notes.saf"),
        QStringLiteral("usr/share/tumblewick/Chars/Wick.acs"),
        QStringLiteral("usr/share/tumblewick/Chars/Tumble.acs"),
        QStringLiteral("usr/share/tumblewick/help/index.html"),
        QStringLiteral("usr/share/applications/org.farrowby.Tumblewick.desktop"),
        QStringLiteral("usr/share/metainfo/org.farrowby.Tumblewick.metainfo.xml"),
        QStringLiteral("usr/share/icons/hicolor/scalable/apps/tumblewick.svg"),
        QStringLiteral("usr/share/man/man1/tumblewick.1.gz"),
        QStringLiteral("usr/share/man/man1/tumblewick-acs.1.gz"),
        QStringLiteral("usr/share/doc/tumblewick/copyright"),
        QStringLiteral("usr/share/doc/tumblewick/changelog.gz"),
    };
    const QList<int> iconSizes = {16, 22, 24, 32, 48, 64, 128, 256};
    for (const int size : iconSizes)
        expected << QStringLiteral("usr/share/icons/hicolor/%1x%1/apps/tumblewick.png").arg(size);
    for (const QString &path : expected)
        EXPECT_THAT(listing.output.toStdString(), HasSubstr(" ./" + path.toStdString() + "\n"));

    // dpkg-shlibdeps read the libraries off the binaries.
    const Finished depends =
        run(tool("dpkg-deb"), {QStringLiteral("--field"), deb, QStringLiteral("Depends")});
    for (const char *library : {"libqt6widgets6", "libqt6multimedia6", "libespeak-ng1",
                                "libpocketsphinx3", "libsqlite3-0", "libxtst6"})
        EXPECT_THAT(depends.output.toStdString(), HasSubstr(library));

    // The desktop's own checkers accept the menu entry and the software centre's description,
    // and each icon is drawn at its size.
    const QString root = extract();
    const Finished entry = run(tool("desktop-file-validate"),
                               {root + "/usr/share/applications/org.farrowby.Tumblewick.desktop"});
    EXPECT_EQ(entry.exitCode, 0) << entry.output.toStdString();
    const Finished metainfo = run(
        tool("appstreamcli"), {QStringLiteral("validate"), QStringLiteral("--no-net"),
                               root + "/usr/share/metainfo/org.farrowby.Tumblewick.metainfo.xml"});
    EXPECT_EQ(metainfo.exitCode, 0) << metainfo.output.toStdString();
    for (const int size : iconSizes) {
        const QImage icon(
            root + QStringLiteral("/usr/share/icons/hicolor/%1x%1/apps/tumblewick.png").arg(size));
        EXPECT_EQ(icon.size(), QSize(size, size));
        EXPECT_TRUE(icon.hasAlphaChannel());
    }

    const Finished lintian = run(tool("lintian"),
                                 {QStringLiteral("--fail-on"), QStringLiteral("error"),
                                  QStringLiteral("--no-tag-display-limit"), deb},
                                 300000);
    EXPECT_EQ(lintian.exitCode, 0) << lintian.output.toStdString();
    EXPECT_THAT(lintian.output.toStdString(), testing::Not(HasSubstr("E: ")));
}

// Installed anywhere, the program takes its data and speech module from beside its binary: the
// build tree plays no part.
TEST_F(PackageTest, TheInstalledProgramFindsItsDataAndSpeechModule) {
    const QString root = extract();
    const QString installed = root + QStringLiteral("/usr/bin/tumblewick");
    const Finished version = run(installed, {QStringLiteral("--version")});
    EXPECT_EQ(version.exitCode, 0);
    EXPECT_EQ(version.output, QStringLiteral("Tumblewick " TUMBLEWICK_VERSION "\n"));
    const Finished check =
        run(root + QStringLiteral("/usr/bin/tumblewick-acs"),
            {QStringLiteral("check"), root + "/usr/share/tumblewick/Chars/Wick.acs"});
    EXPECT_EQ(check.exitCode, 0) << check.output.toStdString();
    EXPECT_THAT(check.output.toStdString(), StartsWith("OK "));

    // Switched on, the login entry starts this very program; switched off, it is gone.
    const QStringList environment = session->environment();
    const QString entry = session->root() + QStringLiteral("/config/autostart/tumblewick.desktop");
    const Finished on =
        run(installed, {QStringLiteral("--autostart"), QStringLiteral("on")}, 30000, environment);
    EXPECT_EQ(on.exitCode, 0) << on.output.toStdString();
    QFile written(entry);
    ASSERT_TRUE(written.open(QIODevice::ReadOnly)) << on.output.toStdString();
    EXPECT_THAT(QString::fromUtf8(written.readAll()).toStdString(),
                HasSubstr("\nExec=" + installed.toStdString() + "\n"));
    const Finished off =
        run(installed, {QStringLiteral("--autostart"), QStringLiteral("off")}, 30000, environment);
    EXPECT_EQ(off.exitCode, 0) << off.output.toStdString();
    EXPECT_FALSE(QFileInfo::exists(entry));

    startReturningUser(installed, root + QStringLiteral("/usr/share/tumblewick"));
    // The program's folder was filled from the scratch root's data.
    for (const char *file :
         {"Contacts.mdb", "tips.mdb", "Notes.saf", "Chars/Wick.acs", "help/index.html"})
        EXPECT_TRUE(QFileInfo::exists(session->programFolder() + u'/' + QLatin1String(file)))
            << file;
    // The speech module is loaded after the first character is drawn, from the scratch root.
    const QString module = QFileInfo(root + u'/' + modulePath()).canonicalFilePath();
    ASSERT_FALSE(module.isEmpty());
    QString maps;
    const bool loaded = waitUntil(
        [&] {
            QFile file(QStringLiteral("/proc/%1/maps").arg(program->pid()));
            maps =
                file.open(QIODevice::ReadOnly) ? QString::fromLocal8Bit(file.readAll()) : QString();
            return maps.contains(module);
        },
        30000);
    EXPECT_TRUE(loaded) << "the program did not load " << module.toStdString() << "\n"
                        << program->log().toStdString();
}

} // namespace
} // namespace tw::e2e
