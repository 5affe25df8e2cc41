// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QLineEdit>

namespace tw {

// A text field that limits what the user types without cutting what it is given to show. A
// plain QLineEdit truncates any text longer than its maximum length, so a longer value already
// stored would be cut the moment a record is shown and then stored cut by the next update. Bind
// it through the shownText property: the field then accepts the shown value whole, and typing
// can shorten it but never make it longer than the typing limit or the value it started from.
class LimitedLineEdit : public QLineEdit {
    Q_OBJECT
    Q_PROPERTY(QString shownText READ text WRITE setShownText)

public:
    explicit LimitedLineEdit(QWidget *parent = nullptr);

    int typingLimit() const { return m_typingLimit; }
    void setTypingLimit(int limit);

    // Shows the text whole, however long.
    void setShownText(const QString &text);

private:
    // The room the field gives: the typing limit, or the current text's length while a longer
    // value is shown, so that deleting makes it shrink towards the limit.
    void fitMaxLength();

    int m_typingLimit = 32767;
};

} // namespace tw
