#include "uLongRun.h"
#include "uDbHelper.h"
#include "uTitleIndex.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QProgressBar>
#include <QWidget>
#include <memory>
#include <utility>
#include <vector>

// While a run that can be cancelled goes on, every input passes through
// here: a click on the cancel button (or Esc, or Space and Enter on it when
// it has the focus) cancels the run; everything else the operator does waits
// until the run has ended and is delivered then, as for a run that cannot be
// cancelled.
class TLongRunGate final : public QObject {
public:
    explicit TLongRunGate(QAbstractButton* Cancel) : FCancel(Cancel)
    {
        QCoreApplication::instance()->installEventFilter(this);
    }
    ~TLongRunGate() override { QCoreApplication::instance()->removeEventFilter(this); }

    bool Cancelled() const { return FCancelled; }

    // The inputs held back, delivered in the order they came.
    void Release()
    {
        QCoreApplication::instance()->removeEventFilter(this);
        for (auto& [receiver, event] : FHeld)
            if (receiver)
                QCoreApplication::postEvent(receiver, event.release());
        FHeld.clear();
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // An input reaches the window first, which hands it to the widget
        // it is for: it is held (or taken as the cancel) there.
        if (!IsInput(event->type()) || !watched->isWidgetType())
            return false;
        if (IsCancel(watched, event)) {
            FCancelled = true;
            return true;
        }
        if (event->type() == QEvent::MouseButtonRelease && watched == FCancel)
            return true; // the press cancelled; its release must not click
        FHeld.emplace_back(watched, std::unique_ptr<QEvent>(event->clone()));
        return true;
    }

private:
    static bool IsInput(QEvent::Type type)
    {
        switch (type) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
        case QEvent::ShortcutOverride:
        case QEvent::Wheel:
        case QEvent::ContextMenu:
        case QEvent::TouchBegin:
        case QEvent::TouchUpdate:
        case QEvent::TouchEnd:
            return true;
        default:
            return false;
        }
    }

    bool IsCancel(QObject* watched, QEvent* event) const
    {
        if (!FCancel)
            return false;
        if (event->type() == QEvent::MouseButtonPress)
            return watched == FCancel && static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton;
        if (event->type() != QEvent::KeyPress)
            return false;
        auto* widget = qobject_cast<QWidget*>(watched);
        if (!widget || widget->window() != FCancel->window())
            return false;
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Escape)
            return true;
        return watched == FCancel && (key == Qt::Key_Space || key == Qt::Key_Return || key == Qt::Key_Enter);
    }

    QPointer<QAbstractButton> FCancel;
    bool FCancelled = false;
    std::vector<std::pair<QPointer<QObject>, std::unique_ptr<QEvent>>> FHeld;
};

TLongRun::TLongRun(bool& Running, const QList<QWidget*>& Disable, QProgressBar* Progress, qint64 Total,
                   QAbstractButton* Cancel)
    : FGate(Cancel ? std::make_unique<TLongRunGate>(Cancel) : nullptr), FRunning(Running), FProgress(Progress),
      FTotal(Total)
{
    FRunning = true;
    for (QWidget* w : Disable) {
        if (w && w->isEnabled()) {
            QWidget* window = w->window();
            const bool focused = window->focusWidget() == w;
            w->setEnabled(false);
            FDisabled << w;
            // Disabling the focused control passes the focus on to the next one.
            if (focused && !FFocusOwner) {
                FFocusOwner = w;
                FFocusStandIn = window->focusWidget();
            }
        }
    }
    if (FProgress) {
        FProgress->setRange(0, 1000);
        FProgress->setValue(0);
        FProgress->setVisible(FTotal > 0);
    }
}

TLongRun::~TLongRun()
{
    if (FProgress) {
        FProgress->setValue(1000);
        FProgress->setVisible(false);
    }
    // What the operator clicked or typed during the run is delivered now,
    // while the start controls are still disabled: a click on them is
    // dropped, everything else (typing, another window's button) runs now
    // that the command is over.
    if (FGate)
        FGate->Release();
    try {
        QCoreApplication::processEvents();
    } catch (...) {
    }
    for (const QPointer<QWidget>& w : std::as_const(FDisabled))
        if (w)
            w->setEnabled(true);
    if (FFocusOwner && FFocusOwner->isEnabled() && FFocusOwner->isVisible()) {
        QWidget* now = FFocusOwner->window()->focusWidget();
        if (now == FFocusStandIn || now == nullptr)
            FFocusOwner->setFocus(Qt::OtherFocusReason);
    }
    FRunning = false;
}

void TLongRun::Pump(qint64 Done)
{
    if (FProgress && FTotal > 0)
        FProgress->setValue(int(qBound(qint64(0), Done * 1000 / FTotal, qint64(1000))));
    // A run that can be cancelled takes the input in (its gate holds back
    // all but the cancel); any other leaves it queued for after the run.
    QCoreApplication::processEvents(FGate ? QEventLoop::AllEvents : QEventLoop::ExcludeUserInputEvents);
    FLast.start();
}

bool TLongRun::Cancelled() const { return FGate && FGate->Cancelled(); }

void RunTitleInsertion(bool& Running, QWidget* StartControl, QProgressBar* Progress, qint64 Total,
                       const std::function<void(TTitleIndex&, TLongRun&, TDbCommand&)>& Body,
                       const std::function<void(bool NothingStored)>& ShowCounts,
                       const std::function<void(bool Failed)>& NamesChanged,
                       const std::function<QString(const QString& Cause)>& LostText, QAbstractButton* Cancel)
{
    std::exception_ptr failure;
    {
        TLongRun run(Running, {StartControl}, Progress, Total, Cancel);
        // One connection for the whole run, the reload of the name list included.
        TDbCommand command(kDbFile, TDbCommand::Transaction);
        bool nothingStored = false;
        failure = RunWriteCommand(
            command,
            [&] {
                TTitleIndex titles;
                titles.Load();
                Body(titles, run, command);
            },
            nothingStored, LostText);
        ShowCounts(nothingStored);
        // A cancelled run changed nothing: a reload of a long list would
        // only keep the operator waiting.
        if (NamesChanged && !run.Cancelled())
            NamesChanged(failure != nullptr);
    }
    if (failure)
        std::rethrow_exception(failure);
}
