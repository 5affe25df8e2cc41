// SPDX-License-Identifier: GPL-3.0-or-later
// The shipped characters' source folders, as charbuild wrote them: every animation the
// assistant plays and the whole standard set, speaking frames with all seven mouths, smooth
// gestures, sound loops and returns, and pictures that keep to the one palette.

#include <QDir>
#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>

#include "ShippedCharacterNames.h"

#include <gtest/gtest.h>

#include <set>

namespace {

using namespace tw::shipped;

// Checks the characters before packing, using just character.json and the pictures it lists. The
// fixture loads the description and indexes its animations by upper-case name, then each test
// walks the JSON for one kind of rule: required names, ways out of an animation, index ranges or
// picture format. A missing key reads as a Qt default such as 0 or an empty array, so the explicit
// defaults given to toInt decide how an absent value is judged. The last test stands outside the
// fixture because it needs both characters at once.
QString sourceFolder(const QString &character) {
    return QDir(QStringLiteral(CHARACTER_SOURCES)).filePath(character);
}

// A file that cannot be opened, broken JSON and a top level that is not an object all come back as
// an empty object, which callers must test for before they read on.
QJsonObject loadDescription(const QString &character) {
    QFile file(QDir(sourceFolder(character)).filePath(QStringLiteral("character.json")));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QJsonDocument::fromJson(file.readAll()).object();
}

class CharacterSourceTest : public testing::TestWithParam<const char *> {
protected:
    void SetUp() override {
        m_json = loadDescription(QLatin1String(GetParam()));
        ASSERT_FALSE(m_json.isEmpty()) << "no character.json for " << GetParam();
        for (const QJsonValue &v : m_json[QStringLiteral("animations")].toArray()) {
            const QJsonObject a = v.toObject();
            // Upper-case keys make every lookup ignore case. Two names that differ only in case
            // would share one entry, the later one winning.
            m_animations.insert(a[QStringLiteral("name")].toString().toUpper(), a);
        }
    }

    // An unknown name gives an empty object, and frames() then gives an empty array, so a missing
    // animation shows up in the tests as one with no frames.
    QJsonObject animation(const QString &name) const { return m_animations.value(name.toUpper()); }
    QJsonArray frames(const QString &name) const {
        return animation(name)[QStringLiteral("frames")].toArray();
    }

    QJsonObject m_json;
    QHash<QString, QJsonObject> m_animations;
};

TEST_P(CharacterSourceTest, HasEveryAnimationTheAssistantPlaysAndTheStandardSet) {
    for (const QString &name : PlayedByAssistant + StandardSet)
        EXPECT_TRUE(m_animations.contains(name.toUpper())) << name.toStdString();
    EXPECT_TRUE(m_json[QStringLiteral("standardAnimationSet")].toBool());
}

TEST_P(CharacterSourceTest, StatesNameTheStandardAnimations) {
    QHash<QString, QSet<QString>> states;
    for (const QJsonValue &v : m_json[QStringLiteral("states")].toArray()) {
        QSet<QString> names;
        for (const QJsonValue &n : v[QStringLiteral("animations")].toArray()) {
            names.insert(n.toString().toUpper());
            // This covers every state in the file, including those that RequiredStates does not
            // list.
            EXPECT_TRUE(m_animations.contains(n.toString().toUpper()))
                << n.toString().toStdString();
        }
        // State names keep their case, unlike animation names, so they must match RequiredStates
        // exactly.
        states.insert(v[QStringLiteral("name")].toString(), names);
    }
    for (const RequiredState &required : RequiredStates) {
        ASSERT_TRUE(states.contains(QLatin1String(required.state))) << required.state;
        for (const QString &name : required.animations)
            EXPECT_TRUE(states[QLatin1String(required.state)].contains(name.toUpper()))
                << required.state << " lacks " << name.toStdString();
    }
}

TEST_P(CharacterSourceTest, SpeakingFramesCarryAllSevenMouths) {
    for (const QString &name : SpokenAfter + SpeakingWithReturn) {
        const QJsonArray f = frames(name);
        ASSERT_FALSE(f.isEmpty()) << name.toStdString();
        std::set<int> types;
        // Speech is checked on the last frame alone, as in the test of the packed file.
        for (const QJsonValue &m : f.last()[QStringLiteral("mouths")].toArray())
            types.insert(m[QStringLiteral("type")].toInt());
        EXPECT_EQ(types, (std::set<int>{0, 1, 2, 3, 4, 5, 6})) << name.toStdString();
    }
}

TEST_P(CharacterSourceTest, SpeakingAnimationsFindTheirWayBack) {
    for (const QString &name : SpeakingWithReturn) {
        const QJsonObject a = animation(name);
        // The default of 2 is neither accepted value, so an animation without the key fails the
        // assertion below instead of passing for type 0.
        const int transition = a[QStringLiteral("transition")].toInt(2);
        // Type 0 goes back by playing another animation, which must exist. Type 1 goes back
        // through exit branches in its own frames.
        if (transition == 0) {
            const QString back = a[QStringLiteral("return")].toString();
            EXPECT_TRUE(m_animations.contains(back.toUpper()))
                << name.toStdString() << " returns with missing " << back.toStdString();
        } else {
            ASSERT_EQ(transition, 1) << name.toStdString();
            bool exits = false;
            // Frame 0 is a valid exit target, so absence has to read as -1. One frame with an exit
            // is enough.
            for (const QJsonValue &f : a[QStringLiteral("frames")].toArray())
                exits = exits || f[QStringLiteral("exit")].toInt(-1) >= 0;
            EXPECT_TRUE(exits) << name.toStdString() << " has no exit branches";
        }
    }
}

TEST_P(CharacterSourceTest, GesturesAreSmooth) {
    for (const QString &name : Gestures)
        EXPECT_GE(frames(name).size(), 8) << name.toStdString();
}

TEST_P(CharacterSourceTest, IdlesBlinkAtRandomAndLevelThreeSleepsUntilStopped) {
    bool randomBlink = false;
    for (const char *idle : {"Idle1_1", "Idle1_2", "Idle1_3"})
        for (const QJsonValue &f : frames(QLatin1String(idle)))
            for (const QJsonValue &b : f[QStringLiteral("branches")].toArray())
                randomBlink = randomBlink || b[QStringLiteral("probability")].toInt() < 100;
    EXPECT_TRUE(randomBlink);

    for (const char *idle : {"Idle3_1", "Idle3_2"}) {
        const QJsonObject a = animation(QLatin1String(idle));
        EXPECT_EQ(a[QStringLiteral("transition")].toInt(), 1) << idle;
        bool loops = false, exits = false;
        const QJsonArray f = a[QStringLiteral("frames")].toArray();
        for (int i = 0; i < f.size(); ++i) {
            // A loop is a certain branch to an earlier frame: at frame 5, a branch of 100 to frame
            // 2 counts, one of 90 does not. Without it the animation would not be sure to go round
            // until it is stopped.
            for (const QJsonValue &b : f[i][QStringLiteral("branches")].toArray())
                loops = loops || (b[QStringLiteral("probability")].toInt() == 100 &&
                                  b[QStringLiteral("frame")].toInt() < i);
            // The way out must lead forward: at frame 5 an exit to 6 counts, an exit to 5 or 2
            // does not. The loop and the exit may sit on different frames of the same animation.
            exits = exits || f[i][QStringLiteral("exit")].toInt(-1) > i;
        }
        EXPECT_TRUE(loops && exits) << idle;
    }
}

TEST_P(CharacterSourceTest, ReferencesStayInRange) {
    // Indices count from 0, so with 40 images the highest one allowed is 39. The comparisons below
    // are strict for that reason.
    const int images = m_json[QStringLiteral("images")].toArray().size();
    const int sounds = m_json[QStringLiteral("sounds")].toArray().size();
    for (const QJsonObject &a : std::as_const(m_animations)) {
        const QString name = a[QStringLiteral("name")].toString();
        const QJsonArray f = a[QStringLiteral("frames")].toArray();
        // Here a missing transition reads as 0, so such an animation must name an existing return
        // animation.
        if (a[QStringLiteral("transition")].toInt() == 0) {
            EXPECT_TRUE(m_animations.contains(a[QStringLiteral("return")].toString().toUpper()))
                << name.toStdString();
        }
        for (const QJsonValue &frame : f) {
            // A missing duration reads as 0 and fails too.
            EXPECT_GT(frame[QStringLiteral("duration")].toInt(), 0) << name.toStdString();
            for (const QJsonValue &i : frame[QStringLiteral("images")].toArray())
                EXPECT_LT(i[QStringLiteral("image")].toInt(), images) << name.toStdString();
            for (const QJsonValue &m : frame[QStringLiteral("mouths")].toArray())
                EXPECT_LT(m[QStringLiteral("image")].toInt(), images) << name.toStdString();
            // A sound of -1 passes. A frame without the key reads as 0, which passes only when the
            // character has at least one sound.
            EXPECT_LT(frame[QStringLiteral("sound")].toInt(), sounds) << name.toStdString();
            EXPECT_LT(frame[QStringLiteral("exit")].toInt(), f.size()) << name.toStdString();
            const QJsonArray branches = frame[QStringLiteral("branches")].toArray();
            EXPECT_LE(branches.size(), 3) << name.toStdString();
            // The branches of one frame share 100 between them: 30 and 50 make 80 and pass, 60 and
            // 50 make 110 and fail.
            int sum = 0;
            for (const QJsonValue &b : branches) {
                EXPECT_LT(b[QStringLiteral("frame")].toInt(), f.size()) << name.toStdString();
                sum += b[QStringLiteral("probability")].toInt();
            }
            EXPECT_LE(sum, 100) << name.toStdString();
        }
    }
}

TEST_P(CharacterSourceTest, PicturesUseOnlyThePaletteAndFitTheFrame) {
    const QJsonArray palette = m_json[QStringLiteral("palette")].toArray();
    // A pixel is one byte, so more than 256 colours could not be addressed.
    ASSERT_GT(palette.size(), 16);
    ASSERT_LE(palette.size(), 256);
    // SourceFrames in the packed file's test skips index 0 as transparent, so the two must agree.
    EXPECT_EQ(m_json[QStringLiteral("transparentIndex")].toInt(), 0);
    const QDir folder(sourceFolder(QLatin1String(GetParam())));
    QList<QSize> sizes;
    for (const QJsonValue &path : m_json[QStringLiteral("images")].toArray()) {
        const QImage image(folder.filePath(path.toString()));
        // This has to come before the scan lines are read, since in other formats a byte is no
        // palette index. A picture that failed to load has an invalid format and stops here as
        // well.
        ASSERT_EQ(image.format(), QImage::Format_Indexed8) << path.toString().toStdString();
        for (int y = 0; y < image.height(); ++y) {
            const uchar *line = image.constScanLine(y);
            for (int x = 0; x < image.width(); ++x)
                ASSERT_LT(int(line[x]), palette.size()) << path.toString().toStdString();
        }
        // One size is stored for each image, in list order, so a frame's image index also finds
        // its size.
        sizes.append(image.size());
    }
    for (const QJsonObject &a : std::as_const(m_animations)) {
        for (const QJsonValue &frame : a[QStringLiteral("frames")].toArray()) {
            // Mouth overlays carry the same image, x and y keys as images, so one loop can check
            // both.
            QJsonArray placed = frame[QStringLiteral("images")].toArray();
            for (const QJsonValue &m : frame[QStringLiteral("mouths")].toArray())
                placed.append(m);
            for (const QJsonValue &i : placed) {
                // The image index must lie within the list for these lookups, a matter
                // ReferencesStayInRange tests on its own.
                const QRect r(i[QStringLiteral("x")].toInt(), i[QStringLiteral("y")].toInt(),
                              sizes[i[QStringLiteral("image")].toInt()].width(),
                              sizes[i[QStringLiteral("image")].toInt()].height());
                // The frame covers 0 to 127 each way: a picture 20 wide fits at x = 108, where it
                // ends at 127, but not at 109. SourceFrames crops any overhang, so it would go
                // unnoticed there.
                EXPECT_TRUE(QRect(0, 0, 128, 128).contains(r))
                    << a[QStringLiteral("name")].toString().toStdString();
            }
        }
    }
}

TEST_P(CharacterSourceTest, NamesItselfAndSpeaksWithItsOwnVoiceAndBalloon) {
    const QJsonArray localized = m_json[QStringLiteral("localized")].toArray();
    // Fatal, because the checks below read the first entry. Only that entry is examined.
    ASSERT_FALSE(localized.isEmpty());
    EXPECT_EQ(localized[0][QStringLiteral("language")].toInt(), 9);
    EXPECT_EQ(localized[0][QStringLiteral("name")].toString(), QLatin1String(GetParam()));
    EXPECT_FALSE(localized[0][QStringLiteral("description")].toString().isEmpty());
    // A missing voice or speed reads as 0, so this also proves that the value is present.
    EXPECT_GT(m_json[QStringLiteral("voice")][QStringLiteral("speed")].toInt(), 0);
    EXPECT_GT(m_json[QStringLiteral("voice")][QStringLiteral("pitch")].toInt(), 0);
    EXPECT_TRUE(m_json[QStringLiteral("balloon")].isObject());
}

INSTANTIATE_TEST_SUITE_P(Shipped, CharacterSourceTest, testing::Values("Wick", "Tumble"));

TEST(CharacterSources, ShareOnePaletteAndSoundDifferent) {
    const QJsonObject wick = loadDescription(QStringLiteral("Wick"));
    const QJsonObject tumble = loadDescription(QStringLiteral("Tumble"));
    // Both must be known to have loaded: two empty objects would have equal palettes, and the
    // first comparison would pass without comparing anything.
    ASSERT_FALSE(wick.isEmpty());
    ASSERT_FALSE(tumble.isEmpty());
    EXPECT_EQ(wick[QStringLiteral("palette")], tumble[QStringLiteral("palette")]);
    EXPECT_NE(wick[QStringLiteral("guid")], tumble[QStringLiteral("guid")]);
    // Voice and balloon are compared as whole objects, so a difference in one field is enough.
    EXPECT_NE(wick[QStringLiteral("voice")], tumble[QStringLiteral("voice")]);
    EXPECT_NE(wick[QStringLiteral("balloon")], tumble[QStringLiteral("balloon")]);
}

} // namespace
