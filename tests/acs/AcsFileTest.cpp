// SPDX-License-Identifier: GPL-3.0-or-later
#include "host/agent/acs/AcsFile.h"
#include "AcsSamples.h"
#include "host/agent/acs/AcsText.h"
#include "host/agent/acs/AcsWriter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sys/stat.h>

using namespace tw;

namespace {

using Bytes = std::vector<std::uint8_t>;

std::uint32_t u32At(const Bytes &b, std::size_t at) {
    return std::uint32_t(b.at(at)) | std::uint32_t(b.at(at + 1)) << 8 |
           std::uint32_t(b.at(at + 2)) << 16 | std::uint32_t(b.at(at + 3)) << 24;
}

void putU32(Bytes &b, std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i)
        b.at(at + std::size_t(i)) = std::uint8_t(v >> (8 * i));
}

// Offsets of the blocks the header points at.
std::uint32_t infoOffset(const Bytes &b) {
    return u32At(b, 4);
}
std::uint32_t animationIndexOffset(const Bytes &b) {
    return u32At(b, 12);
}
std::uint32_t imageIndexOffset(const Bytes &b) {
    return u32At(b, 20);
}
std::uint32_t audioIndexOffset(const Bytes &b) {
    return u32At(b, 28);
}
std::uint32_t imageOffset(const Bytes &b, std::size_t i) {
    return u32At(b, imageIndexOffset(b) + 4 + 12 * i);
}

Bytes sampleBytes(const AcsSamples::Options &options = {}, bool compress = true) {
    return AcsWriter::write(AcsSamples::character(options), {compress});
}

// Opens and fully checks; gives the failure's description, or "" when the file is fine.
std::string problemOf(const Bytes &bytes) {
    try {
        AcsFile::fromBytes(bytes, "bad.acs")->verify();
        return "";
    } catch (const AcsFailure &e) {
        EXPECT_EQ(e.number(), FailureNumber::CharacterLoadFailed);
        EXPECT_EQ(e.file(), "bad.acs");
        return e.description();
    }
}

const std::uint8_t Red = 1, Green = 2, Blue = 3, Clear = 0;

// A 4x3 character for drawing tests: palette 1 red, 2 green, 3 blue; 0 transparent.
AcsCharacter drawingCharacter() {
    AcsCharacter c;
    c.info.width = 4;
    c.info.height = 3;
    c.info.transparentIndex = Clear;
    c.info.palette = {{9, 9, 9}, {255, 0, 0}, {0, 255, 0}, {0, 0, 255}};
    c.info.localized = {{0x0409, "Draw", "", ""}};
    using AcsSamples::image;
    c.images.push_back(image(2, 1, [](int, int) { return Red; })); // 0: A
    c.images.push_back(image(4, 3, [](int x, int y) {              // 1: B, two holes
        return (x == 0 && y == 0) || (x == 3 && y == 2) ? Clear : Green;
    }));
    c.images.push_back(image(3, 3, [](int, int) { return Blue; }));                // 2: C
    c.images.push_back(image(6, 5, [](int x, int) { return x == 1 ? 7 : Blue; })); // 3: big
    c.images.push_back(image(1, 1, [](int, int) { return Blue; }));                // 4: mouth
    AcsAnimation a{"Layers", AcsTransition::None, "", {}};
    AcsFrame f;
    f.images = {{0, 1, 1}, {1, 0, 0}, {2, 2, 1}}; // A on top, C at the bottom, C clipped
    AcsMouthOverlay replace{5, true, 4, 0, 2, 0, 0, std::nullopt};
    AcsMouthOverlay over{6, false, 4, 0, 2, 0, 0, std::nullopt};
    f.mouths = {replace, over};
    a.frames.push_back(f);
    f.images = {{3, -1, -1}}; // larger than the frame, from outside its corner
    f.mouths.clear();
    a.frames.push_back(f);
    c.animations.push_back(a);
    return c;
}

std::string pixelAt(const AcsRgbaImage &img, int x, int y) {
    const std::size_t at = (std::size_t(y) * std::size_t(img.width) + std::size_t(x)) * 4;
    const auto *p = &img.pixels[at];
    if (p[3] == 0)
        return p[0] || p[1] || p[2] ? "bad" : ".";
    if (p[3] != 255)
        return "bad";
    if (p[0] == 255 && !p[1] && !p[2])
        return "R";
    if (!p[0] && p[1] == 255 && !p[2])
        return "G";
    if (!p[0] && !p[1] && p[2] == 255)
        return "B";
    if (!p[0] && !p[1] && !p[2])
        return "K";
    return "?";
}

std::string picture(const AcsRgbaImage &img) {
    std::string out;
    for (int y = 0; y < img.height; ++y) {
        for (int x = 0; x < img.width; ++x)
            out += pixelAt(img, x, y);
        out += y + 1 < img.height ? "|" : "";
    }
    return out;
}

} // namespace

TEST(AcsFile, WriteReadWriteGivesTheSameModelAndBytes) {
    struct Variant {
        const char *name;
        AcsSamples::Options options;
        bool compress;
    };
    const std::vector<Variant> variants{
        {"everything, compressed", {}, true},
        {"everything, raw", {}, false},
        {"no voice extra, no tray icon", {true, false, true, false, 256}, true},
        {"no voice, no balloon, 128 colours", {false, false, false, true, 128}, true},
        {"empty palette", {true, true, false, false, 0}, false},
    };
    for (const Variant &v : variants) {
        SCOPED_TRACE(v.name);
        const AcsCharacter original = AcsSamples::character(v.options);
        const Bytes first = AcsWriter::write(original, {v.compress});
        const auto file = AcsFile::fromBytes(first, "sample.acs");
        EXPECT_NO_THROW(file->verify());
        const AcsCharacter read = file->load();
        EXPECT_EQ(read, original);
        EXPECT_EQ(read.info, original.info);
        EXPECT_EQ(read.animations, original.animations);
        EXPECT_EQ(AcsWriter::write(read, {v.compress}), first);
    }
}

TEST(AcsFile, WritesTheLayoutCharacterFilesUse) {
    const Bytes bytes = sampleBytes();
    // The character information runs to the end of the file, with the names at its end.
    EXPECT_EQ(u32At(bytes, 4) + u32At(bytes, 8), bytes.size());
    const std::uint32_t info = infoOffset(bytes);
    EXPECT_EQ(u32At(bytes, info + 4) + u32At(bytes, info + 8), bytes.size());
    EXPECT_EQ(u32At(bytes, 0), 0xABCDABC3u);
    EXPECT_EQ(u32At(bytes, info), 0x00020001u); // version 2.1
    // Record names are the upper-case copies; the index keeps the display spelling.
    const std::string upper{'G', 0, 'E', 0, 'T', 0, 'A', 0};
    EXPECT_NE(std::string(bytes.begin(), bytes.end()).find(upper), std::string::npos);
}

TEST(AcsFile, RegionsCoverExactlyTheOpaquePixels) {
    const AcsCharacter c = AcsSamples::character();
    for (bool compress : {true, false}) {
        const auto file = AcsFile::fromBytes(AcsWriter::write(c, {compress}), "sample.acs");
        for (std::size_t i = 0; i < c.images.size(); ++i) {
            SCOPED_TRACE(i);
            const auto region = file->region(i);
            const AcsImage &img = c.images[i];
            ASSERT_EQ(region.has_value(), img.present);
            if (!region)
                continue;
            AcsRect bound{img.width, img.height, 0, 0};
            for (int y = 0; y < img.height; ++y)
                for (int x = 0; x < img.width; ++x) {
                    const bool opaque = img.pixels[std::size_t(y * img.width + x)] != 10;
                    EXPECT_EQ(region->contains(x, y), opaque) << x << "," << y;
                    if (opaque)
                        bound = {std::min(bound.left, x), std::min(bound.top, y),
                                 std::max(bound.right, x + 1), std::max(bound.bottom, y + 1)};
                }
            EXPECT_EQ(region->bound, bound);
        }
    }
}

TEST(AcsFile, RegionBandsMergeRowsWithTheSameRuns) {
    const AcsImage img = AcsSamples::image(
        5, 4, [](int x, int y) { return y < 2 ? (x == 1 || x == 3 ? 0 : 9) : (y == 2 ? 9 : 0); });
    const AcsRegion region = AcsRegion::fromPixels(5, 4, img.pixels, 0);
    const std::vector<AcsRect> expected{{0, 0, 1, 2}, {2, 0, 3, 2}, {4, 0, 5, 2}, {0, 2, 5, 3}};
    EXPECT_EQ(region.rects, expected);
    EXPECT_EQ(region.bound, (AcsRect{0, 0, 5, 3}));
    EXPECT_EQ(AcsRegion::parse(region.serialize()), region);
}

TEST(AcsFile, ComposesLastImageAtTheBottomWithTransparencyAndClipping) {
    const auto file = AcsFile::fromBytes(AcsWriter::write(drawingCharacter()), "draw.acs");
    const AcsAnimation &a = file->animation("layers");
    EXPECT_EQ(picture(file->composeFrame(a, 0)), ".GGG|GRRG|GGGB");
    // Larger than the frame and starting outside it; index 7 is past the palette: black.
    EXPECT_EQ(picture(file->composeFrame(a, 1)), "KBBB|KBBB|KBBB");
    // A replacing mouth takes the top image's place; another is drawn above it.
    EXPECT_EQ(picture(file->composeFrame(a, 0, AcsMouth::Medium)), ".GGG|GGGG|BGGB");
    EXPECT_EQ(picture(file->composeFrame(a, 0, AcsMouth::Narrow)), ".GGG|GRRG|BGGB");
    EXPECT_EQ(picture(file->composeFrame(a, 0, AcsMouth::Closed)), ".GGG|GRRG|GGGB");
    // The caller's buffer is reused and fully redrawn.
    AcsRgbaImage buffer = file->composeFrame(a, 1);
    file->composeFrame(a, 0, std::nullopt, buffer);
    EXPECT_EQ(picture(buffer), ".GGG|GRRG|GGGB");
    EXPECT_THROW(file->composeFrame(a, 2), AcsFailure);
}

TEST(AcsFile, LooksUpNamesIgnoringCaseAndListsThemInFileOrder) {
    AcsCharacter c = AcsSamples::character();
    c.animations.push_back({"\xC3\x89moi", AcsTransition::None, "", {}}); // Émoi
    const auto file = AcsFile::fromBytes(AcsWriter::write(c), "sample.acs");
    std::vector<std::string> names;
    for (const AcsAnimation &a : file->animations())
        names.push_back(a.name);
    EXPECT_EQ(names, (std::vector<std::string>{"Show", "RestPose", "GetAttention", "Hide",
                                               "Big Picture", "\xC3\x89moi"}));
    for (const char *spelling : {"GetAttention", "getattention", "GETATTENTION", "gEtAtTeNtIoN"})
        EXPECT_EQ(file->findAnimation(spelling), &file->animations()[2]) << spelling;
    EXPECT_EQ(file->findAnimation("big picture"), &file->animations()[4]);
    EXPECT_EQ(file->findAnimation("\xC3\xA9MOI"), &file->animations()[5]); // éMOI
    EXPECT_EQ(file->findAnimation("Get Attention"), nullptr);
    EXPECT_EQ(file->findAnimation(""), nullptr);
    ASSERT_NE(file->findState("Showing"), nullptr);
    EXPECT_EQ(file->findState("showing")->animations, std::vector<std::string>{"SHOW"});
    EXPECT_EQ(file->findState("Hearing"), nullptr);
    try {
        file->animation("Dance");
        ADD_FAILURE() << "no failure";
    } catch (const Failure &e) {
        EXPECT_EQ(e.number(), FailureNumber::AnimationNotFound);
        EXPECT_NE(e.description().find("\"Dance\""), std::string::npos);
    }
}

TEST(AcsFile, ChoosesTheUsersLanguageThenEnglishThenTheFirst) {
    AcsCharacterInfo info;
    info.localized = {{0x0407, "de", "", ""},
                      {0x0409, "en", "", ""},
                      {0x0809, "en-gb", "", ""},
                      {0x040C, "fr", "", ""}};
    struct Case {
        std::uint16_t language;
        const char *expected;
    };
    for (const Case &c : std::vector<Case>{{0x0407, "de"},
                                           {0x0807, "de"}, // Swiss German: same language
                                           {0x0809, "en-gb"},
                                           {0x0C09, "en"}, // Australian: first English entry
                                           {0x040C, "fr"},
                                           {0x0411, "en"}}) // Japanese: English
        EXPECT_EQ(info.localizedFor(c.language)->name, c.expected) << std::hex << c.language;
    info.localized = {{0x0407, "de", "", ""}, {0x040C, "fr", "", ""}};
    EXPECT_EQ(info.localizedFor(0x0411)->name, "de");
    info.localized.clear();
    EXPECT_EQ(info.localizedFor(0x0409), nullptr);

    EXPECT_EQ(AcsText::languageOfLocale("de_DE.UTF-8"), 0x0407);
    EXPECT_EQ(AcsText::languageOfLocale("en_GB.UTF-8@euro"), 0x0809);
    EXPECT_EQ(AcsText::languageOfLocale("pt_BR"), 0x0416);
    EXPECT_EQ(AcsText::languageOfLocale("pt_PT.UTF-8"), 0x0816);
    EXPECT_EQ(AcsText::languageOfLocale("C"), 0);

    const auto file = AcsFile::fromBytes(sampleBytes(), "sample.acs");
    ::setenv("LC_ALL", "de_AT.UTF-8", 1);
    EXPECT_EQ(file->localized()->name, "Probe");
    ::setenv("LC_ALL", "fr_CA.UTF-8", 1);
    EXPECT_EQ(file->localized()->name, "\xC3\x89"
                                       "chantillon");
    ::setenv("LC_ALL", "ja_JP.UTF-8", 1);
    EXPECT_EQ(file->localized()->name, "Sample");
    ::unsetenv("LC_ALL");
}

TEST(AcsFile, OpensWithoutDecodingAndDecodesOnFirstUse) {
    Bytes bytes = sampleBytes();
    // Image 0's pixels are a corrupt stream: a back-reference before anything was decoded.
    const std::uint32_t at = imageOffset(bytes, 0);
    bytes.at(at + 10 + 1) = 0x01; // a match in the first class, distance 1 ...
    bytes.at(at + 10 + 2) = 0x00; // ... of the shortest length
    const auto file = AcsFile::fromBytes(bytes, "lazy.acs");
    EXPECT_EQ(file->imageCount(), 6u);
    const std::shared_ptr<const AcsImage> detail = file->image(1);
    EXPECT_EQ(file->image(1), detail); // kept after the first decode
    EXPECT_EQ(detail->width, 4);
    EXPECT_FALSE(file->image(2)->present);
    EXPECT_EQ(file->problems(), std::vector<AcsProblem>{});
    // The damaged image is found when first decoded, and drawn empty.
    EXPECT_FALSE(file->image(0)->present);
    const std::vector<AcsProblem> problems = file->problems();
    ASSERT_EQ(problems.size(), 1u);
    EXPECT_NE(problems[0].reason.find("image 0"), std::string::npos) << problems[0].reason;
    EXPECT_NE(problems[0].reason.find("refers 1 bytes back"), std::string::npos);
    EXPECT_EQ(problems[0].consequence, "it is drawn empty");
}

// Decoded images are kept up to a budget, the least recently used making way, so drawing every
// frame of a large character does not hold all its pictures; one dropped decodes again alike.
TEST(AcsFile, DecodedImagesStayWithinTheirBudget) {
    const auto file = AcsFile::fromBytes(sampleBytes(), "budget.acs");
    std::vector<std::vector<std::uint8_t>> first;
    for (std::size_t i = 0; i < file->imageCount(); ++i)
        first.push_back(file->image(i)->pixels);
    std::size_t all = file->keptImageBytes();
    ASSERT_GT(all, 40u);

    file->setImageBudget(40);
    EXPECT_LE(file->keptImageBytes(), 40u);
    std::size_t largest = 0;
    for (int round = 0; round < 3; ++round)
        for (std::size_t i = 0; i < file->imageCount(); ++i) {
            const std::shared_ptr<const AcsImage> image = file->image(i);
            largest = std::max(largest, image->pixels.size());
            EXPECT_EQ(image->pixels, first[i]) << "image " << i;
            EXPECT_LE(file->keptImageBytes(), std::max<std::size_t>(40, largest));
        }
    // The one used last is the one kept.
    const std::shared_ptr<const AcsImage> last = file->image(file->imageCount() - 1);
    EXPECT_EQ(file->image(file->imageCount() - 1), last);
}

TEST(AcsFile, ReportsEachKindOfBadFile) {
    const Bytes good = sampleBytes({false, false, false, false, 256});
    ASSERT_EQ(problemOf(good), "");
    struct Case {
        const char *name;
        std::function<void(Bytes &)> damage;
        const char *message;
    };
    const std::uint32_t info = infoOffset(good);
    const std::vector<Case> cases{
        {"empty", [](Bytes &b) { b.clear(); }, "too short to be a character file"},
        {"three bytes", [](Bytes &b) { b.resize(3); }, "too short"},
        {"Agent 1.5 OLE file",
         [](Bytes &b) {
             b = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};
             b.resize(4096);
         },
         "Microsoft Agent 1.5 character (an OLE compound file)"},
        {"web character", [](Bytes &b) { putU32(b, 0, 0xABCDABC4); }, "web character file (.acf)"},
        {"something else", [](Bytes &b) { putU32(b, 0, 0x464C457F); },
         "not a Microsoft Agent character file (it starts with 7F 45 4C 46)"},
        {"header cut", [](Bytes &b) { b.resize(20); }, "ends inside its header"},
        {"scrambled version", [&](Bytes &b) { putU32(b, info, 0x3456789A); }, "scrambled"},
        {"scrambled flags", [&](Bytes &b) { b.at(info + 33) |= 0x01; }, "flags 0x00"},
        {"no frame size", [&](Bytes &b) { b.at(info + 28) = 0, b.at(info + 29) = 0; },
         "frame size 0x16"},
        {"huge animation count", [](Bytes &b) { putU32(b, animationIndexOffset(b), 0xFFFFFFFF); },
         "animation index claims 4294967295 animations"},
        {"huge palette", [&](Bytes &b) { putU32(b, info + 41, 0xFFFFFFF0); },
         "claims 4294967280 palette colours"},
        {"huge frame count", [](Bytes &b) { b.at(55) = 0xFF, b.at(56) = 0xFF; },
         "animation \"Show\" claims 65535 frames"},
        {"huge image count", [](Bytes &b) { putU32(b, imageIndexOffset(b), 0x10000000); },
         "image index claims 268435456 entries"},
        {"huge sound count", [](Bytes &b) { putU32(b, audioIndexOffset(b), 0x7FFFFFFF); },
         "sound index claims"},
        {"info past the end", [](Bytes &b) { putU32(b, 4, 0xFFFFFF00); },
         "character information (offset 4294967040"},
        {"animation record past the end",
         [](Bytes &b) { putU32(b, animationIndexOffset(b) + 4 + 14, 0x7FFFFFFF); },
         "animation \"Show\" (offset 2147483647"},
        {"image past the end",
         [](Bytes &b) { putU32(b, imageIndexOffset(b) + 4 + 12, 0xFFFFFFF0); },
         "places image 1 (offset 4294967280"},
        {"sound past the end", [](Bytes &b) { putU32(b, audioIndexOffset(b) + 8, 0x7FFFFFFF); },
         "places sound 0"},
        {"unterminated name", [](Bytes &b) { b.at(animationIndexOffset(b) + 4 + 4 + 8) = 'x'; },
         "without its terminating zero"},
        {"text longer than its block",
         [](Bytes &b) { putU32(b, animationIndexOffset(b) + 4, 0x40000000); },
         "has a text of 1073741824 characters"},
        {"image stream ends early",
         [](Bytes &b) {
             const std::uint32_t at = imageOffset(b, 0) + 10;
             std::fill(b.begin() + at + 1, b.begin() + at + 8, 0xFF);
         },
         "image 0: compressed data ends after 0 of 64 bytes"},
        {"image stream bad length",
         [](Bytes &b) {
             const std::uint32_t at = imageOffset(b, 0) + 10;
             b.at(at + 1) = 0xFD, b.at(at + 2) = 0xFF; // 1,0, 6 ones, then twelve length ones
             b.at(at + 3) = 0xFF;
         },
         "longer than the format allows"},
        {"image size beyond its stream",
         [](Bytes &b) { b.at(imageOffset(b, 0) + 1) = 0xFF, b.at(imageOffset(b, 0) + 2) = 0xFF; },
         "image 0: compressed data of"},
        {"unknown compression flag", [](Bytes &b) { b.at(imageOffset(b, 0) + 5) = 7; },
         "unknown compression flag 7"},
        {"region not region data",
         [](Bytes &b) {
             b = sampleBytes({false, false, false, false, 256}, false);
             const std::uint32_t at = imageOffset(b, 1);
             const std::uint32_t data = u32At(b, at + 6);
             putU32(b, at + 10 + data + 8, 0x99); // the raw region's header size
         },
         "region data has an unknown header"},
        {"sound not WAVE", [](Bytes &b) { b.at(u32At(b, audioIndexOffset(b) + 4)) = 'X'; },
         "sound 0 is not a RIFF WAVE file"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Bytes bytes = good;
        c.damage(bytes);
        const std::string problem = problemOf(bytes);
        EXPECT_NE(problem.find("The character file bad.acs cannot be used: "), std::string::npos)
            << problem;
        EXPECT_NE(problem.find(c.message), std::string::npos) << problem;
    }
}

TEST(AcsFile, EveryTruncationFailsCleanly) {
    const Bytes good = sampleBytes();
    for (std::size_t size = 0; size < good.size(); ++size) {
        const std::string problem =
            problemOf(Bytes(good.begin(), good.begin() + std::ptrdiff_t(size)));
        ASSERT_NE(problem, "") << "cut at " << size;
        ASSERT_NE(problem.find("bad.acs"), std::string::npos) << problem;
    }
}

TEST(AcsFile, ChecksReferencesBetweenParts) {
    struct Case {
        const char *name;
        std::function<void(AcsCharacter &)> change;
        const char *message;
    };
    const std::vector<Case> cases{
        {"frame image", [](AcsCharacter &c) { c.animations[0].frames[0].images[0].image = 99; },
         "frame 0 of the animation \"Show\" uses image 99, but the file has 6"},
        {"mouth image", [](AcsCharacter &c) { c.animations[1].frames[0].mouths[3].image = 6; },
         "mouth overlay with image 6"},
        {"sound", [](AcsCharacter &c) { c.animations[0].frames[1].sound = 1; }, "plays sound 1"},
        {"branch", [](AcsCharacter &c) { c.animations[2].frames[1].branches[2].frame = 4; },
         "branches to frame 4, but the animation has 4"},
        {"exit", [](AcsCharacter &c) { c.animations[2].frames[0].exitFrame = 9; },
         "exits to frame 9"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        AcsCharacter character = AcsSamples::character();
        c.change(character);
        const std::string problem = problemOf(AcsWriter::write(character));
        EXPECT_NE(problem.find(c.message), std::string::npos) << problem;
    }
}

TEST(AcsFile, OpensFilesFromDiskAndNamesMissingOnes) {
    const auto dir =
        std::filesystem::temp_directory_path() / ("acs-test-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    const std::string path = (dir / "sample.acs").string();
    AcsWriter::writeFile(AcsSamples::character(), path);
    const auto file = AcsFile::open(path);
    EXPECT_EQ(file->fileSize(), std::filesystem::file_size(path));
    EXPECT_EQ(file->load(), AcsSamples::character());
    try {
        AcsFile::open((dir / "missing.acs").string());
        ADD_FAILURE() << "no failure";
    } catch (const AcsFailure &e) {
        EXPECT_NE(e.description().find("missing.acs cannot be used: it does not exist"),
                  std::string::npos)
            << e.description();
    }
    EXPECT_THROW(AcsFile::open(dir.string()), AcsFailure);
    // A pipe would hold the open for ever; it is refused at once.
    const std::string pipe = (dir / "pipe.acs").string();
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    try {
        AcsFile::open(pipe);
        ADD_FAILURE() << "no failure";
    } catch (const AcsFailure &e) {
        EXPECT_NE(e.description().find("not a regular file"), std::string::npos) << e.description();
    }
    std::filesystem::remove_all(dir);
}

TEST(AcsFile, TrayIconRoundTripsThroughItsBitmaps) {
    std::vector<std::uint8_t> rgba;
    for (int i = 0; i < 20 * 18; ++i) {
        const bool clear = i % 7 == 0;
        rgba.insert(rgba.end(), {std::uint8_t(clear ? 0 : (i % 3) * 100),
                                 std::uint8_t(clear ? 0 : 50), 0, std::uint8_t(clear ? 0 : 255)});
    }
    const AcsRgbaImage back = AcsTrayIcon::fromRgba(20, 18, rgba).toRgba();
    EXPECT_EQ(back.width, 20);
    EXPECT_EQ(back.height, 18);
    EXPECT_EQ(back.pixels, rgba);
}

// What real characters carry and the original platform loaded: the file opens and draws; the
// damaged image is drawn empty and the sound no library decodes is silent, both reported.
TEST(AcsFile, LoadsWhatTheOriginalPlatformLoaded) {
    const auto file = AcsFile::fromBytes(AcsSamples::toleratedCharacterBytes(), "real.acs");
    std::vector<std::string> told;
    file->setProblemHandler([&](const AcsProblem &p) { told.push_back(p.text()); });

    // The stream that decodes long: its declared rows, the bottom three of the four stored.
    const AcsImage &cut = *file->image(1);
    ASSERT_TRUE(cut.present);
    EXPECT_EQ(cut.width, 4);
    EXPECT_EQ(cut.height, 3);
    EXPECT_EQ(cut.pixels, AcsSamples::image(4, 3, [](int x, int y) {
                              return (x + y + 1) % 2 ? 200 : 10;
                          }).pixels);
    EXPECT_EQ(file->animations()[0].frames[1].sound, -2);
    EXPECT_EQ(file->sound(1).sampleRate, 22050);
    EXPECT_GT(file->sound(1).frameCount(), 20000);
    EXPECT_TRUE(told.empty());

    // Image 1 over the damaged image 0: only image 1 is drawn.
    const AcsRgbaImage frame = file->composeFrame(file->animations()[0], 0);
    const auto alpha = [&](int x, int y) {
        return frame.pixels[std::size_t(y * frame.width + x) * 4 + 3];
    };
    EXPECT_EQ(alpha(2, 2), 255); // image 1 at (2, 2): its row 0 is the stored row 1
    EXPECT_EQ(alpha(3, 2), 0);   // its transparent pixel beside
    EXPECT_EQ(alpha(6, 6), 0);   // where image 0 would be

    const std::vector<AcsProblem> problems = file->check();
    ASSERT_EQ(problems.size(), 2u);
    EXPECT_EQ(problems[0].text().substr(0, 9), "image 0: ");
    EXPECT_NE(problems[0].text().find("refers 1 bytes back"), std::string::npos);
    EXPECT_EQ(problems[0].consequence, "it is drawn empty");
    EXPECT_EQ(problems[1].text(), "sound 2 uses the Lernout & Hauspie CELP codec, which no "
                                  "installed library decodes; it stays silent");
    EXPECT_TRUE(file->sound(2).samples.empty());
    // Each told once, however often met.
    file->image(0);
    file->check();
    EXPECT_EQ(told.size(), 2u);
    EXPECT_EQ(told[1], problems[1].text());
    // A file this project writes must be whole.
    EXPECT_NE(problemOf(AcsSamples::toleratedCharacterBytes()).find("image 0: "),
              std::string::npos);
}

// Any negative sound index is no sound; references past the parts stay errors when opening.
TEST(AcsFile, NegativeSoundIndexesAreNoSound) {
    for (std::int16_t sound : {-1, -2, -7, -32768}) {
        AcsCharacter c = AcsSamples::character();
        c.animations[0].frames[1].sound = sound;
        const auto file = AcsFile::fromBytes(AcsWriter::write(c), "negative.acs");
        EXPECT_EQ(file->animations()[0].frames[1].sound, sound);
        EXPECT_EQ(file->check(), std::vector<AcsProblem>{});
    }
    AcsCharacter c = AcsSamples::character();
    c.animations[0].frames[1].sound = 1;
    try {
        AcsFile::fromBytes(AcsWriter::write(c), "past.acs");
        ADD_FAILURE() << "opened";
    } catch (const AcsFailure &e) {
        EXPECT_NE(e.reason().find("plays sound 1, but the file has 1"), std::string::npos);
    }
}
