#pragma once
// The write boundaries of proof_driver: every write, sync, truncate, delete,
// link and rename of the files in the program's Data folder, counted while an
// operation runs (between its "begin" and its "done" line).
//
// The database engine's file writes are seen through a layer over its own
// file layer; the other files (the settings file) through the C library's
// calls, which this program defines over the library's own. Each event has
// a label such as "write journal", "sync db", "delete journal",
// "write file", "rename file"; events of one label that follow each other
// form a run, and the "done" line of every operation ends with
// " io=<label>*<count>,..." listing its runs in order (blanks in a label
// become '-').
//
// With PROOF_KILL="<operation> <occurrence> <run> <position>" in its
// environment the driver stops itself with SIGKILL just before event
// <position> of run <run> of that operation's <occurrence>-th time since the
// start (1-based), after saying "kill before <label> run=<r> at=<p>". When
// the run is shorter than that, the kill comes at the next event; when the
// operation ends first, right after its "done" line ("kill after
// <operation>").

#include <QString>

namespace Boundaries {

// Takes up PROOF_KILL and puts the counting layer under the database engine.
// DataFolder is the folder whose files count.
void Install(const QString& DataFolder);

// What Say does with a begin or done line; Write prints a line as it is.
void OperationBegins(const QString& Operation);
// The done line's io=... part; KillAfter is set when the driver must stop
// itself once the line is out.
QString OperationEnds(bool& KillAfter);
[[noreturn]] void KillNow(const QString& Why);

} // namespace Boundaries
