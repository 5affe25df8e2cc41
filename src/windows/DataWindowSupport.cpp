// SPDX-License-Identifier: GPL-3.0-or-later
#include "src/windows/DataWindowSupport.h"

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

void fillListFromCursor(QListWidget &list, BoundCursor &cursor,
                        const std::function<QString()> &entry) {
    // Clearing and refilling is no choice of the user's: nothing listens meanwhile.
    const QSignalBlocker blocker(list);
    list.clear();
    QStringList entries;
    const auto addEntries = [&] { list.addItems(entries); };
    try {
        if (cursor.recordCount() == 0)
            return;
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
