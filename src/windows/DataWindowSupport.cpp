// SPDX-License-Identifier: GPL-3.0-or-later
#include "src/windows/DataWindowSupport.h"

#include <QSignalBlocker>

namespace tw {

Qt::WindowFlags dataWindowFlags() {
    return Qt::Window | Qt::MSWindowsFixedSizeDialogHint | Qt::CustomizeWindowHint |
           Qt::WindowTitleHint;
}

void showAndRaise(QWidget &window) {
    window.show();
    window.raise();
    window.activateWindow();
}

void connectListSelection(QListWidget *list, QObject *context, std::function<void(int)> choose) {
    QObject::connect(list, &QListWidget::itemSelectionChanged, context, [list, choose] {
        if (!list->selectedItems().isEmpty())
            choose(list->row(list->selectedItems().constFirst()));
    });
    QObject::connect(list, &QListWidget::itemClicked, context,
                     [list, choose](QListWidgetItem *item) { choose(list->row(item)); });
}

void bindFields(BoundCursor &cursor, std::span<const BoundField> fields) {
    for (const BoundField &field : fields)
        cursor.bindField(field.dataField, field.control, field.property);
}

namespace {

// Keeps the bound fields off the cursor while a fill walks it: laying out every row's texts in
// the fields on the way costs far more than the walk itself. Bound again, they show the row the
// walk left current, as they would have; an add or edit in progress keeps what was typed.
class DetachedFields {
public:
    DetachedFields(BoundCursor &cursor, std::span<const BoundField> fields)
        : m_cursor(cursor), m_fields(fields) {
        for (const BoundField &field : m_fields)
            m_cursor.unbindField(field.control);
    }
    ~DetachedFields() {
        bindFields(m_cursor, m_fields);
        if (m_cursor.editMode() != BoundCursor::EditMode::None)
            return;
        for (const BoundField &field : m_fields) {
            QString text;
            try {
                text = m_cursor.fieldValue(field.dataField);
            } catch (const Failure &) {
                // No current row: the field shows nothing.
            }
            field.control->setProperty(field.property.constData(), text);
        }
    }
    DetachedFields(const DetachedFields &) = delete;
    DetachedFields &operator=(const DetachedFields &) = delete;

private:
    BoundCursor &m_cursor;
    std::span<const BoundField> m_fields;
};

} // namespace

void fillListFromCursor(QListWidget &list, BoundCursor &cursor, std::span<const BoundField> fields,
                        const std::function<QString()> &entry) {
    // Clearing and refilling is no choice of the user's: nothing listens meanwhile.
    const QSignalBlocker blocker(list);
    list.clear();
    QStringList entries;
    const auto addEntries = [&] { list.addItems(entries); };
    try {
        if (cursor.recordCount() == 0)
            return;
        const DetachedFields detached(cursor, fields);
        cursor.moveFirst();
        while (!cursor.eof()) {
            entries << entry();
            cursor.moveNext();
        }
    } catch (const Failure &) {
        addEntries();
        throw;
    }
    addEntries();
}

void reportStoreFailure(DesktopServices &desktop, const Failure &failure) {
    desktop.messageBox(QString::fromStdString(failure.description()), MessageButtons::OK,
                       MessageIcon::Exclamation);
}

} // namespace tw
