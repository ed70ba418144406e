#include "ufrmMain.h"
#include "uBusyIndicator.h"
#include "uCjkFonts.h"
#include "uCommitmentPanel.h"
#include "ufrmAbsent.h"
#include "uDataAccess.h"
#include "uDataFolder.h"
#include "uDrawLog.h"
#include "uDbHelper.h"
#include "uErrors.h"
#include "uFileUtil.h"
#include "uStageCues.h"
#include "uStagePeople.h"
#include "uStagePlatform.h"
#include "uTextUtil.h"
#include "uScreens.h"
#include "uUiHelper.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QContextMenuEvent>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QScreen>
#include <QStandardPaths>
#include <QTime>
#include <QTimer>
#include <QUrl>
#include <cmath>
#include <functional>

static void InitStageResources()
{
    // The pictures live in the stage library; a static library's resources
    // are registered by hand.
    Q_INIT_RESOURCE(stage);
}

namespace {

// The client area the stage is designed for; the controls keep their edges
// from there to any window size.
constexpr int kDesignWidth = 1101;
constexpr int kDesignHeight = 699;
constexpr int kBottomBandHeight = 45;

const QString kLeaveFullScreen = QStringLiteral("退出全屏显示(&ESC)");
const QString kEnterFullScreen = QStringLiteral("进入全屏显示(&ESC)");
const QString kPressSpace = QStringLiteral("请按空格键开始抽奖");

QColor DesignColor(const char* name) { return ColorFromText(QString::fromLatin1(name)); }

QFont DesignFont(const QString& family, int pixels, bool bold = false)
{
    QFont f(family);
    f.setPixelSize(pixels);
    f.setBold(bold);
    return f;
}

QString WriteOwnPage(const QString& page)
{
    // Each user's own copy: an installed program has several users, and a
    // page names the data folder of the one who opens it.
    QString cache = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation);
    if (cache.isEmpty())
        cache = QDir::tempPath();
    const QString folder = cache + QStringLiteral("/chenchuan-raffle/pages");
    QDir().mkpath(folder);
    const QString target = folder + u'/' + page;
    QFile source(QStringLiteral(":/stage/pages/") + page);
    if (source.open(QIODevice::ReadOnly)) {
        QByteArray text = source.readAll();
        text.replace("{{DATA_FOLDER}}", QDir::toNativeSeparators(DataFolder()).toHtmlEscaped().toUtf8());
        SaveFileAtomically(target, text);
    }
    return QUrl::fromLocalFile(target).toString();
}

} // namespace

// ------------------------------------------------------------------ creation

TFrmMain::TFrmMain(QWidget* parent) : QWidget(parent), FEngine(*this)
{
    InitStageResources();
    setWindowTitle(kProgramTitle);
    setWindowIcon(QIcon(QStringLiteral(":/stage/app-icon.png")));
    setFont(DesignFont(QStringLiteral("Tahoma"), 15));
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, QColor(0x5A, 0x0B, 0x0B));
    setPalette(pal);
    resize(kDesignWidth, kDesignHeight);

    CreateControls();
    CreateMenu();
    CreateTimers();
    FKeyPreview = new TKeyPreview(this, [this](QKeyEvent* key) { return FormKeyDown(key); });

    MediaPlayer1 = std::make_unique<TMediaCuePlayer>();
    MediaPlayer1->OnEnd = [this] { MediaPlayer1Notify(); };

    // FormCreate: full screen, borderless, above all other windows, on the
    // screen chosen for the stage.
    setWindowFlags(Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    if (QScreen* s = StageScreen()) {
        setScreen(s);
        setGeometry(s->geometry());
    }
    setWindowState(Qt::WindowFullScreen);
    FFullScreen = true;
    NFullWindow->setText(kLeaveFullScreen);
    update();
    QFont menuFont = QApplication::font("QMenu");
    menuFont.setPointSize(11);
    QApplication::setFont(menuFont, "QMenu");
    pmMain->setFont(menuFont);
    FDir = ProgramFolder();

    // A projector plugged in or pulled out during the evening: the stage
    // follows the chosen screen while it is there, the first one otherwise.
    auto follow = [this] { RunGuarded([this] { FollowStageScreen(); }); };
    connect(qApp, &QGuiApplication::screenAdded, this, follow, Qt::QueuedConnection);
    connect(qApp, &QGuiApplication::screenRemoved, this, follow, Qt::QueuedConnection);
    // Questions asked over the stage stay clear of the names on show.
    SetBoxPlacement([this](QWidget* Owner, QSize Box) { return BoxPlace(Owner, Box); });

    // A photo scaled meanwhile takes its place on the card shown.
    FPeople = std::make_unique<TStagePeople>();
    connect(FPeople.get(), &TStagePeople::PhotoReady, this, [this] {
        if (FShowingNames && FCardMode)
            lblLucky->RepaintBlock();
    });
}

TFrmMain::~TFrmMain()
{
    SetBoxPlacement(nullptr);
    // The player's end report must not reach a window that is going away.
    if (MediaPlayer1)
        MediaPlayer1->OnEnd = nullptr;
}

void TFrmMain::CreateControls()
{
    const QSize design(kDesignWidth, kDesignHeight);

    imgBg = new TStagePicture(this);
    imgBg->setGeometry(0, 0, kDesignWidth, kDesignHeight);
    imgBg->SetPicture(QImage(QStringLiteral(":/stage/background.jpg")));

    lblLucky = new TStageLabel(this);
    lblLucky->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    lblLucky->SetLook(DesignFont(QStringLiteral("Tahoma"), 52), DesignColor("clYellow"));
    lblLucky->SetText(QString());
    lblLucky->move(320, 359);
    lblLucky->hide();
    FLuckyLook = lblLucky->font();

    lblMainTitle = new TStageLabel(this);
    lblMainTitle->SetLook(DesignFont(QStringLiteral("Tahoma"), 60, true), DesignColor("clWhite"));
    lblMainTitle->SetText(QStringLiteral("晨川抽奖软件 "));
    lblMainTitle->move(360, 84);
    lblMainTitle->hide();

    lblSubTitle = new TStageLabel(this);
    lblSubTitle->SetLook(DesignFont(QStringLiteral("Tahoma"), 43, true), DesignColor("clYellow"));
    lblSubTitle->SetText(QStringLiteral("抽奖仪式"));
    lblSubTitle->move(463, 165);
    lblSubTitle->hide();

    imgPrizePic = new TStagePicture(this);
    imgPrizePic->setGeometry(761, 234, 325, 268);

    lblPrizeTitle = new TStageLabel(this);
    lblPrizeTitle->SetLook(DesignFont(QStringLiteral("Tekton Pro"), 23), DesignColor("clYellow"));
    lblPrizeTitle->SetText(QString(79, u' '));
    lblPrizeTitle->move(761, 168);

    imgBottom = new TStagePicture(this);
    imgBottom->setGeometry(0, kDesignHeight - kBottomBandHeight, kDesignWidth, kBottomBandHeight);
    imgBottom->SetPicture(QImage(QStringLiteral(":/stage/bottom.jpg")));

    lblCurrentPrize = new TStageLabel(this);
    lblCurrentPrize->SetLook(DesignFont(QStringLiteral("Tahoma"), 22), DesignColor("clYellow"));
    lblCurrentPrize->SetText(kPressSpace);
    lblCurrentPrize->move(482, 665);

    lblTime = new TStageLabel(this);
    lblTime->SetLook(DesignFont(QStringLiteral("Tahoma"), 20), DesignColor("clMaroon"));
    lblTime->SetText(QStringLiteral("00:00:00"));
    lblTime->move(8, 666);

    lblTips = new TStageLabel(this);
    lblTips->SetLook(DesignFont(QStringLiteral("Tahoma"), 20), DesignColor("clMaroon"));
    lblTips->SetText(QStringLiteral("所有功能尽在右键菜单中"));
    lblTips->move(kDesignWidth - 16 - lblTips->width(), 666);

    pnlCommitment = new TCommitmentPanel(this);

    lblVerify = new TStageLabel(this);
    lblVerify->SetLook(DesignFont(QStringLiteral("Tahoma"), 16), QColor(255, 236, 160));
    lblVerify->move(8, 8);
    lblVerify->hide();

    lblPublicValue = new TStageLabel(this);
    lblPublicValue->SetLook(DesignFont(QStringLiteral("Tahoma"), 24, true), QColor(255, 236, 160));
    lblPublicValue->move(8, 36);
    lblPublicValue->hide();

    FAnchors.Add(lblLucky, {}, design);
    FAnchors.Add(lblVerify, Qt::LeftEdge | Qt::TopEdge, design);
    FAnchors.Add(lblPublicValue, Qt::LeftEdge | Qt::TopEdge, design);
    FAnchors.Add(lblMainTitle, Qt::TopEdge, design);
    FAnchors.Add(lblSubTitle, Qt::TopEdge, design);
    FAnchors.Add(imgPrizePic, Qt::RightEdge, design);
    FAnchors.Add(lblPrizeTitle, Qt::RightEdge, design);
    FAnchors.Add(lblCurrentPrize, Qt::BottomEdge, design);
    FAnchors.Add(lblTime, Qt::LeftEdge | Qt::BottomEdge, design);
    FAnchors.Add(lblTips, Qt::RightEdge | Qt::BottomEdge, design);

    for (TStagePicture* p : {imgBg, imgPrizePic})
        connect(p, &TStagePicture::DoubleClicked, this, [this] { Step(&TFrmMain::ToggleFullScreen); });
    for (TStageLabel* l : {lblLucky, lblMainTitle, lblSubTitle})
        connect(l, &TStageLabel::DoubleClicked, this, [this] { Step(&TFrmMain::ToggleFullScreen); });
    connect(lblLucky, &TStageLabel::MouseReleased, this, [this] { Step(&TFrmMain::lblLuckyMouseUp); });
    connect(lblLucky, &TStageLabel::MouseLeft, this, [this] { Step(&TFrmMain::lblLuckyMouseLeave); });
}

void TFrmMain::CreateMenu()
{
    imgList = {GlyphIcon(TGlyph::Star, 28),    GlyphIcon(TGlyph::List, 28),       GlyphIcon(TGlyph::Play, 28),
               GlyphIcon(TGlyph::Search, 28),  GlyphIcon(TGlyph::Refresh, 28),    GlyphIcon(TGlyph::FullScreen, 28),
               GlyphIcon(TGlyph::Settings, 28), GlyphIcon(TGlyph::Web, 28),       GlyphIcon(TGlyph::Exit, 28)};

    pmMain = new QMenu(this);
    auto item = [this](const QString& caption, int icon, auto handler) {
        QAction* a = pmMain->addAction(caption);
        if (icon >= 0)
            a->setIcon(imgList.at(icon));
        a->setIconVisibleInMenu(true);
        connect(a, &QAction::triggered, this, handler);
        return a;
    };
    NPrize = item(QStringLiteral("第一步：设置奖项"), 0, [this] { Q_EMIT PrizeListRequested(); });
    NName = item(QStringLiteral("第二步：设置名单 "), 1, [this] { Q_EMIT NameListRequested(); });
    NOpenPrizeTask = item(QStringLiteral("第三步：开始抽奖"), 2, [this] { FEngine.NOpenPrizeTaskClick(); });
    pmMain->addSeparator();
    NShowLuckyName = item(QStringLiteral("显示中奖名单"), 3, [this] { FEngine.NOpenPrizeTaskClick(); });
    NRedrawAbsent = item(QStringLiteral("补抽缺席者(&B)"), -1, [this] { Step(&TFrmMain::NRedrawAbsentClick); });
    NRedrawAbsent->setEnabled(false);
    NReturnBack = item(QStringLiteral("返回抽奖界面"), -1, [this] { Step(&TFrmMain::NReturnBackClick); });
    NReturnBack->setEnabled(false);
    NExportLucky = item(QStringLiteral("导出中奖名单"), 2, [this] { Step(&TFrmMain::NExportLuckyClick); });
    NExportLog = item(QStringLiteral("导出抽奖记录"), 2, [this] { Step(&TFrmMain::NExportLogClick); });
    NPrizeAgain = item(QStringLiteral("重新开始抽奖"), 4, [this] { Step(&TFrmMain::NPrizeAgainClick); });
    NRevealSeed = item(QStringLiteral("公布种子(&R)"), -1, [this] { FEngine.NRevealSeedClick(); });
    NRevealSeed->setEnabled(false);
    pmMain->addSeparator();
    NFullWindow = item(kLeaveFullScreen, 5, [this] { Step(&TFrmMain::ToggleFullScreen); });
    NSetting = item(QStringLiteral("系统设置"), 6, [this] { Q_EMIT SettingsRequested(); });
    pmMain->addSeparator();
    mniHome = item(QStringLiteral("官方网站"), -1, [] { OpenUrl(HomePageAddress()); });
    mniTaobao = item(QStringLiteral("官方淘宝店"), -1, [] { OpenUrl(ShopPageAddress()); });
    mniCreateShortcut = item(QStringLiteral("创建桌面快捷方式"), -1, [this] { Step(&TFrmMain::mniCreateShortcutClick); });
    pmMain->addSeparator();
    NCloseAll = item(QStringLiteral("退出程序"), 8, [this] { close(); });
    connect(pmMain, &QMenu::aboutToShow, this, [this] { UpdateRedrawAbsentEnabled(); });
    ExecDialog = [](QDialog& Dialog) { return Dialog.exec() == QDialog::Accepted; };
}

void TFrmMain::CreateTimers()
{
    tmrPreview = new QTimer(this);
    tmrPreview->setInterval(100);
    connect(tmrPreview, &QTimer::timeout, this, [this] { FEngine.PreviewTick(); });

    tmrLucky = new QTimer(this);
    tmrLucky->setInterval(20);
    tmrLucky->setTimerType(Qt::PreciseTimer);
    connect(tmrLucky, &QTimer::timeout, this, [this] { Step(&TFrmMain::tmrLuckyTimer, QStringLiteral("tmrLucky")); });

    tmrTime = new QTimer(this);
    tmrTime->setInterval(1000);
    connect(tmrTime, &QTimer::timeout, this, [this] { RunGuarded([this] { tmrTimeTimer(); }); });
    tmrTime->start();

    tmrClearMemory = new QTimer(this);
    tmrClearMemory->setInterval(5000);
    connect(tmrClearMemory, &QTimer::timeout, this,
            [this] { Step(&TFrmMain::TrimWorkingSet, QStringLiteral("tmrClearMemory")); });
    tmrClearMemory->start();
}

void TFrmMain::SetCuePlayer(std::unique_ptr<ICuePlayer> Player)
{
    if (MediaPlayer1)
        MediaPlayer1->OnEnd = nullptr;
    MediaPlayer1 = std::move(Player);
    if (MediaPlayer1)
        MediaPlayer1->OnEnd = [this] { MediaPlayer1Notify(); };
}

void TFrmMain::Step(void (TFrmMain::*Handler)(), const QString& CoalesceKey)
{
    FEngine.RunStep([this, Handler] { (this->*Handler)(); }, CoalesceKey);
}

// ------------------------------------------------------------------ window events

void TFrmMain::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Switching full screen re-shows the window; the settings and the
    // start-up cue belong to the first showing only.
    if (FShown)
        return;
    FShown = true;
    FormShow();
}

void TFrmMain::FormShow()
{
    // A setting the stage cannot take is reported, but the stage is set up
    // all the same: the start-up cue belongs to it.
    RunGuarded([this] { InitSetting(); });
    RunGuarded([this] { PlayStartSound(); });
    // A draw that ran under a commitment when the program ended goes on
    // under it. A database that cannot be read now is reported by the first
    // command that needs it.
    FEngine.RunStep([this] {
        try {
            FEngine.ReadCommitment();
            FEngine.ShowStoredState();
        } catch (const std::exception&) {
        }
    });
}

void TFrmMain::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    imgBg->setGeometry(rect());
    imgBottom->setGeometry(0, height() - kBottomBandHeight, width(), kBottomBandHeight);
    FAnchors.Apply(size());
    PlaceCommitmentPanel();
    // The names on show are laid out again for the new size: every one of
    // them must stay on the stage.
    if (FShowingNames)
        LayoutLuckyNames();
    // A window of ordinary size goes back to the screen's top-left corner;
    // full screen and maximized are placed by the system.
    if (isWindow() && !(windowState() & (Qt::WindowFullScreen | Qt::WindowMaximized)) && screen()) {
        const QPoint corner = screen()->geometry().topLeft();
        if (pos() != corner)
            move(corner);
    }
}

void TFrmMain::contextMenuEvent(QContextMenuEvent* event)
{
    VerifyStateChanged();
    pmMain->popup(event->globalPos());
    event->accept();
}

void TFrmMain::closeEvent(QCloseEvent* event)
{
    // Closing the stage ends the program, whatever other window is open.
    QWidget::closeEvent(event);
    if (event->isAccepted() && QCoreApplication::instance())
        QCoreApplication::quit();
}

bool TFrmMain::FormKeyDown(QKeyEvent* Key)
{
    if (Key->key() == Qt::Key_Escape) {
        Step(&TFrmMain::ToggleFullScreen);
        return true;
    }
    // A presenter remote sends Page Down (some send the Right arrow) for
    // "next": on the stage it is Space.
    if (Key->key() == Qt::Key_Space || Key->key() == Qt::Key_PageDown || Key->key() == Qt::Key_Right) {
        // Holding the key down is one press, not a start and a stop.
        if (!Key->isAutoRepeat())
            FEngine.KeySpace();
        return true;
    }
    return false;
}

void TFrmMain::ToggleFullScreen()
{
    const bool visible = isVisible();
    if (NFullWindow->text() == kEnterFullScreen) {
        setWindowFlags(Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
        if (QScreen* s = StageScreen()) {
            setScreen(s);
            setGeometry(s->geometry());
        }
        setWindowState(Qt::WindowFullScreen);
        FFullScreen = true;
        NFullWindow->setText(kLeaveFullScreen);
    } else {
        setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint
                       | Qt::WindowCloseButtonHint);
        setWindowState(Qt::WindowMaximized);
        FFullScreen = false;
        NFullWindow->setText(kEnterFullScreen);
    }
    // The windows open over the stage stay over it in full screen, and
    // stop staying above everything else in a window.
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w != this && w->isVisible() && w->parentWidget())
            KeepAboveOwner(w);
    if (visible) {
        show();
        // Space and Esc must still reach the stage after the switch: the
        // new window takes the focus once the system has shown it.
        QTimer::singleShot(0, this, [this] {
            raise();
            activateWindow();
        });
    }
    update();
}

// ------------------------------------------------------------------ appearance

int TFrmMain::ScreenWidth() const
{
    if (QScreen* s = screen())
        return s->geometry().width();
    return width();
}

void TFrmMain::Place(QWidget* Control, int Left, int Top)
{
    Control->move(Left, Top);
    FAnchors.Rebase(Control, size());
}

void TFrmMain::ApplyTitleLook(TStageLabel* Label, const QString& Text, const QString& Font, qint32 Size,
                              const QColor& Color)
{
    Label->setText(Text);
    ApplyFontLook(Label, Font, Size, Color);
}

void TFrmMain::ApplyFontLook(TStageLabel* Label, const QString& Font, qint32 Size, const QColor& Color)
{
    Label->ClearNameBlock();
    QFont f = Label->font();
    f.setFamily(FaceToUse(Font));
    if (Size > 0)
        f.setPointSize(Size);
    Label->setFont(f);
    Label->adjustSize();
    QPalette pal = Label->palette();
    pal.setColor(QPalette::WindowText, Color);
    Label->setPalette(pal);
}

void TFrmMain::InitSetting()
{
    const QString main = kMainSection;
    // A setting the stage cannot take (a colour that is no colour, a
    // background that is no picture) keeps its default or the picture on
    // show, and is reported once, after every other setting is applied: the
    // titles and the names must be on show whatever one setting holds.
    QStringList problems;
    std::exception_ptr firstProblem;
    auto attempt = [&](const std::function<void()>& step) {
        try {
            step();
        } catch (const ERaffleError& e) {
            problems << e.Message();
            if (!firstProblem)
                firstProblem = std::current_exception();
        }
    };
    auto colorOf = [&](const QString& Key, const QString& Text, const char* Default) {
        QColor color = DesignColor(Default);
        attempt([&] { color = ToQColor(StringToColor(Text, Key)); });
        return color;
    };

    // The screen first: the titles are centred on its width.
    attempt([this] { FollowStageScreen(); });

    FBackgroundPic = ReadIniString(main, QStringLiteral("BackgroundPic"), QString());
    const QString background = FileInFolder(GetExePath(kBackgroundPicFolder), FBackgroundPic);
    if (!background.isEmpty() && QFileInfo(background).isFile())
        attempt([&] { imgBg->SetPicture(LoadPicture(background)); });
    else if (FBackgroundPic.isEmpty())
        ShowBuiltInBackground(); // "默认背景" in the settings window

    FMainTitle = ReadIniString(main, QStringLiteral("MainTitle"), kProgramTitle);
    FMainTitleTop = ReadIniInteger(main, QStringLiteral("MainTitleTop"), 0);
    FMainTitleBottom = ReadIniInteger(main, QStringLiteral("MainTitleBottom"), 0);
    FMainTitleLeft = ReadIniInteger(main, QStringLiteral("MainTitleLeft"), 0);
    FMainTitleRight = ReadIniInteger(main, QStringLiteral("MainTitleRight"), 0);
    FMainTitleFont = ReadIniString(main, QStringLiteral("MainTitleFont"), QStringLiteral("Tahoma"));
    FMainTitleFontSize = ReadIniInteger(main, QStringLiteral("MainTitleFontSize"), 35);
    FMainTitleFontColor = ReadIniString(main, QStringLiteral("MainTitleFontColor"), QStringLiteral("clWhite"));
    ApplyTitleLook(lblMainTitle, FMainTitle, FMainTitleFont, FMainTitleFontSize,
                   colorOf(QStringLiteral("MainTitleFontColor"), FMainTitleFontColor, "clWhite"));
    Place(lblMainTitle, (ScreenWidth() - lblMainTitle->width()) / 2 + FMainTitleLeft - FMainTitleRight,
          65 + FMainTitleTop - FMainTitleBottom);
    lblMainTitle->show();

    FSubTitle = ReadIniString(main, QStringLiteral("SubTitle"), QStringLiteral("抽奖仪式"));
    FSubTitleFont = ReadIniString(main, QStringLiteral("SubTitleFont"), QStringLiteral("Tahoma"));
    FSubTitleFontSize = ReadIniInteger(main, QStringLiteral("SubTitleFontSize"), 25);
    FSubTitleFontColor = ReadIniString(main, QStringLiteral("SubTitleFontColor"), QStringLiteral("clYellow"));
    FSubTitleTop = ReadIniInteger(main, QStringLiteral("SubTitleTop"), 0);
    FSubTitleBottom = ReadIniInteger(main, QStringLiteral("SubTitleBottom"), 0);
    FSubTitleLeft = ReadIniInteger(main, QStringLiteral("SubTitleLeft"), 0);
    FSubTitleRight = ReadIniInteger(main, QStringLiteral("SubTitleRight"), 0);
    ApplyTitleLook(lblSubTitle, FSubTitle, FSubTitleFont, FSubTitleFontSize,
                   colorOf(QStringLiteral("SubTitleFontColor"), FSubTitleFontColor, "clYellow"));
    Place(lblSubTitle, (ScreenWidth() - lblSubTitle->width()) / 2 + FSubTitleLeft - FSubTitleRight,
          123 + FSubTitleTop - FSubTitleBottom);
    lblSubTitle->show();

    FLuckyFont = ReadIniString(main, QStringLiteral("LuckyFont"), QStringLiteral("Tahoma"));
    FLuckyFontSize = ReadIniInteger(main, QStringLiteral("LuckyFontSize"), 35);
    FLuckyFontColor = ReadIniString(main, QStringLiteral("LuckyFontColor"), QStringLiteral("clYellow"));
    lblLucky->setFont(FLuckyLook); // not a size reduced to fit names
    ApplyFontLook(lblLucky, FLuckyFont, FLuckyFontSize,
                  colorOf(QStringLiteral("LuckyFontColor"), FLuckyFontColor, "clYellow"));
    FLuckyLook = lblLucky->font();
    Place(lblLucky, int(std::ceil((ScreenWidth() - lblLucky->width()) / 2.0)), lblLucky->y());

    // The people's cards ([People]): taken up at once by the names on show.
    const bool wasCards = FCardMode;
    const bool wasPrivate = FPrivacy;
    FStoredSubLine = StoredSubLine();
    FPrivacy = PrivacySetting();
    FPhotos = PhotosSetting();
    UpdateCardMode();
    // Names on show that no longer fit with the new look are laid out anew,
    // and so are cards, and names to be masked or shown whole.
    if (FShowingNames
        && (FCardMode || wasCards || FPrivacy != wasPrivate || !NamesArea().contains(lblLucky->geometry())))
        LayoutLuckyNames();
    lblLucky->show();

    FEngine.SetNotAllowRepeat(ReadIniBool(main, QStringLiteral("NotAllowRepeat"), true));

    if (problems.size() == 1)
        std::rethrow_exception(firstProblem);
    if (!problems.isEmpty())
        throw ERaffleError(problems.join(u'\n'));
}

void TFrmMain::ShowBuiltInBackground()
{
    // Decoded once: the settings are applied at every keystroke in the
    // settings window.
    static const QImage builtIn(QStringLiteral(":/stage/background.jpg"));
    if (imgBg->Picture().cacheKey() != builtIn.cacheKey())
        imgBg->SetPicture(builtIn);
}

QRect TFrmMain::TitleArea() const
{
    QRect area;
    for (const TStageLabel* title : {lblMainTitle, lblSubTitle})
        if (title->isVisibleTo(this) && !title->text().isEmpty())
            area |= title->geometry();
    if (area.isEmpty())
        return area;
    return area.translated(mapToGlobal(QPoint(0, 0)));
}

void TFrmMain::FollowStageScreen()
{
    QScreen* target = StageScreen();
    if (!target || target == screen())
        return;
    const bool visible = isVisible();
    setScreen(target);
    if (FFullScreen) {
        setWindowState(Qt::WindowNoState);
        setGeometry(target->geometry());
        setWindowState(Qt::WindowFullScreen);
    } else {
        setWindowState(Qt::WindowNoState);
        setGeometry(target->availableGeometry());
        setWindowState(Qt::WindowMaximized);
    }
    if (visible)
        show();
}

std::optional<QPoint> TFrmMain::BoxPlace(QWidget* Owner, QSize Box) const
{
    if (!isVisible() || (Owner && Owner->window() != this))
        return std::nullopt;
    const QPoint origin = mapToGlobal(QPoint(0, 0));
    QRect names;
    if (lblLucky->isVisible())
        for (const QRect& line : lblLucky->LineRects())
            names |= line;
    return PlaceClearOf(QRect(origin, size()), names.translated(origin), Box, imgBottom->height());
}

void TFrmMain::ShowPrizeInfo()
{
    if (ReadIniBool(kMainSection, QStringLiteral("HidePrizeNameAndPic"), true)) {
        lblPrizeTitle->hide();
        imgPrizePic->hide();
        return;
    }
    lblPrizeTitle->show();
    imgPrizePic->show();
    QString text = QStringLiteral("奖项：") + FEngine.Title();
    if (!TrimControl(FEngine.PrizeTitle()).isEmpty())
        text += QStringLiteral("\n奖品：") + FEngine.PrizeTitle();
    lblPrizeTitle->SetText(text);
    FAnchors.Rebase(lblPrizeTitle, size());

    const QString picture = FileInFolder(GetExePath(kPrizePicFolder), FEngine.PrizePicName());
    if (!picture.isEmpty() && QFileInfo(picture).isFile()) {
        const QImage image = LoadPicture(picture); // a raise leaves the box as it was
        imgPrizePic->SetPicture(image);
        Place(imgPrizePic, imgPrizePic->x(), lblPrizeTitle->y() + lblPrizeTitle->height() + 5);
    } else {
        imgPrizePic->Clear();
    }
}

// ------------------------------------------------------------------ the draw's outputs

void TFrmMain::ShowStatusLine(const QString& Text)
{
    lblCurrentPrize->SetText(Text);
    Place(lblCurrentPrize, (width() - lblCurrentPrize->width()) / 2, lblCurrentPrize->y());
}

QString TFrmMain::StatusLineShown() const { return lblCurrentPrize->text(); }

void TFrmMain::ShowLuckyNames(const QStringList& Names)
{
    FNamesOnShow = Names;
    FShowingNames = true;
    LayoutLuckyNames();
}

QRect TFrmMain::NamesArea() const
{
    int top = 0;
    for (const TStageLabel* title : {lblMainTitle, lblSubTitle})
        if (title->isVisibleTo(this) && !title->text().isEmpty())
            top = qMax(top, title->geometry().bottom() + 1);
    const int bottom = height() - imgBottom->height();
    // Titles moved far down would leave the names no room: they then take
    // the stage above the band, over the titles.
    if (bottom - top < height() / 4)
        top = 0;
    return QRect(0, top, width(), qMax(0, bottom - top));
}

QString TFrmMain::ShownName(const QString& Title) const { return FPrivacy ? MaskTitle(Title) : Title; }

void TFrmMain::DrawConnectionOpen() { PrepareCards(); }

void TFrmMain::PrepareCards()
{
    // Cards are a help to the hall, never a reason for a roll to fail: a
    // database that cannot tell shows the names as always.
    try {
        FPeople->Refresh();
        FPeopleRead = true;
    } catch (const std::exception&) {
        FPeople->Invalidate();
        FPeopleRead = false;
    }
    UpdateCardMode();
}

void TFrmMain::UpdateCardMode()
{
    if (!FPeopleRead) {
        FCardMode = false;
        return;
    }
    FSubLine = FStoredSubLine.value_or(FPeople->AnyDept() ? TSubLine::Dept : TSubLine::None);
    FCardLook.SubLine = (FSubLine == TSubLine::Dept && FPeople->AnyDept())
        || (FSubLine == TSubLine::EmpNo && FPeople->AnyEmpNo());
    FCardLook.Photos = FPhotos && FPeople->AnyPhoto();
    FCardMode = FCardLook.SubLine || FCardLook.Photos;
}

void TFrmMain::LayoutCards(const QRect& Area)
{
    FCards.clear();
    FCards.reserve(FNamesOnShow.size());
    QStringList shown;
    shown.reserve(FNamesOnShow.size());
    for (const QString& title : std::as_const(FNamesOnShow)) {
        TStageCard card;
        card.Name = ShownName(title);
        if (FCardLook.SubLine)
            card.Sub = FPeople->SubOf(title, FSubLine);
        if (FCardLook.Photos)
            card.Photo = FPeople->PhotoOf(title);
        shown << card.Name;
        FCards << card;
    }
    FCardLook.NameFont = FLuckyLook;
    FCardLook.NameColor = lblLucky->TextColor();
    constexpr int kMargin = 4;
    FCardsLayout = ::LayoutCards(FCards, FCardLook, Area.adjusted(kMargin, kMargin, -kMargin, -kMargin).size());
    lblLucky->SetPaintedBlock(shown, FCardsLayout.Cells, FCardsLayout.Block, [this](QPainter& Painter) {
        PaintCards(Painter, QPoint(0, 0), FCards, FCardsLayout, FCardLook, [this](const QString& Path, int Side) {
            return FPeople->Photo(Path, Side);
        });
    });
    Place(lblLucky, Area.x() + (Area.width() - FCardsLayout.Block.width()) / 2,
          Area.y() + (Area.height() - FCardsLayout.Block.height()) / 2);
}

void TFrmMain::LayoutLuckyNames()
{
    const QRect area = NamesArea();
    if (FCardMode && !FNamesOnShow.isEmpty()) {
        LayoutCards(area);
        return;
    }
    FCards.clear();
    const QStringList shown = FPrivacy ? [this] {
        QStringList masked;
        masked.reserve(FNamesOnShow.size());
        for (const QString& title : std::as_const(FNamesOnShow))
            masked << MaskTitle(title);
        return masked;
    }()
                                       : FNamesOnShow;
    QString text;
    for (const QString& name : shown)
        text += name + u'\n';
    lblLucky->ClearNameBlock();
    lblLucky->setFont(FLuckyLook);
    // Names that plainly cannot fit in one column (hundreds of them) are not
    // laid out as one column first: the label would set every line, tick
    // after tick, only to be laid out anew.
    const QFontMetrics fm(FLuckyLook);
    int widest = 0;
    for (int w : FNameWidths.Widths(FLuckyLook, shown))
        widest = qMax(widest, w);
    const bool plainlyTooLarge = qint64(shown.size()) * fm.lineSpacing() > area.height() + fm.lineSpacing()
        || widest > area.width() + fm.height();
    if (!plainlyTooLarge) {
        lblLucky->SetText(text);
        const QRect asAlways((width() - lblLucky->width()) / 2,
                             (height() + lblSubTitle->y() - lblSubTitle->height() - lblLucky->height()) / 2,
                             lblLucky->width(), lblLucky->height());
        if (shown.isEmpty() || area.contains(asAlways)) {
            Place(lblLucky, asAlways.x(), asAlways.y());
            return;
        }
    }
    // They would run past the titles, the band or the sides: columns, and
    // only then a smaller size, within the area between titles and band.
    constexpr int kMargin = 4;
    const TNamesLayout layout =
        FitNames(shown, FLuckyLook, area.adjusted(kMargin, kMargin, -kMargin, -kMargin).size(), FNameWidths);
    lblLucky->SetNameBlock(shown, layout);
    Place(lblLucky, area.x() + (area.width() - layout.Block.width()) / 2,
          area.y() + (area.height() - layout.Block.height()) / 2);
}

void TFrmMain::ShowLuckyText(const QString& Text)
{
    FShowingNames = false;
    FNamesOnShow.clear();
    FCards.clear();
    lblLucky->ClearNameBlock();
    lblLucky->setFont(FLuckyLook);
    lblLucky->SetText(Text);
}

void TFrmMain::ShowStageTitles()
{
    lblMainTitle->show();
    lblSubTitle->show();
    lblCurrentPrize->show();
}

void TFrmMain::ClearPrizeInfo()
{
    lblPrizeTitle->SetText(QString());
    imgPrizePic->Clear();
}

void TFrmMain::SetShowLuckyNameEnabled(bool Enabled) { NShowLuckyName->setEnabled(Enabled); }

void TFrmMain::SetPreviewTimerEnabled(bool Enabled)
{
    if (!Enabled)
        tmrPreview->stop();
    else if (!tmrPreview->isActive())
        tmrPreview->start();
}

void TFrmMain::ProcessMessages() { ::ProcessMessages(); }

void TFrmMain::StepFailed(const std::exception& Error) { HandleException(Error); }

bool TFrmMain::AskConfirm(const QString& Text, TDefaultButton Default) { return ::AskConfirm(Text, Default); }

void TFrmMain::ShowError(const QString& Text) { ::ShowError(Text); }

// ------------------------------------------------------------------ the verifiable draw

void TFrmMain::ShowCommitment(const TDrawCommitment& Commitment)
{
    pnlCommitment->ShowCommitment(Commitment);
    PlaceCommitmentPanel();
    pnlCommitment->show();
    pnlCommitment->raise();
}

void TFrmMain::ShowRevealedSeed(const TDrawCommitment& Commitment)
{
    pnlCommitment->ShowRevealedSeed(Commitment, FEngine.LogHead());
    PlaceCommitmentPanel();
    pnlCommitment->show();
    pnlCommitment->raise();
}

void TFrmMain::HideCommitment() { pnlCommitment->hide(); }

void TFrmMain::PlaceCommitmentPanel()
{
    if (!pnlCommitment)
        return;
    // The commitment: centred between the second title and the bottom band
    // (on the whole stage when that room is too small). The revealed seed:
    // just above the bottom band, so the last winners stay in view.
    const int bottom = height() - kBottomBandHeight - 12;
    if (pnlCommitment->ShowsSeed() && lblLucky->isVisible() && !lblLucky->text().isEmpty())
        pnlCommitment->FitTo(QSize(width() - 20, qMax(bottom - lblLucky->geometry().bottom() - 8, 120)));
    else
        pnlCommitment->FitTo(QSize(width() - 20, height() - kBottomBandHeight - 20));
    const QSize panel = pnlCommitment->size();
    const int top = lblSubTitle->y() + lblSubTitle->height();
    const int room = height() - kBottomBandHeight - top;
    int y = room >= panel.height() ? top + (room - panel.height()) / 2 : (height() - panel.height()) / 2;
    if (pnlCommitment->ShowsSeed())
        y = bottom - panel.height();
    pnlCommitment->move((width() - panel.width()) / 2, qMax(0, y));
}

bool TFrmMain::InputPublicValue(QString& Value)
{
    Value.clear();
    return DialogSink().InputQuery(QStringLiteral("现场随机数"),
                                   QStringLiteral("请输入现场观众报出的随机数（1 到 40 位数字）："), Value);
}

void TFrmMain::VerifyStateChanged()
{
    NRevealSeed->setEnabled(!FEngine.Rolling() && (FEngine.Commitment() || FEngine.LastRevealed()));
    if (FEngine.CommitmentOpen()) {
        const TDrawCommitment& c = *FEngine.Commitment();
        // The chain head after every stop: the hall's photos pin the log.
        lblVerify->SetText(QStringLiteral("公证抽奖  公证码 ") + GroupHex(c.Commitment.left(16))
                           + QStringLiteral(" …  记录链 ") + FEngine.LogHead().left(8));
        lblVerify->show();
        lblVerify->raise();
        // The public value stays in view until the reveal, at least a third
        // of the names' size.
        QFont f = lblPublicValue->font();
        f.setPointSize(std::max(24, (FLuckyLook.pointSize() + 2) / 3));
        lblPublicValue->setFont(f);
        lblPublicValue->SetText(QStringLiteral("现场随机数 ") + c.PublicValue);
        Place(lblPublicValue, lblVerify->x(), lblVerify->geometry().bottom() + 4);
        lblPublicValue->show();
        lblPublicValue->raise();
    } else {
        lblVerify->hide();
        lblPublicValue->hide();
    }
}

// ------------------------------------------------------------------ results

void TFrmMain::ShowLuckyResult()
{
    QString text = BuildLuckyResultText(lblMainTitle->text(), [] { ::ProcessMessages(); },
                                        FPrivacy ? std::function<QString(const QString&)>(MaskTitle)
                                                 : std::function<QString(const QString&)>());
    // The results keep their carriage returns; the label breaks lines at
    // line feeds.
    text.replace(u'\r', u'\n');
    ShowLuckyText(text);
    Place(lblLucky, (width() - lblLucky->width()) / 2, lblLucky->y());
    lblMainTitle->hide();
    lblSubTitle->hide();
    lblCurrentPrize->hide();
    tmrLucky->start();
    NReturnBack->setEnabled(true);
    PlayResultSound();
}

void TFrmMain::tmrLuckyTimer()
{
    ::ProcessMessages();
    int top = lblLucky->y() - 1;
    if (top < -lblLucky->height())
        top = height() - imgBottom->height();
    Place(lblLucky, lblLucky->x(), top);
}

void TFrmMain::lblLuckyMouseUp()
{
    if (CurStatus() == TStatus::ShowLucky)
        tmrLucky->stop();
}

void TFrmMain::lblLuckyMouseLeave()
{
    if (CurStatus() == TStatus::ShowLucky)
        tmrLucky->start();
}

void TFrmMain::ShowPressSpaceHint()
{
    ShowLuckyText(kPressSpace);
    Place(lblLucky, (width() - lblLucky->width()) / 2, (height() - lblLucky->height()) / 2);
}

void TFrmMain::NReturnBackClick()
{
    FEngine.ReturnBack();
    if (MediaPlayer1)
        MediaPlayer1->Stop();
    tmrLucky->stop();
    NReturnBack->setEnabled(false);
    ShowPressSpaceHint();
    lblMainTitle->show();
    lblSubTitle->show();
    lblCurrentPrize->show();
}

void TFrmMain::NPrizeAgainClick()
{
    // A verifiable draw not yet complete is withdrawn first: the question says so.
    const QString question = FEngine.RevealWithdraws()
        ? QStringLiteral("执行此操作将清除所有中奖记录，且不能恢复！本次公证抽奖尚未结束，将被撤回"
                         "（记入抽奖记录，复核时不予通过）。是否继续执行？")
        : QStringLiteral("执行此操作将清除所有中奖记录，且不能恢复！是否继续执行？");
    if (!::AskConfirm(question))
        return;
    tmrLucky->stop();
    FEngine.StopPreviewTimer();
    // A verifiable draw ends with its seed revealed before its winners go.
    FEngine.RevealSeed();
    ShowPressSpaceHint();
    // A clear that failed is shown as such; reporting it as done would send
    // the operator into a draw over the old winners.
    const TSqlResult cleared = ClearWinnersShowingProgress();
    if (!cleared) {
        ShowSqlFailure(cleared);
        return;
    }
    // The last round's line is no longer true; the next prize's comes with
    // the load below.
    ShowStatusLine(kPressSpace);
    ShowDone(QStringLiteral("已经清空全部中奖记录，请重新抽奖！"));
    FEngine.LoadNextPrize();
    lblCurrentPrize->show();
}

void TFrmMain::NExportLuckyClick() { Q_EMIT ExportWinnersRequested(); }

TSqlResult TFrmMain::ClearWinnersShowingProgress()
{
    // Clearing the winners of a very long list is one long statement: after
    // half a second a window says what is going on, and the stage keeps
    // painting meanwhile.
    TDbCommand command;
    TSQLiteDatabase* db = nullptr;
    try {
        db = &command.Db();
    } catch (const std::exception& e) {
        return TSqlResult::Failed(e);
    }
    TBusyIndicator busy(this, QStringLiteral("正在清除全部中奖记录，请稍候……"));
    struct TWatch {
        TSQLiteDatabase& Db;
        ~TWatch() { Db.SetWorkHandler(nullptr); }
    } watch{*db};
    watch.Db.SetWorkHandler([&busy] { busy.Tick(); });
    return ClearAllWinners(kClearRestart);
}

void TFrmMain::UpdateRedrawAbsentEnabled()
{
    const bool rolling = CurStatus() == TStatus::GameStart && FEngine.PreviewTimerEnabled();
    bool winners = false;
    if (!rolling && !FEngine.Busy()) {
        // A file that cannot be read leaves the entry off; the commands that
        // need the file report why.
        try {
            winners = AnyWinners();
        } catch (const std::exception&) {
            winners = false;
        }
    }
    NRedrawAbsent->setEnabled(winners && !rolling);
}

void TFrmMain::NRedrawAbsentClick()
{
    if (CurStatus() == TStatus::GameStart && FEngine.PreviewTimerEnabled())
        return; // names on show belong to the running roll
    const QList<TWinnerRow> winners = LoadWinnersLatestFirst();
    if (winners.isEmpty())
        return;
    TfrmAbsent dialog(this);
    dialog.SetWinners(winners);
    KeepAboveOwner(&dialog);
    if (!ExecDialog || !ExecDialog(dialog))
        return;
    const QList<TWinnerRow> absent = dialog.Checked();
    if (absent.isEmpty())
        return;
    MarkAbsent(absent);

    // Back to the draw screen (also from the results), with the first
    // redraw round loaded.
    if (CurStatus() == TStatus::ShowLucky && MediaPlayer1)
        MediaPlayer1->Stop();
    tmrLucky->stop();
    FEngine.StopPreviewTimer();
    NReturnBack->setEnabled(false);
    ShowPressSpaceHint();
    FEngine.LoadNextPrize();
    lblCurrentPrize->show();
}

void TFrmMain::NExportLogClick()
{
    QString path = DialogSink().GetSaveFileName(QStringLiteral("csv文件(*.csv)"), QStringLiteral("csv"),
                                                QStringLiteral("抽奖记录")
                                                    + QDateTime::currentDateTime().toString(
                                                        QStringLiteral("yyyy-MM-dd_hhmmss")));
    if (path.isEmpty())
        return;
    if (QFileInfo(path).suffix().isEmpty())
        path += QStringLiteral(".csv");
    if (QFileInfo::exists(path) && !::AskConfirm(QStringLiteral("该文件已经存在，要覆盖吗？")))
        return;
    ExportDrawLog(path);
}

// ------------------------------------------------------------------ clock, memory, cues, shortcut

QString TFrmMain::ClockText(const QTime& Time) { return Time.toString(QStringLiteral("HH:mm:ss")); }

void TFrmMain::tmrTimeTimer() { lblTime->SetText(ClockText(QTime::currentTime())); }

void TFrmMain::TrimWorkingSet()
{
    TrimProcessMemory();
    ::ProcessMessages();
}

void TFrmMain::PlayCue(const QString& FileName)
{
    if (MediaPlayer1)
        MediaPlayer1->Play(GetExePath(kSoundFolder + QStringLiteral("\\") + FileName));
}

void TFrmMain::PlayStartSound() { PlayCue(QStringLiteral("运行程序.mp3")); }
void TFrmMain::PlayRollingSound() { PlayCue(QStringLiteral("抽奖进行中.mp3")); }
void TFrmMain::PlayStopSound() { PlayCue(QStringLiteral("抽奖停止.mp3")); }
void TFrmMain::PlayResultSound() { PlayCue(QStringLiteral("展示中奖名单.mp3")); }

void TFrmMain::MediaPlayer1Notify()
{
    if (CurStatus() == TStatus::GameStart)
        PlayRollingSound();
    if (CurStatus() == TStatus::ShowLucky)
        PlayResultSound();
}

void TFrmMain::mniCreateShortcutClick()
{
    // A program started on a folder of its own choosing keeps that folder
    // when the shortcut starts it again.
    QStringList arguments;
    if (DataFolderKind() == TDataFolderKind::CommandLine)
        arguments << QStringLiteral("--data") << QDir::toNativeSeparators(QDir::cleanPath(DataFolder()));
    CreateDesktopShortcutFile(QCoreApplication::applicationFilePath(), QImage(QStringLiteral(":/stage/app-icon.png")),
                              arguments);
}

QString TFrmMain::HomePageAddress() { return WriteOwnPage(QStringLiteral("help.html")); }
QString TFrmMain::ShopPageAddress() { return WriteOwnPage(QStringLiteral("about.html")); }
