#pragma once
// The rules of a name import, without any window: each line's text is the
// line trimmed of blanks and control characters; an empty text is counted as
// empty, a text that exists already (only A-Z folded) as repeated, anything
// else is stored and counted as saved. The import window (pasted lines or a
// file's rows) and the command line's --import run this same code.

#include <QStringList>
#include <exception>
#include <functional>

class TDbCommand;
class TSqlResult;
class TTitleIndex;

struct TImportCounts {
    qint64 Saved = 0;
    qint64 Repeated = 0;
    qint64 Empty = 0;
    // Rows that changed a person already stored (an import by 工号).
    qint64 Updated = 0;
};

// The text of the failure when the engine gave up the whole transaction;
// Cause says why in the operator's words, when it is known.
QString ImportLostText(const QString& Cause = QString());

// Counts and stores Lines, in order, inside the caller's transaction on
// Command, with Titles loaded. Before a line is taken, Tick(index) is
// called (the window repaints its counters there; it may be empty). A line
// whose insert failed goes to RowFailed, which shows the failure.
void ImportTitleLines(const QStringList& Lines, TTitleIndex& Titles, const TDbCommand& Command,
                      TImportCounts& Counts, const std::function<void(qsizetype)>& Tick,
                      const std::function<void(const TSqlResult&)>& RowFailed);

// Runs Body, which writes many rows, as one transaction on Command (a
// TDbCommand made with TDbCommand::Transaction), then commits. What Body
// stored before it raised is committed too, so it stays stored as it would
// have row by row. When the changes cannot be committed (the engine rolled
// the transaction back, or the commit failed) nothing of the run is stored
// and NothingStored is set. Returns what Body or the commit raised, for the
// caller to pass on once it has shown its counters; a database failure whose
// cause the operator can act on comes back as LostText(cause), with the
// engine's words as its detail. The connection stays open for the caller's
// reload after the run.
// A Body that raises ERunCancelled was stopped by the operator: nothing is
// committed (the command rolls the run back when it ends), NothingStored is
// set and no failure is returned.
std::exception_ptr RunWriteCommand(TDbCommand& Command, const std::function<void()>& Body, bool& NothingStored,
                                   const std::function<QString(const QString& Cause)>& LostText);

// Raised inside a run the operator has cancelled.
struct ERunCancelled {};

// The whole import as one command without a window: one connection, one
// transaction. A line whose insert failed goes to RowFailed. Raises what the
// run raised; when nothing could be stored, Saved is 0.
TImportCounts RunNameImport(const QStringList& Lines, const std::function<void(const TSqlResult&)>& RowFailed);
// The frame of such a command: Body counts and stores with the titles
// loaded, inside the transaction; when nothing could be stored, Saved and
// Updated are 0. Raises what Body or the commit raised.
TImportCounts RunImportCommand(const std::function<void(TTitleIndex&, TDbCommand&, TImportCounts&)>& Body);
