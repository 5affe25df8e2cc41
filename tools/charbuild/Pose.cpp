// SPDX-License-Identifier: GPL-3.0-or-later
#include "Pose.h"

#include <cmath>

namespace tw::charbuild {

// Shapes motion between two poses: eased bends a linear fraction into a curve, and blend mixes two
// poses field by field by a fraction such as eased returns. The curves start at 0 and end at 1,
// and the halves of InOut meet at 0.5. Back passes 1 on its way, peaking at about 1.09 near t =
// 0.59, so blend has to cope with fractions above 1.
float eased(Ease ease, float t) {
    switch (ease) {
    case Ease::Linear:
        return t;
    case Ease::In:
        return t * t;
    case Ease::Out:
        return 1 - (1 - t) * (1 - t);
    case Ease::InOut:
        return t < 0.5f ? 2 * t * t : 1 - 2 * (1 - t) * (1 - t);
    case Ease::Back: {
        // Overshoots a little and settles: lively arm moves.
        const float c = 1.6f;
        const float u = t - 1;
        return 1 + (c + 1) * u * u * u + c * u * u;
    }
    }
    return t;
}

namespace {

// Not clamped, so an overshooting t runs past b: mix(0, 10, 1.09) gives 10.9.
float mix(float a, float b, float t) {
    return a + (b - a) * t;
}

template <typename T> T pick(T a, T b, float t) {
    return t < 0.5f ? a : b;
}

} // namespace

Pose blend(const Pose &a, const Pose &b, float t) {
    Pose p;
    p.dx = mix(a.dx, b.dx, t);
    p.dy = mix(a.dy, b.dy, t);
    p.squash = mix(a.squash, b.squash, t);
    p.tilt = mix(a.tilt, b.tilt, t);
    p.scale = mix(a.scale, b.scale, t);
    p.armL = mix(a.armL, b.armL, t);
    p.elbowL = mix(a.elbowL, b.elbowL, t);
    p.armR = mix(a.armR, b.armR, t);
    p.elbowR = mix(a.elbowR, b.elbowR, t);
    p.handL = pick(a.handL, b.handL, t);
    p.handR = pick(a.handR, b.handR, t);
    p.lookX = mix(a.lookX, b.lookX, t);
    p.lookY = mix(a.lookY, b.lookY, t);
    p.lid = mix(a.lid, b.lid, t);
    p.brow = mix(a.brow, b.brow, t);
    p.browTilt = mix(a.browTilt, b.browTilt, t);
    p.turn = mix(a.turn, b.turn, t);
    p.eyes = pick(a.eyes, b.eyes, t);
    p.mouth = pick(a.mouth, b.mouth, t);
    p.talk = pick(a.talk, b.talk, t);
    p.flameSize = mix(a.flameSize, b.flameSize, t);
    p.flameLean = mix(a.flameLean, b.flameLean, t);
    p.flame = pick(a.flame, b.flame, t);
    p.roll = mix(a.roll, b.roll, t);
    p.side = pick(a.side, b.side, t);

    // A prop appears with the first step towards a pose that holds it and stays until the
    // pose without it is reached, so hands never hold thin air.
    if (a.prop == b.prop) {
        p.prop = a.prop;
        p.propT = mix(a.propT, b.propT, t);
    } else if (b.prop != Prop::None && (a.prop == Prop::None || t >= 0.5f)) {
        // With no prop in a this holds from t = 0; between two different props it waits for t =
        // 0.5. The progress is b's own, as two props' progress cannot be mixed.
        p.prop = b.prop;
        p.propT = b.propT;
    } else {
        p.prop = t < 1 ? a.prop : b.prop;
        p.propT = t < 1 ? a.propT : b.propT;
    }
    if (a.effect == b.effect) {
        p.effect = a.effect;
        p.effectT = mix(a.effectT, b.effectT, t);
        p.effectSize = mix(a.effectSize, b.effectSize, t);
    } else {
        // Effect, progress and size come from the same pose, so they switch together at t = 0.5.
        const Pose &from = t < 0.5f ? a : b;
        p.effect = from.effect;
        p.effectT = from.effectT;
        p.effectSize = from.effectSize;
    }
    return p;
}

} // namespace tw::charbuild
