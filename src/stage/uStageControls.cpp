/*
 * Implements the stage's self-sizing labels, stretched pictures and edge anchoring, the fitting of
 * many names into columns, and the search for a clear place for a box. A label shows plain text
 * until SetNameBlock or SetPaintedBlock fills FCells. A non-empty FCells is what switches
 * paintEvent to drawing cells, and SetText, SetLook and ClearNameBlock switch it back. FitNames
 * measures through TTextWidths, which keeps widths per font key so repeated rolls skip measuring.
 * TAnchorLayout stores each control's geometry together with the parent's size at that moment, and
 * Apply rescales from that pair.
 */
#include "uStageControls.h"

#include <QMouseEvent>
#include <QPainter>
#include <climits>
#include <cmath>
#include <algorithm>
#include <optional>

// ------------------------------------------------------------------ label

TStageLabel::TStageLabel(QWidget* parent) : QLabel(parent)
{
    // No background of its own, so the pictures beneath show through around the text.
    setAttribute(Qt::WA_TranslucentBackground);
    setAutoFillBackground(false);
    // Plain text keeps names that contain markup characters from being read as rich text.
    setTextFormat(Qt::PlainText);
    setWordWrap(false);
    setContentsMargins(0, 0, 0, 0);
    setMargin(0);
    setIndent(0);
}

void TStageLabel::SetText(const QString& text)
{
    // Leaves block mode first; otherwise paintEvent would keep drawing the old cells instead of
    // the new text.
    ClearNameBlock();
    setText(text);
    // adjustSize follows the size hint of the new text, so the label shrinks as well as grows.
    adjustSize();
}

void TStageLabel::SetLook(const QFont& font, const QColor& color)
{
    // The cells of a block were laid out for the block's font, so a new look ends block mode too.
    ClearNameBlock();
    setFont(font);
    // The colour goes into WindowText, which QLabel draws its text with and TextColor reads back.
    QPalette pal = palette();
    pal.setColor(QPalette::WindowText, color);
    setPalette(pal);
    adjustSize();
}

QColor TStageLabel::TextColor() const { return palette().color(QPalette::WindowText); }

void TStageLabel::SetNameBlock(const QStringList& Names, const TNamesLayout& Layout)
{
    // Each name ends in a newline, so text() still lists the names one per line; names A and B
    // give "A\nB\n".
    QString text;
    for (const QString& name : Names)
        text += name + u'\n';
    setText(text);
    // The layout's font may be smaller than the configured one; the cached block is drawn with it.
    setFont(Layout.Font);
    FNames = Names;
    FCells = Layout.Cells;
    // A null pixmap makes the next paintEvent draw the block anew.
    FBlock = QPixmap();
    FPaint = nullptr;
    // resize rather than adjustSize: the size comes from the layout, not from the text's size
    // hint.
    resize(Layout.Block);
    update();
}

void TStageLabel::SetPaintedBlock(const QStringList& Names, const QList<QRect>& Cells, QSize Block,
                                  std::function<void(QPainter&)> Paint)
{
    QString text;
    for (const QString& name : Names)
        text += name + u'\n';
    setText(text);
    // Unlike SetNameBlock, the label's font is left unchanged here.
    FNames = Names;
    FCells = Cells;
    FBlock = QPixmap();
    // A set FPaint makes paintEvent call it on every paint instead of caching a pixmap.
    FPaint = std::move(Paint);
    resize(Block);
    update();
}

void TStageLabel::RepaintBlock()
{
    // Outside block mode there is no block to redraw.
    if (FCells.isEmpty())
        return;
    // Dropping the cache makes the names be drawn again; with FPaint set, the update alone
    // repaints through it.
    FBlock = QPixmap();
    update();
}

void TStageLabel::ClearNameBlock()
{
    // Already showing plain text, so no repaint is needed.
    if (FCells.isEmpty())
        return;
    // Clearing FCells is what hands painting back to QLabel.
    FNames.clear();
    FCells.clear();
    FBlock = QPixmap();
    FPaint = nullptr;
    update();
}

QList<QRect> TStageLabel::LineRects() const
{
    QList<QRect> rects;
    // In block mode the cells are the lines, moved from the label's coordinates to the parent's by
    // pos().
    if (!FCells.isEmpty()) {
        for (const QRect& cell : FCells)
            rects << cell.translated(pos());
        return rects;
    }
    const QFontMetrics fm(font());
    const QStringList lines = text().split(u'\n');
    // A trailing newline leaves an empty last piece after split, which is not a line: "A\nB\n"
    // splits into three pieces but counts two.
    const int count = text().endsWith(u'\n') ? int(lines.size()) - 1 : int(lines.size());
    for (int i = 0; i < count; ++i) {
        const int w = fm.horizontalAdvance(lines.at(i));
        // Each rect is centred across the label's width, starts i line spacings below its top, and
        // is one line high.
        rects << QRect(x() + (width() - w) / 2, y() + i * fm.lineSpacing(), w, fm.height());
    }
    return rects;
}

void TStageLabel::paintEvent(QPaintEvent* event)
{
    if (FCells.isEmpty()) {
        QLabel::paintEvent(event);
        return;
    }
    if (FPaint) {
        // Cards are drawn straight onto the stage: they change at every
        // tick, and a picture of them in between would cost a copy more.
        QPainter p(this);
        FPaint(p);
        return;
    }
    // Drawn once per layout: while a roll draws its next names the stage
    // repaints many times, and hundreds of names are costly to set anew.
    const qreal ratio = devicePixelRatioF();
    // The pixmap is sized in device pixels, so a 100x50 label on a 2x screen gets a 200x100
    // pixmap. It is rebuilt after a reset, a resize or a change of ratio.
    if (FBlock.isNull() || FBlock.size() != size() * ratio) {
        FBlock = QPixmap(size() * ratio);
        FBlock.setDevicePixelRatio(ratio);
        // A transparent fill keeps the pictures visible between the names.
        FBlock.fill(Qt::transparent);
        QPainter b(&FBlock);
        b.setFont(font());
        b.setPen(TextColor());
        // Only pairs that have both a cell and a name are drawn, so lists of unequal length cannot
        // be overrun.
        for (qsizetype i = 0; i < FCells.size() && i < FNames.size(); ++i)
            b.drawText(FCells.at(i), Qt::AlignCenter | Qt::TextSingleLine, FNames.at(i));
    }
    QPainter p(this);
    // Because the ratio is set on the pixmap, it is drawn at the label's logical size.
    p.drawPixmap(0, 0, FBlock);
}

void TStageLabel::mouseDoubleClickEvent(QMouseEvent* event)
{
    // Only the left button emits DoubleClicked; QLabel gets the event either way.
    if (event->button() == Qt::LeftButton)
        Q_EMIT DoubleClicked();
    QLabel::mouseDoubleClickEvent(event);
}

void TStageLabel::mouseReleaseEvent(QMouseEvent* event)
{
    // Emitted for a release of any button.
    Q_EMIT MouseReleased();
    QLabel::mouseReleaseEvent(event);
}

void TStageLabel::leaveEvent(QEvent* event)
{
    Q_EMIT MouseLeft();
    QLabel::leaveEvent(event);
}

// ------------------------------------------------------------------ picture

TStagePicture::TStagePicture(QWidget* parent) : QWidget(parent)
{
    // Not marked opaque, so Qt paints the parent beneath wherever no picture is drawn.
    setAttribute(Qt::WA_OpaquePaintEvent, false);
}

void TStagePicture::SetPicture(const QImage& image)
{
    FImage = image;
    // The scaled copy belongs to the old image; a null one is rebuilt at the next paint.
    FScaled = QPixmap();
    update();
}

void TStagePicture::Clear()
{
    SetPicture(QImage());
}

void TStagePicture::paintEvent(QPaintEvent*)
{
    // Without an image nothing is painted, so whatever lies beneath stays visible.
    if (FImage.isNull() || width() <= 0 || height() <= 0)
        return;
    // Scaled once per size, and stretched with IgnoreAspectRatio to fill the whole control; a null
    // FScaled never matches a positive size.
    if (FScaled.size() != size())
        FScaled = QPixmap::fromImage(FImage.scaled(size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
    QPainter p(this);
    p.drawPixmap(0, 0, FScaled);
}

void TStagePicture::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton)
        Q_EMIT DoubleClicked();
    QWidget::mouseDoubleClickEvent(event);
}

// ------------------------------------------------------------------ anchors

void TAnchorLayout::Add(QWidget* control, Qt::Edges anchors, QSize parentSize)
{
    // The control's geometry and the parent's size at this moment form the rule that Apply
    // rescales from.
    FRules.append({control, anchors, control->geometry(), parentSize});
}

void TAnchorLayout::Rebase(QWidget* control, QSize parentSize)
{
    // Only the first rule for the control is updated; a control without a rule is ignored.
    for (TRule& r : FRules) {
        if (r.Control == control) {
            r.Rect = control->geometry();
            r.Parent = parentSize;
            return;
        }
    }
}

namespace {

// One axis: the new start and length of a control.
void PlaceAxis(bool nearEdge, bool farEdge, int start, int length, int oldParent, int newParent, int currentLength,
               int& outStart, int& outLength)
{
    // The length stays the control's current one unless both edges are anchored.
    outLength = currentLength;
    if (nearEdge && farEdge) {
        outStart = start;
        // Both edges: the length follows the parent's growth and never goes below zero. A control
        // 100 wide in a 400 parent becomes 300 wide in a 600 parent.
        outLength = qMax(0, length + newParent - oldParent);
    } else if (nearEdge) {
        outStart = start;
    } else if (farEdge) {
        // Far edge only: the start moves by the parent's change, keeping the gap to that edge.
        outStart = start + newParent - oldParent;
    } else if (oldParent > 0) {
        // Neither edge: the centre keeps its share of the parent, computed in 64 bits. Start 100
        // and length 50 in a 400 parent give centre 125; in an 800 parent that is 250, so a
        // control 50 wide starts at 225.
        const qint64 centre = qint64(start) + length / 2;
        outStart = int(centre * newParent / oldParent) - currentLength / 2;
    } else {
        // A parent recorded with no size gives no proportion to scale by, so the start stays.
        outStart = start;
    }
}

} // namespace

void TAnchorLayout::Apply(QSize parentSize)
{
    for (const TRule& r : std::as_const(FRules)) {
        QWidget* w = r.Control;
        // The QPointer becomes null once the control is destroyed, and its rule is then skipped.
        if (!w)
            continue;
        int x, width, y, height;
        PlaceAxis(r.Anchors & Qt::LeftEdge, r.Anchors & Qt::RightEdge, r.Rect.x(), r.Rect.width(), r.Parent.width(),
                  parentSize.width(), w->width(), x, width);
        PlaceAxis(r.Anchors & Qt::TopEdge, r.Anchors & Qt::BottomEdge, r.Rect.y(), r.Rect.height(),
                  r.Parent.height(), parentSize.height(), w->height(), y, height);
        w->setGeometry(x, y, width, height);
    }
}

// ------------------------------------------------------------------ names that do not fit

QList<int> TTextWidths::Widths(const QFont& Font, const QStringList& Texts)
{
    // The font's key tells apart family, size and style, so each font gets its own width cache.
    const QString key = Font.key();
    qsizetype at = -1;
    for (qsizetype i = 0; i < FCaches.size(); ++i)
        if (FCaches.at(i).first == key)
            at = i;
    if (at < 0) {
        // A roll uses the configured font and one smaller size; a few more
        // are kept for the search of that size. The least recently used goes.
        if (FCaches.size() >= 6)
            FCaches.removeFirst();
        FCaches.append({key, {}});
    } else if (at != FCaches.size() - 1) {
        // A hit moves to the end, so the front entry is the least recently used one.
        FCaches.append(FCaches.takeAt(at));
    }
    QHash<QString, int>& cache = FCaches.last().second;
    // A cache past 100000 texts is emptied whole, which bounds its memory when the names keep
    // changing.
    if (cache.size() > 100000)
        cache.clear();
    const QFontMetrics fm(Font);
    QList<int> widths;
    widths.reserve(Texts.size());
    for (const QString& text : Texts) {
        auto found = cache.constFind(text);
        if (found == cache.constEnd()) {
            // The ink can reach past the advance (italic faces, some glyphs).
            const int w = qMax(fm.horizontalAdvance(text), fm.boundingRect(text).width()) + 2;
            found = cache.insert(text, w);
        }
        widths << *found;
    }
    return widths;
}

namespace {

QFont Resized(const QFont& Font, double Size, bool Pixels)
{
    // Keeps the font's unit: pixel fonts stay in pixels and point fonts in points, never below 1.
    QFont f = Font;
    if (Pixels)
        f.setPixelSize(qMax(1, int(Size)));
    else
        f.setPointSizeF(qMax(1.0, Size));
    return f;
}

// Widths of the names at one size: measured, or scaled from the measured
// widths at another size while a size is being searched for.
struct TArrangement {
    // Rows per column, number of columns, the widest name of each column, and the total width
    // including the gaps.
    int Rows = 0;
    int Columns = 0;
    QList<int> ColumnWidths;
    qint64 Width = 0;
};

// The fewest columns whose rows fit Area's height, and the width they take.
std::optional<TArrangement> Arrange(const QList<int>& Widths, int Pitch, int Gap, QSize Area)
{
    const int n = int(Widths.size());
    // Pitch is the line spacing; a zero pitch or an area lower than one line fits no row.
    const int rowsThatFit = Pitch > 0 ? Area.height() / Pitch : 0;
    if (n == 0 || rowsThatFit < 1)
        return std::nullopt;
    TArrangement a;
    // The column count comes from the rows that fit, the rows are spread evenly over those
    // columns, and the columns are recounted. For 7 names with room for 6 rows this gives 2
    // columns of 4 rows.
    a.Columns = (n + rowsThatFit - 1) / rowsThatFit;
    a.Rows = (n + a.Columns - 1) / a.Columns;
    a.Columns = (n + a.Rows - 1) / a.Rows; // no empty column
    a.ColumnWidths = QList<int>(a.Columns, 0);
    for (int i = 0; i < n; ++i)
        a.ColumnWidths[i / a.Rows] = qMax(a.ColumnWidths[i / a.Rows], Widths.at(i));
    // The total is the columns' widths plus one gap between each neighbouring pair.
    a.Width = qint64(a.Columns - 1) * Gap;
    for (int w : a.ColumnWidths)
        a.Width += w;
    return a;
}

TNamesLayout LayoutOf(const QFont& Font, const TArrangement& a, int n)
{
    const QFontMetrics fm(Font);
    const int pitch = fm.lineSpacing();
    TNamesLayout layout;
    layout.Font = Font;
    layout.Columns = a.Columns;
    // The width is capped at INT_MAX / 2 so an oversized arrangement cannot overflow the int size.
    layout.Block = QSize(int(qMin<qint64>(a.Width, INT_MAX / 2)), a.Rows * pitch);
    int left = 0;
    for (int c = 0; c < a.Columns; ++c) {
        // The last column stops at the n-th name, so it may hold fewer cells than the others.
        for (int r = 0; r < a.Rows && c * a.Rows + r < n; ++r)
            layout.Cells << QRect(left, r * pitch, a.ColumnWidths.at(c), pitch);
        // The column gap is the font's height, the same Gap that arrangeAt passes to Arrange.
        left += a.ColumnWidths.at(c) + fm.height();
    }
    return layout;
}

QList<int> MeasuredWidths(const QStringList& Names, const QFont& Font, TTextWidths& Widths)
{
    return Widths.Widths(Font, Names);
}

} // namespace

TNamesLayout FitNames(const QStringList& Names, const QFont& Font, QSize Area, TTextWidths& Widths)
{
    const int n = int(Names.size());
    // With no names, the result is an empty block at the configured font.
    if (n == 0)
        return TNamesLayout{Font, 1, QSize(0, 0), {}};
    auto arrangeAt = [&](const QFont& f, const QList<int>& widths) {
        const QFontMetrics fm(f);
        // The same metrics give the row pitch (line spacing) and the column gap (font height) that
        // LayoutOf uses.
        return Arrange(widths, fm.lineSpacing(), fm.height(), Area);
    };
    auto fits = [&](const std::optional<TArrangement>& a) { return a && a->Width <= Area.width(); };

    const QList<int> base = MeasuredWidths(Names, Font, Widths);
    // At the configured size the names are as large as they can be; a smaller size is searched
    // only when this fails.
    if (auto a = arrangeAt(Font, base); fits(a))
        return LayoutOf(Font, *a, n);

    // The largest smaller size that fits, to a quarter point (or a pixel).
    // The search scales the widths measured at the configured size; the
    // size found is then measured for real.
    const bool pixels = Font.pixelSize() > 0;
    const double full = pixels ? Font.pixelSize() : Font.pointSizeF();
    const double step = pixels ? 1.0 : 0.25;
    auto scaled = [&](double size) {
        QList<int> w;
        w.reserve(n);
        // Small sizes round their glyphs up: a tenth more than the scaled
        // width keeps the real measurement after the search from failing.
        for (int b : base)
            w << int(std::ceil(b * size / full * 1.1)) + 1;
        return w;
    };
    // Binary search: lo is a size taken to fit, and hi is one that does not, starting with the
    // full size that just failed.
    double lo = 1.0, hi = full;
    while (hi - lo > step) {
        // Midpoints snap down to the step. Between 1 and 12 points the first trial is 6.5, then
        // 9.25 or 3.75 depending on whether it fits.
        const double mid = std::floor((lo + hi) / 2 / step) * step;
        // When snapping leaves the midpoint at lo, no whole step remains between the bounds.
        if (mid <= lo)
            break;
        if (fits(arrangeAt(Resized(Font, mid, pixels), scaled(mid))))
            lo = mid;
        else
            hi = mid;
    }
    // The scaled widths are only an estimate, so sizes from lo downwards are measured for real
    // until one fits.
    for (double size = lo; size >= 1.0; size -= step) {
        const QFont f = Resized(Font, size, pixels);
        const auto a = arrangeAt(f, MeasuredWidths(Names, f, Widths));
        if (fits(a))
            return LayoutOf(f, *a, n);
    }
    // Not even the smallest size fits (a name of thousands of letters): the
    // smallest size, in as many columns as the height asks for.
    const QFont smallest = Resized(Font, 1.0, pixels);
    const QList<int> w = MeasuredWidths(Names, smallest, Widths);
    // arrangeAt fails only when not even one row fits the height; then a single column holds every
    // name.
    if (auto a = arrangeAt(smallest, w))
        return LayoutOf(smallest, *a, n);
    TArrangement one;
    one.Rows = n;
    one.Columns = 1;
    // w is non-empty here because n is above zero.
    one.ColumnWidths = {*std::max_element(w.begin(), w.end())};
    one.Width = one.ColumnWidths.first();
    return LayoutOf(smallest, one, n);
}

// ------------------------------------------------------------------ a clear place for a box

QPoint PlaceClearOf(const QRect& Stage, const QRect& Keep, QSize Box, int Band)
{
    // m is the margin in pixels kept from the band, the names and the stage's edges.
    const int m = 8;
    const int cx = Stage.left() + (Stage.width() - Box.width()) / 2;
    // The y at which the box's bottom sits m above the band.
    const int aboveBand = Stage.bottom() + 1 - Band - m - Box.height();
    // Candidates are listed in order of preference; the first one that covers nothing of Keep is
    // taken.
    QList<QPoint> candidates = {
        {cx, aboveBand},
        {cx, Stage.bottom() + 1 - m - Box.height()},
    };
    // With nothing to keep, no place overlaps, so the first candidate, above the band, is
    // returned.
    if (!Keep.isEmpty()) {
        // Below the names, then beside them near the band, and only then
        // above them, over the titles.
        candidates << QPoint(cx, Keep.bottom() + 1 + m)
                   << QPoint(Keep.left() - m - Box.width(), aboveBand) << QPoint(Keep.right() + 1 + m, aboveBand)
                   << QPoint(Keep.left() - m - Box.width(), Keep.center().y() - Box.height() / 2)
                   << QPoint(Keep.right() + 1 + m, Keep.center().y() - Box.height() / 2)
                   << QPoint(cx, Keep.top() - m - Box.height());
    }
    // The corners come last: top left, top right, then the two sides just above the band.
    candidates << QPoint(Stage.left() + m, Stage.top() + m) << QPoint(Stage.right() + 1 - m - Box.width(), Stage.top() + m)
               << QPoint(Stage.left() + m, aboveBand) << QPoint(Stage.right() + 1 - m - Box.width(), aboveBand);

    QPoint best;
    qint64 bestCover = -1;
    for (QPoint at : candidates) {
        // Kept on the stage.
        at.setX(qBound(Stage.left(), at.x(), qMax(Stage.left(), Stage.right() + 1 - Box.width())));
        at.setY(qBound(Stage.top(), at.y(), qMax(Stage.top(), Stage.bottom() + 1 - Box.height())));
        const QRect covered = QRect(at, Box).intersected(Keep);
        // The cover is the overlap's area, computed in 64 bits.
        const qint64 cover = covered.isEmpty() ? 0 : qint64(covered.width()) * covered.height();
        if (cover == 0)
            return at;
        // Among overlapping places the smallest overlap wins, and the earlier candidate wins a
        // tie.
        if (bestCover < 0 || cover < bestCover) {
            bestCover = cover;
            best = at;
        }
    }
    return best;
}
