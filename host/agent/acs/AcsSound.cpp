// SPDX-License-Identifier: GPL-3.0-or-later
#include "host/agent/acs/AcsSound.h"

#include "host/agent/acs/AcsBytes.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace tw {

namespace {

bool tagIs(std::span<const std::uint8_t> id, const char *name) {
    return id.size() == 4 && std::memcmp(id.data(), name, 4) == 0;
}

// The WAVE format tags Debian's FFmpeg maps to a decoder it has (its RIFF tag table, read by
// experiment; a test holds this list to the installed libraries), sorted. Left out: 0x0070,
// which the table maps to MPEG Layer 2 while character files use it for Lernout & Hauspie
// CELP, which no library decodes, and 0xFFFE (extensible), whose real tag is read instead.
constexpr std::array<std::uint16_t, 98> FfmpegTags{
    0x0001, 0x0002, 0x0003, 0x0006, 0x0007, 0x000A, 0x0010, 0x0011, 0x0014, 0x0017, 0x0020,
    0x0022, 0x0031, 0x0032, 0x0038, 0x0040, 0x0041, 0x0042, 0x0044, 0x0045, 0x0049, 0x0050,
    0x0055, 0x0057, 0x0058, 0x0061, 0x0062, 0x0064, 0x0065, 0x0069, 0x0075, 0x0077, 0x0078,
    0x0083, 0x00FF, 0x0111, 0x0130, 0x0135, 0x0141, 0x0142, 0x0143, 0x0145, 0x0146, 0x0160,
    0x0161, 0x0162, 0x0163, 0x0165, 0x0166, 0x0200, 0x0215, 0x0216, 0x0250, 0x0270, 0x028E,
    0x028F, 0x0401, 0x0402, 0x0500, 0x0501, 0x1500, 0x1501, 0x1600, 0x1602, 0x2000, 0x2001,
    0x2048, 0x2068, 0x4143, 0x4163, 0x4C55, 0x4C75, 0x504D, 0x506D, 0x529A, 0x5346, 0x5366,
    0x564F, 0x566F, 0x594A, 0x596A, 0x6143, 0x6163, 0x6C55, 0x6C75, 0x704D, 0x706D, 0x729A,
    0x7346, 0x7366, 0x764F, 0x766F, 0x794A, 0x796A, 0xA100, 0xA106, 0xA109, 0xF1AC};

} // namespace

bool AcsSoundFormat::sndfileDecodes(std::uint16_t tag) {
    switch (tag) {
    case 0x0001: // PCM
    case 0x0002: // Microsoft ADPCM
    case 0x0003: // IEEE float
    case 0x0006: // A-law
    case 0x0007: // mu-law
    case 0x0011: // IMA ADPCM
    case 0x0031: // GSM 6.10
    case 0xFFFE: // extensible, whose format chunk is too short to name the real codec
        return true;
    default:
        return false;
    }
}

bool AcsSoundFormat::decodable(std::uint16_t tag) {
    return sndfileDecodes(tag) || std::binary_search(FfmpegTags.begin(), FfmpegTags.end(), tag);
}

std::int64_t AcsSoundFormat::frameCount() const {
    const std::int64_t channelCount = std::max<std::int64_t>(channels, 1);
    const std::int64_t block = blockAlign;
    const std::int64_t blocks = block > 0 ? dataBytes / block : 0;
    switch (formatTag) {
    case 0x0001: // PCM
    case 0x0003: // IEEE float
    case 0x0006: // A-law
    case 0x0007: // mu-law
        return block > 0 ? dataBytes / block : -1;
    case 0x0002: // Microsoft ADPCM: a 7-byte header per channel, then two samples per byte
        return block > 7 * channelCount
                   ? blocks * ((block - 7 * channelCount) * 2 / channelCount + 2)
                   : -1;
    case 0x0011: // IMA ADPCM: a 4-byte header per channel, then two samples per byte
        return block > 4 * channelCount
                   ? blocks * ((block - 4 * channelCount) * 2 / channelCount + 1)
                   : -1;
    case 0x0031: // GSM 6.10 and MSN Audio: 320 samples in 65 bytes
    case 0x0032:
        return std::int64_t(dataBytes) / 65 * 320;
    case 0x0022: // TrueSpeech: 240 samples in 32 bytes
        return std::int64_t(dataBytes) / 32 * 240;
    default:
        // Compressed codecs carry the length in a fact chunk; else the byte rate tells it.
        if (factFrames >= 0)
            return factFrames;
        if (bytesPerSecond > 0)
            return std::int64_t(dataBytes) * sampleRate / bytesPerSecond;
        return -1;
    }
}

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
    case 0x0032:
        return "MSN Audio";
    case 0x0042:
        return "G.723.1";
    case 0x0050:
        return "MPEG Layer 2";
    case 0x0055:
        return "MP3";
    case 0x0070:
        return "Lernout & Hauspie CELP";
    case 0x0130:
        return "Sipro ACELP.net";
    case 0x0160:
    case 0x0161:
        return "Windows Media Audio";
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
            format.formatAt = in.position();
            format.formatBytes = size;
            AcsByteReader fmt(in.bytes(size), what + " format");
            format.formatTag = fmt.u16();
            format.channels = fmt.u16();
            format.sampleRate = fmt.u32();
            format.bytesPerSecond = fmt.u32();
            format.blockAlign = fmt.u16();
            format.bitsPerSample = fmt.u16();
            if (format.formatTag == 0xFFFE && size >= 40) {
                fmt.skip(8);                  // cbSize, valid bits, channel mask
                format.formatTag = fmt.u16(); // the sub-format GUID starts with the real tag
            }
            haveFormat = true;
        } else if (tagIs(id, "data")) {
            // A data chunk claiming more than is there is cut to what is there.
            format.dataAt = in.position();
            format.dataBytes =
                std::min<std::uint32_t>(size, static_cast<std::uint32_t>(in.remaining()));
            in.skip(format.dataBytes);
            haveData = true;
        } else if (tagIs(id, "fact") && size >= 4 && in.remaining() >= 4) {
            format.factFrames = in.u32();
            in.skip(std::min<std::size_t>(size - 4, in.remaining()));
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
