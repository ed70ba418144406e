#include "ufrmName.h"
#include "uDrawCommitment.h"
#include "uDataAccess.h"
#include "uDrawLog.h"
#include "uDbHelper.h"
#include "uMsgHelper.h"
#include "uNameTables.h"
#include "uPeople.h"
#include "uTextUtil.h"
#include "uUiHelper.h"
#include "uVirtualTreeHelper.h"

#include <QDateTime>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QMenu>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <QTimer>
#include <QVBoxLayout>

namespace {

constexpr int kColNumber = 0;
constexpr int kColId = 1;
constexpr int kColTitle = 2;
constexpr int kColPrize = 3;

// The editor of the name column and of the person columns. It hands the
// committed text to the window together with the participant it belongs to,
// taken at the moment of the commit, and only after the editor has closed
// (the window reloads the grid).
class TNameCellDelegate final : public QStyledItemDelegate {
public:
    TNameCellDelegate(TfrmName* window, TGridView* grid) : QStyledItemDelegate(grid), FWindow(window), FGrid(grid) {}

    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override
    {
        QStyledItemDelegate::initStyleOption(option, index);
        option->state &= ~QStyle::State_HasFocus;
    }

    void setModelData(QWidget* editor, QAbstractItemModel*, const QModelIndex& index) const override
    {
        const auto* line = qobject_cast<QLineEdit*>(editor);
        const TGridData* row = FGrid->GridModel()->Row(index.row());
        if (!line || !row)
            return;
        const QString text = line->text();
        // An unchanged text commits nothing; in a new row whatever was typed
        // does, even a text typed and erased again (an empty participant).
        const bool newRow = row->value[kColId].isEmpty();
        if (index.column() != kColTitle && (newRow || text == row->value[index.column()]))
            return;
        if (text == row->value[kColTitle] && !(newRow && line->isModified()))
            return;
        const TNameEdit node{row->value[kColId], row->value[kColTitle]};
        const int column = index.column();
        QPointer<TfrmName> window(FWindow);
        QTimer::singleShot(0, FWindow, [window, node, column, text] {
            if (window)
                RunGuarded([&] { window->vstNewText(node, column, text); });
        });
    }

private:
    TfrmName* FWindow;
    TGridView* FGrid;
};

QPushButton* MakeButton(QWidget* parent, const QString& caption, TGlyph glyph)
{
    auto* b = new QPushButton(GlyphIcon(glyph), caption, parent);
    b->setFixedSize(129, 32);
    b->setIconSize(QSize(20, 20));
    return b;
}

} // namespace

TfrmName::TfrmName(QWidget* parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("设置名单"));
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMaximizeButtonHint
                   | Qt::WindowCloseButtonHint);
    setSizeGripEnabled(true);
    resize(918, 600);

    auto* root = new QHBoxLayout(this);
    root->setContentsMargins(8, 8, 8, 8);

    gbName = new QGroupBox(QStringLiteral("已录入名单"), this);
    auto* nameLayout = new QVBoxLayout(gbName);
    vst = new TGridView(gbName);
    nameLayout->addWidget(vst);
    root->addWidget(gbName, 1);

    gbOperation = new QGroupBox(QStringLiteral("操作"), this);
    gbOperation->setFixedWidth(171);
    auto* ops = new QVBoxLayout(gbOperation);
    ops->setAlignment(Qt::AlignTop | Qt::AlignHCenter);
    ops->setSpacing(10);
    btnSearch = MakeButton(gbOperation, QStringLiteral("查找"), TGlyph::Search);
    btnAllName = MakeButton(gbOperation, QStringLiteral("全部名单"), TGlyph::List);
    btnLucky = MakeButton(gbOperation, QStringLiteral("中奖名单"), TGlyph::Star);
    btnAbsent = MakeButton(gbOperation, QStringLiteral("缺席名单"), TGlyph::Back);
    btnAdd = MakeButton(gbOperation, QStringLiteral("新增"), TGlyph::Add);
    btnDelete = MakeButton(gbOperation, QStringLiteral("删除"), TGlyph::Delete);
    btnClean = MakeButton(gbOperation, QStringLiteral("清空全部名单"), TGlyph::Clear);
    btnCleanAllLucky = MakeButton(gbOperation, QStringLiteral("清空中奖记录"), TGlyph::Refresh);
    btnAutoCreate = MakeButton(gbOperation, QStringLiteral("生成号码"), TGlyph::Numbers);
    btnImport = MakeButton(gbOperation, QStringLiteral("导入名单"), TGlyph::Import);
    btnExportAll = MakeButton(gbOperation, QStringLiteral("导出全部名单"), TGlyph::Export);
    btnExportLucky = MakeButton(gbOperation, QStringLiteral("导出中奖名单"), TGlyph::Export);
    for (QPushButton* b : {btnSearch, btnAllName, btnLucky, btnAbsent, btnAdd, btnDelete, btnClean, btnCleanAllLucky,
                           btnAutoCreate, btnImport, btnExportAll, btnExportLucky})
        ops->addWidget(b, 0, Qt::AlignRight);
    root->addWidget(gbOperation);
    btnAllName->setDefault(true);

    connect(btnSearch, &QPushButton::clicked, this, [this] { RunGuarded([this] { btnSearchClick(); }); });
    connect(btnAllName, &QPushButton::clicked, this, [this] { RunGuarded([this] { btnAllNameClick(); }); });
    connect(btnLucky, &QPushButton::clicked, this, [this] { RunGuarded([this] { btnLuckyClick(); }); });
    connect(btnAbsent, &QPushButton::clicked, this, [this] { RunGuarded([this] { btnAbsentClick(); }); });
    connect(btnAdd, &QPushButton::clicked, this, [this] { RunGuarded([this] { btnAddClick(); }); });
    connect(btnDelete, &QPushButton::clicked, this, [this] { RunGuarded([this] { btnDeleteClick(); }); });
    connect(btnClean, &QPushButton::clicked, this, [this] { RunGuarded([this] { btnCleanClick(); }); });
    connect(btnCleanAllLucky, &QPushButton::clicked, this, [this] { RunGuarded([this] { btnCleanAllLuckyClick(); }); });
    connect(btnAutoCreate, &QPushButton::clicked, this, [this] { RunGuarded([this] { btnAutoCreateClick(); }); });
    connect(btnImport, &QPushButton::clicked, this, [this] { RunGuarded([this] { btnImportClick(); }); });
    connect(btnExportAll, &QPushButton::clicked, this, [this] { RunGuarded([this] { btnExportAllClick(); }); });
    connect(btnExportLucky, &QPushButton::clicked, this, [this] { RunGuarded([this] { btnExportLuckyClick(); }); });

    // FormCreate: the adapter sorts on header clicks for the whole run.
    FVST = std::make_unique<TVirtualTreeAdapter>(vst, true);
    FShownColumns = {QStringLiteral("工号"), QStringLiteral("部门")};
    InitColumns();
    vst->OnEditing = [this](int row, int column) { return vstEditing(row, column); };
    vst->horizontalHeader()->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(vst->horizontalHeader(), &QHeaderView::customContextMenuRequested, this, [this](const QPoint& at) {
        QMenu* menu = BuildColumnMenu();
        menu->setAttribute(Qt::WA_DeleteOnClose);
        menu->popup(vst->horizontalHeader()->mapToGlobal(at));
    });
    connect(vst, &TGridView::clicked, this, [this] { RunGuarded([this] { vstClick(); }); });

    new TKeyPreview(this, [this](QKeyEvent* e) { return FormKeyDown(e); });
}

TfrmName::~TfrmName() = default;

void TfrmName::InitColumns() { BuildColumns(FExtraFields); }

void TfrmName::BuildColumns(const QStringList& ExtraFields)
{
    FExtraFields = ExtraFields.mid(0, TGridData::kCellCount - kColFirstExtra);
    vst->GridModel()->ClearColumns();
    FVST->BeginUpdate();
    FVST->AddColumn(QStringLiteral("序号"), 70, true);
    FVST->AddColumn(QStringLiteral("id"), 30, false);
    FVST->AddColumn(QStringLiteral("抽奖显示内容(不能重复)"), 300, true);
    FVST->AddColumn(QStringLiteral("中奖奖项"), 150, true);
    const QList<std::pair<QString, int>> person{{QStringLiteral("工号"), 90}, {QStringLiteral("部门"), 120},
                                                {QStringLiteral("手机"), 120}, {QStringLiteral("照片"), 160},
                                                {QStringLiteral("姓名"), 100}};
    for (const auto& [caption, width] : person)
        FVST->AddColumn(caption, width, FShownColumns.contains(caption));
    for (const QString& field : std::as_const(FExtraFields))
        FVST->AddColumn(field, 100, FShownColumns.contains(field));
    FVST->EndUpdate();
    // 工号 before the title, 部门 after it: the order people read them in.
    QHeaderView* header = vst->horizontalHeader();
    header->moveSection(header->visualIndex(kColEmpNo), header->visualIndex(kColTitle));
    header->moveSection(header->visualIndex(kColDept), header->visualIndex(kColTitle) + 1);
    auto* editor = new TNameCellDelegate(this, vst);
    vst->setItemDelegateForColumn(kColTitle, editor);
    for (int c = kColEmpNo; c < kColFirstExtra + FExtraFields.size(); ++c)
        vst->setItemDelegateForColumn(c, editor);
}

bool TfrmName::IsPersonColumn(int Column) const
{
    return Column >= kColEmpNo && Column < kColFirstExtra + FExtraFields.size();
}

void TfrmName::SetColumnShown(int Column, bool Shown)
{
    if (!IsPersonColumn(Column))
        return;
    const QString caption = vst->GridModel()->Column(Column).Caption;
    FShownColumns.removeAll(caption);
    if (Shown)
        FShownColumns << caption;
    vst->GridModel()->SetColumnVisible(Column, Shown);
    vst->setColumnHidden(Column, !Shown);
}

QMenu* TfrmName::BuildColumnMenu()
{
    auto* menu = new QMenu(this);
    for (int c = kColEmpNo; c < kColFirstExtra + FExtraFields.size(); ++c) {
        QAction* a = menu->addAction(vst->GridModel()->Column(c).Caption);
        a->setCheckable(true);
        a->setChecked(!vst->isColumnHidden(c));
        connect(a, &QAction::toggled, this, [this, c](bool on) { SetColumnShown(c, on); });
    }
    return menu;
}

void TfrmName::ShowNameList(bool AIsLucky)
{
    TDbCommand command; // one keyed open for both queries
    // The queries run before the grid is touched: a failure leaves it as it was.
    const TSQLiteTable table = OpenTable(NameListSql(AIsLucky));
    const int idCol = table.FieldIndex(QStringLiteral("id"));
    const int titleCol = table.FieldIndex(QStringLiteral("NameTitle"));
    const int prizeCol = table.FieldIndex(QStringLiteral("PrizeTitle"));
    const int rows = table.RowCount();
    const std::vector<TPerson> people = LoadPeopleById();
    const QStringList extras = ExtraFieldNames(people);
    const bool privacy = PrivacySetting();

    FAbsentView = false;
    if (extras.mid(0, TGridData::kCellCount - kColFirstExtra) != FExtraFields)
        BuildColumns(extras);
    vst->GridModel()->SetColumnCaption(kColPrize, QStringLiteral("中奖奖项"));
    // "隐私显示" shows the phones masked here too; editing shows them whole.
    vst->GridModel()->SetColumnDisplay(kColPhone, privacy ? std::function<QString(const QString&)>(MaskPhone)
                                                          : std::function<QString(const QString&)>());
    FVST->Clear();
    FVST->BeginUpdate();
    FVST->AddRow(rows);
    for (int i = 0; i < rows; ++i) {
        FVST->SetCell(kColNumber, i, QString::number(i + 1));
        FVST->SetCell(kColId, i, table.Cell(i, idCol));
        FVST->SetCell(kColTitle, i, table.Cell(i, titleCol));
        FVST->SetCell(kColPrize, i, table.Cell(i, prizeCol));
        if (people.empty())
            continue;
        const TPerson* found = FindPerson(people, table.Cell(i, idCol).toLongLong());
        if (!found)
            continue;
        const TPerson& p = *found;
        // The last column first, so a row's cells are made room for once;
        // empty cells are empty already.
        for (const auto& [column, text] : {std::pair<int, const QString&>{kColName, p.Name},
                                           {kColPhoto, p.Photo}, {kColPhone, p.Phone}, {kColDept, p.Dept},
                                           {kColEmpNo, p.EmpNo}})
            if (!text.isEmpty())
                FVST->SetCell(column, i, text);
        for (const auto& [field, value] : p.Extra) {
            const qsizetype at = FExtraFields.indexOf(field);
            if (at >= 0)
                FVST->SetCell(kColFirstExtra + int(at), i, value);
        }
    }
    FVST->EndUpdate();
    gbName->setTitle(QStringLiteral("已录入名单 - 共 ") + QString::number(FVST->RowCount())
                     + QStringLiteral(" 个参选人"));
}

void TfrmName::ShowAbsentList()
{
    const QList<TAbsentRow> absent = LoadAbsentees();
    FAbsentView = true;
    vst->GridModel()->SetColumnCaption(kColPrize, QStringLiteral("缺席奖项"));
    FVST->Clear();
    FVST->BeginUpdate();
    FVST->AddRow(int(absent.size()));
    for (int i = 0; i < absent.size(); ++i) {
        FVST->SetCell(kColNumber, i, QString::number(i + 1));
        FVST->SetCell(kColId, i, QString::number(absent.at(i).NameId));
        FVST->SetCell(kColTitle, i, absent.at(i).Title);
        FVST->SetCell(kColPrize, i, absent.at(i).PrizeTitle);
    }
    FVST->EndUpdate();
    gbName->setTitle(QStringLiteral("缺席名单 - 共 ") + QString::number(FVST->RowCount()) + QStringLiteral(" 人"));
}

void TfrmName::btnAbsentClick() { ShowAbsentList(); }

void TfrmName::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    RunGuarded([this] { ShowNameList(false); });
}

bool TfrmName::FormKeyDown(QKeyEvent* Key)
{
    // Esc in the in-place editor gives the old text back; it does not close.
    if (Key->key() == Qt::Key_Escape && !vst->IsEditing()) {
        close();
        return true;
    }
    return false;
}

void TfrmName::btnSearchClick()
{
    QString keyword;
    if (!DialogSink().InputQuery(QStringLiteral("请输入抽奖显示内容"), QStringLiteral("关键字："), keyword))
        return;
    // The title, and every person column on show (工号, 部门 ...): the last
    // row that holds the keyword in any of them.
    int found = FVST->GetNodeIndexByText(kColTitle, keyword, true);
    for (int c = kColEmpNo; c < kColFirstExtra + FExtraFields.size(); ++c)
        if (!vst->isColumnHidden(c))
            found = qMax(found, FVST->GetNodeIndexByText(c, keyword, true));
    // No match is -1, which the adapter takes as a position no row has.
    // A match is the one row selected: the commands act on it alone, so no
    // other row may look selected beside it.
    if (found >= 0)
        vst->clearSelection();
    FVST->SelectNodeByIndex(quint32(found), true);
}

void TfrmName::btnAllNameClick() { ShowNameList(false); }

void TfrmName::btnLuckyClick() { ShowNameList(true); }

void TfrmName::btnAddClick()
{
    if (RefuseWhileDrawCommitted())
        return;
    FVST->AddRow(1);
    // The new row is the one without an id: the last one, or the first when
    // a header sort has put the empty name in front.
    const int rows = FVST->RowCount();
    int row = rows - 1;
    if (row > 0 && !FVST->GetRowNode(row)->value[kColId].isEmpty() && FVST->GetRowNode(0)->value[kColId].isEmpty())
        row = 0;
    if (row < 0)
        return;
    vst->clearSelection();
    FVST->SelectNodeByIndex(quint32(row), true);
    // Typing goes straight into the new row's name.
    vst->selectionModel()->setCurrentIndex(vst->model()->index(row, kColTitle), QItemSelectionModel::NoUpdate);
    vst->setFocus(Qt::OtherFocusReason);
    vst->EditCell(row, kColTitle);
}

void TfrmName::vstClick()
{
    const int row = vst->FocusedRow();
    const int column = vst->FocusedColumn();
    if (row >= 0 && column != kColNumber)
        vst->EditCell(row, column);
}

// The absentees are listed for reference; names are edited in the other
// views. A person's fields belong to a stored participant: a row added with
// "新增" gets them once its title is saved.
bool TfrmName::vstEditing(int Row, int Column) const
{
    if (FAbsentView)
        return false;
    if (Column == kColTitle)
        return true;
    const TGridData* row = vst->GridModel()->Row(Row);
    return IsPersonColumn(Column) && row && !row->value[kColId].isEmpty();
}

void TfrmName::vstNewText(const TNameEdit& Node, int Column, const QString& TypedText)
{
    if (Column != kColTitle && !IsPersonColumn(Column))
        return;
    // Frozen under a commitment: the grid shows the names as stored again.
    // A person's fields are part of the list the commitment was shown for.
    if (RefuseWhileDrawCommitted()) {
        ShowNameList(false);
        return;
    }
    const QString NewText = ReplaceLoneSurrogates(TypedText);
    if (IsPersonColumn(Column)) {
        if (Node.Id.isEmpty())
            return;
        TDbCommand command;
        const qint64 id = Node.Id.toLongLong();
        TPerson p = LoadPerson(id);
        if (p.NameId == 0) {
            p.NameId = id;
            p.Name = Node.OldTitle;
        }
        switch (Column) {
        case kColEmpNo: {
            // The 工号 is who the person is: no two people share one.
            const QString empNo = CleanField(NewText);
            const qint64 holder = PersonWithEmpNo(empNo);
            if (holder != 0 && holder != id) {
                ShowError(QStringLiteral("工号已存在！"));
                return;
            }
            p.EmpNo = empNo;
            break;
        }
        case kColDept:
            p.Dept = NewText;
            break;
        case kColPhone:
            p.Phone = NewText;
            break;
        case kColPhoto:
            p.Photo = NewText;
            break;
        case kColName:
            p.Name = NewText;
            break;
        default:
            p.SetExtra(FExtraFields.value(Column - kColFirstExtra), NewText);
            break;
        }
        ShowSqlFailure(SavePerson(p));
        ShowNameList(false);
        return;
    }
    TDbCommand command; // one connection for the test, the write and the reload
    if (NameExists(NewText)) {
        ShowError(QStringLiteral("抽奖名单已存在！"));
        return;
    }
    // A failed statement is shown, and the reload shows what is stored.
    if (!Node.Id.isEmpty()) {
        // A name corrected in the title is the person's name too, unless
        // the title tells two people apart.
        const TSqlResult updated = UpdateName(Node.Id, NewText);
        ShowSqlFailure(updated);
        if (updated) {
            TPerson p = LoadPerson(Node.Id.toLongLong());
            if (p.NameId != 0 && p.Name == Node.OldTitle) {
                p.Name = NewText;
                ShowSqlFailure(SavePerson(p));
            }
        }
        ShowNameList(false);
    } else {
        ShowSqlFailure(AddName(NewText));
        ShowNameList(false);
        FVST->SelectLastNode();
    }
}

void TfrmName::btnDeleteClick()
{
    const TGridData* row = vst->FocusedData();
    if (!row)
        return;
    if (RefuseWhileDrawCommitted())
        return;
    const QString id = row->value[kColId];
    if (id.isEmpty()) {
        // A row added with "新增" and never saved exists only in the grid:
        // there is nothing to delete in the database, and the reload drops it.
        ShowNameList(false);
        return;
    }
    if (!AskConfirm(QStringLiteral("删除后不能恢复，是否确定删除：") + row->value[kColTitle] + QStringLiteral(" ？")))
        return;
    TDbCommand command;
    ShowSqlFailure(DeleteName(id));
    ShowNameList(false);
}

void TfrmName::btnCleanClick()
{
    if (RefuseWhileDrawCommitted())
        return;
    if (!AskConfirm(QStringLiteral("将清空全部名单，且不能恢复，是否继续清空？")))
        return;
    TDbCommand command;
    ShowSqlFailure(DeleteAllNames());
    ShowNameList(false);
}

void TfrmName::btnCleanAllLuckyClick()
{
    if (RefuseWhileDrawCommitted())
        return;
    if (!AskConfirm(QStringLiteral("将清空全部中奖记录，且不能恢复，是否继续清空？")))
        return;
    TDbCommand command;
    ShowSqlFailure(ClearAllWinners(kClearNameList));
    ShowNameList(false);
}

void TfrmName::btnAutoCreateClick()
{
    if (RefuseWhileDrawCommitted())
        return;
    Q_EMIT CreateNumbersRequested();
}

void TfrmName::btnImportClick()
{
    if (RefuseWhileDrawCommitted())
        return;
    Q_EMIT ImportRequested();
}

QString TfrmName::ExportFileName(const QString& Base)
{
    return Base + QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd_hhmmss"));
}

namespace {

// The columns of the TXT export: the list as it has always been written.
const QList<int> kTxtColumns{kColNumber, kColTitle, kColPrize};

// A workbook or CSV of the list: the people's columns, rows in the grid's
// order; the winners also with their prize item, round and time.
TTextTable SpreadsheetOf(const TGridView* Tree, bool Lucky)
{
    const TTextTable shown = GridColumnsToTable(Tree, {kColId, kColNumber});
    QStringList ids, numbers;
    for (const QStringList& row : shown.Rows) {
        ids << row.value(0);
        numbers << row.value(1);
    }
    return PeopleExportTable(Lucky, ids, numbers);
}

} // namespace

void TfrmName::btnExportAllClick()
{
    ShowNameList(false);
    ExportTreeToFile(vst, ExportFileName(QStringLiteral("全部名单")), QStringLiteral("全部名单"),
                     [](const TGridView* Tree) { return SpreadsheetOf(Tree, false); }, kTxtColumns);
}

void TfrmName::btnExportLuckyClick()
{
    ShowNameList(true);
    ExportTreeToFile(vst, ExportFileName(QStringLiteral("中奖名单")), QStringLiteral("中奖名单"),
                     [](const TGridView* Tree) { return SpreadsheetOf(Tree, true); }, kTxtColumns);
}

void TfrmName::ExportWinners()
{
    RunGuarded([this] {
        ShowNameList(true);
        btnExportLuckyClick();
    });
}

void TfrmName::ReloadAfterNamesChanged(bool AfterFailure)
{
    if (!AfterFailure) {
        RunGuarded([this] { ShowNameList(false); });
        return;
    }
    try {
        ShowNameList(false);
    } catch (const std::exception&) {
    }
}
