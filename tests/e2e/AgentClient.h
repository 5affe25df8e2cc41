// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "host/agent/bus/AgentBusTypes.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QObject>
#include <QPoint>
#include <QStringList>
#include <QVariantList>
#include <QVariantMap>

#include <optional>

namespace tw::e2e {

// The running program's Agent and Testing objects, called from the test's own bus connection
// as another program would call them. A call the program refuses raises HarnessError with the
// D-Bus error; call() returns the raw reply for tests of refusals. The Agent object's signals
// are recorded from construction on.
class AgentClient : public QObject {
    Q_OBJECT
public:
    // destination: the service name, or a program's unique name.
    AgentClient(QDBusConnection connection, QString destination);
    ~AgentClient() override;

    // The Agent object.
    QStringList characters();
    QVariantMap state(const QString &characterId);
    QStringList transcript();
    QList<BusCommandEntry> commands(const QString &characterId);
    void choose(const QString &characterId, const QString &name);
    qulonglong speak(const QString &characterId, const QString &text);
    qulonglong show(const QString &characterId);
    // "pending", "running", "done", "failed" or "interrupted".
    QString requestStatus(qulonglong request);

    // The Testing object.
    QList<BusWindow> dialogs();
    QList<BusWindow> windows();
    void answerDialog(const QString &window, const QString &button);
    void setDialogText(const QString &window, const QString &field, const QString &text);
    // keys: "", "Shift", "Ctrl", "Alt", joined with "+".
    void click(const QString &window, const QString &control, const QString &keys = {});
    // entry: the shown text, or "#N" counted from 0.
    void chooseEntry(const QString &window, const QString &control, const QString &entry);
    QVariantMap readControl(const QString &window, const QString &control);
    // A left double-click, and a drag with the left button, at points on the screen.
    void dblClick(const QString &characterId, const QPoint &at);
    void drag(const QString &characterId, const QPoint &from, const QPoint &to);
    void closeWindow(const QString &window);
    QStringList controls(const QString &window);
    void hideFromMenu(const QString &characterId);
    // The characters' icons in the notification area: ID -> toolTip, characterVisible, iconSet.
    QMap<QString, QVariantMap> trayIcons();
    QList<BusCommandEntry> trayMenu(const QString &characterId);
    void trayChoose(const QString &characterId, const QString &entry);
    void trayClick(const QString &characterId);

    enum class Object { Agent, Testing };
    QDBusMessage call(Object object, const QString &method, const QVariantList &args = {});

    // Signals so far, as "Command AgentA TellJoke" or "RequestFinished 7 AgentA <line> done".
    const QStringList &signalLines() const { return m_signals; }
    // The status a RequestFinished signal gave the request, once it came.
    std::optional<QString> finishedStatus(qulonglong request) const;

private Q_SLOTS:
    void record(const QDBusMessage &message);

private:
    QDBusMessage checked(Object object, const QString &method, const QVariantList &args);

    QDBusConnection m_connection;
    QString m_destination;
    QStringList m_signals;
    QMap<qulonglong, QString> m_finished;
};

// The middle of a character as its state gives it (left, top, width, height).
QPoint centreOf(const QVariantMap &state);

// One window as "objectName (className) \"title\"", for failure messages.
QString describe(const QList<BusWindow> &windows);

} // namespace tw::e2e
