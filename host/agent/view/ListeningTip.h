// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The listening tip: a small note under the input-active character while it listens ("-- Wick
// is listening --" / "for "Wick's" commands."), telling what was heard ("Heard "tell a joke"")
// or that speech input cannot be used. The first line is centred, the second left-aligned and
// wrapped onto a third when long. It never takes the focus or the mouse.

#include <QWidget>

class QLabel;

namespace tw {

class ListeningTip : public QWidget {
    Q_OBJECT

public:
    explicit ListeningTip(QWidget *parent = nullptr);

    // Shows the two lines just below anchor (the character's frame on the screen), kept on the
    // screen; an empty anchor puts the tip in the screen's bottom right corner.
    void showTip(const QString &first, const QString &second, const QRect &anchor);
    QString firstLine() const;
    QString secondLine() const;

private:
    QLabel *m_first;
    QLabel *m_second;
};

} // namespace tw
