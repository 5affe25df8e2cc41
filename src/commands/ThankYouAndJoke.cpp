// SPDX-License-Identifier: GPL-3.0-or-later
#include "src/commands/ThankYouAndJoke.h"

#include "src/platform/FailureHandling.h"
#include "src/platform/PlayQuietly.h"

#include <QStringList>
#include <algorithm>
#include <array>
#include <cmath>

namespace tw {

namespace {

// Queues speech and gives its request, or an empty handle when the character cannot speak.
RequestHandle speakFor(const CharacterRef &character, const QString &text) {
    RequestHandle request;
    ignoreFailure([&] { request = character.speak(text); });
    return request;
}

// The waiting character's queue holds until the request is done; without a request there is
// nothing to wait for.
void waitFor(const CharacterRef &character, const RequestHandle &request) {
    if (request)
        ignoreFailure([&] { character.wait(request); });
}

// The third reaction's replies of particular characters, by the main agent's platform Name.
struct CharacterReply {
    QLatin1StringView name;
    QStringList animations; // played before the speech; "Restpose" follows it
    QString speech;
};

const std::array<CharacterReply, 3> &characterReplies() {
    static const std::array<CharacterReply, 3> replies{{
        {QLatin1StringView("Merlin"),
         {QStringLiteral("DoMagic1"), QStringLiteral("DoMagic2")},
         QStringLiteral("I am pleased with my magical work.")},
        {QLatin1StringView("Genie"),
         {QStringLiteral("DoMagic1"), QStringLiteral("DoMagic2")},
         QStringLiteral("Remember, your wish is my command. O commanding one.")},
        {QLatin1StringView("Peedy"),
         {QStringLiteral("GetAttention")},
         QStringLiteral("I'm not a bird brain!")},
    }};
    return replies;
}

void characterReply(const CharacterRef &main) {
    QString name;
    if (!ignoreFailure([&] { name = main.name(); }))
        return;
    for (const CharacterReply &reply : characterReplies()) {
        if (name == reply.name) {
            for (const QString &animation : reply.animations)
                PlayQuietly(main, animation);
            speakFor(main, reply.speech);
            PlayQuietly(main, QStringLiteral("Restpose"));
            return;
        }
    }
    speakFor(main, QStringLiteral("Thank you! I am pleased to be your master."));
}

} // namespace

void ThankUser(SystemContext &context, const CharacterRef &main, const CharacterRef &helper) {
    // A draw in [0, 1) times three, fraction dropped, plus one.
    const int reaction = std::clamp(static_cast<int>(std::floor(context.random() * 3)) + 1, 1, 3);
    switch (reaction) {
    case 1:
        PlayQuietly(main, QStringLiteral("Pleased"));
        speakFor(main, QStringLiteral("Thank You!"));
        break;
    case 2: {
        PlayQuietly(main, QStringLiteral("GetAttention"));
        RequestHandle whisper;
        ignoreFailure([&] {
            whisper = main.speak(QStringLiteral("\\chr=\"Whisper\"\\I am much better than ") +
                                 helper.name() + QStringLiteral(". Don't you think!"));
        });
        waitFor(helper, whisper);
        ignoreFailure([&] {
            PlayQuietly(helper, helper.name() == QLatin1String("Al") ? QStringLiteral("Suggest")
                                                                     : QStringLiteral("Alert"));
        });
        speakFor(helper, QStringLiteral("\\vol=65535\\\\emp\\Hey! I heard that!"));
        break;
    }
    default:
        characterReply(main);
        break;
    }
}

void TellChickenJoke(const CharacterRef &main, const CharacterRef &helper) {
    bool mainShown = false;
    bool helperShown = false;
    ignoreFailure([&] {
        if (!main.isVisible()) {
            main.show();
            mainShown = true;
        }
    });
    // The helper's flag is set before its show, so a show that fails still hides it at the end.
    ignoreFailure([&] {
        if (!helper.isVisible()) {
            helperShown = true;
            helper.show();
        }
    });
    PlayQuietly(main, QStringLiteral("Announce"));
    const RequestHandle question =
        speakFor(main, QStringLiteral("Why did the chicken cross the road?"));
    waitFor(helper, question);
    const RequestHandle echo =
        speakFor(helper, QStringLiteral("I don't know. Why did the chicken cross the road?"));
    waitFor(main, echo);
    PlayQuietly(main, QStringLiteral("Pleased"));
    const RequestHandle punchLine = speakFor(main, QStringLiteral("To get to the other side."));
    waitFor(helper, punchLine);
    PlayQuietly(helper, QStringLiteral("Sad"));
    speakFor(helper, QStringLiteral("I never should have asked"));
    if (helperShown)
        ignoreFailure([&] { helper.hide(); });
    if (mainShown)
        ignoreFailure([&] { main.hide(); });
}

} // namespace tw
