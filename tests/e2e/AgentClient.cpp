// SPDX-License-Identifier: GPL-3.0-or-later
#include "tests/e2e/AgentClient.h"

#include "tests/e2e/ChildProcess.h"

#include <QDBusArgument>
#include <QDBusMetaType>

namespace tw::e2e {

namespace {

constexpr int CallTimeoutMs = 15000;
const char *const AgentSignals[] = {"Command", "DblClick",  "DragComplete", "Shown",
                                    "Hidden",  "IdleStart", "IdleComplete", "RequestFinished"};

template <typename T> T first(const QDBusMessage &reply) {
    return qdbus_cast<T>(reply.arguments().value(0));
}

} // namespace

AgentClient::AgentClient(QDBusConnection connection, QString destination)
    : m_connection(std::move(connection)), m_destination(std::move(destination)) {
    registerAgentBusTypes();
    for (const char *name : AgentSignals)
        m_connection.connect(m_destination, QString::fromLatin1(AgentBusName::AgentPath),
                             QString::fromLatin1(AgentBusName::AgentInterface),
                             QString::fromLatin1(name), this, SLOT(record(QDBusMessage)));
}

AgentClient::~AgentClient() {
    for (const char *name : AgentSignals)
        m_connection.disconnect(m_destination, QString::fromLatin1(AgentBusName::AgentPath),
                                QString::fromLatin1(AgentBusName::AgentInterface),
                                QString::fromLatin1(name), this, SLOT(record(QDBusMessage)));
}

void AgentClient::record(const QDBusMessage &message) {
    QStringList words{message.member()};
    for (const QVariant &v : message.arguments())
        words.append(v.toString());
    m_signals.append(words.join(u' '));
    if (message.member() == u"RequestFinished" && message.arguments().size() == 4)
        m_finished.insert(message.arguments().at(0).toULongLong(),
                          message.arguments().at(3).toString());
}

std::optional<QString> AgentClient::finishedStatus(qulonglong request) const {
    const auto it = m_finished.find(request);
    if (it == m_finished.end())
        return std::nullopt;
    return *it;
}

QDBusMessage AgentClient::call(Object object, const QString &method, const QVariantList &args) {
    const bool agent = object == Object::Agent;
    QDBusMessage message = QDBusMessage::createMethodCall(
        m_destination,
        QString::fromLatin1(agent ? AgentBusName::AgentPath : AgentBusName::TestingPath),
        QString::fromLatin1(agent ? AgentBusName::AgentInterface : AgentBusName::TestingInterface),
        method);
    message.setArguments(args);
    return m_connection.call(message, QDBus::Block, CallTimeoutMs);
}

QDBusMessage AgentClient::checked(Object object, const QString &method, const QVariantList &args) {
    QDBusMessage reply = call(object, method, args);
    if (reply.type() != QDBusMessage::ReplyMessage) {
        QStringList shown;
        for (const QVariant &a : args)
            shown.append(a.toString());
        throw HarnessError(QStringLiteral("%1(%2) was refused: %3: %4")
                               .arg(method, shown.join(QStringLiteral(", ")), reply.errorName(),
                                    reply.errorMessage()));
    }
    return reply;
}

QStringList AgentClient::characters() {
    return first<QStringList>(checked(Object::Agent, QStringLiteral("Characters"), {}));
}

QVariantMap AgentClient::state(const QString &characterId) {
    return first<QVariantMap>(checked(Object::Agent, QStringLiteral("State"), {characterId}));
}

QStringList AgentClient::transcript() {
    return first<QStringList>(checked(Object::Agent, QStringLiteral("Transcript"), {}));
}

QList<BusCommandEntry> AgentClient::commands(const QString &characterId) {
    return first<QList<BusCommandEntry>>(
        checked(Object::Agent, QStringLiteral("Commands"), {characterId}));
}

void AgentClient::choose(const QString &characterId, const QString &name) {
    checked(Object::Agent, QStringLiteral("Choose"), {characterId, name});
}

qulonglong AgentClient::speak(const QString &characterId, const QString &text) {
    return first<qulonglong>(checked(Object::Agent, QStringLiteral("Speak"), {characterId, text}));
}

qulonglong AgentClient::show(const QString &characterId) {
    return first<qulonglong>(checked(Object::Agent, QStringLiteral("Show"), {characterId}));
}

QString AgentClient::requestStatus(qulonglong request) {
    return first<QString>(
        checked(Object::Agent, QStringLiteral("RequestStatus"), {QVariant::fromValue(request)}));
}

QList<BusWindow> AgentClient::dialogs() {
    return first<QList<BusWindow>>(checked(Object::Testing, QStringLiteral("Dialogs"), {}));
}

QList<BusWindow> AgentClient::windows() {
    return first<QList<BusWindow>>(checked(Object::Testing, QStringLiteral("Windows"), {}));
}

void AgentClient::answerDialog(const QString &window, const QString &button) {
    checked(Object::Testing, QStringLiteral("AnswerDialog"), {window, button});
}

void AgentClient::setDialogText(const QString &window, const QString &field, const QString &text) {
    checked(Object::Testing, QStringLiteral("SetDialogText"), {window, field, text});
}

void AgentClient::click(const QString &window, const QString &control, const QString &keys) {
    checked(Object::Testing, QStringLiteral("Click"), {window, control, keys});
}

void AgentClient::chooseEntry(const QString &window, const QString &control, const QString &entry) {
    checked(Object::Testing, QStringLiteral("Choose"), {window, control, entry});
}

QVariantMap AgentClient::readControl(const QString &window, const QString &control) {
    return first<QVariantMap>(
        checked(Object::Testing, QStringLiteral("ReadControl"), {window, control}));
}

void AgentClient::hideFromMenu(const QString &characterId) {
    checked(Object::Testing, QStringLiteral("HideFromMenu"), {characterId});
}

QMap<QString, QVariantMap> AgentClient::trayIcons() {
    QMap<QString, QVariantMap> out;
    const auto icons =
        first<QVariantMap>(checked(Object::Testing, QStringLiteral("TrayIcons"), {}));
    for (auto it = icons.begin(); it != icons.end(); ++it)
        out.insert(it.key(), qdbus_cast<QVariantMap>(it.value()));
    return out;
}

QList<BusCommandEntry> AgentClient::trayMenu(const QString &characterId) {
    return first<QList<BusCommandEntry>>(
        checked(Object::Testing, QStringLiteral("TrayMenu"), {characterId}));
}

void AgentClient::trayChoose(const QString &characterId, const QString &entry) {
    checked(Object::Testing, QStringLiteral("TrayChoose"), {characterId, entry});
}

void AgentClient::trayClick(const QString &characterId) {
    checked(Object::Testing, QStringLiteral("TrayClick"), {characterId});
}

void AgentClient::dblClick(const QString &characterId, const QPoint &at) {
    checked(Object::Testing, QStringLiteral("DblClick"), {characterId, at.x(), at.y()});
}

void AgentClient::drag(const QString &characterId, const QPoint &from, const QPoint &to) {
    checked(Object::Testing, QStringLiteral("Drag"),
            {characterId, from.x(), from.y(), to.x(), to.y()});
}

void AgentClient::closeWindow(const QString &window) {
    checked(Object::Testing, QStringLiteral("CloseWindow"), {window});
}

QStringList AgentClient::controls(const QString &window) {
    return first<QStringList>(checked(Object::Testing, QStringLiteral("Controls"), {window}));
}

QPoint centreOf(const QVariantMap &state) {
    return {state.value(QStringLiteral("left")).toInt() +
                state.value(QStringLiteral("width")).toInt() / 2,
            state.value(QStringLiteral("top")).toInt() +
                state.value(QStringLiteral("height")).toInt() / 2};
}

QString describe(const QList<BusWindow> &windows) {
    QStringList out;
    for (const BusWindow &w : windows)
        out.append(QStringLiteral("%1 (%2) \"%3\"").arg(w.objectName, w.className, w.title));
    return out.isEmpty() ? QStringLiteral("none") : out.join(QStringLiteral(", "));
}

} // namespace tw::e2e
