// SPDX-License-Identifier: GPL-3.0-or-later
#include "src/windows/frmApps.h"

#include "src/platform/DataTables.h"
#include "src/platform/FailureHandling.h"
#include "src/startup/OtherImportaintStuff.h"
#include "src/windows/DataWindowSupport.h"
#include "ui_frmApps.h"

#include <QDir>

namespace tw {

frmApps::frmApps(SystemContext &context, QWidget *parent)
    : DataWindow(context, context.state.applicationsCursor(), parent), m_ui(new Ui::frmApps),
      m_chooser(context.desktop) {
    m_ui->setupUi(this);
    m_fields = {m_ui->txtFields_0, m_ui->txtFields_1, m_ui->txtFields_2};
    for (std::size_t i = 0; i < m_fields.size(); ++i)
        m_bindings[i] = {DataTables::ApplicationsFields[i], m_fields[i]};
    bindFields(m_cursor, m_bindings);
    // Programs live anywhere in the file system; the chooser starts at its root.
    m_chooser.setStartFolder(QDir::rootPath());

    attach({m_ui->List1, m_ui->cmdUpdate, m_ui->cmdAdd, m_ui->cmdOK, m_ui->cmdCancel,
            m_ui->cmdDelete, m_ui->cmdClose},
           m_fields);
    setEditing(false);
    m_ui->cmdUpdate->setEnabled(false);
    m_ui->cmdDelete->setEnabled(false);
    lockFields(true);
    setFixedSize(sizeHint());

    connect(m_ui->cmdBrowse, &QToolButton::clicked, this, [this] { run([&] { browse(); }); });
}

frmApps::~frmApps() = default;

QString frmApps::commandLineFor(const QString &path) {
    static const QString plain = QStringLiteral("+-./:=@_%,~");
    const bool needsQuotes = path.isEmpty() || std::any_of(path.cbegin(), path.cend(), [](QChar c) {
                                 return !(c.isLetterOrNumber() || plain.contains(c));
                             });
    if (!needsQuotes)
        return path;
    // Single quotes keep everything as it stands; a single quote itself is closed, escaped and
    // reopened.
    QString quoted = path;
    quoted.replace(u'\'', QStringLiteral("'\\''"));
    return u'\'' + quoted + u'\'';
}

void frmApps::activation() {
    bool empty = false;
    ignoreFailure([&] { empty = m_cursor.recordCount() == 0; });
    if (empty) {
        m_ui->List1->clear();
        return;
    }
    ignoreFailure([&] { fillList(); });
}

void frmApps::selectEntry(int row) {
    DataWindow::selectEntry(row);
    m_ui->cmdUpdate->setEnabled(true);
    m_ui->cmdDelete->setEnabled(true);
}

void frmApps::addNew() {
    if (!startEditing(&BoundCursor::addNew))
        return;
    m_ui->txtFields_0->setFocus();
    lockFields(false);
}

void frmApps::ok() {
    for (const QLineEdit *field : m_fields) {
        if (field->text().isEmpty()) {
            m_context.desktop.messageBox(QStringLiteral("All fields are required"));
            return;
        }
    }
    // A failed store keeps the entry being edited, so nothing typed is lost.
    if (const auto failure = guarded([&] { m_cursor.update(); })) {
        reportStoreFailure(m_context.desktop, *failure);
        return;
    }
    setEditing(false);
    m_ui->cmdAdd->setEnabled(true);
    m_ui->cmdDelete->setEnabled(true);
    ignoreFailure([&] { fillList(); });
    lockFields(true);
    rebuildMainMenu();
}

void frmApps::cancel() {
    ignoreFailure([&] { m_cursor.cancelUpdate(); });
    lockFields(true);
    m_ui->List1->setEnabled(true);
    m_ui->cmdAdd->setEnabled(true);
    m_ui->cmdDelete->setEnabled(true);
    m_ui->cmdUpdate->setEnabled(true);
    setEditing(false);
}

void frmApps::deleteCurrent() {
    if (!deleteAfterAsking(
            QStringLiteral("Are you sure you want to delete the current Application?")))
        return;
    ignoreFailure([&] { m_context.agent.item(CharacterId::Main).commands().removeAll(); });
    ignoreFailure([&] { BuildMainCommands(m_context); });
}

void frmApps::browse() {
    // A cancelled choice leaves the path as it was.
    ignoreFailure([&] {
        if (m_chooser.showOpen())
            m_ui->txtFields_1->setText(commandLineFor(m_chooser.fileName()));
    });
}

void frmApps::editingChanged(bool editing) {
    m_ui->cmdOK->setEnabled(true);
    m_ui->cmdCancel->setEnabled(true);
    m_ui->cmdBrowse->setEnabled(editing);
}

void frmApps::fillList() {
    fillListFromCursor(*m_ui->List1, m_cursor, m_bindings,
                       [this] { return m_cursor.fieldValue(DataTables::ApplicationName); });
}

void frmApps::rebuildMainMenu() {
    m_context.agent.item(CharacterId::Main).commands().removeAll();
    BuildMainCommands(m_context);
}

} // namespace tw
