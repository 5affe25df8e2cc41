// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The prompt window: a small window whose multi-line text Text1 shows the note being read
// out. The ShowPrompt command shows it; the note reader clears it when a note starts and appends
// each line it speaks. Its Close button and close box only hide it, so the text stays.

#include <QWidget>
#include <memory>

namespace Ui {
class frmPrompt;
}

namespace tw {

class frmPrompt : public QWidget {
    Q_OBJECT

public:
    explicit frmPrompt(QWidget *parent = nullptr);
    ~frmPrompt() override;

    // Text1's text as plain text.
    QString text() const;
    void clearText();
    // Adds the text at the end, as it is (a line break in it starts a new line).
    void appendText(const QString &text);

private:
    std::unique_ptr<Ui::frmPrompt> m_ui;
};

} // namespace tw
