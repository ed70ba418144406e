#pragma once
// The controls the stage is made of: labels that size themselves to their
// text and are drawn over the pictures, stretched pictures, and the rules
// that keep each control at its edges when the window changes size.

#include <QHash>
#include <QImage>
#include <QLabel>
#include <QList>
#include <QPixmap>
#include <QPointer>
#include <QStringList>
#include <QWidget>
#include <functional>
#include <utility>

// How names that do not fit the stage in one column are laid out: the font
// they are drawn in, the number of columns, and each name's cell relative to
// the block's top-left corner (column by column, names in order).
struct TNamesLayout {
    QFont Font;
    int Columns = 1;
    QSize Block;
    QList<QRect> Cells;
};

// The widths of texts in a font, measured once: a roll shows the same names
// tick after tick.
class TTextWidths {
public:
    // The width of each text, in order.
    QList<int> Widths(const QFont& Font, const QStringList& Texts);

private:
    QList<std::pair<QString, QHash<QString, int>>> FCaches;
};

// Lays Names out within Area: as many columns as needed at Font and, only
// when no number of columns fits, at the largest smaller size that fits.
TNamesLayout FitNames(const QStringList& Names, const QFont& Font, QSize Area, TTextWidths& Widths);

// Where a box of size Box goes on Stage (both on the screen) so that it
// covers nothing of Keep: just above the bottom band of height Band when
// that is clear, otherwise the nearest clear place; when no place is clear,
// the one that covers least.
QPoint PlaceClearOf(const QRect& Stage, const QRect& Keep, QSize Box, int Band);

// A transparent label that takes the size of its text.
class TStageLabel : public QLabel {
    Q_OBJECT
public:
    explicit TStageLabel(QWidget* parent);
    // Sets the text and resizes the label to it.
    void SetText(const QString& text);
    // Applies a font or colour change and resizes to the text.
    void SetLook(const QFont& font, const QColor& color);
    QColor TextColor() const;

    // Shows Names as laid out: the text stays one name per line, the label
    // takes the block's size and draws each name centred in its cell. Any
    // later SetText or SetLook goes back to plain text.
    void SetNameBlock(const QStringList& Names, const TNamesLayout& Layout);
    // The same with a painter of its own (the people's cards): the label
    // takes the block's size, each name stands in its cell, and Paint draws
    // the whole block whenever the label is painted.
    void SetPaintedBlock(const QStringList& Names, const QList<QRect>& Cells, QSize Block,
                         std::function<void(QPainter&)> Paint);
    // Draws the block again (a photo has come).
    void RepaintBlock();
    void ClearNameBlock();
    bool HasNameBlock() const { return !FCells.isEmpty(); }
    // Where each line of the text stands, in the parent's coordinates.
    QList<QRect> LineRects() const;

Q_SIGNALS:
    void DoubleClicked();
    void MouseReleased();
    void MouseLeft();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    QStringList FNames;
    QList<QRect> FCells;
    QPixmap FBlock;
    std::function<void(QPainter&)> FPaint;
};

// A picture stretched over the whole control.
class TStagePicture : public QWidget {
    Q_OBJECT
public:
    explicit TStagePicture(QWidget* parent);
    void SetPicture(const QImage& image);
    void Clear();
    bool HasPicture() const { return !FImage.isNull(); }
    const QImage& Picture() const { return FImage; }

Q_SIGNALS:
    void DoubleClicked();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    QImage FImage;
    // The picture scaled to the control, made once per size.
    QPixmap FScaled;
};

// Keeps controls at the window edges they are anchored to. Along an axis
// anchored to neither edge, a control keeps the centre of its position in
// proportion to the window's size. Every explicit placement is taken as the
// control's new rule at the window's size of that moment.
class TAnchorLayout {
public:
    void Add(QWidget* control, Qt::Edges anchors, QSize parentSize);
    // Records the control's current geometry as its rule.
    void Rebase(QWidget* control, QSize parentSize);
    // Places every control for the new parent size.
    void Apply(QSize parentSize);

private:
    struct TRule {
        QPointer<QWidget> Control;
        Qt::Edges Anchors;
        QRect Rect;
        QSize Parent;
    };
    QList<TRule> FRules;
};
