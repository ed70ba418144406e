#include "ufrmSetting.h"
#include "uPeople.h"

#include "uCjkFonts.h"
#include "uColorCaptions.h"
#include "uColorText.h"
#include "uDbHelper.h"
#include "uErrors.h"
#include "uFileUtil.h"
#include "uTextUtil.h"
#include "uScreens.h"
#include "uUiHelper.h"
#include "uVerifiableDraw.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFontDatabase>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QAbstractItemView>
#include <QPainter>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QScreen>
#include <QShowEvent>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>
#include <typeinfo>

#if defined(__GNUG__)
#include <cxxabi.h>
#include <cstdlib>
#include <memory>
#endif

namespace {

// A larger background makes the full-screen stage heavy to repaint; the hint
// under the list tells the operator why.
constexpr qint64 kMaxBackgroundKB = 200;

constexpr int kFirstFontSize = 15;
constexpr int kLastFontSize = 120;
// A drop-down list opens this many rows high and scrolls the rest.
constexpr int kPopupRows = 15;
constexpr int kShiftMin = 0;
constexpr int kShiftMax = 70;

// The default face of this window's font lists (the stage has its own).
const QString kDefaultFont = QStringLiteral("宋体");

const QString kBackgroundTooLarge = QStringLiteral("背景图片不能大于 200 KB！");

QString ReadSetting(const QString& Key, const QString& Default)
{
    return ReadIniString(kMainSection, Key, Default, kConfigFile);
}

QLabel* RedLabel(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    QPalette pal = label->palette();
    pal.setColor(QPalette::WindowText, Qt::red);
    label->setPalette(pal);
    return label;
}

// A drop-down list opens kPopupRows high and scrolls the rest. A style that
// opens a list as a menu over the box (the default one here, for lists that
// cannot be typed into) would ignore the row count and fill the screen's
// height; the style sheet asks for the scrolling list instead.
void LimitPopupRows(QComboBox* List)
{
    List->setMaxVisibleItems(kPopupRows);
    List->setStyleSheet(QStringLiteral("combobox-popup: 0;"));
}

QIcon ColorSwatch(TColor color)
{
    QPixmap pm(16, 16);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setPen(Qt::black);
    p.setBrush(ToQColor(color));
    p.drawRect(QRect(0, 0, 15, 15));
    p.end();
    return QIcon(pm);
}

// A list of font families whose drop-down is wide enough for the longest
// name drawn in its own face. The width is measured when the list first
// opens, since measuring means loading every face.
class TFontList final : public QComboBox {
public:
    using QComboBox::QComboBox;

    void showPopup() override
    {
        if (!FMeasured) {
            FMeasured = true;
            int widest = 0;
            for (int i = 0; i < count(); ++i)
                widest = qMax(widest, QFontMetrics(QFont(itemText(i))).horizontalAdvance(itemText(i)));
            view()->parentWidget()->setMinimumWidth(widest + 40);
        }
        QComboBox::showPopup();
    }

private:
    bool FMeasured = false;
};

} // namespace

// ------------------------------------------------------------------ texts

QString TfrmSetting::SaveDoneText(const QTime& time)
{
    return QStringLiteral("在 ") + time.toString(QStringLiteral("HH:mm:ss")) + QStringLiteral(" 保存成功！ ");
}

QString TfrmSetting::SaveFailedText(const QTime& time)
{
    return SettingsWriteFailedText(time);
}

QString TfrmSetting::ExceptionClassName(const std::exception& e)
{
    if (const auto* re = dynamic_cast<const ERaffleError*>(&e))
        return re->ClassName();
    const char* raw = typeid(e).name();
#if defined(__GNUG__)
    int status = 0;
    std::unique_ptr<char, void (*)(void*)> demangled(abi::__cxa_demangle(raw, nullptr, nullptr, &status), std::free);
    if (status == 0 && demangled)
        return QString::fromLatin1(demangled.get());
#endif
    QString name = QString::fromLatin1(raw);
    for (const QString& prefix : {QStringLiteral("class "), QStringLiteral("struct ")})
        if (name.startsWith(prefix))
            name.remove(0, prefix.size());
    return name;
}

QString TfrmSetting::ExceptionReportText(const std::exception& e)
{
    QString message;
    if (const auto* re = dynamic_cast<const ERaffleError*>(&e))
        message = re->Message();
    else
        message = QString::fromLocal8Bit(e.what());
    return QStringLiteral("异常类名 Exception class：") + ExceptionClassName(e) + QChar(13)
        + QStringLiteral("异常信息 Exception Information：") + message;
}

bool TfrmSetting::StorableBackgroundName(const QString& Name)
{
    // The settings file keeps a value on one line and drops blanks around it
    // when it is read: such a name would be stored as another one.
    if (Name.contains(u'\r') || Name.contains(u'\n'))
        return false;
    const auto blank = [](QChar c) { return c == u' ' || c == u'\t'; };
    return Name.isEmpty() || (!blank(Name.front()) && !blank(Name.back()));
}

QString TfrmSetting::BackgroundNameText(const QString& Name)
{
    QString shown = Name;
    shown.replace(QStringLiteral("\r\n"), QStringLiteral("↵"));
    shown.replace(u'\r', u'↵');
    shown.replace(u'\n', u'↵');
    return QStringLiteral("背景图片的文件名不能含有换行，开头和结尾也不能有空格，否则无法保存到设置文件："
                          "“%1”。请把这个图片改名后点击“刷新图片列表”再选择。")
        .arg(shown);
}

// ------------------------------------------------------------------ the window

const QStringList& TfrmSetting::SettingKeys()
{
    static const QStringList keys = {
        QStringLiteral("BackgroundPic"),
        QStringLiteral("MainTitle"),
        QStringLiteral("MainTitleFont"),
        QStringLiteral("MainTitleFontSize"),
        QStringLiteral("MainTitleFontColor"),
        QStringLiteral("MainTitleTop"),
        QStringLiteral("MainTitleBottom"),
        QStringLiteral("MainTitleLeft"),
        QStringLiteral("MainTitleRight"),
        QStringLiteral("SubTitle"),
        QStringLiteral("SubTitleFont"),
        QStringLiteral("SubTitleFontSize"),
        QStringLiteral("SubTitleFontColor"),
        QStringLiteral("SubTitleTop"),
        // Written under this spelling as the program always has; key names
        // ignore letter case, so readers of "SubTitleBottom" get it.
        QStringLiteral("SubTitlebottom"),
        QStringLiteral("SubTitleLeft"),
        QStringLiteral("SubTitleRight"),
        QStringLiteral("LuckyFont"),
        QStringLiteral("LuckyFontSize"),
        QStringLiteral("LuckyFontColor"),
    };
    return keys;
}

TfrmSetting::TfrmSetting(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("frmSetting"));
    setWindowTitle(QStringLiteral("系统设置"));
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint
                   | Qt::MSWindowsFixedSizeDialogHint);
    setModal(false);
    setFixedSize(678, 572);

    BuildControls();
    ConnectChanges();

    new TKeyPreview(this, [this](QKeyEvent* e) { return FormKeyDown(e); });
}

namespace {

template <class W>
W* Named(W* widget, const char* name)
{
    widget->setObjectName(QLatin1String(name));
    return widget;
}

} // namespace

// The controls of one title area; the two title areas share one arrangement.
struct TfrmSetting::TTitleControls {
    QGroupBox*& Group;
    const char* GroupName;
    QString GroupCaption;
    QString TitleCaption;
    QLineEdit*& Title;
    const char* TitleName;
    QComboBox*& Font;
    const char* FontName;
    QComboBox*& Size;
    const char* SizeName;
    QComboBox*& Color;
    const char* ColorName;
    QLineEdit*& Top;
    QLineEdit*& Bottom;
    QLineEdit*& Left;
    QLineEdit*& Right;
    const char* ShiftNames[4];
    TUpDown** UpDowns[4];
    int FirstUpDown; // the number in the name of the first spin button
};

void TfrmSetting::BuildControls()
{
    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(12, 12, 12, 12);
    root->setSpacing(14);

    root->addWidget(BuildBackgroundGroup());
    TTitleControls titles[] = {
        {gbMainTitle, "gbMainTitle", QStringLiteral("主标题区"), QStringLiteral("主标题:"), edtMainTitle,
         "edtMainTitle", cbbMainTitleFont, "cbbMainTitleFont", cbbMainTitleFontSize, "cbbMainTitleFontSize",
         clrbxMainTitleFontColor, "clrbxMainTitleFontColor", edtMainTitleTop, edtMainTitleBottom, edtMainTitleLeft,
         edtMainTitleRight, {"edtMainTitleTop", "edtMainTitleBottom", "edtMainTitleLeft", "edtMainTitleRight"},
         {&ud1, &ud2, &ud3, &ud4}, 1},
        {gbSubTitle, "gbSubTitle", QStringLiteral("副标题区"), QStringLiteral("副标题:"), edtSubTitle, "edtSubTitle",
         cbbSubTitleFont, "cbbSubTitleFont", cbbSubTitleFontSize, "cbbSubTitleFontSize", clrbxSubTitleFontColor,
         "clrbxSubTitleFontColor", edtSubTitleTop, edtSubTitleBottom, edtSubTitleLeft, edtSubTitleRight,
         {"edtSubTitleTop", "edtSubTitleBottom", "edtSubTitleLeft", "edtSubTitleRight"}, {&ud5, &ud6, &ud7, &ud8}, 5},
    };
    for (TTitleControls& t : titles)
        root->addWidget(BuildTitleGroup(t));
    root->addWidget(BuildLuckyGroup());
    root->addStretch(1);
    root->addLayout(BuildButtonRow());
}

QGroupBox* TfrmSetting::BuildBackgroundGroup()
{
    gbBackground = Named(new QGroupBox(QStringLiteral("背景图片"), this), "gbBackground");
    auto* grid = new QGridLayout(gbBackground);
    grid->setHorizontalSpacing(8);
    cbbBackgroundPicList = Named(new QComboBox(gbBackground), "cbbBackgroundPicList");
    cbbBackgroundPicList->setEditable(false);
    LimitPopupRows(cbbBackgroundPicList);
    cbbBackgroundPicList->setMinimumWidth(230);
    cbbBackgroundPicList->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    lblFileSize = Named(RedLabel(QStringLiteral("0 KB"), gbBackground), "lblFileSize");
    lblFileSize->setMinimumWidth(70);
    btnRefreshBackgroundPicList =
        Named(new QPushButton(GlyphIcon(TGlyph::Refresh), QStringLiteral("刷新图片列表"), gbBackground),
              "btnRefreshBackgroundPicList");
    btnOpenBackgroundFolder = Named(
        new QPushButton(GlyphIcon(TGlyph::Folder), QStringLiteral("打开图片夹"), gbBackground),
        "btnOpenBackgroundFolder");
    for (QPushButton* b : {btnRefreshBackgroundPicList, btnOpenBackgroundFolder})
        b->setAutoDefault(false);
    lblBglMsg = Named(RedLabel(QStringLiteral("把图片放在【背景图片】文件夹下，图片不能大于 200 KB，否则程序会很占系统资源！"),
                               gbBackground),
                      "lblBglMsg");
    lblBglMsg->setWordWrap(true);

    grid->addWidget(new QLabel(QStringLiteral("背景图片:"), this), 0, 0);
    grid->addWidget(cbbBackgroundPicList, 0, 1);
    grid->addWidget(lblFileSize, 0, 2);
    grid->addWidget(btnRefreshBackgroundPicList, 0, 3);
    grid->addWidget(btnOpenBackgroundFolder, 0, 4);
    grid->addWidget(lblBglMsg, 1, 0, 1, 5);
    grid->setColumnStretch(1, 1);
    return gbBackground;
}

void TfrmSetting::AddFontRow(QGroupBox* Group, QGridLayout* Grid, int Row, QComboBox*& Font, const char* FontName,
                             QComboBox*& Size, const char* SizeName, QComboBox*& Color, const char* ColorName)
{
    Font = Named(new TFontList(Group), FontName);
    FillFontList(Font);
    Size = Named(new QComboBox(Group), SizeName);
    LimitPopupRows(Size);
    Color = Named(new QComboBox(Group), ColorName);
    FillColorList(Color);
    auto* line = new QHBoxLayout;
    line->setSpacing(6);
    line->addWidget(Font, 3);
    line->addSpacing(10);
    line->addWidget(new QLabel(QStringLiteral("字号:"), Group));
    line->addWidget(Size, 1);
    line->addSpacing(10);
    line->addWidget(new QLabel(QStringLiteral("颜色:"), Group));
    line->addWidget(Color, 2);
    Grid->addWidget(new QLabel(QStringLiteral("字体:"), Group), Row, 0);
    Grid->addLayout(line, Row, 1);
}

QGroupBox* TfrmSetting::BuildTitleGroup(TTitleControls& t)
{
    t.Group = Named(new QGroupBox(t.GroupCaption, this), t.GroupName);
    auto* grid = new QGridLayout(t.Group);
    grid->setHorizontalSpacing(8);
    grid->setVerticalSpacing(12);
    grid->setColumnMinimumWidth(0, 80);

    t.Title = Named(new QLineEdit(t.Group), t.TitleName);
    QFont bold = t.Title->font();
    bold.setBold(true);
    t.Title->setFont(bold);
    grid->addWidget(new QLabel(t.TitleCaption, t.Group), 0, 0);
    grid->addWidget(t.Title, 0, 1);

    AddFontRow(t.Group, grid, 1, t.Font, t.FontName, t.Size, t.SizeName, t.Color, t.ColorName);

    grid->addWidget(new QLabel(QStringLiteral("区域内边距:"), t.Group), 2, 0);
    grid->addLayout(BuildShiftRow(t), 2, 1);
    return t.Group;
}

QHBoxLayout* TfrmSetting::BuildShiftRow(TTitleControls& t)
{
    auto* shifts = new QHBoxLayout;
    shifts->setSpacing(4);
    QLineEdit** fields[4] = {&t.Top, &t.Bottom, &t.Left, &t.Right};
    const QString sides[4] = {QStringLiteral("上"), QStringLiteral("下"), QStringLiteral("左"), QStringLiteral("右")};
    for (int i = 0; i < 4; ++i) {
        auto* edit = Named(new QLineEdit(QStringLiteral("0"), t.Group), t.ShiftNames[i]);
        edit->setFixedWidth(52);
        // Digits only; an input method would bypass the typed-key filter,
        // and a paste or a drop is refused whole unless it is digits.
        edit->setAttribute(Qt::WA_InputMethodEnabled, false);
        edit->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), edit));
        edit->installEventFilter(this);
        *fields[i] = edit;
        auto* ud = new TUpDown(edit, kShiftMin, kShiftMax, kShiftMin, t.Group);
        ud->setObjectName(QStringLiteral("ud%1").arg(t.FirstUpDown + i));
        *t.UpDowns[i] = ud;
        if (i > 0)
            shifts->addSpacing(14);
        shifts->addWidget(new QLabel(sides[i], t.Group));
        shifts->addWidget(edit);
        shifts->addWidget(ud);
    }
    shifts->addStretch(1);
    return shifts;
}

QGroupBox* TfrmSetting::BuildLuckyGroup()
{
    gbLucky = Named(new QGroupBox(QStringLiteral("抽奖显示区"), this), "gbLucky");
    auto* grid = new QGridLayout(gbLucky);
    grid->setHorizontalSpacing(8);
    grid->setColumnMinimumWidth(0, 80);
    AddFontRow(gbLucky, grid, 0, cbbLuckyFont, "cbbLuckyFont", cbbLuckyFontSize, "cbbLuckyFontSize",
               clrbxLuckyFontColor, "clrbxLuckyFontColor");
    // The screen the stage runs on, for a projector beside the laptop.
    cbbScreen = Named(new QComboBox(gbLucky), "cbbScreen");
    cbbScreen->setEditable(false);
    cbbScreen->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    cbbScreen->setMinimumWidth(230);
    auto* screenRow = new QHBoxLayout;
    screenRow->addWidget(cbbScreen);
    grid->addWidget(new QLabel(QStringLiteral("放映屏幕:"), gbLucky), 1, 0);
    grid->addLayout(screenRow, 1, 1);
    // The people's cards: what stands under a name, beside the screen;
    // the privacy and the photos with the draw's other switches below.
    cbbSubLine = Named(new QComboBox(gbLucky), "cbbSubLine");
    cbbSubLine->addItem(QStringLiteral("部门"), int(TSubLine::Dept));
    cbbSubLine->addItem(QStringLiteral("工号"), int(TSubLine::EmpNo));
    cbbSubLine->addItem(QStringLiteral("不显示"), int(TSubLine::None));
    cbbSubLine->setToolTip(QStringLiteral("抽奖时名字下方用小字显示的内容"));
    screenRow->addSpacing(16);
    screenRow->addWidget(new QLabel(QStringLiteral("名字下方显示:"), gbLucky));
    screenRow->addWidget(cbbSubLine);
    screenRow->addStretch(1);
    return gbLucky;
}

QHBoxLayout* TfrmSetting::BuildButtonRow()
{
    auto* bottom = new QHBoxLayout;
    chkVerify = Named(new QCheckBox(QStringLiteral("公证抽奖"), this), "chkVerify");
    chkVerify->setToolTip(QStringLiteral("抽奖前在舞台上公布公证码，抽奖后公布种子，任何人都能复核每一轮的结果"));
    bottom->addWidget(chkVerify);
    chkPrivacy = Named(new QCheckBox(QStringLiteral("隐私显示"), this), "chkPrivacy");
    chkPrivacy->setToolTip(QStringLiteral("舞台和抽奖结果中的名字只显示部分（如 张*三），名单中的手机号显示为 138****1234；"
                                          "导出的名单和数据库中保留完整信息"));
    bottom->addWidget(chkPrivacy);
    chkPhotos = Named(new QCheckBox(QStringLiteral("显示照片"), this), "chkPhotos");
    chkPhotos->setToolTip(QStringLiteral("照片来自导入的照片列，或数据文件夹中的【照片】文件夹（按工号或名字命名，如 1023.jpg）"));
    bottom->addWidget(chkPhotos);
    bottom->addSpacing(12);
    lblMsg = Named(RedLabel(QString(), this), "lblMsg");
    lblMsg->setTextInteractionFlags(Qt::TextSelectableByMouse);
    btnSave = Named(new QPushButton(GlyphIcon(TGlyph::Save), QStringLiteral("应用"), this), "btnSave");
    btnCancel = Named(new QPushButton(GlyphIcon(TGlyph::Cancel), QStringLiteral("关闭"), this), "btnCancel");
    btnSave->setDefault(true);
    btnCancel->setAutoDefault(false);
    for (QPushButton* b : {btnSave, btnCancel})
        b->setMinimumWidth(90);
    bottom->addWidget(lblMsg, 1);
    bottom->addWidget(btnSave);
    bottom->addWidget(btnCancel);
    return bottom;
}

void TfrmSetting::FillFontList(QComboBox* List)
{
    // Titles and names are Chinese: a face that cannot show them is no choice.
    List->addItems(CjkFontFamilies());
    // Each entry in its own face, so the operator sees what the stage will show.
    for (int i = 0; i < List->count(); ++i)
        List->setItemData(i, QFont(List->itemText(i)), Qt::FontRole);
    List->setCurrentIndex(-1);
    LimitPopupRows(List);
}

void TfrmSetting::FillColorList(QComboBox* List)
{
    // Shown by its Chinese name beside a swatch; stored by its name.
    auto add = [List](const TNamedColor& c) {
        List->addItem(ColorSwatch(c.Value), ColorCaption(QLatin1String(c.Name)), c.Value);
    };
    for (const TNamedColor& c : NamedColors())
        add(c);
    for (const TNamedColor& c : SystemColors()) {
        // "No colour" and "the control's default" are not colours a title can take.
        const QLatin1String name(c.Name);
        if (name == QLatin1String("clNone") || name == QLatin1String("clDefault"))
            continue;
        add(c);
    }
    List->setCurrentIndex(-1);
    LimitPopupRows(List);
}

void TfrmSetting::ConnectChanges()
{
    const auto change = Guarded(this, &TfrmSetting::ContentChange);
    for (QLineEdit* edit : {edtMainTitle, edtSubTitle, edtMainTitleTop, edtMainTitleBottom, edtMainTitleLeft,
                            edtMainTitleRight, edtSubTitleTop, edtSubTitleBottom, edtSubTitleLeft, edtSubTitleRight})
        connect(edit, &QLineEdit::textChanged, this, [change] { change(); });
    for (QComboBox* box : {cbbMainTitleFont, cbbSubTitleFont, cbbLuckyFont, cbbMainTitleFontSize,
                           cbbSubTitleFontSize, cbbLuckyFontSize, clrbxMainTitleFontColor, clrbxSubTitleFontColor,
                           clrbxLuckyFontColor})
        connect(box, &QComboBox::currentIndexChanged, this, [change] { change(); });

    // A background is taken when the operator picks it, not when the list is refilled.
    connect(cbbBackgroundPicList, &QComboBox::activated, this, Guarded(this, &TfrmSetting::cbbBackgroundPicListSelect));
    connect(chkVerify, &QCheckBox::clicked, this, Guarded(this, &TfrmSetting::chkVerifyClick));
    connect(cbbScreen, &QComboBox::activated, this, Guarded(this, &TfrmSetting::cbbScreenSelect));
    connect(cbbSubLine, &QComboBox::activated, this, Guarded(this, &TfrmSetting::cbbSubLineSelect));
    connect(chkPrivacy, &QCheckBox::clicked, this, Guarded(this, &TfrmSetting::chkPrivacyClick));
    connect(chkPhotos, &QCheckBox::clicked, this, Guarded(this, &TfrmSetting::chkPhotosClick));
    connect(btnSave, &QPushButton::clicked, this, Guarded(this, &TfrmSetting::btnSaveClick));
    connect(btnCancel, &QPushButton::clicked, this, Guarded(this, &TfrmSetting::btnCancelClick));
    connect(btnRefreshBackgroundPicList, &QPushButton::clicked, this,
            Guarded(this, &TfrmSetting::btnRefreshBackgroundPicListClick));
    connect(btnOpenBackgroundFolder, &QPushButton::clicked, this,
            Guarded(this, &TfrmSetting::btnOpenBackgroundFolderClick));
}

// ------------------------------------------------------------------ events

void TfrmSetting::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // A window restored by the desktop is no new showing; only show() loads.
    if (event->spontaneous())
        return;
    RunGuarded([this] { FormShow(); });
}

void TfrmSetting::FormShow()
{
    // A message of an earlier showing would pass for one about this one.
    lblMsg->clear();
    PlaceClearOfTitles();
    LoadScreenList();
    LoadBackgroundPicList();
    LoadVerifySetting();
    LoadPeopleSetting();
    LoadSetting();
}

void TfrmSetting::PlaceClearOfTitles()
{
    QWidget* owner = parentWidget() ? parentWidget()->window() : nullptr;
    if (!owner)
        return;
    const QRect area = owner->frameGeometry();
    // A window's position is that of its frame.
    const QSize frame = frameGeometry().size().expandedTo(size());
    QRect place(area.center() - QPoint(frame.width() / 2, frame.height() / 2), frame);
    // Centred over the stage the window would hide the titles it changes:
    // it opens below them, or as far down as the screen allows.
    const QRect titles = FStage ? FStage->TitleArea() : QRect();
    const QScreen* screen = owner->screen();
    const QRect room = screen ? screen->availableGeometry() : area;
    if (!titles.isEmpty() && place.intersects(titles)) {
        constexpr int kGap = 8;
        place.moveTop(titles.bottom() + 1 + kGap);
        if (place.bottom() > room.bottom())
            place.moveBottom(room.bottom());
    }
    place.moveLeft(qBound(room.left(), place.left(), qMax(room.left(), room.right() + 1 - place.width())));
    place.moveTop(qMax(room.top(), place.top()));
    move(place.topLeft());
}

void TfrmSetting::LoadScreenList()
{
    const QString chosen = ChosenScreenName();
    cbbScreen->clear();
    cbbScreen->setPlaceholderText(QString());
    for (QScreen* screen : ConnectedScreens())
        cbbScreen->addItem(ScreenCaption(screen), screen->name());
    const int at = chosen.isEmpty() ? 0 : cbbScreen->findData(chosen);
    if (at >= 0) {
        cbbScreen->setCurrentIndex(at);
        return;
    }
    // The chosen projector is not connected: the stage is on the first
    // screen meanwhile, and the choice stays stored until another is made.
    cbbScreen->setCurrentIndex(-1);
    cbbScreen->setPlaceholderText(chosen + QStringLiteral("（未连接）"));
}

void TfrmSetting::cbbScreenSelect()
{
    const QString name = cbbScreen->currentData().toString();
    if (name.isEmpty())
        return;
    cbbScreen->setPlaceholderText(QString());
    if (!StoreChosenScreen(name)) {
        lblMsg->setText(SaveFailedText(QTime::currentTime()));
        return;
    }
    lblMsg->setText(SaveDoneText(QTime::currentTime()));
    if (FStage)
        FStage->InitSetting();
}

bool TfrmSetting::FormKeyDown(QKeyEvent* Key)
{
    if (Key->key() == Qt::Key_Escape) {
        close();
        return true;
    }
    return false;
}

bool TfrmSetting::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        for (TUpDown* ud : {ud1, ud2, ud3, ud4, ud5, ud6, ud7, ud8}) {
            if (ud->Associate() != watched)
                continue;
            return !edtMainTitleTopKeyPress(key);
        }
    }
    return QDialog::eventFilter(watched, event);
}

bool TfrmSetting::edtMainTitleTopKeyPress(QKeyEvent* Key)
{
    // Only typed characters are filtered: editing keys, shortcuts (Ctrl+V and
    // the like) and Enter keep working.
    const QString text = Key->text();
    // A shortcut may carry its letter as text on some systems ("v" for
    // Ctrl+V); it is no typed character. What it pastes is held to the
    // field's own digits-only rule.
    if (Key->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))
        return true;
    for (const QChar c : text)
        if (c.isPrint() && !(c >= u'0' && c <= u'9'))
            return false;
    return true;
}

void TfrmSetting::btnSaveClick() { SaveSetting(); }

void TfrmSetting::btnCancelClick() { close(); }

void TfrmSetting::ContentChange()
{
    if (isSettintLoadDone)
        SaveSetting();
}

void TfrmSetting::cbbBackgroundPicListSelect()
{
    if (!StorableBackgroundName(SelectedBackgroundName())) {
        ShowError(BackgroundNameText(SelectedBackgroundName()));
        // Back to the background in use, so the next change stores that one.
        cbbBackgroundPicList->setCurrentIndex(-1);
        SelectComboItem(cbbBackgroundPicList, FBackgroundPic);
        ShowFileSize(GetPicFileSize(cbbBackgroundPicList->currentIndex() >= 0 ? FBackgroundPic : QString()));
        return;
    }
    const qint64 size = GetPicFileSize(SelectedBackgroundName());
    ShowFileSize(size);
    if (size > kMaxBackgroundKB) {
        ShowError(kBackgroundTooLarge);
        return;
    }
    if (isSettintLoadDone)
        SaveSetting();
}

void TfrmSetting::btnRefreshBackgroundPicListClick()
{
    // The background in use stays chosen when its file is still there, so a
    // refresh followed by any change does not drop it from the settings.
    const bool builtIn = cbbBackgroundPicList->currentIndex() == 0;
    const QString current = SelectedBackgroundName();
    LoadBackgroundPicList();
    if (!current.isEmpty())
        SelectComboItem(cbbBackgroundPicList, current);
    else if (builtIn)
        cbbBackgroundPicList->setCurrentIndex(0);
    ShowFileSize(GetPicFileSize(SelectedBackgroundName()));
}

void TfrmSetting::btnOpenBackgroundFolderClick() { OpenFolder(GetExePath(kBackgroundPicFolder)); }

void TfrmSetting::chkVerifyClick()
{
    // The stage reads the mode when a draw begins; nothing to re-apply.
    if (SetVerifiableDrawEnabled(chkVerify->isChecked())) {
        lblMsg->setText(SaveDoneText(QTime::currentTime()));
        return;
    }
    lblMsg->setText(SaveFailedText(QTime::currentTime()));
    LoadVerifySetting();
}

void TfrmSetting::LoadVerifySetting()
{
    chkVerify->setChecked(VerifiableDrawEnabled());
}

void TfrmSetting::LoadPeopleSetting()
{
    // Without a stored choice the stage shows the 部门 when anybody has one.
    TSubLine sub = TSubLine::None;
    if (const auto stored = StoredSubLine()) {
        sub = *stored;
    } else {
        try {
            sub = AnyDept() ? TSubLine::Dept : TSubLine::None;
        } catch (const std::exception&) {
        }
    }
    cbbSubLine->setCurrentIndex(cbbSubLine->findData(int(sub)));
    chkPrivacy->setChecked(PrivacySetting());
    chkPhotos->setChecked(PhotosSetting());
}

void TfrmSetting::PeopleStored(bool Written)
{
    if (!Written) {
        lblMsg->setText(SaveFailedText(QTime::currentTime()));
        LoadPeopleSetting();
        return;
    }
    lblMsg->setText(SaveDoneText(QTime::currentTime()));
    if (FStage)
        FStage->InitSetting();
}

void TfrmSetting::cbbSubLineSelect()
{
    if (cbbSubLine->currentIndex() < 0)
        return;
    PeopleStored(WriteSubLineSetting(TSubLine(cbbSubLine->currentData().toInt())));
}

void TfrmSetting::chkPrivacyClick() { PeopleStored(WritePrivacySetting(chkPrivacy->isChecked())); }

void TfrmSetting::chkPhotosClick() { PeopleStored(WritePhotosSetting(chkPhotos->isChecked())); }

// ------------------------------------------------------------------ operations

const QString TfrmSetting::kDefaultBackground = QStringLiteral("默认背景");

void TfrmSetting::LoadBackgroundPicList()
{
    ListFolderFiles(GetExePath(kBackgroundPicFolder), cbbBackgroundPicList);
    // The stage's own background comes first: choosing it stores no file
    // name, and the stage goes back to its built-in picture.
    cbbBackgroundPicList->insertItem(0, kDefaultBackground, true);
    cbbBackgroundPicList->setCurrentIndex(-1);
}

QString TfrmSetting::SelectedBackgroundName() const
{
    const int at = cbbBackgroundPicList->currentIndex();
    if (at < 0 || cbbBackgroundPicList->itemData(at).toBool())
        return QString();
    return cbbBackgroundPicList->itemText(at);
}

qint64 TfrmSetting::GetPicFileSize(const QString& Name)
{
    const QString path = FileInFolder(GetExePath(kBackgroundPicFolder), Name);
    if (path.isEmpty())
        return 0;
    // A FIFO is never opened: the open would wait for a writer, and the
    // window with it.
    QFile file;
    if (OpenRegularFile(file, path) != TFileRead::Read)
        return 0;
    const qint64 bytes = file.size();
    return (bytes + 1023) / 1024;
}

void TfrmSetting::ShowFileSize(qint64 SizeKB) { lblFileSize->setText(QString::number(SizeKB) + QStringLiteral(" KB")); }

void TfrmSetting::SelectComboItem(QComboBox* List, const QString& Text)
{
    // With repeated entries the last equal one is chosen.
    for (int i = 0; i < List->count(); ++i)
        if (List->itemText(i) == Text)
            List->setCurrentIndex(i);
}

void TfrmSetting::SelectFontItem(QComboBox* List, const QString& Text)
{
    List->setPlaceholderText(QString());
    SelectComboItem(List, Text);
    if (List->currentIndex() >= 0 && List->itemText(List->currentIndex()) == Text)
        return;
    // A face that is not installed (or named in other letter case) selects
    // nothing: the list shows the stored name and a store writes it back
    // unchanged, so moving the settings between computers loses nothing.
    List->setCurrentIndex(-1);
    List->setPlaceholderText(Text);
}

void TfrmSetting::SelectColorItem(QComboBox* List, const QString& ColorText, const QString& Key)
{
    const TColor color = StringToColor(ColorText, Key);
    List->setPlaceholderText(QString());
    const int at = List->findData(color);
    if (at >= 0) {
        List->setCurrentIndex(at);
        return;
    }
    // A valid colour the list does not offer ("$" values, "clNone"): nothing
    // is selected, the list shows the stored text, and a store keeps it.
    List->setCurrentIndex(-1);
    List->setPlaceholderText(ColorToString(color));
}

QString TfrmSetting::FontText(QComboBox* List, const QString& Loaded)
{
    if (List->currentIndex() >= 0) {
        // The stand-in of a default face keeps the default's name in the
        // file: on a computer that has the face, the stage uses it.
        if (IsDefaultFace(Loaded) && FaceToUse(Loaded) == List->currentText())
            return Loaded;
        return List->currentText();
    }
    // Never an empty face: the stage would fall back to whatever the system offers.
    return Loaded.isEmpty() ? kDefaultFont : Loaded;
}

QString TfrmSetting::ColorText(QComboBox* List, const QString& Loaded, const QString& Key)
{
    if (List->currentIndex() >= 0)
        return ColorToString(List->currentData().toInt());
    return ColorToString(StringToColor(Loaded, Key));
}

void TfrmSetting::LoadSetting()
{
    isSettintLoadDone = false;

    for (QComboBox* sizes : {cbbMainTitleFontSize, cbbSubTitleFontSize, cbbLuckyFontSize}) {
        if (sizes->count() == 0)
            for (int size = kFirstFontSize; size <= kLastFontSize; ++size)
                sizes->addItem(QString::number(size));
        sizes->setCurrentIndex(0);
    }

    FBackgroundPic = ReadSetting(QStringLiteral("BackgroundPic"), QString());
    if (FBackgroundPic.isEmpty())
        cbbBackgroundPicList->setCurrentIndex(0); // the built-in background
    else
        SelectComboItem(cbbBackgroundPicList, FBackgroundPic);
    ShowFileSize(GetPicFileSize(FBackgroundPic));

    // A colour text that is no colour ends the load with an error, but only
    // after every control shows its stored value: a later "应用" must not
    // write blanks over settings the load never reached.
    std::exception_ptr firstError;
    auto loadColor = [&](QString& field, const QString& key, const QString& fallback, QComboBox* list) {
        field = ReadSetting(key, fallback);
        try {
            SelectColorItem(list, field, key);
        } catch (...) {
            if (!firstError)
                firstError = std::current_exception();
        }
    };
    auto loadSize = [&](QString& field, const QString& key, const QString& fallback, QComboBox* list) {
        field = ReadSetting(key, fallback);
        SelectComboItem(list, field);
    };
    auto loadFont = [&](QString& field, const QString& key, QComboBox* list) {
        field = ReadSetting(key, kDefaultFont);
        // A default face that is not installed shows as the family the stage
        // draws it with.
        SelectFontItem(list, FaceToUse(field));
    };
    auto loadText = [&](QString& field, const QString& key, const QString& fallback, QLineEdit* edit) {
        field = ReadSetting(key, fallback);
        edit->setText(field);
    };

    loadText(FMainTitle, QStringLiteral("MainTitle"), QStringLiteral("晨川抽奖软件"), edtMainTitle);
    loadFont(FMainTitleFont, QStringLiteral("MainTitleFont"), cbbMainTitleFont);
    loadSize(FMainTitleFontSize, QStringLiteral("MainTitleFontSize"), QStringLiteral("30"), cbbMainTitleFontSize);
    loadColor(FMainTitleFontColor, QStringLiteral("MainTitleFontColor"), QStringLiteral("clWhite"),
              clrbxMainTitleFontColor);
    loadText(FMainTitleTop, QStringLiteral("MainTitleTop"), QStringLiteral("0"), edtMainTitleTop);
    loadText(FMainTitleBottom, QStringLiteral("MainTitleBottom"), QStringLiteral("0"), edtMainTitleBottom);
    loadText(FMainTitleLeft, QStringLiteral("MainTitleLeft"), QStringLiteral("0"), edtMainTitleLeft);
    loadText(FMainTitleRight, QStringLiteral("MainTitleRight"), QStringLiteral("0"), edtMainTitleRight);

    loadText(FSubTitle, QStringLiteral("SubTitle"), QStringLiteral("抽奖仪式"), edtSubTitle);
    loadFont(FSubTitleFont, QStringLiteral("SubTitleFont"), cbbSubTitleFont);
    loadSize(FSubTitleFontSize, QStringLiteral("SubTitleFontSize"), QStringLiteral("25"), cbbSubTitleFontSize);
    loadColor(FSubTitleFontColor, QStringLiteral("SubTitleFontColor"), QStringLiteral("clYellow"),
              clrbxSubTitleFontColor);
    loadText(FSubTitleTop, QStringLiteral("SubTitleTop"), QStringLiteral("0"), edtSubTitleTop);
    loadText(FSubTitleBottom, QStringLiteral("SubTitleBottom"), QStringLiteral("0"), edtSubTitleBottom);
    loadText(FSubTitleLeft, QStringLiteral("SubTitleLeft"), QStringLiteral("0"), edtSubTitleLeft);
    loadText(FSubTitleRight, QStringLiteral("SubTitleRight"), QStringLiteral("0"), edtSubTitleRight);

    loadFont(FLuckyFont, QStringLiteral("LuckyFont"), cbbLuckyFont);
    loadSize(FLuckyFontSize, QStringLiteral("LuckyFontSize"), QStringLiteral("30"), cbbLuckyFontSize);
    loadColor(FLuckyFontColor, QStringLiteral("LuckyFontColor"), QStringLiteral("clYellow"), clrbxLuckyFontColor);

    // Until a load succeeds, only "应用" stores.
    if (firstError)
        std::rethrow_exception(firstError);
    isSettintLoadDone = true;
}

void TfrmSetting::CollectSettings(QList<std::pair<QString, QString>>& Pairs)
{
    const QStringList& keys = SettingKeys();
    auto put = [&](QString& field, const QString& value) {
        field = value;
        Pairs.append({keys.at(Pairs.size()), value});
    };
    put(FBackgroundPic, FBackgroundPic);
    put(FMainTitle, TrimControl(edtMainTitle->text()));
    put(FMainTitleFont, FontText(cbbMainTitleFont, FMainTitleFont));
    put(FMainTitleFontSize, cbbMainTitleFontSize->currentText());
    put(FMainTitleFontColor, ColorText(clrbxMainTitleFontColor, FMainTitleFontColor, QStringLiteral("MainTitleFontColor")));
    put(FMainTitleTop, TrimControl(edtMainTitleTop->text()));
    put(FMainTitleBottom, TrimControl(edtMainTitleBottom->text()));
    put(FMainTitleLeft, TrimControl(edtMainTitleLeft->text()));
    put(FMainTitleRight, TrimControl(edtMainTitleRight->text()));
    put(FSubTitle, TrimControl(edtSubTitle->text()));
    put(FSubTitleFont, FontText(cbbSubTitleFont, FSubTitleFont));
    put(FSubTitleFontSize, cbbSubTitleFontSize->currentText());
    put(FSubTitleFontColor, ColorText(clrbxSubTitleFontColor, FSubTitleFontColor, QStringLiteral("SubTitleFontColor")));
    put(FSubTitleTop, TrimControl(edtSubTitleTop->text()));
    put(FSubTitleBottom, TrimControl(edtSubTitleBottom->text()));
    put(FSubTitleLeft, TrimControl(edtSubTitleLeft->text()));
    put(FSubTitleRight, TrimControl(edtSubTitleRight->text()));
    put(FLuckyFont, FontText(cbbLuckyFont, FLuckyFont));
    put(FLuckyFontSize, cbbLuckyFontSize->currentText());
    put(FLuckyFontColor, ColorText(clrbxLuckyFontColor, FLuckyFontColor, QStringLiteral("LuckyFontColor")));
}

void TfrmSetting::SaveSetting()
{
    // A change that arrives while a store runs (from the stage re-applying, or
    // from spin buttons repeating behind an error box) is stored right after
    // it, never inside it.
    if (FSaving) {
        FSavePending = true;
        return;
    }
    struct TStoring {
        TfrmSetting* Form;
        explicit TStoring(TfrmSetting* form) : Form(form) { Form->FSaving = true; }
        ~TStoring()
        {
            // After a refusal or an error the queued changes would meet the
            // same fate; the controls keep them for the next store.
            Form->FSavePending = false;
            Form->FSaving = false;
        }
    } storing(this);
    bool completed = true;
    do {
        FSavePending = false;
        completed = StoreOnce();
    } while (completed && FSavePending);
}

bool TfrmSetting::StoreOnce()
{
    QList<std::pair<QString, QString>> pairs;
    bool written = false;
    try {
        const QString background = SelectedBackgroundName();
        if (!StorableBackgroundName(background)) {
            ShowError(BackgroundNameText(background));
            return false;
        }
        FBackgroundPic = background;
        const qint64 size = GetPicFileSize(FBackgroundPic);
        ShowFileSize(size);
        if (size > kMaxBackgroundKB) {
            ShowError(kBackgroundTooLarge);
            return false;
        }

        CollectSettings(pairs);
        // One rewrite of the file for all keys: a keystroke stays cheap and the
        // file never holds half a store.
        written = true;
        if (!WriteIniStrings(kMainSection, pairs, kConfigFile)) {
            lblMsg->setText(SaveFailedText(QTime::currentTime()));
            return false;
        }
        lblMsg->setText(SaveDoneText(QTime::currentTime()));

        if (FStage)
            FStage->InitSetting();
        return true;
    } catch (const std::exception& e) {
        // The keys before the failing one stay stored, as they would have had
        // each been written on its own.
        if (!written && !pairs.isEmpty())
            WriteIniStrings(kMainSection, pairs, kConfigFile);
        ShowError(ExceptionReportText(e));
        return false;
    }
}
