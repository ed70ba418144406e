#pragma once
// The cards of the people on the stage: each one the name as always, under
// it, smaller, the 部门 (or the 工号), and the person's photo beside the name
// (above it when only a few cards are on show). A roll shows the same cards
// as the stop, so nothing moves when the names stop. The layout works in
// whatever rectangle it is given; the painter draws into any painter.

#include "uStageControls.h"

#include <QColor>
#include <QFont>
#include <QImage>
#include <QList>
#include <QRect>
#include <QString>
#include <functional>

class QPainter;

// One card.
struct TStageCard {
    QString Name;  // as the stage shows it (masked under "隐私显示")
    QString Sub;   // the line under the name; may be empty
    QString Photo; // the photo's file; "" when the person has none
};

// What every card of a round has.
struct TCardLook {
    QFont NameFont;
    QColor NameColor;
    bool SubLine = false; // room for a line under the name
    bool Photos = false;  // room for a photo
};

// Where the cards go, relative to the block's top-left corner.
struct TCardsLayout {
    QFont NameFont;
    QFont SubFont;
    bool PhotoAbove = false;
    int PhotoSide = 0; // pixels; 0 without photos
    QSize Card;        // every card has this size
    QSize Block;       // all of them
    int Columns = 1;
    QList<QRect> Cells; // one per card, in order, row by row
    // Inside a card: its margin, the gap between photo and text, and the
    // heights of the name and of the line under it (0 without one).
    int Pad = 0, Gap = 0, NameHeight = 0, SubHeight = 0;
    // Where a card's photo, its name and its line under it go.
    QRect PhotoRect(const QRect& Cell) const;
    QRect NameRect(const QRect& Cell) const;
    QRect SubRect(const QRect& Cell) const;

private:
    QRect TextRect(const QRect& Cell) const;
};

// The fewest cards shown above their photo; more go beside it.
constexpr int kPhotoAboveMaxCards = 3;

// Lays Cards out within Area: cards of one size, in as many columns as let
// them be largest, at most the size of Look's font; a smaller font only when
// they do not fit.
TCardsLayout LayoutCards(const QList<TStageCard>& Cards, const TCardLook& Look, QSize Area);

// A photo scaled to fit a square of Side pixels, or a null image when it is
// not at hand yet (a placeholder is drawn in its place).
using TPhotoSource = std::function<QImage(const QString& Path, int Side)>;

// Paints the cards of Layout with the block's top-left corner at Origin.
void PaintCards(QPainter& Painter, QPoint Origin, const QList<TStageCard>& Cards, const TCardsLayout& Layout,
                const TCardLook& Look, const TPhotoSource& Photo);
