#pragma once
// Where everything on the stage goes. One place decides it, from the sizes
// the texts and panels measure, so that nothing the hall is meant to read
// overlaps anything else and everything stays on the screen, whatever the
// screen, the fonts and the number of winners. Pure geometry: the stage
// window measures, asks here, and puts its controls where it is told; the
// tests ask the same questions without a window.
//
// From the top: the verifiable draw's lines in the top-left corner, the main
// title and the subtitle one under the other, the prize banner (the prize's
// title, large, and under it its item), then the middle of the stage (the
// names, the cards, the hint or the results, with the prize picture beside
// them and the verifiable draw's panel below them or in their place), a
// question asked over the stage, and the bottom band with the clock, the
// status line and the tip.

#include "uStageControls.h"

#include <QFont>
#include <QList>
#include <QRect>
#include <QSize>
#include <QString>
#include <QStringList>
#include <functional>
#include <utility>

struct TStageLayoutInput {
    QSize Stage;
    int Band = 45; // height of the bottom band
    // The band's texts as measured; empty ones are not on show.
    QSize Clock, Status, Tips;
    // The titles as measured in their fonts (empty: not on show) and the
    // operator's nudges: (Left - Right, Top - Bottom) of each title. A nudge
    // moves a title, but never into another text nor off the screen.
    QSize MainTitle, SubTitle;
    QPoint MainTitleNudge, SubTitleNudge;
    // The verifiable draw's lines in the top-left corner.
    QSize Corner;
    // The prize banner: the prize's title and the item line as measured,
    // and the prize picture's own size (empty when there is none to show).
    QSize BannerTitle, BannerItem, Picture;
    // The verifiable draw's panel: the size it takes in a room of the given
    // size (it picks the largest look that fits). Empty: no panel.
    std::function<QSize(QSize Room)> Panel;
    // The revealed seed sits below the names, which stay in view; the
    // commitment takes the middle of the stage in their place.
    bool PanelBelowNames = false;
    // A box asked over the stage (the end-of-draw question), frame included.
    QSize Question;
};

struct TStageLayout {
    QRect Band, Clock, Status, Tips;
    QRect Corner, MainTitle, SubTitle;
    QRect BannerTitle, BannerItem, Picture;
    QRect Panel, Question;
    // Where the names, the cards, the hint or the results go; empty when
    // the middle of the stage belongs to the commitment panel.
    QRect Names;

    // Every rectangle meant to be read, with what it is, for the checks.
    QList<std::pair<QString, QRect>> Readable() const;
};

// The font size of the prize banner's title on a stage of this height, in
// pixels: at least one twentieth of the height.
int BannerPixelSize(int StageHeight);

TStageLayout LayoutStage(const TStageLayoutInput& In);

// A block of Block's size centred in Area (never above or left of it).
QRect CentredIn(const QRect& Area, QSize Block);

// ------------------------------------------------------------------ the results

// One prize's winners, as the results show them.
struct TResultSection {
    QString Heading; // "一等奖（5名）  奖品：笔记本电脑"
    QStringList Names;
};

// What one page of the results shows: headings and names, each with its
// rectangle relative to the page's top-left corner, in reading order.
struct TResultsPage {
    QStringList Texts;
    QList<QRect> Rects;
    QList<bool> IsHeading;
};

struct TResultsLayout {
    QFont HeadingFont;
    QFont NameFont;
    QList<TResultsPage> Pages;
};

// The results as a grid per prize: each prize's heading, then its winners in
// as many columns as fit Area's width, row by row; prizes follow each other
// down the page, and a prize that does not fit goes on (its heading marked
// "（续）") on the next page. Names are drawn at NameFont, smaller only when
// the widest of them does not fit the width.
TResultsLayout LayoutResults(const QList<TResultSection>& Sections, const QFont& HeadingFont, const QFont& NameFont,
                             QSize Area);
