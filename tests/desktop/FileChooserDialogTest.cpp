// SPDX-License-Identifier: GPL-3.0-or-later
// The open-file chooser on real files: what each filter offers, and what comes back.
#include "host/desktop/LinuxDesktop.h"

#include "tests/desktop/DesktopTestSupport.h"
#include "tests/support/QtPrinters.h"

#include <QComboBox>
#include <QFileDialog>
#include <QLineEdit>
#include <QListView>
#include <QSet>
#include <QTemporaryDir>

namespace tw {
namespace {

using test::whenModalShows;

// Drives the modal dialog behind chooseFileToOpen on a temporary folder of empty files. Each test
// arms whenModalShows before it calls the chooser, because that call does not return until the
// dialog ends; the armed callback then inspects the dialog from inside its event loop and rejects
// it or presses Return. Afterwards the returned value is checked: nullopt for a dismissed dialog,
// a full path for a chosen file. Child widgets are looked up by the object names in Qt's own
// dialog, which a native dialog would not have.
class FileChooserDialog : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_folder.isValid());
        for (const QString &name : m_names) {
            QFile file(m_folder.filePath(name));
            ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << name;
        }
    }

    // The names the dialog lists, once its folder has been read.
    static QSet<QString> listed(QFileDialog *dialog, const QSet<QString> &expected) {
        auto *view = dialog->findChild<QListView *>(QStringLiteral("listView"));
        if (!view)
            return {QStringLiteral("<no list view>")};
        // The dialog fills its list while events run, so the rows are read again every 20 ms until
        // they match or ten seconds pass. On a mismatch the last set seen is returned, and the
        // caller's comparison then prints what was really listed.
        QSet<QString> names;
        const QDeadlineTimer deadline(10000);
        do {
            QTest::qWait(20);
            names.clear();
            // The model is a tree, and only the rows below the view's root index belong to the
            // folder on show.
            const QModelIndex root = view->rootIndex();
            for (int row = 0; row < view->model()->rowCount(root); ++row)
                names << view->model()->index(row, 0, root).data().toString();
        } while (names != expected && !deadline.hasExpired());
        return names;
    }

    QTemporaryDir m_folder;
    // The three agent names differ in letter case, a[1].dat has brackets that are special in
    // wildcards, and noextension has no dot, which tells whether *.* really takes in every file.
    const QStringList m_names{QStringLiteral("merlin.acs"), QStringLiteral("GENIE.ACS"),
                              QStringLiteral("Peedy.AcS"),  QStringLiteral("notes.txt"),
                              QStringLiteral("a[1].dat"),   QStringLiteral("noextension")};
};

TEST_F(FileChooserDialog, OffersTheFilesEachFilterMatchesInAnyLetterCase) {
    LinuxDesktop desktop;
    // An empty shownFilters skips the check of the type box. With several filters the first is
    // active: the "Texts" row shows two entries in the box but lists only notes.txt and a[1].dat,
    // not the .acs files.
    const struct {
        const char *filter;
        QStringList shownFilters;
        QSet<QString> listed;
    } cases[] = {
        {"Character Files (*.ACS)|*.ACS",
         {"Character Files (*.ACS)"},
         {"merlin.acs", "GENIE.ACS", "Peedy.AcS"}},
        {"All Files (*.*)|*.*",
         {"All Files (*.*)"},
         {"merlin.acs", "GENIE.ACS", "Peedy.AcS", "notes.txt", "a[1].dat", "noextension"}},
        {"Texts|*.TXT;A[1].*|Characters|*.acs", {"Texts", "Characters"}, {"notes.txt", "a[1].dat"}},
        {"", {}, {"merlin.acs", "GENIE.ACS", "Peedy.AcS", "notes.txt", "a[1].dat", "noextension"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.filter);
        whenModalShows<QFileDialog>([&](QFileDialog *dialog) {
            EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Select a File"));
            // Compared as QDir, not as text, so two spellings of the same folder count as equal.
            EXPECT_EQ(QDir(dialog->directory()), QDir(m_folder.path()));
            auto *types = dialog->findChild<QComboBox *>(QStringLiteral("fileTypeCombo"));
            ASSERT_NE(types, nullptr);
            if (!c.shownFilters.isEmpty()) {
                QStringList shown;
                for (int i = 0; i < types->count(); ++i)
                    shown << types->itemText(i);
                EXPECT_EQ(shown, c.shownFilters);
            }
            EXPECT_EQ(listed(dialog, c.listed), c.listed);
            dialog->reject();
        });
        EXPECT_EQ(desktop.chooseFileToOpen({QStringLiteral("Select a File"), m_folder.path(),
                                            QString::fromUtf8(c.filter), QString()}),
                  std::nullopt);
    }
}

TEST_F(FileChooserDialog, GivesTheChosenFilesFullPath) {
    LinuxDesktop desktop;
    whenModalShows<QFileDialog>([&](QFileDialog *dialog) {
        // The name given is offered, without the folder it was chosen from before.
        auto *name = dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
        ASSERT_NE(name, nullptr);
        EXPECT_EQ(name->text(), QStringLiteral("GENIE.ACS"));
        // Called only for its wait; the result is dropped. Return is pressed once the folder has
        // been read.
        listed(dialog, {"merlin.acs", "GENIE.ACS", "Peedy.AcS"});
        QTest::keyClick(name, Qt::Key_Return);
    });
    // The earlier path lies in /elsewhere, yet the result must lie in the start folder: that
    // folder exists and takes precedence.
    EXPECT_EQ(desktop.chooseFileToOpen({QString(), m_folder.path(),
                                        QStringLiteral("Character Files (*.ACS)|*.ACS"),
                                        QStringLiteral("/elsewhere/GENIE.ACS")}),
              std::optional<QString>(m_folder.filePath(QStringLiteral("GENIE.ACS"))));
}

TEST_F(FileChooserDialog, StartsInTheChosenFilesFolderWhenTheStartFolderIsMissing) {
    LinuxDesktop desktop;
    // A null string, a bare drive and a relative name with no folder behind it must all fall back
    // to the folder of notes.txt.
    for (const QString &startFolder : {QString(), QStringLiteral("C:"), QStringLiteral("Chars")}) {
        whenModalShows<QFileDialog>([&](QFileDialog *dialog) {
            EXPECT_EQ(QDir(dialog->directory()), QDir(m_folder.path())) << startFolder;
            EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Open")); // no title given
            dialog->reject();
        });
        EXPECT_EQ(desktop.chooseFileToOpen(
                      {QString(), startFolder, QString(), m_folder.filePath("notes.txt")}),
                  std::nullopt);
    }
}

} // namespace
} // namespace tw
