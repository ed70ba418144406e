/*
 * A dialog that lets the operator choose which columns of an already-read worksheet make up a
 * participant's name and which columns fill the id, group, phone and photo roles, with a live
 * preview. The constructor builds the widgets and wires the signals, then calls FillColumns and
 * GuessRoles. FillColumns rebuilds the column list and role boxes from FSheet, and GuessRoles
 * applies roles suggested by the first row through SetRoles. Every change ends in RefreshPreview,
 * which redraws the table and enables Import. While lists are rebuilt, FFilling is set so the
 * per-item signals skip the preview, and the rebuild refreshes once at its end.
 */
#include "ufrmImportColumns.h"
#include "uSheetRoles.h"
#include "uUiHelper.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFileInfo>
#include <QFormLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

namespace {

// "A", "B", ... "Z", "AA": the column letters spreadsheet programs show.
QString ColumnLetters(int column)
{
    // Works like a base-26 count with no zero digit: column 25 gives n=26, so "Z"; column 26 gives
    // n=27, so "A", then n=1, so another "A", making "AA".
    QString s;
    for (int n = column + 1; n > 0; n = (n - 1) / 26)
        s.prepend(QChar(u'A' + (n - 1) % 26));
    return s;
}

} // namespace

TfrmImportColumns::TfrmImportColumns(const TSheetFile& File, const TSheet& Sheet, QWidget* parent)
    : QDialog(parent), FFile(File), FSheet(Sheet)
{
    setWindowTitle(QStringLiteral("选择导入的列"));
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint
                   | Qt::WindowMaximizeButtonHint);
    setSizeGripEnabled(true);
    resize(860, 560);

    auto* root = new QVBoxLayout(this);
    lblFile = new QLabel(QStringLiteral("文件：") + QFileInfo(File.Path()).fileName(), this);
    root->addWidget(lblFile);

    auto* top = new QHBoxLayout;
    lblSheet = new QLabel(QStringLiteral("工作表："), this);
    cbbSheet = new QComboBox(this);
    cbbSheet->addItems(File.SheetNames());
    cbbSheet->setMinimumWidth(200);
    // A file with one worksheet still fills the combo box, but the sheet label and combo box are
    // hidden.
    const bool sheets = File.SheetNames().size() > 1;
    lblSheet->setVisible(sheets);
    cbbSheet->setVisible(sheets);
    top->addWidget(lblSheet);
    top->addWidget(cbbSheet);
    top->addSpacing(16);
    chkHeader = new QCheckBox(QStringLiteral("第一行是标题（不导入）"), this);
    top->addWidget(chkHeader);
    top->addStretch(1);
    root->addLayout(top);

    auto* middle = new QHBoxLayout;
    auto* left = new QVBoxLayout;
    left->addWidget(new QLabel(QStringLiteral("姓名（抽奖显示内容）由这些列组成（多列以空格连接）："), this));
    lstColumns = new QListWidget(this);
    lstColumns->setFixedWidth(260);
    left->addWidget(lstColumns, 1);
    auto* roles = new QFormLayout;
    auto roleBox = [this] {
        auto* box = new QComboBox(this);
        box->setFixedWidth(190);
        box->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
        return box;
    };
    cbbIdColumn = roleBox();
    cbbGroupColumn = roleBox();
    cbbPhoneColumn = roleBox();
    cbbPhotoColumn = roleBox();
    cbbIdColumn->setToolTip(QStringLiteral("有工号时，工号相同即为同一人：再次导入会更新此人的信息，同名不同工号的人都会保留"));
    roles->addRow(QStringLiteral("工号列:"), cbbIdColumn);
    roles->addRow(QStringLiteral("部门列:"), cbbGroupColumn);
    roles->addRow(QStringLiteral("手机列:"), cbbPhoneColumn);
    roles->addRow(QStringLiteral("照片列:"), cbbPhotoColumn);
    left->addLayout(roles);
    chkKeepOthers = new QCheckBox(QStringLiteral("保留其他列"), this);
    chkKeepOthers->setToolTip(QStringLiteral("其余各列作为参选人的附加信息保存，可在名单中显示和导出"));
    left->addWidget(chkKeepOthers);
    middle->addLayout(left);
    auto* right = new QVBoxLayout;
    right->addWidget(new QLabel(QStringLiteral("预览（前 %1 行）：").arg(kPreviewRows), this));
    tblPreview = new QTableWidget(this);
    tblPreview->setEditTriggers(QAbstractItemView::NoEditTriggers);
    tblPreview->setSelectionMode(QAbstractItemView::NoSelection);
    tblPreview->verticalHeader()->setDefaultSectionSize(24);
    right->addWidget(tblPreview, 1);
    middle->addLayout(right, 1);
    root->addLayout(middle, 1);

    lblRows = new QLabel(this);
    root->addWidget(lblRows);
    lblMsg = new QLabel(this);
    QPalette red = lblMsg->palette();
    red.setColor(QPalette::WindowText, Qt::red);
    lblMsg->setPalette(red);
    lblMsg->setWordWrap(true);
    root->addWidget(lblMsg);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    btnOk = new QPushButton(GlyphIcon(TGlyph::Import), QStringLiteral("导入"), this);
    btnCancel = new QPushButton(GlyphIcon(TGlyph::Cancel), QStringLiteral("取消"), this);
    for (QPushButton* b : {btnOk, btnCancel}) {
        b->setMinimumSize(120, 34);
        buttons->addWidget(b);
    }
    btnOk->setDefault(true);
    root->addLayout(buttons);

    connect(btnOk, &QPushButton::clicked, this, &QDialog::accept);
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
    // This handler does not check FFilling. Toggling the header always rebuilds the list, because
    // the item captions include the first row's text only when the header box is ticked.
    connect(chkHeader, &QCheckBox::toggled, this, [this] { RunGuarded([this] { FillColumns(); }); });
    // SetRoles and FillColumns change check states item by item, and each change emits
    // itemChanged; FFilling makes those changes skip the preview.
    connect(lstColumns, &QListWidget::itemChanged, this, [this] {
        if (!FFilling)
            RunGuarded([this] { RefreshPreview(); });
    });
    // The sheet names were added before this connect, so filling the box triggers no read.
    connect(cbbSheet, &QComboBox::currentIndexChanged, this, [this](int i) { RunGuarded([this, i] { cbbSheetChange(i); }); });
    for (QComboBox* box : RoleBoxes())
        connect(box, &QComboBox::currentIndexChanged, this, [this] {
            if (!FFilling)
                RunGuarded([this] { RefreshPreview(); });
        });
    connect(chkKeepOthers, &QCheckBox::toggled, this, [this] {
        if (!FFilling)
            RunGuarded([this] { RefreshPreview(); });
    });
    // FillColumns must come first so the role boxes hold their column entries before GuessRoles
    // selects among them.
    FillColumns();
    GuessRoles();
}

QList<QComboBox*> TfrmImportColumns::RoleBoxes() const
{
    return {cbbIdColumn, cbbGroupColumn, cbbPhoneColumn, cbbPhotoColumn};
}

int TfrmImportColumns::RoleOf(const QComboBox* Box)
{
    // Returns -1 when the box has no current item, and also for the "（无）" entry, whose data is -1.
    return Box->currentIndex() < 0 ? -1 : Box->currentData().toInt();
}

void TfrmImportColumns::SelectRole(QComboBox* Box, int Column)
{
    // A column the box does not list, such as 5 in a three-column sheet, falls back to index 0,
    // the "（无）" entry.
    const int at = Box->findData(Column);
    Box->setCurrentIndex(at < 0 ? 0 : at);
}

TImportRoles TfrmImportColumns::Roles() const
{
    TImportRoles r;
    r.NameColumns = Columns();
    r.IdColumn = RoleOf(cbbIdColumn);
    r.GroupColumn = RoleOf(cbbGroupColumn);
    r.PhoneColumn = RoleOf(cbbPhoneColumn);
    r.PhotoColumn = RoleOf(cbbPhotoColumn);
    r.KeepOthers = chkKeepOthers->isChecked();
    return r;
}

void TfrmImportColumns::SetRoles(const TImportRoles& Roles)
{
    // Name columns beyond the list's length are ignored, since only existing items are visited.
    // The single RefreshPreview call at the end covers all the changes made here.
    FFilling = true;
    for (int i = 0; i < lstColumns->count(); ++i)
        lstColumns->item(i)->setCheckState(Roles.NameColumns.contains(i) ? Qt::Checked : Qt::Unchecked);
    SelectRole(cbbIdColumn, Roles.IdColumn);
    SelectRole(cbbGroupColumn, Roles.GroupColumn);
    SelectRole(cbbPhoneColumn, Roles.PhoneColumn);
    SelectRole(cbbPhotoColumn, Roles.PhotoColumn);
    chkKeepOthers->setChecked(Roles.KeepOthers);
    FFilling = false;
    RefreshPreview();
}

void TfrmImportColumns::GuessRoles()
{
    // The qualified call reaches the free function, not this member. A first row without header
    // texts yields only column 0 as the name; the other roles stay as a default TImportRoles has
    // them.
    const TRoleGuess guess = ::GuessRoles(FirstRowOf(FSheet));
    TImportRoles roles;
    if (guess.IsHeader()) {
        roles = DefaultRoles(guess, FSheet.ColumnCount);
        // The header names the other columns, so they can be kept by name.
        roles.KeepOthers = true;
    } else {
        roles.NameColumns = {0};
    }
    // Setting the box here can rebuild the list through the toggled handler, which keeps the old
    // ticks; SetRoles then overwrites them with the guess.
    chkHeader->setChecked(guess.IsHeader());
    SetRoles(roles);
}

QStringList TfrmImportColumns::Titles() const { return NamesFromSheet(FSheet, Columns(), Header()); }

QList<TPersonRow> TfrmImportColumns::Rows(const QString& FileFolder) const
{
    return PersonRowsFromSheet(FSheet, Roles(), Header(), FileFolder);
}

QList<int> TfrmImportColumns::Columns() const
{
    QList<int> columns;
    for (int i = 0; i < lstColumns->count(); ++i)
        if (lstColumns->item(i)->checkState() == Qt::Checked)
            columns << i;
    return columns;
}

bool TfrmImportColumns::Header() const { return chkHeader->isChecked(); }

void TfrmImportColumns::cbbSheetChange(int Index)
{
    // A negative index (an emptied box) or the sheet already shown does nothing.
    if (Index < 0 || Index == FSheetIndex)
        return;
    FSheetIndex = Index;
    // The cursor is restored both after a successful read and after an ERaffleError.
    QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    try {
        FSheet = FFile.Read(Index, [] { ProcessMessages(); });
        lblMsg->clear();
    } catch (const ERaffleError& e) {
        // A failed read leaves an empty TSheet, and the message stays in lblMsg: RefreshPreview
        // clears lblMsg only for a sheet that has columns.
        FSheet = TSheet();
        lblMsg->setText(e.Message());
    }
    QGuiApplication::restoreOverrideCursor();
    FillColumns();
    GuessRoles();
}

void TfrmImportColumns::FillColumns()
{
    // The choice of columns stays when only the header choice changes.
    const QList<int> before = Columns();
    // Role choices are kept by column number, so they survive the rebuild whenever that column
    // still exists.
    QList<int> rolesBefore;
    for (QComboBox* box : RoleBoxes())
        rolesBefore << RoleOf(box);
    FFilling = true;
    lstColumns->clear();
    for (QComboBox* box : RoleBoxes()) {
        box->clear();
        // The "（无）" entry, with data -1, is always at index 0 in each role box, which SelectRole
        // relies on.
        box->addItem(QStringLiteral("（无）"), -1);
    }
    for (int c = 0; c < FSheet.ColumnCount; ++c) {
        QString text = QStringLiteral("第 %1 列（%2）").arg(c + 1).arg(ColumnLetters(c));
        const QString caption = FSheet.Cell(0, c).trimmed();
        if (Header() && !caption.isEmpty())
            text += QStringLiteral("：") + caption;
        auto* item = new QListWidgetItem(text, lstColumns);
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable);
        // On the first fill, or when no column was ticked before, only column 0 is ticked. Ticked
        // columns the new sheet lacks simply disappear.
        const bool checked = before.isEmpty() ? c == 0 : before.contains(c);
        item->setCheckState(checked ? Qt::Checked : Qt::Unchecked);
        for (QComboBox* box : RoleBoxes())
            box->addItem(text, c);
    }
    for (int i = 0; i < RoleBoxes().size(); ++i)
        SelectRole(RoleBoxes().at(i), rolesBefore.value(i, -1));
    FFilling = false;
    RefreshPreview();
}

void TfrmImportColumns::RefreshPreview()
{
    const bool header = Header();
    // With the header ticked, row 0 is a caption and the data starts at row 1.
    const int first = header ? 1 : 0;
    // Shows at most kPreviewRows rows and never a negative count: 5 rows with a header show 4, 100
    // rows show 20, and an empty sheet with a header shows 0.
    const int shown = int(qMin<qsizetype>(kPreviewRows, qMax<qsizetype>(0, FSheet.RowCount() - first)));
    const QList<int> columns = Columns();
    const TImportRoles roles = Roles();
    const QList<std::pair<int, QString>> roleColumns{{roles.IdColumn, QStringLiteral("工号")},
                                                     {roles.GroupColumn, QStringLiteral("部门")},
                                                     {roles.PhoneColumn, QStringLiteral("手机")},
                                                     {roles.PhotoColumn, QStringLiteral("照片")}};
    // One column may hold several roles; their names are joined with "/", giving for example
    // "工号/部门".
    auto roleOf = [&](int c) {
        QStringList names;
        for (const auto& [column, name] : roleColumns)
            if (column == c)
                names << name;
        return names.join(u'/');
    };

    tblPreview->clear();
    // Table column 0 holds the resulting name; sheet column c appears at table column c + 1.
    tblPreview->setColumnCount(FSheet.ColumnCount + 1);
    tblPreview->setRowCount(shown);
    QStringList captions{QStringLiteral("抽奖显示内容")};
    for (int c = 0; c < FSheet.ColumnCount; ++c) {
        const QString caption = header ? FSheet.Cell(0, c) : QString();
        QString shown = caption.isEmpty() ? ColumnLetters(c) : caption;
        if (const QString role = roleOf(c); !role.isEmpty())
            shown += QStringLiteral(" [") + role + u']';
        captions << shown;
    }
    tblPreview->setHorizontalHeaderLabels(captions);
    QStringList rowLabels;
    for (int r = 0; r < shown; ++r)
        rowLabels << QString::number(first + r + 1);
    tblPreview->setVerticalHeaderLabels(rowLabels);

    const TSheet part = FSheet.Mid(first, shown);
    // header is false here because part already starts after the header row. value(r) yields an
    // empty title if fewer titles than rows come back.
    const QStringList titles = NamesFromSheet(part, columns, false);
    QFont bold = tblPreview->font();
    bold.setBold(true);
    for (int r = 0; r < shown; ++r) {
        auto* title = new QTableWidgetItem(titles.value(r));
        title->setFont(bold);
        tblPreview->setItem(r, 0, title);
        // Items for the cells with text and the chosen columns only: a
        // sheet can be 16,384 columns wide with one cell in the last.
        for (int c = 0; c < FSheet.ColumnCount; ++c) {
            const QString text = part.Cell(r, c);
            const bool chosen = columns.contains(c);
            if (text.isEmpty() && !chosen)
                continue;
            auto* item = new QTableWidgetItem(text);
            // Chosen name columns get one background and role-only columns another. Empty cells in
            // unchosen columns were skipped above, so they get no item at all.
            if (chosen)
                item->setBackground(QColor(0xFF, 0xF4, 0xCC));
            else if (!roleOf(c).isEmpty())
                item->setBackground(QColor(0xDD, 0xEE, 0xFF));
            tblPreview->setItem(r, c + 1, item);
        }
    }
    tblPreview->resizeColumnsToContents();

    // This counts every data row in the sheet, not only the rows previewed.
    const qsizetype rows = qMax<qsizetype>(0, FSheet.RowCount() - first);
    QString rule = QStringLiteral("共 %1 行将按导入规则导入（去掉首尾空白，重复和空行不导入）。").arg(rows);
    if (roles.IdColumn >= 0)
        rule += QStringLiteral("工号已有的人更新其信息；同名不同工号的人都会导入，名字后加部门或工号以示区分。");
    lblRows->setText(rule);
    // A sheet with no columns, such as one that failed to read, keeps Import disabled and leaves
    // lblMsg as it is. A readable sheet enables Import only when at least one name column is
    // ticked.
    const bool readable = FSheet.ColumnCount > 0;
    if (readable && columns.isEmpty())
        lblMsg->setText(QStringLiteral("请至少选择一列。"));
    else if (readable)
        lblMsg->clear();
    btnOk->setEnabled(readable && !columns.isEmpty());
}
