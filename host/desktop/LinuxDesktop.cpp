// SPDX-License-Identifier: GPL-3.0-or-later
#include "host/desktop/LinuxDesktop.h"

#include "host/desktop/CommandLine.h"
#include "host/desktop/FileFilter.h"
#include "host/desktop/InstanceLock.h"
#include "host/desktop/KeyNotation.h"
#include "host/desktop/RunPrompt.h"
#include "host/desktop/XTestKeyboard.h"
#include "src/platform/Failure.h"

#include <QApplication>
#include <QClipboard>
#include <QDBusConnection>
#include <QDBusError>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDesktopServices>
#include <QDir>
#include <QEvent>
#include <QEventLoop>
#include <QFileDialog>
#include <QFileInfo>
#include <QInputDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QMessageBox>
#include <QMimeData>
#include <QMimeDatabase>
#include <QMimeType>
#include <QProcess>
#include <QStandardPaths>
#include <QUrl>
#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace tw {

namespace {

// logind may ask the user to authenticate first (interactive), which takes a person's time.
constexpr int ShutdownReplyTimeoutMs = 120'000;
// Asking the desktop which program opens a kind of document.
constexpr int QueryTimeoutMs = 3000;

[[noreturn]] void fail(std::int32_t number, const QString &description) {
    throw Failure(number, description.toStdString());
}

void requireWidgets(const QString &what) {
    if (!qobject_cast<QApplication *>(QCoreApplication::instance()))
        fail(FailureNumber::General,
             QStringLiteral("%1 cannot be shown: the program runs without windows.").arg(what));
}

// The system's texts break lines with a carriage return alone.
QString withLineBreaks(QString text) {
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(u'\r', u'\n');
    return text;
}

QMessageBox::StandardButton standardButton(MessageAnswer answer) {
    switch (answer) {
    case MessageAnswer::OK:
        return QMessageBox::Ok;
    case MessageAnswer::Cancel:
        return QMessageBox::Cancel;
    case MessageAnswer::Abort:
        return QMessageBox::Abort;
    case MessageAnswer::Retry:
        return QMessageBox::Retry;
    case MessageAnswer::Ignore:
        return QMessageBox::Ignore;
    case MessageAnswer::Yes:
        return QMessageBox::Yes;
    case MessageAnswer::No:
        return QMessageBox::No;
    }
    return QMessageBox::Ok;
}

QMessageBox::Icon messageIcon(MessageIcon icon) {
    switch (icon) {
    case MessageIcon::None:
        return QMessageBox::NoIcon;
    case MessageIcon::Critical:
        return QMessageBox::Critical;
    case MessageIcon::Question:
        return QMessageBox::Question;
    case MessageIcon::Exclamation:
        return QMessageBox::Warning;
    case MessageIcon::Information:
        return QMessageBox::Information;
    }
    return QMessageBox::NoIcon;
}

// Keeps a box open against its close button and Escape: a box with several buttons and no
// Cancel can only be answered with one of its buttons.
class RefuseClosing : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override {
        if (event->type() == QEvent::Close) {
            event->ignore();
            return true;
        }
        if (event->type() == QEvent::KeyPress &&
            static_cast<QKeyEvent *>(event)->matches(QKeySequence::Cancel))
            return true;
        return QObject::eventFilter(watched, event);
    }
};

// A program named with a folder is taken as it is; a bare name is looked up on PATH.
QString resolveProgram(const QString &program) {
    if (program.contains(u'/')) {
        const QFileInfo info(program);
        if (!info.exists())
            fail(FailureNumber::FileNotFound,
                 QStringLiteral("The program \"%1\" does not exist.").arg(program));
        if (info.isDir() || !info.isExecutable())
            fail(FailureNumber::General,
                 QStringLiteral("\"%1\" is not a program that can be run.").arg(program));
        return info.absoluteFilePath();
    }
    const QString found = QStandardPaths::findExecutable(program);
    if (found.isEmpty())
        fail(FailureNumber::FileNotFound,
             QStringLiteral("No program named \"%1\" was found on the search path.").arg(program));
    return found;
}

void startDetached(const QString &program, const QStringList &arguments) {
    QProcess process;
    process.setProgram(program);
    process.setArguments(arguments);
    process.setStandardInputFile(QProcess::nullDevice());
    if (!process.startDetached())
        fail(FailureNumber::General, QStringLiteral("The program \"%1\" could not be started: %2.")
                                         .arg(program, process.errorString()));
}

} // namespace

bool LinuxDesktop::isAddress(const QString &text) {
    if (text.isEmpty() ||
        std::any_of(text.cbegin(), text.cend(), [](QChar c) { return c.isSpace(); }))
        return false;
    const QUrl url(text, QUrl::StrictMode);
    return url.isValid() && url.scheme().size() >= 2;
}

LinuxDesktop::LinuxDesktop() : LinuxDesktop(Options{}) {}

LinuxDesktop::LinuxDesktop(Options options) : m_options(std::move(options)) {}

LinuxDesktop::~LinuxDesktop() = default;

const QStringList &LinuxDesktop::systemInformationTools() {
    // Summaries of the machine first, then the desktops' system monitors.
    static const QStringList tools{
        QStringLiteral("hardinfo"),
        QStringLiteral("kinfocenter"),
        QStringLiteral("gnome-system-monitor"),
        QStringLiteral("mate-system-monitor"),
        QStringLiteral("xfce4-taskmanager"),
        QStringLiteral("lxtask"),
        QStringLiteral("plasma-systemmonitor"),
        QStringLiteral("ksysguard"),
    };
    return tools;
}

MessageAnswer LinuxDesktop::execMessageBox(const MessageBoxRequest &request, QWidget *parent) {
    requireWidgets(QStringLiteral("The message \"%1\"").arg(request.text));
    const QList<MessageAnswer> answers = messageAnswers(request.buttons);

    QMessageBox box(parent);
    box.setObjectName(QStringLiteral("messageBox"));
    box.setWindowTitle(request.title);
    box.setTextFormat(Qt::PlainText);
    box.setText(withLineBreaks(request.text));
    box.setIcon(messageIcon(request.icon));
    QMessageBox::StandardButtons buttons;
    for (const MessageAnswer answer : answers)
        buttons |= standardButton(answer);
    box.setStandardButtons(buttons);
    box.setDefaultButton(standardButton(answers.front()));

    const bool closable = answers.size() == 1 || answers.contains(MessageAnswer::Cancel);
    const MessageAnswer onClose = answers.size() == 1 ? answers.front() : MessageAnswer::Cancel;
    RefuseClosing refuseClosing;
    if (!closable) {
        box.setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
        box.installEventFilter(&refuseClosing);
    }
    box.exec();

    QAbstractButton *clicked = box.clickedButton();
    const QMessageBox::StandardButton pressed =
        clicked ? box.standardButton(clicked) : QMessageBox::NoButton;
    for (const MessageAnswer answer : answers) {
        if (standardButton(answer) == pressed)
            return answer;
    }
    return onClose;
}

MessageAnswer LinuxDesktop::showMessageBox(const MessageBoxRequest &request) {
    return execMessageBox(request, nullptr);
}

std::optional<QString> LinuxDesktop::showInputBox(const InputBoxRequest &request) {
    requireWidgets(QStringLiteral("The input box \"%1\"").arg(request.prompt));
    QInputDialog dialog;
    dialog.setObjectName(QStringLiteral("inputBox"));
    dialog.setInputMode(QInputDialog::TextInput);
    dialog.setWindowTitle(request.title);
    dialog.setLabelText(withLineBreaks(request.prompt));
    dialog.setTextValue(request.defaultText);
    if (auto *label = dialog.findChild<QLabel *>())
        label->setTextFormat(Qt::PlainText);
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    return dialog.textValue();
}

std::optional<QString> LinuxDesktop::chooseFileToOpen(const FileChooserRequest &request) {
    requireWidgets(QStringLiteral("The file chooser"));
    // Qt's own dialog, not the platform's: only it matches the converted patterns the same
    // way everywhere and shows each description exactly as given.
    QFileDialog dialog(QApplication::activeWindow());
    dialog.setObjectName(QStringLiteral("fileChooser"));
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setOption(QFileDialog::HideNameFilterDetails);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setWindowTitle(request.dialogTitle.isEmpty() ? QFileDialog::tr("Open")
                                                        : request.dialogTitle);
    const QStringList nameFilters = qtNameFilters(request.filter);
    if (!nameFilters.isEmpty())
        dialog.setNameFilters(nameFilters);

    // The start folder wins; a file name given with its folder is the next choice.
    const QFileInfo named(request.fileName);
    if (!request.startFolder.isEmpty() && QFileInfo(request.startFolder).isDir())
        dialog.setDirectory(request.startFolder);
    else if (!request.fileName.isEmpty() && named.absoluteDir().exists() &&
             request.fileName.contains(u'/'))
        dialog.setDirectory(named.absolutePath());
    else
        dialog.setDirectory(QDir::homePath());
    if (!request.fileName.isEmpty())
        dialog.selectFile(named.fileName());

    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    const QStringList chosen = dialog.selectedFiles();
    if (chosen.isEmpty())
        return std::nullopt;
    return QFileInfo(chosen.front()).absoluteFilePath();
}

QString LinuxDesktop::clipboardText() {
    if (!qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
        fail(FailureNumber::General,
             QStringLiteral("The clipboard cannot be read: the program runs without windows."));
    const QMimeData *data = QGuiApplication::clipboard()->mimeData(QClipboard::Clipboard);
    if (!data)
        return {};
    // File managers offer copied files also as text (their paths); they are files, not text.
    if (data->hasUrls()) {
        const QList<QUrl> urls = data->urls();
        if (!urls.isEmpty() &&
            std::all_of(urls.cbegin(), urls.cend(), [](const QUrl &u) { return u.isLocalFile(); }))
            return {};
    }
    return data->hasText() ? data->text() : QString();
}

void LinuxDesktop::setClipboardText(const QString &text) {
    if (!qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
        fail(FailureNumber::General,
             QStringLiteral("The clipboard cannot be set: the program runs without windows."));
    QGuiApplication::clipboard()->setText(text, QClipboard::Clipboard);
}

void LinuxDesktop::startProcess(const QString &commandLine, WindowStyle style) {
    Q_UNUSED(style) // the window manager decides; see the header
    const QStringList words = splitCommandLine(commandLine);
    if (words.isEmpty())
        fail(FailureNumber::FileNotFound,
             QStringLiteral("There is no program to start: the command line is empty."));
    startDetached(resolveProgram(words.front()), words.mid(1));
}

void LinuxDesktop::sendKeys(const QString &keys) {
    // Read first: malformed keystrokes are reported the same with or without a display.
    const std::vector<KeyEvent> events = parseKeyNotation(keys);
    auto *app = qobject_cast<QGuiApplication *>(QCoreApplication::instance());
    auto *x11 = app && QGuiApplication::platformName() == QLatin1String("xcb")
                    ? app->nativeInterface<QNativeInterface::QX11Application>()
                    : nullptr;
    if (!x11 || !x11->display())
        fail(FailureNumber::General,
             QStringLiteral("The keystrokes \"%1\" cannot be sent: there is no X11 display "
                            "(the windows run on \"%2\").")
                 .arg(keys, app ? QGuiApplication::platformName() : QStringLiteral("nothing")));
    if (!m_keyboard)
        m_keyboard = std::make_unique<XTestKeyboard>(x11->display());
    m_keyboard->send(events);
}

void LinuxDesktop::openRunDialog(const QString &title, const QString &prompt) {
    requireWidgets(QStringLiteral("The run prompt"));
    RunPrompt runPrompt(*this, title, prompt, QApplication::activeWindow());
    runPrompt.exec();
}

bool LinuxDesktop::otherInstanceRunning() {
    if (!m_instanceLock)
        m_instanceLock = std::make_unique<InstanceLock>(m_options.instanceLockPath.isEmpty()
                                                            ? InstanceLock::defaultPath()
                                                            : m_options.instanceLockPath);
    return m_instanceLock->otherHolder();
}

void LinuxDesktop::requestShutdown() {
    QDBusConnection bus = QDBusConnection::systemBus();
    if (!bus.isConnected())
        fail(FailureNumber::General,
             QStringLiteral("The machine cannot be shut down: the system bus is not reachable "
                            "(%1).")
                 .arg(bus.lastError().message()));
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.login1"), QStringLiteral("/org/freedesktop/login1"),
        QStringLiteral("org.freedesktop.login1.Manager"), QStringLiteral("PowerOff"));
    call << true; // interactive: logind may ask the user to authenticate
    // Wait like a modal box: timers and painting go on, the user's input waits.
    QDBusPendingCallWatcher watcher(bus.asyncCall(call, ShutdownReplyTimeoutMs));
    if (!watcher.isFinished() && QCoreApplication::instance()) {
        QEventLoop loop;
        QObject::connect(&watcher, &QDBusPendingCallWatcher::finished, &loop, &QEventLoop::quit);
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    }
    watcher.waitForFinished(); // at once after the loop; blocks only without an application
    if (watcher.isError())
        fail(FailureNumber::General, QStringLiteral("The machine was not shut down: %1 (%2).")
                                         .arg(watcher.error().message(), watcher.error().name()));
}

void LinuxDesktop::openDocument(const QString &path) {
    QString target;
    const QFileInfo file(path);
    const bool address = !file.exists() && isAddress(path);
    if (address) {
        target = path;
    } else {
        if (path.isEmpty() || !file.exists())
            fail(FailureNumber::FileNotFound,
                 QStringLiteral("\"%1\" cannot be opened: there is no such file.").arg(path));
        // Absolute, so that the opener never reads the path as one of its options.
        target = file.absoluteFilePath();
    }

    const QString opener = m_options.documentOpener.isEmpty()
                               ? QStandardPaths::findExecutable(QStringLiteral("xdg-open"))
                               : m_options.documentOpener;
    if (!opener.isEmpty()) {
        startDetached(resolveProgram(opener), {target});
        return;
    }
    if (!QDesktopServices::openUrl(address ? QUrl(target) : QUrl::fromLocalFile(target)))
        fail(FailureNumber::General,
             QStringLiteral("\"%1\" cannot be opened: the desktop has no document opener "
                            "(xdg-open).")
                 .arg(path));
}

bool LinuxDesktop::canOpenDocument(const QString &path) {
    const QString query = QStandardPaths::findExecutable(QStringLiteral("xdg-mime"));
    if (query.isEmpty())
        return true;
    const QMimeType type = QMimeDatabase().mimeTypeForFile(path);
    QProcess process;
    process.start(query, {QStringLiteral("query"), QStringLiteral("default"), type.name()});
    // A desktop that takes longer than this to answer is asked no further.
    if (!process.waitForFinished(QueryTimeoutMs) || process.exitStatus() != QProcess::NormalExit) {
        process.kill();
        process.waitForFinished(QueryTimeoutMs);
        return true;
    }
    return !process.readAllStandardOutput().trimmed().isEmpty();
}

void LinuxDesktop::startSystemInformation() {
    for (const QString &tool : systemInformationTools()) {
        const QString program = QStandardPaths::findExecutable(tool);
        if (!program.isEmpty())
            return startDetached(program, {});
    }
    fail(FailureNumber::FileNotFound,
         QStringLiteral("No system information tool was found; any of these would do: %1.")
             .arg(systemInformationTools().join(QStringLiteral(", "))));
}

void LinuxDesktop::endSystem() {
    // No close handling, no destructors, no further events: only buffered output is written.
    std::fflush(nullptr);
    std::_Exit(0);
}

} // namespace tw
