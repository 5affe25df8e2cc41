// SPDX-License-Identifier: GPL-3.0-or-later
#include "host/agent/bus/AgentBusTesting.h"

#include "host/agent/bus/AgentBus.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QFile>
#include <QFileInfo>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QPointer>
#include <QScreen>
#include <QTextEdit>
#include <QWidget>

namespace tw {

namespace {

// A control's text as the user reads it: "&Yes" is "Yes", "&&" is one ampersand.
QString plain(const QString &text) {
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] == u'&' && i + 1 < text.size())
            ++i;
        else if (text[i] == u'&')
            continue;
        out.append(text[i]);
    }
    return out;
}

QList<QAbstractButton *> visibleButtons(QWidget *window) {
    QList<QAbstractButton *> out;
    for (QAbstractButton *b : window->findChildren<QAbstractButton *>())
        if (b->isVisibleTo(window))
            out.append(b);
    return out;
}

QString buttonLabel(const QAbstractButton *b) {
    const QString text = plain(b->text());
    return text.isEmpty() ? b->objectName() : text;
}

BusWindow describe(QWidget *w) {
    BusWindow d;
    d.objectName = w->objectName();
    d.className = QString::fromLatin1(w->metaObject()->className());
    d.title = w->windowTitle();
    if (const auto *box = qobject_cast<QMessageBox *>(w)) {
        d.text = box->text();
        if (!box->informativeText().isEmpty())
            d.text += u'\n' + box->informativeText();
    } else if (const auto *input = qobject_cast<QInputDialog *>(w)) {
        d.text = input->labelText();
    } else {
        QStringList labels;
        for (const QLabel *label : w->findChildren<QLabel *>())
            if (label->isVisibleTo(w) && !label->text().isEmpty())
                labels.append(label->text());
        d.text = labels.join(u'\n');
    }
    for (const QAbstractButton *b : visibleButtons(w))
        d.buttons.append(buttonLabel(b));
    return d;
}

QList<QWidget *> openWindows() {
    QList<QWidget *> out;
    for (QWidget *w : QApplication::topLevelWidgets())
        if (w->isVisible() && w->isWindow())
            out.append(w);
    return out;
}

// The visible window of that object name or title; the active modal one wins a tie.
QWidget *window(const QString &nameOrTitle) {
    const auto matches = [&](const QWidget *w) {
        return w && w->isVisible() &&
               (w->objectName() == nameOrTitle || w->windowTitle() == nameOrTitle);
    };
    if (QWidget *modal = QApplication::activeModalWidget(); matches(modal))
        return modal;
    QStringList open;
    for (QWidget *w : openWindows()) {
        if (matches(w))
            return w;
        open.append(w->objectName().isEmpty() ? w->windowTitle() : w->objectName());
    }
    throw BusError{AgentBusError::NoSuchWindow,
                   QStringLiteral("No open window is named or titled \"%1\" (open: %2).")
                       .arg(nameOrTitle, open.isEmpty() ? QStringLiteral("none")
                                                        : open.join(QStringLiteral(", ")))};
}

void checkCoordinates(int x, int y) {
    for (const int v : {x, y})
        if (v < -AgentBus::CoordinateLimit || v > AgentBus::CoordinateLimit)
            throw BusError{
                AgentBusError::InvalidArgument,
                QStringLiteral("The point (%1, %2) lies outside any screen.").arg(x).arg(y)};
}

} // namespace

AgentBusTesting::AgentBusTesting(AgentEngine &engine, QDBusConnection connection, QObject *parent)
    : BusService(std::move(connection), parent), m_engine(engine) {}

void AgentBusTesting::onCharacter(const QString &characterId, int x, int y) const {
    checkCoordinates(x, y);
    const auto c = m_engine.find(characterId.toStdString());
    if (!c)
        throw BusError{
            AgentBusError::UnknownCharacter,
            QStringLiteral("No character is loaded under the ID \"%1\".").arg(characterId)};
    if (!c->isVisible() || x < c->left() || y < c->top() || x >= c->left() + c->width() ||
        y >= c->top() + c->height())
        throw BusError{AgentBusError::InvalidArgument,
                       QStringLiteral("The point (%1, %2) is not on the character \"%3\", which "
                                      "%4 at (%5, %6) in %7 x %8 pixels.")
                           .arg(x)
                           .arg(y)
                           .arg(characterId, c->isVisible() ? QStringLiteral("is shown")
                                                            : QStringLiteral("is hidden"))
                           .arg(c->left())
                           .arg(c->top())
                           .arg(c->width())
                           .arg(c->height())};
}

void AgentBusTesting::DblClick(const QString &characterId, int x, int y) {
    answer([&] {
        onCharacter(characterId, x, y);
        // After the reply, as Choose: the handler may open a modal dialog.
        QMetaObject::invokeMethod(
            this,
            [this, id = characterId.toStdString(), x, y] { m_engine.dblClick(id, 1, 0, x, y); },
            Qt::QueuedConnection);
    });
}

void AgentBusTesting::Drag(const QString &characterId, int fromX, int fromY, int toX, int toY) {
    answer([&] {
        onCharacter(characterId, fromX, fromY);
        checkCoordinates(toX, toY);
        QMetaObject::invokeMethod(
            this,
            [this, id = characterId.toStdString(), fromX, fromY, toX, toY] {
                const auto c = m_engine.find(id);
                if (!c)
                    return;
                m_engine.dragStart(id, 1, 0, fromX, fromY);
                // The character keeps its offset from the pointer.
                m_engine.dragMove(id, c->left() + (toX - fromX), c->top() + (toY - fromY));
                m_engine.dragEnd(id, 1, 0, toX, toY);
            },
            Qt::QueuedConnection);
    });
}

void AgentBusTesting::HideFromMenu(const QString &characterId) {
    answer([&] {
        const auto c = m_engine.find(characterId.toStdString());
        if (!c)
            throw BusError{
                AgentBusError::UnknownCharacter,
                QStringLiteral("No character is loaded under the ID \"%1\".").arg(characterId)};
        if (!c->isVisible())
            throw BusError{AgentBusError::InvalidArgument,
                           QStringLiteral("The character \"%1\" is hidden, so it has no menu.")
                               .arg(characterId)};
        QMetaObject::invokeMethod(
            this, [this, id = characterId.toStdString()] { m_engine.hideFromMenu(id); },
            Qt::QueuedConnection);
    });
}

QList<BusWindow> AgentBusTesting::Dialogs() {
    return answer([&] {
        QList<BusWindow> out;
        for (QWidget *w : openWindows())
            if (qobject_cast<QDialog *>(w))
                out.append(describe(w));
        return out;
    });
}

QList<BusWindow> AgentBusTesting::Windows() {
    return answer([&] {
        QList<BusWindow> out;
        for (QWidget *w : openWindows())
            out.append(describe(w));
        return out;
    });
}

void AgentBusTesting::AnswerDialog(const QString &windowName, const QString &button) {
    answer([&] {
        QWidget *w = window(windowName);
        QStringList labels;
        for (QAbstractButton *b : visibleButtons(w)) {
            labels.append(buttonLabel(b));
            if (plain(b->text()) != button && b->objectName() != button)
                continue;
            if (!b->isEnabled())
                throw BusError{AgentBusError::InvalidArgument,
                               QStringLiteral("The button \"%1\" of \"%2\" is disabled.")
                                   .arg(button, windowName)};
            QMetaObject::invokeMethod(
                b, [b = QPointer<QAbstractButton>(b)] { b->click(); }, Qt::QueuedConnection);
            return;
        }
        throw BusError{AgentBusError::NoSuchControl,
                       QStringLiteral("The window \"%1\" has no button \"%2\" (its buttons: %3).")
                           .arg(windowName, button,
                                labels.isEmpty() ? QStringLiteral("none")
                                                 : labels.join(QStringLiteral(", ")))};
    });
}

void AgentBusTesting::SetDialogText(const QString &windowName, const QString &field,
                                    const QString &text) {
    answer([&] {
        QWidget *w = window(windowName);
        QList<QWidget *> fields;
        for (QWidget *child : w->findChildren<QWidget *>()) {
            const bool editable =
                qobject_cast<QLineEdit *>(child) || qobject_cast<QTextEdit *>(child) ||
                qobject_cast<QPlainTextEdit *>(child) ||
                (qobject_cast<QComboBox *>(child) && static_cast<QComboBox *>(child)->isEditable());
            // An editable combo box's own line edit is typed into through the combo box.
            if (editable && child->isVisibleTo(w) &&
                !qobject_cast<QComboBox *>(child->parentWidget()) &&
                (field.isEmpty() || child->objectName() == field))
                fields.append(child);
        }
        if (fields.size() != 1)
            throw BusError{AgentBusError::NoSuchControl,
                           field.isEmpty()
                               ? QStringLiteral("The window \"%1\" has %2 text fields; name one.")
                                     .arg(windowName)
                                     .arg(fields.size())
                               : QStringLiteral("The window \"%1\" has no text field \"%2\".")
                                     .arg(windowName, field)};
        QWidget *target = fields.front();
        if (!target->isEnabled())
            throw BusError{AgentBusError::InvalidArgument,
                           QStringLiteral("The text field \"%1\" of \"%2\" is disabled.")
                               .arg(target->objectName(), windowName)};
        if (auto *combo = qobject_cast<QComboBox *>(target))
            target = combo->lineEdit();
        // Replacing the selection as typing does, so textEdited handlers run too.
        if (auto *line = qobject_cast<QLineEdit *>(target)) {
            if (line->isReadOnly())
                throw BusError{AgentBusError::InvalidArgument,
                               QStringLiteral("The text field \"%1\" of \"%2\" is read-only.")
                                   .arg(line->objectName(), windowName)};
            line->selectAll();
            line->insert(text);
        } else if (auto *edit = qobject_cast<QTextEdit *>(target)) {
            edit->setPlainText(text);
        } else if (auto *plainEdit = qobject_cast<QPlainTextEdit *>(target)) {
            plainEdit->setPlainText(text);
        }
    });
}

void AgentBusTesting::Hear(const QString &path) {
    answer([&] {
        if (!QFileInfo(path).isAbsolute())
            throw BusError{
                AgentBusError::InvalidArgument,
                QStringLiteral("A recording needs an absolute path, not \"%1\".").arg(path)};
        m_engine.hearFile(QFile::encodeName(path).toStdString());
    });
}

void AgentBusTesting::Screenshot(const QString &path) {
    answer([&] {
        const QFileInfo file(path);
        if (!file.isAbsolute() || file.suffix().compare(u"png", Qt::CaseInsensitive) != 0)
            throw BusError{AgentBusError::InvalidArgument,
                           QStringLiteral("A screenshot needs an absolute path ending in "
                                          "\".png\", not \"%1\".")
                               .arg(path)};
        QScreen *screen = QGuiApplication::primaryScreen();
        const QPixmap shot = screen ? screen->grabWindow(0) : QPixmap();
        if (shot.isNull())
            throw BusError{AgentBusError::Failed,
                           QStringLiteral("The screen could not be captured.")};
        if (!shot.save(path, "PNG"))
            throw BusError{AgentBusError::Failed,
                           QStringLiteral("The screenshot cannot be written to \"%1\".").arg(path)};
    });
}

} // namespace tw
