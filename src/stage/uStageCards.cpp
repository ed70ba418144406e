#include "uStageCards.h"

#include <QFontMetrics>
#include <QPainter>
#include <algorithm>
#include <cmath>

namespace {

// The sizes of a card's parts at one font, from the widths measured at it.
struct TMetrics {
    QFont Name, Sub;
    int NameH = 0, SubH = 0, Pad = 0, Gap = 0, GapX = 0, GapY = 0, Photo = 0, TextW = 0;
    bool Above = false;
    QSize Card;
};

QFont Sized(const QFont& Font, double Size, bool Pixels)
{
    QFont f = Font;
    if (Pixels)
        f.setPixelSize(std::max(1, int(Size)));
    else
        f.setPointSizeF(std::max(1.0, Size));
    return f;
}

// The line under the name: a little under half the name's size, never too small to read.
QFont SubFontOf(const QFont& Name)
{
    QFont f = Name;
    f.setBold(false);
    const QFontMetrics fm(Name);
    f.setPixelSize(std::max(12, int(std::lround(fm.height() * 0.42))));
    return f;
}

// The width of a text as the sum of the widths of its characters, each
// measured once per font. A roll shows a hundred new names ten times a
// second: measuring each whole would take most of a tick. Names are short
// and seldom kerned; what a pair of letters gains is within the card's margin.
class TCharWidths {
public:
    int Width(const QFont& Font, const QString& Text)
    {
        TFontWidths& f = Of(Font);
        int width = 0;
        const qsizetype n = Text.size();
        for (qsizetype i = 0; i < n; ++i) {
            char32_t cp = Text.at(i).unicode();
            qsizetype len = 1;
            if (QChar::isHighSurrogate(cp) && i + 1 < n && Text.at(i + 1).isLowSurrogate()) {
                cp = QChar::surrogateToUcs4(Text.at(i), Text.at(i + 1));
                len = 2;
            }
            auto found = f.Widths.constFind(cp);
            if (found == f.Widths.constEnd())
                found = f.Widths.insert(cp, f.Metrics.horizontalAdvance(Text.mid(i, len)));
            width += *found;
            i += len - 1;
        }
        return width + 2;
    }

private:
    struct TFontWidths {
        QString Key;
        QFontMetrics Metrics;
        QHash<char32_t, int> Widths;
    };
    TFontWidths& Of(const QFont& Font)
    {
        const QString key = Font.key();
        for (TFontWidths& f : FFonts)
            if (f.Key == key)
                return f;
        // A roll uses a few sizes of one font; the oldest goes.
        if (FFonts.size() >= 8)
            FFonts.erase(FFonts.begin());
        FFonts.push_back(TFontWidths{key, QFontMetrics(Font), {}});
        return FFonts.back();
    }
    std::vector<TFontWidths> FFonts;
};

TCharWidths& CharWidths()
{
    static TCharWidths widths;
    return widths;
}

TMetrics MetricsAt(const QFont& NameFont, const TCardLook& Look, int Cards, int TextWidth)
{
    TMetrics m;
    m.Name = NameFont;
    m.Sub = SubFontOf(NameFont);
    const QFontMetrics fn(m.Name);
    m.NameH = fn.height();
    m.SubH = Look.SubLine ? QFontMetrics(m.Sub).height() : 0;
    m.Pad = std::max(3, int(std::lround(m.NameH * 0.16)));
    m.Gap = std::max(2, int(std::lround(m.NameH * 0.18)));
    m.GapX = std::max(4, int(std::lround(m.NameH * 0.45)));
    m.GapY = std::max(3, int(std::lround(m.NameH * 0.3)));
    // Names of up to four characters share one width, so a roll's cards
    // keep their size tick after tick.
    m.TextW = std::max(TextWidth, CharWidths().Width(NameFont, QString(4, QChar(0x56FD))));
    const int text = m.NameH + m.SubH;
    m.Above = Look.Photos && Cards <= kPhotoAboveMaxCards;
    if (!Look.Photos) {
        m.Card = QSize(m.Pad * 2 + m.TextW, m.Pad * 2 + text);
    } else if (m.Above) {
        m.Photo = int(std::lround(text * 1.9));
        m.Card = QSize(m.Pad * 2 + std::max(m.Photo, m.TextW), m.Pad * 2 + m.Photo + m.Gap + text);
    } else {
        m.Photo = text;
        m.Card = QSize(m.Pad * 2 + m.Photo + m.Gap + m.TextW, m.Pad * 2 + text);
    }
    return m;
}

struct TGrid {
    int Columns = 1, Rows = 1;
    QSize Block;
};

TGrid GridOf(const TMetrics& m, int Cards, int Columns)
{
    TGrid g;
    g.Columns = std::max(1, std::min(Columns, Cards));
    g.Rows = (Cards + g.Columns - 1) / g.Columns;
    g.Columns = (Cards + g.Rows - 1) / g.Rows; // no empty column
    g.Block = QSize(g.Columns * m.Card.width() + (g.Columns - 1) * m.GapX,
                    g.Rows * m.Card.height() + (g.Rows - 1) * m.GapY);
    return g;
}

bool Fits(QSize Block, QSize Area) { return Block.width() <= Area.width() && Block.height() <= Area.height(); }

int WidestText(const QList<TStageCard>& Cards, const QFont& Name, const QFont& Sub, bool SubLine)
{
    int widest = 0;
    for (const TStageCard& c : Cards) {
        widest = std::max(widest, CharWidths().Width(Name, c.Name));
        if (SubLine)
            widest = std::max(widest, CharWidths().Width(Sub, c.Sub));
    }
    return widest;
}

} // namespace

QRect TCardsLayout::PhotoRect(const QRect& Cell) const
{
    if (PhotoSide <= 0)
        return QRect();
    if (PhotoAbove)
        return QRect(Cell.left() + (Cell.width() - PhotoSide) / 2, Cell.top() + Pad, PhotoSide, PhotoSide);
    return QRect(Cell.left() + Pad, Cell.top() + (Cell.height() - PhotoSide) / 2, PhotoSide, PhotoSide);
}

QRect TCardsLayout::TextRect(const QRect& Cell) const
{
    const int text = NameHeight + SubHeight;
    if (PhotoSide > 0 && PhotoAbove)
        return QRect(Cell.left() + Pad, Cell.top() + Pad + PhotoSide + Gap, Cell.width() - 2 * Pad, text);
    const int left = PhotoSide > 0 ? Cell.left() + Pad + PhotoSide + Gap : Cell.left() + Pad;
    return QRect(left, Cell.top() + (Cell.height() - text) / 2, Cell.right() + 1 - Pad - left, text);
}

QRect TCardsLayout::NameRect(const QRect& Cell) const
{
    const QRect text = TextRect(Cell);
    return QRect(text.left(), text.top(), text.width(), NameHeight);
}

QRect TCardsLayout::SubRect(const QRect& Cell) const
{
    if (SubHeight <= 0)
        return QRect();
    const QRect text = TextRect(Cell);
    return QRect(text.left(), text.top() + NameHeight, text.width(), SubHeight);
}

TCardsLayout LayoutCards(const QList<TStageCard>& Cards, const TCardLook& Look, QSize Area)
{
    TCardsLayout layout;
    const int n = int(Cards.size());
    layout.NameFont = Look.NameFont;
    if (n == 0)
        return layout;
    const bool pixels = Look.NameFont.pixelSize() > 0;
    const double full = pixels ? Look.NameFont.pixelSize() : Look.NameFont.pointSizeF();
    const double step = pixels ? 1.0 : 0.5;

    // The cards at the configured size, then every column count scaled to
    // the area: the count that lets the cards be largest wins.
    const TMetrics base =
        MetricsAt(Look.NameFont, Look, n,
                  WidestText(Cards, Look.NameFont, SubFontOf(Look.NameFont), Look.SubLine));
    double bestScale = 0;
    int bestColumns = 1;
    for (int c = 1; c <= n; ++c) {
        const TGrid g = GridOf(base, n, c);
        if (g.Columns != c)
            continue;
        const double scale = std::min({1.0, double(Area.width()) / std::max(1, g.Block.width()),
                                       double(Area.height()) / std::max(1, g.Block.height())});
        if (scale > bestScale + 1e-9) {
            bestScale = scale;
            bestColumns = c;
        }
        if (g.Rows == 1)
            break;
    }
    // Measured for real at the size found; a step smaller until they fit.
    double size = bestScale >= 1.0 ? full : std::max(1.0, std::floor(full * bestScale / step) * step);
    TMetrics m;
    TGrid g;
    for (;;) {
        const QFont name = size >= full ? Look.NameFont : Sized(Look.NameFont, size, pixels);
        m = MetricsAt(name, Look, n, WidestText(Cards, name, SubFontOf(name), Look.SubLine));
        g = GridOf(m, n, bestColumns);
        if (Fits(g.Block, Area))
            break;
        // At a smaller size the widths and heights change in other
        // proportions (the pads do not shrink with the font): another
        // number of columns may fit where the one chosen does not.
        bool other = false;
        for (int c = 1; c <= n && !other; ++c) {
            const TGrid t = GridOf(m, n, c);
            if (t.Columns == c && Fits(t.Block, Area)) {
                g = t;
                other = true;
            }
        }
        if (other || size <= 1.0)
            break;
        size = std::max(1.0, size - step * std::max(1.0, std::floor(size / 20)));
    }
    layout.NameFont = m.Name;
    layout.SubFont = m.Sub;
    layout.Pad = m.Pad;
    layout.Gap = m.Gap;
    layout.NameHeight = m.NameH;
    layout.SubHeight = m.SubH;
    layout.PhotoAbove = m.Above;
    layout.PhotoSide = m.Photo;
    layout.Card = m.Card;
    layout.Block = g.Block;
    layout.Columns = g.Columns;
    layout.Cells.reserve(n);
    for (int i = 0; i < n; ++i) {
        const int r = i / g.Columns, c = i % g.Columns;
        // The last row, when short, is centred under the others.
        const int inRow = r == g.Rows - 1 ? n - r * g.Columns : g.Columns;
        const int shift = (g.Columns - inRow) * (m.Card.width() + m.GapX) / 2;
        layout.Cells << QRect(shift + c * (m.Card.width() + m.GapX), r * (m.Card.height() + m.GapY),
                              m.Card.width(), m.Card.height());
    }
    return layout;
}

namespace {

// The rounded place of a photo not at hand yet, drawn once: a roll draws a
// hundred of them ten times a second.
const QImage& BoxSprite(QSize Size, qreal Radius, const QColor& Fill, const QColor& Frame)
{
    struct TSprite {
        QSize Size;
        qreal Radius = 0;
        QRgb Fill = 0, Frame = 0;
        QImage Image;
    };
    static TSprite sprite;
    TSprite& s = sprite;
    if (s.Size != Size || s.Radius != Radius || s.Fill != Fill.rgba() || s.Frame != Frame.rgba()) {
        s.Size = Size;
        s.Radius = Radius;
        s.Fill = Fill.rgba();
        s.Frame = Frame.rgba();
        s.Image = QImage(Size.expandedTo(QSize(1, 1)), QImage::Format_ARGB32_Premultiplied);
        s.Image.fill(Qt::transparent);
        QPainter p(&s.Image);
        p.setRenderHint(QPainter::Antialiasing, true);
        p.setPen(Frame.alpha() > 0 ? QPen(Frame, 1) : QPen(Qt::NoPen));
        p.setBrush(Fill);
        p.drawRoundedRect(QRectF(0, 0, Size.width(), Size.height()).adjusted(0.5, 0.5, -0.5, -0.5), Radius, Radius);
    }
    return s.Image;
}

QString FirstCharacter(const QString& Name)
{
    if (Name.isEmpty())
        return QString();
    return Name.left(Name.at(0).isHighSurrogate() && Name.size() > 1 ? 2 : 1);
}

} // namespace

void PaintCards(QPainter& Painter, QPoint Origin, const QList<TStageCard>& Cards, const TCardsLayout& Layout,
                const TCardLook& Look, const TPhotoSource& Photo)
{
    Painter.save();
    Painter.translate(Origin);
    const qsizetype n = std::min(Cards.size(), Layout.Cells.size());
    const qreal radius = std::max(4, QFontMetrics(Layout.NameFont).height() / 6);
    QColor subColor = Look.NameColor;
    subColor.setAlphaF(0.85);
    // Part by part, so each font is set once for all the cards. The card
    // behind the text is a plain shade with a thin line above: it is drawn
    // a thousand times a second, and a rounded one would cost twice as much.
    const QColor shade(0, 0, 0, 70), line(255, 255, 255, 70);
    for (qsizetype i = 0; i < n; ++i) {
        const QRect& cell = Layout.Cells.at(i);
        Painter.fillRect(cell, shade);
        Painter.fillRect(QRect(cell.left(), cell.top(), cell.width(), 1), line);
    }
    if (Layout.PhotoSide > 0) {
        const QImage& empty = BoxSprite(QSize(Layout.PhotoSide, Layout.PhotoSide), radius,
                                        QColor(255, 255, 255, 40), QColor(0, 0, 0, 0));
        QList<qsizetype> missing;
        for (qsizetype i = 0; i < n; ++i) {
            const QRect box = Layout.PhotoRect(Layout.Cells.at(i));
            const QString& path = Cards.at(i).Photo;
            const QImage image = path.isEmpty() || !Photo ? QImage() : Photo(path, Layout.PhotoSide);
            if (image.isNull()) {
                Painter.drawImage(box.topLeft(), empty);
                missing << i;
            } else if (image.size() == box.size()) {
                Painter.drawImage(box.topLeft(), image);
            } else {
                Painter.drawImage(box, image);
            }
        }
        // No photo (yet): the first character of the name in its place.
        if (!missing.isEmpty()) {
            QFont initial = Layout.NameFont;
            initial.setPixelSize(std::max(8, Layout.PhotoSide / 2));
            Painter.setFont(initial);
            Painter.setPen(subColor);
            for (qsizetype i : std::as_const(missing))
                Painter.drawText(Layout.PhotoRect(Layout.Cells.at(i)), Qt::AlignCenter,
                                 FirstCharacter(Cards.at(i).Name));
        }
    }
    Painter.setFont(Layout.NameFont);
    Painter.setPen(Look.NameColor);
    for (qsizetype i = 0; i < n; ++i)
        Painter.drawText(Layout.NameRect(Layout.Cells.at(i)), Qt::AlignCenter | Qt::TextSingleLine, Cards.at(i).Name);
    if (Layout.SubHeight > 0) {
        Painter.setFont(Layout.SubFont);
        Painter.setPen(subColor);
        for (qsizetype i = 0; i < n; ++i)
            if (!Cards.at(i).Sub.isEmpty())
                Painter.drawText(Layout.SubRect(Layout.Cells.at(i)), Qt::AlignCenter | Qt::TextSingleLine,
                                 Cards.at(i).Sub);
    }
    Painter.restore();
}
