/*
 * Keeps an in-memory set of lower-cased participant titles, so that checking whether a title
 * exists needs no query. Load fills the set from tb_Name and must run before Exists can answer for
 * the file. Added and Removed keep the set in step with later changes. AddNew adds a row through
 * AddName, and the set records the name only when that succeeds.
 */
#include "uTitleIndex.h"
#include "uDataAccess.h"
#include "uDbHelper.h"
#include "uErrors.h"
#include "uTextUtil.h"

void TTitleIndex::Load()
{
    // The engine's own Lower(), the one the existence query compares with;
    // a NULL title equals nothing there and is left out here.
    const TSQLiteTable table = OpenTable(
        SqlLines({QStringLiteral(" select Lower(Title) "), QStringLiteral(" from tb_Name "),
                  QStringLiteral(" where Title is not null ")}));
    FTitles.clear();
    FTitles.reserve(table.RowCount());
    for (int r = 0; r < table.RowCount(); ++r)
        FTitles.insert(table.Cell(r, 0));
}

bool TTitleIndex::Exists(const QString& Name) const
{
    // The name gets the same treatment a stored title gets (lone surrogate halves replaced, then
    // A-Z folded), so it can match the Lower(Title) text that Load read.
    return FTitles.contains(AsciiLower(ReplaceLoneSurrogates(Name)));
}

void TTitleIndex::Added(const QString& Name) { FTitles.insert(AsciiLower(ReplaceLoneSurrogates(Name))); }

void TTitleIndex::Removed(const QString& Name) { FTitles.remove(AsciiLower(ReplaceLoneSurrogates(Name))); }

bool TTitleIndex::AddNew(const QString& Name, const TDbCommand& Command,
                         const std::function<QString(const QString& Cause)>& LostText,
                         const std::function<void(const TSqlResult&)>& RowFailed)
{
    const TSqlResult added = AddName(Name);
    if (added) {
        Added(Name);
        return true;
    }
    // A failed row whose transaction the engine has already ended stops the whole batch with an
    // error instead of returning false. When a cause is known, the error carries it and RowFailed
    // is not called.
    if (Command.TransactionLost()) {
        const QString cause = added.Cause();
        if (!cause.isEmpty())
            throw ERaffleError(LostText(cause), added.Error());
        if (RowFailed)
            RowFailed(added);
        throw ERaffleError(LostText(QString()));
    }
    // Only this row failed, so the caller is told and can go on with the next name.
    if (RowFailed)
        RowFailed(added);
    return false;
}
