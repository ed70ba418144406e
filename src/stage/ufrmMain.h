#pragma once
// The draw stage: the program's main window. It covers the screen, shows the
// background, the two titles, the names on show, the prize and a bottom band
// with the status line, a clock and a hint; every command sits in the popup
// menu of the right mouse button. The draw itself is TDrawEngine's; the
// window hands it Space, the menu commands and the roll timer's ticks.

#include "uAppWindows.h"
#include "uDrawEngine.h"
#include "uPeople.h"
#include "uStageCards.h"
#include "uStageControls.h"
#include "uStageLayout.h"

#include <QFont>
#include <QIcon>
#include <QList>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>

class ICuePlayer;
class QAction;
class TCommitmentPanel;
class QDialog;
class QKeyEvent;
class QMenu;
class QTime;
class QTimer;
class TKeyPreview;
class TStagePeople;

class TFrmMain : public QWidget, public IStageWindow, private IDrawView {
    Q_OBJECT
public:
    using TStatus = ::TStatus;

    explicit TFrmMain(QWidget* parent = nullptr);
    ~TFrmMain() override;

    // Re-reads and applies every stage setting. Raises when the background
    // cannot be loaded or a colour text is no colour; the steps before stay done.
    void InitSetting() override;
    QRect TitleArea() const override;

    TStatus CurStatus() const { return FEngine.CurStatus(); }
    TDrawEngine& Engine() { return FEngine; }
    bool IsFullScreen() const { return FFullScreen; }

    // The area between the banner and the bottom band (and the panel or a
    // question), where the names on show, the hint or the results must fit.
    QRect NamesArea() const { return FLayout.Names; }
    // Where everything on the stage went the last time it was laid out.
    const TStageLayout& StageLayout() const { return FLayout; }
    // Lays the whole stage out again from what it shows now.
    void ApplyLayout();

    // The results as a grid, page by page (unless "ScrollResults=1" asks
    // for the scrolling text): the page on show and how many there are.
    int ResultsPage() const { return FResultsPage; }
    int ResultsPages() const { return int(FResults.Pages.size()); }
    bool ResultsGridOnShow() const { return FResultsGrid; }
    // Turns the results' page: 1 forward, -1 back, round at either end.
    void TurnResultsPage(int By);
    // Moves the stage to the screen chosen for it (the first screen when the
    // chosen one is not connected).
    void FollowStageScreen();

    // Replaces the cue player (tests hear nothing and see every cue).
    void SetCuePlayer(std::unique_ptr<ICuePlayer> Player);

    // ---------------------------------------------------------- the people's cards
    // What the stage knows of the people (their 部门, 工号 and photos).
    TStagePeople& People() { return *FPeople; }
    // True while the names on show are cards: some participant has a line
    // to show under the name ("名字下方显示") or a photo.
    bool CardMode() const { return FCardMode; }
    const QList<TStageCard>& CardsOnShow() const { return FCards; }
    const TCardsLayout& CardsLayout() const { return FCardsLayout; }
    // A title as the stage shows it: masked under "隐私显示".
    QString ShownName(const QString& Title) const;

    // "HH:mm:ss", the clock's text.
    static QString ClockText(const QTime& Time);

    // ---------------------------------------------------------- controls
    TStagePicture* imgBg = nullptr;
    TStageLabel* lblLucky = nullptr;
    TStageLabel* lblMainTitle = nullptr;
    TStageLabel* lblSubTitle = nullptr;
    TStagePicture* imgPrizePic = nullptr;
    // The prize banner: the prize's title, large, from the moment the prize
    // is loaded until the next one; under it the item ("奖品：…", which
    // "HidePrizeNameAndPic" hides with the picture).
    TStageLabel* lblBanner = nullptr;
    TStageLabel* lblPrizeTitle = nullptr;
    TStagePicture* imgBottom = nullptr;
    TStageLabel* lblCurrentPrize = nullptr;
    TStageLabel* lblTime = nullptr;
    TStageLabel* lblTips = nullptr;
    // The verifiable draw: its commitment or revealed seed, and in the
    // top-left corner while a draw runs under a commitment a line with the
    // commitment and the draw log's chain head, and the public value large
    // enough to read from the hall.
    TCommitmentPanel* pnlCommitment = nullptr;
    TStageLabel* lblVerify = nullptr;
    TStageLabel* lblPublicValue = nullptr;

    QMenu* pmMain = nullptr;
    QAction* NPrize = nullptr;
    QAction* NName = nullptr;
    QAction* NOpenPrizeTask = nullptr;
    QAction* NShowLuckyName = nullptr;
    QAction* NRedrawAbsent = nullptr;
    QAction* NReturnBack = nullptr;
    QAction* NExportLucky = nullptr;
    QAction* NExportLog = nullptr;
    QAction* NPrizeAgain = nullptr;
    QAction* NRevealSeed = nullptr;
    QAction* NFullWindow = nullptr;
    QAction* NSetting = nullptr;
    QAction* mniHome = nullptr;
    QAction* mniTaobao = nullptr;
    QAction* mniCreateShortcut = nullptr;
    QAction* NCloseAll = nullptr;
    // 28 x 28 icons of the menu.
    QList<QIcon> imgList;

    QTimer* tmrPreview = nullptr;
    QTimer* tmrLucky = nullptr;
    QTimer* tmrTime = nullptr;
    QTimer* tmrClearMemory = nullptr;
    // Turns the results' pages by themselves.
    QTimer* tmrResultsPage = nullptr;
    // Watches for the end of a box asked over the stage.
    QTimer* tmrQuestion = nullptr;

    // ---------------------------------------------------------- handlers
    // Each runs as one step of the stage: never inside another one.
    void ToggleFullScreen();
    void NReturnBackClick();
    void NPrizeAgainClick();
    void NExportLuckyClick();
    // "补抽缺席者(&B)": the ticked winners lose their places, which the
    // next round redraws.
    void NRedrawAbsentClick();
    // "导出抽奖记录": the draw log as CSV, through the save dialog.
    void NExportLogClick();
    // Enables "补抽缺席者(&B)" when some prize has winners and no roll runs.
    void UpdateRedrawAbsentEnabled();
    // Runs the absent-winner dialog; true on OK. Tests replace it.
    std::function<bool(QDialog&)> ExecDialog;
    void mniCreateShortcutClick();
    void tmrLuckyTimer();
    void tmrTimeTimer();
    void TrimWorkingSet();
    void lblLuckyMouseUp();
    void lblLuckyMouseLeave();
    void MediaPlayer1Notify();

    // The addresses the two web page commands open: pages of the program's
    // own, written out from the program when first asked for.
    static QString HomePageAddress();
    static QString ShopPageAddress();

Q_SIGNALS:
    // The menu's ways into the other windows: "第一步：设置奖项",
    // "第二步：设置名单 ", "系统设置", and "导出中奖名单", which the name
    // list carries out.
    void PrizeListRequested();
    void NameListRequested();
    void SettingsRequested();
    void ExportWinnersRequested();

protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    // IDrawView
    void ShowStatusLine(const QString& Text) override;
    QString StatusLineShown() const override;
    void ShowLuckyNames(const QStringList& Names) override;
    void ShowStageTitles() override;
    void ClearPrizeInfo() override;
    void SetShowLuckyNameEnabled(bool Enabled) override;
    void SetPreviewTimerEnabled(bool Enabled) override;
    void PlayRollingSound() override;
    void PlayStopSound() override;
    void ShowPrizeInfo() override;
    void DrawConnectionOpen() override;
    void ShowLuckyResult() override;
    void ProcessMessages() override;
    void StepFailed(const std::exception& Error) override;
    bool AskConfirm(const QString& Text, TDefaultButton Default) override;
    void ShowError(const QString& Text) override;
    void ShowCommitment(const TDrawCommitment& Commitment) override;
    void ShowRevealedSeed(const TDrawCommitment& Commitment) override;
    void HideCommitment() override;
    bool InputPublicValue(QString& Value) override;
    void VerifyStateChanged() override;

    void CreateControls();
    void CreateMenu();
    void CreateTimers();
    void FormShow();
    bool FormKeyDown(QKeyEvent* Key);
    void Step(void (TFrmMain::*Handler)(), const QString& CoalesceKey = QString());
    void PlayStartSound();
    void PlayResultSound();
    void PlayCue(const QString& FileName);
    void ShowPressSpaceHint();
    // Moves a control.
    void Place(QWidget* Control, int Left, int Top);
    // The hint, the results or the names in the area the layout gave them.
    void PlaceLuckyContent();
    // The results page on show, in the names' area.
    void ShowResultsPage();
    void EndResultsGrid();
    // ClearAllWinners for "重新开始抽奖", with a window saying so when it
    // takes long.
    TSqlResult ClearWinnersShowingProgress();
    // The stage's own background, when no file is chosen.
    void ShowBuiltInBackground();
    void ApplyTitleLook(TStageLabel* Label, const QString& Text, const QString& Font, qint32 Size,
                        const QColor& Color);
    // Font, size and colour of a stage label; it resizes to its text.
    void ApplyFontLook(TStageLabel* Label, const QString& Font, qint32 Size, const QColor& Color);
    // The names on show, placed as always when they fit between the titles
    // and the bottom band, otherwise in columns and if need be smaller.
    void LayoutLuckyNames();
    // Any other text of lblLucky (the results, the hint) in the names' font.
    void ShowLuckyText(const QString& Text);
    // The banner's fonts for the stage's height.
    void ApplyBannerLook();
    // The names on show as cards, in the area between titles and band.
    void LayoutCards(const QRect& Area);
    // Reads what the roll's cards show (the people, the photo folder).
    void PrepareCards();
    // Decides from the settings and the people whether names are cards.
    void UpdateCardMode();
    // Where a message box over the stage goes: clear of the names on show.
    std::optional<QPoint> BoxPlace(QWidget* Owner, QSize Box);

    TDrawEngine FEngine;
    TStageLayout FLayout;
    // A box asked over the stage, frame included, while it is open.
    QSize FQuestion;
    // The results: the grid's pages, the one on show; or the old scroll.
    bool FScrollResults = false;
    bool FResultsGrid = false;
    bool FResultsScrolling = false;
    QList<TResultSection> FResultsSections;
    TResultsLayout FResults;
    QSize FResultsArea;
    int FResultsPage = 0;
    // The prize, item option and picture the banner shows, so that showing
    // them again reads no picture twice.
    QString FBannerKey;
    TKeyPreview* FKeyPreview = nullptr;
    std::unique_ptr<ICuePlayer> MediaPlayer1;
    bool FFullScreen = true;
    bool FShown = false;
    // The names the draw shows, while lblLucky shows them.
    QStringList FNamesOnShow;
    bool FShowingNames = false;
    // The configured font of the names, before any reduction to fit.
    QFont FLuckyLook;
    TTextWidths FNameWidths;

    // The people's cards: the settings of [People], what is known of the
    // people, and the cards on show.
    std::unique_ptr<TStagePeople> FPeople;
    bool FPeopleRead = false;
    std::optional<TSubLine> FStoredSubLine;
    TSubLine FSubLine = TSubLine::None;
    bool FPrivacy = false;
    bool FPhotos = true;
    bool FCardMode = false;
    TCardLook FCardLook;
    QList<TStageCard> FCards;
    TCardsLayout FCardsLayout;

    QString FDir;
    QString FBackgroundPic;
    QString FMainTitle;
    QString FMainTitleFont;
    qint32 FMainTitleFontSize = 35;
    QString FMainTitleFontColor;
    qint32 FMainTitleTop = 0;
    qint32 FMainTitleBottom = 0;
    qint32 FMainTitleLeft = 0;
    qint32 FMainTitleRight = 0;
    QString FSubTitle;
    QString FSubTitleFont;
    qint32 FSubTitleFontSize = 25;
    QString FSubTitleFontColor;
    qint32 FSubTitleTop = 0;
    qint32 FSubTitleBottom = 0;
    qint32 FSubTitleLeft = 0;
    qint32 FSubTitleRight = 0;
    QString FLuckyFont;
    qint32 FLuckyFontSize = 35;
    QString FLuckyFontColor;
};
