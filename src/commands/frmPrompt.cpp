// SPDX-License-Identifier: GPL-3.0-or-later
#include "src/commands/frmPrompt.h"

#include "ui_frmPrompt.h"

#include <QTextCursor>

namespace tw {

// Builds the window from its designed form and wraps its one text box for callers that read, empty
// or extend it.
frmPrompt::frmPrompt(QWidget *parent) : QWidget(parent), m_ui(std::make_unique<Ui::frmPrompt>()) {
    m_ui->setupUi(this);
    connect(m_ui->cmdClose, &QPushButton::clicked, this, &QWidget::hide);
}

// Defined here, where Ui::frmPrompt is a complete type, because the unique_ptr must be able to
// delete it.
frmPrompt::~frmPrompt() = default;

QString frmPrompt::text() const {
    return m_ui->Text1->toPlainText();
}

void frmPrompt::clearText() {
    m_ui->Text1->clear();
}

void frmPrompt::appendText(const QString &text) {
    // The notes' CR LF becomes the editor's own line break.
    QString plain = text;
    plain.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    // Inserting at the end adds no line break, so the text continues the last line unless it
    // brings one.
    QTextCursor cursor(m_ui->Text1->document());
    cursor.movePosition(QTextCursor::End);
    cursor.insertText(plain);
}

} // namespace tw
