// SPDX-License-Identifier: GPL-3.0-or-later
#include "src/commands/DesktopCommands.h"

#include "src/platform/FailureHandling.h"
#include "src/platform/PlayQuietly.h"

namespace tw {

bool ReadClipboardAloud(SystemContext &context, const CharacterRef &main) {
    QString text; // a clipboard that cannot be read counts as empty
    ignoreFailure([&] { text = context.desktop.clipboardText(); });
    if (text.isEmpty() || text == QLatin1String(" ")) {
        ignoreFailure([&] { main.speak(QStringLiteral("The Clipboard is Empty")); });
        return true;
    }
    ignoreFailure([&] { main.speak(text); });
    return false;
}

void ConfirmShutDown(SystemContext &context) {
    // A box that cannot be shown counts as No.
    MessageAnswer answer = MessageAnswer::No;
    ignoreFailure([&] {
        answer = context.desktop.messageBox(
            QStringLiteral("Are you sure you want to shut down your computer?"),
            MessageButtons::YesNo, MessageIcon::None);
    });
    if (answer == MessageAnswer::Yes)
        ignoreFailure([&] { context.desktop.requestShutdown(); });
}

bool PlayWaveFile(SystemContext &context, const CharacterRef &main, const CharacterRef &helper) {
    ignoreFailure([&] { main.stop(); });
    PlayQuietly(main, QStringLiteral("Explain"));
    ignoreFailure([&] {
        main.speak(QStringLiteral("Please select a wav file for ") + helper.name() +
                   QStringLiteral(" to play."));
    });
    PlayQuietly(main, QStringLiteral("ExplainReturn"));

    FileChooser &common = context.state.Common();
    bool helperShown = false;
    try {
        common.setStartFolder(QStringLiteral("C:"));
        common.setFilter(QStringLiteral("Sound Files (*.wav)|*.WAV"));
        // A cancelled dialog leaves the chooser's file as an earlier user left it (a character
        // file, say), so only a file chosen now is played.
        if (!common.showOpen() || common.fileName().isEmpty()) {
            main.stop();
            PlayQuietly(main, QStringLiteral("RestPose"));
            return false;
        }
        if (!helper.isVisible()) {
            helper.show();
            helperShown = true;
        }
        helper.speak(QStringLiteral("Now Playing:") + u' ' + common.fileTitle(), common.fileName());
        if (helperShown) {
            helper.hide();
            helperShown = false;
        }
        return false;
    } catch (const Failure &) {
        common.setFileName(QString());
        common.setFileTitle(QString());
        ignoreFailure([&] {
            context.desktop.messageBox(
                QStringLiteral("File Read Error!\rPlease check if the file is a correct wave file "
                               "or if the file exists."));
        });
        return true;
    }
}

} // namespace tw
