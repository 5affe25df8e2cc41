// SPDX-License-Identifier: GPL-3.0-or-later
#include "SourceBuilder.h"

#include <QRect>

#include <algorithm>
#include <functional>
#include <stdexcept>
#include <unordered_map>

namespace tw::charbuild {

namespace {

// Draws a character's plan twice over: once to count colours, once to produce the finished source.
// countColours has to run first, because the palette that build needs is fitted to its counts.
// Both passes hand the artist the same poses and use the frame's index as the tick, so the palette
// is fitted to the drawings that are later quantized. build then crops each layer, stores it in an
// ImageBank and lets frames refer to pictures by index. Speaking frames are drawn again for each
// mouth position, 0 to MouthTypes - 1.
constexpr int MouthTypes = 7;

// Keeps one copy of each distinct picture.
class ImageBank {
public:
    // The hash only narrows the search; full equality decides, so two different pictures with the
    // same hash keep separate indices. Indices follow the order of first use and never change,
    // which lets frames store them straight away.
    int add(IndexedImage image) {
        const std::size_t h = image.hash();
        auto &bucket = m_byHash[h];
        for (int index : bucket)
            if (m_images[std::size_t(index)] == image)
                return index;
        m_images.push_back(std::move(image));
        bucket.push_back(int(m_images.size()) - 1);
        return bucket.back();
    }
    // Empties the bank while the hash table keeps its old indices, so nothing may be added
    // afterwards.
    std::vector<IndexedImage> take() { return std::move(m_images); }

private:
    std::vector<IndexedImage> m_images;
    std::unordered_map<std::size_t, std::vector<int>> m_byHash;
};

// Has to visit the layers that build quantizes: any layer drawn there but skipped here would have
// no say in the palette. Blank frames draw nothing, even if marked as speaking.
void forEachDrawing(const CharacterArtist &artist, const CharacterPlan &plan,
                    const std::function<void(const Layer &)> &use) {
    for (const PlannedAnimation &animation : plan.animations) {
        for (std::size_t i = 0; i < animation.frames.size(); ++i) {
            const PlannedFrame &frame = animation.frames[i];
            if (frame.blank)
                continue;
            for (const Layer &layer : artist.draw(frame.pose, int(i)))
                use(layer);
            if (!frame.speaking)
                continue;
            for (int type = 0; type < MouthTypes; ++type) {
                Pose talking = frame.pose;
                talking.talk = type;
                // Only the face is taken from the talking drawings, since build cuts the mouth
                // overlays from that layer alone; counting the others again would give them too
                // much weight.
                for (const Layer &layer : artist.draw(talking, int(i)))
                    if (layer.face)
                        use(layer);
            }
        }
    }
}

// The layer's face drawing quantized to the whole canvas.
IndexedImage faceOf(const CharacterArtist &artist, const Pose &pose, int tick,
                    const Palette &palette) {
    for (const Layer &layer : artist.draw(pose, tick)) {
        if (!layer.face)
            continue;
        // The mouth box is found and stored in frame coordinates, which match the face picture's
        // own only if it starts at 0, 0 and has the frame's size.
        if (layer.offset != QPoint(0, 0) || layer.image.size() != QSize(FrameSize, FrameSize))
            throw std::logic_error("the face layer must cover the frame");
        return palette.quantize(layer.image, layer.outline);
    }
    throw std::logic_error("a speaking pose has no face layer");
}

} // namespace

void SourceBuilder::countColours(const CharacterArtist &artist, const CharacterPlan &plan,
                                 ColourCounts &counts) {
    forEachDrawing(artist, plan, [&counts](const Layer &layer) { counts.add(layer.image); });
}

CharacterSource SourceBuilder::build(const CharacterArtist &artist, const CharacterPlan &plan,
                                     const Palette &palette, const CharacterInfo &info) {
    CharacterSource source;
    source.info = info;
    source.palette = palette.colours();
    source.states = plan.states;
    source.trayIcon = artist.trayIcon();
    ImageBank bank;
    const QRect frameRect(0, 0, FrameSize, FrameSize);

    for (const PlannedAnimation &planned : plan.animations) {
        SourceAnimation animation;
        animation.name = planned.name;
        animation.transition = planned.transition;
        animation.returnName = planned.returnName;
        for (std::size_t i = 0; i < planned.frames.size(); ++i) {
            const PlannedFrame &pf = planned.frames[i];
            SourceFrame frame;
            frame.duration = pf.duration;
            frame.exit = pf.exit;
            frame.branches = pf.branches;
            if (pf.sound != Sound::None) {
                // Each sound is listed once, in order of first use, and frames hold its position:
                // Pop, Ding, Pop gives 0, 1, 0. insert returns a fresh iterator, so the
                // subtraction below holds even if the list has moved in memory.
                auto found = std::find(source.sounds.begin(), source.sounds.end(), pf.sound);
                if (found == source.sounds.end())
                    found = source.sounds.insert(source.sounds.end(), pf.sound);
                frame.sound = int(found - source.sounds.begin());
            }
            if (!pf.blank) {
                const int tick = int(i);
                for (const Layer &layer : artist.draw(pf.pose, tick)) {
                    const IndexedImage q = palette.quantize(layer.image, layer.outline);
                    // Only what lies inside the frame is kept.
                    const QRect visible = q.opaqueBounds() & frameRect.translated(-layer.offset);
                    // A layer that is fully transparent or outside the frame adds no picture and
                    // no reference.
                    if (visible.isEmpty())
                        continue;
                    const int image = bank.add(q.cropped(visible));
                    frame.images.push_back(
                        {image, layer.offset.x() + visible.x(), layer.offset.y() + visible.y()});
                }
                if (pf.speaking) {
                    // Every mouth overlay covers the same box: where any mouth differs from
                    // the frame's own face.
                    const IndexedImage base = faceOf(artist, pf.pose, tick, palette);
                    std::vector<IndexedImage> mouths;
                    // Starts empty and grows by each differing pixel: differences at (50, 80) and
                    // (60, 84) alone give a box at 50, 80 that is 11 wide and 5 high.
                    QRect box;
                    for (int type = 0; type < MouthTypes; ++type) {
                        Pose talking = pf.pose;
                        talking.talk = type;
                        mouths.push_back(faceOf(artist, talking, tick, palette));
                        for (int y = 0; y < FrameSize; ++y)
                            for (int x = 0; x < FrameSize; ++x)
                                if (mouths.back().at(x, y) != base.at(x, y))
                                    box |= QRect(x, y, 1, 1);
                    }
                    // Without any difference there would be nothing to cut out, so the build stops
                    // and names the animation.
                    if (box.isEmpty())
                        throw std::logic_error("speaking frame without a mouth in " +
                                               planned.name.toStdString());
                    // Mouths that look alike share one banked picture, yet the frame still lists
                    // all seven types.
                    for (int type = 0; type < MouthTypes; ++type)
                        frame.mouths.push_back({type,
                                                bank.add(mouths[std::size_t(type)].cropped(box)),
                                                box.x(), box.y()});
                }
            }
            animation.frames.push_back(std::move(frame));
        }
        source.animations.push_back(std::move(animation));
    }
    // Taken only after the last frame, when every index already handed out has its picture.
    source.images = bank.take();
    return source;
}

} // namespace tw::charbuild
