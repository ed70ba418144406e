#pragma once
// What the participant window tests share: a program folder with an empty
// database, the three windows registered as at start-up, rows put straight
// into the database, and the reference rule the bulk runs must match.

#include "TestSupport.h"
#include "uDataAccess.h"
#include "uDbHelper.h"
#include "uTextUtil.h"
#include "uVirtualTreeHelper.h"
#include "ufrmCreateNum.h"
#include "ufrmName.h"
#include "ufrmNameImport.h"
#include "uStartUp.h"

#include <QCoreApplication>
#include <QTest>
#include <memory>

namespace NamesKit {

// A fresh program folder and the three participant windows, wired as the
// program wires them at start-up.
struct TKit {
    TTempProgramFolder Folder;
    TTestSinks Sinks;
    TfrmName Names;
    TfrmNameImport Import;
    TfrmCreateNum Generator;

    TKit() { ConnectWindows({.NameImport = &Import, .Names = &Names, .CreateNum = &Generator}); }
};

inline QString AddPrize(const QString& title, int sort)
{
    TDbCommand command; // one keyed open for both statements
    ExecOrFail(QStringLiteral("insert into tb_Prize(Title, AllNum, PerNum, Sort) values(?, 10, 1, ?)"),
               {title, sort});
    return QueryColumn(QStringLiteral("select max(id) from tb_Prize")).value(0);
}

// A participant; Prize is stored as given (a null QVariant leaves them undrawn).
inline QString AddParticipant(const QVariant& title, const QVariant& prize = QVariant())
{
    TDbCommand command;
    ExecOrFail(QStringLiteral("insert into tb_Name(Title, PrizeID) values(?, ?)"), {title, prize});
    return QueryColumn(QStringLiteral("select max(id) from tb_Name")).value(0);
}

inline void AddParticipants(const QStringList& titles)
{
    TDbCommand command;
    for (const QString& t : titles)
        AddParticipant(t);
}

// Every participant's title, in the order they were stored.
inline QStringList StoredTitles()
{
    return QueryColumn(QStringLiteral("select ifnull(Title, '<null>') from tb_Name order by id"));
}

// The texts of one grid column, top to bottom.
inline QStringList GridColumn(const TfrmName& names, int column)
{
    QStringList out;
    for (int r = 0; r < names.Adapter()->RowCount(); ++r)
        out << names.Adapter()->GetRowNode(r)->value[column];
    return out;
}

// Lets deferred handlers (the in-place edit's commit) run.
inline void Settle()
{
    for (int i = 0; i < 5; ++i) {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
        QTest::qWait(1);
    }
}

// The counts of a bulk run.
struct TCounts {
    qint64 Saved = 0, Repeated = 0, Skipped = 0;
    bool operator==(const TCounts&) const = default;
};

inline char* toString(const TCounts& c)
{
    return QTest::toString(QStringLiteral("saved %1, repeated %2, skipped %3").arg(c.Saved).arg(c.Repeated).arg(c.Skipped));
}

// The row-by-row rule of the import: every line on its own, one existence
// query and one insert, each statement committed on its own.
inline TCounts ImportRowByRow(const QStringList& lines)
{
    TDbCommand command; // the file opened once; no transaction
    TCounts c;
    for (const QString& line : lines) {
        const QString text = TrimControl(line);
        if (text.isEmpty())
            ++c.Skipped;
        else if (NameExists(text))
            ++c.Repeated;
        else if (AddName(text))
            ++c.Saved;
    }
    return c;
}

} // namespace NamesKit

Q_DECLARE_METATYPE(NamesKit::TCounts)
