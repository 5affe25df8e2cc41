// SPDX-License-Identifier: GPL-3.0-or-later
#include "bench/program/LargeCharacter.h"

#include "host/agent/acs/AcsFile.h"
#include "host/agent/acs/AcsWriter.h"
#include "tests/e2e/ChildProcess.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <set>
#include <string>

namespace tw::bench {

using e2e::HarnessError;

namespace {

// Turns an existing character into a large one: it loads the model, replaces its pictures with
// generated ones, gives its frames the new pictures and writes the result. The image list holds
// the body pictures first and the seven mouths after them, and the frames refer to both by index,
// so that order must hold. Animations named by the idling states get entirely new, long frame
// lists, while others keep their frames and change only pictures and mouths. Names are compared in
// upper case, and a failure to read or write becomes a HarnessError.
std::string folded(std::string s) {
    for (char &c : s)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

// Picture n: a body of its own colour and size with stripes that move from one to the next, so
// neighbouring pictures differ everywhere, as the frames of a drawn animation do.
AcsImage picture(int n, int size, std::uint8_t clear) {
    AcsImage image;
    image.width = static_cast<std::uint16_t>(size);
    image.height = static_cast<std::uint16_t>(size);
    image.pixels.assign(std::size_t(size) * std::size_t(size), clear);
    const double cx = size / 2.0;
    // The centre shifts by -4 to 4 pixels and the radii follow cycles of 7 and 5. With the cycle
    // of 9 here, the same outline returns only after 9 * 7 * 5 = 315 pictures.
    const double cy = size / 2.0 + (n % 9) - 4;
    const double rx = size * (0.34 + 0.01 * (n % 7));
    const double ry = size * (0.44 - 0.01 * (n % 5));
    // Lies between 16 and 215, so a stripe, 20 higher, is at most 235 and fits a byte. Picture 10
    // gets 16 + 370 % 200 = 186, with stripes of 206.
    const int body = 16 + (n * 37) % 200;
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) {
            const double dx = (x - cx) / rx;
            const double dy = (y - cy) / ry;
            // Outside the ellipse the pixel keeps the transparent index it was filled with.
            if (dx * dx + dy * dy > 1.0)
                continue;
            // Four rows of every 17 are striped, slanting by one row per three columns. The next
            // picture moves the pattern by three rows.
            const bool stripe = (y + x / 3 + n * 3) % 17 < 4;
            image.pixels[std::size_t(y) * std::size_t(size) + std::size_t(x)] =
                static_cast<std::uint8_t>(stripe ? body + 20 : body);
        }
    return image;
}

AcsImage mouth(int type, std::uint8_t clear) {
    constexpr int Width = 60;
    constexpr int Height = 24;
    AcsImage image;
    image.width = Width;
    image.height = Height;
    image.pixels.assign(std::size_t(Width * Height), clear);
    // Rows within open / 2 of the middle are filled: type 0 gives 3 rows, type 3 gives 4 + 9 = 13.
    // Types 1 and 5 look alike, as do 2 and 6, because of the remainder by 4.
    const int open = type == 0 ? 2 : 4 + 3 * (type % 4);
    for (int y = 0; y < Height; ++y)
        for (int x = 4; x < Width - 4; ++x)
            if (std::abs(y - Height / 2) <= open / 2)
                image.pixels[std::size_t(y * Width + x)] = 1;
    return image;
}

} // namespace

void writeLargeCharacter(const QString &model, const QString &path,
                         const LargeCharacterShape &shape) {
    AcsCharacter c;
    try {
        c = AcsFile::open(model.toStdString())->load();
    } catch (const Failure &failure) {
        throw HarnessError(QStringLiteral("The model character cannot be read: %1")
                               .arg(QString::fromStdString(failure.description())));
    }
    // The model's transparent index is kept and used as background in the new pictures, so they
    // fit the palette that stays in the file.
    const std::uint8_t clear = c.info.transparentIndex;
    c.info.width = static_cast<std::uint16_t>(shape.size);
    c.info.height = static_cast<std::uint16_t>(shape.size);
    c.info.trayIcon.reset();

    c.images.clear();
    for (int n = 0; n < shape.pictures; ++n)
        c.images.push_back(picture(n, shape.size, clear));
    // Equals the number of body pictures, so with the default 480 the mouths are images 480 to
    // 486.
    const auto firstMouth = static_cast<std::uint32_t>(c.images.size());
    for (int type = 0; type < 7; ++type)
        c.images.push_back(mouth(type, clear));

    // A set, because several idling levels may name the same animation.
    std::set<std::string> idles;
    for (const AcsState &state : c.info.states)
        if (folded(state.name).starts_with("IDLINGLEVEL"))
            for (const std::string &name : state.animations)
                idles.insert(folded(name));

    int next = 0;
    // The counter runs on across all animations, so successive frames take successive pictures and
    // wrap to 0 after the last. shape.pictures must be above 0 for the remainder.
    const auto nextPicture = [&] {
        return AcsFrameImage{static_cast<std::uint32_t>(next++ % shape.pictures), 0, 0};
    };
    int idleCount = 0;
    for (AcsAnimation &animation : c.animations) {
        if (idles.contains(folded(animation.name))) {
            // Long idles: every other one leaves by its exit branches to its last frames, the
            // others have no way out but to play on.
            const bool exits = idleCount++ % 2 == 0;
            // With 60 frames this is 55: frames 0 to 54 exit to frame 55, and the last five have
            // -1, no exit. Animations without exits have -1 throughout. idleFrames must exceed 5
            // for any frame to get an exit.
            const int wayBack = shape.idleFrames - 5;
            animation.transition = exits ? AcsTransition::ExitBranches : AcsTransition::None;
            animation.returnAnimation.clear();
            animation.frames.assign(std::size_t(shape.idleFrames), AcsFrame{});
            for (int i = 0; i < shape.idleFrames; ++i) {
                AcsFrame &frame = animation.frames[std::size_t(i)];
                frame.images = {nextPicture()};
                frame.duration = static_cast<std::uint16_t>(shape.idleFrameCs);
                frame.exitFrame = static_cast<std::int16_t>(exits && i < wayBack ? wayBack : -1);
            }
            continue;
        }
        for (AcsFrame &frame : animation.frames) {
            // A frame that shows nothing in the model stays empty and does not use up a picture.
            if (frame.images.empty())
                continue;
            frame.images = {nextPicture()};
            for (AcsMouthOverlay &overlay : frame.mouths) {
                // The remainder keeps the index within the seven mouths: type 3 becomes image 483
                // by default.
                overlay.image = static_cast<std::uint16_t>(firstMouth + overlay.type % 7);
                // Half the mouth's width of 60 is taken off to centre it. At size 250 the mouth is
                // placed at x 95, y 150.
                overlay.x = static_cast<std::int16_t>(shape.size / 2 - 30);
                overlay.y = static_cast<std::int16_t>(shape.size * 6 / 10);
                overlay.region.reset();
            }
        }
    }
    try {
        AcsWriter::writeFile(c, path.toStdString());
    } catch (const Failure &failure) {
        throw HarnessError(QStringLiteral("The large character cannot be written: %1")
                               .arg(QString::fromStdString(failure.description())));
    }
}

} // namespace tw::bench
