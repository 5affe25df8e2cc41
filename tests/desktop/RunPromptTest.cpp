// SPDX-License-Identifier: GPL-3.0-or-later
// The run prompt, shown for real (offscreen), typed into and answered as a person would.
#include "host/desktop/RunPrompt.h"

#include "host/desktop/CommandLine.h"
#include "host/desktop/LinuxDesktop.h"
#include "tests/desktop/DesktopTestSupport.h"
#include "tests/support/QtPrinters.h"
#include "tests/support/ScriptedDesktop.h"

#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>

namespace tw {
namespace {

using test::recorded;
using test::whenModalShows;
using test::writeRecorder;

template <class W> W *child(QWidget *parent, const char *name) {
    auto *found = parent->findChild<W *>(QString::fromLatin1(name));
    if (!found)
        ADD_FAILURE() << "no " << name;
    return found;
}

class RunPromptTest : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_folder.isValid());
        m_program = m_folder.filePath(QStringLiteral("a program"));
        m_programOutput = m_folder.filePath(QStringLiteral("program.txt"));
        ASSERT_TRUE(writeRecorder(m_program, m_programOutput));
        m_opener = m_folder.filePath(QStringLiteral("opener"));
        m_openerOutput = m_folder.filePath(QStringLiteral("opener.txt"));
        ASSERT_TRUE(writeRecorder(m_opener, m_openerOutput));
    }

    // Types into the prompt and presses OK; gives whether the prompt closed.
    static bool typeAndRun(RunPrompt *prompt, const QString &typed) {
        auto *edit = child<QLineEdit>(prompt, "commandEdit");
        edit->clear();
        QTest::keyClicks(edit, typed);
        child<QPushButton>(prompt, "okButton")->click();
        return !prompt->isVisible();
    }

    QTemporaryDir m_folder;
    QString m_program;
    QString m_programOutput;
    QString m_opener;
    QString m_openerOutput;
};

TEST_F(RunPromptTest, ShowsTheTitleAndPromptOrTheDefaults) {
    LinuxDesktop desktop;
    const struct {
        QString title, prompt, shownTitle, shownPrompt;
    } cases[] = {
        {QStringLiteral("Start"), QStringLiteral("Type it."), QStringLiteral("Start"),
         QStringLiteral("Type it.")},
        {QString(), QString(), QStringLiteral("Run"),
         QStringLiteral("Type the name of a program to open, then click OK when finished.")},
        {QStringLiteral("Start"), QString(), QStringLiteral("Start"),
         QStringLiteral("Type the name of a program to open, then click OK when finished.")},
    };
    for (const auto &c : cases) {
        whenModalShows<RunPrompt>([&](RunPrompt *prompt) {
            EXPECT_EQ(prompt->windowTitle(), c.shownTitle);
            EXPECT_EQ(child<QLabel>(prompt, "promptLabel")->text(), c.shownPrompt);
            auto *ok = child<QPushButton>(prompt, "okButton");
            EXPECT_FALSE(ok->isEnabled());
            QTest::keyClicks(child<QLineEdit>(prompt, "commandEdit"), QStringLiteral("  "));
            EXPECT_FALSE(ok->isEnabled());
            QTest::keyClicks(child<QLineEdit>(prompt, "commandEdit"), QStringLiteral("x"));
            EXPECT_TRUE(ok->isEnabled());
            child<QPushButton>(prompt, "cancelButton")->click();
        });
        desktop.openRunDialog(c.title, c.prompt);
    }
    EXPECT_FALSE(QFile::exists(m_programOutput));
}

TEST_F(RunPromptTest, StartsACommandLineAndCloses) {
    LinuxDesktop desktop({m_opener, QString()});
    bool closed = false;
    whenModalShows<RunPrompt>([&](RunPrompt *prompt) {
        closed = typeAndRun(prompt, quoteArgument(m_program) + QStringLiteral(" 'first arg' 2"));
    });
    desktop.openRunDialog(QString(), QString());
    EXPECT_TRUE(closed);
    EXPECT_EQ(recorded(m_programOutput), QStringList({"2", "first arg", "2"}));
    EXPECT_FALSE(QFile::exists(m_openerOutput));
}

TEST_F(RunPromptTest, OpensAddressesFilesAndFoldersWithTheDocumentOpener) {
    LinuxDesktop desktop({m_opener, QString()});
    const QString document = m_folder.filePath(QStringLiteral("my letter.txt"));
    QFile(document).open(QIODevice::WriteOnly);
    const struct {
        QString typed;
        QString opened;
    } cases[] = {
        {QStringLiteral("https://example.org/x?y=1"), QStringLiteral("https://example.org/x?y=1")},
        {QStringLiteral("www.example.org"), QStringLiteral("http://www.example.org")},
        {document, document},                // a path with a blank, unquoted
        {quoteArgument(document), document}, // the same, quoted as Browse... gives it
        {QStringLiteral("  ") + m_folder.path(), m_folder.path()},
        {QStringLiteral("~"), QDir::homePath()},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.typed.toStdString());
        QFile::remove(m_openerOutput);
        whenModalShows<RunPrompt>(
            [&](RunPrompt *prompt) { EXPECT_TRUE(typeAndRun(prompt, c.typed)); });
        desktop.openRunDialog(QString(), QString());
        EXPECT_EQ(recorded(m_openerOutput), QStringList({"1", c.opened}));
    }
    // A program file typed on its own starts rather than opens.
    whenModalShows<RunPrompt>(
        [&](RunPrompt *prompt) { EXPECT_TRUE(typeAndRun(prompt, m_program)); });
    desktop.openRunDialog(QString(), QString());
    EXPECT_EQ(recorded(m_programOutput), QStringList({"0"}));
}

TEST_F(RunPromptTest, AFailureShowsAMessageBoxAndThePromptStaysOpen) {
    LinuxDesktop desktop({m_opener, QString()});
    int prompts = 0;
    whenModalShows<RunPrompt>([&](RunPrompt *prompt) {
        ++prompts;
        for (const QString &typed :
             {QStringLiteral("tw-no-such-program-at-all now"), QStringLiteral("'unclosed")}) {
            whenModalShows<QMessageBox>([&](QMessageBox *box) {
                EXPECT_EQ(box->windowTitle(), QStringLiteral("Start"));
                EXPECT_EQ(box->icon(), QMessageBox::Critical);
                EXPECT_TRUE(box->text().contains(typed.split(u' ').front())) << box->text();
                EXPECT_EQ(box->parentWidget(), prompt);
                box->button(QMessageBox::Ok)->click();
            });
            EXPECT_FALSE(typeAndRun(prompt, typed));
            EXPECT_EQ(child<QLineEdit>(prompt, "commandEdit")->selectedText(), typed);
        }
        EXPECT_TRUE(typeAndRun(prompt, quoteArgument(m_program)));
    });
    desktop.openRunDialog(QStringLiteral("Start"), QString());
    EXPECT_EQ(prompts, 1);
    EXPECT_EQ(recorded(m_programOutput), QStringList({"0"}));
}

TEST_F(RunPromptTest, BrowseFillsInTheChosenFileQuoted) {
    LinuxDesktop desktop;
    whenModalShows<RunPrompt>([&](RunPrompt *prompt) {
        whenModalShows<QFileDialog>([&](QFileDialog *dialog) {
            EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Browse"));
            dialog->selectFile(m_program);
            static_cast<QDialog *>(dialog)->accept(); // QFileDialog hides it
        });
        child<QPushButton>(prompt, "browseButton")->click();
        EXPECT_EQ(child<QLineEdit>(prompt, "commandEdit")->text(), quoteArgument(m_program));
        child<QPushButton>(prompt, "okButton")->click();
    });
    desktop.openRunDialog(QString(), QString());
    EXPECT_EQ(recorded(m_programOutput), QStringList({"0"}));
}

// What a typed line becomes, through the desktop services the prompt calls.
TEST(RunPromptStart, ChoosesBetweenOpeningAndStarting) {
    ScriptedDesktop desktop;
    RunPrompt::start(desktop, QStringLiteral("gedit  notes.txt"));
    RunPrompt::start(desktop, QStringLiteral("ftp://example.org/file"));
    RunPrompt::start(desktop, QStringLiteral("   "));
    ASSERT_EQ(desktop.processes().size(), 1u);
    EXPECT_EQ(desktop.processes().front().commandLine, QStringLiteral("gedit  notes.txt"));
    EXPECT_EQ(desktop.documentsOpened(), QStringList({"ftp://example.org/file"}));
}

} // namespace
} // namespace tw
