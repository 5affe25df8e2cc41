// SPDX-License-Identifier: GPL-3.0-or-later
// The about window and how the program's window opener makes and keeps the settings and about
// windows.
#include "src/SystemWindows.h"
#include "src/options/frmAbout.h"
#include "src/options/frmOptions.h"
#include "src/platform/Registry.h"
#include "tests/startup/StartupFixture.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <gmock/gmock.h>

namespace tw::test {
namespace {

using ::testing::HasSubstr;

QList<QWidget *> topLevels(const QString &objectName) {
    QList<QWidget *> found;
    for (QWidget *w : QApplication::topLevelWidgets())
        if (w->objectName() == objectName)
            found << w;
    return found;
}

class AboutWindowTest : public StartupFixture {
public:
    AboutWindowTest() {
        loadBothCharacters();
        opener.setContext(context);
    }

    frmAbout *about() {
        const QList<QWidget *> found = topLevels("frmAbout");
        EXPECT_LE(found.size(), 1);
        return found.isEmpty() ? nullptr : static_cast<frmAbout *>(found.first());
    }
    QString label1() { return about()->findChild<QLabel *>("Label1")->text(); }
    void click(const char *name) { about()->findChild<QPushButton *>(name)->click(); }

    SystemWindows opener;
};

TEST_F(AboutWindowTest, WindowAndTexts) {
    opener.showAbout();
    frmAbout *window = about();
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(window->windowTitle(), "About Tumblewick");
    EXPECT_EQ(window->windowType(), Qt::Tool) << "kept out of the task bar";
    EXPECT_FALSE(window->windowFlags() &
                 (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint));
    EXPECT_EQ(window->minimumSize(), window->maximumSize());
    // Name and version with no space before the f, the maker, the site: parted by LF CR.
    EXPECT_EQ(label1(),
              "Tumblewick 3.3f\n\rCreated by Farrowby\n\rhttps://tumblewick.farrowby.org/");
    const std::string thanks = window->findChild<QLabel *>("Label2")->text().toStdString();
    for (const char *named :
         {"character service", "eSpeak NG", "Jonathan Duddington", "PocketSphinx",
          "Carnegie Mellon University", "Qt", "SQLite", "GNU General Public License"})
        EXPECT_THAT(thanks, HasSubstr(named));
    EXPECT_THAT(thanks, ::testing::EndsWith("All other rights reserved."));
    EXPECT_FALSE(window->findChild<QLabel *>("Image1")->pixmap().isNull());
    EXPECT_NE(window->findChild<QFrame *>("Line1"), nullptr);
    EXPECT_EQ(window->findChild<QPushButton *>("Command2")->text(), "OK");
    EXPECT_EQ(window->findChild<QPushButton *>("Command1")->text(), "System Info...");
}

TEST_F(AboutWindowTest, OkHidesAndTheTextsAreLoadedOnlyOnce) {
    opener.showAbout();
    frmAbout *first = about();
    click("Command2");
    EXPECT_FALSE(first->isVisible());
    // A new web site would show only if the texts were loaded again.
    setSetting(Setting::WebSite, "https://example.org/wick");
    opener.showAbout();
    EXPECT_EQ(about(), first);
    EXPECT_TRUE(first->isVisible());
    EXPECT_THAT(label1().toStdString(), ::testing::EndsWith("https://tumblewick.farrowby.org/"));
}

TEST_F(AboutWindowTest, TheCloseBoxDestroysItAndTheNextShowLoadsAgain) {
    opener.showAbout();
    QPointer<frmAbout> first = about();
    setSetting(Setting::WebSite, "https://example.org/wick");
    EXPECT_TRUE(first->close());
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(first.isNull());
    EXPECT_TRUE(topLevels("frmAbout").isEmpty());
    opener.showAbout();
    ASSERT_NE(about(), nullptr);
    EXPECT_TRUE(about()->isVisible());
    EXPECT_EQ(label1(), "Tumblewick 3.3f\n\rCreated by Farrowby\n\rhttps://example.org/wick");
}

TEST_F(AboutWindowTest, SystemInfoStartsTheToolOrDoesNothing) {
    opener.showAbout();
    click("Command1");
    EXPECT_EQ(desktop.systemInformationStarts(), 1);
    desktop.failService(ScriptedDesktop::Service::SystemInformation,
                        Failure(FailureNumber::FileNotFound, "No system information tool"));
    click("Command1");
    EXPECT_TRUE(desktop.messageBoxes().empty());
    EXPECT_FALSE(desktop.ended());
    EXPECT_TRUE(about()->isVisible());
}

TEST_F(AboutWindowTest, TheSettingsWindowIsMadeOnceAndKept) {
    EXPECT_TRUE(topLevels("frmOptions").isEmpty()) << "made on first show only";
    opener.showOptions();
    const QList<QWidget *> made = topLevels("frmOptions");
    ASSERT_EQ(made.size(), 1);
    EXPECT_TRUE(made.first()->isVisible());
    made.first()->close();
    EXPECT_FALSE(made.first()->isVisible());
    opener.showOptions();
    EXPECT_EQ(topLevels("frmOptions"), made);
    EXPECT_TRUE(made.first()->isVisible());
}

} // namespace
} // namespace tw::test
