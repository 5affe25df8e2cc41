// SPDX-License-Identifier: GPL-3.0-or-later
#include "DrawKit.h"

#include <QtMath>

#include <algorithm>
#include <cmath>

namespace tw::charbuild {

namespace {

// Paints the parts that characters share: the face, the things they hold and the effects around
// them. The functions keep no state; what they draw follows from the Pose, the points and the
// colours passed in, so the same input gives the same picture. drawFace places the features and
// hands them on to drawEye, drawBrow and drawMouth, while drawProp works from the hands and
// drawEffect from the anchors around the body. Shapes are mostly filled first and outlined after,
// and many calls leave the painter's pen and brush changed, so callers must set their own before
// drawing on.
QColor c(QRgb rgb) {
    return QColor::fromRgba(rgb);
}

// Round caps and joins give open curves such as mouths and brows soft ends, and keep sharp corners
// from growing spikes.
QPen pen(QRgb colour, qreal width) {
    return QPen(c(colour), width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
}

// Rounds down rather than towards zero, so the result lies from 0 up to 1 for negative input too:
// -0.25 gives 0.75. The effects use it to wrap a phase.
float fract(float v) {
    return v - std::floor(v);
}

// Since y grows downwards in the picture, rising angles turn clockwise: 0 points right, 90 down
// and -90 up.
QPointF unit(qreal degrees) {
    const qreal r = qDegreesToRadians(degrees);
    return {std::cos(r), std::sin(r)};
}

// One eye: white, pupil, shine and lid, or a closed or happy curve.
void drawEye(QPainter &p, const Pose &pose, QPointF centre, const FaceStyle &s, bool leftEye) {
    // A wink is settled separately for each eye: the left one becomes a happy curve and the right
    // one stays open.
    Eyes kind = pose.eyes;
    if (kind == Eyes::WinkL)
        kind = leftEye ? Eyes::Happy : Eyes::Open;
    float lid = pose.lid;
    if (kind == Eyes::Squint)
        lid = std::max(lid, 0.45f);
    const float w = kind == Eyes::Wide ? s.eyeW * 1.15f : s.eyeW;
    const float h = kind == Eyes::Wide ? s.eyeH * 1.15f : s.eyeH;

    // A lid that is nearly down is drawn as a closed eye, whatever the kind. This test comes
    // before the happy curve, so a blink also closes a happy or winking eye.
    if (kind == Eyes::Closed || lid >= 0.92f) {
        QPainterPath arc;
        arc.moveTo(centre + QPointF(-w / 2, h * 0.05));
        arc.quadTo(centre + QPointF(0, h * 0.42), centre + QPointF(w / 2, h * 0.05));
        p.strokePath(arc, pen(s.outline, 1.9));
        return;
    }
    if (kind == Eyes::Happy) {
        QPainterPath arc;
        arc.moveTo(centre + QPointF(-w / 2, h * 0.18));
        // The control point lies above the ends, so the curve arches upwards, where the closed
        // eye's curve sags.
        arc.quadTo(centre + QPointF(0, -h * 0.5), centre + QPointF(w / 2, h * 0.18));
        p.strokePath(arc, pen(s.outline, 2.1));
        return;
    }

    const QRectF white(centre.x() - w / 2, centre.y() - h / 2, w, h);
    QPainterPath eye;
    eye.addEllipse(white);
    p.fillPath(eye, c(ink::EyeWhite));

    p.save();
    // Keeps the pupil, the shine and the lid inside the white of the eye.
    p.setClipPath(eye);
    const float pr = kind == Eyes::Wide ? s.pupil * 0.8f : s.pupil;
    // A full look to the side carries the pupil slightly over the edge, where the clip trims it.
    // With an eye 12 wide and a pupil radius of 3, the centre moves 6 - 2.25 = 3.75 and the pupil
    // reaches 6.75, past the edge at 6. The last term rests the pupil a little below the middle.
    const QPointF pc = centre + QPointF(pose.lookX * (w / 2 - pr * 0.75f),
                                        pose.lookY * (h / 2 - pr * 0.8f) + h * 0.06f);
    p.setPen(Qt::NoPen);
    p.setBrush(c(ink::Pupil));
    p.drawEllipse(pc, pr, pr * 1.15);
    p.setBrush(c(ink::White));
    p.drawEllipse(pc + QPointF(-pr * 0.38, -pr * 0.45), pr * 0.38, pr * 0.38);

    // The lid comes down from the top; a sad lid droops at the outer corner.
    float inner = lid, outer = lid;
    if (kind == Eyes::Sad) {
        outer = std::max(lid, 0.42f);
        inner = std::max(lid, 0.12f);
    }
    if (outer > 0.02f || inner > 0.02f) {
        // The lid starts one pixel above the eye and runs one pixel past both sides, so that no
        // white shows around its border.
        const float top = centre.y() - h / 2 - 1;
        // The left eye has its outer corner on the left and the right eye on the right, so
        // swapping the two ends mirrors the slope of the lid.
        const float xo = leftEye ? white.left() - 1 : white.right() + 1;
        const float xi = leftEye ? white.right() + 1 : white.left() - 1;
        QPainterPath lidShape;
        lidShape.moveTo(xo, top);
        lidShape.lineTo(xo, top + 1 + outer * h);
        lidShape.lineTo(xi, top + 1 + inner * h);
        lidShape.lineTo(xi, top);
        lidShape.closeSubpath();
        // Painted in skin colour over the white and the pupil, which makes the eye look covered.
        p.fillPath(lidShape, c(s.skin));
        QPainterPath edge;
        edge.moveTo(xo, top + 1 + outer * h);
        edge.lineTo(xi, top + 1 + inner * h);
        p.strokePath(edge, pen(s.outline, 1.5));
    }
    // The clip must go before the outline is drawn, or the outer half of the stroke would be cut
    // away.
    p.restore();
    p.strokePath(eye, pen(s.outline, 1.6));
}

void drawBrow(QPainter &p, const Pose &pose, QPointF eye, const FaceStyle &s, bool leftEye) {
    const float inward = leftEye ? 1 : -1;
    // A positive brow raises both sides, while browTilt raises the left and lowers the right. With
    // brow 1 and browTilt 0.5 the left lifts 2.6 + 1.2 = 3.8 and the right 1.4.
    const float lift = pose.brow * 2.6f + (leftEye ? pose.browTilt : -pose.browTilt) * 2.4f;
    const float y = eye.y() - s.eyeH / 2 - 3.2f - lift;
    // Worried brows rise at the inner end, cross ones fall there.
    const float slant = pose.brow < 0 ? -pose.brow * 3.0f : 0;
    const float half = s.eyeW * 0.45f;
    QPainterPath brow;
    // At brow -1 the slant is 3, so the outer end sits 1.5 lower and the inner end 3 higher than
    // the brow's own height.
    brow.moveTo(eye.x() - inward * half, y + slant * 0.5f);
    brow.quadTo(eye.x(), y - 1.3f, eye.x() + inward * half, y - slant);
    p.strokePath(brow, pen(s.outline, 1.8));
}

// An open mouth: a curved top edge, a deep bottom, a tongue.
void openMouth(QPainter &p, QPointF top, float w, float h, float smile, QRgb outline) {
    // Runs along the top edge from left to right, then back through the lowest point in two
    // mirrored curves. A larger smile makes the top edge sag more.
    QPainterPath m;
    m.moveTo(top + QPointF(-w / 2, 0));
    m.quadTo(top + QPointF(0, smile * 1.5f), top + QPointF(w / 2, 0));
    m.cubicTo(top + QPointF(w / 2, h * 0.7f), top + QPointF(w * 0.25f, h), top + QPointF(0, h));
    m.cubicTo(top + QPointF(-w * 0.25f, h), top + QPointF(-w / 2, h * 0.7f),
              top + QPointF(-w / 2, 0));
    m.closeSubpath();
    p.fillPath(m, c(ink::MouthInside));
    // Shallow mouths have no room for a tongue. Its centre lies just below the mouth's bottom, so
    // the clip leaves the upper part of the ellipse as a rounded mound.
    if (h >= 4.5f) {
        p.save();
        p.setClipPath(m);
        p.setPen(Qt::NoPen);
        p.setBrush(c(ink::Tongue));
        p.drawEllipse(top + QPointF(0, h * 1.02f), w * 0.34f, h * 0.42f);
        p.restore();
    }
    p.strokePath(m, pen(outline, 1.6));
}

// The point given is the top of the oval, not its centre, so a taller mouth grows downwards. The
// tongue appears from a height of 6.
void roundMouth(QPainter &p, QPointF top, float w, float h, QRgb outline) {
    QPainterPath m;
    m.addEllipse(QRectF(top.x() - w / 2, top.y(), w, h));
    p.fillPath(m, c(ink::MouthInside));
    if (h >= 6) {
        p.save();
        p.setClipPath(m);
        p.setPen(Qt::NoPen);
        p.setBrush(c(ink::Tongue));
        p.drawEllipse(top + QPointF(0, h), w * 0.35f, h * 0.35f);
        p.restore();
    }
    p.strokePath(m, pen(outline, 1.6));
}

// The middle of the curve moves by half of bend, because bend places the control point: 4.2 sinks
// it by 2.1. A negative bend arches it upwards for a frown.
void curveMouth(QPainter &p, QPointF top, float w, float bend, QRgb outline) {
    QPainterPath m;
    m.moveTo(top + QPointF(-w / 2, 0));
    m.quadTo(top + QPointF(0, bend), top + QPointF(w / 2, 0));
    p.strokePath(m, pen(outline, 1.9));
}

} // namespace

std::vector<QRgb> kitColours() {
    using namespace ink;
    return {EyeWhite,      Pupil,     MouthInside, Tongue,     Cheek,     Dark,       BookCover,
            BookCoverDark, Paper,     PaperShade,  PaperLine,  Pencil,    PencilWood, Eraser,
            Metal,         MetalDark, Glass,       GlassShine, WandBlack, Gold,       GoldDark,
            Spark,         Violet,    Blue,        BlueDark,   Red,       Orange,     Green,
            Pink,          Smoke,     SmokeShade,  BulbGlass,  BulbShine};
}

QImage transparentCanvas(int width, int height) {
    QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds undefined pixels, so it has to be cleared before anything is painted on
    // it.
    image.fill(Qt::transparent);
    return image;
}

// The fill goes first because the stroke is centred on the edge: half its width covers the border
// of the fill and the other half lies outside the shape. The painter's own pen and brush stay as
// they were.
void outlined(QPainter &p, const QPainterPath &shape, const QBrush &fill, QRgb outline,
              qreal width) {
    p.fillPath(shape, fill);
    p.strokePath(shape, pen(outline, width));
}

// A talk value of 0 or more takes precedence over pose.mouth; a negative one means not speaking
// and shows the mood.
void drawMouth(QPainter &p, const Pose &pose, QPointF top, float w, QRgb outline) {
    if (pose.talk >= 0) {
        // The seven speaking positions: closed, four ever wider openings, medium, narrow.
        switch (pose.talk) {
        case 0:
            // Closed between words, the mouth keeps the face's mood.
            if (pose.mouth == Mouth::Frown || pose.mouth == Mouth::Flat ||
                pose.mouth == Mouth::Wavy || pose.mouth == Mouth::Smirk) {
                // Calls itself once with talk switched off, so the copy goes straight to the mood
                // shapes below and cannot come back here.
                Pose mood = pose;
                mood.talk = -1;
                drawMouth(p, mood, top, w, outline);
            } else {
                curveMouth(p, top, w * 0.8f, 3.2f, outline);
            }
            return;
        case 1:
        case 2:
        case 3:
        case 4: {
            // Height runs from 4.7 at position 1 to 11.3 at position 4, while the width grows from
            // 0.79 to 1.0 of w.
            const float h = 2.5f + 2.2f * pose.talk;
            openMouth(p, top, w * (0.72f + 0.07f * pose.talk), h, 1.0f, outline);
            return;
        }
        case 5:
            roundMouth(p, top + QPointF(0, -0.5), w * 0.55f, 7.5f, outline);
            return;
        default:
            roundMouth(p, top + QPointF(0, 0.5), w * 0.36f, 5.0f, outline);
            return;
        }
    }
    switch (pose.mouth) {
    case Mouth::Smile:
        curveMouth(p, top, w * 0.85f, 4.2f, outline);
        return;
    case Mouth::Grin:
        openMouth(p, top, w * 1.0f, 8.0f, 0.6f, outline);
        return;
    case Mouth::Open:
        roundMouth(p, top, w * 0.5f, 6.0f, outline);
        return;
    case Mouth::Oh:
        roundMouth(p, top + QPointF(0, -1), w * 0.55f, 9.0f, outline);
        return;
    case Mouth::Frown:
        // Set 3 lower because the arch rises: the ends lie 3 below top and the middle 1 below it.
        curveMouth(p, top + QPointF(0, 3), w * 0.7f, -4.0f, outline);
        return;
    case Mouth::Flat: {
        QPainterPath m;
        m.moveTo(top + QPointF(-w * 0.32f, 1.5));
        m.lineTo(top + QPointF(w * 0.32f, 1.5));
        p.strokePath(m, pen(outline, 1.9));
        return;
    }
    case Mouth::Wavy: {
        QPainterPath m;
        m.moveTo(top + QPointF(-w * 0.42f, 2));
        m.cubicTo(top + QPointF(-w * 0.2f, -1), top + QPointF(-w * 0.05f, 5), top + QPointF(0, 2));
        m.cubicTo(top + QPointF(w * 0.05f, -1), top + QPointF(w * 0.2f, 5),
                  top + QPointF(w * 0.42f, 2));
        p.strokePath(m, pen(outline, 1.8));
        return;
    }
    case Mouth::Yawn:
        roundMouth(p, top + QPointF(0, -2), w * 0.68f, 12.0f, outline);
        return;
    case Mouth::Smirk: {
        QPainterPath m;
        m.moveTo(top + QPointF(-w * 0.35f, 1.5));
        m.quadTo(top + QPointF(w * 0.1f, 3.5), top + QPointF(w * 0.42f, -1.5));
        p.strokePath(m, pen(outline, 1.9));
        return;
    }
    }
}

void drawFace(QPainter &p, const Pose &pose, QPointF eyes, const FaceStyle &s) {
    // The whole face slides with the turn of the head, up to 4.5 pixels at turn 1, and follows the
    // gaze slightly, which adds to the movement of the pupils themselves.
    const QPointF shift(pose.turn * 4.5f + pose.lookX * 1.2f, pose.lookY * 1.6f);
    const QPointF centre = eyes + shift;
    // A turned face brings the far eye a little closer.
    const float gap = s.eyeGap * (1 - std::abs(pose.turn) * 0.08f);
    // Left and right are meant as seen in the picture, not from the character's side.
    const QPointF left = centre + QPointF(-gap / 2, 0);
    const QPointF right = centre + QPointF(gap / 2, 0);
    p.setPen(Qt::NoPen);
    p.setBrush(c(ink::Cheek));
    const float cx = gap / 2 + s.eyeW * 0.45f;
    // The cheeks go first so that the eyes are painted over them where they overlap.
    p.drawEllipse(centre + QPointF(-cx, s.cheekDrop), 3.6, 2.3);
    p.drawEllipse(centre + QPointF(cx, s.cheekDrop), 3.6, 2.3);
    drawEye(p, pose, left, s, true);
    drawEye(p, pose, right, s, false);
    drawBrow(p, pose, left, s, true);
    drawBrow(p, pose, right, s, false);
    // The mouth shifts further than the eyes when the head turns, 4.5 + 1.5 = 6 pixels at turn 1,
    // which makes the face look rounded.
    drawMouth(p, pose, centre + QPointF(pose.turn * 1.5f, s.mouthDrop), s.mouthW, s.outline);
}

// Lies 19 pixels from the right hand as long as dirR has length 1. drawProp ends the wand at this
// same point.
QPointF wandTip(const Hands &hands) {
    return hands.r + hands.dirR * 19;
}

void drawProp(QPainter &p, const Pose &pose, const Hands &hands, QRgb outline) {
    switch (pose.prop) {
    case Prop::None:
        return;
    case Prop::Book: {
        const QPointF mid = (hands.l + hands.r) / 2 + QPointF(0, 1);
        // The book stays closed up to propT 0.1 and is fully open from 0.4 on; at 0.25 it is half
        // open.
        const float open = std::clamp((pose.propT - 0.1f) / 0.3f, 0.0f, 1.0f);
        if (open <= 0) {
            // Closed, cover towards the viewer.
            QPainterPath cover;
            cover.addRoundedRect(QRectF(mid.x() - 9, mid.y() - 12, 18, 22), 2, 2);
            outlined(p, cover, c(ink::BookCover), outline);
            p.fillRect(QRectF(mid.x() - 9, mid.y() - 12, 3.5, 22), c(ink::BookCoverDark));
            // The spine has just covered part of the outline, so the edge is stroked again.
            p.strokePath(cover, pen(outline, 1.8));
            p.setPen(pen(ink::Gold, 1.4));
            p.drawLine(QPointF(mid.x() - 3, mid.y() - 6), QPointF(mid.x() + 5, mid.y() - 6));
            return;
        }
        // Open, seen from a little above: two pages spread in a shallow V.
        const float half = 8 + 8 * open;
        // Before this, half has gone from 8 to 16 pixels per page as the book opens. The cover
        // reaches 1.5 pixels beyond that on both sides, so a rim shows around the pages.
        const float depth = 11;
        QPainterPath coverShape;
        coverShape.moveTo(mid + QPointF(-half - 1.5, -depth * 0.35));
        coverShape.lineTo(mid + QPointF(0, 0.5));
        coverShape.lineTo(mid + QPointF(half + 1.5, -depth * 0.35));
        coverShape.lineTo(mid + QPointF(half + 1.5, depth * 0.45));
        coverShape.lineTo(mid + QPointF(0, depth * 0.95));
        coverShape.lineTo(mid + QPointF(-half - 1.5, depth * 0.45));
        coverShape.closeSubpath();
        outlined(p, coverShape, c(ink::BookCover), outline);
        // The side factor mirrors the x offsets, so one set of points serves for both pages.
        for (int side : {-1, 1}) {
            QPainterPath page;
            page.moveTo(mid + QPointF(side * half, -depth * 0.45));
            page.quadTo(mid + QPointF(side * half * 0.5, -depth * 0.62),
                        mid + QPointF(0, -depth * 0.15));
            page.lineTo(mid + QPointF(0, depth * 0.7));
            page.quadTo(mid + QPointF(side * half * 0.5, depth * 0.38),
                        mid + QPointF(side * half, depth * 0.3));
            page.closeSubpath();
            outlined(p, page, c(side < 0 ? ink::Paper : ink::PaperShade), outline, 1.4);
            for (int line = 0; line < 3; ++line) {
                const float y = -depth * 0.25f + line * 3.2f;
                QPainterPath text;
                text.moveTo(mid + QPointF(side * half * 0.22f, y + 1.2f));
                text.lineTo(mid + QPointF(side * half * 0.8f, y - 0.2f));
                p.strokePath(text, pen(ink::PaperLine, 1.0));
            }
        }
        if (pose.propT > 0.55f && pose.propT < 0.98f) {
            // A page turning over from right to left.
            const float turn = (pose.propT - 0.55f) / 0.43f;
            // The free edge travels from half through 0 to -half while the sine terms lift it. At
            // propT 0.765 the page stands upright at the spine, with x at 0 and the edge raised by
            // 5.
            const float x = half * std::cos(turn * float(M_PI));
            QPainterPath page;
            page.moveTo(mid + QPointF(0, -depth * 0.15));
            page.quadTo(mid + QPointF(x * 0.5f, -depth * 0.62f - std::sin(turn * float(M_PI)) * 6),
                        mid + QPointF(x, -depth * 0.45f - std::sin(turn * float(M_PI)) * 5));
            page.lineTo(mid + QPointF(x, depth * 0.3f - std::sin(turn * float(M_PI)) * 5));
            page.quadTo(mid + QPointF(x * 0.5f, depth * 0.38f), mid + QPointF(0, depth * 0.7f));
            page.closeSubpath();
            outlined(p, page, c(ink::Paper), outline, 1.4);
        }
        return;
    }
    case Prop::Notepad: {
        // Pad in the left hand, pencil in the right, its tip on the paper.
        const QPointF pad = hands.l + QPointF(9, -3);
        QPainterPath sheet;
        sheet.addRoundedRect(QRectF(pad.x() - 8, pad.y() - 10, 17, 20), 1.5, 1.5);
        outlined(p, sheet, c(ink::Paper), outline);
        p.fillRect(QRectF(pad.x() - 8, pad.y() - 10, 17, 3.5), c(ink::Blue));
        // Stroked a second time because the blue strip runs over the top of the outline.
        p.strokePath(sheet, pen(outline, 1.6));
        for (int line = 0; line < 3; ++line) {
            const float y = pad.y() - 2.5f + line * 3.6f;
            // The third line grows from 5 to 13 pixels with propT, as if it were being written.
            // The clamp holds its length when propT leaves the range 0 to 1.
            const float len = line == 2 ? 5 + 8 * std::clamp(pose.propT, 0.0f, 1.0f) : 12;
            p.setPen(pen(ink::PaperLine, 1.0));
            p.drawLine(QPointF(pad.x() - 5.5, y), QPointF(pad.x() - 5.5 + len, y));
        }
        // Three full swings while propT goes from 0 to 1. They rock the far end of the pencil, and
        // the tip follows with 0.4 of the movement.
        const float wiggle = std::sin(pose.propT * float(M_PI) * 6) * 1.6f;
        const QPointF tip = pad + QPointF(-3 + 10 * pose.propT, 5.5 + wiggle * 0.4f);
        const QPointF end = hands.r + QPointF(3 + wiggle, -9);
        // Scaled to length 1, so the offsets below are in pixels. The tip and the end must not
        // coincide, as the division needs a distance above zero.
        const QPointF along = (end - tip) / std::hypot((end - tip).x(), (end - tip).y());
        // At a right angle to the pencil; 2.2 to either side gives a body 4.4 wide.
        const QPointF across(-along.y(), along.x());
        QPainterPath pencil;
        pencil.moveTo(tip);
        pencil.lineTo(tip + along * 5 + across * 2.2);
        pencil.lineTo(end + across * 2.2);
        pencil.lineTo(end - across * 2.2);
        pencil.lineTo(tip + along * 5 - across * 2.2);
        pencil.closeSubpath();
        outlined(p, pencil, c(ink::Pencil), outline, 1.5);
        QPainterPath wood;
        wood.moveTo(tip);
        wood.lineTo(tip + along * 5 + across * 2.2);
        wood.lineTo(tip + along * 5 - across * 2.2);
        wood.closeSubpath();
        outlined(p, wood, c(ink::PencilWood), outline, 1.2);
        QPainterPath eraser;
        eraser.moveTo(end + across * 2.2);
        eraser.lineTo(end + along * 3 + across * 2.2);
        eraser.lineTo(end + along * 3 - across * 2.2);
        eraser.lineTo(end - across * 2.2);
        eraser.closeSubpath();
        outlined(p, eraser, c(ink::Eraser), outline, 1.4);
        return;
    }
    case Prop::Magnifier: {
        // The ring has a radius of 8 around a point 13 from the hand, so its near edge is at 5.
        // The handle runs to 7 and passes under the ring, which leaves no gap at the joint.
        const QPointF lens = hands.r + hands.dirR * 13;
        p.setPen(pen(ink::Dark, 4.2));
        p.drawLine(hands.r, hands.r + hands.dirR * 7);
        // The narrower stroke on top of the dark one leaves a dark border on both sides; the wand,
        // the z and the question mark get their outlines in the same way.
        p.setPen(pen(0xff8a5a32, 2.4));
        p.drawLine(hands.r, hands.r + hands.dirR * 7);
        QPainterPath ring;
        ring.addEllipse(lens, 8, 8);
        outlined(p, ring, c(ink::Glass), outline, 1.6);
        QPainterPath inner;
        inner.addEllipse(lens, 6.2, 6.2);
        p.strokePath(inner, pen(ink::MetalDark, 1.6));
        p.setPen(pen(ink::GlassShine, 1.8));
        // Qt measures arcs in sixteenths of a degree, anticlockwise from the right, so this shine
        // runs from 100 to 170 degrees, at the upper left.
        p.drawArc(QRectF(lens.x() - 4, lens.y() - 4, 8, 8), 100 * 16, 70 * 16);
        return;
    }
    case Prop::Wand: {
        const QPointF tip = wandTip(hands);
        p.setPen(pen(outline, 4.4));
        p.drawLine(hands.r, tip);
        p.setPen(pen(ink::WandBlack, 2.6));
        p.drawLine(hands.r, tip);
        p.setPen(pen(ink::White, 2.6));
        p.drawLine(tip - hands.dirR * 4, tip);
        // A five-pointed star looks the same after 72 degrees, so propT 1 shows the same star as
        // propT 0 and the turning can loop. The -90 makes a point face up at the start.
        outlined(p, starPath(tip + hands.dirR * 2.5, 5.5, 2.4, pose.propT * 72 - 90), c(ink::Gold),
                 outline, 1.3);
        return;
    }
    case Prop::Cog: {
        const QPointF mid = (hands.l + hands.r) / 2 + QPointF(0, -6);
        QPainterPath cog;
        const int teeth = 8;
        // Teeth repeat every 45 degrees, so a quarter turn brings the cog back to the same look
        // and propT can wrap from 1 to 0 without a jump.
        const float turn = pose.propT * 90;
        // Even steps are teeth and odd ones gaps, 22.5 degrees apart. Each takes two points 16
        // degrees apart, and the remaining 6.5 degrees form the sloping flank to the next.
        for (int i = 0; i < teeth * 2; ++i) {
            const float a0 = turn + i * 180.0f / teeth;
            const float r = i % 2 == 0 ? 10.5f : 8.0f;
            const QPointF a = mid + unit(a0 - 8) * r;
            const QPointF b = mid + unit(a0 + 8) * r;
            if (i == 0)
                cog.moveTo(a);
            else
                cog.lineTo(a);
            cog.lineTo(b);
        }
        cog.closeSubpath();
        QPainterPath hole;
        hole.addEllipse(mid, 3.2, 3.2);
        // Cutting the hole out of the path, rather than painting over it, lets whatever is behind
        // the cog show through.
        outlined(p, cog.subtracted(hole), c(ink::Metal), outline, 1.5);
        QPainterPath hub;
        hub.addEllipse(mid, 5.5, 5.5);
        p.strokePath(hub.subtracted(hole), pen(ink::MetalDark, 1.4));
        return;
    }
    }
}

// Ten corners 36 degrees apart alternate between the two radii. The first is an outer one at
// turnDegrees, so -90 gives a star standing upright.
QPainterPath starPath(QPointF centre, qreal outer, qreal inner, qreal turnDegrees) {
    QPainterPath star;
    for (int i = 0; i < 10; ++i) {
        const QPointF pt = centre + unit(turnDegrees + i * 36) * (i % 2 == 0 ? outer : inner);
        if (i == 0)
            star.moveTo(pt);
        else
            star.lineTo(pt);
    }
    star.closeSubpath();
    return star;
}

namespace {

QPainterPath twinkle(QPointF centre, qreal size) {
    // A four-point sparkle with pinched sides.
    QPainterPath s;
    // Control points this close to the centre pull the sides inwards; a larger factor would make
    // the shape fuller.
    const qreal k = size * 0.22;
    s.moveTo(centre + QPointF(0, -size));
    s.quadTo(centre + QPointF(k, -k), centre + QPointF(size, 0));
    s.quadTo(centre + QPointF(k, k), centre + QPointF(0, size));
    s.quadTo(centre + QPointF(-k, k), centre + QPointF(-size, 0));
    s.quadTo(centre + QPointF(-k, -k), centre + QPointF(0, -size));
    s.closeSubpath();
    return s;
}

// The path is left open, because it is meant to be stroked and closing it would add a line from
// the last corner to the first.
QPainterPath zGlyph(QPointF centre, qreal size) {
    QPainterPath z;
    const qreal h = size / 2;
    z.moveTo(centre + QPointF(-h, -h));
    z.lineTo(centre + QPointF(h, -h));
    z.lineTo(centre + QPointF(-h, h));
    z.lineTo(centre + QPointF(h, h));
    return z;
}

void drawZ(QPainter &p, QPointF centre, qreal size, QRgb outline) {
    const QPainterPath z = zGlyph(centre, size);
    // The wider stroke goes below and shows as a rim of 1.1 pixels around the blue one.
    p.strokePath(z, pen(outline, size * 0.32 + 2.2));
    p.strokePath(z, pen(ink::Blue, size * 0.32));
}

// The point base is near the middle of the dot, and the hook stands above it, so the mark grows
// upwards with size.
void drawQuestion(QPainter &p, QPointF base, qreal size, QRgb outline) {
    QPainterPath q;
    const qreal s = size;
    q.moveTo(base + QPointF(-0.42 * s, -1.55 * s));
    q.cubicTo(base + QPointF(-0.42 * s, -2.3 * s), base + QPointF(0.55 * s, -2.3 * s),
              base + QPointF(0.5 * s, -1.55 * s));
    q.cubicTo(base + QPointF(0.47 * s, -1.05 * s), base + QPointF(0, -1.0 * s),
              base + QPointF(0, -0.45 * s));
    p.strokePath(q, pen(outline, s * 0.36 + 2.4));
    p.strokePath(q, pen(ink::Orange, s * 0.36));
    QPainterPath dot;
    dot.addEllipse(base + QPointF(0, 0.05 * s), s * 0.24, s * 0.24);
    outlined(p, dot, c(ink::Orange), outline, 1.4);
}

void drawExclaim(QPainter &p, QPointF base, qreal size, QRgb outline) {
    QPainterPath bar;
    bar.moveTo(base + QPointF(-0.28 * size, -2.1 * size));
    bar.lineTo(base + QPointF(0.28 * size, -2.1 * size));
    bar.lineTo(base + QPointF(0.12 * size, -0.5 * size));
    bar.lineTo(base + QPointF(-0.12 * size, -0.5 * size));
    bar.closeSubpath();
    outlined(p, bar, c(ink::Red), outline, 1.5);
    QPainterPath dot;
    dot.addEllipse(base + QPointF(0, -0.05 * size), size * 0.2, size * 0.2);
    outlined(p, dot, c(ink::Red), outline, 1.4);
}

void drawBulb(QPainter &p, QPointF base, qreal size, float glow, QRgb outline) {
    const QPointF centre = base + QPointF(0, -1.45 * size);
    // Rays appear once the glow is noticeable. Seven of them, 30 degrees apart, fan over the upper
    // half from left to right, so none crosses the screw. At size 8 and glow 1 they reach from 9.2
    // to 13.2 pixels from the centre.
    if (glow > 0.05f) {
        for (int i = 0; i < 7; ++i) {
            const QPointF dir = unit(-180 + i * 30);
            p.setPen(pen(outline, 3.4));
            p.drawLine(centre + dir * (size * 1.15), centre + dir * (size * (1.3 + 0.35 * glow)));
            p.setPen(pen(ink::Gold, 1.6));
            p.drawLine(centre + dir * (size * 1.15), centre + dir * (size * (1.3 + 0.35 * glow)));
        }
    }
    QPainterPath glass;
    glass.addEllipse(centre, size * 0.85, size * 0.85);
    QPainterPath neck;
    neck.addRect(
        QRectF(base.x() - size * 0.38, centre.y() + size * 0.45, size * 0.76, size * 0.55));
    // Joining the two paths first gives one outline, without a seam where the neck meets the
    // glass.
    outlined(p, glass.united(neck), c(ink::BulbGlass), outline, 1.6);
    QPainterPath screw;
    screw.addRoundedRect(
        QRectF(base.x() - size * 0.36, base.y() - size * 0.02, size * 0.72, size * 0.42), 1.5, 1.5);
    outlined(p, screw, c(ink::Metal), outline, 1.4);
    p.setPen(pen(ink::BulbShine, 1.8));
    p.drawArc(QRectF(centre.x() - size * 0.5, centre.y() - size * 0.5, size, size), 100 * 16,
              60 * 16);
}

void drawPuff(QPainter &p, QPointF centre, qreal r) {
    QPainterPath puff;
    puff.addEllipse(centre, r, r * 0.85);
    puff.addEllipse(centre + QPointF(-r * 0.7, r * 0.25), r * 0.7, r * 0.6);
    puff.addEllipse(centre + QPointF(r * 0.7, r * 0.2), r * 0.75, r * 0.62);
    // Merges the three ellipses into one shape. Without it the overlaps would be left unfilled by
    // the path's odd-even rule, and the inner edges would be outlined.
    puff = puff.simplified();
    outlined(p, puff, c(ink::Smoke), ink::SmokeShade, 1.6);
    if (r > 5) {
        p.setPen(pen(ink::White, 1.4));
        p.drawArc(QRectF(centre.x() - r * 0.55, centre.y() - r * 0.6, r * 0.9, r * 0.8), 100 * 16,
                  70 * 16);
    }
}

void drawHeart(QPainter &p, QPointF centre, qreal s, QRgb outline) {
    QPainterPath h;
    // Starts at the lower point, goes up the left side to the notch and comes down the right side
    // with mirrored control points.
    h.moveTo(centre + QPointF(0, s * 0.9));
    h.cubicTo(centre + QPointF(-s * 1.3, 0), centre + QPointF(-s * 0.8, -s * 1.0),
              centre + QPointF(0, -s * 0.35));
    h.cubicTo(centre + QPointF(s * 0.8, -s * 1.0), centre + QPointF(s * 1.3, 0),
              centre + QPointF(0, s * 0.9));
    outlined(p, h, c(ink::Pink), outline, 1.5);
}

// Moves a centre so that a spread of `reach` around it stays inside the frame.
QPointF inFrame(QPointF centre, qreal reach) {
    // Keeps a margin of 2 pixels in a frame of 128: a reach of 18 allows centres from 20 to 108.
    // Above a reach of 62 the limits would cross, which std::clamp does not permit, so the upper
    // one is raised to the lower.
    const qreal lo = reach + 2, hi = 126 - reach;
    return {std::clamp(centre.x(), lo, std::max(lo, hi)),
            std::clamp(centre.y(), lo, std::max(lo, hi))};
}

} // namespace

void drawEffect(QPainter &p, const Pose &pose, const Anchors &at, QRgb outline) {
    // The progress t drives the movement and size scales the shapes, though some effects ignore
    // size. A side of 1 or -1 in the anchors mirrors the effects that stand beside the character.
    const float t = pose.effectT;
    const float size = pose.effectSize;
    switch (pose.effect) {
    case Effect::None:
        return;
    case Effect::Sleep:
        // Three z's rise from beside the head, each a third of a cycle behind the last.
        for (int i = 0; i < 3; ++i) {
            const float s = fract(t + i / 3.0f);
            // Leaves a short pause before a new z appears, so it does not pop up in the same
            // moment as the old one vanishes at the top. At t 0.5 the three are at 0.5, 0.83 and
            // 0.17 of their way.
            if (s < 0.08f)
                continue;
            const QPointF pos = at.headSide + QPointF(at.side * (4 + s * 20), -2 - s * 34);
            drawZ(p, pos, (4.5 + s * 6.5) * size, outline);
        }
        return;
    case Effect::Sparkles: {
        // The first two numbers of a spot are its offset from the wand tip and the third is its
        // phase, so the sparkles do not all flash together.
        static constexpr float spots[][3] = {
            {-14, -6, 0.0f}, {12, -12, 0.3f}, {4, 12, 0.55f}, {-8, -18, 0.75f}, {16, 6, 0.15f}};
        for (const auto &s : spots) {
            const float phase = fract(t + s[2]);
            // Swells to 6.5 in the middle of the phase and shrinks again; near the ends it is too
            // small to draw cleanly and is skipped.
            const float r = (2 + 4.5f * std::sin(phase * float(M_PI))) * size;
            if (r < 2.4f)
                continue;
            // The centre is moved rather than the single sparkles, so the group keeps its shape
            // near the edge of the frame.
            const QPointF pos = inFrame(at.wandTip, 18 * size) + QPointF(s[0], s[1]) * size;
            outlined(p, twinkle(pos, r), c(s[2] > 0.5f ? ink::Violet : ink::Spark), outline, 1.3);
        }
        return;
    }
    case Effect::Burst: {
        const float r = (6 + 18 * t) * size;
        const int n = 8;
        // The reach includes the growing radius, so a burst near the edge may drift inwards as it
        // spreads.
        const QPointF centre = inFrame(at.wandTip, r + 5);
        for (int i = 0; i < n; ++i) {
            const QPointF dir = unit(i * 360.0f / n + 10);
            const QPointF pos = centre + dir * r;
            // The stars shrink while the ring widens from 6 to 24, but stop at 2.5 so that they
            // stay visible at the end.
            const float s = std::max(2.5f, 6.5f * (1 - t * 0.7f)) * size;
            QPainterPath star = i % 2 ? twinkle(pos, s) : starPath(pos, s, s * 0.45);
            outlined(p, star, c(i % 2 ? ink::Violet : ink::Gold), outline, 1.3);
        }
        return;
    }
    case Effect::Confetti: {
        static constexpr QRgb colours[] = {ink::Red,   ink::Gold, ink::Blue,
                                           ink::Green, ink::Pink, ink::Violet};
        for (int i = 0; i < 12; ++i) {
            // The multiplications scatter the flecks without a random generator, so the same t
            // gives the same picture. Fleck 1 gets 0.37 * 96 - 48, about -12.5.
            const float x = ((i * 37) % 100) / 100.0f * 96 - 48;
            const float start = ((i * 53) % 100) / 100.0f;
            // A fleck that reaches the bottom of its 60 pixel fall starts again at the top.
            // Together with the full turn per cycle below, this makes t 1 match t 0.
            const float fall = fract(start + t);
            const QPointF pos = at.headTop + QPointF(x * size, -24 + fall * 60);
            p.save();
            p.translate(pos);
            p.rotate(i * 47 + t * 360);
            QPainterPath fleck;
            fleck.addRect(QRectF(-2.5, -1.6, 5, 3.2));
            outlined(p, fleck, c(colours[i % 6]), outline, 1.1);
            p.restore();
        }
        return;
    }
    case Effect::Question:
        // The sine bobs the mark 3 pixels up and down and ends a cycle where it began, so it can
        // loop.
        drawQuestion(p, at.headSide + QPointF(at.side * 6, -8 - 3 * std::sin(t * float(M_PI) * 2)),
                     9 * size, outline);
        return;
    case Effect::Exclaim:
        drawExclaim(p, at.headSide + QPointF(at.side * 6, -8 - 2 * std::sin(t * float(M_PI) * 2)),
                    9 * size, outline);
        return;
    case Effect::Bulb:
        drawBulb(p, at.headSide + QPointF(at.side * 6, -6), 8 * size, t, outline);
        return;
    case Effect::Thought:
        for (int i = 0; i < 3; ++i) {
            // The dots appear one after another at t 0, 0.3 and 0.6, each larger, further out and
            // higher than the one before, so none after a missing one needs checking.
            if (t < i * 0.3f)
                break;
            const QPointF pos = at.headSide + QPointF(at.side * (2 + i * 7), -4 - i * 9);
            QPainterPath dot;
            dot.addEllipse(pos, 2.2 + i * 1.4, 2.0 + i * 1.2);
            outlined(p, dot, c(ink::White), outline, 1.5);
        }
        return;
    case Effect::Smoke: {
        // A cloud that swells quickly, then drifts apart and thins out.
        const float grow = std::min(1.0f, t / 0.35f);
        // Full strength up to t 0.6, then a square root that falls slowly at first and fast at the
        // end: at 0.9 it is 0.5. The inner maximum keeps the root's argument from going negative
        // if t passes 1.
        const float fade = t > 0.6f ? std::sqrt(std::max(0.0f, (1 - t) / 0.4f)) : 1.0f;
        const float r = (4 + 11 * grow) * fade * size;
        // Nothing is drawn once the puffs are too small to read as a cloud, so the last frames may
        // be empty.
        if (r < 2)
            return;
        const float spread = (6 + 16 * t) * size;
        const QPointF centre = at.body + QPointF(0, -10 * t);
        static constexpr float angles[] = {200, 270, 340, 40, 140};
        for (int i = 0; i < 5; ++i)
            drawPuff(p, centre + unit(angles[i]) * spread, r * (i % 2 ? 0.85f : 1.0f));
        // Painted last and slightly larger, to cover the middle where the outer puffs meet.
        drawPuff(p, centre, r * 1.1f);
        return;
    }
    case Effect::Wisp: {
        // A curl of smoke that rises and thins.
        const float len = (10 + 26 * t) * size;
        // While the curl lengthens from 10 to 36 pixels at size 1, its stroke narrows from 3.6 to
        // 1.8.
        const QPointF base = at.headTop + QPointF(0, -2);
        QPainterPath curl;
        curl.moveTo(base);
        curl.cubicTo(base + QPointF(-7, -len * 0.3), base + QPointF(7, -len * 0.6),
                     base + QPointF(-2, -len));
        const qreal width = 3.6 * (1 - 0.5 * t);
        p.strokePath(curl, pen(ink::SmokeShade, width + 2));
        p.strokePath(curl, pen(ink::Smoke, width));
        return;
    }
    case Effect::Sound:
        for (int i = 0; i < 2; ++i) {
            const float r = 5 + i * 5 + t * 3;
            const QRectF box(at.ear.x() - r, at.ear.y() - r, 2 * r, 2 * r);
            // The arcs span 80 degrees centred on the horizontal and face away from the head: -40
            // to 40 on the right side, 140 to 220 on the left.
            const int start = at.side > 0 ? -40 : 140;
            p.setPen(pen(outline, 3.4));
            p.drawArc(box, start * 16, 80 * 16);
            p.setPen(pen(ink::Blue, 1.6));
            p.drawArc(box, start * 16, 80 * 16);
        }
        return;
    case Effect::Dust: {
        const float r = (3 + 5 * t) * size;
        // The negated side puts the dust on the opposite side from the other effects. The second
        // puff starts further away, moves faster and is smaller, which makes a trail.
        drawPuff(p, at.feet + QPointF(-at.side * (10 + 10 * t), -3 - 4 * t), r);
        drawPuff(p, at.feet + QPointF(-at.side * (22 + 14 * t), -6 - 6 * t), r * 0.7f);
        return;
    }
    case Effect::Heart:
        drawHeart(p, at.headSide + QPointF(at.side * 6, -10 - 6 * t), 5.5 * size, outline);
        return;
    }
}

} // namespace tw::charbuild
