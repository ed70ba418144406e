#include "uStageControls.h"

#include <QMouseEvent>
#include <QPainter>

// ------------------------------------------------------------------ label

TStageLabel::TStageLabel(QWidget* parent) : QLabel(parent)
{
    setAttribute(Qt::WA_TranslucentBackground);
    setAutoFillBackground(false);
    setTextFormat(Qt::PlainText);
    setWordWrap(false);
    setContentsMargins(0, 0, 0, 0);
    setMargin(0);
    setIndent(0);
}

void TStageLabel::SetText(const QString& text)
{
    setText(text);
    adjustSize();
}

void TStageLabel::SetLook(const QFont& font, const QColor& color)
{
    setFont(font);
    QPalette pal = palette();
    pal.setColor(QPalette::WindowText, color);
    setPalette(pal);
    adjustSize();
}

QColor TStageLabel::TextColor() const { return palette().color(QPalette::WindowText); }

void TStageLabel::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton)
        Q_EMIT DoubleClicked();
    QLabel::mouseDoubleClickEvent(event);
}

void TStageLabel::mouseReleaseEvent(QMouseEvent* event)
{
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
    setAttribute(Qt::WA_OpaquePaintEvent, false);
}

void TStagePicture::SetPicture(const QImage& image)
{
    FImage = image;
    FScaled = QPixmap();
    update();
}

void TStagePicture::Clear()
{
    SetPicture(QImage());
}

void TStagePicture::paintEvent(QPaintEvent*)
{
    if (FImage.isNull() || width() <= 0 || height() <= 0)
        return;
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
    FRules.append({control, anchors, control->geometry(), parentSize});
}

void TAnchorLayout::Rebase(QWidget* control, QSize parentSize)
{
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
    outLength = currentLength;
    if (nearEdge && farEdge) {
        outStart = start;
        outLength = qMax(0, length + newParent - oldParent);
    } else if (nearEdge) {
        outStart = start;
    } else if (farEdge) {
        outStart = start + newParent - oldParent;
    } else if (oldParent > 0) {
        const qint64 centre = qint64(start) + length / 2;
        outStart = int(centre * newParent / oldParent) - currentLength / 2;
    } else {
        outStart = start;
    }
}

} // namespace

void TAnchorLayout::Apply(QSize parentSize)
{
    for (const TRule& r : std::as_const(FRules)) {
        QWidget* w = r.Control;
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
