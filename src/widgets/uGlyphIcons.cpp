/*
 * Draws the program's button icons in code, with no image files. GlyphIcon fills a square pixmap
 * of the asked size with a rounded tile in the glyph's colour, and DrawGlyph strokes a white
 * figure over it. Both work on a 20 x 20 grid and the painter is scaled to the pixmap, so one
 * drawing serves every icon size.
 */
#include "uGlyphIcons.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <cmath>

namespace {

// Glyphs share a tile colour by group: green, red, blue or amber. Any glyph not listed, such as
// Edit, Search or Settings, gets the default slate colour.
QColor GlyphColor(TGlyph g)
{
    switch (g) {
    case TGlyph::Add: case TGlyph::Save: case TGlyph::Play:
        return QColor(0x2E, 0x9E, 0x4F);
    case TGlyph::Delete: case TGlyph::Clear: case TGlyph::Exit: case TGlyph::Cancel:
        return QColor(0xC8, 0x3A, 0x32);
    case TGlyph::Up: case TGlyph::Down: case TGlyph::Refresh: case TGlyph::Back:
        return QColor(0x2F, 0x6D, 0xB5);
    case TGlyph::Star: case TGlyph::Picture:
        return QColor(0xD9, 0x8E, 0x04);
    default:
        return QColor(0x5B, 0x5F, 0x97);
    }
}

// Strokes with a white pen 2 units wide, with round caps and joins, and no fill. Only Star and
// Play set a white brush for a solid shape.
void DrawGlyph(QPainter& p, TGlyph g)
{
    // Drawn on a 20 x 20 grid; the painter is scaled to the icon size.
    QPen pen(Qt::white, 2.0, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    // Draws the shaft, then two barbs 4 units back from the tip and 3.5 units to each side; d is
    // the unit direction and n its normal. For Up, from (10,15) to (10,5): d = (0,-1) and n =
    // (1,0), so the barbs end at (13.5,9) and (6.5,9).
    auto arrow = [&](QPointF from, QPointF to) {
        p.drawLine(from, to);
        const QPointF d = (to - from) / std::hypot((to - from).x(), (to - from).y());
        const QPointF n(-d.y(), d.x());
        p.drawLine(to, to - d * 4 + n * 3.5);
        p.drawLine(to, to - d * 4 - n * 3.5);
    };
    switch (g) {
    case TGlyph::Add:
        p.drawLine(QPointF(10, 5), QPointF(10, 15));
        p.drawLine(QPointF(5, 10), QPointF(15, 10));
        break;
    case TGlyph::Edit:
        p.drawLine(QPointF(6, 14), QPointF(14, 6));
        p.drawLine(QPointF(5, 15), QPointF(8, 15));
        break;
    case TGlyph::Delete:
    case TGlyph::Cancel:
        p.drawLine(QPointF(6, 6), QPointF(14, 14));
        p.drawLine(QPointF(14, 6), QPointF(6, 14));
        break;
    case TGlyph::Up:
        arrow(QPointF(10, 15), QPointF(10, 5));
        break;
    case TGlyph::Down:
        arrow(QPointF(10, 5), QPointF(10, 15));
        break;
    case TGlyph::Back:
        arrow(QPointF(15, 10), QPointF(5, 10));
        break;
    case TGlyph::Refresh:
        // Angles are in sixteenths of a degree. The arc starts at 30° and runs 280°
        // counter-clockwise to 310°, which leaves an 80° gap on the right. The two strokes form an
        // arrowhead at the arc's start point, (14.3, 7.5).
        p.drawArc(QRectF(5, 5, 10, 10), 30 * 16, 280 * 16);
        p.drawLine(QPointF(14.3, 7.5), QPointF(15, 4));
        p.drawLine(QPointF(14.3, 7.5), QPointF(11, 7));
        break;
    case TGlyph::Clear:
        p.drawEllipse(QRectF(5, 5, 10, 10));
        p.drawLine(QPointF(6.5, 13.5), QPointF(13.5, 6.5));
        break;
    case TGlyph::Search:
        p.drawEllipse(QRectF(5, 5, 7, 7));
        p.drawLine(QPointF(11, 11), QPointF(15, 15));
        break;
    case TGlyph::List:
        for (int y : {6, 10, 14})
            p.drawLine(QPointF(5, y), QPointF(15, y));
        break;
    case TGlyph::Star: {
        QPainterPath path;
        // Ten points, 36° apart, alternate between radius 6 for the tips and 2.5 for the inner
        // corners, around (10, 10.5). For i = 0 the angle points straight up, so the first tip is
        // (10, 4.5).
        for (int i = 0; i < 10; ++i) {
            const double r = (i % 2) ? 2.5 : 6.0;
            const double a = -M_PI / 2 + i * M_PI / 5;
            const QPointF pt(10 + r * std::cos(a), 10.5 + r * std::sin(a));
            // The first point starts the path, and each later point extends it.
            i ? path.lineTo(pt) : path.moveTo(pt);
        }
        path.closeSubpath();
        p.setBrush(Qt::white);
        p.drawPath(path);
        break;
    }
    case TGlyph::Numbers:
        p.drawLine(QPointF(8, 5), QPointF(7, 15));
        p.drawLine(QPointF(13, 5), QPointF(12, 15));
        p.drawLine(QPointF(5, 8), QPointF(15, 8));
        p.drawLine(QPointF(5, 12), QPointF(15, 12));
        break;
    case TGlyph::Import:
        arrow(QPointF(10, 4), QPointF(10, 12));
        p.drawLine(QPointF(5, 15), QPointF(15, 15));
        break;
    case TGlyph::Export:
        arrow(QPointF(10, 13), QPointF(10, 5));
        p.drawLine(QPointF(5, 15), QPointF(15, 15));
        break;
    case TGlyph::Save:
        p.drawPolyline(QPolygonF({QPointF(5, 10), QPointF(9, 14), QPointF(15, 6)}));
        break;
    case TGlyph::Folder:
        p.drawPolygon(QPolygonF({QPointF(4, 6), QPointF(8, 6), QPointF(9.5, 8), QPointF(16, 8), QPointF(16, 15),
                                 QPointF(4, 15)}));
        break;
    case TGlyph::Picture:
        p.drawRect(QRectF(4.5, 5.5, 11, 9));
        p.drawPolyline(QPolygonF({QPointF(5, 14), QPointF(9, 10), QPointF(12, 13), QPointF(15, 10)}));
        break;
    case TGlyph::Settings:
        p.drawEllipse(QRectF(7, 7, 6, 6));
        // Draws eight spokes 45° apart, from radius 4.5 to 6.5, around a ring of radius 3. For i =
        // 0 the spoke runs from (14.5,10) to (16.5,10).
        for (int i = 0; i < 8; ++i) {
            const double a = i * M_PI / 4;
            p.drawLine(QPointF(10 + 4.5 * std::cos(a), 10 + 4.5 * std::sin(a)),
                       QPointF(10 + 6.5 * std::cos(a), 10 + 6.5 * std::sin(a)));
        }
        break;
    case TGlyph::Play:
        p.setBrush(Qt::white);
        p.drawPolygon(QPolygonF({QPointF(7, 5), QPointF(15, 10), QPointF(7, 15)}));
        break;
    case TGlyph::FullScreen:
        p.drawPolyline(QPolygonF({QPointF(5, 8), QPointF(5, 5), QPointF(8, 5)}));
        p.drawPolyline(QPolygonF({QPointF(12, 5), QPointF(15, 5), QPointF(15, 8)}));
        p.drawPolyline(QPolygonF({QPointF(15, 12), QPointF(15, 15), QPointF(12, 15)}));
        p.drawPolyline(QPolygonF({QPointF(8, 15), QPointF(5, 15), QPointF(5, 12)}));
        break;
    case TGlyph::Exit:
        // The arc starts at 120° and spans 300°, ending at 60°. This leaves a 60° gap at the top,
        // where the upright stroke stands.
        p.drawArc(QRectF(5, 5.5, 10, 10), 120 * 16, 300 * 16);
        p.drawLine(QPointF(10, 4), QPointF(10, 10));
        break;
    case TGlyph::Web:
        p.drawEllipse(QRectF(4.5, 4.5, 11, 11));
        p.drawEllipse(QRectF(7.5, 4.5, 5, 11));
        p.drawLine(QPointF(4.5, 10), QPointF(15.5, 10));
        break;
    case TGlyph::Shortcut:
        p.drawRect(QRectF(4.5, 4.5, 11, 11));
        arrow(QPointF(7, 13), QPointF(13, 7));
        break;
    }
}

} // namespace

QIcon GlyphIcon(TGlyph glyph, int size)
{
    QPixmap pm(size, size);
    // The pixmap starts transparent, so the rounded corners of the tile show what lies behind the
    // icon.
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    // Maps the 20-unit grid onto the pixmap. For a 32-pixel icon, each unit is 1.6 pixels, so the
    // 2-unit pen draws 3.2 pixels wide.
    p.scale(size / 20.0, size / 20.0);
    p.setPen(Qt::NoPen);
    p.setBrush(GlyphColor(glyph));
    // The tile is inset half a unit with corners of radius 4; with no pen, only its fill is drawn.
    p.drawRoundedRect(QRectF(0.5, 0.5, 19, 19), 4, 4);
    DrawGlyph(p, glyph);
    // Painting has to end before the pixmap is turned into the icon.
    p.end();
    return QIcon(pm);
}
