// SPDX-License-Identifier: GPL-3.0-or-later
// A decoder module as an earlier version of the program would install it: its entry point
// has another name, so the loader must refuse it without calling anything in it.
#include <cstdlib>

extern "C" __attribute__((visibility("default"))) bool tw_acs_ffmpeg_decode_0() {
    std::abort(); // never called
}
