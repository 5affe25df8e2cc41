// SPDX-License-Identifier: GPL-3.0-or-later
#include "WickArtist.h"

#include "DrawKit.h"

#include <QLinearGradient>
#include <QTransform>
#include <QtMath>

#include <algorithm>
#include <cmath>

namespace tw::charbuild {

namespace {

namespace wax {
// The wax and fire colours are all repeated by hand in keyColours(); a new one must be added in
// both places to count as a key colour.
inline constexpr QRgb Outline = 0xff3a2316;
inline constexpr QRgb Light = 0xfffff4de;
inline constexpr QRgb Base = 0xfff9ddae;
inline constexpr QRgb Mid = 0xfff1c98f;
inline constexpr QRgb Shade = 0xffdaa76a;
inline constexpr QRgb Drip = 0xfffdebc9;
inline constexpr QRgb DripEdge = 0xffe2b47b;
inline constexpr QRgb RimTop = 0xfffbe6bf;
inline constexpr QRgb Pool = 0xffeec38a;
inline constexpr QRgb Brass = 0xffe2ad46;
inline constexpr QRgb BrassLight = 0xfff8dc84;
inline constexpr QRgb BrassDark = 0xffa8721f;
inline constexpr QRgb String = 0xff3b2a1f;
} // namespace wax

namespace fire {
inline constexpr QRgb Outline = 0xffb23a0c;
inline constexpr QRgb Outer = 0xffff8416;
inline constexpr QRgb Middle = 0xffffc12e;
inline constexpr QRgb Core = 0xfffff3b8;
inline constexpr QRgb Blue = 0xff5d9dff;
// A low flame has outer and middle colours of its own but no core colour, because drawFlame()
// gives it no core. It shares the normal outline.
inline constexpr QRgb LowOuter = 0xffe8701a;
inline constexpr QRgb LowMiddle = 0xffffa526;
inline constexpr QRgb MagicOutline = 0xff4a2587;
inline constexpr QRgb MagicOuter = 0xff9a62ff;
inline constexpr QRgb MagicMiddle = 0xff63d4ff;
inline constexpr QRgb MagicCore = 0xffeafcff;
} // namespace fire

QColor c(QRgb rgb) {
    return QColor::fromRgba(rgb);
}

// Round caps and joins let a bent arm drawn as one line have a smooth elbow and rounded ends.
QPen pen(QRgb colour, qreal width) {
    return QPen(c(colour), width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
}

// Frame position of the candle's base (the bottom of the holder).
constexpr qreal BaseX = 64;
constexpr qreal BaseY = 123;
// The whole candle is drawn a little larger than its local measures.
constexpr qreal Zoom = 1.04;

// Local geometry: origin at the bottom of the holder, y grows downwards as on screen.
constexpr qreal BodyHalf = 24;
// At rest this level lands at 123 - 73 * 1.04, or about 47 pixels from the top of the frame. The
// flame uses the space above it.
constexpr qreal BodyTop = -73;
constexpr qreal BodyBottom = -9;
// Half the height of the flat ellipses at the top and bottom of the wax, which make the straight
// sides read as a cylinder.
constexpr qreal RimRy = 5.5;
constexpr qreal EyeY = -50;
constexpr qreal ShoulderY = -35;
// Lies 2.5 inside the body's edge, so the arm starts within the wax. drawArmShape() relies on that
// overlap to hide the join.
constexpr qreal ShoulderX = 21.5;
constexpr qreal UpperArm = 9;
constexpr qreal Forearm = 8.5;

// The origin is the bottom of the holder, so scaling and tilting leave that point on its base
// position. The steps act on a point in reverse order: scale, tilt, move.
QTransform bodyTransform(const Pose &pose) {
    // Whole pixels and coarse steps, so that poses that differ by a hair share pictures.
    const qreal squash = std::round(pose.squash * 50) / 50;
    const qreal scale = std::round(pose.scale * 20) / 20;
    QTransform t;
    t.translate(BaseX + std::round(pose.dx), BaseY + std::round(pose.dy));
    t.rotate(std::round(pose.tilt));
    const qreal sx = 1 + (1 - squash) * 0.55;
    // With scale 1 and squash 0.9 the width factor is 1.04 * 1.055, about 1.10, and the height
    // factor 1.04 * 0.9, about 0.94: the candle widens as it flattens.
    t.scale(Zoom * scale * sx, Zoom * scale * squash);
    return t;
}

struct Arm {
    // Positions are in local units. dir is the forearm's unit direction, later used to place the
    // palm, finger, thumb and props.
    QPointF shoulder, elbow, hand, dir;
};

// Arm angles turn outwards from hanging down; the screen-left arm mirrors the right one.
QPointF limbDirection(float angle, int side) {
    const qreal r = qDegreesToRadians(angle);
    return {side * std::sin(r), std::cos(r)};
}

// Chains the joints from the shoulder outwards, with the elbow bend taken off the upper arm's
// angle. For angle 90, elbow 90 and side 1, the elbow is at (30.5, -35) and the hand at (30.5,
// -26.5), below it.
Arm arm(float angle, float elbow, int side) {
    Arm a;
    a.shoulder = QPointF(side * ShoulderX, ShoulderY);
    a.elbow = a.shoulder + limbDirection(angle, side) * UpperArm;
    a.dir = limbDirection(angle - elbow, side);
    a.hand = a.elbow + a.dir * Forearm;
    return a;
}

// One closed silhouette, used for filling and outlining the wax and for clipping the arms. Without
// joining the three parts, the outline would also run along the inner edges where they overlap.
QPainterPath bodyShape() {
    QPainterPath body;
    body.addRect(QRectF(-BodyHalf, BodyTop, 2 * BodyHalf, BodyBottom - BodyTop));
    QPainterPath top;
    top.addEllipse(QPointF(0, BodyTop), BodyHalf, RimRy);
    QPainterPath bottom;
    bottom.addEllipse(QPointF(0, BodyBottom), BodyHalf, RimRy);
    return body.united(top).united(bottom).simplified();
}

// The y of the rim's front edge at x.
qreal rimFront(qreal x) {
    // The clamp keeps the square root's argument from going negative for x beyond the body. At x 0
    // the result is -67.5, the lowest point of the rim, and at x 24 it is -73.
    const qreal u = std::clamp(x / BodyHalf, -1.0, 1.0);
    return BodyTop + RimRy * std::sqrt(1 - u * u);
}

// Painted back to front: the handle, then the dish over its near edge, then the dark recess that
// the wax stands in. draw() must call this before drawBody(), which covers most of that recess.
void drawHolder(QPainter &p) {
    QPainterPath handle;
    handle.addEllipse(QPointF(29, -8), 6, 5.5);
    QPainterPath hole;
    hole.addEllipse(QPointF(29, -8), 3.2, 2.8);
    // Subtracting the hole leaves it transparent, so whatever lies behind the character shows
    // through the ring.
    outlined(p, handle.subtracted(hole), c(wax::Brass), wax::Outline, 1.8);

    QPainterPath dish;
    dish.addEllipse(QPointF(0, -6), 30, 6.5);
    QPainterPath foot;
    foot.addRect(QRectF(-22, -6, 44, 5));
    QPainterPath footBottom;
    footBottom.addEllipse(QPointF(0, -1.5), 22, 2.5);
    const QPainterPath whole = dish.united(foot).united(footBottom).simplified();
    // The gradient's ends match the dish's half width of 30, so the light runs across the whole
    // piece, foot included.
    QLinearGradient shine(-30, 0, 30, 0);
    shine.setColorAt(0, c(wax::BrassLight));
    shine.setColorAt(0.45, c(wax::Brass));
    shine.setColorAt(1, c(wax::BrassDark));
    outlined(p, whole, shine, wax::Outline, 2.0);
    QPainterPath rim;
    rim.addEllipse(QPointF(0, -8.5), 26, 4.2);
    outlined(p, rim, c(wax::BrassDark), wax::Outline, 1.4);
}

// The order matters: wax, melted top, drips and shine first, then the dark outlines over their
// edges, and the wick last so that it stands in front of the rim.
void drawBody(QPainter &p) {
    const QPainterPath body = bodyShape();
    QLinearGradient round(-BodyHalf, 0, BodyHalf, 0);
    round.setColorAt(0, c(wax::Base));
    round.setColorAt(0.18, c(wax::Light));
    round.setColorAt(0.5, c(wax::Base));
    round.setColorAt(0.82, c(wax::Mid));
    round.setColorAt(1, c(wax::Shade));
    p.fillPath(body, round);

    // The melted top: a lighter rim around a shallow pool.
    QPainterPath rim;
    rim.addEllipse(QPointF(0, BodyTop), BodyHalf, RimRy);
    p.fillPath(rim, c(wax::RimTop));
    QPainterPath pool;
    pool.addEllipse(QPointF(0, BodyTop + 0.4), BodyHalf - 6, RimRy - 2);
    p.fillPath(pool, c(wax::Pool));

    // Drips running over the front edge.
    struct DripSpec {
        qreal x, length, width;
    };
    static constexpr DripSpec drips[] = {{-18.5, 11, 6.5}, {-1, 6, 5}, {19, 13, 6}};
    for (const DripSpec &d : drips) {
        // Each drip starts 1.5 above the rim's front edge, so its flat top overlaps the rim
        // without a gap. The drip at x -1 starts at about -69.
        const qreal y0 = rimFront(d.x) - 1.5;
        QPainterPath drip;
        drip.moveTo(d.x - d.width / 2, y0);
        drip.lineTo(d.x - d.width / 2, y0 + d.length - d.width / 2);
        // Starting at 180 degrees and sweeping 180 counter-clockwise goes from the left side
        // through the bottom to the right, which gives the drip its round end.
        drip.arcTo(QRectF(d.x - d.width / 2, y0 + d.length - d.width, d.width, d.width), 180, 180);
        drip.lineTo(d.x + d.width / 2, y0);
        drip.closeSubpath();
        p.fillPath(drip, c(wax::Drip));
        // This path is left open at the top and begins at the rim, so no line separates the drip
        // from the melted wax it flows from.
        QPainterPath edge;
        edge.moveTo(d.x - d.width / 2, y0 + 1.5);
        edge.lineTo(d.x - d.width / 2, y0 + d.length - d.width / 2);
        edge.arcTo(QRectF(d.x - d.width / 2, y0 + d.length - d.width, d.width, d.width), 180, 180);
        edge.lineTo(d.x + d.width / 2, y0 + 1.5);
        p.strokePath(edge, pen(wax::DripEdge, 1.3));
    }
    // A soft shine down the left side.
    QPainterPath shine;
    shine.addRoundedRect(QRectF(-19, -58, 3.6, 40), 1.8, 1.8);
    p.fillPath(shine, c(wax::Light));

    p.strokePath(body, pen(wax::Outline, 2.0));
    QPainterPath rimEdge;
    rimEdge.addEllipse(QPointF(0, BodyTop), BodyHalf, RimRy);
    p.strokePath(rimEdge, pen(wax::Outline, 1.5));

    QPainterPath wick;
    // The wick's tip is at (0.8, -80.5). drawFlame() pins the flame one unit below it with numbers
    // of its own, so the two must be changed together.
    wick.moveTo(0, BodyTop + 0.5);
    wick.quadTo(-0.5, BodyTop - 4, 0.8, BodyTop - 7.5);
    p.strokePath(wick, pen(wax::String, 2.4));
}

void drawArmShape(QPainter &p, const Arm &a, Hand hand, const QPainterPath &body) {
    QPainterPath limb;
    limb.moveTo(a.shoulder);
    limb.lineTo(a.elbow);
    limb.lineTo(a.hand);
    // The arm's outline does not show where it grows out of the body.
    p.save();
    QPainterPath everything;
    everything.addRect(QRectF(-200, -200, 400, 400));
    QPainterPath root;
    root.addEllipse(a.shoulder, 6.5, 6.5);
    // The clip is a large rectangle minus the part of the shoulder circle that lies inside the
    // body. The dark stroke is left out there, while the wax-coloured stroke, drawn after the
    // restore, runs on into the body.
    p.setClipPath(everything.subtracted(root.intersected(body)));
    // The stroke is 9.6 wide under one of 6.0, which leaves a border of 1.8 on each side.
    p.strokePath(limb, pen(wax::Outline, 9.6));
    p.restore();
    p.strokePath(limb, pen(wax::Base, 6.0));

    const QPointF h = a.hand + a.dir * 1.5;
    // The finger is drawn before the palm, so the palm covers the end where they join.
    if (hand == Hand::Point) {
        const QPointF tip = h + a.dir * 7;
        p.strokePath(
            [&] {
                QPainterPath f;
                f.moveTo(h);
                f.lineTo(tip);
                return f;
            }(),
            pen(wax::Outline, 5.4));
        p.strokePath(
            [&] {
                QPainterPath f;
                f.moveTo(h);
                f.lineTo(tip);
                return f;
            }(),
            pen(wax::Base, 2.4));
    }
    QPainterPath palm;
    palm.addEllipse(h, 4.6, 4.6);
    if (hand == Hand::Open) {
        // A thumb sticks up from the mitten.
        const QPointF thumb =
            h + QPointF(-a.dir.y(), a.dir.x()) * (a.shoulder.x() < 0 ? -3.6 : 3.6) + a.dir * 1.2;
        QPainterPath t;
        t.addEllipse(thumb, 2.2, 2.2);
        // The thumb's side was chosen from the shoulder's sign, so the two hands mirror each
        // other: on a hanging arm both thumbs face the body. Joining it to the palm gives a single
        // outline with no line between them.
        palm = palm.united(t).simplified();
    }
    outlined(p, palm, c(wax::Base), wax::Outline, 1.8);
}

// Builds a teardrop standing on the origin. size scales the whole shape, bulge only its width, and
// tipX moves the point sideways while the base stays put. tipX is used as given, so the caller
// must scale it by size.
QPainterPath flameShape(qreal size, qreal tipX, qreal height, qreal bulge) {
    const qreal r = 7.2 * size * bulge;
    const QPointF b(0, -6.5 * size);
    const QPointF tip(tipX, -height * size);
    QPainterPath f;
    f.moveTo(tip);
    f.cubicTo(tip + QPointF(-1.2 * size, 9 * size), b + QPointF(-r, -10 * size),
              b + QPointF(-r, 0));
    // The bottom curve reaches three quarters of the way to its control points. At size 1 and
    // bulge 1 that is 6.2 below the widest level at -6.5, so the flame ends just above the origin.
    f.cubicTo(b + QPointF(-r, r * 1.15), b + QPointF(r, r * 1.15), b + QPointF(r, 0));
    f.cubicTo(b + QPointF(r, -10 * size), tip + QPointF(1.8 * size, 9 * size), tip);
    f.closeSubpath();
    return f;
}

// The flame's canvas and where its base sits on it.
constexpr int FlameW = 40;
// The anchor leaves 53 pixels above the flame's base and 7 below. At size 1 the tallest flicker is
// 33 * 1.07, about 35 pixels; anything beyond the canvas is cut off, so larger flames need this
// checked.
constexpr int FlameH = 60;
const QPointF FlameAnchor(20, 53);

// The flame is painted around its own anchor, and the body's position goes only into the layer's
// offset. Frames with the same flame, size, lean and flicker step therefore have the same picture
// even while the body moves.
Layer drawFlame(const Pose &pose, int tick) {
    static constexpr qreal wobble[] = {0, 1.6, 2.6, 1.0, -1.4, -2.4};
    static constexpr qreal stretch[] = {1.0, 1.07, 0.97, 1.04, 0.95, 1.03};
    static constexpr qreal bulges[] = {1.0, 0.96, 1.03, 0.98, 1.04, 0.97};
    // The second remainder keeps negative ticks inside the tables: -1 becomes 5. The three tables
    // need six entries each, in step with the 6 here.
    const int k = ((tick % 6) + 6) % 6;
    // Quantized so that frames share flame pictures.
    const qreal size = std::round(pose.flameSize * 10) / 10.0 * pose.scale;
    const qreal lean = std::round(pose.flameLean * 4) / 4.0;

    Layer layer;
    layer.image = transparentCanvas(FlameW, FlameH);
    QPainter p(&layer.image);
    p.setRenderHint(QPainter::Antialiasing);
    p.translate(FlameAnchor);

    const bool magic = pose.flame == Flame::Magic;
    const bool low = pose.flame == Flame::Low;
    const qreal s = low ? size * 0.6 : size;
    const qreal height = 33 * stretch[k];
    // The wobble and lean shrink with the flame. At s 1, a wobble of 1.6 and a lean of 0.5 put the
    // tip 6.6 to the right.
    const qreal tipX = (wobble[k] + lean * 10) * s;
    layer.outline = magic ? fire::MagicOutline : fire::Outline;

    const QPainterPath outer = flameShape(s, tipX, height, bulges[k]);
    p.fillPath(outer, c(magic ? fire::MagicOuter : low ? fire::LowOuter : fire::Outer));
    p.save();
    p.translate(0, -1.5 * s);
    // The inner flame reads its width two steps ahead of the outer one, so the two do not swell
    // together. Its smaller tip offset keeps it within the outer shape as that sways.
    p.fillPath(flameShape(s * 0.7, tipX * 0.6, height * 0.82, bulges[(k + 2) % 6]),
               c(magic ? fire::MagicMiddle
                 : low ? fire::LowMiddle
                       : fire::Middle));
    p.restore();
    // Low or very small flames stop at two colours, as a core and blue base would crowd them.
    if (!low && s > 0.35) {
        p.save();
        p.translate(0, -2.5 * s);
        p.fillPath(flameShape(s * 0.42, tipX * 0.3, height * 0.7, 1.0),
                   c(magic ? fire::MagicCore : fire::Core));
        p.restore();
        // A touch of blue where the flame meets the wick.
        p.save();
        // Clipping to the outer flame stops the blue ellipse from spilling out below its narrow
        // base.
        p.setClipPath(outer);
        p.setPen(Qt::NoPen);
        p.setBrush(c(fire::Blue));
        p.drawEllipse(QPointF(0, -1.2 * s), 3.2 * s, 2.2 * s);
        p.restore();
    }
    // The outline is stroked last so that none of the fills cover its inner half.
    p.strokePath(outer, pen(layer.outline, 1.6));
    p.end();

    // The flame stands upright whatever the body does: only its base follows the wick.
    const QPointF wickTop = bodyTransform(pose).map(QPointF(0.8, BodyTop - 6.5));
    // Offsets are whole pixels and can be negative. At rest the wick point is about (64.8, 40.3),
    // which gives an offset of (45, -13): the flame's canvas begins above the frame.
    layer.offset = QPoint(int(std::lround(wickTop.x() - FlameAnchor.x())),
                          int(std::lround(wickTop.y() - FlameAnchor.y())));
    return layer;
}

} // namespace

std::vector<Layer> WickArtist::draw(const Pose &pose, int tick) const {
    std::vector<Layer> layers;
    // A vanished body skips the transform and all the figure's layers. The effect gets anchors
    // placed directly from the base position, since a scale near zero would draw mapped points
    // together at the base.
    if (pose.scale < 0.05f) {
        // Nothing left but the smoke, if any.
        if (pose.effect != Effect::None) {
            Layer fx{transparentCanvas(FrameSize, FrameSize), QPoint(0, 0), 0};
            QPainter p(&fx.image);
            p.setRenderHint(QPainter::Antialiasing);
            Anchors at;
            at.side = pose.side;
            at.feet = QPointF(BaseX + pose.dx, BaseY + pose.dy - 14);
            at.body = QPointF(BaseX + pose.dx, BaseY + pose.dy - 42);
            at.headTop = at.headSide = at.wandTip = QPointF(BaseX + pose.dx, BaseY - 60);
            drawEffect(p, pose, at, wax::Outline);
            // Ends painting before the image is moved into the list.
            p.end();
            layers.push_back(std::move(fx));
        }
        return layers;
    }

    const QTransform t = bodyTransform(pose);
    const QPainterPath body = bodyShape();
    const Arm left = arm(pose.armL, pose.elbowL, -1);
    const Arm right = arm(pose.armR, pose.elbowR, 1);

    // The candle and its holder change only when the whole body moves; the face, arms and
    // props go on a layer of their own so still bodies are shared between frames.
    Layer bodyLayer{transparentCanvas(FrameSize, FrameSize), QPoint(0, 0), wax::Outline};
    {
        // This layer uses nothing from the pose except the transform, which is why frames with a
        // different face or arms can share it.
        QPainter p(&bodyLayer.image);
        p.setRenderHint(QPainter::Antialiasing);
        p.setTransform(t);
        // The holder goes first because the wax stands in it and must cover its recess.
        drawHolder(p);
        drawBody(p);
    }
    Layer faceLayer{transparentCanvas(FrameSize, FrameSize), QPoint(0, 0), 0, true};
    {
        QPainter p(&faceLayer.image);
        p.setRenderHint(QPainter::Antialiasing);
        p.setTransform(t);
        FaceStyle face;
        face.eyeW = 11;
        face.eyeH = 14;
        face.eyeGap = 21;
        face.pupil = 3.8;
        face.mouthDrop = 15;
        face.mouthW = 14;
        face.skin = wax::Base;
        face.outline = wax::Outline;
        drawFace(p, pose, QPointF(0, EyeY), face);
        // These grip points are worked out again for the wand's anchor below. Change both
        // together, or the effect will leave the tip of the wand.
        Hands hands{left.hand + left.dir * 1.5, right.hand + right.dir * 1.5, left.dir, right.dir};
        // A book or pad is held in front of the body, the hands over it.
        const bool propUnder =
            pose.prop == Prop::Book || pose.prop == Prop::Notepad || pose.prop == Prop::Cog;
        if (propUnder)
            drawProp(p, pose, hands, wax::Outline);
        drawArmShape(p, left, pose.handL, body);
        drawArmShape(p, right, pose.handR, body);
        // Props other than those three are painted over the arms.
        if (!propUnder)
            drawProp(p, pose, hands, wax::Outline);
    }

    if (pose.effect != Effect::None) {
        // Effects draw their own outlines (smoke has a soft grey one).
        Layer fx{transparentCanvas(FrameSize, FrameSize), QPoint(0, 0), 0};
        QPainter p(&fx.image);
        p.setRenderHint(QPainter::Antialiasing);
        Anchors at;
        at.side = pose.side;
        // Mapped through the body transform, so head effects follow tilt and squash. The painter
        // itself has none, so the effect keeps its own size.
        at.headTop = t.map(QPointF(0, BodyTop - 10));
        at.headSide = t.map(QPointF(at.side * 27, BodyTop - 2));
        at.body = QPointF(BaseX + pose.dx, BaseY + pose.dy - 42);
        at.ear = t.map(QPointF(at.side * 25, EyeY));
        at.feet = t.map(QPointF(0, -4));
        at.wandTip = pose.prop == Prop::Wand
                         ? t.map(wandTip({left.hand + left.dir * 1.5, right.hand + right.dir * 1.5,
                                          left.dir, right.dir}))
                         : t.map(QPointF(0, BodyTop - 24));
        drawEffect(p, pose, at, wax::Outline);
        p.end();
        layers.push_back(std::move(fx));
    }
    // The product is compared, so a shrinking body loses its flame too: a flame of 0.5 at scale
    // 0.1 gives 0.05 and no layer.
    if (pose.flame != Flame::Out && pose.flameSize * pose.scale > 0.08f)
        layers.push_back(drawFlame(pose, tick));
    // The list runs front to back. The effect and flame went in earlier, and the body comes last
    // because the face and arms must lie over it.
    layers.push_back(std::move(faceLayer));
    layers.push_back(std::move(bodyLayer));
    return layers;
}

std::vector<QRgb> WickArtist::keyColours() const {
    return {wax::Outline,       wax::Light,       wax::Base,         wax::Mid,
            wax::Shade,         wax::Drip,        wax::DripEdge,     wax::RimTop,
            wax::Pool,          wax::Brass,       wax::BrassLight,   wax::BrassDark,
            wax::String,        fire::Outline,    fire::Outer,       fire::Middle,
            fire::Core,         fire::Blue,       fire::LowOuter,    fire::LowMiddle,
            fire::MagicOutline, fire::MagicOuter, fire::MagicMiddle, fire::MagicCore};
}

QImage WickArtist::trayIcon() const {
    QImage icon = transparentCanvas(16, 16);
    QPainter p(&icon);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath body;
    body.addRoundedRect(QRectF(4.5, 7, 7, 8), 1.2, 1.2);
    outlined(p, body, c(wax::Base), wax::Outline, 1.0);
    QPainterPath flame;
    flame.moveTo(8, 0.8);
    // The flame's lower edge reaches about y 6.6, just above the body's top at 7, so their
    // outlines meet with no gap at this small size.
    flame.cubicTo(9.5, 3, 10.5, 4.5, 10, 5.5);
    flame.cubicTo(9.5, 7, 6.5, 7, 6, 5.5);
    flame.cubicTo(5.5, 4.5, 6.5, 3, 8, 0.8);
    outlined(p, flame, c(fire::Middle), fire::Outline, 1.0);
    p.setPen(Qt::NoPen);
    p.setBrush(c(wax::Outline));
    p.drawEllipse(QPointF(6.6, 10), 0.8, 1.0);
    p.drawEllipse(QPointF(9.4, 10), 0.8, 1.0);
    return icon;
}

} // namespace tw::charbuild
