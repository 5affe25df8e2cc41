// SPDX-License-Identifier: GPL-3.0-or-later
#include "host/agent/view/BalloonWindow.h"

#include "host/agent/engine/AgentEngine.h"
#include "host/agent/view/AgentOptions.h"
#include "host/agent/view/WindowShape.h"

#include <QCloseEvent>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QPainter>
#include <QPainterPath>
#include <QScreen>
#include <QTextLayout>

#include <algorithm>
#include <climits>

namespace tw {

namespace {

constexpr int Pad = 6;      // between the border and the text
constexpr int Radius = 7;   // of the box's corners
constexpr int Tail = 12;    // from the box to the tail's tip
constexpr int TailHalf = 7; // half the tail's base

QColor colorOf(std::uint32_t rgb) {
    return QColor(int(rgb >> 16 & 0xFF), int(rgb >> 8 & 0xFF), int(rgb & 0xFF));
}

struct Wrapped {
    QStringList lines;
    qsizetype lastStart = 0; // where the last line starts in the text
};

// The line that starts at text[start], from a layout of `window` characters from there.
qsizetype lineLength(const QString &text, qsizetype start, qsizetype window, const QFont &font,
                     int width) {
    QTextLayout layout(text.mid(start, window), font);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    QTextLine line = layout.createLine();
    line.setLineWidth(width);
    const qsizetype length = line.textLength();
    layout.endLayout();
    return length;
}

// The text broken into lines at word boundaries (inside a word only when it cannot fit); at
// most maxLines of them. Each line is laid out on its own, from as much text as it can hold: one
// layout of a long word without blanks would look for the word's end again on every line.
Wrapped wrap(const QString &text, const QFont &font, int width, int maxLines = INT_MAX) {
    Wrapped wrapped;
    // No glyph is narrower than a pixel, so a line holds at most `width` characters (of up to two
    // UTF-16 units each); text beyond that cannot change where it breaks. Most lines hold far
    // fewer, so a window of a few lines' worth of ordinary letters is tried first.
    const qsizetype widest = 2 * qsizetype(std::max(width, 1)) + 2;
    const qsizetype usual = std::min(
        widest, 4 * qsizetype(width / std::max(1, QFontMetrics(font).averageCharWidth())) + 8);
    for (qsizetype start = 0; start < text.size() && wrapped.lines.size() < maxLines;) {
        qsizetype length = lineLength(text, start, usual, font, width);
        // A line that reaches the end of a cut-off window may have been cut by it.
        if (start + usual < text.size() && length >= usual)
            length = lineLength(text, start, widest, font, width);
        length = std::max<qsizetype>(length, 1);
        wrapped.lastStart = start;
        wrapped.lines << text.mid(start, length).trimmed();
        start += length;
    }
    return wrapped;
}

// The text from byte from to byte to; from and to fall on character boundaries.
QString slice(const std::string &text, std::size_t from, std::size_t to) {
    return QString::fromUtf8(text.data() + from, static_cast<qsizetype>(to - from));
}

bool continuationByte(char c) {
    return (static_cast<unsigned char>(c) & 0xC0) == 0x80;
}

} // namespace

BalloonWindow::BalloonWindow(AgentEngine &engine, std::string characterId)
    : QWidget(nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint |
                           Qt::WindowDoesNotAcceptFocus | Qt::NoDropShadowWindowHint),
      m_engine(engine), m_id(std::move(characterId)) {
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_ShowWithoutActivating);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
    setObjectName(QString::fromStdString("balloon_" + m_id));
    WindowShape::skipTaskbar(this);
}

QFont BalloonWindow::styleFont(const BalloonStyle &style) {
    QFont font(QString::fromStdString(style.fontName));
    // Negative heights give the character's pixel height, positive ones the whole cell's,
    // which includes the internal leading above the letters.
    if (style.fontHeight < 0)
        font.setPixelSize(std::clamp(-style.fontHeight, 4, 96));
    else if (style.fontHeight > 0)
        font.setPixelSize(std::clamp(style.fontHeight * 4 / 5, 4, 96));
    else
        font.setPixelSize(13);
    font.setWeight(QFont::Weight(std::clamp(style.fontWeight, 100, 900)));
    font.setItalic(style.italic);
    return font;
}

void BalloonWindow::refresh(const AgentOptions &options) {
    const EngineCharacter *c = m_engine.find(m_id).get();
    if (!c || !options.balloonEnabled || !c->balloon().visible || !c->isVisible() ||
        c->width() <= 0 || c->height() <= 0) {
        m_lines.clear();
        hide();
        return;
    }
    const BalloonStyle &style = c->definition().balloon;
    m_font = styleFont(style);
    if (options.singleBalloonFont) {
        m_font = QFont();
        if (!options.balloonFont.isEmpty())
            m_font.fromString(options.balloonFont);
    }
    m_text = colorOf(style.textColor);
    m_background = colorOf(style.backgroundColor);
    m_border = colorOf(style.borderColor);
    const EngineCharacter::Balloon &balloon = c->balloon();
    layOut(style, balloon.text, balloon.generation, balloon.revealedBytes(),
           QRect(c->left(), c->top(), c->width(), c->height()));

    const qreal ratio = devicePixelRatioF();
    WindowShape::apply(this,
                       QTransform::fromScale(ratio, ratio)
                           .map(QRegion(outline(0).toFillPolygon().toPolygon(), Qt::WindingFill)),
                       ratio);
    update();
    show();
}

void BalloonWindow::layOut(const BalloonStyle &style, const std::string &text,
                           std::uint64_t generation, std::size_t revealedBytes,
                           const QRect &character) {
    QScreen *screen = QGuiApplication::screenAt(character.center());
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    const QRect area = screen ? screen->availableGeometry() : QRect(0, 0, 1024, 768);

    const QFontMetrics metrics(m_font);
    const int lineHeight = std::max(1, metrics.lineSpacing());
    const BoxKey key{generation,         m_font.key(), area,
                     style.charsPerLine, style.lines,  style.sizeToText};
    if (key != m_boxKey) {
        m_boxKey = key;
        const int charWidth = std::max(1, metrics.averageCharWidth());
        const int widest = std::max(charWidth * 8, area.width() - 2 * (Pad + Tail) - 2);
        int textWidth = std::min(std::max(style.charsPerLine, 8) * charWidth, widest);
        const int mostLines = std::max(1, (area.height() / 2 - 2 * Pad) / lineHeight);
        // The box fits the whole text (not just the words shown so far), so it keeps its size
        // while the words appear. No glyph is narrower than a pixel, so a line holds no more
        // characters than the line is wide, and a start that long fills every line there is.
        std::size_t measured =
            std::min(text.size(), std::size_t(mostLines + 1) * std::size_t(textWidth) * 4);
        while (measured < text.size() && measured > 0 && continuationByte(text[measured]))
            --measured;
        const Wrapped full = wrap(slice(text, 0, measured), m_font, textWidth, mostLines + 1);
        int used = 0;
        for (const QString &line : full.lines)
            used = std::max(used, metrics.horizontalAdvance(line));
        m_textWidth = std::clamp(used + 1, charWidth * 4, textWidth);
        m_lineCount = std::clamp(
            style.sizeToText ? int(full.lines.size()) : std::max(style.lines, 1), 1, mostLines);
        m_lines.clear();
        m_laidOut = 0;
        m_lastLine = 0;
    }
    revealUpTo(text, std::min(revealedBytes, text.size()));
    const int textWidth = m_textWidth;
    const int lineCount = m_lineCount;

    const QSize body(textWidth + 2 * Pad, lineCount * lineHeight + 2 * Pad);
    const auto clampX = [&](int x) {
        return std::clamp(x, area.left(), std::max(area.left(), area.right() - body.width() + 1));
    };
    const auto clampY = [&](int y) {
        return std::clamp(y, area.top(), std::max(area.top(), area.bottom() - body.height() + 1));
    };
    const int centreX = clampX(character.center().x() - body.width() / 2);
    const int centreY = clampY(character.center().y() - body.height() / 2);

    QRect box;
    QPoint tip;
    if (character.top() - Tail - body.height() >= area.top()) {
        m_side = Side::Above;
        box = QRect(QPoint(centreX, character.top() - Tail - body.height()), body);
    } else if (character.bottom() + 1 + Tail + body.height() - 1 <= area.bottom()) {
        m_side = Side::Below;
        box = QRect(QPoint(centreX, character.bottom() + 1 + Tail), body);
    } else if (character.right() + 1 + Tail + body.width() - 1 <= area.right()) {
        m_side = Side::Right;
        box = QRect(QPoint(character.right() + 1 + Tail, centreY), body);
    } else if (character.left() - Tail - body.width() >= area.left()) {
        m_side = Side::Left;
        box = QRect(QPoint(character.left() - Tail - body.width(), centreY), body);
    } else {
        // No room anywhere around: over the character, still on the screen.
        m_side = Side::Above;
        box = QRect(QPoint(centreX, clampY(character.top() - Tail - body.height())), body);
    }
    const int tipX =
        std::clamp(character.center().x(), box.left() + Radius + TailHalf,
                   std::max(box.left() + Radius + TailHalf, box.right() - Radius - TailHalf));
    const int tipY =
        std::clamp(character.center().y(), box.top() + Radius + TailHalf,
                   std::max(box.top() + Radius + TailHalf, box.bottom() - Radius - TailHalf));
    switch (m_side) {
    case Side::Above:
        tip = QPoint(tipX, box.bottom() + Tail);
        break;
    case Side::Below:
        tip = QPoint(tipX, box.top() - Tail);
        break;
    case Side::Right:
        tip = QPoint(box.left() - Tail, tipY);
        break;
    case Side::Left:
        tip = QPoint(box.right() + Tail, tipY);
        break;
    }
    const QRect window = box.united(QRect(tip, QSize(1, 1)));
    m_body = box.translated(-window.topLeft());
    m_tip = tip - window.topLeft();
    setGeometry(window);
}

void BalloonWindow::revealUpTo(const std::string &text, std::size_t revealedBytes) {
    if (revealedBytes < m_laidOut) {
        m_lines.clear();
        m_laidOut = 0;
        m_lastLine = 0;
    }
    if (revealedBytes == m_laidOut)
        return;
    // Lines before the last stay as they are when words are added: only the last one is laid
    // out again, with the new words.
    std::size_t from = m_lastLine;
    if (!m_lines.isEmpty())
        m_lines.removeLast();
    // So much new text at once (a text shown whole, a word longer than the balloon) that only
    // its end can show: the lines are laid out from near the end, at a blank where there is one.
    // The end of ordinary text is tried first; the most the lines could ever hold only when that
    // does not fill them.
    const std::size_t enough = std::size_t(m_lineCount + 1) * std::size_t(m_textWidth) * 4;
    if (revealedBytes - from > 2 * enough) {
        const int charWidth = std::max(1, QFontMetrics(m_font).averageCharWidth());
        const std::size_t usual =
            std::size_t(m_lineCount + 1) * std::size_t(m_textWidth / charWidth + 1) * 8;
        for (const std::size_t tail : {std::min(usual, enough), enough}) {
            m_lines.clear();
            layOutLines(text, lastLinesFrom(text, revealedBytes, tail), revealedBytes);
            if (m_lines.size() >= m_lineCount)
                break;
        }
    } else {
        layOutLines(text, from, revealedBytes);
    }
    m_laidOut = revealedBytes;
    if (m_lines.size() > m_lineCount)
        m_lines = m_lines.mid(m_lines.size() - m_lineCount);
}

std::size_t BalloonWindow::lastLinesFrom(const std::string &text, std::size_t end,
                                         std::size_t tail) {
    std::size_t from = end - tail;
    while (from < end && continuationByte(text[from]))
        ++from;
    const std::size_t blank = text.find(' ', from);
    if (blank != std::string::npos && blank < from + tail / 2)
        from = blank + 1;
    return from;
}

void BalloonWindow::layOutLines(const std::string &text, std::size_t from, std::size_t to) {
    const QString fresh = slice(text, from, to);
    const Wrapped wrapped = wrap(fresh, m_font, m_textWidth);
    m_lines += wrapped.lines;
    m_lastLine = from + static_cast<std::size_t>(fresh.left(wrapped.lastStart).toUtf8().size());
}

QPainterPath BalloonWindow::outline(qreal inset) const {
    QPainterPath box;
    box.addRoundedRect(QRectF(m_body).adjusted(inset, inset, -inset, -inset), Radius, Radius);
    // The tail's base reaches a little into the box so the two join without a seam.
    QPolygonF tail;
    tail << QPointF(m_tip) + QPointF(inset, inset);
    if (m_side == Side::Above || m_side == Side::Below) {
        const qreal edge = m_side == Side::Above ? m_body.bottom() - 2 : m_body.top() + 2;
        tail << QPointF(m_tip.x() - TailHalf, edge) << QPointF(m_tip.x() + TailHalf, edge);
    } else {
        const qreal edge = m_side == Side::Right ? m_body.left() + 2 : m_body.right() - 2;
        tail << QPointF(edge, m_tip.y() - TailHalf) << QPointF(edge, m_tip.y() + TailHalf);
    }
    QPainterPath tailPath;
    tailPath.addPolygon(tail);
    tailPath.closeSubpath();
    return box.united(tailPath);
}

void BalloonWindow::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.fillRect(rect(), Qt::transparent);
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    painter.setRenderHint(QPainter::Antialiasing);

    painter.setPen(QPen(m_border, 1));
    painter.setBrush(m_background);
    painter.drawPath(outline(0.5));

    painter.setPen(m_text);
    painter.setFont(m_font);
    const QFontMetrics metrics(m_font);
    int baseline = m_body.top() + Pad + metrics.ascent();
    for (const QString &line : m_lines) {
        painter.drawText(m_body.left() + Pad, baseline, line);
        baseline += metrics.lineSpacing();
    }
}

void BalloonWindow::closeEvent(QCloseEvent *event) {
    event->ignore();
}

} // namespace tw
