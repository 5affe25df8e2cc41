// SPDX-License-Identifier: GPL-3.0-or-later
#include "src/startup/frmNewUser.h"

#include "src/platform/App.h"
#include "src/platform/FailureHandling.h"
#include "src/platform/Registry.h"
#include "src/platform/Settings.h"
#include "src/startup/Centring.h"
#include "src/startup/OtherImportaintStuff.h"
#include "ui_frmNewUser.h"

#include <QCloseEvent>
#include <QFileInfo>
#include <utility>

namespace tw {

frmNewUser::frmNewUser(SystemContext &context, std::function<void()> startRun, QWidget *parent)
    : QWidget(parent,
              Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint),
      m_ui(new Ui::frmNewUser), m_context(context), m_startRun(std::move(startRun)),
      m_CommonDialog1(context.desktop) {
    m_ui->setupUi(this);
    setFixedSize(size());
    for (QWidget *page : {m_ui->Picture1, m_ui->Picture2, m_ui->Picture3})
        page->hide();

    m_ui->Label14->setText(QStringLiteral("Tumblewick used animated characters called ") +
                           QStringLiteral("\"agents.\"") +
                           QStringLiteral(" For Tumblewick to run, your must have two diffrent "
                                          "ones. They can be downloaded at ") +
                           productWebSite() +
                           QStringLiteral(". Please Enter the path to the .ACS file or press ") +
                           QStringLiteral("\"Browse\"") + QStringLiteral(" to find one."));

    // A new user owns no character files yet and cannot know where the shipped ones lie: the
    // two that come with the program are offered.
    const auto offer = [](QLineEdit *box, const QString &fileName) {
        const QString path = App::filePath(QStringLiteral("Chars/") + fileName);
        if (QFileInfo(path).isFile())
            box->setText(path);
    };
    offer(m_ui->Text3, QStringLiteral("Wick.acs"));
    offer(m_ui->Text4, QStringLiteral("Tumble.acs"));

    connect(m_ui->Command1, &QPushButton::clicked, this, [this] { showPage(m_ui->Picture1); });
    connect(m_ui->Command2, &QPushButton::clicked, this, [this] { showPage(m_ui->Picture2); });
    connect(m_ui->Command3, &QPushButton::clicked, this, [this] { showPage(m_ui->Picture3); });
    connect(m_ui->Command4, &QPushButton::clicked, this,
            [this] { browse(QStringLiteral("Character Files (*.ACS)|*.ACS"), m_ui->Text3); });
    connect(m_ui->Command5, &QPushButton::clicked, this,
            [this] { browse(QStringLiteral("Character Filer (*.ACS)|*.ACS"), m_ui->Text4); });
    connect(m_ui->Command6, &QPushButton::clicked, this, &frmNewUser::finish);
}

frmNewUser::~frmNewUser() = default;

void frmNewUser::showCentred() {
    centreOnScreen(*this);
    show();
}

void frmNewUser::closeEvent(QCloseEvent *event) {
    event->accept();
    m_context.desktop.endSystem();
}

void frmNewUser::showPage(QWidget *page) {
    page->show();
    page->raise();
}

void frmNewUser::browse(const QString &filter, QLineEdit *box) {
    runUnguarded(m_context.desktop, [&] {
        m_CommonDialog1.setStartFolder(characterFolder());
        m_CommonDialog1.setFilter(filter);
        if (m_CommonDialog1.showOpen())
            box->setText(m_CommonDialog1.fileName());
    });
}

void frmNewUser::finish() {
    // One write: a program killed just after Finish leaves all the answers or none, never a key
    // with some of them and NewUser gone.
    const bool stored = writeSettings({{Setting::BoxUsrName, m_ui->Text1->text()},
                                       {Setting::BoxStart, m_ui->Text2->text()},
                                       {Setting::Pth1Agent, m_ui->Text3->text()},
                                       {Setting::Pth2Agent, m_ui->Text4->text()},
                                       {Setting::NewUser, QStringLiteral("0")}},
                                      WriteFailureNotice::Caller);
    if (!stored) {
        // The start-up run would only find a new user again and bring the wizard back: the user
        // learns why and can put it right and press Finish again, or close the wizard.
        m_context.desktop.messageBox(
            QStringLiteral("Your answers could not be saved.\n\n") + lastSettingsWriteFailure() +
                QStringLiteral("\n\nPut this right and press Finish again, or close this window "
                               "to end Tumblewick."),
            MessageButtons::OK, MessageIcon::Exclamation);
        return;
    }
    // The greeting welcomes a first-time user instead of the usual introduction.
    m_context.state.hiddenCells().setText(Cell::NewUsr, QStringLiteral("1"));
    hide();
    m_startRun();
}

} // namespace tw
