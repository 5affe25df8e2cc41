// SPDX-License-Identifier: GPL-3.0-or-later
// Character files from anywhere: opening, decoding, drawing and checking either work or fail
// with AcsFailure, and a file that opens checks without failing (its damaged parts are
// problems). A file that checks out with no problem must survive write -> read -> write
// unchanged.

#include "host/agent/acs/AcsFile.h"
#include "host/agent/acs/AcsWriter.h"

#include <cstdlib>

using namespace tw;

namespace {

template <typename F> bool attempt(F &&f) {
    try {
        f();
        return true;
    } catch (const AcsFailure &) {
        return false;
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    std::unique_ptr<AcsFile> file;
    if (!attempt([&] { file = AcsFile::fromBytes({data, data + size}, "fuzz.acs"); }))
        return 0;
    for (std::size_t i = 0; i < file->imageCount(); ++i) {
        attempt([&] { file->image(i); });
        attempt([&] { file->region(i); });
    }
    for (std::size_t i = 0; i < file->soundCount(); ++i)
        attempt([&] { file->sound(i); });
    // Drawing costs the frame's area per frame; big frames are drawn once, small ones all.
    const bool small = std::size_t(file->info().width) * file->info().height <= 256 * 256;
    AcsRgbaImage frame;
    for (const AcsAnimation &animation : file->animations())
        for (std::size_t f = 0; f < animation.frames.size() && (small || f < 1); ++f)
            for (int mouth = -1; mouth < 7; ++mouth)
                attempt([&] {
                    file->composeFrame(animation, f,
                                       mouth < 0 ? std::nullopt
                                                 : std::optional(static_cast<AcsMouth>(mouth)),
                                       frame);
                });
    file->findAnimation("RestPose");
    file->findState("Speaking");
    file->localized();
    // A file that opens checks without failing: damaged parts are problems, not failures.
    std::vector<AcsProblem> problems;
    if (!attempt([&] { problems = file->check(); }))
        std::abort();
    if (!problems.empty())
        return 0;

    // Raw images keep this quick; acs_compression_fuzz covers the compressor.
    const AcsWriteOptions raw{false};
    const AcsCharacter character = file->load();
    const std::vector<std::uint8_t> written = AcsWriter::write(character, raw);
    const AcsCharacter reread = AcsFile::fromBytes(written, "written.acs")->load();
    if (!(reread == character) || AcsWriter::write(reread, raw) != written)
        std::abort();
    return 0;
}
