// SPDX-License-Identifier: GPL-3.0-or-later
#include "host/agent/acs/AcsWriter.h"

#include "host/agent/acs/AcsBytes.h"
#include "host/agent/acs/AcsCompression.h"
#include "host/agent/acs/AcsFormat.h"
#include "host/agent/acs/AcsRegion.h"
#include "host/agent/acs/AcsText.h"
#include "src/platform/Failure.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <limits>

namespace tw {

namespace {

// Serialises a character into one growing byte buffer and, through writeFile, puts that buffer on
// disk. write() reserves a zeroed header, appends animation records, images and sounds while
// noting a Locator for each, then appends the indexes built from those Locators and the character
// information, and finally patches the header. Offsets are positions in the buffer, so it has to
// hold the file from its first byte. Counts and sizes that do not fit their fields end in
// refuse(), which throws, so the caller gets no partial result.
[[noreturn]] void refuse(const std::string &why) {
    throw Failure(FailureNumber::General, "The character cannot be written: " + why + ".");
}

// Limit is the type the count is stored in, and it has to match the cast at the call. With
// std::uint16_t, 65535 passes and 65536 is refused; without the check the cast would wrap and the
// reader would lose its place.
template <typename Limit> void checkCount(std::size_t count, const std::string &what) {
    if (count > std::numeric_limits<Limit>::max())
        refuse("it has " + std::to_string(count) + " " + what + "; the format allows " +
               std::to_string(std::numeric_limits<Limit>::max()));
}

// The 32-bit multiplication wraps on purpose, as FNV-1a defines it. Empty data gives the starting
// value, not zero.
std::uint32_t fnv1a(std::span<const std::uint8_t> data) {
    std::uint32_t h = 2166136261u;
    for (std::uint8_t b : data)
        h = (h ^ b) * 16777619u;
    return h;
}

struct Locator {
    std::uint32_t offset = 0;
    std::uint32_t size = 0;
};

// Narrows lengths as well as positions, so an oversized block is refused rather than stored with a
// truncated size.
std::uint32_t offsetOf(std::size_t position) {
    if (position > std::numeric_limits<std::uint32_t>::max())
        refuse("it would be larger than the 4 GB the format can address");
    return static_cast<std::uint32_t>(position);
}

// Describes everything appended since start, which the caller must have taken from out.size()
// before writing the block.
Locator since(const AcsByteWriter &out, std::size_t start) {
    return {offsetOf(start), offsetOf(out.size() - start)};
}

void putColorRgb(AcsByteWriter &out, const AcsColor &c) {
    out.u8(c.r);
    out.u8(c.g);
    out.u8(c.b);
    out.u8(0);
}

// Records have no length fields to skip by: each list is a count followed by its items, so the
// order and width of every write here is the format itself.
void putAnimationRecord(AcsByteWriter &out, const AcsAnimation &animation) {
    // The record holds the folded name, while the index in write() keeps the name as the character
    // spells it.
    out.string(AcsText::foldCase(animation.name));
    out.u8(static_cast<std::uint8_t>(animation.transition));
    out.string(animation.returnAnimation);
    checkCount<std::uint16_t>(animation.frames.size(), "frames in " + animation.name);
    out.u16(static_cast<std::uint16_t>(animation.frames.size()));
    for (const AcsFrame &frame : animation.frames) {
        checkCount<std::uint16_t>(frame.images.size(), "images in a frame of " + animation.name);
        out.u16(static_cast<std::uint16_t>(frame.images.size()));
        for (const AcsFrameImage &image : frame.images) {
            out.u32(image.image);
            out.i16(image.x);
            out.i16(image.y);
        }
        out.i16(frame.sound);
        out.u16(frame.duration);
        out.i16(frame.exitFrame);
        checkCount<std::uint8_t>(frame.branches.size(), "branches in a frame of " + animation.name);
        out.u8(static_cast<std::uint8_t>(frame.branches.size()));
        for (const AcsBranch &branch : frame.branches) {
            out.u16(branch.frame);
            out.u16(branch.probability);
        }
        checkCount<std::uint8_t>(frame.mouths.size(), "mouths in a frame of " + animation.name);
        out.u8(static_cast<std::uint8_t>(frame.mouths.size()));
        for (const AcsMouthOverlay &mouth : frame.mouths) {
            out.u8(mouth.type);
            out.u8(mouth.replace ? 1 : 0);
            out.u16(mouth.image);
            out.u8(0);
            out.u8(mouth.region ? 1 : 0);
            out.i16(mouth.x);
            out.i16(mouth.y);
            out.u16(mouth.cx);
            out.u16(mouth.cy);
            // The flag byte written earlier tells a reader whether these bytes follow; without a
            // region not even a zero length is stored.
            if (mouth.region) {
                checkCount<std::uint32_t>(mouth.region->size(), "bytes in a mouth region");
                out.u32(static_cast<std::uint32_t>(mouth.region->size()));
                out.bytes(*mouth.region);
            }
        }
    }
}

void putImage(AcsByteWriter &out, const AcsImage &image, std::size_t index,
              std::uint8_t transparent, bool compress) {
    // An absent image is still a block of one zero byte, so it keeps its slot and the image
    // numbers used by frames stay valid.
    if (!image.present) {
        out.u8(0);
        return;
    }
    const std::size_t width = image.width, height = image.height;
    // Both the row copy below and the region builder work from width and height, so a shorter
    // pixel buffer would be read past its end.
    if (image.pixels.size() != width * height)
        refuse("image " + std::to_string(index) + " is " + std::to_string(width) + "x" +
               std::to_string(height) + " but has " + std::to_string(image.pixels.size()) +
               " pixels");
    // Bottom row first, rows padded to four bytes.
    const std::size_t stride = (width + 3) & ~std::size_t(3);
    std::vector<std::uint8_t> stored(stride * height, 0);
    // With height 3, source row 0 lands in stored row 2. The padding keeps the zeros the vector
    // was filled with, so the output does not vary between runs.
    for (std::size_t y = 0; y < height && width > 0; ++y)
        std::memcpy(stored.data() + (height - 1 - y) * stride, image.pixels.data() + y * width,
                    width);
    const std::vector<std::uint8_t> data = compress ? AcsCompression::compress(stored) : stored;
    out.u8(1);
    out.u16(image.width);
    out.u16(image.height);
    out.u8(compress ? 1 : 0);
    out.u32(offsetOf(data.size()));
    out.bytes(data);

    // Built from the original pixels, not from stored, which is flipped and padded.
    const std::vector<std::uint8_t> region =
        AcsRegion::fromPixels(int(width), int(height), image.pixels, transparent).serialize();
    if (compress) {
        const std::vector<std::uint8_t> packed = AcsCompression::compress(region);
        out.u32(offsetOf(packed.size()));
        out.u32(offsetOf(region.size()));
        out.bytes(packed);
    } else {
        // A packed size of zero marks the region as raw; the next field is the unpacked size in
        // both cases.
        out.u32(0);
        out.u32(offsetOf(region.size()));
        out.bytes(region);
    }
}

// Writes a count, then offset, size and checksum for each slot. The slots must describe blocks
// already complete in file, because their bytes are hashed here.
void putSlotIndex(AcsByteWriter &out, const std::vector<Locator> &slots,
                  const std::vector<std::uint8_t> &file) {
    out.u32(offsetOf(slots.size()));
    for (const Locator &slot : slots) {
        out.u32(slot.offset);
        out.u32(slot.size);
        // The span is made anew for each slot because file may be the very buffer out is appending
        // to, and growth can move its storage.
        out.u32(fnv1a(std::span(file).subspan(slot.offset, slot.size)));
    }
}

// Must write into the buffer that holds the whole file, since the locator of the localized block
// is an absolute offset.
void putInfo(AcsByteWriter &out, const AcsCharacterInfo &info) {
    if (info.width == 0 || info.height == 0 || info.width > AcsFormat::MaxFrameSide ||
        info.height > AcsFormat::MaxFrameSide)
        refuse("its frame size " + std::to_string(info.width) + "x" + std::to_string(info.height) +
               " is not usable");
    if (info.palette.size() > 256)
        refuse("its palette has " + std::to_string(info.palette.size()) +
               " colours; at most 256 can be used");
    // The voice and balloon bits tell a reader which optional blocks follow, so they are taken
    // from the same optionals that are tested below. Auto-hide and auto-pace are stored inverted:
    // their bits are set when the feature is off.
    std::uint32_t flags = 0;
    flags |= info.voice ? AcsFormat::VoiceEnabled : AcsFormat::VoiceDisabled;
    flags |= info.balloon ? AcsFormat::BalloonEnabled : AcsFormat::BalloonDisabled;
    flags |= info.balloonSizeToText ? AcsFormat::BalloonSizeToText : 0;
    flags |= info.balloonAutoHide ? 0 : AcsFormat::BalloonAutoHideOff;
    flags |= info.balloonAutoPace ? 0 : AcsFormat::BalloonAutoPaceOff;
    flags |= info.standardAnimationSet ? AcsFormat::StandardAnimationSet : 0;

    // The version goes out minor first, unlike the animation set version further down, which goes
    // out major first.
    out.u16(AcsFormat::VersionMinor);
    out.u16(AcsFormat::VersionMajor);
    // Remembers where two placeholder words stand; the position and size of the localized block
    // are known only at the end.
    const std::size_t localizedLocator = out.size();
    out.u32(0);
    out.u32(0);
    out.guid(info.guid);
    out.u16(info.width);
    out.u16(info.height);
    out.u8(info.transparentIndex);
    out.u32(flags);
    out.u16(AcsFormat::AnimationSetMajor);
    out.u16(AcsFormat::AnimationSetMinor);

    if (const auto &voice = info.voice) {
        out.guid(voice->engine);
        out.guid(voice->mode);
        out.i32(voice->speed);
        out.i16(voice->pitch);
        out.u8(voice->hasExtra ? 1 : 0);
        if (voice->hasExtra) {
            out.u16(voice->language);
            out.string(voice->dialect);
            out.u16(voice->gender);
            out.u16(voice->age);
            out.string(voice->style);
        }
    }
    if (const auto &balloon = info.balloon) {
        out.u8(balloon->lines);
        out.u8(balloon->charsPerLine);
        putColorRgb(out, balloon->textColor);
        putColorRgb(out, balloon->backColor);
        putColorRgb(out, balloon->borderColor);
        out.string(balloon->font);
        out.i32(balloon->fontHeight);
        out.i32(balloon->fontWeight);
        out.u8(balloon->italic ? 1 : 0);
        out.u8(0);
    }

    out.u32(static_cast<std::uint32_t>(info.palette.size()));
    // Palette entries are stored blue first, the reverse of the balloon colours written by
    // putColorRgb.
    for (const AcsColor &c : info.palette) { // B, G, R, 0
        out.u8(c.b);
        out.u8(c.g);
        out.u8(c.r);
        out.u8(0);
    }

    out.u8(info.trayIcon ? 1 : 0);
    if (const auto &icon = info.trayIcon) {
        out.u32(offsetOf(icon->mask.size()));
        out.bytes(icon->mask);
        out.u32(offsetOf(icon->color.size()));
        out.bytes(icon->color);
    }

    checkCount<std::uint16_t>(info.states.size(), "states");
    out.u16(static_cast<std::uint16_t>(info.states.size()));
    for (const AcsState &state : info.states) {
        out.string(state.name);
        checkCount<std::uint16_t>(state.animations.size(), "animations in state " + state.name);
        out.u16(static_cast<std::uint16_t>(state.animations.size()));
        for (const std::string &name : state.animations)
            out.string(name);
    }

    // The names and descriptions end the block, inside its size, as in the editor's files.
    const std::size_t localizedStart = out.size();
    checkCount<std::uint16_t>(info.localized.size(), "languages");
    out.u16(static_cast<std::uint16_t>(info.localized.size()));
    for (const AcsLocalized &entry : info.localized) {
        out.u16(entry.language);
        out.string(entry.name);
        out.string(entry.description);
        out.string(entry.extraData);
    }
    const Locator localized = since(out, localizedStart);
    out.patchU32(localizedLocator, localized.offset);
    out.patchU32(localizedLocator + 4, localized.size);
}

} // namespace

std::vector<std::uint8_t> AcsWriter::write(const AcsCharacter &character,
                                           const AcsWriteOptions &options) {
    AcsByteWriter out;
    // Holds the header's place so that each offset taken from here on is already final.
    for (std::size_t i = 0; i < AcsFormat::HeaderSize; ++i)
        out.u8(0);

    // Entry i belongs to animation i; the index loop below relies on the two lists running in
    // step.
    std::vector<Locator> records;
    for (const AcsAnimation &animation : character.animations) {
        const std::size_t start = out.size();
        putAnimationRecord(out, animation);
        records.push_back(since(out, start));
    }
    std::vector<Locator> images;
    for (std::size_t i = 0; i < character.images.size(); ++i) {
        const std::size_t start = out.size();
        // The transparent index comes from the character information, which is written much later
        // but already decides each image's region.
        putImage(out, character.images[i], i, character.info.transparentIndex, options.compress);
        images.push_back(since(out, start));
    }
    std::vector<Locator> sounds;
    for (const std::vector<std::uint8_t> &sound : character.sounds) {
        const std::size_t start = out.size();
        out.bytes(sound);
        sounds.push_back(since(out, start));
    }

    std::size_t start = out.size();
    // Checked here, after the records are written, because this is where the count is stored.
    checkCount<std::uint32_t>(character.animations.size(), "animations");
    out.u32(static_cast<std::uint32_t>(character.animations.size()));
    for (std::size_t i = 0; i < character.animations.size(); ++i) {
        out.string(character.animations[i].name);
        out.u32(records[i].offset);
        out.u32(records[i].size);
    }
    const Locator animationIndex = since(out, start);
    start = out.size();
    // Images and sounds get checksums in their indexes; the animation index above holds only names
    // and locators.
    putSlotIndex(out, images, out.data());
    const Locator imageIndex = since(out, start);
    start = out.size();
    putSlotIndex(out, sounds, out.data());
    const Locator audioIndex = since(out, start);
    start = out.size();
    putInfo(out, character.info);
    const Locator info = since(out, start);

    // Fills the reserved header: the signature and four offset and size pairs, nine words or 36
    // bytes. HeaderSize must cover them, or the patches would run into the first block.
    std::size_t at = 0;
    const auto header = [&](std::uint32_t v) {
        out.patchU32(at, v);
        at += 4;
    };
    header(AcsFormat::Signature);
    // The information block comes first in the header although it is last in the file.
    for (const Locator &l : {info, animationIndex, imageIndex, audioIndex}) {
        header(l.offset);
        header(l.size);
    }
    return std::move(out.data());
}

void AcsWriter::writeFile(const AcsCharacter &character, const std::string &path,
                          const AcsWriteOptions &options) {
    // Serialising comes before any file is opened, so a refused character leaves the disk
    // untouched.
    const std::vector<std::uint8_t> bytes = write(character, options);
    // The temporary file stands beside the target because rename() cannot cross file systems. The
    // process ID keeps two processes writing the same path apart.
    const std::string temporary = path + ".tmp-" + std::to_string(::getpid());
    const auto failed = [&](const char *step) {
        // Saved first, because unlink() and the string building may change errno. The lambda
        // always throws, so the code after a call to it does not run.
        const int error = errno;
        ::unlink(temporary.c_str());
        throw Failure(FailureNumber::PathNotFound, "The character file " + path +
                                                       " cannot be written (" + step +
                                                       "): " + std::strerror(error) + ".");
    };
    const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0)
        failed("create");
    std::size_t done = 0;
    while (done < bytes.size()) {
        // write() may take only part of the data, so each round continues from done.
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        // Zero counts as failure too; otherwise a write that makes no progress would loop forever.
        if (n <= 0) {
            ::close(fd);
            failed("write");
        }
        done += static_cast<std::size_t>(n);
    }
    // Data goes to disk before the rename, so that after a crash the final name does not point at
    // contents that were never stored.
    if (::fsync(fd) != 0) {
        ::close(fd);
        failed("sync");
    }
    ::close(fd);
    // Replaces an existing file in one step; if it fails, the old file is still there and the
    // temporary one is removed.
    if (::rename(temporary.c_str(), path.c_str()) != 0)
        failed("rename");
}

} // namespace tw
