// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// A desktop for tests. It answers the boxes and file choosers a person would answer from answers
// the test queued, in order, per kind, and records everything the system showed, asked and did.
// Asking for an answer nobody queued fails the test (a GoogleTest failure, which no handling in
// the system can swallow) and is answered with cancel; so do answers left unused at the end.
// A message box with only an OK button needs no queued answer: it is answered OK.

#include "src/platform/DesktopServices.h"
#include "src/platform/Failure.h"
#include "tests/support/Transcript.h"

#include <QString>
#include <QStringList>
#include <deque>
#include <map>
#include <optional>
#include <vector>

namespace tw {

class ScriptedDesktop : public DesktopServices {
public:
    // The services a test can make fail.
    enum class Service {
        FileChooser,
        Clipboard,
        StartProcess,
        SendKeys,
        RunDialog,
        Shutdown,
        OpenDocument,
        SystemInformation,
    };

    struct StartedProcess {
        QString commandLine;
        WindowStyle style;
        bool operator==(const StartedProcess &) const = default;
    };
    struct RunDialog {
        QString title;
        QString prompt;
        bool operator==(const RunDialog &) const = default;
    };

    // With a transcript, every call also adds a line to it ("MessageBox <text>", "SendKeys %{F4}").
    explicit ScriptedDesktop(Transcript *transcript = nullptr);
    ~ScriptedDesktop() override;

    void answerMessageBox(MessageAnswer answer);
    // Nothing: the user cancels.
    void answerInputBox(std::optional<QString> text);
    void answerFileChooser(std::optional<QString> path);
    int unusedAnswers() const;
    void discardAnswers();

    // Every later use of the service raises the failure, until restored.
    void failService(Service service, const Failure &failure);
    void restoreService(Service service);

    void setOtherInstanceRunning(bool running) { m_otherInstance = running; }

    const std::vector<MessageBoxRequest> &messageBoxes() const { return m_messageBoxes; }
    const std::vector<InputBoxRequest> &inputBoxes() const { return m_inputBoxes; }
    const std::vector<FileChooserRequest> &fileChoosers() const { return m_fileChoosers; }
    QString clipboard() const { return m_clipboard; }
    const std::vector<StartedProcess> &processes() const { return m_processes; }
    const QStringList &keysSent() const { return m_keys; }
    const std::vector<RunDialog> &runDialogs() const { return m_runDialogs; }
    const QStringList &documentsOpened() const { return m_documents; }
    int shutdownRequests() const { return m_shutdownRequests; }
    int systemInformationStarts() const { return m_systemInformationStarts; }
    int otherInstanceChecks() const { return m_otherInstanceChecks; }
    bool ended() const { return m_endCount > 0; }
    int endCount() const { return m_endCount; }

    std::optional<QString> chooseFileToOpen(const FileChooserRequest &request) override;
    QString clipboardText() override;
    void setClipboardText(const QString &text) override;
    void startProcess(const QString &commandLine, WindowStyle style) override;
    void sendKeys(const QString &keys) override;
    void openRunDialog(const QString &title, const QString &prompt) override;
    bool otherInstanceRunning() override;
    void requestShutdown() override;
    void openDocument(const QString &path) override;
    // True unless the file's suffix was named in setUnopenableSuffixes.
    bool canOpenDocument(const QString &path) override;
    void setUnopenableSuffixes(const QStringList &suffixes) { m_unopenable = suffixes; }
    void startSystemInformation() override;
    void endSystem() override;

protected:
    MessageAnswer showMessageBox(const MessageBoxRequest &request) override;
    std::optional<QString> showInputBox(const InputBoxRequest &request) override;

private:
    void record(const QString &line);
    // Raises the failure set for the service, after noting the attempt in the transcript.
    void raiseIfFailing(Service service, const QString &line);

    Transcript *m_transcript;
    std::deque<MessageAnswer> m_messageAnswers;
    std::deque<std::optional<QString>> m_inputAnswers;
    std::deque<std::optional<QString>> m_fileAnswers;
    std::map<Service, Failure> m_failures;
    bool m_otherInstance = false;

    std::vector<MessageBoxRequest> m_messageBoxes;
    std::vector<InputBoxRequest> m_inputBoxes;
    std::vector<FileChooserRequest> m_fileChoosers;
    QString m_clipboard;
    std::vector<StartedProcess> m_processes;
    QStringList m_keys;
    std::vector<RunDialog> m_runDialogs;
    QStringList m_documents;
    QStringList m_unopenable;
    int m_shutdownRequests = 0;
    int m_systemInformationStarts = 0;
    int m_otherInstanceChecks = 0;
    int m_endCount = 0;
};

} // namespace tw
