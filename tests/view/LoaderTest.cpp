// SPDX-License-Identifier: GPL-3.0-or-later
// The character loader's mapping of a file into the engine's definition, and the Qt drivers.
#include "host/agent/engine/AgentEngine.h"
#include "host/agent/speech/SoundEffectPlayer.h"
#include "host/agent/speech/SpeechOutputSynthesis.h"
#include "host/agent/view/AcsCharacterLoader.h"
#include "host/agent/view/QtEngineDriver.h"
#include "src/platform/Failure.h"
#include "tests/view/TinyCharacter.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

using namespace tw;
using namespace tw::test;

namespace {

// Writes the tiny character into a temporary folder, loads it through AcsCharacterLoader and
// compares the definition with the values tinyCharacter() put in, so a change there needs the same
// change here. Unusable inputs must end in a Failure whose number and text are both checked. The
// later tests run the engine on QtEngineDriver in real time, with silent stubs for speech and
// sound, and try the sound file check and the effect player on their own.
std::vector<std::string> names(const std::vector<Animation> &animations) {
    std::vector<std::string> out;
    for (const Animation &a : animations)
        out.push_back(a.name);
    return out;
}

// The reference points into d.animations, so d has to outlive it. The match is exact and
// case-sensitive: "RestPose" is found, "RESTPOSE" is not. A missing name throws, which fails the
// test at once instead of handing back a reference to nothing.
const Animation &byName(const CharacterDefinition &d, const std::string &name) {
    for (const Animation &a : d.animations)
        if (a.name == name)
            return a;
    throw std::runtime_error("no animation " + name);
}

TEST(AcsCharacterLoaderTest, MapsTheCharacterFile) {
    QTemporaryDir dir;
    const QString path = writeTinyCharacter(dir.path());
    const CharacterDefinition d = AcsCharacterLoader().load(path.toStdString());

    EXPECT_EQ(d.name, "Pip");
    EXPECT_EQ(d.description, "A tiny test character");
    EXPECT_EQ(d.width, 32);
    EXPECT_EQ(d.height, 24);
    EXPECT_EQ(names(d.animations),
              (std::vector<std::string>{"Show", "Hide", "RestPose", "Wave", "Greet", "Blink"}));

    const Animation &wave = byName(d, "Wave");
    EXPECT_EQ(wave.transition, AnimationTransition::ExitBranches);
    ASSERT_EQ(wave.frames.size(), 2u);
    EXPECT_EQ(wave.frames[0].durationCs, 10);
    EXPECT_EQ(wave.frames[0].exitFrame, 1);
    ASSERT_EQ(wave.frames[0].branches.size(), 1u);
    EXPECT_EQ(wave.frames[0].branches[0].frame, 1);
    EXPECT_EQ(wave.frames[0].branches[0].probability, 30);
    // -1 stands for no sound; the second frame's 0 is the index of the character's only sound.
    EXPECT_EQ(wave.frames[0].sound, -1);
    EXPECT_EQ(wave.frames[1].durationCs, 20);
    EXPECT_EQ(wave.frames[1].sound, 0);
    EXPECT_EQ(wave.frames[1].exitFrame, -1);
    ASSERT_EQ(wave.frames[1].images.size(), 1u);
    EXPECT_EQ(wave.frames[1].images[0].image, 2);

    const Animation &greet = byName(d, "Greet");
    EXPECT_EQ(greet.transition, AnimationTransition::ReturnAnimation);
    // The name comes through in the capitals it was written with, although the animation itself is
    // listed as "RestPose".
    EXPECT_EQ(greet.returnAnimation, "RESTPOSE");

    const std::vector<MouthOverlay> &mouths = byName(d, "RestPose").frames[0].overlays;
    ASSERT_EQ(mouths.size(), 7u);
    // The mouth's left edge is half the character's width less 4, so x is 32 / 2 - 4 = 12; y is 24
    // / 2 = 12. Only type 6 was written with the replace flag.
    for (int type = 0; type < 7; ++type) {
        EXPECT_EQ(mouths[std::size_t(type)].type, type);
        EXPECT_EQ(mouths[std::size_t(type)].image, 1);
        EXPECT_EQ(mouths[std::size_t(type)].x, 12);
        EXPECT_EQ(mouths[std::size_t(type)].y, 12);
        EXPECT_EQ(mouths[std::size_t(type)].replacesTopImage, type == 6);
    }

    EXPECT_EQ(d.states.at("SPEAKING"), std::vector<std::string>{"RESTPOSE"});
    EXPECT_EQ(d.states.at("IDLINGLEVEL1"), std::vector<std::string>{"BLINK"});
    // A state naming an animation the file lacks is kept; the engine skips the name.
    EXPECT_EQ(d.states.at("GESTURINGLEFT"), std::vector<std::string>{"GESTURELEFT"});

    const BalloonStyle &b = d.balloon;
    EXPECT_TRUE(b.enabled);
    EXPECT_TRUE(b.sizeToText);
    EXPECT_FALSE(b.autoHide);
    EXPECT_TRUE(b.autoPace);
    EXPECT_EQ(b.lines, 3);
    EXPECT_EQ(b.charsPerLine, 20);
    // Red goes in the high byte: {250, 240, 230} in the file becomes 0xFAF0E6. Each colour has
    // three different values, so swapped channels would show up here.
    EXPECT_EQ(b.textColor, 0x010203u);
    EXPECT_EQ(b.backgroundColor, 0xFAF0E6u);
    EXPECT_EQ(b.borderColor, 0x0A141Eu);
    EXPECT_EQ(b.fontName, "DejaVu Sans");
    EXPECT_EQ(b.fontHeight, -12);
    EXPECT_EQ(b.fontWeight, 700);
    EXPECT_TRUE(b.italic);

    EXPECT_EQ(d.voice.languageId, 0x0407);
    EXPECT_EQ(d.voice.gender, 1);
    EXPECT_EQ(d.voice.age, 30);
    EXPECT_EQ(d.voice.speed, 170);
    EXPECT_EQ(d.voice.pitch, 120);

    // 3200 samples at 8000 a second last 0.4 s, hence 400 ms.
    EXPECT_EQ(d.soundDurationsMs, std::vector<int>{400});
    const std::shared_ptr<const AcsFile> file = AcsCharacterLoader::fileOf(d);
    ASSERT_TRUE(file);
    EXPECT_EQ(file->name(), path.toStdString());
}

TEST(AcsCharacterLoaderTest, CharacterWithoutBalloonOrVoiceGetsTheDefaults) {
    QTemporaryDir dir;
    const QString path = writeTinyCharacter(dir.path(), QStringLiteral("Mute.acs"),
                                            {.balloon = false, .voice = false});
    const CharacterDefinition d = AcsCharacterLoader().load(path.toStdString());
    EXPECT_FALSE(d.balloon.enabled);
    EXPECT_EQ(d.voice, SpeechVoice{});
}

// fileOf() has to tell what the source holds: a shared int, like an empty source, must give null
// and not be taken for an AcsFile.
TEST(AcsCharacterLoaderTest, DefinitionsMadeElsewhereHaveNoFile) {
    CharacterDefinition d;
    d.source = std::make_shared<int>(3);
    EXPECT_EQ(AcsCharacterLoader::fileOf(d), nullptr);
    EXPECT_EQ(AcsCharacterLoader::fileOf(CharacterDefinition{}), nullptr);
}

TEST(AcsCharacterLoaderTest, FailuresNameTheFileWithTheirNumber) {
    QTemporaryDir dir;
    const QString garbage = dir.filePath(QStringLiteral("Garbage.acs"));
    QFile f(garbage);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(QByteArray(300, 'x'));
    f.close();
    // Only the path that does not exist counts as not found; the file of rubbish and the folder
    // both exist, so they must report a failed load.
    const struct {
        QString path;
        std::int32_t number;
    } cases[] = {{dir.filePath(QStringLiteral("Missing.acs")), FailureNumber::FileNotFound},
                 {garbage, FailureNumber::CharacterLoadFailed},
                 {dir.path(), FailureNumber::CharacterLoadFailed}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        try {
            AcsCharacterLoader().load(c.path.toStdString());
            // Reached only if load() did not throw. ADD_FAILURE records that and lets the
            // remaining cases run.
            ADD_FAILURE() << "loaded";
        } catch (const Failure &failure) {
            EXPECT_EQ(failure.number(), c.number);
            EXPECT_NE(failure.description().find(c.path.toStdString()), std::string::npos)
                << failure.description();
        }
    }
}

// ---- drivers ----

TEST(QtEngineDriverTest, RunsTheEngineAtItsDeadlineAndRestsWithout) {
    QtEngineDriver driver;
    struct NoSpeech : SpeechSynthesis {
        void setListener(SpeechListener *) override {}
        void checkSoundFile(const std::string &) override {}
        int start(SpeechRequest) override { return 1; }
        void stop(int) override {}
    } speech;
    struct NoSounds : SoundEffectSink {
        void playSound(const std::string &, int) override {}
        void stopSounds(const std::string &) override {}
    } sounds;
    SeededRandom random(1);
    AcsCharacterLoader loader;
    // The one driver fills the first two parts. Everything passed in is declared before the engine
    // and so is destroyed after it; attach() has to follow because it needs an engine that already
    // exists.
    AgentEngine engine({driver, driver, random, loader, speech, sounds});
    driver.attach(&engine);
    QTemporaryDir dir;
    engine.load("A", writeTinyCharacter(dir.path()).toStdString());
    const auto character = engine.item("A");
    // Idle animations would give the engine new deadlines, and the final check expects none once
    // Wave is over.
    character->setIdleOn(false);
    const Millis start = driver.now();
    character->show();
    const auto request = character->play("Wave");
    EXPECT_TRUE(driver.isScheduled());
    ASSERT_TRUE(QTest::qWaitFor([&] { return request->isOver(); }, 5000));
    // Show takes 100 ms; Wave 100 ms, then 200 ms on its second frame, whichever way its
    // branch goes.
    EXPECT_GE(driver.now() - start, 400);
    EXPECT_EQ(request->status(), EngineRequest::Status::Done);
    QTest::qWait(20);
    EXPECT_FALSE(driver.isScheduled());
}

TEST(SpeechOutputSynthesisTest, SoundFileChecks) {
    QTemporaryDir dir;
    const QString wave = dir.filePath(QStringLiteral("ok.wav"));
    const QString text = dir.filePath(QStringLiteral("text.wav"));
    {
        // The inner block ends the life of both QFiles, which closes them and writes out their
        // buffers before the checks read the paths.
        QFile f(wave);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        const std::vector<std::uint8_t> bytes = waveFile(8000, 800);
        f.write(reinterpret_cast<const char *>(bytes.data()), qint64(bytes.size()));
        QFile t(text);
        ASSERT_TRUE(t.open(QIODevice::WriteOnly));
        t.write("not a sound at all, just words");
    }
    SpeechOutputSynthesis speech;
    EXPECT_NO_THROW(speech.checkSoundFile(wave.toStdString()));
    // The second file has a .wav name but plain words inside, so the contents must decide, and its
    // failure number differs from that of a missing file.
    const struct {
        QString path;
        std::int32_t number;
    } cases[] = {{dir.filePath(QStringLiteral("none.wav")), FailureNumber::FileNotFound},
                 {text, FailureNumber::General}};
    for (const auto &c : cases) {
        try {
            speech.checkSoundFile(c.path.toStdString());
            ADD_FAILURE() << "accepted " << c.path.toStdString();
        } catch (const Failure &failure) {
            EXPECT_EQ(failure.number(), c.number);
            EXPECT_NE(failure.description().find(c.path.toStdString()), std::string::npos);
        }
    }
}

TEST(SoundEffectPlayerTest, WithoutAnAudioDeviceNothingPlaysAndNothingFails) {
    QTemporaryDir dir;
    const CharacterDefinition d =
        AcsCharacterLoader().load(writeTinyCharacter(dir.path()).toStdString());
    SoundEffectPlayer player;
    // The callback ignores the ID and captures d by reference; d is declared before the player and
    // so outlives it. The file holds one sound, so 0 is a valid index and 7 is not.
    player.setFileOf([&](const std::string &) { return AcsCharacterLoader::fileOf(d); });
    player.playSound("A", 0);
    player.playSound("A", 7); // no such sound
    EXPECT_EQ(player.playing(), 0);
    player.stopSounds("A");
}

} // namespace
