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
#include <QPainter>
#include <QRegion>
#include <QScreen>
#include <QStandardPaths>
#include <QTime>
#include <QTimer>
#include <QUrl>
#include <algorithm>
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
    imgPrizePic->hide();

    lblBanner = new TStageLabel(this);
    lblBanner->SetLook(DesignFont(QStringLiteral("Tahoma"), 48, true), DesignColor("clYellow"));
    lblBanner->hide();

    lblPrizeTitle = new TStageLabel(this);
    lblPrizeTitle->SetLook(DesignFont(QStringLiteral("Tahoma"), 26), DesignColor("clYellow"));
    lblPrizeTitle->hide();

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

    tmrResultsPage = new QTimer(this);
    tmrResultsPage->setInterval(8000);
    connect(tmrResultsPage, &QTimer::timeout, this, [this] { RunGuarded([this] { TurnResultsPage(1); }); });

    // A box over the stage made room for itself; once it is gone the stage
    // takes the room back.
    tmrQuestion = new QTimer(this);
    tmrQuestion->setInterval(200);
    connect(tmrQuestion, &QTimer::timeout, this, [this] {
        if (QApplication::activeModalWidget())
            return;
        tmrQuestion->stop();
        FQuestion = QSize();
        RunGuarded([this] { ApplyLayout(); });
    });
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
    // Everything is laid out again for the new size: every name on show
    // must stay on the stage, and the banner keeps its share of the height.
    ApplyBannerLook();
    ApplyLayout();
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
    // The results' pages: forward with what goes on with the draw, back
    // with Page Up and the Left arrow.
    if (FResultsGrid && CurStatus() == TStatus::ShowLucky) {
        const int key = Key->key();
        if (key == Qt::Key_Space || key == Qt::Key_PageDown || key == Qt::Key_Right) {
            if (!Key->isAutoRepeat())
                TurnResultsPage(1);
            return true;
        }
        if (key == Qt::Key_PageUp || key == Qt::Key_Left) {
            TurnResultsPage(-1);
            return true;
        }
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

void TFrmMain::Place(QWidget* Control, int Left, int Top) { Control->move(Left, Top); }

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
    // The titles are part of the stage again, except over the scrolling
    // results, which carry them in their text.
    if (!FResultsScrolling) {
        lblMainTitle->show();
        lblSubTitle->show();
    }

    FLuckyFont = ReadIniString(main, QStringLiteral("LuckyFont"), QStringLiteral("Tahoma"));
    FLuckyFontSize = ReadIniInteger(main, QStringLiteral("LuckyFontSize"), 35);
    FLuckyFontColor = ReadIniString(main, QStringLiteral("LuckyFontColor"), QStringLiteral("clYellow"));
    lblLucky->setFont(FLuckyLook); // not a size reduced to fit names
    ApplyFontLook(lblLucky, FLuckyFont, FLuckyFontSize,
                  colorOf(QStringLiteral("LuckyFontColor"), FLuckyFontColor, "clYellow"));
    FLuckyLook = lblLucky->font();
    ApplyBannerLook();

    // The people's cards ([People]): taken up at once by the names on show.
    FStoredSubLine = StoredSubLine();
    FPrivacy = PrivacySetting();
    FPhotos = PhotosSetting();
    UpdateCardMode();
    lblLucky->show();
    FScrollResults = ReadIniBool(main, QStringLiteral("ScrollResults"), false);
    // The whole stage is laid out again: the titles may have grown, and the
    // names on show are laid out anew in the room left to them.
    ApplyLayout();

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

std::optional<QPoint> TFrmMain::BoxPlace(QWidget* Owner, QSize Box)
{
    if (!isVisible() || (Owner && Owner->window() != this))
        return std::nullopt;
    // The stage makes room for the box: the layout gives it a place of its
    // own, and the names shrink into what is left, until the box is gone.
    // The allowance is for the frame the window manager adds.
    FQuestion = Box + QSize(16, 40);
    ApplyLayout();
    tmrQuestion->start();
    if (FLayout.Question.isEmpty())
        return std::nullopt;
    return mapToGlobal(FLayout.Question.topLeft() + QPoint(8, 32));
}

void TFrmMain::ShowPrizeInfo()
{
    // Which prize is being drawn is never hidden from the hall; the option
    // hides the item and the picture.
    const bool hideItem = ReadIniBool(kMainSection, QStringLiteral("HidePrizeNameAndPic"), true);
    const QString key = QStringList{FEngine.PrizeID(), FEngine.Title(), FEngine.PrizeTitle(), FEngine.PrizePicName(),
                                    hideItem ? QStringLiteral("1") : QStringLiteral("0")}
                            .join(u'\n');
    // The same prize again (its roll starts): nothing to read anew, and a
    // picture that could not be loaded is not reported twice.
    if (key == FBannerKey && lblBanner->isVisibleTo(this) && lblBanner->text() == FEngine.Title()) {
        ApplyLayout();
        return;
    }
    // Just after a stop the winners on show belong to the prize just drawn,
    // while the next prize is already loaded: the banner stays with the
    // winners until the next roll begins (the status line names the next).
    if (CurStatus() == TStatus::GamePause && FShowingNames && !FNamesOnShow.isEmpty() && lblBanner->isVisibleTo(this)
        && !FBannerKey.isEmpty()) {
        ApplyLayout();
        return;
    }
    FBannerKey = key;
    lblBanner->SetText(FEngine.Title());
    lblBanner->setVisible(!FEngine.Title().isEmpty());
    lblPrizeTitle->SetText(QString());
    lblPrizeTitle->hide();
    imgPrizePic->Clear();
    imgPrizePic->hide();
    // The banner is in place before a picture that cannot be loaded raises.
    struct TLayoutAfter {
        TFrmMain* Main;
        ~TLayoutAfter() { Main->ApplyLayout(); }
    } layoutAfter{this};
    if (hideItem)
        return;
    if (!TrimControl(FEngine.PrizeTitle()).isEmpty()) {
        lblPrizeTitle->SetText(QStringLiteral("奖品：") + FEngine.PrizeTitle());
        lblPrizeTitle->show();
    }
    const QString picture = FileInFolder(GetExePath(kPrizePicFolder), FEngine.PrizePicName());
    if (!picture.isEmpty() && QFileInfo(picture).isFile()) {
        const QImage image = LoadPicture(picture); // a raise leaves the picture off the stage
        imgPrizePic->SetPicture(image);
        imgPrizePic->show();
    }
}

void TFrmMain::ApplyBannerLook()
{
    QFont f = FLuckyLook;
    f.setBold(true);
    f.setPixelSize(BannerPixelSize(height()));
    QFont item = FLuckyLook;
    item.setBold(false);
    item.setPixelSize(std::max(10, BannerPixelSize(height()) * 11 / 20));
    if (lblBanner->font() != f || lblBanner->TextColor() != lblLucky->TextColor())
        lblBanner->SetLook(f, lblLucky->TextColor());
    if (lblPrizeTitle->font() != item || lblPrizeTitle->TextColor() != lblLucky->TextColor())
        lblPrizeTitle->SetLook(item, lblLucky->TextColor());
}

void TFrmMain::ApplyLayout()
{
    TStageLayoutInput in;
    in.Stage = size();
    in.Band = kBottomBandHeight;
    auto shown = [this](const QWidget* w, const QString& text) {
        return w->isVisibleTo(this) && !text.isEmpty() ? w->size() : QSize();
    };
    in.Clock = shown(lblTime, lblTime->text());
    in.Status = shown(lblCurrentPrize, lblCurrentPrize->text());
    // The tip is always wanted; the layout leaves it out when the status
    // line needs its room.
    in.Tips = lblTips->text().isEmpty() ? QSize() : lblTips->size();
    in.MainTitle = shown(lblMainTitle, lblMainTitle->text());
    in.SubTitle = shown(lblSubTitle, lblSubTitle->text());
    in.MainTitleNudge = QPoint(FMainTitleLeft - FMainTitleRight, FMainTitleTop - FMainTitleBottom);
    in.SubTitleNudge = QPoint(FSubTitleLeft - FSubTitleRight, FSubTitleTop - FSubTitleBottom);
    const QSize verify = shown(lblVerify, lblVerify->text());
    const QSize value = shown(lblPublicValue, lblPublicValue->text());
    if (!verify.isEmpty() || !value.isEmpty())
        in.Corner = QSize(std::max(verify.width(), value.width()),
                          verify.height() + value.height() + (verify.isEmpty() || value.isEmpty() ? 0 : 4));
    in.BannerTitle = shown(lblBanner, lblBanner->text());
    if (!in.BannerTitle.isEmpty())
        in.BannerItem = shown(lblPrizeTitle, lblPrizeTitle->text());
    if (imgPrizePic->isVisibleTo(this) && imgPrizePic->HasPicture())
        in.Picture = imgPrizePic->Picture().size();
    if (pnlCommitment && pnlCommitment->isVisibleTo(this)) {
        in.Panel = [this](QSize Room) {
            pnlCommitment->FitTo(Room);
            return pnlCommitment->size();
        };
        in.PanelBelowNames = pnlCommitment->ShowsSeed();
    }
    in.Question = FQuestion;
    FLayout = LayoutStage(in);

    auto put = [](QWidget* w, const QRect& r) {
        if (!r.isEmpty())
            w->setGeometry(r);
    };
    put(lblTime, FLayout.Clock);
    put(lblCurrentPrize, FLayout.Status);
    lblTips->setVisible(!FLayout.Tips.isEmpty());
    put(lblTips, FLayout.Tips);
    put(lblMainTitle, FLayout.MainTitle);
    put(lblSubTitle, FLayout.SubTitle);
    if (!FLayout.Corner.isEmpty()) {
        lblVerify->move(FLayout.Corner.topLeft());
        lblPublicValue->move(FLayout.Corner.left(),
                             verify.isEmpty() ? FLayout.Corner.top() : FLayout.Corner.top() + verify.height() + 4);
    }
    put(lblBanner, FLayout.BannerTitle);
    put(lblPrizeTitle, FLayout.BannerItem);
    put(imgPrizePic, FLayout.Picture);
    if (!FLayout.Panel.isEmpty()) {
        pnlCommitment->setGeometry(FLayout.Panel);
        pnlCommitment->raise();
    }
    PlaceLuckyContent();
}

void TFrmMain::PlaceLuckyContent()
{
    const QRect area = FLayout.Names;
    if (FShowingNames) {
        LayoutLuckyNames();
        return;
    }
    if (FResultsGrid) {
        ShowResultsPage();
        return;
    }
    if (FResultsScrolling) {
        // The old scrolling text, seen only within its area: it passes
        // under nothing.
        lblLucky->setVisible(!area.isEmpty());
        Place(lblLucky, area.x() + (area.width() - lblLucky->width()) / 2, lblLucky->y());
        lblLucky->setMask(QRegion(area.translated(-lblLucky->pos())));
        return;
    }
    lblLucky->clearMask();
    // The hint, or nothing: shown only where it fits whole.
    const bool fits = !lblLucky->text().isEmpty() && area.width() >= lblLucky->width()
        && area.height() >= lblLucky->height();
    lblLucky->setVisible(fits);
    if (fits) {
        const QRect at = CentredIn(area, lblLucky->size());
        Place(lblLucky, at.x(), at.y());
    }
}

// ------------------------------------------------------------------ the draw's outputs

void TFrmMain::ShowStatusLine(const QString& Text)
{
    lblCurrentPrize->SetText(Text);
    ApplyLayout();
}

QString TFrmMain::StatusLineShown() const { return lblCurrentPrize->text(); }

void TFrmMain::ShowLuckyNames(const QStringList& Names)
{
    FNamesOnShow = Names;
    FShowingNames = true;
    LayoutLuckyNames();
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
    const QRect at = CentredIn(Area, FCardsLayout.Block);
    Place(lblLucky, at.x(), at.y());
}

void TFrmMain::LayoutLuckyNames()
{
    const QRect area = FLayout.Names;
    lblLucky->clearMask();
    lblLucky->setVisible(!area.isEmpty());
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
    // As many columns as the area asks for, and only then a smaller size.
    constexpr int kMargin = 4;
    const TNamesLayout layout =
        FitNames(shown, FLuckyLook, area.adjusted(kMargin, kMargin, -kMargin, -kMargin).size(), FNameWidths);
    lblLucky->SetNameBlock(shown, layout);
    const QRect at = CentredIn(area, layout.Block);
    Place(lblLucky, at.x(), at.y());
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
    ApplyLayout();
}

void TFrmMain::ClearPrizeInfo()
{
    FBannerKey.clear();
    lblBanner->SetText(QString());
    lblBanner->hide();
    lblPrizeTitle->SetText(QString());
    lblPrizeTitle->hide();
    imgPrizePic->Clear();
    imgPrizePic->hide();
    ApplyLayout();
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
    pnlCommitment->show();
    pnlCommitment->raise();
    ApplyLayout();
}

void TFrmMain::ShowRevealedSeed(const TDrawCommitment& Commitment)
{
    pnlCommitment->ShowRevealedSeed(Commitment, FEngine.LogHead());
    pnlCommitment->show();
    pnlCommitment->raise();
    ApplyLayout();
}

void TFrmMain::HideCommitment()
{
    pnlCommitment->hide();
    ApplyLayout();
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
        lblPublicValue->show();
        lblPublicValue->raise();
    } else {
        lblVerify->hide();
        lblPublicValue->hide();
    }
    ApplyLayout();
}

// ------------------------------------------------------------------ results

void TFrmMain::ShowLuckyResult()
{
    EndResultsGrid();
    FQuestion = QSize();
    if (FScrollResults) {
        // The scrolling text, as the program always showed it.
        QString text = BuildLuckyResultText(lblMainTitle->text(), [] { ::ProcessMessages(); },
                                            FPrivacy ? std::function<QString(const QString&)>(MaskTitle)
                                                     : std::function<QString(const QString&)>());
        // The results keep their carriage returns; the label breaks lines at
        // line feeds.
        text.replace(u'\r', u'\n');
        ShowLuckyText(text);
        FResultsScrolling = true;
        lblMainTitle->hide();
        lblSubTitle->hide();
        lblBanner->hide();
        lblPrizeTitle->hide();
        imgPrizePic->hide();
        lblCurrentPrize->hide();
        ApplyLayout();
        Place(lblLucky, lblLucky->x(), FLayout.Names.y());
        lblLucky->setMask(QRegion(FLayout.Names.translated(-lblLucky->pos())));
        tmrLucky->start();
    } else {
        // A grid per prize, page by page.
        QList<TResultSection> sections;
        for (const TLuckyResultBlock& block : LuckyResultBlocks()) {
            if (block.Winners.isEmpty())
                continue;
            TResultSection section;
            section.Heading = block.Title + QStringLiteral("（") + block.AllNum + QStringLiteral("名）");
            if (!TrimControl(block.PrizeTitle).isEmpty())
                section.Heading += QStringLiteral("  奖品：") + block.PrizeTitle;
            for (const QString& w : block.Winners)
                section.Names << ShownName(w);
            sections << section;
        }
        ShowLuckyText(QString());
        FResultsGrid = true;
        FResultsPage = 0;
        FResultsSections = sections;
        lblBanner->SetText(QStringLiteral("抽奖结果"));
        lblBanner->show();
        lblPrizeTitle->hide();
        imgPrizePic->hide();
        lblCurrentPrize->hide();
        ApplyLayout();
        tmrResultsPage->start();
    }
    NReturnBack->setEnabled(true);
    PlayResultSound();
}

void TFrmMain::ShowResultsPage()
{
    const QRect area = FLayout.Names;
    lblLucky->clearMask();
    lblLucky->setVisible(!area.isEmpty());
    if (area.isEmpty())
        return;
    QFont heading = FLuckyLook;
    heading.setBold(true);
    QFont names = FLuckyLook;
    // The size that laid these sections out in this area is kept: turning a
    // page must not measure everything again.
    if (FResultsArea != area.size()) {
        FResults = LayoutResults(FResultsSections, heading, names, area.size());
        FResultsArea = area.size();
    }
    const int pages = int(FResults.Pages.size());
    FResultsPage = pages == 0 ? 0 : std::clamp(FResultsPage, 0, pages - 1);
    // The page count under the banner, when there is more than one page.
    lblPrizeTitle->SetText(pages > 1 ? QStringLiteral("第 %1 / %2 页").arg(FResultsPage + 1).arg(pages) : QString());
    const bool wasShown = lblPrizeTitle->isVisible();
    lblPrizeTitle->setVisible(pages > 1);
    if (wasShown != (pages > 1))
        return ApplyLayout(); // the page count takes a line: the area changes
    if (pages == 0) {
        lblLucky->SetText(QString());
        return;
    }
    const TResultsPage& page = FResults.Pages.at(FResultsPage);
    QRect used;
    for (const QRect& r : page.Rects)
        used |= r;
    const QSize block(area.width(), used.bottom() + 1);
    const QColor color = lblLucky->TextColor();
    lblLucky->SetPaintedBlock(page.Texts, page.Rects, block, [this, color](QPainter& Painter) {
        if (FResultsPage >= FResults.Pages.size())
            return;
        const TResultsPage& p = FResults.Pages.at(FResultsPage);
        Painter.setPen(color);
        for (qsizetype i = 0; i < p.Texts.size(); ++i) {
            Painter.setFont(p.IsHeading.at(i) ? FResults.HeadingFont : FResults.NameFont);
            Painter.drawText(p.Rects.at(i), Qt::AlignCenter | Qt::TextSingleLine, p.Texts.at(i));
        }
    });
    const QRect at = CentredIn(area, block);
    Place(lblLucky, at.x(), at.y());
}

void TFrmMain::TurnResultsPage(int By)
{
    if (!FResultsGrid || FResults.Pages.isEmpty())
        return;
    const int pages = int(FResults.Pages.size());
    FResultsPage = ((FResultsPage + By) % pages + pages) % pages;
    // A page turned by hand stays its full time on show.
    if (tmrResultsPage->isActive())
        tmrResultsPage->start();
    ShowResultsPage();
}

void TFrmMain::EndResultsGrid()
{
    tmrResultsPage->stop();
    tmrLucky->stop();
    FResultsGrid = false;
    FResultsScrolling = false;
    FResults = TResultsLayout();
    FResultsSections.clear();
    FResultsArea = QSize();
    FResultsPage = 0;
    lblLucky->clearMask();
}

void TFrmMain::tmrLuckyTimer()
{
    ::ProcessMessages();
    // The scroll runs within the names' area, from its bottom to its top.
    const QRect area = FLayout.Names;
    int top = lblLucky->y() - 1;
    if (top < area.top() - lblLucky->height())
        top = area.bottom() + 1;
    Place(lblLucky, lblLucky->x(), top);
    lblLucky->setMask(QRegion(area.translated(-lblLucky->pos())));
}

void TFrmMain::lblLuckyMouseUp()
{
    if (CurStatus() == TStatus::ShowLucky && FResultsScrolling)
        tmrLucky->stop();
}

void TFrmMain::lblLuckyMouseLeave()
{
    if (CurStatus() == TStatus::ShowLucky && FResultsScrolling)
        tmrLucky->start();
}

void TFrmMain::ShowPressSpaceHint()
{
    EndResultsGrid();
    ShowLuckyText(kPressSpace);
    PlaceLuckyContent();
}

void TFrmMain::NReturnBackClick()
{
    FEngine.ReturnBack();
    if (MediaPlayer1)
        MediaPlayer1->Stop();
    NReturnBack->setEnabled(false);
    ShowPressSpaceHint();
    lblMainTitle->show();
    lblSubTitle->show();
    lblCurrentPrize->show();
    // The banner goes back to the prize the draw is at.
    ShowPrizeInfo();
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
    EndResultsGrid();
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
    EndResultsGrid();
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
