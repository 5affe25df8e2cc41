// SPDX-License-Identifier: GPL-3.0-or-later
#include "src/platform/App.h"
#include "src/platform/DataTables.h"

#include <gtest/gtest.h>

namespace tw {
namespace {

// Checks that App::filePath puts one slash between the folder given to setPath and the file name
// without looking at how the folder ends.
TEST(App, joinsTheProgramFolderAndAFileNameWithOneSeparator) {
    const struct {
        const char *folder;
        QString file;
        const char *expected;
    } cases[] = {
        {"/home/ann/.local/share/tumblewick", DataTables::ContactsFile,
         "/home/ann/.local/share/tumblewick/Contacts.mdb"},
        // The folder is used unchanged, a separator at its end included.
        {"/data/", DataTables::TipsFile, "/data//tips.mdb"},
        {"/with space", DataTables::ApplicationsFile, "/with space/Applications.mdb"},
    };
    for (const auto &c : cases) {
        App::setPath(QString::fromUtf8(c.folder));
        EXPECT_EQ(App::filePath(c.file), QString::fromUtf8(c.expected));
    }
    // The path is held by App itself and not by an object of this test, so it is cleared for tests
    // that run later.
    App::setPath({});
}

} // namespace
} // namespace tw
