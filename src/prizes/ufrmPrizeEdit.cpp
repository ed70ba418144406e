#include "ufrmPrizeEdit.h"
#include "uDrawCommitment.h"
#include "uDataAccess.h"
#include "uDbHelper.h"
#include "uErrors.h"
#include "uPrizeCommand.h"
#include "uTextUtil.h"
#include "uUiHelper.h"
#include "uVirtualTreeHelper.h"

#include <QComboBox>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHideEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QSignalBlocker>
#include <QToolButton>
#include <QVBoxLayout>

const QString TfrmPrizeEdit::kAddMode = QStringLiteral("增加");
const QString TfrmPrizeEdit::kEditMode = QStringLiteral("修改");
const QString TfrmPrizeEdit::kNoPicture = QStringLiteral("不显示奖品图片");
const QString TfrmPrizeEdit::kInvalid = QStringLiteral("设置有误");

namespace {

// The labels of the two counts, as conversion errors name them.
const QString kAllNumLabel = QStringLiteral("中奖名额");
const QString kPerNumLabel = QStringLiteral("每次抽取");

// Column positions of a prize list row.
constexpr int kColId = 1;
constexpr int kColTitle = 2;
constexpr int kColAllNum = 3;
constexpr int kColPerNum = 4;
constexpr int kColPrizeTitle = 6;
constexpr int kColPicName = 7;

// The picture kinds the preview reads, chosen by the file's extension.
const QStringList kPictureExtensions = {
    QStringLiteral("bmp"), QStringLiteral("jpg"), QStringLiteral("jpeg"), QStringLiteral("png"),
    QStringLiteral("gif"), QStringLiteral("tif"), QStringLiteral("tiff"), QStringLiteral("ico"),
    QStringLiteral("emf"), QStringLiteral("wmf"),
};

QLabel* RedLabel(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    QPalette red = label->palette();
    red.setColor(QPalette::WindowText, Qt::red);
    label->setPalette(red);
    return label;
}

} // namespace

// ================================================================== spin buttons

// ================================================================== editor

TfrmPrizeEdit::TfrmPrizeEdit(QWidget* parent) : QDialog(parent)
{
    BuildControls();
    FormCreate();
}

void TfrmPrizeEdit::BuildControls()
{
    setWindowTitle(QStringLiteral("编辑奖项"));
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    setFixedSize(739, 463);

    CreateControls();

    auto* body = new QHBoxLayout;
    body->setSpacing(16);
    body->addWidget(imgPrize, 0, Qt::AlignTop);
    body->addLayout(BuildFields(), 1);

    auto* bottom = new QHBoxLayout;
    bottom->addWidget(lblMsg, 1);
    bottom->addWidget(lblID);
    bottom->addWidget(btnSave);
    bottom->addWidget(btnCancel);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(12, 12, 12, 12);
    layout->addLayout(body, 1);
    layout->addLayout(bottom);

    new TKeyPreview(this, [this](QKeyEvent* e) { return FormKeyDown(e); });
    ConnectHandlers();
}

void TfrmPrizeEdit::CreateControls()
{
    imgPrize = new QLabel(this);
    imgPrize->setFixedSize(321, 322);
    imgPrize->setScaledContents(true); // stretched to fill, proportions not kept
    imgPrize->setFrameShape(QFrame::StyledPanel);

    edtTitle = new QLineEdit(this);
    edtAllNum = new QLineEdit(QStringLiteral("1"), this);
    edtPerNum = new QLineEdit(QStringLiteral("1"), this);
    ud1 = new TUpDown(edtAllNum, 1, 100, 1, this);
    ud2 = new TUpDown(edtPerNum, 1, 100, 1, this);
    // Typing is filtered key by key; a paste or a drop of anything but
    // digits is refused the same way.
    for (QLineEdit* count : {edtAllNum, edtPerNum}) {
        count->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), count));
        count->installEventFilter(this);
    }
    edtPrizeTitle = new QLineEdit(this);
    cbbPicName = new QComboBox(this);
    cbbPicName->setToolTip(QStringLiteral("显示【奖品图片】文件夹下的图片"));
    cbbPicName->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    btnOpenPicFolder = new QPushButton(GlyphIcon(TGlyph::Folder, 20), QStringLiteral("打开图片夹"), this);
    btnOpenPicFolder->setToolTip(QStringLiteral("打开【奖品图片】文件夹"));
    btnRefreshPicList = new QPushButton(GlyphIcon(TGlyph::Refresh, 20), QStringLiteral("刷新图片列表"), this);
    lblID = new QLabel(QStringLiteral("0"), this);
    lblID->setVisible(false);
    lblPrizeTimes = RedLabel(QStringLiteral("暂无说明"), this);
    lblPrizeTimes->setWordWrap(true);
    lblMsg = RedLabel(QString(), this);
    lblMsg->setWordWrap(true);
    btnSave = new QPushButton(GlyphIcon(TGlyph::Save, 20), kAddMode, this);
    btnCancel = new QPushButton(GlyphIcon(TGlyph::Cancel, 20), QStringLiteral("取消"), this);
    for (QPushButton* b : {btnOpenPicFolder, btnRefreshPicList, btnSave, btnCancel}) {
        b->setIconSize(QSize(20, 20));
        b->setMinimumHeight(30);
        b->setAutoDefault(false);
    }
    btnSave->setAutoDefault(true);
    btnSave->setDefault(true);
}

QGridLayout* TfrmPrizeEdit::BuildFields()
{
    auto* fields = new QGridLayout;
    fields->setHorizontalSpacing(8);
    fields->setVerticalSpacing(12);
    auto countRow = [this](QLineEdit* edit, TUpDown* ud) {
        auto* row = new QHBoxLayout;
        row->setSpacing(0);
        row->addWidget(edit);
        row->addWidget(ud);
        row->addStretch(1);
        edit->setFixedWidth(120);
        return row;
    };
    fields->addWidget(new QLabel(QStringLiteral("奖项名称:"), this), 0, 0);
    fields->addWidget(edtTitle, 0, 1);
    fields->addWidget(new QLabel(kAllNumLabel + u':', this), 1, 0);
    fields->addLayout(countRow(edtAllNum, ud1), 1, 1);
    fields->addWidget(new QLabel(kPerNumLabel + u':', this), 2, 0);
    fields->addLayout(countRow(edtPerNum, ud2), 2, 1);
    fields->addWidget(new QLabel(QStringLiteral("奖品名称:"), this), 3, 0);
    fields->addWidget(edtPrizeTitle, 3, 1);
    fields->addWidget(new QLabel(QStringLiteral("奖品图片:"), this), 4, 0);
    fields->addWidget(cbbPicName, 4, 1);
    auto* picButtons = new QHBoxLayout;
    picButtons->addWidget(btnOpenPicFolder);
    picButtons->addWidget(btnRefreshPicList);
    picButtons->addStretch(1);
    fields->addLayout(picButtons, 5, 1);
    fields->addWidget(new QLabel(QStringLiteral("抽奖说明:"), this), 6, 0, Qt::AlignTop);
    fields->addWidget(lblPrizeTimes, 6, 1, Qt::AlignTop);
    fields->setRowStretch(7, 1);
    fields->setColumnStretch(1, 1);
    return fields;
}

void TfrmPrizeEdit::ConnectHandlers()
{
    auto guarded = [this](void (TfrmPrizeEdit::*handler)()) {
        return [this, handler] { RunGuarded([&] { (this->*handler)(); }); };
    };
    connect(edtAllNum, &QLineEdit::textChanged, this, guarded(&TfrmPrizeEdit::edtAllNumChange));
    connect(edtPerNum, &QLineEdit::textChanged, this, guarded(&TfrmPrizeEdit::edtAllNumChange));
    connect(cbbPicName, &QComboBox::activated, this, Guarded(this, &TfrmPrizeEdit::cbbPicNameChange));
    connect(btnSave, &QPushButton::clicked, this, guarded(&TfrmPrizeEdit::btnSaveClick));
    connect(btnCancel, &QPushButton::clicked, this, guarded(&TfrmPrizeEdit::btnCancelClick));
    connect(btnOpenPicFolder, &QPushButton::clicked, this, guarded(&TfrmPrizeEdit::btnOpenPicFolderClick));
    connect(btnRefreshPicList, &QPushButton::clicked, this, guarded(&TfrmPrizeEdit::btnRefreshPicListClick));
}

void TfrmPrizeEdit::FormCreate() { LoadPicList(); }

void TfrmPrizeEdit::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    edtTitle->setFocus();
}

void TfrmPrizeEdit::hideEvent(QHideEvent* event)
{
    QDialog::hideEvent(event);
    // Every way of closing ends here: Esc, "取消", the close box, a save.
    if (!event->spontaneous())
        RunGuarded([this] { FormClose(); });
}

void TfrmPrizeEdit::FormClose() { ClearData(); }

bool TfrmPrizeEdit::FormKeyDown(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape) {
        close();
        return true;
    }
    return false;
}

bool TfrmPrizeEdit::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::KeyPress && (watched == edtAllNum || watched == edtPerNum))
        return edtAllNumKeyPress(watched, static_cast<QKeyEvent*>(event));
    return QDialog::eventFilter(watched, event);
}

bool TfrmPrizeEdit::edtAllNumKeyPress(QObject*, QKeyEvent* event)
{
    // Keys that type no character (moving, deleting forwards) and the keys
    // the dialog itself answers (Enter, Esc, Tab) are not characters.
    switch (event->key()) {
    case Qt::Key_Backspace:
    case Qt::Key_Delete:
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Escape:
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
        return false;
    default:
        break;
    }
    const QString typed = event->text();
    if (typed.isEmpty())
        return false;
    const bool digit = typed.size() == 1 && typed.front() >= u'0' && typed.front() <= u'9';
    return !digit; // every other character, control characters included, is dropped
}

void TfrmPrizeEdit::edtAllNumChange() { UpdatePrizeTimes(); }

bool TfrmPrizeEdit::UpdatePrizeTimes()
{
    const qint32 a = StrToInt(edtAllNum->text(), kAllNumLabel);
    const qint32 b = StrToInt(edtPerNum->text(), kPerNumLabel);
    if (b <= 0) {
        lblMsg->setText(QStringLiteral("每次抽取名额不能为0！"));
        lblPrizeTimes->setText(kInvalid);
        return false;
    }
    if (a < b) {
        lblMsg->setText(QStringLiteral("中奖名额不能小于每次抽取名额！"));
        lblPrizeTimes->setText(kInvalid);
        return false;
    }
    const qint32 r = a % b;
    const qint32 n = a / b + (r == 0 ? 0 : 1);
    QString text = QStringLiteral("该奖项分成 ") + QString::number(n) + QStringLiteral(" 次抽取：");
    if (r == 0)
        text += QStringLiteral("每次抽取 ") + QString::number(b) + QStringLiteral(" 名！");
    else
        text += QStringLiteral("前 ") + QString::number(n - 1) + QStringLiteral(" 次每次抽取 ") + QString::number(b)
            + QStringLiteral(" 个名额，") + QStringLiteral("最后一次抽取 ") + QString::number(r)
            + QStringLiteral(" 个名额！");
    lblMsg->clear();
    lblPrizeTimes->setText(text);
    return true;
}

void TfrmPrizeEdit::LoadPicList()
{
    ListFolderFiles(GetExePath(kPrizePicFolder), cbbPicName);
    cbbPicName->addItem(kNoPicture);
    cbbPicName->setCurrentIndex(-1);
}

void TfrmPrizeEdit::ClearData()
{
    edtTitle->clear();
    // Both counts change together: a count the operator had emptied must not
    // raise a conversion error while the dialog closes.
    const bool countsChange = edtAllNum->text() != u"1" || edtPerNum->text() != u"1";
    {
        const QSignalBlocker blockAll(edtAllNum);
        const QSignalBlocker blockPer(edtPerNum);
        edtAllNum->setText(QStringLiteral("1"));
        edtPerNum->setText(QStringLiteral("1"));
    }
    if (countsChange)
        UpdatePrizeTimes();
    edtPrizeTitle->clear();
    cbbPicName->setCurrentIndex(-1);
    imgPrize->clear();
    // A refusal or failure of the last opening is no news at the next one.
    lblMsg->clear();
    // lblID keeps the last edited id; add mode does not read it.
}

void TfrmPrizeEdit::ShowPicture(const QString& Name)
{
    const QString path = FileInFolder(GetExePath(kPrizePicFolder), Name);
    if (path.isEmpty() || !QFileInfo(path).isFile()) {
        imgPrize->clear();
        return;
    }
    if (!kPictureExtensions.contains(QFileInfo(path).suffix().toLower()))
        throw EInvalidGraphic(QStringLiteral("无法读取图片：%1（不支持的图片格式）").arg(path));
    // Loaded in full before it replaces the preview: a picture that cannot
    // be read leaves the previous one on show.
    imgPrize->setPixmap(QPixmap::fromImage(LoadPicture(path)));
}

void TfrmPrizeEdit::InitData(const TGridData* row)
{
    if (!row)
        return;
    lblID->setText(row->value[kColId]);
    edtTitle->setText(row->value[kColTitle]);
    edtAllNum->setText(row->value[kColAllNum]);
    edtPerNum->setText(row->value[kColPerNum]);
    edtPrizeTitle->setText(row->value[kColPrizeTitle]);
    SelectComboText(cbbPicName, row->value[kColPicName]);
    // A damaged picture is reported but must not keep the prize from being
    // edited (and given another picture).
    RunGuarded([&] { ShowPicture(row->value[kColPicName]); });
}

void TfrmPrizeEdit::AddPrize()
{
    // The caption of the save button is the dialog's mode.
    btnSave->setText(kAddMode);
    KeepAboveOwner(this);
    exec();
}

void TfrmPrizeEdit::EditPrize(const TGridData* row)
{
    if (!row)
        return;
    InitData(row);
    btnSave->setText(kEditMode);
    KeepAboveOwner(this);
    exec();
}

void TfrmPrizeEdit::cbbPicNameChange(int index) { ShowPicture(cbbPicName->itemText(index)); }

void TfrmPrizeEdit::btnOpenPicFolderClick() { OpenFolder(GetExePath(kPrizePicFolder)); }

void TfrmPrizeEdit::btnRefreshPicListClick()
{
    // The chosen picture stays chosen while its file is there: the preview
    // keeps showing it, and a save must not store the prize without it.
    const QString chosen = cbbPicName->currentIndex() >= 0 ? cbbPicName->currentText() : QString();
    LoadPicList();
    if (chosen.isEmpty())
        return;
    SelectComboText(cbbPicName, chosen);
    if (cbbPicName->currentIndex() < 0)
        imgPrize->clear(); // its file is gone
}

void TfrmPrizeEdit::btnCancelClick() { close(); }

bool TfrmPrizeEdit::SaveRecord()
{
    const bool adding = btnSave->text() == kAddMode;
    FTitle = edtTitle->text();
    FAllNum = QString::number(StrToInt(edtAllNum->text(), kAllNumLabel));
    FPerNum = QString::number(StrToInt(edtPerNum->text(), kPerNumLabel));
    FPrizeTitle = edtPrizeTitle->text();
    FPicName = cbbPicName->currentIndex() >= 0 ? cbbPicName->currentText() : QString();

    TDbCommand command;
    bool missing = false;
    const bool ok = WriteInOneTransaction(command, [&] {
        if (adding) {
            // After every prize there is: Sort counts up from 1, which is
            // what moving up and down relies on.
            FSort = QString::number(qint64(GetMaxValue(QStringLiteral("tb_Prize"), QStringLiteral("Sort"))) + 1);
            const TSqlResult inserted =
                ExecSql(SqlLines({QStringLiteral(" insert into tb_Prize(Title, AllNum, PerNum, PrizeTitle, PicName, Sort) "),
                                  QStringLiteral(" values(?, ?, ?, ?, ?, ?)")}),
                        kDbFile,
                        {FTitle, FAllNum.toInt(), FPerNum.toInt(), FPrizeTitle, FPicName, FSort.toLongLong()});
            if (inserted)
                Fid = QString::number(command.Db().LastInsertRowId());
            return inserted;
        }
        Fid = lblID->text();
        const TSQLiteTable found = OpenTable(
            SqlLines({QStringLiteral(" select Sort "), QStringLiteral(" from tb_Prize "), QStringLiteral(" where id =?")}),
            kDbFile, {IdParam(Fid)});
        if (found.RowCount() == 0) {
            missing = true;
            return TSqlResult::Failed(QString()); // said in lblMsg
        }
        FSort = found.Cell(0, 0);
        // Sort and the winners stay as they are.
        return ExecSql(SqlLines({QStringLiteral(" update tb_Prize set "),
                                 QStringLiteral(" Title =?, AllNum =?, PerNum =?, PrizeTitle =?, PicName =? "),
                                 QStringLiteral(" where id =?")}),
                       kDbFile, {FTitle, FAllNum.toInt(), FPerNum.toInt(), FPrizeTitle, FPicName, IdParam(Fid)});
    });
    if (!ok)
        lblMsg->setText(missing ? QStringLiteral("保存失败！该奖项已被删除。") : QStringLiteral("保存失败！"));
    return ok;
}

void TfrmPrizeEdit::btnSaveClick()
{
    if (RefuseWhileDrawCommitted())
        return;
    // A count that is no integer raises here: the error box shows it and
    // nothing is stored. Counts the stage cannot draw are refused with the
    // reason in lblMsg.
    if (!UpdatePrizeTimes())
        return;
    if (TrimControl(edtTitle->text()).isEmpty()) {
        lblMsg->setText(QStringLiteral("奖项名称不能为空！"));
        edtTitle->setFocus();
        return;
    }
    if (!SaveRecord())
        return;

    const QString savedId = Fid;
    close();
    Q_EMIT PrizeSaved(savedId);
}
