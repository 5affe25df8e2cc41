// SPDX-License-Identifier: GPL-3.0-or-later
#include "host/agent/view/AcsCharacterLoader.h"

#include "src/platform/Failure.h"

#include <QCoreApplication>
#include <QThreadPool>
#include <QTimer>
#include <QtDebug>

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

// The length of a frame sound, read from its header: nothing is decoded while a character
// loads (the speech module decodes a sound off the main thread when it first plays). A sound
// that cannot be read, or whose codec no library decodes, is silent, and kept as a problem of
// the file: the character works without it.
int soundDurationMs(const AcsFile &file, std::size_t index) {
    const std::optional<AcsSoundFormat> format = file.playableSoundFormat(index);
    if (!format)
        return 0;
    if (const std::int64_t frames = format->frameCount(); frames >= 0 && format->sampleRate > 0)
        return int(std::min<std::int64_t>(frames * 1000 / format->sampleRate, 3'600'000));
    return 0;
}

} // namespace

CharacterDefinition AcsCharacterLoader::load(const std::string &path) {
    std::unique_ptr<AcsFile> file;
    try {
        file = AcsFile::open(path);
    } catch (const AcsFailure &failure) {
        std::error_code error;
        if (!std::filesystem::exists(std::filesystem::symlink_status(path, error)))
            throw Failure(FailureNumber::FileNotFound, failure.description());
        throw;
    }
    // Damaged parts are logged once each, when the load or a first use finds them: a sound's
    // header here, an image when first drawn or looked over, a sound when first decoded in the
    // speech module.
    file->setProblemHandler([path](const AcsProblem &problem) {
        qWarning("The character file %s: %s.", path.c_str(), problem.text().c_str());
    });
    std::shared_ptr<const AcsFile> shared(std::move(file));
    // Decoding every image now would cost tens of milliseconds of the start; a worker looks them
    // over a little later instead, and gives up when the character is gone by then.
    if (m_damageScanDelayMs >= 0 && QCoreApplication::instance())
        QTimer::singleShot(m_damageScanDelayMs, QCoreApplication::instance(),
                           [weak = std::weak_ptr<const AcsFile>(shared)] {
                               QThreadPool::globalInstance()->start([weak] {
                                   if (const auto kept = weak.lock())
                                       kept->findDamagedImages();
                               });
                           });
    return define(std::move(shared));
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
