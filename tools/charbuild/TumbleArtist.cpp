// SPDX-License-Identifier: GPL-3.0-or-later
#include "TumbleArtist.h"

#include "DrawKit.h"

#include <QTransform>
#include <QtMath>

#include <algorithm>
#include <cmath>

namespace tw::charbuild {

namespace {

namespace twig {
// Colours are opaque 0xAARRGGBB values. keyColours() lists the same set by hand, so a colour added
// here joins the key colours only when it is named there too.
inline constexpr QRgb Outline = 0xff33220f;
inline constexpr QRgb Inside = 0xff6a4826;
inline constexpr QRgb Back = 0xff8c6433;
inline constexpr QRgb Middle = 0xffb98a47;
inline constexpr QRgb Front = 0xffd9b267;
inline constexpr QRgb Light = 0xffeed393;
inline constexpr QRgb Face = 0xfff2dca2;
inline constexpr QRgb FaceShade = 0xffe2c583;
inline constexpr QRgb Arm = 0xffa57838;
inline constexpr QRgb Leaf = 0xff69bf45;
inline constexpr QRgb LeafDark = 0xff3f8a2c;
inline constexpr QRgb LeafLight = 0xffa3e07a;
} // namespace twig

// fromRgba keeps the alpha byte, which QColor's plain QRgb constructor ignores.
QColor c(QRgb rgb) {
    return QColor::fromRgba(rgb);
}

QPen pen(QRgb colour, qreal width) {
    return QPen(c(colour), width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
}

// Frame position of the local origin, the point on the ground that the ball rests on. Local y
// grows downwards, so heights above the ground are negative.
constexpr qreal BaseX = 64;
constexpr qreal BaseY = 118;
constexpr qreal Radius = 36;
// The plain circle runs from y -73 to y -1 and so sits just above the origin. Squash and tilt
// therefore work about the ground contact, not about the ball's middle.
const QPointF Centre(0, -Radius - 1);
constexpr qreal EyeY = -43;
constexpr qreal ShoulderY = -31;
// Measured from the ball's centre the shoulder is about 31.6 out, inside the radius of 36, so the
// arms grow out of the tangle instead of touching its edge.
constexpr qreal ShoulderX = 31;
constexpr qreal UpperArm = 11;
constexpr qreal Forearm = 10;

// Maps local units to frame pixels. Qt applies the last added step to a point first: a point is
// scaled, then tilted, then moved, and the origin lands on the base position whatever the squash
// or tilt.
QTransform bodyTransform(const Pose &pose) {
    // Whole pixels and coarse steps, so that poses that differ by a hair share pictures.
    const qreal squash = std::round(pose.squash * 50) / 50;
    const qreal scale = std::round(pose.scale * 20) / 20;
    QTransform t;
    t.translate(BaseX + std::round(pose.dx), BaseY + std::round(pose.dy));
    t.rotate(std::round(pose.tilt));
    // A flattened ball widens to keep some of its bulk: a squash of 0.8 gives 0.8 of the height
    // and 1 + 0.2 * 0.6 = 1.12 of the width.
    const qreal sx = 1 + (1 - squash) * 0.6;
    t.scale(scale * sx, scale * squash);
    return t;
}

// A small deterministic generator, so every build draws the same tangle.
class Lcg {
public:
    explicit Lcg(unsigned seed) : m_state(seed) {}
    // Returns a value from 0 up to but not including 1. Unsigned arithmetic wraps by definition,
    // and the low 8 bits are dropped because they repeat soonest in this kind of generator.
    double next() {
        m_state = m_state * 1103515245u + 12345u;
        return double((m_state >> 8) & 0xffffff) / double(0x1000000);
    }
    double between(double a, double b) { return a + (b - a) * next(); }

private:
    unsigned m_state;
};

// One twig: an arc of a circle near the ball's centre, in units of the ball's radius.
struct Twig {
    // The angles start and span are in degrees, counted counter-clockwise as Qt does. The width is
    // not in radius units: it goes to the pen as it is.
    double cx, cy, r, start, span, width;
    int depth; // 0 back, 1 middle, 2 front
};

// Built on the first call and then shared by every frame, so the twigs keep their places while the
// ball turns. Each twig takes six numbers from one sequence; adding, removing or reordering a draw
// changes all the twigs after it.
const std::vector<Twig> &twigs() {
    static const std::vector<Twig> all = [] {
        std::vector<Twig> list;
        Lcg rnd(20240607u);
        const int counts[] = {30, 30, 28};
        for (int depth = 0; depth < 3; ++depth) {
            for (int i = 0; i < counts[depth]; ++i) {
                Twig t;
                const double a = rnd.between(0, 2 * M_PI);
                // With an offset up to 0.75 and a radius up to 1.05, an arc can reach 1.8 ball
                // radii from the centre. drawTwigs() clips to the ball for that reason.
                const double off = rnd.between(0.1, 0.75);
                t.cx = std::cos(a) * off;
                t.cy = std::sin(a) * off;
                t.r = rnd.between(0.3, 1.05);
                t.start = rnd.between(0, 360);
                t.span = rnd.between(35, 100);
                // Nearer twigs are a little thicker: depth 2 adds 0.3, for widths from 1.7 to 2.6.
                t.width = rnd.between(1.4, 2.3) + depth * 0.15;
                t.depth = depth;
                list.push_back(t);
            }
        }
        return list;
    }();
    return all;
}

// The ball's rim: a circle made ragged by a few waves, turning with the roll.
QPainterPath ballShape(qreal roll) {
    QPainterPath shape;
    // Ninety steps put a point every 4 degrees. The loop includes the last step, which comes back
    // to the first point.
    const int steps = 90;
    const qreal turn = qDegreesToRadians(roll);
    for (int i = 0; i <= steps; ++i) {
        const qreal a = 2 * M_PI * i / steps;
        // The wave counts 7 and 11 are whole numbers, so the radius is the same at 0 and 360
        // degrees and the rim closes without a notch. The two waves together move it by at most
        // 2.3, between 33.7 and 38.3.
        const qreal r =
            Radius + 1.4 * std::sin(7 * (a - turn)) + 0.9 * std::sin(11 * (a - turn) + 1.3);
        const QPointF pt = Centre + QPointF(std::cos(a), std::sin(a)) * r;
        if (i == 0)
            shape.moveTo(pt);
        else
            shape.lineTo(pt);
    }
    shape.closeSubpath();
    return shape;
}

// Paints the twigs of one depth. draw() calls it for 0, 1 and 2 in that order, so nearer twigs
// cover farther ones. The save and restore pair keeps the clip from leaking into the later
// drawing.
void drawTwigs(QPainter &p, qreal roll, int depth, const QPainterPath &ball, const QRectF &face) {
    static constexpr QRgb colours[] = {twig::Back, twig::Middle, twig::Front};
    p.save();
    p.setClipPath(ball);
    for (const Twig &t : twigs()) {
        if (t.depth != depth)
            continue;
        // Only the centre offset is rotated here. As y grows downwards, a positive roll turns
        // clockwise on screen: an offset of (0.5, 0) at roll 90 becomes (0, 0.5), which is 18
        // units below the ball's centre.
        const qreal a = qDegreesToRadians(roll);
        const QPointF centre = Centre + QPointF(t.cx * std::cos(a) - t.cy * std::sin(a),
                                                t.cx * std::sin(a) + t.cy * std::cos(a)) *
                                            Radius;
        const qreal r = t.r * Radius;
        const QRectF box(centre.x() - r, centre.y() - r, 2 * r, 2 * r);
        // Qt's arc angles run counter-clockwise, against the clockwise roll, so the roll is
        // subtracted to turn the arc together with its centre.
        const qreal start = t.start - roll;
        if (depth == 2) {
            // Front twigs keep off the face so it reads clearly.
            const qreal mid = qDegreesToRadians(-(start + t.span / 2));
            // The angle was negated because cos and sin with y downwards run clockwise. An arc
            // from 30 spanning 60 has its middle at 60 degrees, up and to the right. Only this
            // midpoint is tested, so the ends of a kept twig may still enter the box.
            const QPointF midPt = centre + QPointF(std::cos(mid), std::sin(mid)) * r;
            if (face.contains(midPt))
                continue;
        }
        QPainterPath arc;
        // arcTo joins the current point to the arc with a line, so the path must first move to the
        // arc's start or a stray line from (0, 0) would appear.
        arc.arcMoveTo(box, start);
        arc.arcTo(box, start, t.span);
        p.strokePath(arc, pen(colours[depth], t.width));
        if (depth == 2)
            p.strokePath(arc, pen(twig::Light, t.width * 0.35));
    }
    p.restore();
}

// The generator restarts from the same seed on each call, so spikes keep their lengths and bends
// between frames and only the roll moves them.
void drawSpikes(QPainter &p, qreal roll) {
    Lcg rnd(777u);
    for (int i = 0; i < 16; ++i) {
        // Sixteen spikes 22.5 degrees apart go once round. A jitter below 8 either way leaves
        // neighbours at least 6.5 degrees apart, so they cannot swap places.
        const qreal a = qDegreesToRadians(i * 22.5 + rnd.between(-8, 8) + roll);
        const qreal len = rnd.between(3, 6.5);
        const QPointF dir(std::cos(a), std::sin(a));
        const QPointF side(-dir.y(), dir.x());
        const qreal bend = rnd.between(-2, 2);
        QPainterPath spike;
        // The root lies at 33, just inside the lowest point of the ragged rim, so the ball filled
        // afterwards hides it.
        spike.moveTo(Centre + dir * (Radius - 3));
        spike.quadTo(Centre + dir * (Radius + len * 0.5) + side * bend,
                     Centre + dir * (Radius + len) + side * bend * 1.5);
        p.strokePath(spike, pen(twig::Outline, 3.6));
        p.strokePath(spike, pen(twig::Middle, 1.6));
    }
}

// The sprout reads the pose's flame size as its perkiness and the flame lean as its sway. It
// ignores the roll and stays on top while the twigs turn, but it still follows the body's tilt
// through the painter's transform.
void drawSprout(QPainter &p, const Pose &pose) {
    const qreal perk = std::clamp<qreal>(pose.flameSize, 0, 1.6);
    if (perk < 0.05)
        return;
    const QPointF root = Centre + QPointF(2, -Radius + 3);
    // A sad or sleepy sprout leans over rather than shrinking away.
    const qreal lean = pose.flameLean * 7 + (1 - std::min<qreal>(perk, 1)) * 7;
    // Height follows perkiness within limits: 7.25 at 0.5, 10 at 1, and no more than 11.1 from 1.2
    // upwards.
    const QPointF top = root + QPointF(lean, -10 * (0.45 + 0.55 * std::min<qreal>(perk, 1.2)));
    QPainterPath stem;
    stem.moveTo(root);
    stem.quadTo(root + QPointF(lean * 0.2, -6 * perk), top);
    p.strokePath(stem, pen(twig::Outline, 4.2));
    p.strokePath(stem, pen(twig::LeafDark, 2.2));
    // Two leaves: they droop when the sprout is not perky.
    const qreal droop = (1 - std::min<qreal>(perk, 1)) * 55;
    for (int side : {-1, 1}) {
        p.save();
        p.translate(top);
        p.rotate(side * (50 + droop) + lean * 2);
        // The clamp keeps leaves between about 4.9 and 9.4 long, so a weak sprout still has leaves
        // that can be seen.
        const qreal len = 7.5 * std::clamp<qreal>(perk, 0.65, 1.25);
        QPainterPath leaf;
        leaf.moveTo(0, 0);
        leaf.cubicTo(len * 0.35, -len * 0.55, len * 0.35, -len * 1.1, 0, -len * 1.35);
        leaf.cubicTo(-len * 0.35, -len * 1.1, -len * 0.35, -len * 0.55, 0, 0);
        outlined(p, leaf, c(twig::Leaf), twig::Outline, 1.5);
        QPainterPath vein;
        vein.moveTo(0, -1);
        vein.lineTo(0, -len * 1.05);
        p.strokePath(vein, pen(twig::LeafLight, 1.0));
        p.restore();
    }
}

struct Arm {
    // Joint positions are in local units before the body transform. dir is the unit direction of
    // the forearm; fingers and held props are aligned to it.
    QPointF shoulder, elbow, hand, dir;
};

// 0 degrees hangs straight down, 90 points outwards and 180 straight up. side is -1 or 1 and
// mirrors the x part only.
QPointF limbDirection(float angle, int side) {
    const qreal r = qDegreesToRadians(angle);
    return {side * std::sin(r), std::cos(r)};
}

// The elbow bend is subtracted from the upper arm's angle. With angle 90, elbow 90 and side 1, the
// shoulder (31, -31) leads to the elbow at (42, -31) and the hand at (42, -21), the forearm
// hanging down.
Arm arm(float angle, float elbow, int side) {
    Arm a;
    a.shoulder = QPointF(side * ShoulderX, ShoulderY);
    a.elbow = a.shoulder + limbDirection(angle, side) * UpperArm;
    a.dir = limbDirection(angle - elbow, side);
    a.hand = a.elbow + a.dir * Forearm;
    return a;
}

void drawArm(QPainter &p, const Arm &a, Hand hand) {
    QPainterPath limb;
    limb.moveTo(a.shoulder);
    limb.lineTo(a.elbow);
    limb.lineTo(a.hand);
    p.strokePath(limb, pen(twig::Outline, 5.6));
    p.strokePath(limb, pen(twig::Arm, 3.0));

    const QPointF d = a.dir;
    const QPointF h = a.hand;
    // Makes a line from the hand, turned by the given degrees from the forearm's direction, so
    // fingers keep their spread whichever way the arm points.
    auto finger = [&](qreal degrees, qreal length) {
        const qreal r = qDegreesToRadians(degrees);
        const QPointF f(d.x() * std::cos(r) - d.y() * std::sin(r),
                        d.x() * std::sin(r) + d.y() * std::cos(r));
        QPainterPath line;
        line.moveTo(h);
        line.lineTo(h + f * length);
        return line;
    };
    std::vector<QPainterPath> fingers;
    switch (hand) {
    case Hand::Open:
        fingers = {finger(-38, 5), finger(0, 5.8), finger(38, 5)};
        break;
    case Hand::Point:
        fingers = {finger(0, 8), finger(-50, 3), finger(50, 3)};
        break;
    case Hand::Fist:
    case Hand::Hold:
        fingers = {finger(-60, 3), finger(60, 3)};
        break;
    }
    // Dark strokes for all fingers go down before any of the lighter ones. Done finger by finger,
    // the outline of one would cut across the one before it.
    for (const QPainterPath &f : fingers)
        p.strokePath(f, pen(twig::Outline, 4.2));
    for (const QPainterPath &f : fingers)
        p.strokePath(f, pen(twig::Arm, 2.0));
    QPainterPath knot;
    knot.addEllipse(h, hand == Hand::Fist || hand == Hand::Hold ? 3.6 : 2.6,
                    hand == Hand::Fist || hand == Hand::Hold ? 3.6 : 2.6);
    outlined(p, knot, c(twig::Arm), twig::Outline, 1.5);
}

} // namespace

std::vector<Layer> TumbleArtist::draw(const Pose &pose, int /*tick*/) const {
    std::vector<Layer> layers;
    const QTransform t = bodyTransform(pose);
    const Arm left = arm(pose.armL, pose.elbowL, -1);
    const Arm right = arm(pose.armR, pose.elbowR, 1);
    // Both the props and the wand's effect use these grip points, 1.5 beyond the hand along the
    // forearm, so sparkle and wand tip stay together.
    const Hands hands{left.hand + left.dir * 1.5, right.hand + right.dir * 1.5, left.dir,
                      right.dir};

    if (pose.effect != Effect::None) {
        // Effects draw their own outlines (smoke has a soft grey one).
        Layer fx{transparentCanvas(FrameSize, FrameSize), QPoint(0, 0), 0};
        // This painter has no transform: the anchors below are already frame positions, and effect
        // strokes are not stretched by the squash.
        QPainter p(&fx.image);
        p.setRenderHint(QPainter::Antialiasing);
        Anchors at;
        at.side = pose.side;
        // Follows only the body's offset, not its tilt, squash or scale.
        at.body = QPointF(BaseX + pose.dx, BaseY + pose.dy - Radius);
        at.headTop = t.map(Centre + QPointF(0, -Radius - 12));
        at.headSide = t.map(Centre + QPointF(at.side * 24, -Radius + 4));
        at.ear = t.map(QPointF(at.side * (Radius + 4), EyeY));
        at.feet = t.map(QPointF(0, -4));
        at.wandTip = pose.prop == Prop::Wand ? t.map(wandTip(hands))
                                             : t.map(Centre + QPointF(0, -Radius - 22));
        // At such a scale the transform pulls mapped points down to about the base, so the feet
        // anchor is set directly, 14 pixels above it.
        if (pose.scale < 0.05f)
            at.feet = QPointF(BaseX + pose.dx, BaseY + pose.dy - 14);
        drawEffect(p, pose, at, twig::Outline);
        // The painter must finish before its image is moved into the list. The blocks for the
        // other layers end theirs by scope.
        p.end();
        layers.push_back(std::move(fx));
    }
    // With the body gone, the result holds the effect alone, or nothing when there is no effect.
    if (pose.scale < 0.05f)
        return layers;

    // The tangle changes only when the whole ball moves or rolls; the face, sprout, arms and
    // props go on a layer of their own so still bodies are shared between frames.
    const QPointF faceCentre(pose.turn * 6 + pose.lookX * 1.5, EyeY + 7 + pose.lookY * 1.5);
    Layer ballLayer{transparentCanvas(FrameSize, FrameSize), QPoint(0, 0), twig::Outline};
    {
        QPainter p(&ballLayer.image);
        p.setRenderHint(QPainter::Antialiasing);
        p.setTransform(t);
        const QPainterPath ball = ballShape(pose.roll);
        // Spikes come before the fill so that it covers their roots.
        drawSpikes(p, pose.roll);
        p.fillPath(ball, c(twig::Inside));
        // Front twigs keep clear of the middle, where the face goes.
        const QRectF faceBox(-17, EyeY - 8, 34, 31);
        for (int depth = 0; depth < 3; ++depth)
            drawTwigs(p, pose.roll, depth, ball, faceBox);
        p.strokePath(ball, pen(twig::Outline, 2.0));
    }

    Layer faceLayer{transparentCanvas(FrameSize, FrameSize), QPoint(0, 0), 0, true};
    {
        QPainter p(&faceLayer.image);
        p.setRenderHint(QPainter::Antialiasing);
        p.setTransform(t);
        // A lighter patch of close-packed twigs where the face sits.
        QPainterPath patch;
        patch.addEllipse(faceCentre, 18.5, 15.5);
        p.fillPath(patch, c(twig::FaceShade));
        QPainterPath patchInner;
        patchInner.addEllipse(faceCentre + QPointF(-0.5, -0.8), 17, 14);
        p.fillPath(patchInner, c(twig::Face));
        drawSprout(p, pose);
        FaceStyle face;
        face.eyeW = 11.5;
        face.eyeH = 13.5;
        face.eyeGap = 21;
        face.pupil = 3.9;
        face.mouthDrop = 14;
        face.mouthW = 13;
        face.cheekDrop = 8;
        face.skin = twig::Face;
        face.outline = twig::Outline;
        drawFace(p, pose, QPointF(0, EyeY), face);
        // These props are painted before the arms so that the hands lie over them. The other props
        // are painted after the arms.
        const bool propUnder =
            pose.prop == Prop::Book || pose.prop == Prop::Notepad || pose.prop == Prop::Cog;
        if (propUnder)
            drawProp(p, pose, hands, twig::Outline);
        drawArm(p, left, pose.handL);
        drawArm(p, right, pose.handR);
        if (!propUnder)
            drawProp(p, pose, hands, twig::Outline);
    }
    // Layers are listed front to back: effects, then the face, then the ball beneath it.
    layers.push_back(std::move(faceLayer));
    layers.push_back(std::move(ballLayer));
    return layers;
}

std::vector<QRgb> TumbleArtist::keyColours() const {
    return {twig::Outline, twig::Inside, twig::Back,     twig::Middle,
            twig::Front,   twig::Light,  twig::Face,     twig::FaceShade,
            twig::Arm,     twig::Leaf,   twig::LeafDark, twig::LeafLight};
}

// Drawn directly in 16 by 16 pixel coordinates, without a pose or the body's geometry, as the full
// figure has too much detail for this size.
QImage TumbleArtist::trayIcon() const {
    QImage icon = transparentCanvas(16, 16);
    QPainter p(&icon);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath ball;
    ball.addEllipse(QPointF(8, 8.5), 6.8, 6.8);
    outlined(p, ball, c(twig::Middle), twig::Outline, 1.0);
    p.setPen(pen(twig::Front, 0.9));
    // drawArc takes its angles in sixteenths of a degree, hence the factors of 16.
    p.drawArc(QRectF(3, 4, 9, 9), 30 * 16, 150 * 16);
    p.drawArc(QRectF(5, 6, 8, 7), 200 * 16, 140 * 16);
    p.setPen(Qt::NoPen);
    p.setBrush(c(ink::White));
    p.drawEllipse(QPointF(6.2, 8), 1.6, 1.8);
    p.drawEllipse(QPointF(9.8, 8), 1.6, 1.8);
    p.setBrush(c(twig::Outline));
    p.drawEllipse(QPointF(6.4, 8.3), 0.8, 1.0);
    p.drawEllipse(QPointF(10, 8.3), 0.8, 1.0);
    p.setPen(pen(twig::LeafDark, 1.2));
    p.drawLine(QPointF(8, 2.2), QPointF(9.5, 0.5));
    return icon;
}

} // namespace tw::charbuild
