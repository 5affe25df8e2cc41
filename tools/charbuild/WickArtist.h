// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Wick, the main character: a cheerful wax candle in a brass holder, with a face, two small
// arms and a flame that flickers on its own layer.

#include "CharacterArtist.h"

namespace tw::charbuild {

class WickArtist final : public CharacterArtist {
public:
    std::vector<Layer> draw(const Pose &pose, int tick) const override;
    std::vector<QRgb> keyColours() const override;
    QImage trayIcon() const override;
};

} // namespace tw::charbuild
