#pragma once
// The participant lists as tables of text, without a grid: what the name
// list window shows (all participants or the winners) and the exports made
// of it, so the command line writes the very bytes the window writes.

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

// A table for an export: the captions of its columns and its rows of cells.
struct TTextTable {
    QStringList Captions;
    QList<QStringList> Rows;
};

// The name list window's query: all participants by id, or the winners by
// prize (columns id, NameTitle, PicName, PrizeTitle).
QString NameListSql(bool AIsLucky);

// The name list as the window shows it before any header sort: the columns
// "序号", "抽奖显示内容(不能重复)" and "中奖奖项". Ids, when given, receives
// each row's participant id. Raises when the query fails.
TTextTable LoadNameTable(bool AIsLucky, QStringList* Ids = nullptr);

// The TXT export's bytes: a header line with the captions, then one line per
// row; TAB after every value, CR LF after every line, code page 936.
QByteArray TableToTxtBytes(const TTextTable& Table);

// The winners table of a spreadsheet export: Table (rows of the winners
// view, Ids their participant ids) with the columns "奖品" (the prize's item
// text) and "轮次" (the round the winner was drawn in, from the draw log:
// "1", "2", ..., or "第N次补抽" for a redraw) added. A winner the log does not
// show drawn for that prize since the last clear (set by hand, or by
// another program) has an empty round. Raises when the query fails.
TTextTable WithWinnerDetails(const TTextTable& Table, const QStringList& Ids);
