// SPDX-License-Identifier: GPL-3.0-or-later
// A character as real files come, loaded as the program loads it: the engine's definition,
// the problems logged once each, and its frame sounds decoded off the main thread.
#include "AcsSamples.h"
#include "host/agent/speech/SoundEffectPlayer.h"
#include "host/agent/view/AcsCharacterLoader.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QStringList>
#include <QTemporaryDir>
#include <QThreadPool>
#include <gtest/gtest.h>

#include <fstream>

using namespace tw;

namespace {

QStringList g_warnings;

void collect(QtMsgType type, const QMessageLogContext &, const QString &message) {
    if (type == QtWarningMsg)
        g_warnings << message;
}

class AcsLoading : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_dir.isValid());
        m_path = m_dir.filePath(QStringLiteral("Real.acs")).toStdString();
        const std::vector<std::uint8_t> bytes = AcsSamples::toleratedCharacterBytes();
        std::ofstream(m_path, std::ios::binary)
            .write(reinterpret_cast<const char *>(bytes.data()), std::streamsize(bytes.size()));
        g_warnings.clear();
        m_previous = qInstallMessageHandler(collect);
    }
    void TearDown() override { qInstallMessageHandler(m_previous); }

    QTemporaryDir m_dir;
    std::string m_path;
    QtMessageHandler m_previous = nullptr;
};

} // namespace

TEST_F(AcsLoading, LoadsAndLogsEachProblemOnce) {
    const CharacterDefinition d = AcsCharacterLoader().load(m_path);
    const std::shared_ptr<const AcsFile> file = AcsCharacterLoader::fileOf(d);
    ASSERT_TRUE(file);
    EXPECT_EQ(d.animations[0].frames[1].sound, -1); // stored as -2
    ASSERT_EQ(d.soundDurationsMs.size(), 3u);
    EXPECT_NEAR(d.soundDurationsMs[1], 1000, 110); // MP3, from its header
    EXPECT_EQ(d.soundDurationsMs[2], 0);           // no library decodes it
    // The load found the silent sound from its header, without decoding anything.
    ASSERT_EQ(g_warnings.size(), 1) << g_warnings.join('\n').toStdString();
    EXPECT_EQ(g_warnings[0],
              QString::fromStdString("The character file " + m_path +
                                     ": sound 2 uses the Lernout & Hauspie CELP codec, which no "
                                     "installed library decodes; it stays silent."));
    EXPECT_EQ(file->decodedSound(1), nullptr);

    // The damaged image when first drawn, once however often drawn.
    for (int i = 0; i < 3; ++i)
        file->composeFrame(file->animations()[0], 0);
    ASSERT_EQ(g_warnings.size(), 2);
    EXPECT_TRUE(g_warnings[1].contains("image 0: compressed data refers 1 bytes back"));
    EXPECT_TRUE(g_warnings[1].endsWith("; it is drawn empty."));
}

// A damaged image is reported a while after the load even when nothing draws it, once however
// it is found; the look over the images keeps none of them decoded.
TEST_F(AcsLoading, DamagedImagesAreFoundAfterTheLoadWithoutDrawing) {
    const CharacterDefinition d = AcsCharacterLoader(0).load(m_path);
    const std::shared_ptr<const AcsFile> file = AcsCharacterLoader::fileOf(d);
    ASSERT_TRUE(file);
    QElapsedTimer waited;
    waited.start();
    while (g_warnings.filter(QStringLiteral("image 0")).isEmpty() && waited.elapsed() < 10000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    QThreadPool::globalInstance()->waitForDone();
    EXPECT_EQ(g_warnings.filter(QStringLiteral("image 0")).size(), 1)
        << g_warnings.join('\n').toStdString();
    file->composeFrame(file->animations()[0], 0);
    EXPECT_EQ(g_warnings.filter(QStringLiteral("image 0")).size(), 1);
}

TEST_F(AcsLoading, FrameSoundsDecodeOffTheMainThread) {
    const CharacterDefinition d = AcsCharacterLoader().load(m_path);
    const std::shared_ptr<const AcsFile> file = AcsCharacterLoader::fileOf(d);
    SoundEffectPlayer player;
    player.setFileOf([&](const std::string &) { return file; });

    player.playSound("A", 1); // MP3, not decoded yet: handed to the decoding thread
    EXPECT_EQ(player.decoding(), 1);
    player.waitForDecoding();
    EXPECT_EQ(player.decoding(), 0);
    const AcsSound *mp3 = file->decodedSound(1);
    ASSERT_NE(mp3, nullptr);
    EXPECT_EQ(mp3->sampleRate, 22050);
    EXPECT_EQ(mp3->channels, 1);

    // A sound stopped while it decodes is not played when it is done.
    player.playSound("B", 2);
    player.playSound("A", -2); // no sound
    EXPECT_EQ(player.decoding(), 1);
    player.stopSounds("B");
    EXPECT_EQ(player.decoding(), 0);
    player.waitForDecoding();
    EXPECT_EQ(player.playing(), 0);
    ASSERT_NE(file->decodedSound(2), nullptr);
    EXPECT_TRUE(file->decodedSound(2)->samples.empty()); // silent, and logged once
    EXPECT_EQ(g_warnings.filter(QStringLiteral("sound 2")).size(), 1);
}
