// Draws the stage's built-in pictures: the 1280 x 960 background, the
// 122 x 50 bottom band and the program icon, and the icon at the sizes of the
// desktop's icon theme. Run by make_stage_art.sh; the pictures it writes are
// committed, so a build never needs this program.
//
//   make_stage_art <output folder> [<icon theme folder>]

#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <QRandomGenerator>
#include <cmath>
#include <cstdio>

namespace {

const QColor kGold(0xF2, 0xC9, 0x4C);
const QColor kDeepGold(0xC8, 0x94, 0x2A);

void Lantern(QPainter& p, QPointF top, double scale)
{
    p.save();
    p.translate(top);
    p.scale(scale, scale);
    // the cord
    p.setPen(QPen(kDeepGold, 2));
    p.drawLine(QPointF(0, -60), QPointF(0, 0));
    // caps
    p.setPen(Qt::NoPen);
    p.setBrush(kGold);
    p.drawRoundedRect(QRectF(-22, 0, 44, 10), 3, 3);
    p.drawRoundedRect(QRectF(-22, 88, 44, 10), 3, 3);
    // the body
    QRadialGradient body(QPointF(-12, 40), 70);
    body.setColorAt(0, QColor(0xFF, 0x5A, 0x3C));
    body.setColorAt(0.6, QColor(0xD8, 0x1E, 0x1E));
    body.setColorAt(1, QColor(0x8A, 0x0A, 0x10));
    p.setBrush(body);
    p.drawEllipse(QRectF(-45, 6, 90, 86));
    // ribs
    p.setPen(QPen(QColor(0xF2, 0xC9, 0x4C, 150), 1.5));
    p.setBrush(Qt::NoBrush);
    for (double w : {60.0, 30.0})
        p.drawEllipse(QRectF(-w / 2, 6, w, 86));
    p.drawLine(QPointF(0, 6), QPointF(0, 92));
    // tassel
    p.setPen(QPen(kGold, 2));
    for (int i = -3; i <= 3; ++i)
        p.drawLine(QPointF(i * 2.2, 98), QPointF(i * 3.0, 140));
    p.restore();
}

void Burst(QPainter& p, QPointF centre, double radius, QColor colour)
{
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    for (int i = 0; i < 36; ++i) {
        const double a = i * 2 * M_PI / 36;
        const double inner = radius * 0.25;
        QColor c = colour;
        c.setAlpha(70);
        p.setPen(QPen(c, 2.2, Qt::SolidLine, Qt::RoundCap));
        const QPointF from = centre + QPointF(std::cos(a) * inner, std::sin(a) * inner);
        const QPointF to = centre + QPointF(std::cos(a) * radius, std::sin(a) * radius);
        p.drawLine(from, to);
        c.setAlpha(120);
        p.setPen(Qt::NoPen);
        p.setBrush(c);
        p.drawEllipse(to, 2.6, 2.6);
    }
    p.restore();
}

// A row of small diamonds between two gold lines: the trim at top and bottom.
void Trim(QPainter& p, double y, double width)
{
    p.setPen(QPen(QColor(0xF2, 0xC9, 0x4C, 170), 2));
    p.drawLine(QPointF(0, y - 9), QPointF(width, y - 9));
    p.drawLine(QPointF(0, y + 9), QPointF(width, y + 9));
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0xF2, 0xC9, 0x4C, 150));
    for (double x = 12; x < width; x += 24) {
        QPolygonF d({QPointF(x, y - 5), QPointF(x + 5, y), QPointF(x, y + 5), QPointF(x - 5, y)});
        p.drawPolygon(d);
    }
}

// Faint rings of good fortune, scattered over the cloth.
void Rings(QPainter& p, QRandomGenerator& rng, QSize size)
{
    for (int i = 0; i < 46; ++i) {
        const QPointF c(rng.bounded(size.width()), rng.bounded(size.height()));
        const double r = 18 + rng.bounded(40);
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(QColor(0xF2, 0xC9, 0x4C, 16), 2));
        p.drawEllipse(c, r, r);
        p.drawEllipse(c, r * 0.62, r * 0.62);
    }
}

QImage Background()
{
    const QSize size(1280, 960);
    QImage img(size, QImage::Format_RGB32);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);

    QLinearGradient cloth(0, 0, 0, size.height());
    cloth.setColorAt(0.0, QColor(0x3E, 0x04, 0x07));
    cloth.setColorAt(0.35, QColor(0x7A, 0x0C, 0x12));
    cloth.setColorAt(0.7, QColor(0x86, 0x10, 0x16));
    cloth.setColorAt(1.0, QColor(0x4C, 0x06, 0x09));
    p.fillRect(img.rect(), cloth);

    // A soft glow behind the names.
    QRadialGradient glow(QPointF(640, 540), 620);
    glow.setColorAt(0, QColor(0xC4, 0x2A, 0x22, 120));
    glow.setColorAt(1, QColor(0xC4, 0x2A, 0x22, 0));
    p.fillRect(img.rect(), glow);

    // Light falling from the top centre.
    p.setPen(Qt::NoPen);
    for (int i = -9; i <= 9; ++i) {
        const double a = i * 0.13;
        QPainterPath ray;
        ray.moveTo(640, -40);
        ray.lineTo(640 + std::tan(a - 0.035) * 1100, 1060);
        ray.lineTo(640 + std::tan(a + 0.035) * 1100, 1060);
        ray.closeSubpath();
        QLinearGradient fade(0, 0, 0, 960);
        fade.setColorAt(0, QColor(0xFF, 0xD8, 0x7A, 26));
        fade.setColorAt(0.8, QColor(0xFF, 0xD8, 0x7A, 0));
        p.setBrush(fade);
        p.drawPath(ray);
    }

    QRandomGenerator rng(20170501);
    Rings(p, rng, size);

    Burst(p, QPointF(250, 250), 95, kGold);
    Burst(p, QPointF(1060, 200), 80, QColor(0xFF, 0x9E, 0x6B));
    Burst(p, QPointF(120, 620), 60, QColor(0xFF, 0xE0, 0x8A));
    Burst(p, QPointF(1170, 640), 70, kGold);

    // Confetti along the edges; the middle stays calm for the names.
    for (int i = 0; i < 260; ++i) {
        const double x = rng.bounded(size.width());
        const double y = rng.bounded(size.height());
        const double dx = std::abs(x - 640) / 640.0, dy = std::abs(y - 520) / 480.0;
        if (dx < 0.62 && dy < 0.55)
            continue;
        static const QColor colours[] = {kGold, QColor(0xFF, 0x8A, 0x65), QColor(0xFF, 0xE9, 0xA8),
                                         QColor(0xF5, 0x6B, 0x8A)};
        QColor c = colours[rng.bounded(4)];
        c.setAlpha(110 + rng.bounded(90));
        p.save();
        p.translate(x, y);
        p.rotate(rng.bounded(180));
        p.setBrush(c);
        if (rng.bounded(2))
            p.drawRect(QRectF(-4, -2, 8, 4));
        else
            p.drawEllipse(QPointF(0, 0), 2.6, 2.6);
        p.restore();
    }

    Trim(p, 22, size.width());
    Trim(p, size.height() - 22, size.width());

    Lantern(p, QPointF(110, 70), 1.15);
    Lantern(p, QPointF(1170, 70), 1.15);
    Lantern(p, QPointF(215, 40), 0.75);
    Lantern(p, QPointF(1065, 40), 0.75);

    // Darken the very edges a little so the eye rests on the middle.
    QRadialGradient vignette(QPointF(640, 480), 900);
    vignette.setColorAt(0.55, QColor(0, 0, 0, 0));
    vignette.setColorAt(1.0, QColor(0, 0, 0, 110));
    p.fillRect(img.rect(), vignette);
    return img;
}

QImage BottomBand()
{
    // Gold at the ends, under the maroon clock and hint; deep red in the
    // middle, under the yellow status line.
    QImage img(122, 50, QImage::Format_RGB32);
    QPainter p(&img);
    QLinearGradient band(0, 0, 122, 0);
    band.setColorAt(0.00, QColor(0xF6, 0xDA, 0x8C));
    band.setColorAt(0.08, QColor(0xF0, 0xCB, 0x6A));
    band.setColorAt(0.14, QColor(0x8E, 0x10, 0x16));
    band.setColorAt(0.50, QColor(0x6E, 0x08, 0x0E));
    band.setColorAt(0.79, QColor(0x8E, 0x10, 0x16));
    band.setColorAt(0.85, QColor(0xF0, 0xCB, 0x6A));
    band.setColorAt(1.00, QColor(0xF6, 0xDA, 0x8C));
    p.fillRect(img.rect(), band);
    QLinearGradient shade(0, 0, 0, 50);
    shade.setColorAt(0, QColor(255, 255, 255, 40));
    shade.setColorAt(0.5, QColor(255, 255, 255, 0));
    shade.setColorAt(1, QColor(0, 0, 0, 40));
    p.fillRect(img.rect(), shade);
    p.setPen(QPen(kGold, 2));
    p.drawLine(0, 1, 122, 1);
    return img;
}

// The icon is drawn on a 256-unit square at any size, so each size of the
// desktop's icon theme is drawn, not scaled from another picture.
QImage Icon(int size = 256)
{
    QImage img(size, size, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.scale(size / 256.0, size / 256.0);
    QRadialGradient red(QPointF(100, 90), 200);
    red.setColorAt(0, QColor(0xE8, 0x3A, 0x2E));
    red.setColorAt(1, QColor(0x8A, 0x0A, 0x10));
    p.setPen(Qt::NoPen);
    p.setBrush(red);
    p.drawRoundedRect(QRectF(8, 8, 240, 240), 48, 48);
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(kGold, 10));
    p.drawEllipse(QPointF(128, 128), 86, 86);
    QPainterPath star;
    for (int i = 0; i < 10; ++i) {
        const double r = (i % 2) ? 30 : 70;
        const double a = -M_PI / 2 + i * M_PI / 5;
        const QPointF pt(128 + r * std::cos(a), 132 + r * std::sin(a));
        i ? star.lineTo(pt) : star.moveTo(pt);
    }
    star.closeSubpath();
    p.setPen(Qt::NoPen);
    p.setBrush(kGold);
    p.drawPath(star);
    return img;
}

} // namespace

int main(int argc, char** argv)
{
    QGuiApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: make_stage_art <output folder> [<icon theme folder>]\n");
        return 2;
    }
    const QString out = QString::fromLocal8Bit(argv[1]) + u'/';
    bool ok = Background().save(out + QStringLiteral("background.jpg"), "JPG", 86);
    ok = BottomBand().save(out + QStringLiteral("bottom.jpg"), "JPG", 92) && ok;
    ok = Icon().save(out + QStringLiteral("app-icon.png"), "PNG") && ok;
    if (argc > 2) {
        // <theme>/<N>x<N>/apps/chenchuan-raffle.png, as the hicolor theme lays them out.
        const QString theme = QString::fromLocal8Bit(argv[2]);
        for (int size : {16, 22, 24, 32, 48, 64, 128, 256}) {
            const QString folder = QStringLiteral("%1/%2x%2/apps").arg(theme).arg(size);
            ok = QDir().mkpath(folder) && ok;
            ok = Icon(size).save(folder + QStringLiteral("/chenchuan-raffle.png"), "PNG") && ok;
        }
    }
    return ok ? 0 : 1;
}
