/*
 * Builds a narrow column of two auto-repeating arrow buttons beside a line edit, and filters the
 * edit's Up and Down keys so they step the same way. Every step starts from the edit's number when
 * it parses, else from the stored position, then clamps into Min..Max and writes the result back
 * as digits.
 */
#include "uUpDown.h"
#include "uTextUtil.h"
#include "uUiHelper.h"

#include <QKeyEvent>
#include <QLineEdit>
#include <QToolButton>
#include <QVBoxLayout>

TUpDown::TUpDown(QLineEdit* Associate, qint32 Min, qint32 Max, qint32 Position, QWidget* parent)
    : QWidget(parent), FAssociate(Associate), FMin(Min), FMax(Max), FPosition(qBound(Min, Position, Max))
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto makeButton = [this, layout](Qt::ArrowType arrow, int delta) {
        auto* b = new QToolButton(this);
        b->setArrowType(arrow);
        b->setAutoRepeat(true);
        // The field keeps the focus and caret while the arrows are clicked.
        b->setFocusPolicy(Qt::NoFocus);
        b->setFixedSize(17, 12);
        connect(b, &QToolButton::clicked, this, [this, delta] { RunGuarded([&] { Step(delta); }); });
        layout->addWidget(b);
        return b;
    };
    btnUp = makeButton(Qt::UpArrow, +1);
    btnDown = makeButton(Qt::DownArrow, -1);
    setFixedWidth(17);
    if (FAssociate)
        FAssociate->installEventFilter(this);
}

void TUpDown::Step(int Delta)
{
    // Working in qint64 lets from + Delta exceed the qint32 limits before clamping, so 2147483647
    // + 1 lands on Max instead of wrapping.
    qint64 from = FPosition;
    if (FAssociate)
        if (const auto typed = TryStrToInt(TrimControl(FAssociate->text())))
            from = *typed;
    // With the range 0 to 70, a typed -5 stepped up becomes -4, then clamps to 0.
    FPosition = qint32(qBound(qint64(FMin), from + Delta, qint64(FMax)));
    if (FAssociate)
        FAssociate->setText(QString::number(FPosition));
}

bool TUpDown::eventFilter(QObject* watched, QEvent* event)
{
    // A disabled control leaves the arrow keys to the field.
    if (watched == FAssociate && event->type() == QEvent::KeyPress && isEnabled()) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Up || key == Qt::Key_Down) {
            RunGuarded([&] { Step(key == Qt::Key_Up ? +1 : -1); });
            // The key is consumed, so the field does not handle it as well.
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}
