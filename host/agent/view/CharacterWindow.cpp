// SPDX-License-Identifier: GPL-3.0-or-later
#include "host/agent/view/CharacterWindow.h"

#include "host/agent/engine/AgentEngine.h"
#include "host/agent/view/CharacterMenu.h"
#include "host/agent/view/WindowShape.h"

#include <QApplication>
#include <QCloseEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>

#include <cstring>

namespace tw {

namespace {

// Key and button numbers as the platform's events carry them.
int keysOf(Qt::KeyboardModifiers modifiers) {
    // One bit for each key, so they combine: Shift with Alt gives 1 | 4 = 5.
    return (modifiers & Qt::ShiftModifier ? 1 : 0) | (modifiers & Qt::ControlModifier ? 2 : 0) |
           (modifiers & Qt::AltModifier ? 4 : 0);
}

// The same numbers stand as literals in the press and release handlers, so a change here must be
// made there too.
int buttonOf(Qt::MouseButton button) {
    switch (button) {
    case Qt::LeftButton:
        return 1;
    case Qt::RightButton:
        return 2;
    case Qt::MiddleButton:
        return 4;
    default:
        return 0;
    }
}

} // namespace

CharacterWindow::CharacterWindow(AgentEngine &engine, std::string characterId,
                                 std::shared_ptr<const AcsFile> file)
    : QWidget(nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint |
                           Qt::NoDropShadowWindowHint),
      m_engine(engine), m_id(std::move(characterId)), m_frames(std::move(file)) {
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_ShowWithoutActivating);
    setFocusPolicy(Qt::NoFocus);
    setObjectName(QString::fromStdString("character_" + m_id));
    setWindowTitle(QString::fromStdString(m_id));
    WindowShape::skipTaskbar(this); // creates the native window
    refreshAll();
}

CharacterWindow::~CharacterWindow() = default;

// The pointer is borrowed from the engine and null for an unknown ID. Look it up afresh in each
// handler rather than storing it.
EngineCharacter *CharacterWindow::character() const {
    return m_engine.find(m_id).get();
}

// The position comes first because refreshSize ends in refreshVisibility, which may show the
// window; it then appears in its place with its frame ready.
void CharacterWindow::refreshAll() {
    refreshPosition();
    refreshSize();
}

void CharacterWindow::refreshFrame() {
    const EngineCharacter *c = character();
    if (!c)
        return;
    const int animation = c->currentAnimationIndex();
    const int frame = c->currentFrameIndex();
    std::optional<int> mouth;
    if (c->mouthOverlay())
        mouth = c->mouth();
    // A frame that draws what is on screen already (a held pose, the same mouth) changes
    // nothing: no new shape, no repaint.
    QByteArray key = m_frames.key(animation, frame, mouth);
    // An empty key does not count as a match, so clearing m_shownKey, as refreshSize does, forces
    // the next frame to be drawn.
    if (key == m_shownKey && !key.isEmpty())
        return;
    m_shownKey = std::move(key);
    // Taken before m_shown is overwritten, for the comparison below; QImage shares its pixels, so
    // this copies none.
    const QImage before = m_shown.image;
    m_shown = m_frames.frame(animation, frame, mouth);
    applyShape();
    if (m_shown.image.isNull()) {
        m_screen = QImage();
        update();
        return;
    }
    // Most frames of an animation differ from the last in a small part (eyes, a hand, the
    // mouth): only that part is converted, painted and sent to the screen.
    const QRect changed = changedArea(before, m_shown.image);
    // Different keys can still give equal pixels; m_screen is then right already.
    if (changed.isEmpty())
        return;
    updateScreen(changed);
    // Device pixels to the window's own, rounded outwards.
    const qreal ratio = m_screen.devicePixelRatio();
    // At ratio 1.5, device columns 10 to 13 span 6.67 to 9.33 in window units and are widened to 6
    // up to 10, so no partly covered pixel stays stale.
    update(QRectF(changed.x() / ratio, changed.y() / ratio, changed.width() / ratio,
                  changed.height() / ratio)
               .toAlignedRect()
               .intersected(rect()));
}

namespace {

// Finds the smallest rectangle holding all differences, or an empty one when there are none. Both
// images must have the same size and format, and Pixel must be as wide as their pixels;
// changedArea checks this first.
template <typename Pixel> QRect changedPixels(const QImage &before, const QImage &after) {
    const int width = after.width();
    const int height = after.height();
    const auto row = [](const QImage &image, int y) {
        return reinterpret_cast<const Pixel *>(image.constScanLine(y));
    };
    const auto same = [&](int y) {
        // Compares just the pixels of a row, not the padding a scan line may end with.
        return std::memcmp(row(before, y), row(after, y), std::size_t(width) * sizeof(Pixel)) == 0;
    };
    int top = 0;
    while (top < height && same(top))
        ++top;
    if (top == height)
        return {};
    int bottom = height - 1;
    // Stops at top without comparing it, as that row is known to differ.
    while (bottom > top && same(bottom))
        --bottom;
    // Starts as an empty range that the rows widen. Each row is searched only outside the range
    // found so far: with differences at columns 40 and 60 of 100, the next row looks at 0 to 39
    // and 99 down to 61.
    int left = width;
    int right = -1;
    for (int y = top; y <= bottom; ++y) {
        const Pixel *a = row(before, y);
        const Pixel *b = row(after, y);
        for (int x = 0; x < left; ++x)
            if (a[x] != b[x]) {
                left = x;
                break;
            }
        for (int x = width - 1; x > right; --x)
            if (a[x] != b[x]) {
                right = x;
                break;
            }
    }
    return QRect(QPoint(left, top), QPoint(right, bottom));
}

} // namespace

QRect CharacterWindow::changedArea(const QImage &before, const QImage &after) {
    const QRect all(QPoint(0, 0), after.size());
    if (before.isNull() || after.isNull() || before.size() != after.size() ||
        before.format() != after.format() || before.devicePixelRatio() != after.devicePixelRatio())
        return all;
    // Frames of one character share its palette, so equal indexes are equal colours.
    if (after.format() == QImage::Format_Indexed8)
        return changedPixels<quint8>(before, after);
    if (after.depth() == 32)
        return changedPixels<quint32>(before, after);
    return all;
}

// m_screen must still hold the previous frame when this runs, because outside the changed part its
// pixels are kept as they are.
void CharacterWindow::updateScreen(const QRect &changed) {
    const QImage &frame = m_shown.image;
    if (frame.format() != QImage::Format_Indexed8) {
        m_screen = frame; // shared, not copied
        return;
    }
    // Patching needs a m_screen of the same size, format and ratio; otherwise, or when everything
    // changed, the whole frame is converted. This also covers the first frame, when m_screen is
    // null.
    if (m_screen.size() != frame.size() ||
        m_screen.format() != QImage::Format_ARGB32_Premultiplied ||
        m_screen.devicePixelRatio() != frame.devicePixelRatio() || changed.size() == frame.size()) {
        m_screen = frame.convertToFormat(QImage::Format_ARGB32_Premultiplied);
        return;
    }
    // The palette's colours are opaque and the transparent index is 0: already premultiplied.
    const QList<QRgb> colors = frame.colorTable();
    // QRect's bottom() is the last row inside it, hence the <=.
    for (int y = changed.top(); y <= changed.bottom(); ++y) {
        const uchar *from = frame.constScanLine(y) + changed.left();
        auto *to = reinterpret_cast<QRgb *>(m_screen.scanLine(y)) + changed.left();
        for (int x = 0; x < changed.width(); ++x)
            to[x] = colors[from[x]];
    }
}

void CharacterWindow::applyShape() {
    // The flag tells "nothing applied at this scale yet" from "same region as before". After a
    // change of scale even an equal region must be applied again, since the ratio passed along may
    // differ.
    if (m_shapeValid && m_shown.opaque == m_shapeApplied)
        return;
    m_shapeApplied = m_shown.opaque;
    m_shapeValid = true;
    WindowShape::apply(this, m_shapeApplied, devicePixelRatioF());
}

void CharacterWindow::refreshPosition() {
    if (const EngineCharacter *c = character())
        move(c->left(), c->top());
}

// Scales the frames to the character's size in device pixels: 128 by 128 at ratio 1.25 becomes 160
// by 160. With a size of 0 the old target is kept and the window is merely hidden.
void CharacterWindow::refreshSize() {
    const EngineCharacter *c = character();
    if (!c)
        return;
    const int w = c->width();
    const int h = c->height();
    if (w > 0 && h > 0) {
        const qreal ratio = devicePixelRatioF();
        const QSize device(qRound(w * ratio), qRound(h * ratio));
        if (device != m_frames.target()) {
            setFixedSize(w, h);
            m_frames.setTarget(device, ratio);
            // The key does not stand for the new scale here, so it and the shape are dropped
            // before refreshFrame, which would otherwise be free to skip the redraw.
            m_shownKey.clear();
            m_shapeValid = false;
        }
        refreshFrame();
    }
    refreshVisibility();
}

void CharacterWindow::refreshVisibility() {
    const EngineCharacter *c = character();
    // A character of size 0 cannot be seen; it comes back with its size.
    const bool shown = c && c->isVisible() && c->width() > 0 && c->height() > 0;
    if (shown == isVisible())
        return;
    // The menu deletes itself on closing and the QPointer then turns null, so m_menu needs no
    // reset.
    if (!shown && m_menu)
        m_menu->close();
    setVisible(shown);
}

void CharacterWindow::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    // Source mode writes alpha along with colour, so transparent pixels replace what was there
    // instead of letting it show through.
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    if (m_screen.isNull())
        painter.fillRect(rect(), Qt::transparent);
    else
        painter.drawImage(QPoint(0, 0), m_screen);
    ++m_paints;
    emit painted();
}

// ---- the mouse ----

void CharacterWindow::mousePressEvent(QMouseEvent *event) {
    const QPoint global = event->globalPosition().toPoint();
    const int keys = keysOf(event->modifiers());
    switch (event->button()) {
    case Qt::LeftButton:
        // A left press is not reported yet: it may become a click or a drag, which the move and
        // release handlers decide. The origin is the engine's position, the one dragMove works in.
        if (const EngineCharacter *c = character()) {
            m_pressed = true;
            m_dragging = false;
            m_pressGlobal = global;
            m_pressOrigin = QPoint(c->left(), c->top());
        }
        break;
    case Qt::RightButton:
        // The click is reported before the menu is built, so the menu reflects the character's
        // state after that call.
        m_engine.click(m_id, 2, keys, global.x(), global.y());
        popupMenu(global);
        break;
    case Qt::MiddleButton:
        m_engine.click(m_id, 4, keys, global.x(), global.y());
        break;
    default:
        break;
    }
    event->accept();
}

void CharacterWindow::mouseMoveEvent(QMouseEvent *event) {
    if (!m_pressed || !(event->buttons() & Qt::LeftButton))
        return;
    const QPoint delta = event->globalPosition().toPoint() - m_pressGlobal;
    if (!m_dragging) {
        // Shorter moves still count as a click. The length is |dx| + |dy|, so a move of (6, 5)
        // measures 11.
        if (delta.manhattanLength() < QApplication::startDragDistance())
            return;
        m_dragging = true;
        // Reports the point where the button went down, not where the threshold was passed.
        m_engine.dragStart(m_id, 1, keysOf(event->modifiers()), m_pressGlobal.x(),
                           m_pressGlobal.y());
    }
    // Adds the whole movement since the press to the origin, so rounding or lost events cannot
    // build up. Origin (200, 100), press at (230, 150) and pointer at (250, 145) give (220, 95).
    m_engine.dragMove(m_id, m_pressOrigin.x() + delta.x(), m_pressOrigin.y() + delta.y());
    event->accept();
}

void CharacterWindow::mouseReleaseEvent(QMouseEvent *event) {
    if (event->button() != Qt::LeftButton || !m_pressed)
        return;
    const QPoint global = event->globalPosition().toPoint();
    const int keys = keysOf(event->modifiers());
    // Saved and cleared before the engine is called, so anything that call sets off finds the
    // gesture finished.
    const bool dragged = m_dragging;
    m_pressed = false;
    m_dragging = false;
    if (dragged)
        m_engine.dragEnd(m_id, 1, keys, global.x(), global.y());
    else
        m_engine.click(m_id, 1, keys, global.x(), global.y());
    event->accept();
}

void CharacterWindow::mouseDoubleClickEvent(QMouseEvent *event) {
    // The right button's second click belongs to the menu the first one opened.
    if (event->button() != Qt::LeftButton && event->button() != Qt::MiddleButton)
        return;
    // Qt sends this in place of the second press, and a release still follows; with m_pressed
    // false that release reports no extra click.
    m_pressed = false;
    m_dragging = false;
    const QPoint global = event->globalPosition().toPoint();
    m_engine.dblClick(m_id, buttonOf(event->button()), keysOf(event->modifiers()), global.x(),
                      global.y());
    event->accept();
}

void CharacterWindow::closeEvent(QCloseEvent *event) {
    event->ignore();
}

bool CharacterWindow::event(QEvent *event) {
    // The frames are made for the screen's pixel density; another screen may have another.
    if (event->type() == QEvent::ScreenChangeInternal)
        refreshSize();
    return QWidget::event(event);
}

// ---- the pop-up menu ----

QMenu *CharacterWindow::buildMenu() {
    auto *menu = new QMenu(this);
    menu->setObjectName(QStringLiteral("characterMenu"));
    // Closing deletes the menu. One that is built but not opened lives until its parent window
    // goes, unless the caller deletes it.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    // m_openOptions is read at the click through this, so a handler set after the menu was built
    // still works.
    CharacterMenu::fill(menu, m_engine, m_id, CharacterMenu::Place::Character, [this] {
        if (m_openOptions)
            m_openOptions();
    });
    return menu;
}

void CharacterWindow::popupMenu(const QPoint &globalPos) {
    if (m_menu)
        m_menu->close();
    m_menu = buildMenu();
    // popup returns at once, without waiting for a choice; the entries act later through their
    // signals.
    m_menu->popup(globalPos);
}

} // namespace tw
