#pragma once
// What the stage's tests share: prizes and participants put straight into
// the test database, and a cue player that plays nothing and tells what it
// was asked.

#include "TestSupport.h"
#include "uDbHelper.h"
#include "uStageCues.h"

#include <QFileInfo>
#include <QStringList>

inline QString AddPrize(const QString& title, int all, int per, int sort, const QString& item = QString(),
                        const QString& pic = QString())
{
    ExecOrFail(QStringLiteral("insert into tb_Prize(Title, AllNum, PerNum, PrizeTitle, PicName, Sort)"
                              " values(?, ?, ?, ?, ?, ?)"),
               {title, all, per, item, pic, sort});
    return QueryColumn(QStringLiteral("select max(id) from tb_Prize")).value(0);
}

inline void AddNames(const QStringList& names)
{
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

class TFakeCuePlayer final : public ICuePlayer {
public:
    // "play:<file name>" and "stop", in order.
    QStringList Log;
    QStringList Files;
    void Play(const QString& File) override
    {
        Files << File;
        Log << QStringLiteral("play:") + QFileInfo(File).fileName();
    }
    void Stop() override { Log << QStringLiteral("stop"); }
    // The cue on play has reached its end.
    void End()
    {
        if (OnEnd)
            OnEnd();
    }
};
