// SPDX-License-Identifier: GPL-3.0-or-later
#include "host/agent/speech/SpeechWorker.h"

#include "host/agent/speech/SpeechSynthesizer.h"
#include "src/platform/Failure.h"

#include <QTimer>

namespace tw {

// Makes utterances a piece at a time on the Qt event loop. Each request becomes a job under its
// id, and step makes one piece, sends its sound in batches and queues itself again through later,
// so several jobs take turns. The shared cancel flag and heard position steer a job while it runs.
struct SpeechWorker::Job {
    std::unique_ptr<SpeechStream> stream;
    CancelFlag cancel;
    HeardMs heard;
    SpeechChunk batch;
    bool sentFirst = false;
};

SpeechWorker::SpeechWorker() = default;

SpeechWorker::~SpeechWorker() = default;

void SpeechWorker::synthesize(int id, SpeechRequest request, const CancelFlag &cancel,
                              const HeardMs &heard) {
    if (*cancel)
        return;
    Job job;
    job.stream = std::make_unique<SpeechStream>(std::move(request));
    job.cancel = cancel;
    job.heard = heard;
    m_jobs.insert_or_assign(id, std::move(job));
    step(id);
}

// Even without a delay the step goes through the event queue, never straight from step, so other
// jobs get a turn between pieces.
void SpeechWorker::later(int id, int delayMs) {
    if (delayMs > 0)
        QTimer::singleShot(delayMs, this, [this, id] { step(id); });
    else
        QMetaObject::invokeMethod(
            this, [this, id] { step(id); }, Qt::QueuedConnection);
}

void SpeechWorker::step(int id) {
    // Looked up anew each time, since the job may be gone by the time a queued step runs.
    const auto it = m_jobs.find(id);
    if (it == m_jobs.end())
        return;
    Job &job = it->second;
    if (*job.cancel) {
        m_jobs.erase(it);
        return;
    }
    // Too far ahead of the listener: makes nothing now and looks again after WaitMs.
    if (job.heard && job.stream->producedMs() - job.heard->load() > AheadMs) {
        later(id, WaitMs);
        return;
    }
    const auto send = [&] {
        emit chunkReady(id, job.batch);
        job.batch = SpeechChunk{};
        job.sentFirst = true;
    };
    const SpeechChunkHandler handler = [&](SpeechChunk &&chunk) {
        if (*job.cancel)
            return false;
        SpeechChunk &batch = job.batch;
        batch.sampleRate = chunk.sampleRate;
        batch.channels = chunk.channels;
        batch.samples.insert(batch.samples.end(), chunk.samples.begin(), chunk.samples.end());
        batch.events.insert(batch.events.end(), chunk.events.begin(), chunk.events.end());
        batch.last = chunk.last;
        batch.durationMs = chunk.durationMs;
        const std::size_t batchSamples =
            std::size_t(chunk.sampleRate) * std::size_t(chunk.channels) * BatchMs / 1000;
        // The first sound goes out at once so playback can start; later sound waits for a full
        // batch or the end.
        if (chunk.last || (!job.sentFirst && !batch.samples.empty()) ||
            batch.samples.size() >= batchSamples)
            send();
        return true;
    };
    // Stays false when next throws, so a failed job is erased below like a finished or cancelled
    // one.
    bool more = false;
    try {
        // Without a listener to pace it, the utterance is made in one go.
        do
            more = job.stream->next(handler);
        while (more && !job.heard && !*job.cancel);
    } catch (const Failure &f) {
        emit failed(id, f.number(), QString::fromStdString(f.description()));
    } catch (const std::exception &e) {
        emit failed(id, FailureNumber::General, QString::fromStdString(e.what()));
    }
    if (!more) {
        // Destroys the job and its stream, so the reference job must not be used after this.
        m_jobs.erase(id);
        return;
    }
    // What a piece made but did not send yet goes with it, so the player never waits on sound
    // that sits here while the stream pauses.
    if (!job.batch.samples.empty() || !job.batch.events.empty())
        send();
    later(id, 0);
}

} // namespace tw
