// SPDX-License-Identifier: GPL-3.0-or-later
// AcsSoundFfmpeg::decode for the speech module: FFmpeg is loaded from tumblewick-ffmpeg.so,
// beside the module, the first time a sound needs it. Linking FFmpeg itself would map it and
// the libraries it names (some 18 MB resident) into every run, for sounds most characters do
// not have.
#include "host/agent/acs/AcsBytes.h"
#include "host/agent/acs/AcsSoundFfmpeg.h"

#include <dlfcn.h>

#include <string>

namespace tw::AcsSoundFfmpeg {

namespace {

using Entry = bool (*)(const std::uint8_t *, std::size_t, const AcsSoundFormat *,
                       const std::string *, AcsSound *, std::string *) noexcept;

struct Module {
    Entry entry = nullptr;
    std::string problem; // why it could not be loaded
};

const Module &module() {
    static const Module loaded = [] {
        Module m;
        // The decoder lies beside the module this code is linked into.
        Dl_info self{};
        if (dladdr(reinterpret_cast<void *>(&module), &self) == 0 || !self.dli_fname) {
            m.problem = "the folder of the speech module is not known";
            return m;
        }
        std::string path = self.dli_fname;
        path.erase(path.find_last_of('/') + 1);
        path += "tumblewick-ffmpeg.so";
        void *handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!handle) {
            const char *reason = dlerror();
            m.problem = reason ? reason : path + " cannot be loaded";
            return m;
        }
        m.entry = reinterpret_cast<Entry>(dlsym(handle, "tw_acs_ffmpeg_decode"));
        if (!m.entry)
            m.problem = path + " has no decoder in it";
        return m;
    }();
    return loaded;
}

} // namespace

AcsSound decode(std::span<const std::uint8_t> wave, const AcsSoundFormat &format,
                const std::string &what) {
    const Module &m = module();
    if (!m.entry)
        throw AcsFormatError(what + " uses the " + format.codecName() +
                             " codec, and FFmpeg's decoder cannot be loaded: " + m.problem);
    AcsSound sound;
    std::string error;
    if (!m.entry(wave.data(), wave.size(), &format, &what, &sound, &error))
        throw AcsFormatError(error);
    return sound;
}

} // namespace tw::AcsSoundFfmpeg
