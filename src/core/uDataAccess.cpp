/*
 * Runs the prize and participant statements against the database file, and lists picture folders.
 * LoadPrizeList reads the prize view into a TTableFillTarget. The operations that change records
 * return the TSqlResult of ExecSql, and the two participant deletions also drop stored person
 * details once the delete succeeds. Titles pass through ReplaceLoneSurrogates on every write and
 * lookup, so a lookup compares against the stored form.
 */
#include "uDataAccess.h"
#include "uDbHelper.h"
#include "uErrors.h"
#include "uFileUtil.h"
#include "uPeople.h"
#include "uTextUtil.h"

#include <QDir>
#include <QFileInfo>

void LoadPrizeList(TTableFillTarget& Adapter)
{
    const TSQLiteTable table = OpenTable(
        SqlLines({QStringLiteral(" select * "), QStringLiteral(" from vb_Prize_HadNum "),
                  QStringLiteral(" order by sort asc ")}));

    static const char* const kColumns[] = {"id", "Title", "AllNum", "PerNum", "HadNum", "PrizeTitle", "PicName", "Sort"};
    // Column positions are looked up once by name. A column the view lacks gets a negative index,
    // and its cells stay empty instead of failing.
    int index[8];
    for (int c = 0; c < 8; ++c)
        index[c] = table.FieldIndex(QLatin1String(kColumns[c]));

    // The adapter is cleared only after OpenTable has returned, so a query that raises leaves the
    // old rows on show.
    Adapter.Clear();
    Adapter.BeginUpdate();
    Adapter.AddRow(table.RowCount());
    for (int i = 0; i < table.RowCount(); ++i) {
        // Column 0 is the running number, counted from 1, so the eight fields fill columns 1 to 8.
        // With three rows the numbers are 1, 2 and 3.
        Adapter.SetCell(0, i, QString::number(i + 1));
        for (int c = 0; c < 8; ++c)
            Adapter.SetCell(c + 1, i, index[c] < 0 ? QString() : table.Cell(i, index[c]));
    }
    Adapter.EndUpdate();
}

TSqlResult DeletePrize(const QString& Id)
{
    return ExecSql(SqlLines({QStringLiteral(" delete from tb_Prize "), QStringLiteral(" where id =?")}), kDbFile,
                   {IdParam(Id)});
}

TSqlResult ClearPrizeWinners(const QString& PrizeId)
{
    return ExecSql(SqlLines({QStringLiteral(" update tb_Name "), QStringLiteral(" set PrizeID = null "),
                             QStringLiteral(" where PrizeID =?")}),
                   kDbFile, {IdParam(PrizeId)});
}

TSqlResult DeleteAllPrizes()
{
    return ExecSql(SqlLines({QStringLiteral(" delete from tb_Prize ")}));
}

// Titles are tested and stored as they can be stored (see ReplaceLoneSurrogates).
bool NameExists(const QString& Name)
{
    return RecordExists(QStringLiteral("tb_Name"), QStringLiteral("Title"), ReplaceLoneSurrogates(Name), true);
}

TSqlResult AddName(const QString& Title)
{
    return ExecSql(SqlLines({QStringLiteral(" insert into tb_Name(Title) "), QStringLiteral(" values(?)")}), kDbFile,
                   {ReplaceLoneSurrogates(Title)});
}

TSqlResult UpdateName(const QString& Id, const QString& Title)
{
    return ExecSql(SqlLines({QStringLiteral(" update tb_Name set "), QStringLiteral(" Title =?"),
                             QStringLiteral(" where id =?")}),
                   kDbFile, {ReplaceLoneSurrogates(Title), IdParam(Id)});
}

// What is known of the person goes with the participant.
TSqlResult DeleteName(const QString& Id)
{
    const TSqlResult deleted = ExecSql(SqlLines({QStringLiteral(" delete from tb_Name "), QStringLiteral(" where id =?")}),
                                 kDbFile, {IdParam(Id)});
    // Person details are forgotten only when the delete succeeded; a failed delete keeps both.
    if (deleted)
        ForgetPerson(Id);
    return deleted;
}

TSqlResult DeleteAllNames()
{
    const TSqlResult deleted = ExecSql(SqlLines({QStringLiteral(" delete from tb_Name ")}));
    if (deleted)
        ForgetAllPeople();
    return deleted;
}

QStringList ListFolderEntries(const QString& Folder)
{
    QDir dir(Folder);
    if (!dir.exists())
        return {};
    QStringList names;
    const QFileInfoList entries =
        dir.entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                          QDir::Name | QDir::IgnoreCase);
    for (const QFileInfo& fi : entries) {
        // Plain files only (a link counts as what it leads to): a folder is
        // no picture, a FIFO would hold whoever opens it, a device reads
        // without end.
        if (IsRegularFile(fi.filePath()))
            names << fi.fileName();
    }
    return names;
}
