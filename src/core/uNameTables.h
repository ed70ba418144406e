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

// The spreadsheet exports of the people (.xlsx and .csv): the columns "序号",
// "工号", "姓名", "部门", "手机", the extra fields kept by imports, and
// "抽奖显示内容(不能重复)"; then "中奖奖项" for all participants, or "奖项",
// "奖品", "轮次" and "时间" for the winners (the round and the time of the
// stop that recorded the winner, from the draw log, as WithWinnerDetails
// finds them; the time as "yyyy-MM-dd HH:mm:ss" in the clock of the stop).
// 姓名 is the name the import read, or the title when none is known. Rows:
// the participants of Ids (tb_Name.id) in that order, numbered by Numbers.
// Raises when a query fails.
TTextTable PeopleExportTable(bool AIsLucky, const QStringList& Ids, const QStringList& Numbers);
// The same for the whole list as the name list loads it (all or winners).
TTextTable PeopleExportTable(bool AIsLucky);
