// SPDX-License-Identifier: GPL-3.0-or-later
#include "host/desktop/LinuxDesktop.h"

#include <QCloseEvent>
#include <QFile>
#include <QTemporaryDir>
#include <QWidget>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <optional>
#include <unistd.h>

namespace tw {
namespace {

// Notes what ran into the file the test names, unbuffered, so an abrupt end loses nothing.
void note(const char *what) {
    const QByteArray path = qgetenv("TW_END_SYSTEM_NOTES");
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    if (fd < 0)
        return;
    [[maybe_unused]] const auto written = ::write(fd, what, std::strlen(what));
    ::close(fd);
}

class NoisyWindow : public QWidget {
protected:
    void closeEvent(QCloseEvent *event) override {
        note("close handling\n");
        QWidget::closeEvent(event);
    }
};

struct NoisyGlobal {
    ~NoisyGlobal() { note("destructor\n"); }
};

void endTheSystem() {
    static NoisyGlobal global;
    std::atexit([] { note("exit handler\n"); });
    NoisyWindow window;
    window.show();
    note("ending\n");
    LinuxDesktop desktop;
    desktop.endSystem();
}

TEST(EndSystemDeathTest, EndsAtOnceWithoutCloseHandlingOrExitHandlers) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The child process runs this test again from the start; it inherits the notes file.
    std::optional<QTemporaryDir> folder;
    if (!qEnvironmentVariableIsSet("TW_END_SYSTEM_NOTES")) {
        folder.emplace();
        qputenv("TW_END_SYSTEM_NOTES", QFile::encodeName(folder->filePath("notes")));
    }
    EXPECT_EXIT(endTheSystem(), testing::ExitedWithCode(0), "");
    QFile notes(qEnvironmentVariable("TW_END_SYSTEM_NOTES"));
    ASSERT_TRUE(notes.open(QIODevice::ReadOnly));
    EXPECT_EQ(notes.readAll().toStdString(), "ending\n");
    qunsetenv("TW_END_SYSTEM_NOTES");
}

} // namespace
} // namespace tw
