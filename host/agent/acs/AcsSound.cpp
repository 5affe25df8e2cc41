// SPDX-License-Identifier: GPL-3.0-or-later
#include "host/agent/acs/AcsSound.h"

#include "host/agent/acs/AcsBytes.h"

#include <sndfile.h>

#include <algorithm>
#include <cstring>
#include <memory>

namespace tw {

namespace {

bool tagIs(std::span<const std::uint8_t> id, const char *name) {
    return id.size() == 4 && std::memcmp(id.data(), name, 4) == 0;
}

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

// Codecs libsndfile decodes from WAVE files; others are refused before it sees them.
bool decodable(std::uint16_t tag) {
    switch (tag) {
    case 0x0001: // PCM
    case 0x0002: // Microsoft ADPCM
    case 0x0003: // IEEE float
    case 0x0006: // A-law
    case 0x0007: // mu-law
    case 0x0011: // IMA ADPCM
    case 0x0031: // GSM 6.10
    case 0xFFFE: // extensible
        return true;
    default:
        return false;
    }
}

// The most samples any decodable codec makes per byte (GSM: 160 samples from 32.5 bytes).
constexpr std::size_t MaxSamplesPerByte = 8;

} // namespace

std::string AcsSoundFormat::codecName() const {
    switch (formatTag) {
    case 0x0001:
        return "PCM";
    case 0x0002:
        return "Microsoft ADPCM";
    case 0x0003:
        return "IEEE float";
    case 0x0006:
        return "A-law";
    case 0x0007:
        return "mu-law";
    case 0x0011:
        return "IMA ADPCM";
    case 0x0022:
        return "TrueSpeech";
    case 0x0031:
        return "GSM 6.10";
    case 0x0055:
        return "MP3";
    case 0xFFFE:
        return "extensible";
    default: {
        char buffer[16];
        std::snprintf(buffer, sizeof buffer, "format 0x%04X", formatTag);
        return buffer;
    }
    }
}

AcsSoundFormat AcsSound::formatOf(std::span<const std::uint8_t> wave, const std::string &what) {
    AcsByteReader in(wave, what);
    if (wave.size() < 12 || !tagIs(in.bytes(4), "RIFF"))
        in.fail("is not a RIFF WAVE file");
    in.u32(); // the RIFF size is sometimes off in real files; the chunks decide
    if (!tagIs(in.bytes(4), "WAVE"))
        in.fail("is a RIFF file but not WAVE");
    AcsSoundFormat format;
    bool haveFormat = false;
    bool haveData = false;
    while (in.remaining() >= 8 && !(haveFormat && haveData)) {
        const auto id = in.bytes(4);
        const std::uint32_t size = in.u32();
        if (tagIs(id, "fmt ")) {
            if (size < 16 || size > in.remaining())
                in.fail("has a format chunk of " + std::to_string(size) + " bytes");
            AcsByteReader fmt(in.bytes(size), what + " format");
            format.formatTag = fmt.u16();
            format.channels = fmt.u16();
            format.sampleRate = fmt.u32();
            fmt.u32(); // bytes per second
            format.blockAlign = fmt.u16();
            format.bitsPerSample = fmt.u16();
            if (format.formatTag == 0xFFFE && size >= 40) {
                fmt.skip(8);                  // cbSize, valid bits, channel mask
                format.formatTag = fmt.u16(); // the sub-format GUID starts with the real tag
            }
            haveFormat = true;
        } else if (tagIs(id, "data")) {
            // A data chunk claiming more than is there is cut to what is there.
            format.dataBytes =
                std::min<std::uint32_t>(size, static_cast<std::uint32_t>(in.remaining()));
            in.skip(format.dataBytes);
            haveData = true;
        } else {
            in.skip(std::min<std::size_t>(size, in.remaining()));
        }
        if ((size & 1) && in.remaining() > 0)
            in.skip(1);
    }
    if (!haveFormat)
        in.fail("has no format chunk");
    if (!haveData)
        in.fail("has no data chunk");
    if (format.channels == 0 || format.channels > 8 || format.sampleRate == 0 ||
        format.sampleRate > 384000)
        in.fail("has an unusable format (" + std::to_string(format.channels) + " channels, " +
                std::to_string(format.sampleRate) + " Hz)");
    return format;
}

AcsSound AcsSound::decode(std::span<const std::uint8_t> wave, const std::string &what) {
    const AcsSoundFormat format = formatOf(wave, what);
    if (!decodable(format.formatTag))
        throw AcsFormatError(what + " uses the " + format.codecName() +
                             " codec, which cannot be decoded");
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

} // namespace tw
