// SPDX-License-Identifier: GPL-3.0-or-later
// Another instance for the single-instance tests: checks the lock file named by its argument,
// prints "first" (it now holds the lock) or "other", and when first stays until killed.
#include "host/desktop/LinuxDesktop.h"

#include <cstdio>
#include <unistd.h>

int main(int argc, char **argv) {
    if (argc != 2)
        return 2;
    tw::LinuxDesktop desktop({QString(), QString::fromLocal8Bit(argv[1])});
    const bool other = desktop.otherInstanceRunning();
    std::puts(other ? "other" : "first");
    std::fflush(stdout);
    if (other)
        return 0;
    for (;;)
        ::pause();
}
