// SPDX-License-Identifier: GPL-3.0-or-later
#include "tests/support/ScriptedDesktop.h"

#include <QFileInfo>

#include <gtest/gtest.h>

namespace tw {

namespace {

std::string show(const QString &text) {
    return '"' + text.toStdString() + '"';
}

} // namespace

ScriptedDesktop::ScriptedDesktop(Transcript *transcript) : m_transcript(transcript) {}

ScriptedDesktop::~ScriptedDesktop() {
    if (unusedAnswers() > 0)
        ADD_FAILURE() << "the scripted desktop still holds " << unusedAnswers()
                      << " queued answer(s) that nothing asked for";
}

void ScriptedDesktop::answerMessageBox(MessageAnswer answer) {
    m_messageAnswers.push_back(answer);
}

void ScriptedDesktop::answerInputBox(std::optional<QString> text) {
    m_inputAnswers.push_back(std::move(text));
}

void ScriptedDesktop::answerFileChooser(std::optional<QString> path) {
    m_fileAnswers.push_back(std::move(path));
}

int ScriptedDesktop::unusedAnswers() const {
    return static_cast<int>(m_messageAnswers.size() + m_inputAnswers.size() + m_fileAnswers.size());
}

void ScriptedDesktop::discardAnswers() {
    m_messageAnswers.clear();
    m_inputAnswers.clear();
    m_fileAnswers.clear();
}

void ScriptedDesktop::failService(Service service, const Failure &failure) {
    m_failures.insert_or_assign(service, failure);
}

void ScriptedDesktop::restoreService(Service service) {
    m_failures.erase(service);
}

void ScriptedDesktop::record(const QString &line) {
    if (m_transcript)
        m_transcript->add(line);
}

void ScriptedDesktop::raiseIfFailing(Service service, const QString &line) {
    const auto it = m_failures.find(service);
    if (it == m_failures.end())
        return;
    record(line + QStringLiteral(" [failed]"));
    throw it->second;
}

MessageAnswer ScriptedDesktop::showMessageBox(const MessageBoxRequest &request) {
    m_messageBoxes.push_back(request);
    record(QStringLiteral("MessageBox ") + request.text);
    const auto possible = messageAnswers(request.buttons);
    if (request.buttons == MessageButtons::OK)
        return MessageAnswer::OK;
    if (m_messageAnswers.empty()) {
        ADD_FAILURE() << "message box " << show(request.text)
                      << " was shown, but the test queued no answer for it";
        return possible.back();
    }
    const MessageAnswer answer = m_messageAnswers.front();
    m_messageAnswers.pop_front();
    if (!possible.contains(answer))
        ADD_FAILURE() << "the queued answer " << static_cast<int>(answer)
                      << " is not a button of message box " << show(request.text);
    return answer;
}

std::optional<QString> ScriptedDesktop::showInputBox(const InputBoxRequest &request) {
    m_inputBoxes.push_back(request);
    record(QStringLiteral("InputBox ") + request.prompt);
    if (m_inputAnswers.empty()) {
        ADD_FAILURE() << "input box " << show(request.prompt)
                      << " was shown, but the test queued no answer for it";
        return std::nullopt;
    }
    auto answer = std::move(m_inputAnswers.front());
    m_inputAnswers.pop_front();
    return answer;
}

std::optional<QString> ScriptedDesktop::chooseFileToOpen(const FileChooserRequest &request) {
    const QString line = QStringLiteral("FileChooser ") + request.dialogTitle;
    raiseIfFailing(Service::FileChooser, line);
    m_fileChoosers.push_back(request);
    record(line);
    if (m_fileAnswers.empty()) {
        ADD_FAILURE() << "file chooser " << show(request.dialogTitle)
                      << " was shown, but the test queued no answer for it";
        return std::nullopt;
    }
    auto answer = std::move(m_fileAnswers.front());
    m_fileAnswers.pop_front();
    return answer;
}

QString ScriptedDesktop::clipboardText() {
    raiseIfFailing(Service::Clipboard, QStringLiteral("ClipboardRead"));
    return m_clipboard;
}

void ScriptedDesktop::setClipboardText(const QString &text) {
    const QString line = QStringLiteral("Clipboard ") + text;
    raiseIfFailing(Service::Clipboard, line);
    m_clipboard = text;
    record(line);
}

void ScriptedDesktop::startProcess(const QString &commandLine, WindowStyle style) {
    const QString line = QStringLiteral("StartProcess ") + commandLine;
    raiseIfFailing(Service::StartProcess, line);
    m_processes.push_back({commandLine, style});
    record(line);
}

void ScriptedDesktop::sendKeys(const QString &keys) {
    const QString line = QStringLiteral("SendKeys ") + keys;
    raiseIfFailing(Service::SendKeys, line);
    m_keys << keys;
    record(line);
}

void ScriptedDesktop::openRunDialog(const QString &title, const QString &prompt) {
    const QString line = QStringLiteral("RunDialog ") + title;
    raiseIfFailing(Service::RunDialog, line);
    m_runDialogs.push_back({title, prompt});
    record(line);
}

bool ScriptedDesktop::otherInstanceRunning() {
    ++m_otherInstanceChecks;
    return m_otherInstance;
}

void ScriptedDesktop::requestShutdown() {
    const QString line = QStringLiteral("Shutdown");
    raiseIfFailing(Service::Shutdown, line);
    ++m_shutdownRequests;
    record(line);
}

void ScriptedDesktop::openDocument(const QString &path) {
    const QString line = QStringLiteral("OpenDocument ") + path;
    raiseIfFailing(Service::OpenDocument, line);
    m_documents << path;
    record(line);
}

bool ScriptedDesktop::canOpenDocument(const QString &path) {
    return !m_unopenable.contains(QFileInfo(path).suffix(), Qt::CaseInsensitive);
}

void ScriptedDesktop::startSystemInformation() {
    const QString line = QStringLiteral("SystemInformation");
    raiseIfFailing(Service::SystemInformation, line);
    ++m_systemInformationStarts;
    record(line);
}

void ScriptedDesktop::endSystem() {
    ++m_endCount;
    record(QStringLiteral("EndSystem"));
}

} // namespace tw
