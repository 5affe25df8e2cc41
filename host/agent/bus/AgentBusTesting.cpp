// SPDX-License-Identifier: GPL-3.0-or-later
#include "host/agent/bus/AgentBusTesting.h"

#include "host/agent/bus/AgentBus.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QFile>
#include <QFileInfo>
#include <QGroupBox>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QPointer>
#include <QRadioButton>
#include <QScreen>
#include <QStyle>
#include <QSystemTrayIcon>
#include <QTabBar>
#include <QTabWidget>
#include <QTextEdit>
#include <QWidget>

#include <algorithm>
#include <optional>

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

// The control of a window by object name (a shown one before a hidden one of the same name), else
// the shown button with that text.
QWidget *control(QWidget *window, const QString &windowName, const QString &name) {
    QWidget *hidden = nullptr;
    for (QWidget *child : window->findChildren<QWidget *>()) {
        if (child->objectName() != name)
            continue;
        if (child->isVisibleTo(window))
            return child;
        if (!hidden)
            hidden = child;
    }
    if (hidden)
        return hidden;
    for (QAbstractButton *b : visibleButtons(window))
        if (plain(b->text()) == name)
            return b;
    throw BusError{
        AgentBusError::NoSuchControl,
        QStringLiteral("The window \"%1\" has no control \"%2\".").arg(windowName, name)};
}

// A user can only work a control that is shown and enabled.
QWidget *usableControl(const QString &windowName, const QString &name) {
    QWidget *w = window(windowName);
    QWidget *c = control(w, windowName, name);
    if (!c->isVisibleTo(w))
        throw BusError{
            AgentBusError::InvalidArgument,
            QStringLiteral("The control \"%1\" of \"%2\" is not shown.").arg(name, windowName)};
    if (!c->isEnabled())
        throw BusError{
            AgentBusError::InvalidArgument,
            QStringLiteral("The control \"%1\" of \"%2\" is disabled.").arg(name, windowName)};
    return c;
}

Qt::KeyboardModifiers heldKeys(const QString &keys) {
    Qt::KeyboardModifiers held;
    if (keys.isEmpty())
        return held;
    for (const QString &key : keys.split(u'+')) {
        if (key == u"Shift")
            held |= Qt::ShiftModifier;
        else if (key == u"Ctrl")
            held |= Qt::ControlModifier;
        else if (key == u"Alt")
            held |= Qt::AltModifier;
        else
            throw BusError{AgentBusError::InvalidArgument,
                           QStringLiteral("\"%1\" is no key to hold; use Shift, Ctrl or Alt "
                                          "joined with \"+\".")
                               .arg(key)};
    }
    return held;
}

// A left press and release at pos, as the pointer gives them; the press may close the widget.
void clickAt(QWidget *target, QPoint pos, Qt::KeyboardModifiers keys) {
    const QPointer<QWidget> guard(target);
    const QPointF local(pos);
    const QPointF global(target->mapToGlobal(pos));
    QMouseEvent press(QEvent::MouseButtonPress, local, global, Qt::LeftButton, Qt::LeftButton,
                      keys);
    QApplication::sendEvent(target, &press);
    if (!guard)
        return;
    QMouseEvent release(QEvent::MouseButtonRelease, local, global, Qt::LeftButton, Qt::NoButton,
                        keys);
    QApplication::sendEvent(target, &release);
}

// Where a click lands on the control: a check box or option button reacts only on its box and
// its text, so the click goes to the box; anything else is clicked in its middle.
QPoint clickPoint(const QWidget *c) {
    if (qobject_cast<const QCheckBox *>(c) || qobject_cast<const QRadioButton *>(c)) {
        const int metric = qobject_cast<const QCheckBox *>(c)
                               ? c->style()->pixelMetric(QStyle::PM_IndicatorWidth)
                               : c->style()->pixelMetric(QStyle::PM_ExclusiveIndicatorWidth);
        return {std::min(std::max(metric / 2, 1), c->width() / 2), c->height() / 2};
    }
    return c->rect().center();
}

QTabBar *tabBarOf(QWidget *c) {
    if (auto *bar = qobject_cast<QTabBar *>(c))
        return bar;
    if (qobject_cast<QTabWidget *>(c))
        return c->findChild<QTabBar *>(QString(), Qt::FindDirectChildrenOnly);
    return nullptr;
}

// The entries a user can choose from, as shown.
std::optional<QStringList> entriesOf(QWidget *c) {
    QStringList out;
    if (auto *combo = qobject_cast<QComboBox *>(c)) {
        for (int i = 0; i < combo->count(); ++i)
            out.append(combo->itemText(i));
    } else if (auto *view = qobject_cast<QAbstractItemView *>(c)) {
        const QAbstractItemModel *model = view->model();
        if (model)
            for (int row = 0; row < model->rowCount(view->rootIndex()); ++row)
                out.append(model->index(row, 0, view->rootIndex()).data().toString());
    } else if (QTabBar *bar = tabBarOf(c)) {
        for (int i = 0; i < bar->count(); ++i)
            out.append(plain(bar->tabText(i)));
    } else {
        return std::nullopt;
    }
    return out;
}

int currentOf(QWidget *c) {
    if (auto *combo = qobject_cast<QComboBox *>(c))
        return combo->currentIndex();
    if (auto *view = qobject_cast<QAbstractItemView *>(c))
        return view->currentIndex().isValid() ? view->currentIndex().row() : -1;
    if (QTabBar *bar = tabBarOf(c))
        return bar->currentIndex();
    return -1;
}

// "#N" counts from 0; any other text names the first entry that shows it.
int entryIndex(const QStringList &entries, const QString &entry, const QString &controlName) {
    if (entry.startsWith(u'#')) {
        bool ok = false;
        const int index = entry.mid(1).toInt(&ok);
        if (ok && index >= 0 && index < entries.size())
            return index;
    } else if (const auto index = entries.indexOf(entry); index >= 0) {
        return static_cast<int>(index);
    }
    QStringList shown = entries.mid(0, 20);
    if (entries.size() > shown.size())
        shown.append(QStringLiteral("..."));
    throw BusError{AgentBusError::NoSuchControl,
                   QStringLiteral("\"%1\" has no entry \"%2\" (%3 entries: %4).")
                       .arg(controlName, entry)
                       .arg(entries.size())
                       .arg(shown.isEmpty() ? QStringLiteral("none") : shown.join(u", "))};
}

int checkValue(Qt::CheckState state) {
    switch (state) {
    case Qt::Unchecked:
        return 0;
    case Qt::Checked:
        return 1;
    case Qt::PartiallyChecked:
        return 2;
    }
    return 0;
}

void checkCoordinates(int x, int y) {
    for (const int v : {x, y})
        if (v < -AgentBus::CoordinateLimit || v > AgentBus::CoordinateLimit)
            throw BusError{
                AgentBusError::InvalidArgument,
                QStringLiteral("The point (%1, %2) lies outside any screen.").arg(x).arg(y)};
}

// The notification-area icon of a character: a child of one of the program's windows, named
// "trayIcon", carrying the character's ID in the property "characterId".
QList<QSystemTrayIcon *> trayIcons() {
    QList<QSystemTrayIcon *> out;
    for (QWidget *w : QApplication::topLevelWidgets())
        for (QSystemTrayIcon *icon : w->findChildren<QSystemTrayIcon *>(QStringLiteral("trayIcon")))
            out.append(icon);
    return out;
}

QString trayIconId(const QSystemTrayIcon *icon) {
    return icon->property("characterId").toString();
}

QSystemTrayIcon *trayIcon(const QString &characterId) {
    for (QSystemTrayIcon *icon : trayIcons())
        if (trayIconId(icon) == characterId)
            return icon;
    throw BusError{AgentBusError::UnknownCharacter,
                   QStringLiteral("No character with the ID \"%1\" has an icon in the "
                                  "notification area.")
                       .arg(characterId)};
}

// The icon's menu made up as it is when it opens.
QMenu *openedTrayMenu(QSystemTrayIcon *icon) {
    QMenu *menu = icon->contextMenu();
    if (!menu)
        throw BusError{AgentBusError::NoSuchControl,
                       QStringLiteral("The icon of \"%1\" has no menu.").arg(trayIconId(icon))};
    emit menu->aboutToShow();
    return menu;
}

QString trayEntryName(const QAction *action) {
    if (action->isSeparator())
        return QStringLiteral("-");
    const QString name = action->data().toString();
    return name.isEmpty() ? action->objectName() : name;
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

void AgentBusTesting::Click(const QString &windowName, const QString &controlName,
                            const QString &keys) {
    answer([&] {
        const Qt::KeyboardModifiers held = heldKeys(keys);
        QWidget *c = usableControl(windowName, controlName);
        QMetaObject::invokeMethod(
            this,
            [c = QPointer<QWidget>(c), held] {
                if (c)
                    clickAt(c, clickPoint(c), held);
            },
            Qt::QueuedConnection);
    });
}

void AgentBusTesting::Choose(const QString &windowName, const QString &controlName,
                             const QString &entry) {
    answer([&] {
        QWidget *c = usableControl(windowName, controlName);
        const auto entries = entriesOf(c);
        if (!entries)
            throw BusError{AgentBusError::InvalidArgument,
                           QStringLiteral("\"%1\" of \"%2\" is no list, combo box or tab control.")
                               .arg(controlName, windowName)};
        const int index = entryIndex(*entries, entry, controlName);
        QMetaObject::invokeMethod(
            this,
            [c = QPointer<QWidget>(c), index] {
                if (!c)
                    return;
                if (auto *combo = qobject_cast<QComboBox *>(c.data())) {
                    // As a pick from the drop-down: the index changes, then it is activated.
                    combo->setCurrentIndex(index);
                    emit combo->activated(index);
                    emit combo->textActivated(combo->itemText(index));
                } else if (auto *view = qobject_cast<QAbstractItemView *>(c.data())) {
                    const QModelIndex item = view->model()->index(index, 0, view->rootIndex());
                    view->scrollTo(item);
                    clickAt(view->viewport(), view->visualRect(item).center(), {});
                } else if (QTabBar *bar = tabBarOf(c)) {
                    clickAt(bar, bar->tabRect(index).center(), {});
                }
            },
            Qt::QueuedConnection);
    });
}

QVariantMap AgentBusTesting::ReadControl(const QString &windowName, const QString &controlName) {
    return answer([&] {
        QWidget *w = window(windowName);
        QWidget *c = control(w, windowName, controlName);
        QVariantMap out;
        out[QStringLiteral("class")] = QString::fromLatin1(c->metaObject()->className());
        out[QStringLiteral("objectName")] = c->objectName();
        out[QStringLiteral("enabled")] = c->isEnabled();
        out[QStringLiteral("visible")] = c->isVisibleTo(w);
        out[QStringLiteral("focused")] =
            c->window()->focusWidget() == c ||
            (c->focusProxy() && c->window()->focusWidget() == c->focusProxy());
        out[QStringLiteral("toolTip")] = c->toolTip();
        if (auto *line = qobject_cast<QLineEdit *>(c)) {
            out[QStringLiteral("text")] = line->text();
            out[QStringLiteral("readOnly")] = line->isReadOnly();
            out[QStringLiteral("maxLength")] = line->maxLength();
        } else if (auto *edit = qobject_cast<QTextEdit *>(c)) {
            out[QStringLiteral("text")] = edit->toPlainText();
            out[QStringLiteral("readOnly")] = edit->isReadOnly();
        } else if (auto *plainEdit = qobject_cast<QPlainTextEdit *>(c)) {
            out[QStringLiteral("text")] = plainEdit->toPlainText();
            out[QStringLiteral("readOnly")] = plainEdit->isReadOnly();
        } else if (auto *label = qobject_cast<QLabel *>(c)) {
            out[QStringLiteral("text")] = label->text();
        } else if (auto *group = qobject_cast<QGroupBox *>(c)) {
            out[QStringLiteral("text")] = group->title();
        } else if (auto *combo = qobject_cast<QComboBox *>(c)) {
            out[QStringLiteral("text")] = combo->currentText();
            if (combo->lineEdit())
                out[QStringLiteral("maxLength")] = combo->lineEdit()->maxLength();
        } else if (auto *button = qobject_cast<QAbstractButton *>(c)) {
            out[QStringLiteral("text")] = button->text();
            if (auto *box = qobject_cast<QCheckBox *>(c))
                out[QStringLiteral("checkState")] = checkValue(box->checkState());
            else if (button->isCheckable())
                out[QStringLiteral("checkState")] = button->isChecked() ? 1 : 0;
        }
        if (const auto entries = entriesOf(c)) {
            out[QStringLiteral("entries")] = *entries;
            out[QStringLiteral("current")] = currentOf(c);
        }
        return out;
    });
}

void AgentBusTesting::CloseWindow(const QString &windowName) {
    answer([&] {
        QWidget *w = window(windowName);
        QMetaObject::invokeMethod(
            this,
            [w = QPointer<QWidget>(w)] {
                if (w)
                    w->close();
            },
            Qt::QueuedConnection);
    });
}

QStringList AgentBusTesting::Controls(const QString &windowName) {
    return answer([&] {
        QStringList out;
        for (const QWidget *child : window(windowName)->findChildren<QWidget *>()) {
            const QString name = child->objectName();
            if (!name.isEmpty() && !name.startsWith(u"qt_"))
                out.append(QStringLiteral("%1 (%2)").arg(
                    name, QString::fromLatin1(child->metaObject()->className())));
        }
        return out;
    });
}

void AgentBusTesting::Hear(const QString &path) {
    answer([&] {
        if (!QFileInfo(path).isAbsolute())
            throw BusError{
                AgentBusError::InvalidArgument,
                QStringLiteral("A recording needs an absolute path, not \"%1\".").arg(path)};
        // A pipe or a device would hold the reading for ever.
        if (const QFileInfo recording(path); recording.exists() && !recording.isFile())
            throw BusError{AgentBusError::InvalidArgument,
                           QStringLiteral("The recording \"%1\" is not a regular file.").arg(path)};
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

QVariantMap AgentBusTesting::TrayIcons() {
    return answer([&] {
        QVariantMap out;
        for (const QSystemTrayIcon *icon : trayIcons()) {
            const QString id = trayIconId(icon);
            const auto c = m_engine.find(id.toStdString());
            out.insert(id, QVariantMap{{QStringLiteral("toolTip"), icon->toolTip()},
                                       {QStringLiteral("characterVisible"), c && c->isVisible()},
                                       {QStringLiteral("iconSet"), !icon->icon().isNull()}});
        }
        return out;
    });
}

QList<BusCommandEntry> AgentBusTesting::TrayMenu(const QString &characterId) {
    return answer([&] {
        QList<BusCommandEntry> out;
        for (const QAction *action : openedTrayMenu(trayIcon(characterId))->actions())
            out.append({trayEntryName(action),
                        plain(action->text()),
                        {},
                        action->isEnabled(),
                        action->isVisible()});
        return out;
    });
}

void AgentBusTesting::TrayChoose(const QString &characterId, const QString &entry) {
    answer([&] {
        QMenu *menu = openedTrayMenu(trayIcon(characterId));
        QStringList shown;
        for (QAction *action : menu->actions()) {
            if (action->isSeparator())
                continue;
            shown.append(plain(action->text()));
            if (plain(action->text()) != entry && trayEntryName(action) != entry)
                continue;
            if (!action->isEnabled())
                throw BusError{AgentBusError::InvalidArgument,
                               QStringLiteral("The entry \"%1\" of the icon menu of \"%2\" is "
                                              "disabled.")
                                   .arg(entry, characterId)};
            QMetaObject::invokeMethod(
                action,
                [action = QPointer<QAction>(action)] {
                    if (action)
                        action->trigger();
                },
                Qt::QueuedConnection);
            return;
        }
        throw BusError{AgentBusError::NoSuchControl,
                       QStringLiteral("The icon menu of \"%1\" has no entry \"%2\" (its "
                                      "entries: %3).")
                           .arg(characterId, entry, shown.join(QStringLiteral(", ")))};
    });
}

void AgentBusTesting::TrayClick(const QString &characterId) {
    answer([&] {
        QSystemTrayIcon *icon = trayIcon(characterId);
        QMetaObject::invokeMethod(
            icon,
            [icon = QPointer<QSystemTrayIcon>(icon)] {
                if (icon)
                    emit icon->activated(QSystemTrayIcon::Trigger);
            },
            Qt::QueuedConnection);
    });
}

} // namespace tw
