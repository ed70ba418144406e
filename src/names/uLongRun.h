#pragma once
// A long command of a setup window (an import, a generation run). While it
// runs the window repaints about sixty times a second, so its counters and
// progress bar move, but keys and clicks wait until the command has ended:
// a click arriving meanwhile never runs inside the command (and so never
// inside its database transaction). The controls that would start the
// command again are disabled for the run, so a second click on them is not
// saved up as a second run; the one that had the focus gets it back at the
// end, so the next Enter runs it again rather than its neighbour.

#include "uNameImport.h"

#include <QElapsedTimer>
#include <QList>
#include <QPointer>
#include <exception>
#include <functional>
#include <memory>

class QAbstractButton;
class QProgressBar;
class QWidget;
class TDbCommand;
class TTitleIndex;

class TLongRunGate;

class TLongRun {
public:
    // Running is the window's own flag, set for the lifetime of the run.
    // With a Cancel button, a click on it (or Esc in its window) cancels the
    // run at once: it is the one input taken while the run goes on.
    TLongRun(bool& Running, const QList<QWidget*>& Disable, QProgressBar* Progress, qint64 Total,
             QAbstractButton* Cancel = nullptr);
    ~TLongRun();
    TLongRun(const TLongRun&) = delete;
    TLongRun& operator=(const TLongRun&) = delete;

    // True when the window is due to repaint: at the first item, then
    // every 16 ms. The caller updates its counters, then calls Pump.
    bool Due() const { return !FLast.isValid() || FLast.elapsed() >= 16; }
    // Shows Done of Total on the progress bar and lets the window paint.
    void Pump(qint64 Done);
    // True once the operator has cancelled the run (checked after Pump).
    bool Cancelled() const;

private:
    std::unique_ptr<TLongRunGate> FGate;
    bool& FRunning;
    QList<QPointer<QWidget>> FDisabled;
    // The control that had the focus when it was disabled for the run, and
    // where the focus went meanwhile: the control gets it back at the end,
    // unless the operator has put it somewhere else.
    QPointer<QWidget> FFocusOwner;
    QPointer<QWidget> FFocusStandIn;
    QPointer<QProgressBar> FProgress;
    qint64 FTotal;
    QElapsedTimer FLast;
};

// RunWriteCommand, the one-transaction run of a write command, lives with
// the import rules in the core (uNameImport.h).

// An insertion of many participants (an import, a generation run) as one
// command: the start control disabled and the progress shown while it runs,
// one transaction, the existing titles loaded once. Body tests and stores
// the titles, counting as it goes; Progress.Due()/Pump() keep the window
// painting. Afterwards ShowCounts(NothingStored) shows the final counts
// (NothingStored: the changes could not be committed), NamesChanged(Failed)
// tells whoever shows the participants, and what Body or the commit raised
// is raised again.
// LostText(Cause) is what the run says when the database failed for a cause
// the operator can act on (see RunWriteCommand).
// With a Cancel button the operator can stop the run: Body then raises
// ERunCancelled (after TLongRun::Cancelled), nothing of the run is stored
// and NamesChanged is not called (the participants are unchanged).
void RunTitleInsertion(bool& Running, QWidget* StartControl, QProgressBar* Progress, qint64 Total,
                       const std::function<void(TTitleIndex&, TLongRun&, TDbCommand&)>& Body,
                       const std::function<void(bool NothingStored)>& ShowCounts,
                       const std::function<void(bool Failed)>& NamesChanged,
                       const std::function<QString(const QString& Cause)>& LostText,
                       QAbstractButton* Cancel = nullptr);
