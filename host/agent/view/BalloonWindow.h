// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// A character's word balloon: a rounded box with a tail pointing at the character, placed
// above it when there is room on its screen, else below, else beside it, and always kept on
// that screen. It takes the character's balloon style (colours, font, characters per line,
// number of lines or size to text) and shows the words the engine has revealed so far; when
// they overflow its lines the older lines scroll away.

#include <QFont>
#include <QPainterPath>
#include <QRect>
#include <QStringList>
#include <QWidget>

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
    void layOut(const BalloonStyle &style, const QString &full, const QString &revealed,
                const QRect &character);
    // The box and its tail, inset by that much (half a pixel puts a 1-pixel pen on pixels).
    QPainterPath outline(qreal inset) const;

    AgentEngine &m_engine;
    std::string m_id;
    QFont m_font;
    QStringList m_lines;
    QRect m_body; // the box, inside the window
    QPoint m_tip; // where the tail points, inside the window
    Side m_side = Side::Above;
    QColor m_text;
    QColor m_background;
    QColor m_border;
};

} // namespace tw
