// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "src/state/SystemContext.h"

#include <QWidget>
#include <memory>

namespace Ui {
class frmAnimate;
}

namespace tw {

// The animate window: puts either character through its paces. Play one animation by name (the
// box lists the acting character's animations and "Other...", and takes any typed name), play
// all of them in turn, speak a typed text, or have the helper agent read a text file aloud; the
// Stop buttons silence both characters. Everything goes to the characters' request queues, so
// each handler returns at once. Close hides the window and keeps its state; the close box
// destroys it, and the next opening makes it afresh.
class frmAnimate : public QWidget {
    Q_OBJECT

public:
    explicit frmAnimate(SystemContext &context, QWidget *parent = nullptr);
    ~frmAnimate() override;

    // Shows the window modeless and brings it to the front.
    void open();

private:
    // "AgentA" while "Main Agent" is chosen, else "AgentB".
    QString actingCharacterId() const;
    // The acting character's animation names followed by "Other...", keeping the box's text.
    void fillAnimationList();

    void play();
    void speakText();
    void playAllActions();
    void stopBoth();
    void readAFile();

    std::unique_ptr<Ui::frmAnimate> m_ui;
    SystemContext &m_context;
};

} // namespace tw
