// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// A character's word balloon: a rounded box with a tail pointing at the character, placed
// above it when there is room on its screen, else below, else beside it, and always kept on
// that screen. It takes the character's balloon style (colours, font, characters per line,
// number of lines or size to text) and shows the words the engine has revealed so far; when
// they overflow its lines the older lines scroll away.
//
// A text may be as long as a book: the box is measured on as much of its start as can fill it,
// and each new word lays out only the last line again, so a word costs the same at the end of
// a long text as at its start.

#include <QFont>
#include <QPainterPath>
#include <QRect>
#include <QStringList>
#include <QWidget>

#include <cstddef>
#include <cstdint>
#include <string>

namespace tw {

class AgentEngine;
struct AgentOptions;
struct BalloonStyle;

class BalloonWindow : public QWidget {
    Q_OBJECT

public:
    enum class Side { Above, Below, Left, Right };

    BalloonWindow(AgentEngine &engine, std::string characterId);

    // Follows the engine's balloon and the character's place; options may turn balloons off or
    // give every balloon one font.
    void refresh(const AgentOptions &options);

    // What is on show, for tests.
    QString text() const { return m_lines.join(u' '); }
    const QStringList &lines() const { return m_lines; }
    Side side() const { return m_side; }
    QRect bodyRect() const { return m_body; } // inside the window
    const QFont &textFont() const { return m_font; }

    // The balloon font a character's style asks for.
    static QFont styleFont(const BalloonStyle &style);

protected:
    void paintEvent(QPaintEvent *event) override;
    // The balloon follows the engine only: a close request from the window manager is refused.
    void closeEvent(QCloseEvent *event) override;

private:
    // What the size of the box depends on.
    struct BoxKey {
        std::uint64_t generation = 0;
        QString font;
        QRect area;
        int charsPerLine = 0;
        int lines = 0;
        bool sizeToText = false;

        bool operator==(const BoxKey &) const = default;
    };

    void layOut(const BalloonStyle &style, const std::string &text, std::uint64_t generation,
                std::size_t revealedBytes, const QRect &character);
    // Brings m_lines up to the first revealedBytes of text, laying out only what is new.
    void revealUpTo(const std::string &text, std::size_t revealedBytes);
    // Adds the lines of text[from, to) to m_lines.
    void layOutLines(const std::string &text, std::size_t from, std::size_t to);
    // Where to start laying out the last `tail` bytes before end: a character boundary, and
    // after a blank when there is one near.
    static std::size_t lastLinesFrom(const std::string &text, std::size_t end, std::size_t tail);
    // The box and its tail, inset by that much (half a pixel puts a 1-pixel pen on pixels).
    QPainterPath outline(qreal inset) const;

    AgentEngine &m_engine;
    std::string m_id;
    QFont m_font;
    QStringList m_lines; // the last lines of the revealed text, at most m_lineCount
    BoxKey m_boxKey;
    int m_textWidth = 0;
    int m_lineCount = 1;
    std::size_t m_laidOut = 0;  // bytes of the text that m_lines shows
    std::size_t m_lastLine = 0; // where the last of m_lines starts in the text, in bytes
    QRect m_body;               // the box, inside the window
    QPoint m_tip;               // where the tail points, inside the window
    Side m_side = Side::Above;
    QColor m_text;
    QColor m_background;
    QColor m_border;
};

} // namespace tw
