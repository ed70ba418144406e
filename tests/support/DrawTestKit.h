/*
 * Puts prizes and names straight into tb_Prize and tb_Name and reads back, sorted, the names a
 * prize was drawn for, so tests compare winners regardless of order.
 */
#pragma once
// What the draw's tests share: prizes and participants put straight into the
// test database, and the winners read back.

#include "TestSupport.h"
#include "uDbHelper.h"

#include <QStringList>

inline QString AddPrize(const QString& title, int all, int per, int sort, const QString& item = QString(),
                        const QString& pic = QString())
{
    ExecOrFail(QStringLiteral("insert into tb_Prize(Title, AllNum, PerNum, PrizeTitle, PicName, Sort)"
                              " values(?, ?, ?, ?, ?, ?)"),
               {title, all, per, item, pic, sort});
    // The new prize's id is taken as max(id), which holds while nothing else inserts prizes in
    // between.
    return QueryColumn(QStringLiteral("select max(id) from tb_Prize")).value(0);
}

inline void AddNames(const QStringList& names)
{
    // All names go in one transaction, committed after the loop.
    TDbCommand command(kDbFile, TDbCommand::Transaction);
    for (const QString& n : names)
        command.Db().ExecSQL(QStringLiteral("insert into tb_Name(Title) values(?)"), {n});
    command.Commit();
}

inline QStringList WinnersOf(const QString& prizeId)
{
    QStringList w = QueryColumn(QStringLiteral("select Title from tb_Name where PrizeID = ?"), {prizeId.toInt()});
    w.sort();
    return w;
}

inline QStringList Sorted(QStringList l)
{
    l.sort();
    return l;
}
