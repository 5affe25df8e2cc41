// SPDX-License-Identifier: GPL-3.0-or-later
#include "host/agent/speech/SpeechWorker.h"

#include "host/agent/speech/SpeechSynthesizer.h"
#include "src/platform/Failure.h"

namespace tw {

void SpeechWorker::synthesize(int id, const SpeechRequest &request, const CancelFlag &cancel) {
    if (*cancel)
        return;
    SpeechChunk batch;
    bool sentFirst = false;
    const auto send = [&] {
        emit chunkReady(id, batch);
        batch = SpeechChunk{};
        sentFirst = true;
    };
    try {
        SpeechSynthesizer::stream(request, [&](SpeechChunk &&chunk) {
            if (*cancel)
                return false;
            batch.sampleRate = chunk.sampleRate;
            batch.channels = chunk.channels;
            batch.samples.insert(batch.samples.end(), chunk.samples.begin(), chunk.samples.end());
            batch.events.insert(batch.events.end(), chunk.events.begin(), chunk.events.end());
            batch.last = chunk.last;
            batch.durationMs = chunk.durationMs;
            const std::size_t batchSamples =
                std::size_t(chunk.sampleRate) * std::size_t(chunk.channels) * BatchMs / 1000;
            if (chunk.last || (!sentFirst && !batch.samples.empty()) ||
                batch.samples.size() >= batchSamples)
                send();
            return true;
        });
    } catch (const Failure &f) {
        emit failed(id, f.number(), QString::fromStdString(f.description()));
    } catch (const std::exception &e) {
        emit failed(id, FailureNumber::General, QString::fromStdString(e.what()));
    }
}

} // namespace tw
