// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The characters' few sound effects, made from sine tones and shaped noise: 16-bit mono PCM
// RIFF WAVE files at 11025 Hz, a few kilobytes each.

#include <QByteArray>
#include <QString>

namespace tw::charbuild {

enum class Sound { None, Ignite, Snuff, Sparkle, Ding, Pop, Tada, Rustle, Boing };

// The file name of a sound ("ignite.wav").
QString soundFileName(Sound sound);

// The sound as a complete RIFF WAVE file.
QByteArray synthesize(Sound sound);

} // namespace tw::charbuild
