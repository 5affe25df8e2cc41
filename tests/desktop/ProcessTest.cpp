// SPDX-License-Identifier: GPL-3.0-or-later
// Starting programs, opening documents and the system-information tool, with recorder scripts
// standing in for the programs.
#include "host/desktop/LinuxDesktop.h"

#include "src/platform/Failure.h"
#include "tests/desktop/DesktopTestSupport.h"
#include "tests/support/QtPrinters.h"

#include <QDir>
#include <QStandardPaths>
#include <QTemporaryDir>

namespace tw {
namespace {

using test::recorded;
using test::writeRecorder;

// Sets an environment variable for the life of the object.
class ScopedEnvironment {
public:
    ScopedEnvironment(const char *name, const QByteArray &value)
        : m_name(name), m_had(qEnvironmentVariableIsSet(name)), m_old(qgetenv(name)) {
        qputenv(name, value);
    }
    ~ScopedEnvironment() {
        if (m_had)
            qputenv(m_name, m_old);
        else
            qunsetenv(m_name);
    }

private:
    const char *m_name;
    bool m_had;
    QByteArray m_old;
};

class Programs : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_folder.isValid());
        m_recorder = m_folder.filePath(QStringLiteral("rec order.sh"));
        m_output = m_folder.filePath(QStringLiteral("args.txt"));
        ASSERT_TRUE(writeRecorder(m_recorder, m_output));
    }

    static void expectFailure(const std::function<void()> &action, std::int32_t number,
                              const QString &named) {
        try {
            action();
            ADD_FAILURE() << "no failure; expected one naming " << named;
        } catch (const Failure &failure) {
            EXPECT_EQ(failure.number(), number) << failure.description();
            EXPECT_TRUE(QString::fromStdString(failure.description()).contains(named))
                << failure.description() << " does not name " << named;
        }
    }

    QTemporaryDir m_folder;
    QString m_recorder;
    QString m_output;
};

TEST_F(Programs, StartWithTheirArgumentsAsQuotedAndNoShellInBetween) {
    LinuxDesktop desktop;
    const QString pwned = m_folder.filePath(QStringLiteral("pwned"));
    desktop.startProcess(QStringLiteral("'%1' \"one two\" th\\ ree '' ; touch %2 $(touch %2)")
                             .arg(m_recorder, pwned),
                         WindowStyle::NormalFocus);
    EXPECT_EQ(recorded(m_output), QStringList({"8", "one two", "th ree", "", ";", "touch", pwned,
                                               QStringLiteral("$(touch"), pwned + u')'}));
    EXPECT_FALSE(QFile::exists(pwned));
}

TEST_F(Programs, AreFoundOnThePathByBareName) {
    ASSERT_TRUE(QFile::copy(m_recorder, m_folder.filePath(QStringLiteral("tw-recorder"))));
    ScopedEnvironment path("PATH", QFile::encodeName(m_folder.path()) + ":/usr/bin:/bin");
    LinuxDesktop desktop;
    for (const WindowStyle style : {WindowStyle::Hidden, WindowStyle::MinimizedNoFocus}) {
        QFile::remove(m_output);
        desktop.startProcess(QStringLiteral("tw-recorder x"), style);
        EXPECT_EQ(recorded(m_output), QStringList({"1", "x"}));
    }
}

TEST_F(Programs, ThatCannotStartRaiseAFailureNamingThem) {
    LinuxDesktop desktop;
    const QString plain = m_folder.filePath(QStringLiteral("plain.txt"));
    QFile(plain).open(QIODevice::WriteOnly);
    const struct {
        QString commandLine;
        std::int32_t number;
        QString named;
    } cases[] = {
        {QString(), FailureNumber::FileNotFound, QStringLiteral("empty")},
        {QStringLiteral("   "), FailureNumber::FileNotFound, QStringLiteral("empty")},
        {QStringLiteral("tw-no-such-program-at-all --help"), FailureNumber::FileNotFound,
         QStringLiteral("tw-no-such-program-at-all")},
        {m_folder.filePath(QStringLiteral("missing")), FailureNumber::FileNotFound,
         m_folder.filePath(QStringLiteral("missing"))},
        {m_folder.path(), FailureNumber::General, m_folder.path()},
        {plain + QStringLiteral(" arg"), FailureNumber::General, plain},
        {QStringLiteral("'%1 arg").arg(m_recorder), FailureNumber::General,
         QStringLiteral("not closed")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.commandLine.toStdString());
        expectFailure([&] { desktop.startProcess(c.commandLine, WindowStyle::NormalFocus); },
                      c.number, c.named);
    }
    EXPECT_FALSE(QFile::exists(m_output));
}

TEST_F(Programs, DocumentsOpenWithTheOpenerGivenOneArgument) {
    LinuxDesktop desktop({m_recorder, QString()});
    const QString awkward = m_folder.filePath(QStringLiteral("my notes; $(rm -rf x) 'q'.txt"));
    QFile(awkward).open(QIODevice::WriteOnly);
    QFile(m_folder.filePath(QStringLiteral("-rf"))).open(QIODevice::WriteOnly);

    desktop.openDocument(awkward);
    EXPECT_EQ(recorded(m_output), QStringList({"1", awkward}));

    // A relative path is made absolute: the opener never sees it as an option.
    QFile::remove(m_output);
    const QString before = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(m_folder.path()));
    desktop.openDocument(QStringLiteral("-rf"));
    QDir::setCurrent(before);
    EXPECT_EQ(recorded(m_output), QStringList({"1", m_folder.filePath(QStringLiteral("-rf"))}));

    for (const QString &address : {QStringLiteral("https://example.org/a?b=1&c=2#top"),
                                   QStringLiteral("mailto:someone@example.org")}) {
        QFile::remove(m_output);
        desktop.openDocument(address);
        EXPECT_EQ(recorded(m_output), QStringList({"1", address}));
    }
}

TEST_F(Programs, AMissingDocumentOrOpenerRaisesAFailure) {
    LinuxDesktop desktop({m_recorder, QString()});
    const QString missing = m_folder.filePath(QStringLiteral("Help.chm"));
    expectFailure([&] { desktop.openDocument(missing); }, FailureNumber::FileNotFound, missing);
    expectFailure([&] { desktop.openDocument(QString()); }, FailureNumber::FileNotFound,
                  QStringLiteral("no such file"));
    expectFailure([&] { desktop.openDocument(QStringLiteral("C:\\Help.chm")); },
                  FailureNumber::FileNotFound, QStringLiteral("C:\\Help.chm"));
    EXPECT_FALSE(QFile::exists(m_output));

    const QString noOpener = m_folder.filePath(QStringLiteral("no-opener"));
    LinuxDesktop withoutOpener({noOpener, QString()});
    expectFailure([&] { withoutOpener.openDocument(m_recorder); }, FailureNumber::FileNotFound,
                  noOpener);
}

TEST_F(Programs, SystemInformationStartsTheFirstToolFoundOrRaises) {
    ScopedEnvironment path("PATH", QFile::encodeName(m_folder.path()));
    LinuxDesktop desktop;
    expectFailure([&] { desktop.startSystemInformation(); }, FailureNumber::FileNotFound,
                  QStringLiteral("hardinfo"));

    // The later of two tools in the order of preference is passed over.
    const QStringList &tools = LinuxDesktop::systemInformationTools();
    ASSERT_GE(tools.size(), 3);
    const QString earlierOutput = m_folder.filePath(QStringLiteral("earlier.txt"));
    ASSERT_TRUE(writeRecorder(m_folder.filePath(tools.at(1)), earlierOutput));
    ASSERT_TRUE(writeRecorder(m_folder.filePath(tools.at(2)), m_output));
    desktop.startSystemInformation();
    EXPECT_EQ(recorded(earlierOutput), QStringList({"0"}));
    EXPECT_FALSE(QFile::exists(m_output));
}

// The desktop's own answer decides: a kind of document with a default program can be opened.
TEST_F(Programs, DocumentsCanBeOpenedWhereTheDesktopNamesAProgramForTheirKind) {
    if (QStandardPaths::findExecutable(QStringLiteral("xdg-mime")).isEmpty())
        GTEST_SKIP() << "xdg-mime (xdg-utils) is not installed";
    const QString config = m_folder.filePath(QStringLiteral("config"));
    const QString data = m_folder.filePath(QStringLiteral("data"));
    ASSERT_TRUE(QDir().mkpath(config) && QDir().mkpath(data + QStringLiteral("/applications")));
    // The desktop's programs are hidden, but not its database of file kinds.
    const QString kinds = m_folder.filePath(QStringLiteral("kinds"));
    ASSERT_TRUE(QDir().mkpath(kinds));
    for (const QString &system :
         QStandardPaths::locateAll(QStandardPaths::GenericDataLocation, QStringLiteral("mime"),
                                   QStandardPaths::LocateDirectory)) {
        ASSERT_TRUE(QFile::link(system, kinds + QStringLiteral("/mime")));
        break;
    }
    const ScopedEnvironment environment[] = {
        {"XDG_CONFIG_HOME", QFile::encodeName(config)},
        {"XDG_CONFIG_DIRS", QFile::encodeName(config)},
        {"XDG_DATA_HOME", QFile::encodeName(data)},
        {"XDG_DATA_DIRS", QFile::encodeName(data + u':' + kinds)},
        {"XDG_CURRENT_DESKTOP", QByteArray()},
        {"DESKTOP_SESSION", QByteArray()},
    };
    const QString help = m_folder.filePath(QStringLiteral("Help.chm"));
    LinuxDesktop desktop;
    EXPECT_FALSE(desktop.canOpenDocument(help));

    QFile viewer(data + QStringLiteral("/applications/viewer.desktop"));
    ASSERT_TRUE(viewer.open(QIODevice::WriteOnly));
    viewer.write("[Desktop Entry]\nType=Application\nName=Viewer\nExec=true %f\n"
                 "MimeType=application/vnd.ms-htmlhelp;\n");
    viewer.close();
    QFile defaults(config + QStringLiteral("/mimeapps.list"));
    ASSERT_TRUE(defaults.open(QIODevice::WriteOnly));
    defaults.write("[Default Applications]\napplication/vnd.ms-htmlhelp=viewer.desktop\n");
    defaults.close();
    EXPECT_TRUE(desktop.canOpenDocument(help));
}

} // namespace
} // namespace tw
