#pragma once
// A prize plan prepared in a spreadsheet: one prize per row under the header
// 奖项, 名额, 每轮, 奖品, 图片, 参与范围 (the groups separated by "、" or ";").
// The whole file is checked before anything is stored, and stored in one
// transaction: a plan comes in whole or not at all.

#include <QList>
#include <QString>
#include <QStringList>

struct TPlannedPrize {
    QString Title;      // 奖项
    int AllNum = 0;     // 名额
    int PerNum = 0;     // 每轮
    QString Item;       // 奖品
    QString Picture;    // 图片: a file name in the prize picture folder
    QStringList Groups; // 参与范围; empty: everyone
    bool operator==(const TPlannedPrize&) const = default;
};

// Reads and checks a plan (.xlsx: its first sheet; .csv). Raises
// EConvertError naming the first wrong row as the spreadsheet numbers it
// (the header is row 1), or the missing column; ESheetError when the file
// cannot be read.
QList<TPlannedPrize> ReadPrizePlan(const QString& Path);
// Adds Prizes after the prizes there are, in file order, with their
// ranges, in one transaction. Raises when a statement fails (nothing is
// stored then).
void AddPlannedPrizes(const QList<TPlannedPrize>& Prizes);
