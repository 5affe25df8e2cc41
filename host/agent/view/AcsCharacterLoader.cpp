// SPDX-License-Identifier: GPL-3.0-or-later
#include "host/agent/view/AcsCharacterLoader.h"

#include "src/platform/Failure.h"

#include <algorithm>
#include <filesystem>

namespace tw {

namespace {

// Keeps the file alive as the definition's source. Being the deleter of the source's shared
// pointer, it also marks the source as an AcsFile, which fileOf() checks with std::get_deleter.
struct AcsSourceKeeper {
    std::shared_ptr<const AcsFile> file;
    void operator()(const void *) const {}
};

std::uint32_t rgb(const AcsColor &c) {
    return std::uint32_t(c.r) << 16 | std::uint32_t(c.g) << 8 | c.b;
}

AnimationTransition transition(AcsTransition t) {
    switch (t) {
    case AcsTransition::ReturnAnimation:
        return AnimationTransition::ReturnAnimation;
    case AcsTransition::ExitBranches:
        return AnimationTransition::ExitBranches;
    case AcsTransition::None:
        break;
    }
    return AnimationTransition::None;
}

AnimationFrame frameOf(const AcsFrame &f) {
    AnimationFrame frame;
    frame.images.reserve(f.images.size());
    for (const AcsFrameImage &image : f.images)
        frame.images.push_back({int(image.image), image.x, image.y});
    frame.durationCs = f.duration;
    frame.sound = f.sound < 0 ? -1 : f.sound;
    frame.exitFrame = f.exitFrame < 0 ? -1 : f.exitFrame;
    for (const AcsBranch &branch : f.branches)
        frame.branches.push_back({branch.frame, branch.probability});
    for (const AcsMouthOverlay &mouth : f.mouths)
        frame.overlays.push_back({mouth.type, mouth.replace, mouth.image, mouth.x, mouth.y});
    return frame;
}

// Samples per block of the block-coded formats, from their block size.
std::int64_t framesOf(const AcsSoundFormat &f) {
    const std::int64_t channels = std::max<std::int64_t>(f.channels, 1);
    const std::int64_t block = f.blockAlign;
    const std::int64_t blocks = block > 0 ? f.dataBytes / block : 0;
    switch (f.formatTag) {
    case 1:      // PCM
    case 3:      // IEEE float
    case 0xFFFE: // extensible, whose format chunk is too short to name the real codec
    case 6:      // A-law
    case 7:      // mu-law
        return block > 0 ? f.dataBytes / block : 0;
    case 2: // Microsoft ADPCM: a 7-byte header per channel, then two samples per byte
        return block > 7 * channels ? blocks * ((block - 7 * channels) * 2 / channels + 2) : -1;
    case 0x11: // IMA ADPCM: a 4-byte header per channel, then two samples per byte
        return block > 4 * channels ? blocks * ((block - 4 * channels) * 2 / channels + 1) : -1;
    case 0x31: // GSM 6.10: 320 samples in 65 bytes
        return std::int64_t(f.dataBytes) / 65 * 320;
    default:
        return -1;
    }
}

// The length of a frame sound, read from its header: every codec the player decodes says it
// there, so nothing is decoded while a character loads. A sound that cannot be read, or whose
// codec cannot be played, counts as silent: the character still works without it.
int soundDurationMs(const AcsFile &file, std::size_t index) {
    try {
        const AcsSoundFormat format = file.soundFormat(index);
        if (const std::int64_t frames = framesOf(format); frames >= 0 && format.sampleRate > 0)
            return int(std::min<std::int64_t>(frames * 1000 / format.sampleRate, 3'600'000));
        return 0;
    } catch (const Failure &) {
        return 0;
    }
}

} // namespace

CharacterDefinition AcsCharacterLoader::load(const std::string &path) {
    std::shared_ptr<const AcsFile> file;
    try {
        file = AcsFile::open(path);
    } catch (const AcsFailure &failure) {
        std::error_code error;
        if (!std::filesystem::exists(std::filesystem::symlink_status(path, error)))
            throw Failure(FailureNumber::FileNotFound, failure.description());
        throw;
    }
    return define(std::move(file));
}

CharacterDefinition AcsCharacterLoader::define(std::shared_ptr<const AcsFile> file) {
    CharacterDefinition d;
    const AcsCharacterInfo &info = file->info();
    if (const AcsLocalized *text = file->localized()) {
        d.name = text->name;
        d.description = text->description;
    }
    if (d.name.empty())
        d.name = std::filesystem::path(file->name()).stem().string();
    d.width = info.width;
    d.height = info.height;

    d.animations.reserve(file->animations().size());
    for (const AcsAnimation &a : file->animations()) {
        Animation animation;
        animation.name = a.name;
        animation.transition = transition(a.transition);
        animation.returnAnimation = a.returnAnimation;
        animation.frames.reserve(a.frames.size());
        for (const AcsFrame &frame : a.frames)
            animation.frames.push_back(frameOf(frame));
        d.animations.push_back(std::move(animation));
    }
    for (const AcsState &state : info.states) {
        std::vector<std::string> &names = d.states[state.name];
        names.insert(names.end(), state.animations.begin(), state.animations.end());
    }

    BalloonStyle &b = d.balloon;
    b.enabled = info.balloon.has_value();
    b.sizeToText = info.balloonSizeToText;
    b.autoHide = info.balloonAutoHide;
    b.autoPace = info.balloonAutoPace;
    if (info.balloon) {
        const AcsBalloon &ab = *info.balloon;
        b.lines = std::clamp<int>(ab.lines, 1, 128);
        b.charsPerLine = std::clamp<int>(ab.charsPerLine, 8, 255);
        b.textColor = rgb(ab.textColor);
        b.backgroundColor = rgb(ab.backColor);
        b.borderColor = rgb(ab.borderColor);
        if (!ab.font.empty())
            b.fontName = ab.font;
        b.fontHeight = ab.fontHeight;
        b.fontWeight = ab.fontWeight;
        b.italic = ab.italic;
    }

    if (info.voice) {
        const AcsVoice &v = *info.voice;
        if (v.hasExtra) {
            if (v.language != 0)
                d.voice.languageId = v.language;
            d.voice.gender = v.gender;
            d.voice.age = v.age;
        }
        d.voice.speed = v.speed > 0 ? v.speed : -1;
        d.voice.pitch = v.pitch > 0 ? v.pitch : -1;
    }

    d.soundDurationsMs.reserve(file->soundCount());
    for (std::size_t i = 0; i < file->soundCount(); ++i)
        d.soundDurationsMs.push_back(soundDurationMs(*file, i));

    const AcsFile *raw = file.get();
    d.source = std::shared_ptr<const void>(raw, AcsSourceKeeper{std::move(file)});
    return d;
}

std::shared_ptr<const AcsFile> AcsCharacterLoader::fileOf(const CharacterDefinition &definition) {
    if (const auto *keeper = std::get_deleter<AcsSourceKeeper>(definition.source))
        return keeper->file;
    return nullptr;
}

} // namespace tw
