// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// For tests and benches that make their own recordings: running a tool (flite, sox) and reading
// the 16-bit samples of the sound file it wrote. Header only: the users link libsndfile.

#include <sndfile.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cstdint>
#include <string>
#include <vector>

extern char **environ;

namespace tw::test {

// Runs the program found on PATH and waits for it; true when it exited with 0.
inline bool runProgram(std::vector<std::string> args) {
    std::vector<char *> argv;
    for (std::string &a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    if (posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0)
        return false;
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// The samples of a sound file as 16-bit integers (interleaved when it has more channels);
// empty when it cannot be read.
inline std::vector<std::int16_t> readWaveSamples(const std::string &path) {
    SF_INFO info{};
    SNDFILE *f = sf_open(path.c_str(), SFM_READ, &info);
    if (!f)
        return {};
    std::vector<std::int16_t> samples(std::size_t(info.frames) * std::size_t(info.channels));
    samples.resize(std::size_t(sf_read_short(f, samples.data(), sf_count_t(samples.size()))));
    sf_close(f);
    return samples;
}

} // namespace tw::test
