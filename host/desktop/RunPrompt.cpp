// SPDX-License-Identifier: GPL-3.0-or-later
#include "host/desktop/RunPrompt.h"

#include "host/desktop/CommandLine.h"
#include "host/desktop/LinuxDesktop.h"
#include "src/platform/Failure.h"
#include "ui_RunPrompt.h"

#include <QDir>
#include <QFileInfo>
#include <QPushButton>

namespace tw {

const QString RunPrompt::DefaultTitle = QStringLiteral("Run");
const QString RunPrompt::DefaultPrompt =
    QStringLiteral("Type the name of a program to open, then click OK when finished.");

RunPrompt::RunPrompt(LinuxDesktop &desktop, const QString &title, const QString &prompt,
                     QWidget *parent)
    : QDialog(parent), m_desktop(desktop), m_ui(std::make_unique<Ui::RunPrompt>()) {
    m_ui->setupUi(this);
    setWindowTitle(title.isEmpty() ? DefaultTitle : title);
    m_ui->promptLabel->setText(prompt.isEmpty() ? DefaultPrompt : prompt);
    connect(m_ui->commandEdit, &QLineEdit::textChanged, this,
            [this](const QString &text) { m_ui->okButton->setEnabled(!text.trimmed().isEmpty()); });
    connect(m_ui->okButton, &QPushButton::clicked, this, &RunPrompt::run);
    connect(m_ui->cancelButton, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_ui->browseButton, &QPushButton::clicked, this, &RunPrompt::browse);
}

RunPrompt::~RunPrompt() = default;

void RunPrompt::start(DesktopServices &desktop, const QString &typed) {
    const QString text = typed.trimmed();
    if (text.isEmpty())
        return;
    if (text.startsWith(QLatin1String("www."), Qt::CaseInsensitive) && !text.contains(u' '))
        return desktop.openDocument(QStringLiteral("http://") + text);

    // One word, quoted or not, may name a file; so may the whole line (a path with blanks).
    QString candidate = text;
    try {
        const QStringList words = splitCommandLine(text);
        if (words.size() == 1)
            candidate = words.front();
    } catch (const Failure &) {
        // Not a command line either; startProcess below says why.
    }
    if (candidate == u'~' || candidate.startsWith(QLatin1String("~/")))
        candidate = QDir::homePath() + candidate.mid(1);
    const QFileInfo file(QDir::home(), candidate);
    if (!candidate.isEmpty() && file.exists()) {
        if (file.isFile() && file.isExecutable())
            return desktop.startProcess(quoteArgument(file.absoluteFilePath()),
                                        WindowStyle::NormalFocus);
        return desktop.openDocument(file.absoluteFilePath());
    }
    if (LinuxDesktop::isAddress(text))
        return desktop.openDocument(text);
    desktop.startProcess(text, WindowStyle::NormalFocus);
}

void RunPrompt::run() {
    try {
        start(m_desktop, m_ui->commandEdit->text());
    } catch (const Failure &failure) {
        showFailure(QString::fromStdString(failure.description()));
        return;
    }
    accept();
}

void RunPrompt::browse() {
    try {
        const auto chosen =
            m_desktop.chooseFileToOpen({tr("Browse"), QDir::homePath(), QString(), QString()});
        if (chosen)
            m_ui->commandEdit->setText(quoteArgument(*chosen));
    } catch (const Failure &failure) {
        showFailure(QString::fromStdString(failure.description()));
    }
    m_ui->commandEdit->setFocus();
}

void RunPrompt::showFailure(const QString &description) {
    LinuxDesktop::execMessageBox(
        {description, MessageButtons::OK, MessageIcon::Critical, windowTitle()}, this);
    m_ui->commandEdit->setFocus();
    m_ui->commandEdit->selectAll();
}

} // namespace tw
