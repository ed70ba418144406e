/*
 * Builds the name list and its exports as plain text tables. NameListSql is the one query that
 * both LoadNameTable and PeopleExportTable run, so the window and the exports list the same rows.
 * LoadNameTable also returns each row's id, which the other functions key on. WinnerDetails reads
 * the draw log into a map by participant id, and the winners exports join that map to their rows.
 * TableToTxtBytes turns any table into GBK text.
 */
#include "uNameTables.h"
#include "uDbHelper.h"
#include "uGbk.h"
#include "uPeople.h"

#include <QDateTime>

#include <QHash>

QString NameListSql(bool AIsLucky)
{
    QStringList lines{QStringLiteral(" select n.id, n.Title as NameTitle, n.PicName, p.Title PrizeTitle "),
                      QStringLiteral(" from tb_Name n "),
                      QStringLiteral(" left join tb_Prize p on n.PrizeID = p.id ")};
    // The winners view drops participants without a prize and sorts by prize id. The full view
    // sorts by participant id.
    if (AIsLucky)
        lines << QStringLiteral(" where n.PrizeID is not null ") << QStringLiteral(" order by p.id asc ");
    else
        lines << QStringLiteral(" order by n.id asc ");
    QString sql;
    for (const QString& line : std::as_const(lines))
        sql += line + QStringLiteral("\r\n");
    return sql;
}

TTextTable LoadNameTable(bool AIsLucky, QStringList* Ids)
{
    const TSQLiteTable table = OpenTable(NameListSql(AIsLucky));
    const int idCol = table.FieldIndex(QStringLiteral("id"));
    const int titleCol = table.FieldIndex(QStringLiteral("NameTitle"));
    const int prizeCol = table.FieldIndex(QStringLiteral("PrizeTitle"));
    TTextTable out;
    out.Captions = {QStringLiteral("序号"), QStringLiteral("抽奖显示内容(不能重复)"), QStringLiteral("中奖奖项")};
    const int rows = table.RowCount();
    out.Rows.reserve(rows);
    if (Ids) {
        Ids->clear();
        Ids->reserve(rows);
    }
    for (int i = 0; i < rows; ++i) {
        // The 序号 cell is the 1-based position in the result, not the database id: the third row
        // gets "3" whatever its id.
        out.Rows.append({QString::number(i + 1), table.Cell(i, titleCol), table.Cell(i, prizeCol)});
        if (Ids)
            Ids->append(table.Cell(i, idCol));
    }
    return out;
}

QByteArray TableToTxtBytes(const TTextTable& Table)
{
    QString text;
    // Every cell, the last one included, is followed by a TAB, so a row a, b, c becomes
    // "a\tb\tc\t\r\n".
    for (const QString& caption : Table.Captions) {
        text += caption;
        text += u'\t';
    }
    text += QStringLiteral("\r\n");
    for (const QStringList& row : Table.Rows) {
        for (const QString& cell : row) {
            text += cell;
            text += u'\t';
        }
        text += QStringLiteral("\r\n");
    }
    return EncodeGbk(text);
}

namespace {

struct TWinnerDetail {
    QString Item, Round, Time;
};

// Each winner's prize item, and the round and time of the latest stop since
// the last clear that recorded the winner for the prize held now (a redraw
// stop is named by its redraw). A winner no such stop recorded (set by hand
// or by another program) has neither.
QHash<QString, TWinnerDetail> WinnerDetails()
{
    TDbCommand command; // one connection for both queries
    // The open adds the draw log to any file it can write; a read-only file
    // from an older version may still lack it.
    const bool haveLog =
        OpenTable(SqlLines({QStringLiteral(" select count(*) from sqlite_master "),
                            QStringLiteral(" where type = 'table' and name in ('tb_DrawLog', 'tb_DrawLogWinner') ")}))
            .Cell(0, 0)
        == QStringLiteral("2");
    // This is the shared tail of both subqueries. It picks the newest stop that recorded this
    // participant for the prize they hold now, among log rows after the latest clear. With no
    // clear in the log, coalesce sets the bound to 0 and the whole log counts.
    const QString stopOf = QStringLiteral(
        "      from tb_DrawLogWinner w join tb_DrawLog l on l.id = w.LogID "
        "     where w.NameID = n.id and l.PrizeID = n.PrizeID and l.Event = 'stop' "
        "       and l.id > coalesce((select max(id) from tb_DrawLog where Event = 'clear'), 0) "
        "     order by l.id desc limit 1");
    // Without both log tables, the query still returns four columns, with an empty round and time,
    // so the loop below needs no second path. A redraw stop shows as "第N次补抽" built from its Redraw
    // number; any other stop shows its Round.
    const TSQLiteTable details = OpenTable(
        haveLog ? SqlLines({QStringLiteral(" select n.id, p.PrizeTitle, "),
                            QStringLiteral("   (select case when l.Redraw > 0 then '第' || l.Redraw || '次补抽' "),
                            QStringLiteral("           else l.Round end ") + stopOf + QStringLiteral("), "),
                            QStringLiteral("   (select l.Time ") + stopOf + QStringLiteral(") "),
                            QStringLiteral(" from tb_Name n "),
                            QStringLiteral(" join tb_Prize p on n.PrizeID = p.id ")})
                : SqlLines({QStringLiteral(" select n.id, p.PrizeTitle, '', '' "), QStringLiteral(" from tb_Name n "),
                            QStringLiteral(" join tb_Prize p on n.PrizeID = p.id ")}));
    QHash<QString, TWinnerDetail> byId;
    byId.reserve(details.RowCount());
    // The inner join on tb_Prize means only participants holding an existing prize get an entry.
    // Anyone else looks up to an empty detail.
    for (int r = 0; r < details.RowCount(); ++r)
        byId.insert(details.Cell(r, 0), TWinnerDetail{details.Cell(r, 1), details.Cell(r, 2), details.Cell(r, 3)});
    return byId;
}

// A draw log time ("2024-03-08T09:15:00+08:00") as a spreadsheet shows it.
QString ShownTime(const QString& LogTime)
{
    const QDateTime at = QDateTime::fromString(LogTime, Qt::ISODate);
    // A time that does not parse is shown as stored. A parsed time keeps the clock written in its
    // text: "2024-03-08T09:15:00+08:00" gives "2024-03-08 09:15:00".
    return at.isValid() ? at.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")) : LogTime;
}

} // namespace

TTextTable WithWinnerDetails(const TTextTable& Table, const QStringList& Ids)
{
    const QHash<QString, TWinnerDetail> byId = WinnerDetails();
    TTextTable out;
    out.Captions = Table.Captions;
    out.Captions << QStringLiteral("奖品") << QStringLiteral("轮次");
    out.Rows.reserve(Table.Rows.size());
    for (qsizetype i = 0; i < Table.Rows.size(); ++i) {
        // A row beyond Ids, or an id without an entry, gets two empty cells, because both value
        // calls fall back to defaults.
        const TWinnerDetail detail = byId.value(Ids.value(i));
        out.Rows.append(Table.Rows.at(i) + QStringList{detail.Item, detail.Round});
    }
    return out;
}

TTextTable PeopleExportTable(bool AIsLucky, const QStringList& Ids, const QStringList& Numbers)
{
    TDbCommand command; // one keyed open for every query
    struct TListed {
        QString Title, Prize;
    };
    QHash<QString, TListed> listed;
    {
        const TSQLiteTable table = OpenTable(NameListSql(AIsLucky));
        const int idCol = table.FieldIndex(QStringLiteral("id"));
        const int titleCol = table.FieldIndex(QStringLiteral("NameTitle"));
        const int prizeCol = table.FieldIndex(QStringLiteral("PrizeTitle"));
        listed.reserve(table.RowCount());
        for (int r = 0; r < table.RowCount(); ++r)
            listed.insert(table.Cell(r, idCol), TListed{table.Cell(r, titleCol), table.Cell(r, prizeCol)});
    }
    const QHash<qint64, TPerson> people = LoadPeople();
    const QStringList extras = ExtraFieldNames(people);
    const QHash<QString, TWinnerDetail> details = AIsLucky ? WinnerDetails() : QHash<QString, TWinnerDetail>();

    TTextTable out;
    out.Captions = QStringList{QStringLiteral("序号"), QStringLiteral("工号"), QStringLiteral("姓名"),
                               QStringLiteral("部门"), QStringLiteral("手机")}
        + extras + QStringList{QStringLiteral("抽奖显示内容(不能重复)")};
    if (AIsLucky)
        out.Captions << QStringLiteral("奖项") << QStringLiteral("奖品") << QStringLiteral("轮次")
                     << QStringLiteral("时间");
    else
        out.Captions << QStringLiteral("中奖奖项");
    out.Rows.reserve(Ids.size());
    for (qsizetype i = 0; i < Ids.size(); ++i) {
        const QString& id = Ids.at(i);
        const TListed row = listed.value(id);
        // An id without a person row gives a default TPerson. 工号, 部门 and 手机 then stay empty, and
        // 姓名 falls back to the list title.
        const TPerson person = people.value(id.toLongLong());
        QStringList cells{Numbers.value(i), person.EmpNo, person.Name.isEmpty() ? row.Title : person.Name,
                          person.Dept, person.Phone};
        for (const QString& field : extras)
            cells << person.ExtraValue(field);
        // row.Prize fills 中奖奖项 in the full export and 奖项 in the winners export, so each row
        // matches its captions.
        cells << row.Title << row.Prize;
        if (AIsLucky) {
            const TWinnerDetail detail = details.value(id);
            cells << detail.Item << detail.Round << ShownTime(detail.Time);
        }
        out.Rows.append(cells);
    }
    return out;
}

TTextTable PeopleExportTable(bool AIsLucky)
{
    // This command stays open across both calls, so LoadNameTable and the overload's queries can
    // share one connection.
    TDbCommand command;
    QStringList ids;
    const TTextTable listed = LoadNameTable(AIsLucky, &ids);
    QStringList numbers;
    numbers.reserve(listed.Rows.size());
    // Numbers are the 序号 cells of the loaded list, so the export numbers its rows as the window
    // does.
    for (const QStringList& row : listed.Rows)
        numbers << row.value(0);
    return PeopleExportTable(AIsLucky, ids, numbers);
}
