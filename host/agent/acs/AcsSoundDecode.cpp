// SPDX-License-Identifier: GPL-3.0-or-later
// Decoding with libsndfile, and FFmpeg where libsndfile cannot, apart from reading the format,
// so only what plays or checks sounds links them.
#include "host/agent/acs/AcsSound.h"

#include "host/agent/acs/AcsBytes.h"
#include "host/agent/acs/AcsSoundFfmpeg.h"

#include <sndfile.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string_view>

namespace tw {

namespace {

// libsndfile reads the sound straight from memory through these.
struct MemoryFile {
    std::span<const std::uint8_t> data;
    sf_count_t pos = 0;
};

sf_count_t memoryLength(void *user) {
    return static_cast<sf_count_t>(static_cast<MemoryFile *>(user)->data.size());
}

sf_count_t memorySeek(sf_count_t offset, int whence, void *user) {
    auto *f = static_cast<MemoryFile *>(user);
    const auto size = static_cast<sf_count_t>(f->data.size());
    sf_count_t to = offset;
    if (whence == SEEK_CUR)
        to = f->pos + offset;
    else if (whence == SEEK_END)
        to = size + offset;
    f->pos = std::clamp<sf_count_t>(to, 0, size);
    return f->pos;
}

sf_count_t memoryRead(void *ptr, sf_count_t count, void *user) {
    auto *f = static_cast<MemoryFile *>(user);
    const auto size = static_cast<sf_count_t>(f->data.size());
    const sf_count_t n = std::clamp<sf_count_t>(count, 0, size - f->pos);
    if (n > 0)
        std::memcpy(ptr, f->data.data() + f->pos, static_cast<std::size_t>(n));
    f->pos += n;
    return n;
}

sf_count_t memoryWrite(const void *, sf_count_t, void *) {
    return 0;
}
sf_count_t memoryTell(void *user) {
    return static_cast<MemoryFile *>(user)->pos;
}

struct SndfileCloser {
    void operator()(SNDFILE *f) const { sf_close(f); }
};

// The most samples any decodable codec makes per byte (GSM: 160 samples from 32.5 bytes).
constexpr std::size_t MaxSamplesPerByte = 8;

void chunk(AcsByteWriter &out, std::string_view id, std::span<const std::uint8_t> contents) {
    out.bytes({reinterpret_cast<const std::uint8_t *>(id.data()), id.size()});
    out.u32(static_cast<std::uint32_t>(contents.size()));
    out.bytes(contents);
    if (contents.size() & 1)
        out.u8(0);
}

// libsndfile reads every chunk of a WAVE file, and some damaged ones it has no use for here (a
// LIST chunk with a huge sub-chunk) make it loop without end. It gets a copy with only the
// chunks decoding needs: format, fact and data.
std::vector<std::uint8_t> essentialWave(std::span<const std::uint8_t> wave,
                                        const AcsSoundFormat &format) {
    AcsByteWriter out;
    chunk(out, "RIFF", {});
    out.bytes({reinterpret_cast<const std::uint8_t *>("WAVE"), 4});
    chunk(out, "fmt ", wave.subspan(format.formatAt, format.formatBytes));
    if (format.factFrames >= 0) {
        AcsByteWriter fact;
        fact.u32(static_cast<std::uint32_t>(format.factFrames));
        chunk(out, "fact", fact.data());
    }
    chunk(out, "data", wave.subspan(format.dataAt, format.dataBytes));
    out.patchU32(4, static_cast<std::uint32_t>(out.size() - 8));
    return std::move(out.data());
}

AcsSound decodeWithSndfile(std::span<const std::uint8_t> original, const AcsSoundFormat &format,
                           const std::string &what) {
    const std::vector<std::uint8_t> wave = essentialWave(original, format);
    MemoryFile file{wave, 0};
    SF_VIRTUAL_IO io{memoryLength, memorySeek, memoryRead, memoryWrite, memoryTell};
    SF_INFO info{};
    std::unique_ptr<SNDFILE, SndfileCloser> sf(sf_open_virtual(&io, SFM_READ, &info, &file));
    if (!sf)
        throw AcsFormatError(what + " (" + format.codecName() +
                             ") cannot be decoded: " + sf_strerror(nullptr));
    if (info.channels <= 0 || info.channels > 8 || info.samplerate <= 0)
        throw AcsFormatError(what + " has an unusable format");
    AcsSound sound;
    sound.sampleRate = info.samplerate;
    sound.channels = info.channels;
    // Read in blocks instead of trusting the header's length, bounded by what the data can
    // hold, so a damaged header cannot make the decoder allocate or loop without end.
    const std::size_t limit = std::size_t(format.dataBytes) * MaxSamplesPerByte + 4096;
    constexpr sf_count_t BlockFrames = 4096;
    std::vector<std::int16_t> block(static_cast<std::size_t>(BlockFrames * info.channels));
    for (;;) {
        const sf_count_t got = sf_readf_short(sf.get(), block.data(), BlockFrames);
        if (got <= 0)
            break;
        const auto n = static_cast<std::size_t>(got * info.channels);
        if (sound.samples.size() + n > limit)
            throw AcsFormatError(what + " decodes to more samples than its data can hold");
        sound.samples.insert(sound.samples.end(), block.begin(), block.begin() + std::ptrdiff_t(n));
    }
    if (sf_error(sf.get()) != SF_ERR_NO_ERROR && sound.samples.empty())
        throw AcsFormatError(what + " cannot be decoded: " + std::string(sf_strerror(sf.get())));
    return sound;
}

} // namespace

AcsSound AcsSound::decode(std::span<const std::uint8_t> wave, const std::string &what) {
    const AcsSoundFormat format = formatOf(wave, what);
    if (!format.decodable())
        throw AcsFormatError(what + " uses the " + format.codecName() +
                             " codec, which no installed library decodes");
    if (!AcsSoundFormat::sndfileDecodes(format.formatTag))
        return AcsSoundFfmpeg::decode(wave, format, what);
    try {
        return decodeWithSndfile(wave, format, what);
    } catch (const AcsFormatError &) {
        // Some files libsndfile refuses (odd block sizes, a format chunk cut short) FFmpeg
        // reads; the first library's reason is the one reported when neither can.
        try {
            return AcsSoundFfmpeg::decode(wave, format, what);
        } catch (const AcsFormatError &) {
        }
        throw;
    }
}

} // namespace tw
