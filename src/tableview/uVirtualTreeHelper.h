#pragma once
// The table view of the list windows: a grid of text cells in which every
// row holds one TGridData, driven through TVirtualTreeAdapter, and the export
// of a grid to a TAB-separated text file.

#include "uDataAccess.h"
#include "uMsgHelper.h"
#include "uNameTables.h"

#include <QAbstractTableModel>
#include <QList>
#include <QString>
#include <QTableView>
#include <functional>
#include <memory>
#include <vector>

// One row of the table: 51 cell texts, entry c being the cell of column c.
// Only the entries that were set take memory, so 100,000 rows stay small.
struct TGridData {
    static constexpr int kCellCount = 51;

    class TValues {
    public:
        const QString& operator[](int index) const
        {
            static const QString empty;
            return index >= 0 && index < FCells.size() ? FCells.at(index) : empty;
        }
        QString& operator[](int index)
        {
            Q_ASSERT(index >= 0 && index < kCellCount);
            if (index >= FCells.size())
                FCells.resize(index + 1);
            return FCells[index];
        }
        static constexpr int size() { return kCellCount; }

    private:
        QList<QString> FCells;
    };

    TValues value;
};
using PGridData = TGridData*;

// The grid's data: columns, and rows in display order.
class TGridModel : public QAbstractTableModel {
    Q_OBJECT
public:
    struct TColumn {
        QString Caption;
        int Width = 0;
        bool Visible = true;
        // How a cell of the column is shown (a phone masked, say); the cell
        // keeps its text, which editing, sorting and exports use. None: as it is.
        std::function<QString(const QString&)> Display;
    };

    explicit TGridModel(QObject* parent = nullptr);
    ~TGridModel() override;

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role) override;

    const TColumn& Column(int index) const { return FColumns.at(index); }
    void AppendColumn(const QString& caption, int width, bool visible);
    void ClearColumns();
    // A new header text for a column; its width, visibility and the sort stay.
    void SetColumnCaption(int index, const QString& caption);
    // Shows or hides a column; its width and the sort stay.
    void SetColumnVisible(int index, bool visible);
    // How the cells of a column are shown (see TColumn::Display).
    void SetColumnDisplay(int index, std::function<QString(const QString&)> display);

    int RowCount() const { return int(FRows.size()); }
    TGridData* Row(int position) const;
    void AppendRows(int count);
    void ClearRows();
    void SetCellText(int column, int row, const QString& text);

    // Counted batch: no signal while open; the outermost end resets the views.
    void BeginBatch();
    // Ends one level; true when the outermost batch closed.
    bool EndBatch();
    bool InBatch() const { return FBatch > 0; }
    int BatchDepth() const { return FBatch; }
    // True when rows were added or removed since the outermost batch opened.
    bool RowsChangedInBatch() const { return FRowsChanged; }

    // Puts the rows in a new order: NewOrder[i] is the old position of the
    // row that goes to position i. Selection and focus follow their rows.
    void Reorder(const std::vector<int>& NewOrder);

    // A committed edit: row, column and the new text. The grid stores
    // nothing itself; the window's handler decides.
    std::function<void(int, int, const QString&)> OnNewText;

Q_SIGNALS:
    void ColumnsChanged();

private:
    // The position of a row's data, or -1 when it is no longer in the grid.
    int RowOf(const TGridData* data) const;

    std::vector<std::unique_ptr<TGridData>> FRows;
    // Counts the clears: row data seen before a clear is gone after it.
    quint64 FGeneration = 0;
    QList<TColumn> FColumns;
    int FBatch = 0;
    bool FRowsChanged = false;
};

// The grid control of the list windows.
class TGridView : public QTableView {
    Q_OBJECT
public:
    explicit TGridView(QWidget* parent = nullptr);

    TGridModel* GridModel() const { return FModel; }

    // May this cell be edited? (the window's may-edit event; all by default)
    std::function<bool(int row, int column)> OnEditing;
    // A changed text was committed for a cell (the window's new-text event).
    std::function<void(int row, int column, const QString& text)> OnNewText;
    // A header click: mouse button and column (-1 for none).
    std::function<void(Qt::MouseButton button, int column)> OnHeaderClick;

    int FocusedRow() const;
    int FocusedColumn() const;
    TGridData* FocusedData() const;
    bool IsRowSelected(int row) const;
    // Opens the in-place editor on a cell (when the window allows it).
    void EditCell(int row, int column);
    bool IsEditing() const { return state() == EditingState; }

    // The header's sort column (-1: none) and its one shared direction.
    int SortColumn() const { return FSortColumn; }
    Qt::SortOrder SortDirection() const { return FSortDirection; }
    void SetSort(int column, Qt::SortOrder direction);

protected:
    bool edit(const QModelIndex& index, EditTrigger trigger, QEvent* event) override;
    bool viewportEvent(QEvent* event) override;

private:
    void ApplyColumns();

    TGridModel* FModel;
    bool FColumnsFresh = false;
    int FSortColumn = -1;
    Qt::SortOrder FSortDirection = Qt::AscendingOrder;
};

// Turns a TGridView into a simple table for the list windows.
class TVirtualTreeAdapter : public TTableFillTarget {
public:
    TVirtualTreeAdapter(TGridView* AVirtualTree, bool AIsSort);
    ~TVirtualTreeAdapter() override;

    bool IsSort() const { return FIsSort; }
    void SetIsSort(bool value) { FIsSort = value; }
    int RowCount() const;

    void Clear() override;
    void BeginUpdate() override;
    void EndUpdate() override;
    void AddColumn(const QString& AText, int AWidth, bool AIsVisible);
    void AddRow(int Acount) override;
    void SetCell(int Acol, int ARow, const QString& value) override;
    void SelectLastNode();
    void SelectNodeByIndex(quint32 NodeIndex, bool Select);
    int GetNodeIndexByText(int Acol, const QString& Text, bool IsFuzzySearch) const;

    TGridView* Tree() const { return FVST; }
    // The row at a display position, or nullptr.
    TGridData* GetRowNode(int ARow) const;

    // The number test of sorting: digits and at most one inner point.
    static bool IsNumberText(const QString& s);
    // Compares two rows by one column: numbers by value (difference rounded
    // half to even), everything else ordinally with only a-z folded.
    static int DoCompareNodes(const TGridData& Node1, const TGridData& Node2, int Column);
    // A header click: sorts by the column, flipping the shared direction.
    void DoHeaderClick(Qt::MouseButton Button, int Column);

private:
    void HookTreeEvents();
    void InitTreeStyle();
    void SortNow();

    TGridView* FVST;
    bool FIsSort;
};

// Writes the visible columns of Tree, in index order, to a text file the
// operator names in the save dialog: a header line, then one line per row in
// display order; TAB after every value, CR LF after every line, code page 936.
// Raises EInOutError when the file cannot be written.
void ExportTreeToTxt(TGridView* Tree, const QString& FileName);
// The bytes ExportTreeToTxt writes for a grid.
QByteArray GridToTxtBytes(const TGridView* Tree);

// The visible columns of Tree, in index order, with the rows in display
// order, as a table. Keys, when given, receives each row's cell of
// KeyColumn (a hidden id, say).
TTextTable GridToTable(const TGridView* Tree, int KeyColumn = -1, QStringList* Keys = nullptr);
// The same with the columns given (in that order), shown or not.
TTextTable GridColumnsToTable(const TGridView* Tree, const QList<int>& Columns);

// The file types an export offers: the TXT export first (and by default),
// then a workbook and a CSV file.
inline const QString kExportFileTypes = QStringLiteral("txt文件(*.txt);;xlsx文件(*.xlsx);;csv文件(*.csv)");

// The export with a choice of file type: a name ending in .xlsx or .csv gets
// that file (SheetName names the workbook's sheet; SpreadsheetTable, when
// given, makes the table for them, otherwise the grid's visible columns);
// any other name gets exactly the bytes of ExportTreeToTxt. Same dialog,
// default extension and overwrite question as ExportTreeToTxt. Raises
// EInOutError when the file cannot be written.
// TxtColumns, when given, are the columns the TXT export writes (in index
// order) whatever the grid shows: a list window that shows more than its
// text export holds.
void ExportTreeToFile(TGridView* Tree, const QString& FileName, const QString& SheetName,
                      const std::function<TTextTable(const TGridView*)>& SpreadsheetTable = {},
                      const QList<int>& TxtColumns = {});
