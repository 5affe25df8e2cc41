// SPDX-License-Identifier: GPL-3.0-or-later
#include "src/startup/frmLoad.h"

#include "src/startup/Centring.h"
#include "src/startup/StartupPictures.h"
#include "ui_frmLoad.h"

#include <QMouseEvent>

namespace tw {

frmLoad::frmLoad(QWidget *parent)
    : QWidget(parent, Qt::SplashScreen | Qt::FramelessWindowHint), m_ui(new Ui::frmLoad) {
    m_ui->setupUi(this);
    m_ui->Image1->setPixmap(splashPicture(m_ui->Image1->minimumSize(), devicePixelRatioF()));
    // The whole frame answers a click, the picture and label included.
    m_ui->Image1->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_ui->Label1->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_ui->Frame1->installEventFilter(this);
    setFixedSize(sizeHint());
}

frmLoad::~frmLoad() = default;

void frmLoad::showCentred() {
    centreOnScreen(*this);
    show();
}

bool frmLoad::eventFilter(QObject *watched, QEvent *event) {
    if (watched == m_ui->Frame1 && event->type() == QEvent::MouseButtonRelease) {
        const auto *mouse = static_cast<QMouseEvent *>(event);
        if (mouse->button() == Qt::LeftButton &&
            m_ui->Frame1->rect().contains(mouse->position().toPoint())) {
            close();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace tw
