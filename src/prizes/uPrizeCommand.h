#pragma once
// The write side of the prize commands: the statements of one command run on
// one keyed connection and in one transaction.

#include "uDbHelper.h"
#include "uErrorHandling.h"

// Runs Writes in one transaction on Command's connection, so a command that
// fails half-way leaves the database as it was. Writes returns the result of
// its statements (a failure without an error when it stops for a reason of
// its own). False when the database cannot be opened, a write failed or the
// changes could not be saved; a failure of the database is shown in the
// plain message box. Whatever Writes raises travels on, and the open
// transaction is rolled back when Command ends.
template <class F>
bool WriteInOneTransaction(TDbCommand& Command, F&& Writes)
{
    try {
        Command.Db().BeginTransaction();
    } catch (const std::exception& e) {
        ShowSqlFailure(TSqlResult::Failed(e));
        return false;
    }
    const TSqlResult written = Writes();
    if (!written) {
        ShowSqlFailure(written);
        Command.Db().Rollback();
        return false;
    }
    try {
        Command.Db().Commit();
    } catch (const std::exception& e) {
        ShowSqlFailure(TSqlResult::Failed(e));
        return false;
    }
    return true;
}
