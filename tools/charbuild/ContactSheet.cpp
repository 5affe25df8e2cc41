// SPDX-License-Identifier: GPL-3.0-or-later
#include "ContactSheet.h"

#include "CharacterArtist.h"
#include "Palette.h"

#include <QFont>
#include <QPainter>

#include <algorithm>
#include <limits>
#include <unordered_map>

namespace tw::charbuild {

namespace {

// Draws a labelled sheet of a character's animations and returns it as an 8-bit image.
// ContactSheet::render first splits the cells of an animation into lines, because the number of
// lines sets the sheet's height, and then paints labels, pictures and captions in 32-bit colour.
// Cell pictures come from ContactSheet::composite, which stacks a frame's indexed images through
// drawIndexed at full frame size before render scales them. A last pass maps the painted pixels
// back to the nearest entry of the character's palette, so painting must be finished before it
// starts.
constexpr QRgb Background = 0xffdfe6ee;
constexpr QRgb CellBackground = 0xffeef2f7;
constexpr int Gap = 3;
constexpr int LabelWidth = 170;
constexpr int CaptionHeight = 13;
constexpr int PerLine = 14;
constexpr int Margin = 8;

// Copies palette colours straight over the canvas without blending. Index 0 is transparent and
// leaves the pixel below as it was; pixels outside the canvas and indices past the end of the
// palette are skipped, so partly visible images are cut off at the edge. The canvas must have 32
// bits per pixel, since its lines are written as QRgb.
void drawIndexed(QImage &canvas, const IndexedImage &image, int x0, int y0,
                 const std::vector<QRgb> &palette) {
    for (int y = 0; y < image.height; ++y) {
        const int fy = y0 + y;
        if (fy < 0 || fy >= canvas.height())
            continue;
        auto *line = reinterpret_cast<QRgb *>(canvas.scanLine(fy));
        for (int x = 0; x < image.width; ++x) {
            const int fx = x0 + x;
            const std::uint8_t index = image.at(x, y);
            if (index == 0 || fx < 0 || fx >= canvas.width() || index >= palette.size())
                continue;
            line[fx] = palette[index];
        }
    }
}

QFont sheetFont(int pixels, bool bold) {
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(pixels);
    font.setBold(bold);
    // Plain pixels keep the sheet inside the palette.
    font.setStyleStrategy(QFont::NoAntialias);
    return font;
}

QString transitionText(const SourceAnimation &a) {
    switch (a.transition) {
    case 0:
        return QStringLiteral("return: ") + a.returnName;
    case 1:
        return QStringLiteral("exit branches");
    default:
        return QStringLiteral("no return");
    }
}

} // namespace

QImage ContactSheet::composite(const CharacterSource &source, const SourceFrame &frame, int mouth) {
    QImage canvas(FrameSize, FrameSize, QImage::Format_ARGB32);
    canvas.fill(Qt::transparent);
    // Walks the images backwards so that the first in the list is painted last and ends up on top.
    // Image numbers index source.images unchecked, so they must be valid.
    for (auto it = frame.images.rbegin(); it != frame.images.rend(); ++it)
        drawIndexed(canvas, source.images[std::size_t(it->image)], it->x, it->y, source.palette);
    for (const SourceMouth &m : frame.mouths)
        if (m.type == mouth)
            drawIndexed(canvas, source.images[std::size_t(m.image)], m.x, m.y, source.palette);
    return canvas;
}

QImage ContactSheet::render(const CharacterSource &source, int cell) {
    struct Item {
        int animation;
        int frame;
        int mouth; // -1: the frame itself
    };
    // Lay out: each animation takes one or more lines of cells.
    struct Line {
        int animation;
        bool first;
        std::vector<Item> items;
    };
    std::vector<Line> lines;
    for (std::size_t a = 0; a < source.animations.size(); ++a) {
        std::vector<Item> items;
        const SourceAnimation &anim = source.animations[a];
        for (std::size_t f = 0; f < anim.frames.size(); ++f)
            items.push_back({int(a), int(f), -1});
        // Mouth cells are taken from the last frame alone, and all seven are listed even if that
        // frame lacks an overlay for one of them; such a cell shows the plain frame.
        if (!anim.frames.empty() && !anim.frames.back().mouths.empty())
            for (int m = 0; m < 7; ++m)
                items.push_back({int(a), int(anim.frames.size()) - 1, m});
        bool first = true;
        // The "|| first" gives an animation without frames one empty line, so its label still
        // appears. With 30 items the loop makes lines of 14, 14 and 2; with none it runs once and
        // stops.
        for (std::size_t i = 0; i < items.size() || first; i += PerLine) {
            Line line{int(a), first, {}};
            for (std::size_t j = i; j < std::min(items.size(), i + PerLine); ++j)
                line.items.push_back(items[j]);
            lines.push_back(std::move(line));
            first = false;
        }
    }
    const int rowHeight = cell + CaptionHeight + Gap;
    const int width = Margin * 2 + LabelWidth + PerLine * (cell + Gap);
    // For a cell of 96 a row is 96 + 13 + 3 = 112 high and the sheet is 16 + 170 + 14 * 99 = 1572
    // wide. The extra 30 is the title's strip, which matches the start of y below.
    const int height = Margin * 2 + 30 + int(lines.size()) * rowHeight;

    QImage sheet(width, height, QImage::Format_RGB32);
    sheet.fill(Background);
    // Text takes palette entry 1, so it survives the mapping back to the palette unchanged; black
    // stands in when the palette has no such entry.
    const QRgb ink = source.palette.size() > 1 ? source.palette[1] : 0xff000000;
    QPainter p(&sheet);
    p.setPen(QColor::fromRgb(ink));
    p.setFont(sheetFont(16, true));
    p.drawText(QRect(Margin, Margin, width, 24), Qt::AlignLeft | Qt::AlignVCenter,
               QStringLiteral("%1: %2 animations, %3 pictures")
                   .arg(source.info.name)
                   .arg(source.animations.size())
                   .arg(source.images.size()));
    int y = Margin + 30;
    for (const Line &line : lines) {
        const SourceAnimation &anim = source.animations[std::size_t(line.animation)];
        // Continuation lines of a wrapped animation leave the label column empty.
        if (line.first) {
            p.setFont(sheetFont(13, true));
            p.drawText(QRect(Margin, y + 4, LabelWidth - 6, 18), Qt::AlignLeft, anim.name);
            p.setFont(sheetFont(10, false));
            p.drawText(QRect(Margin, y + 24, LabelWidth - 6, 14), Qt::AlignLeft,
                       QStringLiteral("%1 frames").arg(anim.frames.size()));
            p.drawText(QRect(Margin, y + 38, LabelWidth - 6, 28), Qt::AlignLeft | Qt::TextWordWrap,
                       transitionText(anim));
        }
        int x = Margin + LabelWidth;
        for (const Item &item : line.items) {
            const SourceFrame &frame = anim.frames[std::size_t(item.frame)];
            p.fillRect(QRect(x, y, cell, cell), QColor::fromRgb(CellBackground));
            const QImage picture = composite(source, frame, item.mouth);
            // Smoothing is needed just when the picture is scaled. The blended colours it makes
            // are not in the palette and are pulled back to it in the last pass.
            p.setRenderHint(QPainter::SmoothPixmapTransform, cell != FrameSize);
            p.drawImage(QRect(x, y, cell, cell), picture);
            p.setFont(sheetFont(10, false));
            QString caption;
            if (item.mouth >= 0) {
                caption = QStringLiteral("mouth %1").arg(item.mouth);
            } else {
                // A caption reads "3: 10 br x7" for frame 3, lasting 10, with branches and exit
                // frame 7. A negative exit or sound means there is none.
                caption = QStringLiteral("%1: %2").arg(item.frame).arg(frame.duration);
                if (!frame.branches.empty())
                    caption += QStringLiteral(" br");
                if (frame.exit >= 0)
                    caption += QStringLiteral(" x%1").arg(frame.exit);
                if (frame.sound >= 0)
                    caption += QStringLiteral(" \u266a");
            }
            p.drawText(QRect(x, y + cell, cell, CaptionHeight), Qt::AlignHCenter | Qt::AlignTop,
                       caption);
            x += cell + Gap;
        }
        y += rowHeight;
    }
    // The painter has to let go of the sheet before its pixels are read below.
    p.end();

    // Back to the character's palette, the background taking the transparent slot.
    std::vector<QRgb> table = source.palette;
    // Index 0 becomes a visible colour here, so the palette must hold at least one entry.
    table[0] = Background;
    QList<QRgb> colours(table.begin(), table.end());
    // Goes last so that the character's own colours keep their indices. With a full palette of 256
    // it falls past the limit, and the cells take the nearest colour among the others.
    colours.append(CellBackground);
    // Remembers the answer for colours already seen, so the search through the table runs once per
    // distinct colour instead of once per pixel.
    std::unordered_map<QRgb, std::uint8_t> cache;
    QImage out(sheet.size(), QImage::Format_Indexed8);
    out.setColorTable(colours.mid(0, 256));
    const int count = std::min<int>(int(colours.size()), 256);
    for (int row = 0; row < sheet.height(); ++row) {
        const auto *src = reinterpret_cast<const QRgb *>(sheet.constScanLine(row));
        uchar *dst = out.scanLine(row);
        for (int col = 0; col < sheet.width(); ++col) {
            // Sets the alpha byte to 255 so that equal colours share one cache key.
            const QRgb c = src[col] | 0xff000000u;
            auto found = cache.find(c);
            if (found == cache.end()) {
                int best = std::numeric_limits<int>::max();
                std::uint8_t bestIndex = 0;
                for (int i = 0; i < count; ++i) {
                    const int d = colourDistance(colours[i], c);
                    // The strict comparison lets the lowest index win when two entries are equally
                    // near.
                    if (d < best) {
                        best = d;
                        bestIndex = std::uint8_t(i);
                    }
                }
                found = cache.emplace(c, bestIndex).first;
            }
            dst[col] = found->second;
        }
    }
    return out;
}

} // namespace tw::charbuild
