// SPDX-License-Identifier: GPL-3.0-or-later
#include "host/agent/acs/AcsSound.h"

#include "host/agent/acs/AcsBytes.h"

#include <cstring>

namespace tw {

namespace {

bool tagIs(std::span<const std::uint8_t> id, const char *name) {
    return id.size() == 4 && std::memcmp(id.data(), name, 4) == 0;
}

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

} // namespace tw
