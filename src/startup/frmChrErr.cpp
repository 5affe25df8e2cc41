// SPDX-License-Identifier: GPL-3.0-or-later
#include "src/startup/frmChrErr.h"

#include "src/platform/FailureHandling.h"
#include "src/platform/Registry.h"
#include "src/platform/Settings.h"
#include "src/startup/Centring.h"
#include "src/startup/OtherImportaintStuff.h"
#include "src/startup/StartupPictures.h"
#include "ui_frmChrErr.h"

#include <QCloseEvent>

namespace tw {

frmChrErr::frmChrErr(SystemContext &context, QWidget *parent)
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint),
      m_ui(new Ui::frmChrErr), m_context(context) {
    m_ui->setupUi(this);
    setFixedSize(size());
    m_ui->Image1->setPixmap(puzzledPicture(m_ui->Image1->size(), devicePixelRatioF()));
    m_ui->Command2->setToolTip(productWebSite());

    connect(m_ui->Command4, &QPushButton::clicked, this, [this] { browse(m_ui->Pth1Agent); });
    connect(m_ui->Command5, &QPushButton::clicked, this, [this] { browse(m_ui->Pth2Agent); });
    connect(m_ui->Command1, &QPushButton::clicked, this, &frmChrErr::ok);
    // Without a document opener the button simply does nothing: the dialog is the user's only
    // way to mend the characters, and a failure here would end the system under it.
    connect(m_ui->Command2, &QPushButton::clicked, this, [this] {
        ignoreFailure([this] { m_context.desktop.openDocument(productWebSite()); });
    });
    connect(m_ui->Command3, &QPushButton::clicked, this, [this] { m_context.desktop.endSystem(); });
}

frmChrErr::~frmChrErr() = default;

void frmChrErr::showCentred() {
    centreOnScreen(*this);
    show();
}

void frmChrErr::closeEvent(QCloseEvent *event) {
    // Nothing else is on the desktop at this point: a closed dialog would leave a process
    // without a window that refuses every later start as a second copy.
    event->accept();
    m_context.desktop.endSystem();
}

void frmChrErr::browse(QLineEdit *box) {
    ignoreFailure([&] {
        FileChooser &chooser = m_context.state.Common();
        if (chooser.showOpen())
            box->setText(chooser.fileName());
    });
}

void frmChrErr::ok() {
    ignoreFailure([&] { writeSetting(Setting::Pth1Agent, m_ui->Pth1Agent->text()); });
    ignoreFailure([&] { writeSetting(Setting::Pth2Agent, m_ui->Pth2Agent->text()); });
    ignoreFailure(
        [&] { m_context.desktop.messageBox(QStringLiteral("Please re-start Tumblewick")); });
    m_context.desktop.endSystem();
}

} // namespace tw
