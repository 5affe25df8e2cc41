// SPDX-License-Identifier: GPL-3.0-or-later
// A library that is no Qt plugin: a speech module of the earlier kind, found by its entry points.
extern "C" __attribute__((visibility("default"))) int tumblewick_speech_abi() {
    return 2;
}
