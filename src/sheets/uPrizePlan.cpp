/*
 * Turns a prize plan read from a sheet into checked prize records, then stores them. ReadPrizePlan
 * finds each wanted column by its header text in the sheet's first row and requires only the first
 * three. It walks the data rows, skipping rows that are blank in every column, and raises on the
 * first bad row. AddPlannedPrizes inserts the list in one transaction, giving each prize the next
 * Sort after the current largest and storing its groups under the new row's id.
 */
#include "uPrizePlan.h"
#include "uDbHelper.h"
#include "uErrors.h"
#include "uPeople.h"
#include "uPrizeRange.h"
#include "uSheetReader.h"

#include <optional>

namespace {

// A count of a plan: a whole number from 1 (full-width digits and blanks
// around it allowed; a spreadsheet's "3.0" is the number 3 too).
std::optional<int> Count(const QString& Cell)
{
    QString t = CleanField(Cell);
    // Only a trailing ".0" is dropped: "3.0" becomes "3" and counts 3, while "0.0" becomes "0" and
    // is refused by the check for 1 or more.
    if (t.endsWith(QStringLiteral(".0")))
        t.chop(2);
    const std::optional<int> n = CellWholeNumber(t);
    return n && *n >= 1 ? n : std::nullopt;
}

QString RowError(qsizetype Row, const QString& What)
{
    return QStringLiteral("第 %1 行：%2").arg(Row).arg(What);
}

} // namespace

QList<TPlannedPrize> ReadPrizePlan(const QString& Path)
{
    const TSheet sheet = TSheetFile(Path).Read(0);
    const QStringList columns = PrizePlanColumns();
    // For each wanted column, in order, its index in the sheet, or -1 when no header cell matches;
    // the first matching header wins.
    QList<int> at;
    for (const QString& wanted : columns) {
        int found = -1;
        for (int c = 0; c < sheet.ColumnCount && found < 0; ++c)
            if (CleanField(sheet.Cell(0, c)) == wanted)
                found = c;
        at << found;
    }
    for (int k = 0; k < 3; ++k)
        if (at.at(k) < 0)
            throw EConvertError(QStringLiteral("文件的标题行没有“%1”列（第一行应为：%2）")
                                    .arg(columns.at(k), columns.join(QStringLiteral("、"))));
    // Columns after the first three may be missing; their cells then read as empty text.
    auto cell = [&](qsizetype r, int k) { return at.at(k) < 0 ? QString() : sheet.Cell(r, at.at(k)); };
    QList<TPlannedPrize> plan;
    for (qsizetype r = 1; r < sheet.RowCount(); ++r) {
        bool blank = true;
        for (int k = 0; k < columns.size() && blank; ++k)
            blank = CleanField(cell(r, k)).isEmpty();
        if (blank)
            continue;
        // The header is sheet row 0 and spreadsheet row 1, so data row r=1 is reported as row 2.
        const qsizetype row = r + 1;
        TPlannedPrize p;
        p.Title = CleanField(cell(r, 0));
        if (p.Title.isEmpty())
            throw EConvertError(RowError(row, QStringLiteral("奖项名称不能为空。")));
        const std::optional<int> all = Count(cell(r, 1));
        if (!all)
            throw EConvertError(RowError(row, QStringLiteral("名额“%1”不是正整数。").arg(cell(r, 1))));
        const std::optional<int> per = Count(cell(r, 2));
        if (!per)
            throw EConvertError(RowError(row, QStringLiteral("每轮“%1”不是正整数。").arg(cell(r, 2))));
        // For example, 名额 5 with 每轮 10 is refused, while 10 with 5 passes.
        if (*all < *per)
            throw EConvertError(
                RowError(row, QStringLiteral("名额（%1）不能小于每轮抽取的人数（%2）。").arg(*all).arg(*per)));
        p.AllNum = *all;
        p.PerNum = *per;
        p.Item = CleanField(cell(r, 3));
        // The stage shows a picture of the prize picture folder, by name:
        // a path could point anywhere on the machine.
        p.Picture = CleanField(cell(r, 4));
        if (!p.Picture.isEmpty() && FileInFolder(GetExePath(kPrizePicFolder), p.Picture).isEmpty())
            throw EConvertError(
                RowError(row, QStringLiteral("图片“%1”应为【奖品图片】文件夹中的文件名。").arg(p.Picture)));
        p.Groups = SplitGroups(cell(r, 5));
        plan << p;
    }
    if (plan.isEmpty())
        throw EConvertError(QStringLiteral("文件中没有奖项。"));
    return plan;
}

void AddPlannedPrizes(const QList<TPlannedPrize>& Prizes)
{
    TDbCommand command(kDbFile, TDbCommand::Transaction);
    TSQLiteDatabase& db = command.Db();
    // After every prize there is: Sort counts up from the largest, which is
    // what moving up and down in the prize list relies on.
    qint64 sort = 0;
    // On an empty table coalesce gives 0, so the first prize gets Sort 1.
    db.ForEachRow(QStringLiteral("select coalesce(max(Sort), 0) from tb_Prize"), {},
                  [&](const TSQLiteRow& row) { sort = row.AsInt64(0); });
    for (const TPlannedPrize& p : Prizes) {
        // The pre-increment numbers the prizes on from the largest: with a largest Sort of 7,
        // three prizes get 8, 9 and 10.
        db.ExecSQL(QStringLiteral("insert into tb_Prize(Title, AllNum, PerNum, PrizeTitle, PicName, Sort)"
                                  " values(?, ?, ?, ?, ?, ?)"),
                   {p.Title, p.AllNum, p.PerNum, p.Item, p.Picture, ++sort});
        // The id is read right after this prize's insert, so its groups attach to it.
        StorePrizeGroups(db.LastInsertRowId(), p.Groups);
    }
    command.Commit();
}
