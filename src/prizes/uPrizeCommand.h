#pragma once
// The write side of the prize commands: the statements of one command run on
// one keyed connection and in one transaction.

#include "uDbHelper.h"
#include "uErrors.h"
#include "uMsgHelper.h"

// Runs Writes in one transaction on Command's connection, so a command that
// fails half-way leaves the database as it was. False when the database
// cannot be opened, a write failed (it has shown its own message) or the
// changes could not be saved. Whatever Writes raises travels on, and the
// open transaction is rolled back when Command ends.
template <class F>
bool WriteInOneTransaction(TDbCommand& Command, F&& Writes)
{
    try {
        Command.Db().BeginTransaction();
    } catch (const ERaffleError& e) {
        ShowMessage(e.Message());
        return false;
    }
    if (!Writes()) {
        Command.Db().Rollback();
        return false;
    }
    try {
        Command.Db().Commit();
    } catch (const ERaffleError& e) {
        ShowMessage(e.Message());
        return false;
    }
    return true;
}
