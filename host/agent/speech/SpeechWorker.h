// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Lives on the speech thread: makes the sound of each utterance a piece at a time and hands it
// back in chunks through queued signals. The first chunk goes out at once so playback can
// start; later ones are gathered into larger pieces. An utterance never gets more than
// AheadMs of sound ahead of what has been heard, so a book-length text costs no more memory
// than a sentence, and utterances asked for meanwhile are made between its pieces.

#include "host/agent/speech/SpeechRequest.h"
#include "host/agent/speech/SpeechTimeline.h"

#include <QObject>
#include <QString>

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>

namespace tw {

class SpeechStream;

class SpeechWorker : public QObject {
    Q_OBJECT

public:
    using CancelFlag = std::shared_ptr<std::atomic_bool>;
    // Milliseconds of the utterance heard so far, kept up to date by whoever plays it.
    using HeardMs = std::shared_ptr<std::atomic<std::int64_t>>;

    SpeechWorker();
    ~SpeechWorker() override;

    // Runs on the speech thread. Ends with a last chunk, or failed(), or nothing when
    // cancelled. Without heard, the whole utterance is made at once.
    void synthesize(int id, SpeechRequest request, const CancelFlag &cancel,
                    const HeardMs &heard = {});

    static constexpr int BatchMs = 250; // sound gathered into one chunk after the first
    // Sound made ahead of what has been heard, at most: a short utterance is made at once, and a
    // long one holds some 20 seconds of sound (under a megabyte).
    static constexpr int AheadMs = 20000;
    static constexpr int WaitMs = 50; // how often a stream that is far enough ahead looks again

signals:
    void chunkReady(int id, const tw::SpeechChunk &chunk);
    void failed(int id, int number, const QString &description);

private:
    struct Job;

    // Makes the utterance's next piece when there is room for it, then comes back for the one
    // after through the event loop.
    void step(int id);
    void later(int id, int delayMs);

    std::map<int, Job> m_jobs;
};

} // namespace tw

Q_DECLARE_METATYPE(tw::SpeechChunk)
