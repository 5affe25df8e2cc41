// SPDX-License-Identifier: GPL-3.0-or-later
// The character's composited frames: shared by frames that draw the same pictures, kept as
// palette indexes at the character's own size, kept within a budget, and drawn even when one
// alone is larger than the budget.
#include "host/agent/view/FrameCache.h"
#include "tests/view/TinyCharacter.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace tw;
using namespace tw::test;

namespace {

struct FrameCacheTest : ::testing::Test {
    FrameCacheTest() { file = AcsFile::open(writeTinyCharacter(dir.path()).toStdString()); }
    int index(std::string_view name) const {
        return int(file->findAnimation(name) - file->animations().data());
    }
    // The frame as the .acs reader draws it in RGBA, as the window paints it.
    QImage composite(int animation, std::optional<int> mouth) const {
        const AcsRgbaImage rgba =
            file->composeFrame(file->animations()[std::size_t(animation)], 0,
                               mouth ? std::optional(static_cast<AcsMouth>(*mouth)) : std::nullopt);
        return QImage(rgba.pixels.data(), rgba.width, rgba.height, rgba.width * 4,
                      QImage::Format_RGBA8888_Premultiplied)
            .convertToFormat(QImage::Format_ARGB32_Premultiplied);
    }
    QTemporaryDir dir;
    std::shared_ptr<const AcsFile> file;
};

TEST_F(FrameCacheTest, FramesThatDrawTheSamePicturesShareOneComposite) {
    FrameCache cache(file);
    cache.setTarget(QSize(32, 24), 1.0);
    const int show = index("Show");
    const int blink = index("Blink");
    const int rest = index("RestPose");
    EXPECT_EQ(cache.key(show, 0, std::nullopt), cache.key(blink, 0, std::nullopt));
    // A mouth the frame has changes the picture; one it lacks does not.
    EXPECT_NE(cache.key(rest, 0, 2), cache.key(rest, 0, std::nullopt));
    EXPECT_EQ(cache.key(show, 0, 2), cache.key(show, 0, std::nullopt));
    EXPECT_NE(cache.key(rest, 0, 2), cache.key(rest, 0, 6)) << "the narrow mouth replaces";

    const QImage shown = cache.frame(show, 0, std::nullopt).image;
    EXPECT_EQ(cache.frame(blink, 0, std::nullopt).image, shown);
    EXPECT_EQ(cache.made(), 1);
    EXPECT_TRUE(cache.key(show, 5, std::nullopt).isEmpty()) << "no such frame";
}

TEST_F(FrameCacheTest, FramesAtTheCharactersSizeAreIndexesThatDrawTheSamePixels) {
    FrameCache cache(file);
    cache.setTarget(QSize(32, 24), 1.0);
    const int rest = index("RestPose");
    // No mouth, one lying on the body, one replacing the body (transparent around it).
    for (const std::optional<int> mouth :
         {std::optional<int>(), std::optional(2), std::optional(6)}) {
        SCOPED_TRACE(mouth.value_or(-1));
        const FrameCache::Frame &frame = cache.frame(rest, 0, mouth);
        EXPECT_EQ(frame.image.format(), QImage::Format_Indexed8);
        EXPECT_EQ(frame.image.sizeInBytes(), 32 * 24);
        EXPECT_EQ(frame.image.convertToFormat(QImage::Format_ARGB32_Premultiplied),
                  composite(rest, mouth));
    }
    // Scaling makes colours the palette lacks: an enlarged frame is kept in ARGB.
    cache.setTarget(QSize(64, 48), 1.0);
    const FrameCache::Frame &large = cache.frame(rest, 0, 6);
    EXPECT_EQ(large.image.format(), QImage::Format_ARGB32_Premultiplied);
    EXPECT_EQ(large.image, composite(rest, 6).scaled(64, 48));
    EXPECT_EQ(large.opaque, QRegion(24, 24, 16, 8));
}

TEST_F(FrameCacheTest, KeepsOnlyTheRecentFramesWithinItsBudget) {
    const qsizetype frameBytes = 32 * 24; // one byte a pixel
    FrameCache cache(file, 2 * frameBytes);
    cache.setTarget(QSize(32, 24), 1.0);
    const int rest = index("RestPose");
    const int wave = index("Wave");
    cache.frame(rest, 0, std::nullopt);
    cache.frame(rest, 0, 2);
    cache.frame(rest, 0, std::nullopt); // used again: the mouth is now the oldest
    cache.frame(wave, 1, std::nullopt);
    EXPECT_EQ(cache.made(), 3);
    cache.frame(rest, 0, std::nullopt);
    EXPECT_EQ(cache.made(), 3) << "the recently used frame was kept";
    cache.frame(rest, 0, 2);
    EXPECT_EQ(cache.made(), 4) << "the least recently used frame made way";
    EXPECT_LE(cache.keptBytes(), 2 * frameBytes);

    // A character enlarged past the whole budget is still drawn.
    cache.setTarget(QSize(128, 96), 1.0);
    const FrameCache::Frame &large = cache.frame(wave, 1, std::nullopt);
    EXPECT_EQ(large.image.size(), QSize(128, 96));
    EXPECT_FALSE(large.opaque.isEmpty());
}

} // namespace
