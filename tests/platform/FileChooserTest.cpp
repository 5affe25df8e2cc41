// SPDX-License-Identifier: GPL-3.0-or-later
#include "src/platform/DesktopServices.h"

#include "tests/support/QtPrinters.h"
#include "tests/support/ScriptedDesktop.h"

#include <gtest/gtest.h>

namespace tw {
namespace {

// Drives a FileChooser against a scripted desktop: each test queues answers or a failure, calls
// showOpen, and then compares the chooser's file name, and where it matters its title and the
// request the desktop recorded, with what is expected. The desktop is declared before the chooser
// because the chooser is constructed from it and must be destroyed first.
class FileChooserTest : public ::testing::Test {
protected:
    ScriptedDesktop desktop;
    FileChooser chooser{desktop};
};

TEST_F(FileChooserTest, ShowsItsSettingsAndTakesTheChosenPathAndTitle) {
    chooser.setDialogTitle("Select a File");
    chooser.setStartFolder("/usr/share/tumblewick/Chars");
    chooser.setFilter("Sound Files (*.wav)|*.WAV");
    desktop.answerFileChooser(QString("/home/ann/sounds/bell.wav"));

    EXPECT_TRUE(chooser.showOpen());
    EXPECT_EQ(chooser.fileName(), "/home/ann/sounds/bell.wav");
    EXPECT_EQ(chooser.fileTitle(), "bell.wav");
    ASSERT_EQ(desktop.fileChoosers().size(), 1u);
    // The last member is the file name the dialog opens on, still empty because nothing had been
    // set or chosen before this call.
    EXPECT_EQ(desktop.fileChoosers()[0],
              (FileChooserRequest{"Select a File", "/usr/share/tumblewick/Chars",
                                  "Sound Files (*.wav)|*.WAV", ""}));
}

TEST_F(FileChooserTest, CancelIsToldApartAndKeepsTheLastChoice) {
    desktop.answerFileChooser(QString("/chars/wick.acs"));
    // Answers are used in the order queued, so the first showOpen gets the path and the second
    // gets nullopt, the answer for Cancel.
    desktop.answerFileChooser(std::nullopt);
    ASSERT_TRUE(chooser.showOpen());

    EXPECT_FALSE(chooser.showOpen());
    EXPECT_EQ(chooser.fileName(), "/chars/wick.acs");
    EXPECT_EQ(chooser.fileTitle(), "wick.acs");
    // The dialog opens on the last chosen file.
    EXPECT_EQ(desktop.fileChoosers().back().fileName, "/chars/wick.acs");
}

TEST_F(FileChooserTest, DialogThatCannotBeShownRaisesAndChangesNothing) {
    chooser.setFileName("/chars/wick.acs");
    desktop.failService(ScriptedDesktop::Service::FileChooser,
                        Failure(FailureNumber::General, "no display"));
    EXPECT_THROW(chooser.showOpen(), Failure);
    EXPECT_EQ(chooser.fileName(), "/chars/wick.acs");
}

} // namespace
} // namespace tw
