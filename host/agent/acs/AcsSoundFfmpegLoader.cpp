// SPDX-License-Identifier: GPL-3.0-or-later
// AcsSoundFfmpeg::decode for the speech module: FFmpeg is loaded from tumblewick-ffmpeg.so,
// beside the module, the first time a sound needs it. Linking FFmpeg itself would map it and
// the libraries it names (some 18 MB resident) into every run, for sounds most characters do
// not have.
#include "host/agent/acs/AcsBytes.h"
#include "host/agent/acs/AcsSoundFfmpeg.h"
#include "host/agent/acs/AcsSoundFfmpegModule.h"

#include <dlfcn.h>

#include <array>
#include <new>
#include <string>
#include <vector>

namespace tw::AcsSoundFfmpeg {

namespace {

struct Module {
    TwFfmpegDecode decode = nullptr;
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
        m.decode = reinterpret_cast<TwFfmpegDecode>(dlsym(handle, TW_ACS_FFMPEG_DECODE));
        if (!m.decode) {
            m.problem = path + " belongs to another version of Tumblewick (it has no " +
                        TW_ACS_FFMPEG_DECODE + ")";
            dlclose(handle);
        }
        return m;
    }();
    return loaded;
}

std::int16_t *room(void *context, std::size_t count) {
    auto *samples = static_cast<std::vector<std::int16_t> *>(context);
    try {
        samples->resize(count);
    } catch (const std::bad_alloc &) {
        return nullptr;
    }
    return samples->data();
}

} // namespace

AcsSound decode(std::span<const std::uint8_t> wave, const AcsSoundFormat &format,
                const std::string &what) {
    const Module &m = module();
    if (!m.decode)
        throw AcsFormatError(what + " uses the " + format.codecName() +
                             " codec, and FFmpeg's decoder cannot be loaded: " + m.problem);
    AcsSound sound;
    TwFfmpegSink sink{&sound.samples, &room, 0, 0};
    std::array<char, 1024> error{};
    if (!m.decode(wave.data(), wave.size(), what.c_str(), &sink, error.data(), error.size()))
        throw AcsFormatError(error.data());
    sound.sampleRate = sink.sampleRate;
    sound.channels = sink.channels;
    return sound;
}

} // namespace tw::AcsSoundFfmpeg
