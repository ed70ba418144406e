#include "uStageLayout.h"

#include <QFontMetrics>
#include <algorithm>
#include <cmath>

namespace {

// A rectangle of Size with its left edge kept on the screen: a text wider
// than the screen is given the screen's width.
QRect OnScreenRow(int Width, QSize Size, int Left, int Top)
{
    const int w = std::min(Size.width(), Width);
    return QRect(std::clamp(Left, 0, Width - w), Top, w, Size.height());
}

QRect CentredRow(int Width, QSize Size, int Top, int Nudge = 0)
{
    return OnScreenRow(Width, Size, (Width - Size.width()) / 2 + Nudge, Top);
}

} // namespace

int BannerPixelSize(int StageHeight) { return std::max(12, int(std::ceil(StageHeight * 0.065))); }

QRect CentredIn(const QRect& Area, QSize Block)
{
    return QRect(Area.x() + std::max(0, (Area.width() - Block.width()) / 2),
                 Area.y() + std::max(0, (Area.height() - Block.height()) / 2), Block.width(), Block.height());
}

QList<std::pair<QString, QRect>> TStageLayout::Readable() const
{
    QList<std::pair<QString, QRect>> all = {
        {QStringLiteral("clock"), Clock},          {QStringLiteral("status line"), Status},
        {QStringLiteral("tip"), Tips},             {QStringLiteral("corner lines"), Corner},
        {QStringLiteral("main title"), MainTitle}, {QStringLiteral("subtitle"), SubTitle},
        {QStringLiteral("banner"), BannerTitle},   {QStringLiteral("prize item"), BannerItem},
        {QStringLiteral("prize picture"), Picture}, {QStringLiteral("panel"), Panel},
        {QStringLiteral("question"), Question},     {QStringLiteral("names"), Names},
    };
    all.erase(std::remove_if(all.begin(), all.end(), [](const auto& e) { return e.second.isEmpty(); }), all.end());
    return all;
}

TStageLayout LayoutStage(const TStageLayoutInput& In)
{
    TStageLayout L;
    const int W = In.Stage.width(), H = In.Stage.height();
    const int m = std::max(6, H / 90); // the gap between things, 12 px at 1080 lines

    // The bottom band: the clock on the left, the tip on the right, the
    // status line centred. A status line too long for the middle pushes the
    // tip out (the tip says nothing the menu does not), then starts right of
    // the clock.
    L.Band = QRect(0, H - In.Band, W, In.Band);
    auto inBand = [&](QSize s, int left) {
        return QRect(left, L.Band.top() + (In.Band - s.height()) / 2, s.width(), s.height());
    };
    if (!In.Clock.isEmpty())
        L.Clock = inBand(In.Clock, 8);
    if (!In.Tips.isEmpty())
        L.Tips = inBand(In.Tips, W - 16 - In.Tips.width());
    if (!In.Status.isEmpty()) {
        L.Status = inBand(In.Status, (W - In.Status.width()) / 2);
        if (!L.Tips.isEmpty() && L.Status.adjusted(0, 0, m, 0).intersects(L.Tips)) {
            L.Tips = QRect();
        }
        if (!L.Clock.isEmpty() && L.Status.adjusted(-m, 0, 0, 0).intersects(L.Clock))
            L.Status.moveLeft(L.Clock.right() + 1 + m);
        if (L.Status.right() >= W)
            L.Status.setRight(W - 1);
    }

    // The top: the corner lines, then the titles one under the other, each
    // as high as its font measures.
    if (!In.Corner.isEmpty())
        L.Corner = QRect(QPoint(8, 8), In.Corner.boundedTo(QSize(W - 16, H)));
    const int titleTop = std::max(m, H * 5 / 100);
    auto clearOfCorner = [&](QRect r) {
        if (!L.Corner.isEmpty() && r.intersects(L.Corner.adjusted(0, 0, m, m / 2)))
            r.moveTop(L.Corner.bottom() + 1 + m / 2);
        return r;
    };
    int top = titleTop;
    if (!In.MainTitle.isEmpty()) {
        L.MainTitle = clearOfCorner(
            CentredRow(W, In.MainTitle, std::max(0, titleTop + In.MainTitleNudge.y()), In.MainTitleNudge.x()));
        top = L.MainTitle.bottom() + 1;
    }
    if (!In.SubTitle.isEmpty()) {
        const int below = L.MainTitle.isEmpty() ? titleTop : top + m / 3;
        L.SubTitle = clearOfCorner(
            CentredRow(W, In.SubTitle, std::max(top + 1, below + In.SubTitleNudge.y()), In.SubTitleNudge.x()));
        // A nudge up never brings it over the main title.
        if (!L.MainTitle.isEmpty() && L.SubTitle.intersects(L.MainTitle))
            L.SubTitle.moveTop(L.MainTitle.bottom() + 1 + m / 3);
        top = L.SubTitle.bottom() + 1;
    }
    for (const QRect& r : {L.Corner, L.MainTitle, L.SubTitle})
        if (!r.isEmpty())
            top = std::max(top, r.bottom() + 1);
    top += m;

    // The prize banner.
    if (!In.BannerTitle.isEmpty()) {
        L.BannerTitle = CentredRow(W, In.BannerTitle, top);
        top = L.BannerTitle.bottom() + 1;
        if (!In.BannerItem.isEmpty()) {
            L.BannerItem = CentredRow(W, In.BannerItem, top);
            top = L.BannerItem.bottom() + 1;
        }
        top += m;
    }

    // The middle, down to the band.
    QRect middle(m, top, std::max(0, W - 2 * m), std::max(0, L.Band.top() - m - top));

    // The question: beside the revealed seed when both fit side by side,
    // otherwise in a strip of its own above the band.
    const QSize question = In.Question.boundedTo(middle.size());
    const bool seedBelow = In.Panel && In.PanelBelowNames;
    auto questionStrip = [&] {
        L.Question = QRect(middle.x() + (middle.width() - question.width()) / 2, middle.bottom() + 1 - question.height(),
                           question.width(), question.height());
        middle.setBottom(L.Question.top() - 1 - m);
    };
    if (!question.isEmpty() && !seedBelow)
        questionStrip();

    if (In.Panel && !In.PanelBelowNames) {
        // The commitment: the middle is its own, centred.
        const QSize panel = In.Panel(middle.size()).boundedTo(middle.size());
        L.Panel = CentredIn(middle, panel);
        L.Names = QRect();
        return L;
    }
    if (seedBelow) {
        // The seed under the winners, in at most two fifths of the middle.
        auto roomFor = [&] { return QSize(middle.width(), middle.height() * 2 / 5); };
        QSize panel = In.Panel(roomFor()).boundedTo(roomFor());
        const bool beside = !question.isEmpty() && panel.width() + 2 * (question.width() + m) <= middle.width();
        if (!question.isEmpty() && !beside) {
            questionStrip();
            panel = In.Panel(roomFor()).boundedTo(roomFor());
        }
        L.Panel = QRect(middle.x() + (middle.width() - panel.width()) / 2, middle.bottom() + 1 - panel.height(),
                        panel.width(), panel.height());
        int namesBottom = L.Panel.top() - 1 - m;
        if (beside) {
            L.Question = QRect(L.Panel.right() + 1 + m, middle.bottom() + 1 - question.height(), question.width(),
                               question.height());
            namesBottom = std::min(namesBottom, L.Question.top() - 1 - m);
        }
        middle.setBottom(namesBottom);
    }

    // The prize picture beside the names, on the right, at most a fifth of
    // the width and never larger than twice its own size; as much room is
    // left on the left, so the names stay in the middle of the stage.
    if (!In.Picture.isEmpty() && middle.height() > 0) {
        QSize room(W / 5, middle.height());
        room = room.boundedTo(In.Picture * 2);
        const QSize shown = In.Picture.scaled(room, Qt::KeepAspectRatio);
        if (!shown.isEmpty()) {
            L.Picture = QRect(middle.right() + 1 - shown.width(), middle.y() + (middle.height() - shown.height()) / 2,
                              shown.width(), shown.height());
            middle.setRight(L.Picture.left() - 1 - m);
            middle.setLeft(middle.left() + shown.width() + m);
        }
    }
    L.Names = middle.height() > 0 && middle.width() > 0 ? middle : QRect();
    return L;
}

// ------------------------------------------------------------------ the results

namespace {

QFont Smaller(const QFont& Font, double Factor)
{
    QFont f = Font;
    if (Font.pixelSize() > 0)
        f.setPixelSize(std::max(6, int(Font.pixelSize() * Factor)));
    else
        f.setPointSizeF(std::max(5.0, Font.pointSizeF() * Factor));
    return f;
}

bool AtSmallest(const QFont& Font)
{
    return Font.pixelSize() > 0 ? Font.pixelSize() <= 6 : Font.pointSizeF() <= 5.0;
}

} // namespace

TResultsLayout LayoutResults(const QList<TResultSection>& Sections, const QFont& HeadingFont, const QFont& NameFont,
                             QSize Area)
{
    TResultsLayout R;
    R.HeadingFont = HeadingFont;
    R.NameFont = NameFont;
    if (Area.width() <= 0 || Area.height() <= 0)
        return R;

    // Fonts small enough that the widest text fits the width and a heading
    // with one row of names fits the height.
    auto widest = [](const QFont& f, const QStringList& texts) {
        const QFontMetrics fm(f);
        int w = 0;
        for (const QString& t : texts)
            w = std::max(w, std::max(fm.horizontalAdvance(t), fm.boundingRect(t).width()) + 2);
        return w;
    };
    QStringList headings, names;
    for (const TResultSection& s : Sections) {
        headings << s.Heading + QStringLiteral("（续）");
        names << s.Names;
    }
    while (!AtSmallest(R.HeadingFont) && (widest(R.HeadingFont, headings) > Area.width()
                                          || QFontMetrics(R.HeadingFont).lineSpacing() * 3 > Area.height()))
        R.HeadingFont = Smaller(R.HeadingFont, 0.9);
    while (!AtSmallest(R.NameFont)
           && (widest(R.NameFont, names) > Area.width()
               || QFontMetrics(R.HeadingFont).lineSpacing() + QFontMetrics(R.NameFont).lineSpacing() > Area.height()))
        R.NameFont = Smaller(R.NameFont, 0.9);

    const QFontMetrics hm(R.HeadingFont), nm(R.NameFont);
    const int headingPitch = hm.lineSpacing() + hm.height() / 4;
    const int rowPitch = nm.lineSpacing();
    const int gap = nm.height();
    const int cellWidth = std::min(Area.width(), widest(R.NameFont, names) + gap);
    const int columnsThatFit = std::max(1, (Area.width() + gap) / std::max(1, cellWidth));
    const int sectionGap = hm.height() / 2;

    TResultsPage page;
    int y = 0;
    auto newPage = [&] {
        if (!page.Texts.isEmpty())
            R.Pages << page;
        page = TResultsPage();
        y = 0;
    };
    for (const TResultSection& s : Sections) {
        if (s.Names.isEmpty())
            continue;
        const int columns = std::min<int>(columnsThatFit, int(s.Names.size()));
        const int gridWidth = columns * cellWidth - gap;
        const int left = (Area.width() - gridWidth) / 2;
        qsizetype next = 0;
        bool continued = false;
        while (next < s.Names.size()) {
            // A heading with no row under it goes to the next page.
            if (y > 0 && y + headingPitch + rowPitch > Area.height())
                newPage();
            const QString heading = continued ? s.Heading + QStringLiteral("（续）") : s.Heading;
            const int hw = std::min(Area.width(), std::max(hm.horizontalAdvance(heading), hm.boundingRect(heading).width()) + 2);
            page.Texts << heading;
            page.Rects << QRect((Area.width() - hw) / 2, y, hw, hm.height());
            page.IsHeading << true;
            y += headingPitch;
            // At least one row under each heading, or a page too small for
            // any would never end.
            bool placed = false;
            while (next < s.Names.size() && (y + rowPitch <= Area.height() || !placed)) {
                placed = true;
                for (int c = 0; c < columns && next < s.Names.size(); ++c, ++next) {
                    page.Texts << s.Names.at(next);
                    page.Rects << QRect(left + c * cellWidth, y, cellWidth - gap, nm.height());
                    page.IsHeading << false;
                }
                y += rowPitch;
            }
            y += sectionGap;
            if (next < s.Names.size()) {
                continued = true;
                newPage();
            }
        }
    }
    newPage();
    return R;
}
