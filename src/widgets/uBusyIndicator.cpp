/*
 * Shows the busy window only after the work has run for kDelayMs. On first need, each Tick creates
 * a dialog with no cancel button, then lets pending events other than input run. The destructor
 * hides the dialog and defers its deletion.
 */
#include "uBusyIndicator.h"
#include "uUiHelper.h"

#include <QCoreApplication>
#include <QProgressDialog>

TBusyIndicator::TBusyIndicator(QWidget* Owner, const QString& Text) : FOwner(Owner), FText(Text)
{
    FSince.start();
}

TBusyIndicator::~TBusyIndicator()
{
    if (FDialog) {
        FDialog->hide();
        FDialog->deleteLater();
    }
}

void TBusyIndicator::Tick()
{
    if (FSince.elapsed() < kDelayMs)
        return;
    // Ticks within 30 ms of the last pass return at once, so frequent calls cost little.
    if (FLastPaint.isValid() && FLastPaint.elapsed() < 30)
        return;
    if (!FDialog) {
        // A range of 0 to 0 gives a bar that moves without a percentage; the dialog goes over the
        // owner's top-level window.
        FDialog = new QProgressDialog(FText, QString(), 0, 0, FOwner ? FOwner->window() : nullptr);
        FDialog->setWindowTitle(kProgramTitle);
        FDialog->setCancelButton(nullptr);
        FDialog->setMinimumDuration(0);
        FDialog->setWindowModality(Qt::ApplicationModal);
        KeepAboveOwner(FDialog);
        FDialog->show();
    }
    FLastPaint.start();
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}
