// SPDX-License-Identifier: GPL-3.0-or-later
// Writes the sample characters into a folder: the fuzzer's seed corpus
// (tests/fuzz/corpus/acs_fuzz), regenerated with `acs_seed_writer tests/fuzz/corpus/acs_fuzz`.

#include "AcsSamples.h"
#include "host/agent/acs/AcsWriter.h"

#include <cstdio>
#include <string>

using namespace tw;

int main(int argc, char **argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: acs_seed_writer FOLDER\n");
        return 2;
    }
    const std::string folder = argv[1];
    struct Seed {
        const char *name;
        AcsSamples::Options options;
        bool compress;
    };
    const Seed seeds[] = {
        {"full.acs", {}, true},
        {"raw.acs", {}, false},
        {"plain.acs", {false, false, false, false, 128}, true},
        {"no-extra.acs", {true, false, true, false, 0}, true},
    };
    for (const Seed &seed : seeds)
        AcsWriter::writeFile(AcsSamples::character(seed.options), folder + "/" + seed.name,
                             {seed.compress});
    return 0;
}
