// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Sound decoding through FFmpeg, for the codecs libsndfile does not know: FFmpeg's WAVE reader
// takes the bytes from memory and hands their packets to the codec's decoder, and libswresample
// turns what it gives into interleaved 16-bit samples at the sound's own rate and channels.

#include "host/agent/acs/AcsSound.h"

namespace tw::AcsSoundFfmpeg {

// Throws AcsFormatError when FFmpeg has no decoder for the codec or cannot decode the bytes.
AcsSound decode(std::span<const std::uint8_t> wave, const AcsSoundFormat &format,
                const std::string &what);

} // namespace tw::AcsSoundFfmpeg
