// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Character files (.acs, Microsoft Agent 2.x), read and written without Qt.
//
// AcsFile opens a file by reading only its header, character information, animation records
// and the image and sound indexes, and checks every reference between them; an image or sound
// is read and decoded the first time it is asked for and kept (images up to a budget, the
// least recently used making way, so memory does not grow with use). composeFrame() draws an
// animation frame (its images from the last, at the bottom, to the first, with the mouth
// overlay when one is asked for) into premultiplied RGBA.
//
// A file that cannot be used (not an Agent 2 character, scrambled, too damaged to index, parts
// that refer to parts it lacks) fails to open with an AcsFailure (a tw::Failure numbered
// CharacterLoadFailed) naming the file and what is wrong with it. Damage to single parts does
// not stop the character, as it did not on the original platform: a damaged image is drawn
// empty, a damaged region is ignored, a sound no library decodes stays silent. Each such
// problem is kept once (problems()) and handed once to the problem handler.
//
// AcsWriter turns an AcsCharacter (AcsCharacter.h) into file bytes; AcsFile::load() gives the
// AcsCharacter of a file, so the two round-trip.

#include "host/agent/acs/AcsCharacter.h"
#include "host/agent/acs/AcsFailure.h"
#include "host/agent/acs/AcsRegion.h"
#include "host/agent/acs/AcsSound.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace tw {

// A damaged part the character does without.
struct AcsProblem {
    std::string reason;      // "image 3: compressed data refers 5 bytes back when ..."
    std::string consequence; // "it is drawn empty"
    std::string text() const { return reason + "; " + consequence; }
    bool operator==(const AcsProblem &) const = default;
};

class AcsFile {
public:
    // Both throw AcsFailure when the file is missing, unreadable or not a usable character.
    static std::unique_ptr<AcsFile> open(const std::string &path);
    // `name` stands for the file in messages.
    static std::unique_ptr<AcsFile> fromBytes(std::vector<std::uint8_t> bytes, std::string name);
    ~AcsFile();
    AcsFile(const AcsFile &) = delete;
    AcsFile &operator=(const AcsFile &) = delete;

    const std::string &name() const { return m_name; }
    std::uint64_t fileSize() const;

    const AcsCharacterInfo &info() const { return m_info; }
    // The display name and description in the user's language (else English, else the first).
    const AcsLocalized *localized() const;

    // In file order, with the spelling the file gives for display.
    const std::vector<AcsAnimation> &animations() const { return m_animations; }
    // Lookups ignore letter case; nullptr when there is no such animation or state.
    const AcsAnimation *findAnimation(std::string_view name) const;
    const AcsState *findState(std::string_view name) const;
    // Throws Failure (AnimationNotFound) when the character has no such animation.
    const AcsAnimation &animation(std::string_view name) const;

    std::size_t imageCount() const { return m_images.size(); }
    // Decoded on first use and kept while it is among the recently used; a damaged image is an
    // empty one (and a problem). The image stays valid while the pointer is held.
    std::shared_ptr<const AcsImage> image(std::size_t index) const;
    // Bytes of decoded images kept at most (one image larger than that is still kept alone).
    static constexpr std::size_t DefaultImageBudget = 2 * 1024 * 1024;
    void setImageBudget(std::size_t bytes);
    // Bytes of decoded images kept now.
    std::size_t keptImageBytes() const;
    // The stored opaque region of an image; nullopt when the file stores none, or when it is
    // damaged (a problem).
    std::optional<AcsRegion> region(std::size_t index) const;

    std::size_t soundCount() const { return m_sounds.size(); }
    std::vector<std::uint8_t> soundData(std::size_t index) const; // the RIFF WAVE file
    // Throws AcsFailure when the sound's header is unusable.
    AcsSoundFormat soundFormat(std::size_t index) const;
    // The format of a sound that can be decoded, read from its header alone; nullopt (and a
    // problem) when the header is unusable or no library decodes its codec.
    std::optional<AcsSoundFormat> playableSoundFormat(std::size_t index) const;
    // Decoded on first use and kept (library acs_sound); a sound that cannot be decoded has no
    // samples (and is a problem). Safe to call on any thread.
    const AcsSound &sound(std::size_t index) const;
    // The sound if it is decoded already, else null; never decodes.
    const AcsSound *decodedSound(std::size_t index) const;

    // Called once for each problem as it is found, on whichever thread found it. Set it before
    // the file is shared.
    using ProblemHandler = std::function<void(const AcsProblem &problem)>;
    void setProblemHandler(ProblemHandler handler) { m_problemHandler = std::move(handler); }
    // The problems found so far, in the order found.
    std::vector<AcsProblem> problems() const;
    // Decodes every image not decoded yet, keeping none, so the damaged ones are found and
    // reported (as drawing them would) without holding every picture in memory. Safe while
    // another thread draws from the file.
    void findDamagedImages() const;

    // Frame `frame` of `animation` at the character's frame size, transparent where no image
    // covers it. With `mouth`, the frame's overlay of that shape is drawn too (if it has one).
    AcsRgbaImage composeFrame(const AcsAnimation &animation, std::size_t frame,
                              std::optional<AcsMouth> mouth = std::nullopt) const;
    // The same into a buffer the caller keeps, so playing an animation allocates nothing.
    void composeFrame(const AcsAnimation &animation, std::size_t frame,
                      std::optional<AcsMouth> mouth, AcsRgbaImage &into) const;
    // The same as palette indexes (info().transparentIndex where nothing is drawn).
    void composeFrame(const AcsAnimation &animation, std::size_t frame,
                      std::optional<AcsMouth> mouth, AcsIndexedImage &into) const;

    // Decodes every image, region, sound and the tray icon (library acs_sound) and gives every
    // problem the character does without.
    std::vector<AcsProblem> check() const;
    // The same, for files that must be whole (what this project writes): throws AcsFailure for
    // the first problem.
    void verify() const;
    // The whole character, every image and sound included.
    AcsCharacter load() const;

    class Source;

private:
    struct Slot {
        std::uint32_t offset = 0;
        std::uint32_t size = 0;
    };

    AcsFile(std::unique_ptr<Source> source, std::string name);
    void parse();
    void parseInfo(std::span<const std::uint8_t> header);
    void parseAnimations(std::span<const std::uint8_t> header);
    std::vector<Slot> parseSlotIndex(std::uint32_t offset, std::uint32_t size, const char *what);
    void checkReferences() const;
    // Keeps a problem unless one was kept for the same part; tells the handler of a new one.
    void addProblem(const std::string &part, AcsProblem problem) const;
    std::vector<std::uint8_t> readBlock(std::uint64_t offset, std::uint64_t size,
                                        const std::string &what) const;
    AcsImage decodeImage(std::size_t index) const;
    [[noreturn]] void fail(const std::string &reason) const;
    // Draws the frame's images (and overlay) from the bottom layer up through draw(image, x0,
    // x1, y, src): each row of an image's pixels that falls inside the frame, x0..x1 in frame
    // pixels, src its first pixel (transparent ones included).
    template <typename DrawRow>
    void composeLayers(const AcsAnimation &animation, std::size_t frameIndex,
                       std::optional<AcsMouth> mouth, DrawRow &&draw) const;

    std::unique_ptr<Source> m_source;
    std::string m_name;
    AcsCharacterInfo m_info;
    std::vector<AcsAnimation> m_animations;
    std::unordered_map<std::string, std::size_t> m_animationByName; // folded name -> index
    std::unordered_map<std::string, std::size_t> m_stateByName;
    std::vector<Slot> m_images;
    std::vector<Slot> m_sounds;
    std::uint32_t m_colors[256] = {}; // palette as premultiplied RGBA words, for drawing

    // Held only to look up and store: decoding runs outside it, so drawing on one thread never
    // waits for a sound decoding on another.
    mutable std::mutex m_cacheMutex;
    struct KeptImage {
        std::shared_ptr<const AcsImage> image;
        std::uint64_t lastUse = 0;
    };
    // Drops the least recently used images until the rest fit the budget; the lock is held.
    void trimImages() const;
    mutable std::vector<KeptImage> m_imageCache;
    mutable std::size_t m_imageBytes = 0;
    mutable std::uint64_t m_imageUses = 0;
    std::size_t m_imageBudget = DefaultImageBudget;
    mutable std::vector<std::unique_ptr<AcsSound>> m_soundCache;

    ProblemHandler m_problemHandler;
    mutable std::mutex m_problemMutex;
    mutable std::vector<std::pair<std::string, AcsProblem>> m_problems; // part, problem
};

} // namespace tw
