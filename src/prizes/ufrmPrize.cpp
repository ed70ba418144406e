/*
 * Maintains the prize list and the draw options that the stage reads. The sort order and the two
 * check boxes are written to the settings file as soon as the operator changes them; when a write
 * fails, all three are restored from the file and lblMsg says so. The grid is filled by
 * LoadPrizeList. Adding and editing only emit signals, and ShowSavedPrize reloads the list and
 * selects the saved prize afterwards. Deleting a prize and clearing everything go through
 * WriteInOneTransaction, while moves and clearing the winners run directly; all of these, as well
 * as add and edit, are refused while a draw is committed.
 */
#include "ufrmPrize.h"
#include "uDrawCommitment.h"
#include "uPrizeCommand.h"
#include "uDataAccess.h"
#include "uDrawEngine.h"
#include "uDrawLog.h"
#include "uDbHelper.h"
#include "uErrors.h"
#include "uMsgHelper.h"
#include "uTextUtil.h"
#include "uUiHelper.h"
#include "uVirtualTreeHelper.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTime>
#include <QTimer>
#include <QVBoxLayout>

// Entry 0 is the desc order and entry 1 the asc order; cbbPrizeSortChange and StoredSortItem both
// depend on this order.
const QString TFrmPrize::kSortDesc = QStringLiteral("从后面奖项开始抽奖（小奖 -> 大奖）");
const QString TFrmPrize::kSortAsc = QStringLiteral("从前面奖项开始抽奖（大奖 -> 小奖）");

namespace {

// Keys in kMainSection of the settings file, written here and also read by the stage.
const QString kPrizeSortKey = QStringLiteral("PrizeSort");
const QString kNotAllowRepeatKey = QStringLiteral("NotAllowRepeat");
const QString kHidePrizeNameAndPicKey = QStringLiteral("HidePrizeNameAndPic");

// Column positions of a list row.
constexpr int kColId = 1;
constexpr int kColTitle = 2;
constexpr int kColSort = 8;

// Every button of the window: a 20 px glyph and a minimum height of 30 px.
QPushButton* MakeButton(const QString& caption, TGlyph glyph, QWidget* parent)
{
    auto* button = new QPushButton(GlyphIcon(glyph, 20), caption, parent);
    button->setIconSize(QSize(20, 20));
    button->setMinimumHeight(30);
    return button;
}

} // namespace

TFrmPrize::TFrmPrize(QWidget* parent) : QDialog(parent)
{
    // FormCreate uses vst and the option controls, so the controls are built first.
    BuildControls();
    FormCreate();
}

TFrmPrize::~TFrmPrize() = default;

void TFrmPrize::BuildControls()
{
    setWindowTitle(QStringLiteral("设置奖项"));
    setWindowFlag(Qt::WindowMaximizeButtonHint, true);
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    setSizeGripEnabled(true);
    resize(982, 571);

    lbl2 = new QLabel(QStringLiteral("设置抽奖顺序："), this);
    cbbPrizeSort = new QComboBox(this);
    cbbPrizeSort->addItems({kSortDesc, kSortAsc});
    cbbPrizeSort->setCurrentIndex(0);
    chkHidePrizeNameAndPic = new QCheckBox(QStringLiteral("抽奖界面不显示奖品名称和奖品图片"), this);
    chkNotAllowRepeat = new QCheckBox(QStringLiteral("限制每人只能中奖一次（不允许重复中奖）"), this);
    btnCleanLucky = MakeButton(QStringLiteral("只清空全部中奖记录"), TGlyph::Clear, this);
    btnCleanAll = MakeButton(QStringLiteral("清空全部奖项和中奖记录"), TGlyph::Delete, this);
    lbl1 = new QLabel(QStringLiteral("已设置的奖项（请按奖品大小从上到下排序）"), this);
    vst = new TGridView(this);
    lblMsg = new QLabel(this);
    QPalette red = lblMsg->palette();
    red.setColor(QPalette::WindowText, Qt::red);
    lblMsg->setPalette(red);
    btnRefresh = MakeButton(QStringLiteral("刷新"), TGlyph::Refresh, this);
    btnAdd = MakeButton(QStringLiteral("增加"), TGlyph::Add, this);
    btnEdit = MakeButton(QStringLiteral("修改"), TGlyph::Edit, this);
    btnDelete = MakeButton(QStringLiteral("删除"), TGlyph::Delete, this);
    btnMoveUp = MakeButton(QStringLiteral("上移"), TGlyph::Up, this);
    btnMoveDown = MakeButton(QStringLiteral("下移"), TGlyph::Down, this);
    // Only Refresh reacts to Enter, so a stray Enter never clears, deletes or moves anything.
    for (QPushButton* b : {btnCleanLucky, btnCleanAll, btnAdd, btnEdit, btnDelete, btnMoveUp, btnMoveDown})
        b->setAutoDefault(false);
    btnRefresh->setAutoDefault(true);
    btnRefresh->setDefault(true);
    tmrAutoHide = new QTimer(this);
    // One interval serves every message: a message shown while the timer already runs is cleared
    // when that run ends. Shown 2.5 s into a run, it disappears after 0.5 s.
    tmrAutoHide->setInterval(3000);

    auto* options = new QVBoxLayout;
    auto* sortRow = new QHBoxLayout;
    sortRow->addWidget(lbl2);
    sortRow->addWidget(cbbPrizeSort);
    sortRow->addStretch(1);
    options->addLayout(sortRow);
    options->addWidget(chkHidePrizeNameAndPic);
    options->addWidget(chkNotAllowRepeat);

    auto* clearButtons = new QVBoxLayout;
    clearButtons->addWidget(btnCleanLucky);
    clearButtons->addWidget(btnCleanAll);
    clearButtons->addStretch(1);

    auto* top = new QHBoxLayout;
    top->addLayout(options, 1);
    top->addLayout(clearButtons);

    auto* bottom = new QHBoxLayout;
    bottom->addWidget(lblMsg, 1);
    for (QPushButton* b : {btnRefresh, btnAdd, btnEdit, btnDelete, btnMoveUp, btnMoveDown})
        bottom->addWidget(b);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(8, 8, 8, 8);
    layout->addLayout(top);
    layout->addWidget(lbl1);
    layout->addWidget(vst, 1);
    layout->addLayout(bottom);

    new TKeyPreview(this, [this](QKeyEvent* e) { return FormKeyDown(e); });

    // activated fires only for the operator's pick, not for setCurrentIndex from code; toggled
    // fires for both kinds of change, which LoadDrawOptions depends on.
    connect(cbbPrizeSort, &QComboBox::activated, this, Guarded(this, &TFrmPrize::cbbPrizeSortChange));
    connect(chkNotAllowRepeat, &QCheckBox::toggled, this, Guarded(this, &TFrmPrize::chkNotAllowRepeatClick));
    connect(chkHidePrizeNameAndPic, &QCheckBox::toggled, this,
            Guarded(this, &TFrmPrize::chkHidePrizeNameAndPicClick));
    connect(btnCleanLucky, &QPushButton::clicked, this, [this] { RunGuarded([this] { btnCleanLuckyClick(); }); });
    connect(btnCleanAll, &QPushButton::clicked, this, [this] { RunGuarded([this] { btnCleanAllClick(); }); });
    connect(btnRefresh, &QPushButton::clicked, this, [this] { RunGuarded([this] { btnRefreshClick(); }); });
    connect(btnAdd, &QPushButton::clicked, this, [this] { RunGuarded([this] { btnAddClick(); }); });
    connect(btnEdit, &QPushButton::clicked, this, [this] { RunGuarded([this] { btnEditClick(); }); });
    connect(btnDelete, &QPushButton::clicked, this, [this] { RunGuarded([this] { btnDeleteClick(); }); });
    connect(btnMoveUp, &QPushButton::clicked, this, [this] { RunGuarded([this] { btnMoveUpClick(); }); });
    connect(btnMoveDown, &QPushButton::clicked, this, [this] { RunGuarded([this] { btnMoveDownClick(); }); });
    connect(vst, &QAbstractItemView::doubleClicked, this, [this] { RunGuarded([this] { vstDblClick(); }); });
    connect(tmrAutoHide, &QTimer::timeout, this, Guarded(this, &TFrmPrize::tmrAutoHideTimer));
}

void TFrmPrize::FormCreate()
{
    FVST = std::make_unique<TVirtualTreeAdapter>(vst, true);
    // The list always shows the draw order; a header click must not re-sort it.
    FVST->SetIsSort(false);
    // Nothing typed into a cell would be kept, so no cell editor opens.
    vst->OnEditing = [](int, int) { return false; };
    // The columns must exist before LoadPrizeList fills rows by their positions.
    InitColumns();
    LoadDrawOptions();
    // A database that cannot be read is reported; the window still comes up.
    RunGuarded([this] { LoadPrizeList(*FVST); });
    // The first tick clears lblMsg three seconds after the window is built, then stops the timer
    // until StartAutoHide.
    tmrAutoHide->start();
}

void TFrmPrize::InitColumns()
{
    vst->GridModel()->ClearColumns();
    FVST->BeginUpdate();
    FVST->AddColumn(QStringLiteral("序号"), 70, true);
    FVST->AddColumn(QStringLiteral("id"), 30, false);
    FVST->AddColumn(QStringLiteral("奖项名称"), 140, true);
    FVST->AddColumn(QStringLiteral("中奖名额"), 80, true);
    FVST->AddColumn(QStringLiteral("每次抽取"), 80, true);
    FVST->AddColumn(QStringLiteral("已抽取"), 80, true);
    FVST->AddColumn(QStringLiteral("奖品名称"), 150, true);
    FVST->AddColumn(QStringLiteral("奖品图片"), 150, true);
    FVST->AddColumn(QStringLiteral("排序"), 45, false);
    FVST->EndUpdate();
}

namespace {

// The entry of the order the stage will draw in: the stage reads the key
// itself, with "asc" for a file without it, so the box must read it the same
// way or it shows one order while the other one is drawn.
int StoredSortItem()
{
    // SortDirection may refuse the stored value with ERaffleError; otherwise "desc" selects entry
    // 0 and any other direction entry 1.
    try {
        const QString direction =
            TDrawEngine::SortDirection(ReadIniString(kMainSection, kPrizeSortKey, QStringLiteral("asc")));
        return direction == u"desc" ? 0 : 1;
    } catch (const ERaffleError&) {
        // A value the stage refuses draws nothing; the box shows the second entry.
        return 1;
    }
}

} // namespace

void TFrmPrize::LoadDrawOptions()
{
    // Selecting from code writes nothing; only the operator's pick does.
    cbbPrizeSort->setCurrentIndex(StoredSortItem());
    // The boxes start unticked, so a true read here ticks them and their
    // handlers store the value: after the first start both keys are on disk.
    chkNotAllowRepeat->setChecked(ReadIniBool(kMainSection, kNotAllowRepeatKey, true));
    chkHidePrizeNameAndPic->setChecked(ReadIniBool(kMainSection, kHidePrizeNameAndPicKey, true));
}

// The signal blockers keep the restoring calls from reaching the handlers: a toggled signal would
// try the write again, fail again and come back here. While they hold, this restore writes
// nothing.
void TFrmPrize::DrawOptionNotStored()
{
    // The stage draws by what the file holds: the controls show that again,
    // and the message says why the change did not hold.
    {
        const QSignalBlocker blockSort(cbbPrizeSort);
        const QSignalBlocker blockRepeat(chkNotAllowRepeat);
        const QSignalBlocker blockHide(chkHidePrizeNameAndPic);
        cbbPrizeSort->setCurrentIndex(StoredSortItem());
        chkNotAllowRepeat->setChecked(ReadIniBool(kMainSection, kNotAllowRepeatKey, true));
        chkHidePrizeNameAndPic->setChecked(ReadIniBool(kMainSection, kHidePrizeNameAndPicKey, true));
    }
    // The message carries the current time; no auto-hide is started for it.
    lblMsg->setText(SettingsWriteFailedText(QTime::currentTime()));
}

bool TFrmPrize::FormKeyDown(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape) {
        close();
        return true;
    }
    return false;
}

void TFrmPrize::cbbPrizeSortChange(int index)
{
    // Entry 0 stores "desc" and any other entry "asc"; a failed write puts all three controls back
    // to what the file holds.
    if (!WriteIniString(kMainSection, kPrizeSortKey, index == 0 ? QStringLiteral("desc") : QStringLiteral("asc")))
        DrawOptionNotStored();
}

void TFrmPrize::chkNotAllowRepeatClick(bool checked)
{
    if (!WriteIniBool(kMainSection, kNotAllowRepeatKey, checked))
        DrawOptionNotStored();
}

void TFrmPrize::chkHidePrizeNameAndPicClick(bool checked)
{
    if (!WriteIniBool(kMainSection, kHidePrizeNameAndPicKey, checked))
        DrawOptionNotStored();
}

void TFrmPrize::btnAddClick()
{
    if (RefuseWhileDrawCommitted())
        return;
    Q_EMIT AddPrizeRequested();
}

void TFrmPrize::btnEditClick()
{
    // Without a focused row nothing happens; the row itself is handed to whoever receives
    // EditPrizeRequested.
    const TGridData* row = vst->FocusedData();
    if (!row || RefuseWhileDrawCommitted())
        return;
    Q_EMIT EditPrizeRequested(row);
}

// A double click edits exactly as the button does, including the refusal while a draw is
// committed.
void TFrmPrize::vstDblClick() { btnEditClick(); }

void TFrmPrize::btnDeleteClick()
{
    const TGridData* row = vst->FocusedData();
    if (!row)
        return;
    if (RefuseWhileDrawCommitted())
        return;
    // Both values are taken before the confirmation: the id is what gets deleted, the title is
    // only shown.
    const QString id = row->value[kColId];
    const QString title = row->value[kColTitle];
    if (!AskConfirm(QStringLiteral("删除奖项的同时删除该奖项的中奖记录，且不能恢复，是否确定删除：") + title
                    + QStringLiteral(" ？")))
        return;

    // The prize and the release of its winners go together or not at all:
    // winners left pointing at a deleted prize could never be drawn again.
    TDbCommand command;
    const bool ok = WriteInOneTransaction(command, [&] {
        const TSqlResult deleted = DeletePrize(id);
        // A failed DeletePrize result is returned as it is, so the winners are not touched and
        // WriteInOneTransaction rolls back.
        return deleted ? ClearPrizeWinners(id) : deleted;
    });
    // No auto-hide here: the message stays until a later message's count ends.
    if (ok) {
        lblMsg->setText(QStringLiteral("删除成功！"));
        // The list is reloaded only on success; after a failure WriteInOneTransaction has already
        // shown the error.
        LoadPrizeList(*FVST);
    } else {
        lblMsg->setText(QStringLiteral("删除失败！"));
    }
}

void TFrmPrize::MoveFocused(int step)
{
    // The position is read before the reload, which rebuilds the rows.
    const int position = vst->FocusedRow();
    const TGridData* row = vst->FocusedData();
    if (!row || RefuseWhileDrawCommitted())
        return;
    const QString id = row->value[kColId];
    const QString sort = row->value[kColSort];

    // One connection for the move and the reload; the move is all-or-nothing
    // by itself.
    TDbCommand command;
    // The move's result goes to ShowSqlFailure whatever it is, and the list is reloaded either
    // way.
    ShowSqlFailure(step < 0 ? MoveUpRecord(QStringLiteral("tb_Prize"), QStringLiteral("Sort"), id, sort)
                            : MoveDownRecord(QStringLiteral("tb_Prize"), QStringLiteral("Sort"), id, sort));
    LoadPrizeList(*FVST);
    // The selection follows by one row whether or not the rows swapped.
    const int target = position + step;
    if (target >= 0 && target < FVST->RowCount())
        FVST->SelectNodeByIndex(quint32(target), true);
}

void TFrmPrize::btnMoveUpClick() { MoveFocused(-1); }

void TFrmPrize::btnMoveDownClick() { MoveFocused(+1); }

void TFrmPrize::btnRefreshClick()
{
    // If LoadPrizeList throws, the success message is never set.
    LoadPrizeList(*FVST);
    lblMsg->setText(QStringLiteral("刷新成功！"));
    StartAutoHide();
}

void TFrmPrize::btnCleanAllClick()
{
    if (RefuseWhileDrawCommitted())
        return;
    if (!AskConfirm(QStringLiteral("将清空全部奖项和中奖记录，且不能恢复，是否继续清空？")))
        return;
    TDbCommand command;
    // The prizes and all winners go in one transaction; ClearAllWinners runs only after
    // DeleteAllPrizes has succeeded.
    const bool ok = WriteInOneTransaction(command, [] {
        const TSqlResult deleted = DeleteAllPrizes();
        return deleted ? ClearAllWinners(kClearAll) : deleted;
    });
    if (ok) {
        lblMsg->setText(QStringLiteral("清空成功！"));
        StartAutoHide();
        LoadPrizeList(*FVST);
    } else {
        lblMsg->setText(QStringLiteral("清空失败！"));
        StartAutoHide();
    }
}

void TFrmPrize::btnCleanLuckyClick()
{
    if (RefuseWhileDrawCommitted())
        return;
    if (!AskConfirm(QStringLiteral("将清空全部中奖记录，且不能恢复，是否继续清空？")))
        return;
    // As in MoveFocused, command holds one connection for the clearing and the reload; this single
    // clearing runs outside a transaction, so its failure is shown here.
    TDbCommand command;
    const TSqlResult cleared = ClearAllWinners(kClearPrizeList);
    if (cleared) {
        lblMsg->setText(QStringLiteral("清空成功！"));
        StartAutoHide();
        LoadPrizeList(*FVST);
    } else {
        ShowSqlFailure(cleared);
        lblMsg->setText(QStringLiteral("清空失败！"));
        StartAutoHide();
    }
}

// Called after a prize was saved elsewhere: reloads the list and selects the row whose id column
// holds Id. When no row does (-1), the selection stays as the reload left it. RunGuarded is needed
// because no guarded button handler calls this.
void TFrmPrize::ShowSavedPrize(const QString& Id)
{
    RunGuarded([&] {
        LoadPrizeList(*FVST);
        const int position = FVST->GetNodeIndexByText(kColId, Id, false);
        if (position >= 0)
            FVST->SelectNodeByIndex(quint32(position), true);
    });
}

void TFrmPrize::StartAutoHide()
{
    // Starts only an idle timer, so a count already running is not extended.
    if (!tmrAutoHide->isActive())
        tmrAutoHide->start();
}

void TFrmPrize::tmrAutoHideTimer()
{
    // Stopping here makes each run of the timer clear lblMsg once.
    lblMsg->clear();
    tmrAutoHide->stop();
}
