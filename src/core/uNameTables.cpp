#include "uNameTables.h"
#include "uDbHelper.h"
#include "uGbk.h"

#include <QHash>

QString NameListSql(bool AIsLucky)
{
    QStringList lines{QStringLiteral(" select n.id, n.Title as NameTitle, n.PicName, p.Title PrizeTitle "),
                      QStringLiteral(" from tb_Name n "),
                      QStringLiteral(" left join tb_Prize p on n.PrizeID = p.id ")};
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
        out.Rows.append({QString::number(i + 1), table.Cell(i, titleCol), table.Cell(i, prizeCol)});
        if (Ids)
            Ids->append(table.Cell(i, idCol));
    }
    return out;
}

QByteArray TableToTxtBytes(const TTextTable& Table)
{
    QString text;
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

TTextTable WithWinnerDetails(const TTextTable& Table, const QStringList& Ids)
{
    struct TDetail {
        QString Item, Round;
    };
    TDbCommand command; // one connection for both queries
    // The open adds the draw log to any file it can write; a read-only file
    // from an older version may still lack it.
    const bool haveLog =
        OpenTable(SqlLines({QStringLiteral(" select count(*) from sqlite_master "),
                            QStringLiteral(" where type = 'table' and name in ('tb_DrawLog', 'tb_DrawLogWinner') ")}))
            .Cell(0, 0)
        == QStringLiteral("2");
    // A winner's round is that of the latest stop since the last clear that
    // recorded the winner for the prize held now; a redraw stop is named by
    // its redraw. A winner no such stop recorded (set by hand or by another
    // program) has none.
    const TSQLiteTable details = OpenTable(
        haveLog ? SqlLines({QStringLiteral(" select n.id, p.PrizeTitle, "),
                            QStringLiteral("   (select case when l.Redraw > 0 then '第' || l.Redraw || '次补抽' "),
                            QStringLiteral("           else l.Round end "),
                            QStringLiteral("      from tb_DrawLogWinner w join tb_DrawLog l on l.id = w.LogID "),
                            QStringLiteral("     where w.NameID = n.id and l.PrizeID = n.PrizeID and l.Event = 'stop' "),
                            QStringLiteral("       and l.id > coalesce((select max(id) from tb_DrawLog "),
                            QStringLiteral("                             where Event = 'clear'), 0) "),
                            QStringLiteral("     order by l.id desc limit 1) "),
                            QStringLiteral(" from tb_Name n "),
                            QStringLiteral(" join tb_Prize p on n.PrizeID = p.id ")})
                : SqlLines({QStringLiteral(" select n.id, p.PrizeTitle, '' "), QStringLiteral(" from tb_Name n "),
                            QStringLiteral(" join tb_Prize p on n.PrizeID = p.id ")}));
    QHash<QString, TDetail> byId;
    byId.reserve(details.RowCount());
    for (int r = 0; r < details.RowCount(); ++r)
        byId.insert(details.Cell(r, 0), TDetail{details.Cell(r, 1), details.Cell(r, 2)});

    TTextTable out;
    out.Captions = Table.Captions;
    out.Captions << QStringLiteral("奖品") << QStringLiteral("轮次");
    out.Rows.reserve(Table.Rows.size());
    for (qsizetype i = 0; i < Table.Rows.size(); ++i) {
        const TDetail detail = byId.value(Ids.value(i));
        out.Rows.append(Table.Rows.at(i) + QStringList{detail.Item, detail.Round});
    }
    return out;
}
