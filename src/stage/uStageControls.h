#pragma once
// The controls the stage is made of: labels that size themselves to their
// text and are drawn over the pictures, stretched pictures, and the rules
// that keep each control at its edges when the window changes size.

#include <QImage>
#include <QLabel>
#include <QList>
#include <QPixmap>
#include <QPointer>
#include <QWidget>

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

Q_SIGNALS:
    void DoubleClicked();
    void MouseReleased();
    void MouseLeft();

protected:
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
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
