// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Tumble, the helper: a round tangle of twigs with a friendly face, twig arms and a small
// green sprout on top. Its twigs turn as it rolls; the face stays upright.

#include "CharacterArtist.h"

namespace tw::charbuild {

class TumbleArtist final : public CharacterArtist {
public:
    std::vector<Layer> draw(const Pose &pose, int tick) const override;
    std::vector<QRgb> keyColours() const override;
    QImage trayIcon() const override;
};

} // namespace tw::charbuild
