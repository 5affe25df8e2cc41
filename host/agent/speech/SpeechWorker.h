// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Lives on the speech thread: synthesizes one request after another and hands the sound back
// in chunks through queued signals. The first chunk goes out at once so playback can start;
// later ones are gathered into larger pieces.

#include "host/agent/speech/SpeechRequest.h"
#include "host/agent/speech/SpeechTimeline.h"

#include <QObject>
#include <QString>

#include <atomic>
#include <memory>

namespace tw {

class SpeechWorker : public QObject {
    Q_OBJECT

public:
    using CancelFlag = std::shared_ptr<std::atomic_bool>;

    // Runs on the speech thread. Ends with a last chunk, or failed(), or nothing when
    // cancelled.
    void synthesize(int id, const SpeechRequest &request, const CancelFlag &cancel);

    static constexpr int BatchMs = 250; // sound gathered into one chunk after the first

signals:
    void chunkReady(int id, const tw::SpeechChunk &chunk);
    void failed(int id, int number, const QString &description);
};

} // namespace tw

Q_DECLARE_METATYPE(tw::SpeechChunk)
