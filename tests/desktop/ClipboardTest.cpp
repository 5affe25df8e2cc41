// SPDX-License-Identifier: GPL-3.0-or-later
#include "host/desktop/LinuxDesktop.h"

#include "tests/support/QtPrinters.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QImage>
#include <QMimeData>
#include <QUrl>
#include <gtest/gtest.h>

namespace tw {
namespace {

// Checks clipboard text in both directions, using Qt's own clipboard as the second witness. The
// desktop first writes text that is read back both ways; then Qt places pictures, files, links and
// markup, and only the desktop reads. The clipboard belongs to the whole process, so each step
// replaces what the step before it left there.
TEST(Clipboard, SetsAndReadsPlainText) {
    LinuxDesktop desktop;
    // The CR LF pair must survive and blanks must not be trimmed. The null string comes last,
    // while two spaces are still held, so it passes only if setting it removes the old text.
    for (const QString &text : {QStringLiteral("Bob Smith\r\n12 High Street"), QStringLiteral(" "),
                                QStringLiteral("  "), QString()}) {
        desktop.setClipboardText(text);
        EXPECT_EQ(QGuiApplication::clipboard()->text(), text);
        EXPECT_EQ(desktop.clipboardText(), text);
    }
}

TEST(Clipboard, ReadsAPictureOrCopiedFilesAsEmpty) {
    LinuxDesktop desktop;
    const auto offer = [](auto fill) {
        auto *data = new QMimeData;
        fill(data);
        QGuiApplication::clipboard()->setMimeData(data); // the clipboard owns it
    };

    offer([](QMimeData *data) { data->setImageData(QImage(4, 4, QImage::Format_RGB32)); });
    EXPECT_EQ(desktop.clipboardText(), QString());

    // File managers also offer the files' paths as text.
    offer([](QMimeData *data) {
        data->setUrls({QUrl::fromLocalFile(QStringLiteral("/home/u/a.txt")),
                       QUrl::fromLocalFile(QStringLiteral("/home/u/b.txt"))});
        data->setText(QStringLiteral("/home/u/a.txt\n/home/u/b.txt"));
    });
    EXPECT_EQ(desktop.clipboardText(), QString());

    // A copied web link is text.
    offer([](QMimeData *data) {
        data->setUrls({QUrl(QStringLiteral("https://example.org/"))});
        data->setText(QStringLiteral("https://example.org/"));
    });
    EXPECT_EQ(desktop.clipboardText(), QStringLiteral("https://example.org/"));

    // When markup and plain text are both offered, the plain form must win.
    offer([](QMimeData *data) {
        data->setHtml(QStringLiteral("<p>Hello</p>"));
        data->setText(QStringLiteral("Hello"));
    });
    EXPECT_EQ(desktop.clipboardText(), QStringLiteral("Hello"));

    QGuiApplication::clipboard()->clear();
    EXPECT_EQ(desktop.clipboardText(), QString());
}

} // namespace
} // namespace tw
