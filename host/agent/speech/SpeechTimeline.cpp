// SPDX-License-Identifier: GPL-3.0-or-later
#include "host/agent/speech/SpeechTimeline.h"

#include <algorithm>

namespace tw {

// Joins chunks into one timeline: each append adds samples and events, and the last chunk fixes
// the duration and puts all events in order.
void SpeechTimeline::append(SpeechChunk &&chunk) {
    if (chunk.sampleRate > 0) {
        sampleRate = chunk.sampleRate;
        channels = chunk.channels;
    }
    samples.insert(samples.end(), chunk.samples.begin(), chunk.samples.end());
    events.insert(events.end(), chunk.events.begin(), chunk.events.end());
    if (!chunk.last)
        return;
    durationMs = chunk.durationMs;
    // Stable, so events at the same time keep the order they arrived in.
    std::stable_sort(events.begin(), events.end(), [](const SpeechEvent &a, const SpeechEvent &b) {
        return a.timeMs < b.timeMs;
    });
    // Clamping keeps the sorted order: with a duration of 900, events at 950 and 980 both become
    // 900.
    for (SpeechEvent &e : events)
        e.timeMs = std::clamp<std::int64_t>(e.timeMs, 0, durationMs);
}

std::vector<int> SpeechTimeline::values(SpeechEvent::Kind kind) const {
    std::vector<int> out;
    for (const SpeechEvent &e : events)
        if (e.kind == kind)
            out.push_back(e.value);
    return out;
}

} // namespace tw
