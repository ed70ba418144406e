#pragma once
// The record operations on prize tiers and participants, and the folder
// listing the picture lists are filled from. The windows report the outcome
// in their own words; the statements live only here. The operations that
// change records never raise: they report a failure with the engine's error
// for the calling window to show.

#include "uDbHelper.h"

#include <QString>
#include <QStringList>

// What LoadPrizeList fills: the table adapter of a list window implements it.
class TTableFillTarget {
public:
    virtual ~TTableFillTarget() = default;
    virtual void Clear() = 0;
    virtual void BeginUpdate() = 0;
    virtual void EndUpdate() = 0;
    virtual void AddRow(int Acount) = 0;
    virtual void SetCell(int Acol, int ARow, const QString& value) = 0;
};

// Fills Adapter with every prize tier in ascending Sort order: column 0 the
// running number, then id, Title, AllNum, PerNum, HadNum, PrizeTitle, PicName,
// Sort. The query runs first, so a failure (which raises) leaves the view.
void LoadPrizeList(TTableFillTarget& Adapter);
TSqlResult DeletePrize(const QString& Id);
TSqlResult ClearPrizeWinners(const QString& PrizeId);
TSqlResult DeleteAllPrizes();
// True when a participant with this title exists, comparing with only the
// ASCII letters A-Z folded. Raises on an error.
bool NameExists(const QString& Name);
TSqlResult AddName(const QString& Title);
TSqlResult UpdateName(const QString& Id, const QString& Title);
TSqlResult DeleteName(const QString& Id);
TSqlResult DeleteAllNames();

// The names of the entries of Folder that a picture list shows: plain files
// and links to plain files (no folders, FIFOs or devices). Sorted by name,
// letter case ignored, as the desktop shows them. A missing or unreadable
// folder gives an empty list.
QStringList ListFolderEntries(const QString& Folder);
