// SPDX-License-Identifier: GPL-3.0-or-later
#include "host/agent/acs/AcsFile.h"

#include "host/agent/acs/AcsBytes.h"
#include "host/agent/acs/AcsCompression.h"
#include "host/agent/acs/AcsFormat.h"
#include "host/agent/acs/AcsText.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace tw {

// Where the bytes come from: a file read piece by piece, or bytes already in memory.
class AcsFile::Source {
public:
    virtual ~Source() = default;
    virtual std::uint64_t size() const = 0;
    // Fills `into` from `offset`; the caller has checked that the range lies inside size().
    virtual void read(std::uint64_t offset, std::span<std::uint8_t> into) const = 0;
};

namespace {

class FileSource : public AcsFile::Source {
public:
    FileSource(int fd, std::uint64_t size) : m_fd(fd), m_size(size) {}
    ~FileSource() override { ::close(m_fd); }
    std::uint64_t size() const override { return m_size; }
    void read(std::uint64_t offset, std::span<std::uint8_t> into) const override {
        std::size_t done = 0;
        while (done < into.size()) {
            const ssize_t n = ::pread(m_fd, into.data() + done, into.size() - done,
                                      static_cast<off_t>(offset + done));
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0)
                throw AcsFormatError(std::string("the file cannot be read: ") +
                                     std::strerror(errno));
            if (n == 0)
                throw AcsFormatError("the file became shorter while it was being read");
            done += static_cast<std::size_t>(n);
        }
    }

private:
    int m_fd;
    std::uint64_t m_size;
};

class MemorySource : public AcsFile::Source {
public:
    explicit MemorySource(std::vector<std::uint8_t> bytes) : m_bytes(std::move(bytes)) {}
    std::uint64_t size() const override { return m_bytes.size(); }
    void read(std::uint64_t offset, std::span<std::uint8_t> into) const override {
        if (!into.empty())
            std::memcpy(into.data(), m_bytes.data() + offset, into.size());
    }

private:
    std::vector<std::uint8_t> m_bytes;
};

std::string quoted(const std::string &text) {
    return "\"" + text + "\"";
}

std::string hexBytes(std::span<const std::uint8_t> bytes) {
    std::string out;
    char buffer[4];
    for (std::uint8_t b : bytes) {
        std::snprintf(buffer, sizeof buffer, "%s%02X", out.empty() ? "" : " ", b);
        out += buffer;
    }
    return out;
}

} // namespace

AcsFile::AcsFile(std::unique_ptr<Source> source, std::string name)
    : m_source(std::move(source)), m_name(std::move(name)) {}

AcsFile::~AcsFile() = default;

std::unique_ptr<AcsFile> AcsFile::open(const std::string &path) {
    // O_NONBLOCK: a pipe under the file's name would hold the open for ever; the check below
    // then refuses anything but a regular file.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        const int error = errno;
        throw AcsFailure(path, error == ENOENT
                                   ? "it does not exist"
                                   : std::string("it cannot be opened: ") + std::strerror(error));
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        throw AcsFailure(path, "it is not a regular file");
    }
    std::unique_ptr<AcsFile> file(
        new AcsFile(std::make_unique<FileSource>(fd, std::uint64_t(st.st_size)), path));
    file->parse();
    return file;
}

std::unique_ptr<AcsFile> AcsFile::fromBytes(std::vector<std::uint8_t> bytes, std::string name) {
    std::unique_ptr<AcsFile> file(
        new AcsFile(std::make_unique<MemorySource>(std::move(bytes)), std::move(name)));
    file->parse();
    return file;
}

std::uint64_t AcsFile::fileSize() const {
    return m_source->size();
}

void AcsFile::fail(const std::string &reason) const {
    throw AcsFailure(m_name, reason);
}

std::vector<std::uint8_t> AcsFile::readBlock(std::uint64_t offset, std::uint64_t size,
                                             const std::string &what) const {
    const std::uint64_t fileSize = m_source->size();
    if (offset > fileSize || size > fileSize - offset)
        throw AcsFormatError(what + " (offset " + std::to_string(offset) + ", " +
                             std::to_string(size) + " bytes) lies past the end of the file (" +
                             std::to_string(fileSize) + " bytes); the file is probably cut short");
    std::vector<std::uint8_t> block(static_cast<std::size_t>(size));
    m_source->read(offset, block);
    return block;
}

void AcsFile::parse() {
    try {
        const std::uint64_t size = m_source->size();
        std::vector<std::uint8_t> head(
            static_cast<std::size_t>(std::min<std::uint64_t>(size, AcsFormat::HeaderSize)));
        m_source->read(0, head);
        if (head.size() >= 8 && std::equal(AcsFormat::OleSignature.begin(),
                                           AcsFormat::OleSignature.end(), head.begin()))
            fail("it is a Microsoft Agent 1.5 character (an OLE compound file); only Agent 2 "
                 "character files can be read");
        AcsByteReader in(head, "the file header");
        if (head.size() < 4)
            fail("it is too short to be a character file (" + std::to_string(size) + " bytes)");
        const std::uint32_t signature = in.u32();
        if (signature == AcsFormat::AcfSignature)
            fail("it is a web character file (.acf), not a complete .acs character");
        if (signature == AcsFormat::Agent15Signature)
            fail("it is a Microsoft Agent 1.5 character; only Agent 2 character files can be read");
        if (signature != AcsFormat::Signature)
            fail("it is not a Microsoft Agent character file (it starts with " +
                 hexBytes(std::span(head).first(4)) + ")");
        if (head.size() < AcsFormat::HeaderSize)
            fail("it ends inside its header (" + std::to_string(size) +
                 " bytes); the file is cut short");
        parseInfo(head);
        parseAnimations(head);
        AcsByteReader locators(std::span<const std::uint8_t>(head).subspan(20), "the file header");
        const std::uint32_t imageOffset = locators.u32(), imageSize = locators.u32();
        const std::uint32_t audioOffset = locators.u32(), audioSize = locators.u32();
        m_images = parseSlotIndex(imageOffset, imageSize, "image");
        m_sounds = parseSlotIndex(audioOffset, audioSize, "sound");
        m_imageCache.resize(m_images.size());
        m_soundCache.resize(m_sounds.size());
    } catch (const AcsFormatError &e) {
        fail(e.what());
    }
    checkReferences();
}

void AcsFile::checkReferences() const {
    for (const AcsAnimation &animation : m_animations) {
        const std::size_t frames = animation.frames.size();
        for (std::size_t f = 0; f < frames; ++f) {
            const AcsFrame &frame = animation.frames[f];
            const auto where = [&] {
                return "frame " + std::to_string(f) + " of the animation " + quoted(animation.name);
            };
            for (const AcsFrameImage &image : frame.images)
                if (image.image >= m_images.size())
                    fail(where() + " uses image " + std::to_string(image.image) +
                         ", but the file has " + std::to_string(m_images.size()));
            for (const AcsMouthOverlay &mouth : frame.mouths)
                if (mouth.image >= m_images.size())
                    fail(where() + " has a mouth overlay with image " +
                         std::to_string(mouth.image) + ", but the file has " +
                         std::to_string(m_images.size()));
            // Any negative sound index means no sound, as it did on the original platform.
            if (frame.sound >= 0 && std::size_t(frame.sound) >= m_sounds.size())
                fail(where() + " plays sound " + std::to_string(frame.sound) +
                     ", but the file has " + std::to_string(m_sounds.size()));
            if (frame.exitFrame >= 0 && std::size_t(frame.exitFrame) >= frames)
                fail(where() + " exits to frame " + std::to_string(frame.exitFrame) +
                     ", but the animation has " + std::to_string(frames));
            for (const AcsBranch &branch : frame.branches)
                if (branch.frame >= frames)
                    fail(where() + " branches to frame " + std::to_string(branch.frame) +
                         ", but the animation has " + std::to_string(frames));
        }
    }
}

void AcsFile::addProblem(const std::string &part, AcsProblem problem) const {
    {
        std::lock_guard lock(m_problemMutex);
        for (const auto &kept : m_problems)
            if (kept.first == part)
                return;
        m_problems.emplace_back(part, problem);
    }
    if (m_problemHandler)
        m_problemHandler(problem);
}

void AcsFile::findDamagedImages() const {
    for (std::size_t i = 0; i < m_images.size(); ++i) {
        {
            std::lock_guard lock(m_cacheMutex);
            if (m_imageCache[i].image)
                continue;
        }
        try {
            decodeImage(i);
        } catch (const AcsFormatError &e) {
            addProblem("image " + std::to_string(i), {e.what(), "it is drawn empty"});
        }
    }
}

std::vector<AcsProblem> AcsFile::problems() const {
    std::lock_guard lock(m_problemMutex);
    std::vector<AcsProblem> out;
    out.reserve(m_problems.size());
    for (const auto &kept : m_problems)
        out.push_back(kept.second);
    return out;
}

void AcsFile::parseInfo(std::span<const std::uint8_t> head) {
    AcsByteReader locator(head.subspan(4, 8), "the file header");
    const std::uint32_t offset = locator.u32(), size = locator.u32();
    const std::vector<std::uint8_t> block = readBlock(offset, size, "the character information");
    AcsByteReader in(block, "the character information", offset);

    const std::uint16_t minor = in.u16();
    const std::uint16_t major = in.u16();
    const std::uint32_t localizedOffset = in.u32();
    const std::uint32_t localizedSize = in.u32();
    m_info.guid = in.guid();
    m_info.width = in.u16();
    m_info.height = in.u16();
    m_info.transparentIndex = in.u8();
    const std::uint32_t flags = in.u32();
    in.u16(); // animation set version, 2.0
    in.u16();
    if (major != AcsFormat::VersionMajor || minor > AcsFormat::VersionMinorLimit ||
        (flags & ~AcsFormat::KnownFlags) != 0) {
        char detail[96];
        std::snprintf(detail, sizeof detail, "version %u.%u, flags 0x%08X", major, minor, flags);
        fail(std::string("its character information is scrambled or is not from an Agent 2 "
                         "character (") +
             detail + ")");
    }
    if (m_info.width == 0 || m_info.height == 0 || m_info.width > AcsFormat::MaxFrameSide ||
        m_info.height > AcsFormat::MaxFrameSide)
        fail("its frame size " + std::to_string(m_info.width) + "x" +
             std::to_string(m_info.height) + " is not usable");
    m_info.standardAnimationSet = flags & AcsFormat::StandardAnimationSet;
    m_info.balloonSizeToText = flags & AcsFormat::BalloonSizeToText;
    m_info.balloonAutoHide = !(flags & AcsFormat::BalloonAutoHideOff);
    m_info.balloonAutoPace = !(flags & AcsFormat::BalloonAutoPaceOff);

    if (flags & AcsFormat::VoiceEnabled) {
        AcsVoice voice;
        voice.engine = in.guid();
        voice.mode = in.guid();
        voice.speed = in.i32();
        voice.pitch = in.i16();
        voice.hasExtra = in.u8() != 0;
        if (voice.hasExtra) {
            voice.language = in.u16();
            voice.dialect = in.string();
            voice.gender = in.u16();
            voice.age = in.u16();
            voice.style = in.string();
        }
        m_info.voice = std::move(voice);
    }
    if (flags & AcsFormat::BalloonEnabled) {
        AcsBalloon balloon;
        balloon.lines = in.u8();
        balloon.charsPerLine = in.u8();
        for (AcsColor *c : {&balloon.textColor, &balloon.backColor, &balloon.borderColor}) {
            const auto bytes = in.bytes(4); // R, G, B, 0
            *c = {bytes[0], bytes[1], bytes[2]};
        }
        balloon.font = in.string();
        balloon.fontHeight = in.i32();
        balloon.fontWeight = in.i32();
        balloon.italic = in.u8() != 0;
        in.u8(); // unused
        m_info.balloon = std::move(balloon);
    }

    const std::uint32_t colors = in.u32();
    in.checkCount(colors, 4, "palette colours");
    if (colors > 256)
        in.fail("has a palette of " + std::to_string(colors) + " colours; at most 256 can be used");
    for (std::uint32_t i = 0; i < colors; ++i) {
        const auto bytes = in.bytes(4); // B, G, R, 0
        m_info.palette.push_back({bytes[2], bytes[1], bytes[0]});
    }
    for (std::size_t i = 0; i < 256; ++i) {
        const AcsColor c = i < m_info.palette.size() ? m_info.palette[i] : AcsColor{};
        const std::uint8_t rgba[4] = {c.r, c.g, c.b, 255};
        std::memcpy(&m_colors[i], rgba, 4);
    }

    if (in.u8() != 0) {
        AcsTrayIcon icon;
        const std::uint32_t maskSize = in.u32();
        const auto mask = in.bytes(maskSize);
        icon.mask.assign(mask.begin(), mask.end());
        const std::uint32_t colorSize = in.u32();
        const auto color = in.bytes(colorSize);
        icon.color.assign(color.begin(), color.end());
        m_info.trayIcon = std::move(icon);
    }

    const std::uint16_t states = in.u16();
    in.checkCount(states, 6, "states");
    for (std::uint16_t i = 0; i < states; ++i) {
        AcsState state;
        state.name = in.string();
        const std::uint16_t count = in.u16();
        in.checkCount(count, 4, "animation names");
        for (std::uint16_t j = 0; j < count; ++j)
            state.animations.push_back(in.string());
        m_stateByName.emplace(AcsText::foldCase(state.name), m_info.states.size());
        m_info.states.push_back(std::move(state));
    }

    const std::vector<std::uint8_t> list =
        readBlock(localizedOffset, localizedSize, "the list of names and descriptions");
    AcsByteReader names(list, "the list of names and descriptions", localizedOffset);
    const std::uint16_t count = list.empty() ? 0 : names.u16();
    names.checkCount(count, 14, "languages");
    for (std::uint16_t i = 0; i < count; ++i) {
        AcsLocalized entry;
        entry.language = names.u16();
        entry.name = names.string();
        entry.description = names.string();
        entry.extraData = names.string();
        m_info.localized.push_back(std::move(entry));
    }
}

void AcsFile::parseAnimations(std::span<const std::uint8_t> head) {
    AcsByteReader locator(head.subspan(12, 8), "the file header");
    const std::uint32_t offset = locator.u32(), size = locator.u32();
    const std::vector<std::uint8_t> block = readBlock(offset, size, "the animation index");
    AcsByteReader index(block, "the animation index", offset);
    const std::uint32_t count = index.u32();
    index.checkCount(count, 12, "animations");
    m_animations.reserve(count);
    for (std::uint32_t i = 0; i < count; ++i) {
        AcsAnimation animation;
        animation.name = index.string();
        const std::uint32_t recordOffset = index.u32();
        const std::uint32_t recordSize = index.u32();
        const std::string what = "the animation " + quoted(animation.name);
        const std::vector<std::uint8_t> record = readBlock(recordOffset, recordSize, what);
        AcsByteReader in(record, what, recordOffset);
        in.string(); // the name again, upper-case
        const std::uint8_t transition = in.u8();
        // Unknown transition types behave as none.
        animation.transition =
            transition <= 2 ? static_cast<AcsTransition>(transition) : AcsTransition::None;
        animation.returnAnimation = in.string();
        const std::uint16_t frames = in.u16();
        in.checkCount(frames, AcsFormat::MinFrameSize, "frames");
        animation.frames.reserve(frames);
        for (std::uint16_t f = 0; f < frames; ++f) {
            AcsFrame frame;
            const std::uint16_t images = in.u16();
            in.checkCount(images, 8, "frame images");
            frame.images.reserve(images);
            for (std::uint16_t k = 0; k < images; ++k) {
                AcsFrameImage image;
                image.image = in.u32();
                image.x = in.i16();
                image.y = in.i16();
                frame.images.push_back(image);
            }
            frame.sound = in.i16();
            frame.duration = in.u16();
            frame.exitFrame = in.i16();
            const std::uint8_t branches = in.u8();
            in.checkCount(branches, 4, "branches");
            for (std::uint8_t k = 0; k < branches; ++k) {
                AcsBranch branch;
                branch.frame = in.u16();
                branch.probability = in.u16();
                frame.branches.push_back(branch);
            }
            const std::uint8_t mouths = in.u8();
            in.checkCount(mouths, AcsFormat::OverlaySize, "mouth overlays");
            for (std::uint8_t k = 0; k < mouths; ++k) {
                AcsMouthOverlay mouth;
                mouth.type = in.u8();
                mouth.replace = in.u8() != 0;
                mouth.image = in.u16();
                in.u8(); // unused
                const bool hasRegion = in.u8() != 0;
                mouth.x = in.i16();
                mouth.y = in.i16();
                mouth.cx = in.u16();
                mouth.cy = in.u16();
                if (hasRegion) {
                    const std::uint32_t regionSize = in.u32();
                    const auto region = in.bytes(regionSize);
                    mouth.region.emplace(region.begin(), region.end());
                }
                frame.mouths.push_back(std::move(mouth));
            }
            animation.frames.push_back(std::move(frame));
        }
        m_animationByName.emplace(AcsText::foldCase(animation.name), m_animations.size());
        m_animations.push_back(std::move(animation));
    }
}

std::vector<AcsFile::Slot> AcsFile::parseSlotIndex(std::uint32_t offset, std::uint32_t size,
                                                   const char *what) {
    const std::string name = std::string("the ") + what + " index";
    const std::vector<std::uint8_t> block = readBlock(offset, size, name);
    AcsByteReader in(block, name, offset);
    const std::uint32_t count = in.u32();
    in.checkCount(count, 12, "entries");
    std::vector<Slot> slots;
    slots.reserve(count);
    for (std::uint32_t i = 0; i < count; ++i) {
        Slot slot;
        slot.offset = in.u32();
        slot.size = in.u32();
        in.u32(); // checksum: its algorithm is unknown and nothing needs it
        if (std::uint64_t(slot.offset) + slot.size > m_source->size())
            in.fail("places " + std::string(what) + " " + std::to_string(i) + " (offset " +
                    std::to_string(slot.offset) + ", " + std::to_string(slot.size) +
                    " bytes) past the end of the file (" + std::to_string(m_source->size()) +
                    " bytes); the file is probably cut short");
        slots.push_back(slot);
    }
    return slots;
}

const AcsLocalized *AcsFile::localized() const {
    return m_info.localizedFor(AcsText::userLanguage());
}

const AcsAnimation *AcsFile::findAnimation(std::string_view name) const {
    const auto it = m_animationByName.find(AcsText::foldCase(name));
    return it == m_animationByName.end() ? nullptr : &m_animations[it->second];
}

const AcsState *AcsFile::findState(std::string_view name) const {
    const auto it = m_stateByName.find(AcsText::foldCase(name));
    return it == m_stateByName.end() ? nullptr : &m_info.states[it->second];
}

const AcsAnimation &AcsFile::animation(std::string_view name) const {
    if (const AcsAnimation *found = findAnimation(name))
        return *found;
    throw Failure(FailureNumber::AnimationNotFound, "The character file " + m_name +
                                                        " has no animation " +
                                                        quoted(std::string(name)) + ".");
}

AcsImage AcsFile::decodeImage(std::size_t index) const {
    const Slot slot = m_images[index];
    const std::string what = "image " + std::to_string(index);
    const std::vector<std::uint8_t> block = readBlock(slot.offset, slot.size, what);
    AcsByteReader in(block, what, slot.offset);
    AcsImage image;
    if (in.u8() == 0) {
        image.present = false; // an empty slot
        return image;
    }
    image.width = in.u16();
    image.height = in.u16();
    const std::uint8_t compressed = in.u8();
    const std::uint32_t count = in.u32();
    const auto data = in.bytes(count);
    const std::size_t stride = (std::size_t(image.width) + 3) & ~std::size_t(3);
    const std::size_t expected = stride * image.height;
    std::vector<std::uint8_t> decoded;
    std::span<const std::uint8_t> stored = data;
    if (compressed == 1) {
        try {
            decoded = AcsCompression::decompress(data, expected);
        } catch (const AcsFormatError &e) {
            throw AcsFormatError(what + ": " + e.what());
        }
        stored = decoded;
    } else if (compressed != 0) {
        in.fail("has an unknown compression flag " + std::to_string(compressed));
    } else if (count < expected) {
        in.fail("holds " + std::to_string(count) + " bytes of pixels where " +
                std::to_string(image.width) + "x" + std::to_string(image.height) + " needs " +
                std::to_string(expected));
    }
    // Stored bottom row first, each row padded to four bytes.
    image.pixels.resize(std::size_t(image.width) * image.height);
    for (std::size_t y = 0; y < image.height && image.width > 0; ++y)
        std::memcpy(image.pixels.data() + y * image.width,
                    stored.data() + (image.height - 1 - y) * stride, image.width);
    return image;
}

std::shared_ptr<const AcsImage> AcsFile::image(std::size_t index) const {
    if (index >= m_images.size())
        fail("image " + std::to_string(index) + " was asked for, but the file has " +
             std::to_string(m_images.size()) + " images");
    {
        std::lock_guard lock(m_cacheMutex);
        if (KeptImage &kept = m_imageCache[index]; kept.image) {
            kept.lastUse = ++m_imageUses;
            return kept.image;
        }
    }
    auto decoded = std::make_shared<AcsImage>();
    try {
        *decoded = decodeImage(index);
    } catch (const AcsFormatError &e) {
        decoded = std::make_shared<AcsImage>();
        decoded->present = false;
        addProblem("image " + std::to_string(index), {e.what(), "it is drawn empty"});
    }
    std::lock_guard lock(m_cacheMutex);
    KeptImage &kept = m_imageCache[index];
    if (!kept.image) { // else another thread decoded it meanwhile
        kept.image = std::move(decoded);
        m_imageBytes += kept.image->pixels.size();
    }
    kept.lastUse = ++m_imageUses;
    std::shared_ptr<const AcsImage> out = kept.image;
    trimImages();
    return out;
}

void AcsFile::setImageBudget(std::size_t bytes) {
    std::lock_guard lock(m_cacheMutex);
    m_imageBudget = bytes;
    trimImages();
}

std::size_t AcsFile::keptImageBytes() const {
    std::lock_guard lock(m_cacheMutex);
    return m_imageBytes;
}

void AcsFile::trimImages() const {
    // A scan per image dropped: a character has a few hundred images, and an image is dropped
    // only after one was decoded, which costs far more.
    while (m_imageBytes > m_imageBudget) {
        KeptImage *oldest = nullptr;
        std::size_t keptCount = 0;
        for (KeptImage &kept : m_imageCache)
            if (kept.image) {
                ++keptCount;
                if (!oldest || kept.lastUse < oldest->lastUse)
                    oldest = &kept;
            }
        if (!oldest || keptCount <= 1)
            return;
        m_imageBytes -= oldest->image->pixels.size();
        oldest->image.reset();
    }
}

std::optional<AcsRegion> AcsFile::region(std::size_t index) const {
    if (index >= m_images.size())
        fail("the region of image " + std::to_string(index) + " was asked for, but the file has " +
             std::to_string(m_images.size()) + " images");
    const std::string what = "the region of image " + std::to_string(index);
    try {
        const Slot slot = m_images[index];
        const std::vector<std::uint8_t> block = readBlock(slot.offset, slot.size, what);
        AcsByteReader in(block, what, slot.offset);
        if (in.u8() == 0)
            return std::nullopt;
        in.skip(5);
        in.skip(in.u32()); // the pixels
        const std::uint32_t compressedSize = in.u32();
        const std::uint32_t size = in.u32();
        if (compressedSize == 0 && size == 0)
            return std::nullopt;
        if (compressedSize == 0)
            return AcsRegion::parse(in.bytes(size));
        const auto data = in.bytes(compressedSize);
        try {
            return AcsRegion::parse(AcsCompression::decompress(data, size));
        } catch (const AcsFormatError &e) {
            throw AcsFormatError(what + ": " + e.what());
        }
    } catch (const AcsFormatError &e) {
        // The region only shaped the window on the original platform; the pixels do that here.
        addProblem(what, {e.what(), "it is ignored"});
        return std::nullopt;
    }
}

std::vector<std::uint8_t> AcsFile::soundData(std::size_t index) const {
    if (index >= m_sounds.size())
        fail("sound " + std::to_string(index) + " was asked for, but the file has " +
             std::to_string(m_sounds.size()) + " sounds");
    try {
        return readBlock(m_sounds[index].offset, m_sounds[index].size,
                         "sound " + std::to_string(index));
    } catch (const AcsFormatError &e) {
        fail(e.what());
    }
}

AcsSoundFormat AcsFile::soundFormat(std::size_t index) const {
    const std::vector<std::uint8_t> data = soundData(index);
    try {
        return AcsSound::formatOf(data, "sound " + std::to_string(index));
    } catch (const AcsFormatError &e) {
        fail(e.what());
    }
}

std::optional<AcsSoundFormat> AcsFile::playableSoundFormat(std::size_t index) const {
    const std::string what = "sound " + std::to_string(index);
    try {
        const AcsSoundFormat format = AcsSound::formatOf(soundData(index), what);
        if (format.decodable())
            return format;
        addProblem(what, {what + " uses the " + format.codecName() +
                              " codec, which no installed library decodes",
                          "it stays silent"});
    } catch (const AcsFailure &e) {
        addProblem(what, {e.reason(), "it stays silent"});
    } catch (const AcsFormatError &e) {
        addProblem(what, {e.what(), "it stays silent"});
    }
    return std::nullopt;
}

AcsRgbaImage AcsFile::composeFrame(const AcsAnimation &animation, std::size_t frame,
                                   std::optional<AcsMouth> mouth) const {
    AcsRgbaImage out;
    composeFrame(animation, frame, mouth, out);
    return out;
}

template <typename DrawRow>
void AcsFile::composeLayers(const AcsAnimation &animation, std::size_t frameIndex,
                            std::optional<AcsMouth> mouth, DrawRow &&drawRow) const {
    if (frameIndex >= animation.frames.size())
        fail("frame " + std::to_string(frameIndex) + " of the animation " + quoted(animation.name) +
             " was asked for, but it has " + std::to_string(animation.frames.size()) + " frames");
    const AcsFrame &frame = animation.frames[frameIndex];
    const int width = m_info.width;
    const int height = m_info.height;

    const auto draw = [&](std::uint32_t index, int left, int top) {
        if (index >= m_images.size())
            fail("frame " + std::to_string(frameIndex) + " of the animation " +
                 quoted(animation.name) + " uses image " + std::to_string(index) +
                 ", but the file has " + std::to_string(m_images.size()) + " images");
        const std::shared_ptr<const AcsImage> kept = image(index);
        const AcsImage &img = *kept;
        const int x0 = std::max(left, 0), x1 = std::min(left + int(img.width), width);
        const int y0 = std::max(top, 0), y1 = std::min(top + int(img.height), height);
        if (x0 >= x1 || y0 >= y1)
            return; // outside the frame, or no pixels at all
        for (int y = y0; y < y1; ++y)
            drawRow(x0, x1, y,
                    img.pixels.data() + std::size_t(y - top) * img.width + std::size_t(x0 - left));
    };

    const AcsMouthOverlay *overlay = nullptr;
    if (mouth)
        for (const AcsMouthOverlay &m : frame.mouths)
            if (m.type == static_cast<std::uint8_t>(*mouth)) {
                overlay = &m;
                break;
            }
    // The last image is the bottom layer; a replacing overlay takes the top image's place.
    const std::size_t top = overlay && overlay->replace && !frame.images.empty() ? 1 : 0;
    for (std::size_t i = frame.images.size(); i-- > top;)
        draw(frame.images[i].image, frame.images[i].x, frame.images[i].y);
    if (overlay)
        draw(overlay->image, overlay->x, overlay->y);
}

void AcsFile::composeFrame(const AcsAnimation &animation, std::size_t frameIndex,
                           std::optional<AcsMouth> mouth, AcsRgbaImage &into) const {
    const std::size_t width = std::size_t(m_info.width);
    into.width = m_info.width;
    into.height = m_info.height;
    into.pixels.assign(width * std::size_t(m_info.height) * 4, 0);
    const std::uint8_t transparent = m_info.transparentIndex;
    composeLayers(
        animation, frameIndex, mouth, [&](int x0, int x1, int y, const std::uint8_t *src) {
            std::uint8_t *dst = into.pixels.data() + (std::size_t(y) * width + std::size_t(x0)) * 4;
            for (int x = x0; x < x1; ++x, ++src, dst += 4)
                if (*src != transparent)
                    std::memcpy(dst, &m_colors[*src], 4);
        });
}

void AcsFile::composeFrame(const AcsAnimation &animation, std::size_t frameIndex,
                           std::optional<AcsMouth> mouth, AcsIndexedImage &into) const {
    const std::size_t width = std::size_t(m_info.width);
    const std::uint8_t transparent = m_info.transparentIndex;
    into.width = m_info.width;
    into.height = m_info.height;
    into.pixels.assign(width * std::size_t(m_info.height), transparent);
    composeLayers(animation, frameIndex, mouth,
                  [&](int x0, int x1, int y, const std::uint8_t *src) {
                      std::uint8_t *dst = into.pixels.data() + std::size_t(y) * width + x0;
                      for (int x = x0; x < x1; ++x, ++src, ++dst)
                          if (*src != transparent)
                              *dst = *src;
                  });
}

AcsCharacter AcsFile::load() const {
    AcsCharacter character;
    character.info = m_info;
    character.animations = m_animations;
    character.images.reserve(m_images.size());
    for (std::size_t i = 0; i < m_images.size(); ++i)
        character.images.push_back(*image(i));
    character.sounds.reserve(m_sounds.size());
    for (std::size_t i = 0; i < m_sounds.size(); ++i)
        character.sounds.push_back(soundData(i));
    return character;
}

} // namespace tw
