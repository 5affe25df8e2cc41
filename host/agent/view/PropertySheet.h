// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The character service's own options window, "Advanced Character Options": word balloons and
// their font, spoken audio and its volume, sound effects and idle animations; speech input (on
// or off, the listening key, its time-out, listening tips). OK and Apply hand
// a changed set of options on through applied(); Cancel forgets the changes.

#include "host/agent/view/AgentOptions.h"

#include <QDialog>

#include <memory>

namespace Ui {
class PropertySheet;
}

namespace tw {

class PropertySheet : public QDialog {
    Q_OBJECT

public:
    explicit PropertySheet(QWidget *parent = nullptr);
    ~PropertySheet() override;

    // Fills the controls; nothing is changed yet.
    void setOptions(const AgentOptions &options);
    // What the controls say now.
    AgentOptions options() const;

signals:
    void applied(const tw::AgentOptions &options);

private:
    void apply();
    void changed();
    void chooseFont();
    void showFont();

    std::unique_ptr<Ui::PropertySheet> m_ui;
    AgentOptions m_stored;
    QString m_fontText; // the single font, as QFont::toString() gives it
};

} // namespace tw
