/*
 * A table of text cells and the code around it: a model holding rows and column descriptions, a
 * view that shows it, an adapter that styles the view and sorts its rows, and helpers that export
 * the rows to files. Callers fill the model through the adapter. BeginUpdate and EndUpdate wrap
 * bulk changes in one model reset, and closing the outermost batch re-sorts when rows came or
 * went. A header click goes from the view to DoHeaderClick, then to SetSort and SortNow, and ends
 * in the model's Reorder. A finished edit is not stored by the model: it is passed, deferred,
 * through the model's OnNewText to the view's OnNewText. FGeneration, bumped by ClearRows, drops
 * edits that finish after a clear.
 */
#include "uVirtualTreeHelper.h"
#include "uErrors.h"
#include "uFileUtil.h"
#include "uGbk.h"
#include "uSheetWriter.h"
#include "uTextUtil.h"
#include "uUiHelper.h"

#include <QFileInfo>
#include <QHeaderView>
#include <QHelpEvent>
#include <QStyleOptionHeader>
#include <QPointer>
#include <QStyledItemDelegate>
#include <QTimer>
#include <QToolTip>
#include <climits>
#include <cmath>

// ================================================================== model

TGridModel::TGridModel(QObject* parent) : QAbstractTableModel(parent) {}
TGridModel::~TGridModel() = default;

// A flat table: any valid parent has no rows and no columns beneath it.
int TGridModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : int(FRows.size()); }
int TGridModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : int(FColumns.size()); }

// The edit role returns the raw cell text. Only the display role goes through the column's Display
// function, so an editor opens on the stored text, not the formatted one.
QVariant TGridModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= int(FRows.size()))
        return {};
    if (role == Qt::DisplayRole || role == Qt::EditRole) {
        const QString& text = FRows[size_t(index.row())]->value[index.column()];
        if (role == Qt::DisplayRole && index.column() < FColumns.size() && FColumns.at(index.column()).Display)
            return FColumns.at(index.column()).Display(text);
        return text;
    }
    return {};
}

// Only horizontal captions are given; the vertical header gets nothing.
QVariant TGridModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 && section < FColumns.size())
        return FColumns.at(section).Caption;
    return {};
}

// Every valid cell reports itself editable. Whether an editor really opens is decided in
// TGridView::edit through OnEditing.
Qt::ItemFlags TGridModel::flags(const QModelIndex& index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsEditable;
}

// Always returns false and never stores the text itself. The cell changes only if the OnNewText
// handler writes it back. When the text is unchanged, or there is no handler, nothing is
// scheduled.
bool TGridModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    if (role != Qt::EditRole || !index.isValid() || index.row() >= int(FRows.size()))
        return false;
    const QString text = value.toString();
    if (text == FRows[size_t(index.row())]->value[index.column()] || !OnNewText)
        return false;
    // Hand the text over once the editor has closed: the handler may reload
    // the whole table, which must not happen under the editor's feet. The
    // row is followed by its data, not its position, which a sort in the
    // meantime would give to another participant.
    const TGridData* data = FRows[size_t(index.row())].get();
    // ClearRows increments FGeneration, so an edit that completes after a clear finds a different
    // generation and is dropped.
    const quint64 generation = FGeneration;
    const int column = index.column();
    QPointer<TGridModel> self(this);
    QTimer::singleShot(0, this, [self, data, generation, column, text] {
        if (!self || !self->OnNewText || self->FGeneration != generation)
            return;
        // The row is found again by identity. For example, if row 3 is edited and a sort then
        // moves its data to row 0, the handler receives row 0.
        const int row = self->RowOf(data);
        if (row >= 0)
            RunGuarded([&] { self->OnNewText(row, column, text); });
    });
    return false;
}

// A linear scan comparing pointers. It returns -1 when the data is no longer held by the model.
int TGridModel::RowOf(const TGridData* data) const
{
    for (size_t i = 0; i < FRows.size(); ++i)
        if (FRows[i].get() == data)
            return int(i);
    return -1;
}

// Outside a batch the insertion is signalled; inside one, the batch's closing reset covers it.
// ColumnsChanged is emitted in both cases, so the view knows the widths are fresh.
void TGridModel::AppendColumn(const QString& caption, int width, bool visible)
{
    const int at = int(FColumns.size());
    if (!InBatch())
        beginInsertColumns(QModelIndex(), at, at);
    FColumns.append({caption, width, visible, {}});
    if (!InBatch())
        endInsertColumns();
    Q_EMIT ColumnsChanged();
}

// Does nothing for an out-of-range index or an unchanged caption.
void TGridModel::SetColumnCaption(int index, const QString& caption)
{
    if (index < 0 || index >= FColumns.size() || FColumns.at(index).Caption == caption)
        return;
    FColumns[index].Caption = caption;
    if (!InBatch())
        Q_EMIT headerDataChanged(Qt::Horizontal, index, index);
}

// Only stores the flag and emits nothing. The view applies it at its next ApplyColumns, which
// follows a model reset or ColumnsChanged.
void TGridModel::SetColumnVisible(int index, bool visible)
{
    if (index < 0 || index >= FColumns.size())
        return;
    FColumns[index].Visible = visible;
}

// A new Display function changes how the whole column looks, so every row of that column is
// reported changed.
void TGridModel::SetColumnDisplay(int index, std::function<QString(const QString&)> display)
{
    if (index < 0 || index >= FColumns.size())
        return;
    FColumns[index].Display = std::move(display);
    if (!InBatch() && !FRows.empty())
        Q_EMIT dataChanged(this->index(0, index), this->index(int(FRows.size()) - 1, index));
}

void TGridModel::ClearColumns()
{
    if (FColumns.isEmpty())
        return;
    if (!InBatch())
        beginRemoveColumns(QModelIndex(), 0, int(FColumns.size()) - 1);
    FColumns.clear();
    if (!InBatch())
        endRemoveColumns();
    Q_EMIT ColumnsChanged();
}

// Returns null for any position out of range, including the -1 that FocusedRow gives when there is
// no current cell.
TGridData* TGridModel::Row(int position) const
{
    return position >= 0 && position < int(FRows.size()) ? FRows[size_t(position)].get() : nullptr;
}

// FRowsChanged lets EndUpdate know that the batch needs a re-sort.
void TGridModel::AppendRows(int count)
{
    if (count <= 0)
        return;
    const int at = int(FRows.size());
    if (!InBatch())
        beginInsertRows(QModelIndex(), at, at + count - 1);
    FRows.reserve(FRows.size() + size_t(count));
    for (int i = 0; i < count; ++i)
        FRows.push_back(std::make_unique<TGridData>());
    FRowsChanged = true;
    if (!InBatch())
        endInsertRows();
}

// The rows are destroyed, so any TGridData pointer taken earlier from Row dangles afterwards.
void TGridModel::ClearRows()
{
    if (!InBatch())
        beginResetModel();
    FRows.clear();
    ++FGeneration;
    FRowsChanged = true;
    if (!InBatch())
        endResetModel();
}

// The column is checked against kCellCount, not the column list, so a cell can hold text that no
// column shows. Such a cell emits no dataChanged.
void TGridModel::SetCellText(int column, int row, const QString& text)
{
    TGridData* data = Row(row);
    if (!data || column < 0 || column >= TGridData::kCellCount)
        return;
    data->value[column] = text;
    if (!InBatch() && column < FColumns.size()) {
        const QModelIndex at = index(row, column);
        Q_EMIT dataChanged(at, at);
    }
}

// Batches nest through a counter. For example, two BeginBatch calls give FBatch 2 but only one
// beginResetModel, and FRowsChanged is cleared only by the outermost call.
void TGridModel::BeginBatch()
{
    if (FBatch++ == 0) {
        FRowsChanged = false;
        beginResetModel();
    }
}

// Returns true only when the outermost batch closes and its reset ends. An extra, unbalanced call
// returns false and changes nothing.
bool TGridModel::EndBatch()
{
    if (FBatch == 0)
        return false;
    if (--FBatch > 0)
        return false;
    endResetModel();
    return true;
}

// NewOrder[i] is the old position of the row that moves to position i, and it must be a
// permutation. For example, {2,0,1} gives newPosOf {1,2,0}, and newPosOf is used to move
// persistent indexes such as the selection and the current cell with their rows. Inside a batch no
// layout signals are sent, since the closing reset replaces them.
void TGridModel::Reorder(const std::vector<int>& NewOrder)
{
    Q_ASSERT(NewOrder.size() == FRows.size());
    const bool signal = !InBatch();
    if (signal)
        Q_EMIT layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);

    std::vector<std::unique_ptr<TGridData>> rows(FRows.size());
    std::vector<int> newPosOf(FRows.size());
    for (size_t i = 0; i < NewOrder.size(); ++i) {
        rows[i] = std::move(FRows[size_t(NewOrder[i])]);
        newPosOf[size_t(NewOrder[i])] = int(i);
    }
    FRows.swap(rows);

    if (signal) {
        const QModelIndexList from = persistentIndexList();
        QModelIndexList to;
        to.reserve(from.size());
        for (const QModelIndex& idx : from)
            to.append(index(newPosOf[size_t(idx.row())], idx.column()));
        changePersistentIndexList(from, to);
        Q_EMIT layoutChanged({}, QAbstractItemModel::VerticalSortHint);
    }
}

// ================================================================== view

namespace {

// Draws cells without the focus rectangle.
class TNoFocusDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    // Clears only the focus flag; everything else comes from the standard delegate.
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override
    {
        QStyledItemDelegate::initStyleOption(option, index);
        option->state &= ~QStyle::State_HasFocus;
    }
};

// The header of the grid. The toolkit shows an ascending sort with the
// arrow it calls "down" (and the style then draws it pointing up for a
// descending sort); here the arrow points the way the rows run: ▲ for
// ascending, ▼ for descending.
class TGridHeader : public QHeaderView {
public:
    using QHeaderView::QHeaderView;

protected:
    // Swaps only the arrow's direction; whether an indicator is shown is left as the base class
    // decided.
    void initStyleOptionForIndex(QStyleOptionHeader* option, int logicalIndex) const override
    {
        QHeaderView::initStyleOptionForIndex(option, logicalIndex);
        if (option->sortIndicator != QStyleOptionHeader::None)
            option->sortIndicator = sortIndicatorOrder() == Qt::AscendingOrder ? QStyleOptionHeader::SortUp
                                                                                : QStyleOptionHeader::SortDown;
    }
};

} // namespace

// The model is created with the view as its parent. Column changes are applied at once outside a
// batch, and otherwise at the modelReset that ends the batch. The model's edit callback forwards
// to the view's OnNewText, so that handler can be set or replaced after construction.
TGridView::TGridView(QWidget* parent) : QTableView(parent), FModel(new TGridModel(this))
{
    setHorizontalHeader(new TGridHeader(Qt::Horizontal, this));
    setModel(FModel);
    setItemDelegate(new TNoFocusDelegate(this));
    connect(FModel, &TGridModel::ColumnsChanged, this, [this] {
        FColumnsFresh = true;
        if (!FModel->InBatch())
            ApplyColumns();
    });
    connect(FModel, &QAbstractItemModel::modelReset, this, &TGridView::ApplyColumns);
    FModel->OnNewText = [this](int row, int column, const QString& text) {
        if (OnNewText)
            OnNewText(row, column, text);
    };
    connect(horizontalHeader(), &QHeaderView::sectionClicked, this, [this](int section) {
        if (OnHeaderClick)
            OnHeaderClick(Qt::LeftButton, section);
    });
}

// The hidden state is reapplied every time. Section widths are reset only when FColumnsFresh is
// set, which happens on ColumnsChanged.
void TGridView::ApplyColumns()
{
    QHeaderView* header = horizontalHeader();
    for (int c = 0; c < FModel->columnCount(); ++c) {
        const auto& col = FModel->Column(c);
        setColumnHidden(c, !col.Visible);
    }
    if (FColumnsFresh) {
        // Fresh columns take their designed widths; a reload keeps what
        // the operator dragged them to.
        FColumnsFresh = false;
        for (int c = 0; c < FModel->columnCount(); ++c)
            header->resizeSection(c, FModel->Column(c).Width);
    }
}

// -1 when there is no current cell.
int TGridView::FocusedRow() const
{
    const QModelIndex current = currentIndex();
    return current.isValid() ? current.row() : -1;
}

int TGridView::FocusedColumn() const
{
    const QModelIndex current = currentIndex();
    return current.isValid() ? current.column() : -1;
}

// Null when there is no current row.
TGridData* TGridView::FocusedData() const { return FModel->Row(FocusedRow()); }

bool TGridView::IsRowSelected(int row) const
{
    return row >= 0 && row < FModel->RowCount() && selectionModel()->isRowSelected(row, QModelIndex());
}

// AllEditTriggers opens the editor whatever the view's edit triggers are, but it still passes
// through the OnEditing veto in edit().
void TGridView::EditCell(int row, int column)
{
    const QModelIndex at = FModel->index(row, column);
    if (at.isValid())
        edit(at, AllEditTriggers, nullptr);
}

// Only records the sort and updates the indicator: a negative column hides it. The rows are
// reordered by SortNow.
void TGridView::SetSort(int column, Qt::SortOrder direction)
{
    FSortColumn = column;
    FSortDirection = direction;
    horizontalHeader()->setSortIndicatorShown(column >= 0);
    horizontalHeader()->setSortIndicator(column, direction);
}

// The view calls edit for events that may or may not open an editor. OnEditing is asked only when
// the trigger would open one. A false answer means no editor opens.
bool TGridView::edit(const QModelIndex& index, EditTrigger trigger, QEvent* event)
{
    const bool opening = trigger == AllEditTriggers || (editTriggers() & trigger);
    if (opening && index.isValid() && OnEditing && !OnEditing(index.row(), index.column()))
        return false;
    return QTableView::edit(index, trigger, event);
}

// The cell's text width plus 8 pixels is compared with the cell's width. When the text fits, any
// shown tooltip is hidden and the event is still consumed, so no other tooltip appears.
bool TGridView::viewportEvent(QEvent* event)
{
    if (event->type() == QEvent::ToolTip) {
        // A cell whose text is cut off shows its whole text as a tooltip.
        auto* help = static_cast<QHelpEvent*>(event);
        const QModelIndex at = indexAt(help->pos());
        if (at.isValid()) {
            const QString text = at.data().toString();
            const QRect rect = visualRect(at);
            if (fontMetrics().horizontalAdvance(text) + 8 > rect.width()) {
                QToolTip::showText(help->globalPos(), text, viewport(), rect);
                return true;
            }
        }
        QToolTip::hideText();
        event->ignore();
        return true;
    }
    return QTableView::viewportEvent(event);
}

// ================================================================== adapter

TVirtualTreeAdapter::TVirtualTreeAdapter(TGridView* AVirtualTree, bool AIsSort)
    : FVST(AVirtualTree), FIsSort(AIsSort)
{
    // The view is dereferenced here and in InitTreeStyle, so it must not be null.
    HookTreeEvents();
    InitTreeStyle();
}

// The view's header-click callback captures this adapter, so it is cleared before the adapter is
// gone.
TVirtualTreeAdapter::~TVirtualTreeAdapter()
{
    if (FVST)
        FVST->OnHeaderClick = nullptr;
}

int TVirtualTreeAdapter::RowCount() const { return FVST ? FVST->GridModel()->RowCount() : 0; }

void TVirtualTreeAdapter::HookTreeEvents()
{
    FVST->OnHeaderClick = [this](Qt::MouseButton button, int column) { DoHeaderClick(button, column); };
}

// Clickable sections are what let header clicks reach DoHeaderClick. The sort indicator stays
// hidden until SetSort is given a column. Rows have a fixed height of 22 and the vertical header
// is hidden. An editor opens on a click on a selected cell or on the edit key.
void TVirtualTreeAdapter::InitTreeStyle()
{
    QHeaderView* header = FVST->horizontalHeader();
    header->setVisible(true);
    header->setFixedHeight(25);
    QFont headerFont = header->font();
    headerFont.setPointSize(10);
    header->setFont(headerFont);
    header->setHighlightSections(false);
    header->setStretchLastSection(false);
    header->setSectionsClickable(true);
    header->setSectionsMovable(true);
    header->setSectionResizeMode(QHeaderView::Interactive);
    header->setSortIndicatorShown(false);
    header->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);

    QHeaderView* rows = FVST->verticalHeader();
    rows->setVisible(false);
    rows->setSectionResizeMode(QHeaderView::Fixed);
    rows->setDefaultSectionSize(22);
    rows->setMinimumSectionSize(22);

    QFont cellFont = FVST->font();
    cellFont.setPointSize(10);
    FVST->setFont(cellFont);
    FVST->setShowGrid(true);
    FVST->setSelectionBehavior(QAbstractItemView::SelectRows);
    FVST->setSelectionMode(QAbstractItemView::ExtendedSelection);
    FVST->setEditTriggers(QAbstractItemView::SelectedClicked | QAbstractItemView::EditKeyPressed);
    FVST->setWordWrap(false);
    FVST->setTextElideMode(Qt::ElideRight);
    FVST->setAlternatingRowColors(false);
    FVST->setMouseTracking(true);
}

void TVirtualTreeAdapter::Clear() { FVST->GridModel()->ClearRows(); }

void TVirtualTreeAdapter::BeginUpdate() { FVST->GridModel()->BeginBatch(); }

// Does nothing outside a batch. The sort runs while the batch is still open, so Reorder sends no
// layout signals and the final reset shows the rows already in order. SortNow itself returns at
// once when no sort column is set.
void TVirtualTreeAdapter::EndUpdate()
{
    TGridModel* model = FVST->GridModel();
    if (!model->InBatch())
        return;
    // Closing the outermost batch in which rows came or went: re-sort first,
    // so the views see the rows in order in one reset.
    if (model->BatchDepth() == 1 && model->RowsChangedInBatch())
        SortNow();
    model->EndBatch();
}

void TVirtualTreeAdapter::AddColumn(const QString& AText, int AWidth, bool AIsVisible)
{
    FVST->GridModel()->AppendColumn(AText, AWidth, AIsVisible);
}

// Outside a batch the rows are sorted at once. New rows have empty cells, and empty text compares
// lowest, so in an ascending sort they move to the top.
void TVirtualTreeAdapter::AddRow(int Acount)
{
    TGridModel* model = FVST->GridModel();
    model->AppendRows(Acount);
    if (!model->InBatch() && FVST->SortColumn() >= 0)
        SortNow();
}

// A changed cell does not move its row, even in the sort column, until the next sort.
void TVirtualTreeAdapter::SetCell(int Acol, int ARow, const QString& value)
{
    if (Acol < 0 || Acol >= TGridData::kCellCount)
        return;
    FVST->GridModel()->SetCellText(Acol, ARow, value);
}

TGridData* TVirtualTreeAdapter::GetRowNode(int ARow) const { return FVST->GridModel()->Row(ARow); }

void TVirtualTreeAdapter::SelectLastNode()
{
    const int count = RowCount();
    if (count > 0)
        SelectNodeByIndex(quint32(count - 1), true);
}

// Adds the row to the selection (or removes it) without touching other selected rows. The current
// cell moves to that row and keeps the focused column, or column 0 when there is none. Passing the
// index as unsigned turns a negative value into a large one, which the range check rejects.
void TVirtualTreeAdapter::SelectNodeByIndex(quint32 NodeIndex, bool Select)
{
    if (NodeIndex >= quint32(RowCount()))
        return;
    const int row = int(NodeIndex);
    QItemSelectionModel* sel = FVST->selectionModel();
    const int column = qMax(0, FVST->FocusedColumn());
    const QModelIndex at = FVST->GridModel()->index(row, column);
    sel->setCurrentIndex(at, QItemSelectionModel::NoUpdate);
    sel->select(at, (Select ? QItemSelectionModel::Select : QItemSelectionModel::Deselect) | QItemSelectionModel::Rows);
    FVST->scrollTo(at);
}

// Both sides pass through AsciiLower before comparing. The loop never stops early, so the last
// matching row is returned. An empty fuzzy needle returns -1 instead of matching every row, while
// an exact empty needle matches empty cells.
int TVirtualTreeAdapter::GetNodeIndexByText(int Acol, const QString& Text, bool IsFuzzySearch) const
{
    if (Acol > 50 || Acol < 0 || RowCount() == 0)
        return -1;
    const QString needle = AsciiLower(Text);
    if (IsFuzzySearch && needle.isEmpty())
        return -1;
    int found = -1;
    const TGridModel* model = FVST->GridModel();
    for (int i = 0; i < model->RowCount(); ++i) {
        const QString cell = AsciiLower(model->Row(i)->value[Acol]);
        const bool match = IsFuzzySearch ? cell.contains(needle) : cell == needle;
        if (match)
            found = i;
    }
    return found;
}

// Accepts only digits with at most one point, and not at either end. For example, "007" and "1.5"
// pass, while ".5", "1.", "-3" and "1e3" fail.
bool TVirtualTreeAdapter::IsNumberText(const QString& s)
{
    if (s.isEmpty() || s.front() == u'.' || s.back() == u'.')
        return false;
    int points = 0;
    for (QChar c : s) {
        if (c == u'.') {
            if (++points > 1)
                return false;
        } else if (c < u'0' || c > u'9') {
            return false;
        }
    }
    return true;
}

namespace {

// The sort key of one cell. A number text keeps its digits: the integer
// part without leading zeros and the fraction without trailing zeros, so
// that numbers of any length (18-digit identity numbers, card numbers)
// compare exactly.
struct TSortKey {
    // Text, Integer and Fraction refer into the cell's string, so the key must not outlive the
    // text it was made from.
    const QString* Text;
    QStringView Integer;
    QStringView Fraction;
    bool IsNumber;
};

// For example, "007.500" gives integer "7" and fraction "5"; "0.25" gives an empty integer and
// fraction "25". An empty integer means zero, so it sorts shortest by length.
TSortKey KeyOf(const QString& text)
{
    TSortKey key{&text, {}, {}, TVirtualTreeAdapter::IsNumberText(text)};
    if (!key.IsNumber)
        return key;
    const QStringView all(text);
    const qsizetype point = all.indexOf(u'.');
    QStringView integer = point < 0 ? all : all.first(point);
    QStringView fraction = point < 0 ? QStringView() : all.sliced(point + 1);
    while (integer.size() > 1 && integer.front() == u'0')
        integer = integer.sliced(1);
    while (!fraction.isEmpty() && fraction.back() == u'0')
        fraction.chop(1);
    if (integer == u"0")
        integer = QStringView();
    key.Integer = integer;
    key.Fraction = fraction;
    return key;
}

// Integer digit strings without leading zeros: by length, then digit by digit.
int CompareIntegers(QStringView a, QStringView b)
{
    // For example, "99" against "100" is decided by length alone: 2 < 3 gives -1.
    if (a.size() != b.size())
        return a.size() < b.size() ? -1 : 1;
    const int c = a.compare(b);
    return (c > 0) - (c < 0);
}

// Fraction digit strings (the digits after the point): digit by digit, a
// missing digit counting as 0.
int CompareFractions(QStringView a, QStringView b)
{
    // For example, "5" against "49": the first digits already differ, 5 > 4, so the result is 1.
    // Trailing digits beyond the shorter string are compared with 0.
    const qsizetype n = qMax(a.size(), b.size());
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t x = i < a.size() ? a[i].unicode() : u'0';
        const char16_t y = i < b.size() ? b[i].unicode() : u'0';
        if (x != y)
            return x < y ? -1 : 1;
    }
    return 0;
}

// True when the integer A is B + 1.
bool IsSuccessor(QStringView a, QStringView b)
{
    // Adds one to B in decimal digits. For example, "199" becomes "200", "99" becomes "100", and
    // an empty B (zero) becomes "1".
    QString next = b.toString();
    qsizetype i = next.size() - 1;
    while (i >= 0 && next[i] == u'9')
        next[i--] = u'0';
    if (i < 0)
        next.prepend(u'1');
    else
        next[i] = QChar(next[i].unicode() + 1);
    return a == QStringView(next);
}

// The fraction F + 0.5: its digits, and whether it reached 1.
QString PlusHalf(QStringView f, bool& carried)
{
    // Adds 5 to the first fraction digit. For example, "7" gives "2" with carried set, that is
    // 1.2, and an empty fraction gives "5".
    QString digits = f.isEmpty() ? QStringLiteral("0") : f.toString();
    const int first = digits[0].unicode() - u'0' + 5;
    carried = first >= 10;
    digits[0] = QChar(char16_t(u'0' + first % 10));
    return digits;
}

// The sign of the difference A - B taken to the nearest integer, halves to
// the even neighbour: 0 exactly when A and B lie within 0.5 of each other.
int CompareNumbers(const TSortKey& a, const TSortKey& b)
{
    // Example with 3.2 and 3.6: the integers are equal, and PlusHalf("2") is "7". "6" is at most
    // "7", so the result is 0. Example with 2.8 and 3.4: 3 follows 2, and PlusHalf("4") is "9".
    // "9" is above "8", so the difference of 0.6 keeps the order. Integers further apart than one
    // never count as equal.
    int order = CompareIntegers(a.Integer, b.Integer);
    if (order == 0)
        order = CompareFractions(a.Fraction, b.Fraction);
    if (order == 0)
        return 0;
    const TSortKey& hi = order > 0 ? a : b;
    const TSortKey& lo = order > 0 ? b : a;
    bool carried = false;
    bool withinHalf = false;
    if (CompareIntegers(hi.Integer, lo.Integer) == 0) {
        // hi - lo = 0.hf - 0.lf, within half when 0.hf <= 0.lf + 0.5.
        const QString limit = PlusHalf(lo.Fraction, carried);
        withinHalf = carried || CompareFractions(hi.Fraction, limit) <= 0;
    } else if (IsSuccessor(hi.Integer, lo.Integer)) {
        // hi - lo = 1 + 0.hf - 0.lf, within half when 0.hf + 0.5 <= 0.lf.
        const QString reach = PlusHalf(hi.Fraction, carried);
        withinHalf = !carried && CompareFractions(reach, lo.Fraction) <= 0;
    }
    return withinHalf ? 0 : order;
}

// Only ASCII a to z are folded, to upper case. All other characters compare by UTF-16 code unit,
// so letters sort before '_'. When one text is a prefix of the other, the shorter comes first.
int CompareTexts(const QString& a, const QString& b)
{
    const qsizetype n = qMin(a.size(), b.size());
    const QChar* pa = a.constData();
    const QChar* pb = b.constData();
    for (qsizetype i = 0; i < n; ++i) {
        char16_t ca = pa[i].unicode();
        char16_t cb = pb[i].unicode();
        if (ca >= u'a' && ca <= u'z')
            ca -= 32;
        if (cb >= u'a' && cb <= u'z')
            cb -= 32;
        if (ca != cb)
            return int(ca) - int(cb);
    }
    return a.size() < b.size() ? -1 : (a.size() > b.size() ? 1 : 0);
}

int CompareKeys(const TSortKey& a, const TSortKey& b)
{
    // A number against text, or text against text, falls back to the text comparison. For example,
    // "10" comes before "9a" because '1' < '9'.
    if (a.IsNumber && b.IsNumber)
        return CompareNumbers(a, b);
    return CompareTexts(*a.Text, *b.Text);
}

// A stable merge sort of positions. It only ever reads inside its ranges,
// whatever the comparison answers, so a comparison that is not a strict
// order (numbers closer than 0.5 are equal) cannot upset it.
template <class Less>
void StableSortPositions(std::vector<int>& items, Less less)
{
    // A bottom-up merge with run widths 1, 2, 4 and so on. Each pass copies every element into the
    // buffer and swaps, so the result always ends in items. On a tie the left element is taken,
    // which keeps equal keys in their input order.
    std::vector<int> buffer(items.size());
    for (size_t width = 1; width < items.size(); width *= 2) {
        for (size_t lo = 0; lo < items.size(); lo += 2 * width) {
            const size_t mid = qMin(lo + width, items.size());
            const size_t hi = qMin(lo + 2 * width, items.size());
            size_t i = lo, j = mid, k = lo;
            while (i < mid && j < hi)
                buffer[k++] = less(items[j], items[i]) ? items[j++] : items[i++];
            while (i < mid)
                buffer[k++] = items[i++];
            while (j < hi)
                buffer[k++] = items[j++];
        }
        items.swap(buffer);
    }
}

} // namespace

int TVirtualTreeAdapter::DoCompareNodes(const TGridData& Node1, const TGridData& Node2, int Column)
{
    // An out-of-range column makes the two rows compare equal.
    if (Column < 0 || Column >= TGridData::kCellCount)
        return 0;
    return CompareKeys(KeyOf(Node1.value[Column]), KeyOf(Node2.value[Column]));
}

void TVirtualTreeAdapter::SortNow()
{
    TGridModel* model = FVST->GridModel();
    const int column = FVST->SortColumn();
    const int n = model->RowCount();
    if (column < 0 || column >= TGridData::kCellCount || n < 2)
        return;
    // Keys are built once per row, not once per comparison. Their views point into the rows'
    // texts, which stay in place while the positions are sorted.
    std::vector<TSortKey> keys;
    keys.reserve(size_t(n));
    for (int i = 0; i < n; ++i)
        keys.push_back(KeyOf(model->Row(i)->value[column]));
    std::vector<int> order(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i)
        order[size_t(i)] = i;
    const bool descending = FVST->SortDirection() == Qt::DescendingOrder;
    StableSortPositions(order, [&](int a, int b) {
        const int c = CompareKeys(keys[size_t(a)], keys[size_t(b)]);
        return descending ? c > 0 : c < 0;
    });
    // order[i] holds the old position of the row that ends up at i, which is exactly the form
    // Reorder expects.
    model->Reorder(order);
}

void TVirtualTreeAdapter::DoHeaderClick(Qt::MouseButton Button, int Column)
{
    // Only left clicks count, and only when the adapter was built with sorting on.
    if (!FIsSort || Button != Qt::LeftButton || Column < 0)
        return;
    // The direction flips whichever column is clicked. For example, with column 2 ascending, a
    // click on column 5 sorts column 5 descending.
    const Qt::SortOrder flipped =
        FVST->SortDirection() == Qt::AscendingOrder ? Qt::DescendingOrder : Qt::AscendingOrder;
    FVST->SetSort(Column, flipped);
    SortNow();
}

// ================================================================== export

TTextTable GridToTable(const TGridView* Tree, int KeyColumn, QStringList* Keys)
{
    // Hidden columns are left out. The rows keep the order they have in the model.
    const TGridModel* model = Tree->GridModel();
    QList<int> visible;
    for (int c = 0; c < model->columnCount(); ++c)
        if (model->Column(c).Visible)
            visible.append(c);

    TTextTable table;
    for (int c : std::as_const(visible))
        table.Captions << model->Column(c).Caption;
    table.Rows.reserve(model->RowCount());
    if (Keys) {
        Keys->clear();
        Keys->reserve(model->RowCount());
    }
    QStringList cells;
    for (int r = 0; r < model->RowCount(); ++r) {
        const TGridData* row = model->Row(r);
        cells.clear();
        for (int c : std::as_const(visible))
            cells << row->value[c];
        table.Rows.append(cells);
        // The key is read from KeyColumn even when that column is hidden, one key per row, in row
        // order.
        if (Keys)
            Keys->append(row->value[KeyColumn]);
    }
    return table;
}

TTextTable GridColumnsToTable(const TGridView* Tree, const QList<int>& Columns)
{
    const TGridModel* model = Tree->GridModel();
    TTextTable table;
    // The columns come in the order given, hidden ones included. A column beyond the list gets an
    // empty caption.
    for (int c : Columns)
        table.Captions << (c < model->columnCount() ? model->Column(c).Caption : QString());
    table.Rows.reserve(model->RowCount());
    QStringList cells;
    for (int r = 0; r < model->RowCount(); ++r) {
        const TGridData* row = model->Row(r);
        cells.clear();
        for (int c : Columns)
            cells << row->value[c];
        table.Rows.append(cells);
    }
    return table;
}

QByteArray GridToTxtBytes(const TGridView* Tree) { return TableToTxtBytes(GridToTable(Tree)); }

void ExportTreeToTxt(TGridView* Tree, const QString& FileName)
{
    // An empty path means the dialog was cancelled. A path without a suffix gets ".txt", and
    // overwriting an existing file needs the operator's confirmation.
    QString path = DialogSink().GetSaveFileName(QStringLiteral("txt文件(*.txt)"), QStringLiteral("txt"), FileName);
    if (path.isEmpty())
        return;
    if (QFileInfo(path).suffix().isEmpty())
        path += QStringLiteral(".txt");
    if (QFileInfo::exists(path) && !AskConfirm(QStringLiteral("该文件已经存在，要覆盖吗？")))
        return;

    const QByteArray bytes = GridToTxtBytes(Tree);
    // Written to a temporary file and renamed at the end: a failed export
    // never leaves half a file, nor destroys the one it was to replace.
    QString error;
    // A failed write becomes an EInOutError naming the path and the reason.
    if (!SaveFileAtomically(path, bytes, &error))
        throw EInOutError(QStringLiteral("无法写入文件 %1：%2").arg(path, error));
}

void ExportTreeToFile(TGridView* Tree, const QString& FileName, const QString& SheetName,
                      const std::function<TTextTable(const TGridView*)>& SpreadsheetTable, const QList<int>& TxtColumns)
{
    QString path = DialogSink().GetSaveFileName(kExportFileTypes, QStringLiteral("txt"), FileName);
    if (path.isEmpty())
        return;
    if (QFileInfo(path).suffix().isEmpty())
        path += QStringLiteral(".txt");
    if (QFileInfo::exists(path) && !AskConfirm(QStringLiteral("该文件已经存在，要覆盖吗？")))
        return;

    // The format follows the chosen file's extension. Text output uses TxtColumns when given and
    // the visible columns otherwise. Other formats use the SpreadsheetTable callback when set, or
    // else the visible columns.
    const TExportFormat format = ExportFormatOf(path);
    if (format == TExportFormat::Txt) {
        QString error;
        const QByteArray bytes =
            TxtColumns.isEmpty() ? GridToTxtBytes(Tree) : TableToTxtBytes(GridColumnsToTable(Tree, TxtColumns));
        if (!SaveFileAtomically(path, bytes, &error))
            throw EInOutError(QStringLiteral("无法写入文件 %1：%2").arg(path, error));
        return;
    }
    SaveTable(path, format, SpreadsheetTable ? SpreadsheetTable(Tree) : GridToTable(Tree), SheetName);
}
