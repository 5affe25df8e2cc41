// SPDX-License-Identifier: GPL-3.0-or-later
#include "src/platform/DesktopServices.h"

#include <QFileInfo>

namespace tw {

QList<MessageAnswer> messageAnswers(MessageButtons buttons) {
    using A = MessageAnswer;
    switch (buttons) {
    case MessageButtons::OK:
        return {A::OK};
    case MessageButtons::OKCancel:
        return {A::OK, A::Cancel};
    case MessageButtons::AbortRetryIgnore:
        return {A::Abort, A::Retry, A::Ignore};
    case MessageButtons::YesNoCancel:
        return {A::Yes, A::No, A::Cancel};
    case MessageButtons::YesNo:
        return {A::Yes, A::No};
    case MessageButtons::RetryCancel:
        return {A::Retry, A::Cancel};
    }
    return {A::OK};
}

MessageAnswer DesktopServices::messageBox(const QString &text, MessageButtons buttons,
                                          MessageIcon icon, const QString &title) {
    return showMessageBox({text, buttons, icon, title.isEmpty() ? SystemTitle : title});
}

std::optional<QString> DesktopServices::inputBox(const QString &prompt, const QString &title,
                                                 const QString &defaultText) {
    return showInputBox({prompt, title.isEmpty() ? SystemTitle : title, defaultText});
}

bool FileChooser::showOpen() {
    const auto chosen =
        m_desktop.chooseFileToOpen({m_dialogTitle, m_startFolder, m_filter, m_fileName});
    if (!chosen)
        return false;
    m_fileName = *chosen;
    m_fileTitle = QFileInfo(*chosen).fileName();
    return true;
}

} // namespace tw
