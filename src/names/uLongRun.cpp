#include "uLongRun.h"
#include "uDbHelper.h"
#include "uTitleIndex.h"

#include <QCoreApplication>
#include <QProgressBar>
#include <QWidget>

TLongRun::TLongRun(bool& Running, const QList<QWidget*>& Disable, QProgressBar* Progress, qint64 Total)
    : FRunning(Running), FProgress(Progress), FTotal(Total)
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
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    FLast.start();
}

void RunTitleInsertion(bool& Running, QWidget* StartControl, QProgressBar* Progress, qint64 Total,
                       const std::function<void(TTitleIndex&, TLongRun&, TDbCommand&)>& Body,
                       const std::function<void(bool NothingStored)>& ShowCounts,
                       const std::function<void(bool Failed)>& NamesChanged,
                       const std::function<QString(const QString& Cause)>& LostText)
{
    std::exception_ptr failure;
    {
        TLongRun run(Running, {StartControl}, Progress, Total);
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
        if (NamesChanged)
            NamesChanged(failure != nullptr);
    }
    if (failure)
        std::rethrow_exception(failure);
}
