// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "src/state/SystemContext.h"
#include "src/windows/DataWindowSupport.h"

#include <QWidget>

#include <span>
#include <utility>

class QLineEdit;
class QListWidget;
class QPushButton;

namespace tw {

// What the address book and applications windows do alike: one entry at a time through their
// shared cursor, picked in a list, edited in place after Update or Add and ended with OK or
// Cancel, deleted after a question. Each window adds what it stores and checks.
class DataWindow : public QWidget {
    Q_OBJECT

public:
    ~DataWindow() override;

    // Shows the window modeless and brings it to the front. Its activation runs at once, so the
    // list is fresh even where the window manager does not make it the active window.
    void open();
    bool isEditing() const { return m_editing; }

protected:
    // The list and buttons every data window has.
    struct Controls {
        QListWidget *list = nullptr;
        QPushButton *update = nullptr;
        QPushButton *add = nullptr;
        QPushButton *ok = nullptr;
        QPushButton *cancel = nullptr;
        QPushButton *remove = nullptr;
        QPushButton *close = nullptr;
    };

    DataWindow(SystemContext &context, BoundCursor &cursor, QWidget *parent);

    // Once the form is set up: its controls, and its fields, the first of which takes the focus
    // for editing. Connects the list and the buttons to the handlers below.
    void attach(const Controls &controls, std::span<QLineEdit *const> fields);

    bool event(QEvent *event) override;

    // Runs a handler; a failure it does not answer itself ends the system after naming it.
    template <typename Handler> void run(Handler &&handler) {
        runUnguarded(m_context.desktop, std::forward<Handler>(handler));
    }

    virtual void activation() = 0;
    // Moves the cursor to the entry picked in the list.
    virtual void selectEntry(int row);
    void editCurrent();
    virtual void addNew() = 0;
    virtual void ok() = 0;
    virtual void cancel() = 0;
    virtual void deleteCurrent() = 0;

    // Starts editing with the cursor's step (edit or add new); a step that fails is told and
    // leaves the window browsing. Gives whether editing began.
    bool startEditing(void (BoundCursor::*step)());
    // Asks the question and, on Yes, deletes the current row and shows the list without it.
    // Gives whether the user said Yes.
    bool deleteAfterAsking(const QString &question);

    // Editing disables the list and Add and shows OK and Cancel in place of Update and Delete.
    void setEditing(bool editing);
    // What a window changes besides, after the above.
    virtual void editingChanged(bool /*editing*/) {}
    void lockFields(bool locked);
    virtual void fillList() = 0;

    SystemContext &m_context;
    BoundCursor &m_cursor;

private:
    Controls m_controls;
    std::span<QLineEdit *const> m_editFields;
    bool m_editing = false;
};

} // namespace tw
