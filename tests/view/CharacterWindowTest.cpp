// SPDX-License-Identifier: GPL-3.0-or-later
// The character's window and balloon: its pop-up menu, its size, which pixels take clicks, the
// mouse, and the balloon during speech.
#include "host/agent/view/CharacterWindow.h"
#include "host/agent/view/AgentView.h"
#include "host/agent/view/BalloonWindow.h"
#include "tests/view/ServiceFixture.h"

#include <QGuiApplication>
#include <QMenu>
#include <QScreen>
#include <QSignalSpy>
#include <QTest>
#include <QTextLayout>

using namespace tw;
using namespace tw::test;

namespace {

// Drives one character's window and speech balloon through the service's public calls and compares
// what they then show with fixed sizes, pixels and texts. A typical test loads "AgentA", gives an
// order through agent(), and lets waitFor run until the change has reached window() or balloon().
// Speech comes from the fixture's m_speech: a test waits for the request, takes lastId, and then
// reports words, mouths and the end itself, so it decides how far the speech has come. Menus are
// flattened into MenuLine values so that a whole menu is compared at once.
class CharacterWindowTest : public ServiceFixture {
protected:
    CharacterWindow *window() { return service().view().characterWindow("AgentA"); }
    BalloonWindow *balloon() { return service().view().balloonWindow("AgentA"); }
    CharacterRef agent() { return service().item(QStringLiteral("AgentA")); }
};

// One menu entry reduced to what the tests compare. As enabled defaults to true, an expected line
// written as {"&Hide"} stands for an enabled entry.
struct MenuLine {
    QString text; // "-" for a separator
    bool enabled = true;
    bool operator==(const MenuLine &) const = default;
};

// GoogleTest finds this by argument-dependent lookup when a comparison fails, so it has to keep
// this name and stay in MenuLine's namespace.
void PrintTo(const MenuLine &line, std::ostream *os) {
    *os << '"' << line.text.toStdString() << '"' << (line.enabled ? "" : " (disabled)");
}

// Flattens a menu in display order. A separator is a QAction too, so it becomes "-" whatever its
// own text is, while its enabled state is still compared.
std::vector<MenuLine> linesOf(const QMenu *menu) {
    std::vector<MenuLine> lines;
    for (const QAction *a : menu->actions())
        lines.push_back({a->isSeparator() ? QStringLiteral("-") : a->text(), a->isEnabled()});
    return lines;
}

// Compares the full text, the & of the mnemonic included, and gives the first match, or null if
// there is none.
QAction *actionNamed(const QMenu *menu, const QString &text) {
    for (QAction *a : menu->actions())
        if (a->text() == text)
            return a;
    return nullptr;
}

// Eight commands go in and nine lines come out: the title, three of the commands, three separators
// and the platform's two entries. The last two arguments of add() are enabled and visible, in that
// order.
TEST_F(CharacterWindowTest, MenuListsTitleEntriesAndThePlatformsOwn) {
    loadShown(QStringLiteral("AgentA"));
    const CommandsRef commands = agent().commands();
    // The list's caption becomes the disabled title line at the top.
    commands.setCaption(QStringLiteral("Tumblewick"));
    // A caption of blanks makes a separator. The false for enabled does not reach the menu: the
    // expected "-" line is an enabled one.
    commands.add(QStringLiteral("space"), QStringLiteral(" "), {}, false, true);
    commands.add(QStringLiteral("Open"), QStringLiteral("&Open Address Book"), {}, true, true);
    // Enabled but not visible, so it gets no line. Greyed, below, is the opposite case: visible
    // but not enabled, so it is listed as disabled.
    commands.add(QStringLiteral("Joke"), QStringLiteral("Tell a Joke"), QStringLiteral("Joke"),
                 true, false);
    commands.add(QStringLiteral("Greyed"), QStringLiteral("&Greyed"), {}, false, true);
    // Two blank captions in a row, of one and of two spaces, must fold into a single separator
    // before Quit.
    commands.add(QStringLiteral("space1"), QStringLiteral(" "), {}, false, true);
    commands.add(QStringLiteral("space2"), QStringLiteral("  "), {}, false, true);
    // An empty caption is not the same as a blank one: it gives neither an entry nor a separator,
    // although the command is enabled and visible.
    commands.add(QStringLiteral("NoCaption"), QString(), QStringLiteral("Hidden"), true, true);
    commands.add(QStringLiteral("Quit"), QStringLiteral("&Quit Tumblewick"), {}, true, true);

    // buildMenu() hands over a new menu that the caller has to delete, hence the unique_ptr.
    std::unique_ptr<QMenu> menu(window()->buildMenu());
    const std::vector<MenuLine> expected = {{"Tumblewick", false},
                                            {"-"},
                                            {"&Open Address Book"},
                                            {"&Greyed", false},
                                            {"-"},
                                            {"&Quit Tumblewick"},
                                            {"-"},
                                            {"&Hide"},
                                            {"&Advanced Character Options..."}};
    EXPECT_EQ(linesOf(menu.get()), expected);

    // An invisible list keeps only the platform's entries.
    commands.setVisible(false);
    // The second menu is built before reset() deletes the first. The title and the separator ahead
    // of Hide are gone as well.
    menu.reset(window()->buildMenu());
    EXPECT_EQ(linesOf(menu.get()),
              (std::vector<MenuLine>{{"&Hide"}, {"&Advanced Character Options..."}}));
}

TEST_F(CharacterWindowTest, MenuEntriesActOnTheCharacter) {
    loadShown(QStringLiteral("AgentA"));
    agent().commands().add(QStringLiteral("TellJoke"), QStringLiteral("Tell a &Joke"), {}, true,
                           true);
    // The spies have to be connected before anything is triggered, as a QSignalSpy records only
    // what is emitted after it was made.
    QSignalSpy commands(&service(), &AgentControl::command);
    QSignalSpy hides(&service(), &AgentControl::hide);

    std::unique_ptr<QMenu> menu(window()->buildMenu());
    // trigger() runs the entry's action without the menu being on screen.
    actionNamed(menu.get(), QStringLiteral("Tell a &Joke"))->trigger();
    ASSERT_TRUE(waitFor([&] { return commands.count() == 1; }));
    EXPECT_EQ(commands.at(0).at(0).toString(), QStringLiteral("AgentA"));
    // The signal carries the command's name, "TellJoke", and not the caption the user sees.
    EXPECT_EQ(commands.at(0).at(1).toString(), QStringLiteral("TellJoke"));

    actionNamed(menu.get(), QStringLiteral("&Advanced Character Options..."))->trigger();
    // Read without waiting: the sheet has to count as visible by the time trigger() returns.
    EXPECT_TRUE(service().isPropertySheetVisible());
    service().setPropertySheetVisible(false);

    actionNamed(menu.get(), QStringLiteral("&Hide"))->trigger();
    ASSERT_TRUE(waitFor([&] { return hides.count() == 1; }));
    // The second argument tells why the character went away; a Hide from the menu has a cause of
    // its own.
    EXPECT_EQ(hides.at(0).at(1).value<AgentControl::VisibilityCause>(),
              AgentControl::VisibilityCause::UserHidFromMenu);
    // The character counts as hidden once the signal has come, while its window may follow later
    // and is therefore waited for.
    EXPECT_FALSE(agent().isVisible());
    EXPECT_TRUE(waitFor([&] { return !window()->isVisible(); }));
}

TEST_F(CharacterWindowTest, WindowFollowsWidthAndHeight) {
    loadShown(QStringLiteral("AgentA"));
    EXPECT_EQ(window()->size(), QSize(32, 24));
    // testFlags() is true only if each of the three flags is set.
    EXPECT_TRUE(window()->windowFlags().testFlags(Qt::Tool | Qt::FramelessWindowHint |
                                                  Qt::WindowStaysOnTopHint));
    EXPECT_TRUE(window()->testAttribute(Qt::WA_TranslucentBackground));

    // Goes through growing, a zero in either dimension, coming back at half the size and then at
    // the file's own 32x24. The steps build on one another, as each starts from the size the last
    // one left.
    const struct {
        int width, height;
        bool visible;
    } steps[] = {{64, 48, true}, {0, 48, false}, {64, 0, false}, {16, 12, true}, {32, 24, true}};
    for (const auto &s : steps) {
        SCOPED_TRACE(std::to_string(s.width) + "x" + std::to_string(s.height));
        agent().setWidth(s.width);
        agent().setHeight(s.height);
        // Width and height are set by separate calls, so the window may pass through a size such
        // as 64x24 on the way. The wait asks for both at once, and for a hidden window it leaves
        // the size out.
        ASSERT_TRUE(waitFor([&] {
            return window()->isVisible() == s.visible &&
                   (!s.visible || window()->size() == QSize(s.width, s.height));
        }));
        EXPECT_TRUE(agent().isVisible()); // size 0 hides the window, not the character
        if (s.visible) {
            const qreal ratio = window()->devicePixelRatioF();
            EXPECT_EQ(window()->size(), QSize(s.width, s.height));
            // The image is held in device pixels. At a ratio of 1.5, the 16x12 step needs an image
            // of 24x18.
            EXPECT_EQ(window()->shownImage().size(),
                      QSize(qRound(s.width * ratio), qRound(s.height * ratio)));
        }
    }
}

TEST_F(CharacterWindowTest, TransparentPixelsTakeNoClicks) {
    loadShown(QStringLiteral("AgentA"));
    agent().setWidth(64);
    agent().setHeight(48);
    ASSERT_TRUE(waitFor([&] { return window()->size() == QSize(64, 48); }));
    // Off X11 the mask does the cutting: the scaled body, inset by 8 pixels now.
    const QRegion mask = window()->mask();
    // Doubled from 32x24 to 64x48, the body covers (8, 8) to (55, 39). (53, 37) would lie outside
    // a mask left at the old size, so it shows that the mask was scaled with the window; (60, 20)
    // lies in the right border.
    EXPECT_TRUE(mask.contains(QPoint(10, 10)));
    EXPECT_TRUE(mask.contains(QPoint(53, 37)));
    EXPECT_FALSE(mask.contains(QPoint(3, 3)));
    EXPECT_FALSE(mask.contains(QPoint(60, 20)));
    // The frame itself (in device pixels): opaque body, transparent border.
    const QImage image = window()->shownImage();
    const qreal ratio = image.devicePixelRatio();
    // pixel() counts device pixels, so the logical point is multiplied by the ratio: at 2, (1, 1)
    // is read at (2, 2).
    EXPECT_EQ(qAlpha(image.pixel((QPointF(1, 1) * ratio).toPoint())), 0);
    EXPECT_EQ(image.pixel(QPoint(20, 10) * ratio), qRgb(220, 30, 30));
}

TEST_F(CharacterWindowTest, SpeakingShowsTheMouthOfTheMoment) {
    loadShown(QStringLiteral("AgentA"));
    agent().speak(QStringLiteral("Mouths"));
    // The request reaches the speech part some time after speak(); until then there is no listener
    // call to make and no id to make it with.
    ASSERT_TRUE(waitFor([&] { return !m_speech->requests.empty(); }));
    const int id = m_speech->lastId;
    // Takes a fresh image at each call, so that it sees the frame of that moment, and turns the
    // logical point into device pixels.
    const auto pixelAt = [&](QPoint logical) {
        const QImage image = window()->shownImage();
        return image.pixel(logical * image.devicePixelRatio());
    };
    const QPoint mouth(14, 13); // the overlay covers (12, 12) to (19, 15)
    // Inside the red body but outside the overlay, so it tells a mouth laid on the frame from one
    // that replaces its top image.
    const QPoint body(6, 6);
    const QRgb red = qRgb(220, 30, 30);
    const QRgb blue = qRgb(30, 30, 220);
    EXPECT_EQ(pixelAt(mouth), red);

    // The pixels are read right after the call: a mouth has to be in the shown image when
    // speechMouth() returns.
    m_speech->listener->speechMouth(id, 2);
    EXPECT_EQ(pixelAt(mouth), blue);
    EXPECT_EQ(pixelAt(body), red);
    // This character's narrow mouth replaces the frame's top image instead of lying on it.
    m_speech->listener->speechMouth(id, 6);
    EXPECT_EQ(pixelAt(mouth), blue);
    EXPECT_EQ(qAlpha(pixelAt(body)), 0);
    // The end of the speech takes the mouth away again without a closing mouth report.
    m_speech->listener->speechFinished(id);
    EXPECT_EQ(pixelAt(mouth), red);
}

// Only the part that changes from one frame to the next is converted for the screen; whatever
// the order of frames, the result is the frame the .acs reader draws.
TEST_F(CharacterWindowTest, EachFrameShownIsTheWholeComposite) {
    loadShown(QStringLiteral("AgentA"));
    // The comparison below is pixel by pixel with the reader's own output, which holds only if the
    // window neither scales the picture nor has a device ratio other than 1.
    ASSERT_EQ(window()->shownImage().size(), QSize(32, 24)) << "drawn at the file's own size";
    agent().speak(QStringLiteral("Mouths"));
    ASSERT_TRUE(waitFor([&] { return !m_speech->requests.empty(); }));
    const int id = m_speech->lastId;
    const AcsFile &file = *window()->frames().file();
    const AcsAnimation &rest = *file.findAnimation("RestPose");
    // The order matters. Going from 2 to 6 has to clear the body pixels, going back has to restore
    // them, 0 is reached from an overlay and left for a replacement, and the second 6 is a change
    // to the same picture.
    for (const int mouth : {2, 6, 2, 0, 6, 6}) {
        SCOPED_TRACE(mouth);
        m_speech->listener->speechMouth(id, mouth);
        const AcsRgbaImage rgba = file.composeFrame(rest, 0, static_cast<AcsMouth>(mouth));
        // This QImage does not copy the pixels, it points into rgba, so rgba has to live as long
        // as expected is used. A line takes width * 4 bytes, without padding.
        const QImage expected(rgba.pixels.data(), rgba.width, rgba.height, rgba.width * 4,
                              QImage::Format_RGBA8888_Premultiplied);
        // QImage's comparison also looks at the pixel format, so the expected picture is converted
        // to the window's before the two can be equal.
        EXPECT_EQ(window()->shownImage(),
                  expected.convertToFormat(QImage::Format_ARGB32_Premultiplied));
    }
}

TEST_F(CharacterWindowTest, FramesAreCompositedOnce) {
    loadShown(QStringLiteral("AgentA"));
    // The first run may composite frames that are not there yet. Once the queue is empty the count
    // is taken, and three more runs must leave it as it is.
    agent().play(QStringLiteral("Blink"));
    ASSERT_TRUE(waitFor([&] { return service().engine().item("AgentA")->requests().empty(); }));
    const int made = window()->frames().made();
    for (int i = 0; i < 3; ++i)
        agent().play(QStringLiteral("Blink"));
    ASSERT_TRUE(waitFor([&] { return service().engine().item("AgentA")->requests().empty(); }));
    EXPECT_EQ(window()->frames().made(), made);
}

// Blink and Greet show the body the character rests with: nothing is painted for them, while
// Wave's blue frame is.
TEST_F(CharacterWindowTest, AFrameThatShowsThePictureOnScreenIsNotPaintedAgain) {
    loadShown(QStringLiteral("AgentA"));
    // With idling on, an animation of the character's own could start between the two counts and
    // add paints.
    service().engine().item("AgentA")->setIdleOn(false);
    // Queues the animations, waits until the engine has no request left, then delivers posted
    // events, among them pending repaints, so that paints() is final when it is read. The ASSERT
    // inside leaves only the lambda, not the test.
    const auto playAll = [&](std::initializer_list<const char *> names) {
        for (const char *name : names)
            agent().play(QString::fromLatin1(name));
        ASSERT_TRUE(waitFor([&] { return service().engine().item("AgentA")->requests().empty(); }));
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
    };
    // With no names this just waits and delivers the paints still due from loading, so that they
    // are not counted against Blink.
    playAll({});
    const int paints = window()->paints();
    playAll({"Blink", "Greet", "Blink"});
    EXPECT_EQ(window()->paints(), paints);
    playAll({"Wave"});
    // How many paints Wave takes is left open; it has to be at least one more.
    EXPECT_GT(window()->paints(), paints);
}

TEST_F(CharacterWindowTest, DraggingMovesTheCharacterAndDoubleClickIsReported) {
    loadShown(QStringLiteral("AgentA"));
    agent().moveTo(100, 80);
    ASSERT_TRUE(waitFor([&] { return window()->pos() == QPoint(100, 80); }));
    QSignalSpy drags(&service(), &AgentControl::dragComplete);
    QSignalSpy doubles(&service(), &AgentControl::dblClick);

    CharacterWindow *w = window();
    const QPoint grab(10, 10);
    // With the window at (100, 80) this is (110, 90). It is taken before the drag, since
    // mapToGlobal() gives another result once the window has moved.
    const QPoint start = w->mapToGlobal(grab);
    QTest::mousePress(w, Qt::LeftButton, Qt::NoModifier, grab);
    for (int step = 1; step <= 4; ++step) {
        // Built by hand so that the global position moves while the local one stays at the grab
        // point, as it does when the window follows the pointer. A move names no button of its
        // own; the held one is in the buttons argument.
        QMouseEvent move(QEvent::MouseMove, QPointF(grab),
                         QPointF(start + QPoint(10 * step, 5 * step)), Qt::NoButton, Qt::LeftButton,
                         Qt::NoModifier);
        QCoreApplication::sendEvent(w, &move);
    }
    EXPECT_TRUE(service().engine().item("AgentA")->isDragging());
    // Let go at (150, 110), where the fourth move ended. Less the grab offset of (10, 10), this
    // puts the window at (140, 100), the place checked below.
    QMouseEvent release(QEvent::MouseButtonRelease, QPointF(grab),
                        QPointF(QPoint(110, 90) + QPoint(40, 20)), Qt::LeftButton, Qt::NoButton,
                        Qt::ShiftModifier);
    QCoreApplication::sendEvent(w, &release);
    ASSERT_TRUE(waitFor([&] { return drags.count() == 1; }));
    EXPECT_EQ(agent().left(), 140);
    EXPECT_EQ(agent().top(), 100);
    EXPECT_EQ(drags.at(0).at(1).toInt(), 1); // left button
    EXPECT_EQ(drags.at(0).at(2).toInt(), 1); // Shift
    EXPECT_EQ(w->pos(), QPoint(140, 100));

    QTest::mouseDClick(w, Qt::LeftButton, Qt::ControlModifier, grab);
    ASSERT_TRUE(waitFor([&] { return doubles.count() == 1; }));
    EXPECT_EQ(doubles.at(0).at(0).toString(), QStringLiteral("AgentA"));
    EXPECT_EQ(doubles.at(0).at(1).toInt(), 1);
    EXPECT_EQ(doubles.at(0).at(2).toInt(), 2); // Ctrl
    // The presses of the double click move nothing, so they must not be reported as a second drag.
    EXPECT_EQ(drags.count(), 1);

    QTest::mouseClick(w, Qt::RightButton, Qt::NoModifier, grab);
    // The menu is there as soon as the click returns, so opening it must not block until the user
    // has chosen.
    ASSERT_NE(w->openMenu(), nullptr);
    EXPECT_TRUE(w->openMenu()->isVisible());
    // An open pop-up keeps taking input, so it is closed before the test ends.
    w->openMenu()->close();
}

TEST_F(CharacterWindowTest, BalloonShowsTheSpokenWordsThenHides) {
    loadShown(QStringLiteral("AgentA"));
    // Leaves enough room over the character for the balloon, which is expected on the side Above.
    agent().moveTo(300, 300);
    ASSERT_TRUE(waitFor([&] { return window()->pos() == QPoint(300, 300); }));
    agent().speak(QStringLiteral("Hello there \\pau=100\\ world"));
    ASSERT_TRUE(waitFor([&] { return !m_speech->requests.empty(); }));
    const int id = m_speech->lastId;
    // The \pau tag is taken out of the balloon's text: "Hello", "there" and "world" remain.
    EXPECT_EQ(m_speech->requests.back().script.balloonWords.size(), 3u);
    ASSERT_TRUE(waitFor([&] { return balloon()->isVisible(); }));
    EXPECT_EQ(balloon()->text(), QString()); // paced: nothing said yet

    m_speech->listener->speechWord(id, 0);
    EXPECT_EQ(balloon()->text(), QStringLiteral("Hello"));
    m_speech->listener->speechWord(id, 1);
    EXPECT_EQ(balloon()->text(), QStringLiteral("Hello there"));
    EXPECT_EQ(balloon()->side(), BalloonWindow::Side::Above);
    EXPECT_LE(balloon()->geometry().bottom(), window()->geometry().top());
    // The character's style: bold italic, at its pixel height.
    EXPECT_TRUE(balloon()->textFont().bold());
    EXPECT_TRUE(balloon()->textFont().italic());
    EXPECT_EQ(balloon()->textFont().pixelSize(), 12);

    m_speech->listener->speechFinished(id);
    // Word 2 was not reported, yet the end of the speech shows the whole text.
    EXPECT_EQ(balloon()->text(), QStringLiteral("Hello there world"));
    // Its style does not hide it by itself: the next click does.
    QTest::qWait(100);
    EXPECT_TRUE(balloon()->isVisible());
    // The point lies on the opaque body; a click on the transparent border would not be the
    // character's.
    QTest::mouseClick(window(), Qt::LeftButton, Qt::NoModifier, QPoint(10, 10));
    EXPECT_TRUE(waitFor([&] { return !balloon()->isVisible(); }));
}

// A long text: word after word, the balloon shows the same last lines as laying out everything
// said so far would, though it lays out only the newest line. A text with no blank, shown whole,
// shows its end.
TEST_F(CharacterWindowTest, ALongTextScrollsThroughTheBalloonLineByLine) {
    loadShown(QStringLiteral("AgentA"));
    agent().moveTo(300, 400);
    ASSERT_TRUE(waitFor([&] { return window()->pos() == QPoint(300, 400); }));
    QString text;
    // Mixes very short and very long words, punctuation, a hyphen and a letter outside ASCII, so
    // that line breaks fall in many different ways.
    const QStringList words{
        "a",      "tumbling",        "wick", "of", "lantern-light,", "Über", "ninety",
        "miles!", "extraordinarily", "x"};
    // Since 7 and the 10 words have no common factor, the index goes through the whole list: 0, 7,
    // 4, 1, 8 and so on, before it repeats.
    for (int i = 0; text.size() < 3000; ++i)
        text += words[(i * 7) % words.size()] + u' ';
    agent().speak(text);
    ASSERT_TRUE(waitFor([&] { return !m_speech->requests.empty(); }));
    const int id = m_speech->lastId;
    // A reference into the stored request, last used before the next speak() adds another one.
    const std::vector<BalloonWord> &said = m_speech->requests.back().script.balloonWords;
    // Word offsets count UTF-8 bytes. The Ü of "Über" takes two bytes but one QChar, so cutting
    // the QString by them would drift further with each "Über".
    const std::string utf8 = text.toStdString();
    ASSERT_TRUE(waitFor([&] { return balloon()->isVisible(); }));

    const int width = balloon()->bodyRect().width() - 12; // the text's, inside the padding
    // The yardstick: lays out all of the shown text from the start with the balloon's font, width
    // and wrapping, and keeps the last count lines. Of 7 lines with a count of 4 it returns the
    // last four; with fewer lines than count it returns them all.
    const auto lastLinesOf = [&](const QString &shown, qsizetype count) {
        QStringList lines;
        QTextLayout layout(shown, balloon()->textFont());
        QTextOption option;
        option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        layout.setTextOption(option);
        layout.beginLayout();
        for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
            // The width has to be set before the line's start and length are read, as it decides
            // where the line breaks.
            line.setLineWidth(width);
            lines << shown.mid(line.textStart(), line.textLength()).trimmed();
        }
        layout.endLayout();
        return lines.mid(std::max<qsizetype>(0, lines.size() - count));
    };
    qsizetype lineCount = 0;
    for (std::size_t w = 0; w < said.size(); ++w) {
        m_speech->listener->speechWord(id, int(w));
        // The balloon gains lines until it is full, so the highest number seen so far tells how
        // many lines to compare. It is updated for each word, also for those skipped below.
        lineCount = std::max(lineCount, balloon()->lines().size());
        // Laying out the whole text again is slow, so this is done at words 0, 37, 74 and so on,
        // and at the last one.
        if (w % 37 != 0 && w + 1 != said.size())
            continue;
        const QString shown =
            QString::fromStdString(utf8.substr(0, said[w].offset + said[w].length));
        ASSERT_EQ(balloon()->lines(), lastLinesOf(shown, lineCount)) << "after word " << w;
    }
    // With a single line the comparisons above would say nothing about scrolling.
    EXPECT_GT(lineCount, 1);
    m_speech->listener->speechFinished(id);

    QString unbroken(200000, u'x');
    // Running through the alphabet makes a wrong place in the text visible; with nothing but x,
    // any piece would pass for the end.
    for (qsizetype i = 0; i < unbroken.size(); ++i)
        unbroken[i] = QChar(char16_t(u'a' + i % 26));
    agent().speak(unbroken);
    // Speech ids differ, so a new lastId shows that the second request has arrived.
    ASSERT_TRUE(waitFor([&] { return m_speech->lastId != id; }));
    m_speech->listener->speechFinished(m_speech->lastId);
    ASSERT_TRUE(waitFor([&] { return balloon()->text().size() > 0; }));
    const QStringList lines = balloon()->lines();
    ASSERT_FALSE(lines.isEmpty());
    // Joined without anything between them, the lines have to be the exact end of the text: no
    // letter lost or doubled at a break.
    EXPECT_TRUE(unbroken.endsWith(lines.join(QString()))) << lines.join(u'|').toStdString();
    EXPECT_EQ(lines.size(), lineCount);
}

TEST_F(CharacterWindowTest, BalloonStaysOnTheCharactersScreen) {
    loadShown(QStringLiteral("AgentA"));
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    // At the top left there is no room above, so the balloon goes below. In the second case the 32
    // pixel wide window ends at the screen's right edge, as right() - 31 is its first column, and
    // the balloon has to be kept from running over that edge.
    const struct {
        QPoint place;
        BalloonWindow::Side side;
    } cases[] = {{area.topLeft(), BalloonWindow::Side::Below},
                 {QPoint(area.right() - 31, area.top() + 200), BalloonWindow::Side::Above}};
    for (const auto &c : cases) {
        agent().moveTo(c.place.x(), c.place.y());
        ASSERT_TRUE(waitFor([&] { return window()->pos() == c.place; }));
        agent().speak(QStringLiteral("Where does this balloon go now?"));
        ASSERT_TRUE(waitFor([&] { return balloon()->isVisible(); }));
        EXPECT_EQ(balloon()->side(), c.side);
        EXPECT_TRUE(area.contains(balloon()->geometry())) << balloon()->geometry().x();
        // The character's style leaves a balloon up after the speech. Unless it is gone before the
        // next case, the wait for a visible balloon would pass on the old one.
        agent().stop();
        ASSERT_TRUE(waitFor([&] { return !balloon()->isVisible(); }));
    }
}

// A voice "Close" sends Alt+F4 to whatever window is active; the window manager's close request
// must not take a character or its balloon away behind the engine's back.
TEST_F(CharacterWindowTest, CloseRequestsFromTheWindowManagerAreRefused) {
    loadShown(QStringLiteral("AgentA"));
    agent().speak(QStringLiteral("Still here"));
    ASSERT_TRUE(waitFor([&] { return balloon()->isVisible(); }));

    // close() gives false when the widget's close event was ignored.
    EXPECT_FALSE(window()->close());
    EXPECT_FALSE(balloon()->close());
    // Gives a hide that is merely delayed the time to show itself.
    QTest::qWait(50);
    EXPECT_TRUE(window()->isVisible());
    EXPECT_TRUE(balloon()->isVisible());
    EXPECT_TRUE(agent().isVisible());
}

} // namespace
