// SPDX-License-Identifier: GPL-3.0-or-later
// The characters' icons in the notification area (offscreen: the icons exist, no panel shows
// them): their menus mirror the characters' own, a click shows and hides, the picture comes
// from the file or the rest pose. And characters placed off every screen come back onto one.
#include "host/agent/view/AgentView.h"
#include "host/agent/view/CharacterTrayIcon.h"
#include "host/agent/view/CharacterWindow.h"
#include "tests/support/QtPrinters.h"
#include "tests/view/ServiceFixture.h"

#include <QApplication>
#include <QMenu>
#include <QScreen>
#include <QSignalSpy>
#include <QTest>
#include <functional>

using namespace tw;
using namespace tw::test;

namespace {

class TrayIconTest : public ServiceFixture {
protected:
    CharacterTrayIcon *tray() { return service().view().trayIcon("AgentA"); }
    CharacterWindow *window() { return service().view().characterWindow("AgentA"); }
    CharacterRef agent() { return service().item(QStringLiteral("AgentA")); }

    // A menu as text: entries one a line, "-" for separators, "(off)" after disabled ones.
    static QStringList linesOf(const QMenu *menu) {
        QStringList lines;
        for (const QAction *a : menu->actions())
            lines.append(a->isSeparator() ? QStringLiteral("-")
                                          : a->text() + (a->isEnabled() ? "" : " (off)"));
        return lines;
    }
    static QAction *action(const QMenu *menu, const QString &text) {
        for (QAction *a : menu->actions())
            if (a->text() == text)
                return a;
        ADD_FAILURE() << "no entry " << text.toStdString() << " in "
                      << linesOf(menu).join(u'|').toStdString();
        return nullptr;
    }
    AgentControl::VisibilityCause causeOf(const QSignalSpy &spy, int i) {
        return spy.at(i).at(1).value<AgentControl::VisibilityCause>();
    }
};

TEST_F(TrayIconTest, MenuMirrorsTheCharactersMenuAndActsTheSame) {
    loadShown(QStringLiteral("AgentA"));
    const CommandsRef commands = agent().commands();
    commands.setCaption(QStringLiteral("Tumblewick"));
    commands.add(QStringLiteral("TellJoke"), QStringLiteral("Tell a &Joke"), {}, true, true);
    commands.add(QStringLiteral("Greyed"), QStringLiteral("&Greyed"), {}, false, true);
    commands.add(QStringLiteral("Secret"), QStringLiteral("Secret"), QStringLiteral("Secret"), true,
                 false);
    ASSERT_NE(tray(), nullptr);
    std::unique_ptr<QMenu> own(window()->buildMenu());
    EXPECT_EQ(linesOf(tray()->currentMenu()), linesOf(own.get()));
    EXPECT_EQ(linesOf(tray()->currentMenu()),
              (QStringList{"Tumblewick (off)", "-", "Tell a &Joke", "&Greyed (off)", "-", "&Hide",
                           "&Advanced Character Options..."}));

    QSignalSpy chosen(&service(), &AgentControl::command);
    action(own.get(), QStringLiteral("Tell a &Joke"))->trigger();
    action(tray()->currentMenu(), QStringLiteral("Tell a &Joke"))->trigger();
    ASSERT_TRUE(waitFor([&] { return chosen.count() == 2; }));
    EXPECT_EQ(chosen.at(0), chosen.at(1)) << "the same Command event from either menu";
    EXPECT_EQ(chosen.at(1).at(1).toString(), QStringLiteral("TellJoke"));

    // A change to the list shows in the icon's menu too.
    commands.remove(QStringLiteral("TellJoke"));
    EXPECT_FALSE(linesOf(tray()->currentMenu()).contains(QStringLiteral("Tell a &Joke")));
}

TEST_F(TrayIconTest, HideAndShowFromTheIconAreTheUsers) {
    loadShown(QStringLiteral("AgentA"));
    agent().commands().add(QStringLiteral("TellJoke"), QStringLiteral("Tell a &Joke"), {}, true,
                           true);
    QSignalSpy hides(&service(), &AgentControl::hide);
    QSignalSpy shows(&service(), &AgentControl::show);

    action(tray()->currentMenu(), QStringLiteral("&Hide"))->trigger();
    ASSERT_TRUE(waitFor([&] { return hides.count() == 1 && !window()->isVisible(); }));
    EXPECT_EQ(causeOf(hides, 0), AgentControl::VisibilityCause::UserHid);
    // A hidden character keeps its icon, whose menu can only bring it back.
    ASSERT_TRUE(waitFor([&] { return service().view().trayIcon("AgentA") != nullptr; }));
    EXPECT_EQ(linesOf(tray()->currentMenu()),
              (QStringList{"&Show", "&Advanced Character Options..."}));

    action(tray()->currentMenu(), QStringLiteral("&Show"))->trigger();
    ASSERT_TRUE(waitFor([&] { return shows.count() == 1 && window()->isVisible(); }));
    EXPECT_EQ(causeOf(shows, 0), AgentControl::VisibilityCause::UserShowed);
    EXPECT_EQ(service().engine().inputActiveCharacter(), "AgentA");

    // A click toggles.
    emit tray()->activated(QSystemTrayIcon::Trigger);
    ASSERT_TRUE(waitFor([&] { return hides.count() == 2 && !agent().isVisible(); }));
    EXPECT_EQ(causeOf(hides, 1), AgentControl::VisibilityCause::UserHid);
    emit tray()->activated(QSystemTrayIcon::Context); // opens the menu, no more
    emit tray()->activated(QSystemTrayIcon::Trigger);
    ASSERT_TRUE(waitFor([&] { return shows.count() == 2 && agent().isVisible(); }));
    EXPECT_EQ(hides.count(), 2);
}

TEST_F(TrayIconTest, IconComesFromTheFileElseTheRestPoseAndGoesWithTheCharacter) {
    TinyCharacterOptions withIcon;
    withIcon.trayIcon = true;
    load(QStringLiteral("AgentA"), writeTinyCharacter(m_dir.path(), "Icon.acs", withIcon));
    load(QStringLiteral("AgentB"));
    ASSERT_TRUE(waitFor([&] { return service().view().trayIcon("AgentB") != nullptr; }));
    ASSERT_NE(tray(), nullptr);
    EXPECT_EQ(tray()->toolTip(), QStringLiteral("Pip"));

    // The stored 16 x 16 icon, enlarged by whole numbers without smoothing.
    const QImage stored = tray()->icon().pixmap(QSize(32, 32)).toImage();
    ASSERT_EQ(stored.size(), QSize(32, 32));
    EXPECT_EQ(qAlpha(stored.pixel(15, 15)), 0);
    EXPECT_EQ(stored.pixel(16, 16), qRgb(0, 200, 0));
    EXPECT_EQ(stored.pixel(16, 15), qRgb(0, 200, 0));

    // Without one: the rest pose's red body, its transparent border cut away.
    const QImage rest = service().view().trayIcon("AgentB")->icon().pixmap(QSize(16, 16)).toImage();
    ASSERT_EQ(rest.size(), QSize(16, 16));
    EXPECT_EQ(rest.pixel(8, 8), qRgb(220, 30, 30));
    EXPECT_EQ(qAlpha(rest.pixel(8, 0)), 0) << "the wide body lies centred on the square";

    service().unload(QStringLiteral("AgentA"));
    EXPECT_TRUE(waitFor([&] { return tray() == nullptr; }));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    int icons = 0;
    for (QWidget *w : QApplication::topLevelWidgets())
        icons += int(w->findChildren<QSystemTrayIcon *>().size());
    EXPECT_EQ(icons, 1) << "only AgentB's icon is left";
}

TEST_F(TrayIconTest, ACharacterOffEveryScreenIsShownOnTheNearest) {
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    load(QStringLiteral("AgentA"));
    // A stored place on a screen stays exactly as it is.
    agent().moveTo(screen.left() + 40, screen.top() + 30);
    agent().show();
    ASSERT_TRUE(waitFor([&] { return window() && window()->isVisible(); }));
    EXPECT_EQ(QPoint(agent().left(), agent().top()), screen.topLeft() + QPoint(40, 30));

    // One from a monitor that is gone comes out on this one, and the service says where.
    agent().hide();
    ASSERT_TRUE(waitFor([&] { return !agent().isVisible(); }));
    agent().moveTo(screen.right() + 3000, screen.top() + 50);
    agent().show();
    ASSERT_TRUE(waitFor([&] { return window() && window()->isVisible(); }));
    const QPoint expected(screen.right() + 1 - agent().width(), screen.top() + 50);
    EXPECT_EQ(QPoint(agent().left(), agent().top()), expected);
    EXPECT_EQ(window()->pos(), expected);

    // A move that ends off the screen comes to rest on it; the path itself is not bent.
    agent().moveTo(screen.left() - 5000, screen.top() + 60);
    ASSERT_TRUE(waitFor([&] { return service().engine().item("AgentA")->requests().empty(); }));
    EXPECT_EQ(QPoint(agent().left(), agent().top()), QPoint(screen.left(), screen.top() + 60));
}

// While the program runs, the desktop announces a screen gone, added or shrunk (a monitor
// unplugged, a panel grown): a character that no longer lies on any screen comes back onto the
// nearest; one that still does stays where it is.
TEST_F(TrayIconTest, ScreensChangingWhileRunningBringACharacterBack) {
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    load(QStringLiteral("AgentA"));
    agent().moveTo(screen.left() + 40, screen.top() + 30);
    agent().show();
    ASSERT_TRUE(waitFor([&] { return window() && window()->isVisible(); }));
    ASSERT_TRUE(waitFor([&] { return service().engine().item("AgentA")->requests().empty(); }));

    const std::function<void()> announcements[] = {
        [] {
            QScreen *primary = QGuiApplication::primaryScreen();
            emit primary->availableGeometryChanged(primary->availableGeometry());
        },
        [] { emit qApp->screenAdded(QGuiApplication::primaryScreen()); },
    };
    for (const auto &announce : announcements) {
        // Where a monitor on the right used to be.
        service().engine().keepOnScreen("AgentA", screen.right() + 2000, screen.top() + 70);
        announce();
        ASSERT_TRUE(waitFor([&] { return agent().left() <= screen.right(); }))
            << "still at " << agent().left();
        EXPECT_EQ(QPoint(agent().left(), agent().top()),
                  QPoint(screen.right() + 1 - agent().width(), screen.top() + 70));

        service().engine().keepOnScreen("AgentA", screen.left() + 10, screen.top() + 20);
        announce();
        QTest::qWait(50);
        EXPECT_EQ(QPoint(agent().left(), agent().top()), screen.topLeft() + QPoint(10, 20));
    }
}

} // namespace
