// SPDX-License-Identifier: GPL-3.0-or-later
#include "src/windows/LimitedLineEdit.h"

#include <algorithm>

namespace tw {

LimitedLineEdit::LimitedLineEdit(QWidget *parent) : QLineEdit(parent) {
    connect(this, &QLineEdit::textEdited, this, &LimitedLineEdit::fitMaxLength);
}

void LimitedLineEdit::setTypingLimit(int limit) {
    m_typingLimit = limit;
    setMaxLength(std::max<int>(limit, static_cast<int>(text().size())));
}

void LimitedLineEdit::setShownText(const QString &text) {
    setMaxLength(std::max<int>(m_typingLimit, static_cast<int>(text.size())));
    setText(text);
}

void LimitedLineEdit::fitMaxLength() {
    setMaxLength(std::max<int>(m_typingLimit, std::min<int>(maxLength(), text().size())));
}

} // namespace tw
