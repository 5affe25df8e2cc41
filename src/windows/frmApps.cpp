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
    : QWidget(parent, dataWindowFlags()), m_ui(new Ui::frmApps), m_context(context),
      m_cursor(context.state.applicationsCursor()), m_chooser(context.desktop) {
    m_ui->setupUi(this);
    m_fields = {m_ui->txtFields_0, m_ui->txtFields_1, m_ui->txtFields_2};
    for (std::size_t i = 0; i < m_fields.size(); ++i)
        m_bindings[i] = {DataTables::ApplicationsFields[i], m_fields[i]};
    bindFields(m_cursor, m_bindings);
    // Programs live anywhere in the file system; the chooser starts at its root.
    m_chooser.setStartFolder(QDir::rootPath());

    // Entries of one line each: the list lays out thousands without measuring each.
    m_ui->List1->setUniformItemSizes(true);
    setEditing(false);
    m_ui->cmdUpdate->setEnabled(false);
    m_ui->cmdDelete->setEnabled(false);
    lockFields(true);
    setFixedSize(sizeHint());

    connectListSelection(m_ui->List1, this, [this](int row) { run([&] { selectEntry(row); }); });
    connect(m_ui->cmdUpdate, &QPushButton::clicked, this, [this] { run([&] { editCurrent(); }); });
    connect(m_ui->cmdAdd, &QPushButton::clicked, this, [this] { run([&] { addNew(); }); });
    connect(m_ui->cmdOK, &QPushButton::clicked, this, [this] { run([&] { ok(); }); });
    connect(m_ui->cmdCancel, &QPushButton::clicked, this, [this] { run([&] { cancel(); }); });
    connect(m_ui->cmdDelete, &QPushButton::clicked, this,
            [this] { run([&] { deleteCurrent(); }); });
    connect(m_ui->cmdBrowse, &QToolButton::clicked, this, [this] { run([&] { browse(); }); });
    connect(m_ui->cmdClose, &QPushButton::clicked, this, &QWidget::hide);
}

frmApps::~frmApps() = default;

template <typename Handler> void frmApps::run(Handler &&handler) {
    runUnguarded(m_context.desktop, std::forward<Handler>(handler));
}

void frmApps::open() {
    run([&] { activation(); });
    showAndRaise(*this);
}

bool frmApps::event(QEvent *event) {
    if (event->type() == QEvent::WindowActivate)
        run([&] { activation(); });
    return QWidget::event(event);
}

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
    m_cursor.moveFirst();
    m_cursor.move(row);
    m_ui->cmdUpdate->setEnabled(true);
    m_ui->cmdDelete->setEnabled(true);
}

void frmApps::editCurrent() {
    if (m_cursor.eof())
        return;
    setEditing(true);
    m_ui->txtFields_0->setFocus();
    if (const auto failure = guarded([&] { m_cursor.edit(); })) {
        setEditing(false);
        reportStoreFailure(m_context.desktop, *failure);
        return;
    }
    lockFields(false);
}

void frmApps::addNew() {
    setEditing(true);
    if (const auto failure = guarded([&] { m_cursor.addNew(); })) {
        setEditing(false);
        reportStoreFailure(m_context.desktop, *failure);
        return;
    }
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
    if (m_context.desktop.messageBox(
            QStringLiteral("Are you sure you want to delete the current Application?"),
            MessageButtons::YesNo, MessageIcon::None,
            QStringLiteral("Delete Confermation")) != MessageAnswer::Yes)
        return;
    ignoreFailure([&] { m_cursor.deleteRow(); });
    ignoreFailure([&] { m_cursor.moveNext(); });
    ignoreFailure([&] {
        if (m_cursor.eof())
            m_cursor.moveLast();
    });
    ignoreFailure([&] { fillList(); });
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

void frmApps::setEditing(bool editing) {
    m_editing = editing;
    m_ui->List1->setEnabled(!editing);
    m_ui->cmdAdd->setEnabled(!editing);
    m_ui->cmdUpdate->setVisible(!editing);
    m_ui->cmdDelete->setVisible(!editing);
    m_ui->cmdOK->setVisible(editing);
    m_ui->cmdCancel->setVisible(editing);
    m_ui->cmdOK->setEnabled(true);
    m_ui->cmdCancel->setEnabled(true);
    m_ui->cmdBrowse->setEnabled(editing);
}

void frmApps::lockFields(bool locked) {
    for (QLineEdit *field : m_fields)
        field->setReadOnly(locked);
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
