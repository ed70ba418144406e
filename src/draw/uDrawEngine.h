#pragma once
// The lucky draw itself, without a window: it walks through the prizes in the
// configured order, splits each into rounds, rolls randomly drawn names and
// records the names on show as the winners of a round. The stage hands it
// Space, the menu commands and the ticks of its roll timer, and shows what
// the engine reports through IDrawView.

#include "uDrawCommitment.h"
#include "uMsgHelper.h"
#include "uPrizeRange.h"

#include <QString>
#include <QStringList>
#include <deque>
#include <exception>
#include <functional>
#include <future>
#include <memory>
#include <vector>

class QRandomGenerator;
class TDbCommand;
class TSQLiteDatabase;

// The draw status.
enum class TStatus {
    ExeRun,    // program started, no prize loaded yet
    GameStart, // names are rolling on the stage
    GamePause, // a prize round is loaded and waits for Space
    GameOver,  // no prize with open places remains
    ShowLucky, // the results text is on show
};

// What the engine asks of the stage. Every call is a request: the engine's
// status, its fields and the records it writes never depend on the outcome.
class IDrawView {
public:
    virtual ~IDrawView() = default;
    // lblCurrentPrize: the status line, centred horizontally.
    virtual void ShowStatusLine(const QString& Text) = 0;
    // What the status line shows now (before the first step, the stage's
    // own invitation to press Space).
    virtual QString StatusLineShown() const { return QString(); }
    // lblLucky: the names on show, one per line.
    virtual void ShowLuckyNames(const QStringList& Names) = 0;
    // lblMainTitle, lblSubTitle and lblCurrentPrize become visible.
    virtual void ShowStageTitles() = 0;
    // lblPrizeTitle emptied, imgPrizePic cleared.
    virtual void ClearPrizeInfo() = 0;
    // The menu item "显示中奖名单".
    virtual void SetShowLuckyNameEnabled(bool Enabled) = 0;
    // The roll timer tmrPreview; its ticks come back as TDrawEngine::PreviewTick.
    virtual void SetPreviewTimerEnabled(bool Enabled) = 0;
    virtual void PlayRollingSound() = 0;
    virtual void PlayStopSound() = 0;
    // The current prize's name and picture, when they are not hidden.
    virtual void ShowPrizeInfo() = 0;
    // The draw's connection is open (a prize has been loaded, or a roll's
    // candidates read): the moment to read anything else the stage shows
    // without a keyed open of its own.
    virtual void DrawConnectionOpen() {}
    // Builds and shows the results text (the status is already ShowLucky).
    virtual void ShowLuckyResult() = 0;
    // Lets the window paint and take input during a long loop.
    virtual void ProcessMessages() = 0;
    // A step raised: show the error; the program goes on.
    virtual void StepFailed(const std::exception& Error) = 0;
    // A Yes/No question to the operator ("已经抽奖完毕，是否显示所有抽奖结果？");
    // true only for Yes. Default is the button Space and Enter press.
    virtual bool AskConfirm(const QString& Text, TDefaultButton Default) = 0;
    // Tells the operator why an input was not taken.
    virtual void ShowError(const QString& Text) = 0;

    // ---- the verifiable draw; a view without it shows none of it
    // The commitment of a new draw, before its first name.
    virtual void ShowCommitment(const TDrawCommitment& Commitment) { (void)Commitment; }
    // A revealed seed beside its commitment.
    virtual void ShowRevealedSeed(const TDrawCommitment& Commitment) { (void)Commitment; }
    // Takes the commitment or the seed off the stage.
    virtual void HideCommitment() {}
    // The input box "现场随机数": true on OK, the text typed in Value.
    virtual bool InputPublicValue(QString& Value)
    {
        (void)Value;
        return false;
    }
    // A commitment was made, entered or revealed.
    virtual void VerifyStateChanged() {}
};

class TDrawEngine {
public:
    explicit TDrawEngine(IDrawView& View);
    ~TDrawEngine();

    // ---------------------------------------------------------- inputs
    // Each input runs at once, or, when another step is running (its loop
    // lets the window take input), right after that step: never nested,
    // never dropped. A raise ends the step and goes to IDrawView::StepFailed.

    // The Space key: the draw step of the current status.
    void KeySpace();
    // One tick of tmrPreview. A tick that waits while the timer is stopped
    // by the running step is void, as a stopped timer has no ticks.
    void PreviewTick();
    // "第三步：开始抽奖" and "显示中奖名单".
    void NOpenPrizeTaskClick();
    // "公布种子(&R)": reveals the seed of the open commitment (asking first
    // when that withdraws a draw whose public value is entered), or shows
    // the seed revealed last again.
    void NRevealSeedClick();
    // Any other step of the stage that must not run inside a draw step.
    // Steps with the same non-empty CoalesceKey wait at most once (a timer
    // that falls behind skips ticks rather than piling them up).
    void RunStep(std::function<void()> Step, const QString& CoalesceKey = QString());
    // True while a step runs.
    bool Busy() const { return FBusy; }

    // ---------------------------------------------------------- operations
    // These raise on a failing query; the inputs above call them.

    // Loads the next open prize and sets up its round, or ends the draw.
    void LoadNextPrize();
    // Loads the candidates of a roll into FNameList_All, each with its row.
    void LoadNameList();
    // One draw of the roll: refills FNameList_Preview and shows it.
    void tmrPreviewTimer();
    // Records participant Id, shown as Name, as a winner of the current
    // prize, inside the round's transaction on Db. Returns why that cannot
    // be done (the participant is gone, renamed, or has won meanwhile while
    // a participant holds one prize only); empty when it was recorded.
    // Raises when a statement fails.
    QString SaveLuckyName(TSQLiteDatabase& Db, qint64 Id, const QString& Name);
    // Stops the roll timer.
    void StopPreviewTimer();
    // Back from the results ("返回抽奖界面"): status GameStart with no roll
    // running, so the next Space takes the stop path and records nobody.
    void ReturnBack();

    // Before the first step: the status line of a draw whose every prize
    // was drawn in an earlier run says so. Raises on a failing query.
    void ShowStoredState();

    // ---------------------------------------------------------- the verifiable draw
    // Reads the open commitment and the one revealed last from the database,
    // once; later changes are the engine's own.
    void ReadCommitment();
    // Makes the seed of the open commitment public: revealed when the draw
    // is complete, withdrawn otherwise (also one on show whose public value
    // was never entered); or shows the seed revealed last again. Nothing
    // while names roll.
    void RevealSeed();
    // True when the open commitment's seed made public now would withdraw a
    // draw whose public value is entered.
    bool RevealWithdraws();
    // The commitment on show awaiting its public value, or the open one.
    const std::optional<TDrawCommitment>& Commitment() const { return FCommitment; }
    const std::optional<TDrawCommitment>& LastRevealed() const { return FRevealed; }
    bool AwaitingPublicValue() const { return FCommitment && !FCommitment->Entered; }
    bool CommitmentOpen() const { return FCommitment && FCommitment->Entered; }
    // True while a roll runs: the seed cannot be revealed then.
    bool Rolling() const { return FCurStatus == TStatus::GameStart && FPreviewTimer; }
    // The round the last stop of a verifiable draw computed.
    const TRoundDraw& LastRound() const { return FLastRound; }

    // The status line of a commitment on show.
    static QString CommitmentStatusLine();
    // Added to the status line when a prize's range holds fewer candidates
    // than its round's places: "（范围内只有 3 人可抽）".
    static QString ShortRangeText(qint32 Candidates);
    // Why no commitment is made while weights or ranges are in use.
    static QString CommitmentRefusedText();
    // The status line once nothing is left to draw: every prize drawn, or
    // no prize set up at all.
    static QString DrawOverStatusLine(bool AnyPrize);
    // What the input box "现场随机数" takes, said when it took something else.
    static QString PublicValueRule();
    // The draw log's chain head (entry_sha256 of its last entry), as of the
    // last commitment, stop or reveal of a verifiable draw.
    const QString& LogHead() const { return FLogHead; }

    // ---------------------------------------------------------- state
    TStatus CurStatus() const { return FCurStatus; }
    bool NotAllowRepeat() const { return FNotAllowRepeat; }
    // Taken up at the next roll; the stage sets it whenever it applies its settings.
    void SetNotAllowRepeat(bool Value) { FNotAllowRepeat = Value; }
    bool PreviewTimerEnabled() const { return FPreviewTimer; }

    const QString& PrizeSort() const { return FPrizeSort; }
    const QString& PrizeID() const { return FPrizeID; }
    const QString& Title() const { return FTitle; }
    const QString& PrizeTitle() const { return FPrizeTitle; }
    const QString& PrizePicName() const { return FPrizePicName; }
    qint32 AllNum() const { return FAllNum; }
    qint32 HadNum() const { return FHadNum; }
    qint32 UnNum() const { return FUnNum; }
    qint32 PerNum() const { return FPerNum; }
    qint32 CurNum() const { return FCurNum; }
    qint32 AllTimes() const { return FAllTimes; }
    qint32 CurTimes() const { return FCurTimes; }
    qint32 CurNameRow() const { return nCurNameRow; }
    // The loaded round's redraw number for its prize: 0 for an ordinary
    // round, 1, 2, ... for the rounds that refill absent winners' places.
    qint32 Redraw() const { return FRedraw; }
    // The round as the log records it: the round shown (第N轮), 0 for a redraw.
    qint32 LogRound() const { return FRedraw > 0 ? 0 : FCurTimes; }
    // The groups the loaded prize is limited to (empty: everyone).
    const QStringList& Groups() const { return FGroups; }
    // The roll in hand is weighted ("按权重抽取", read at each roll).
    bool RollWeighted() const { return FRollWeighted; }
    const QStringList& NameList_All() const { return FNameList_All; }
    // The names of the roll's latest draw: what a stop records.
    const QStringList& NameList_Preview() const { return FNameList_Preview; }
    // The participants (tb_Name.id) of the names on show, in the same order.
    const std::vector<qint64>& NameIds_Preview() const { return FNameIds_Preview; }
    // The text last put into the status line.
    const QString& StatusLine() const { return FStatusLine; }

    // The generator the draw takes positions from; the operating system's by
    // default. Not owned.
    void SetRandomGenerator(QRandomGenerator* Generator) { FRandom = Generator; }
    const QRandomGenerator* RandomGenerator() const { return FRandom; }
    // The SHA-256 of the loaded roll's candidates (see CandidateHash); waits
    // for it when it is still being worked out.
    const QString& RollCandidateHash() { return RollSortedCandidates().CandidateHash; }
    const TSortedCandidates& RollSortedCandidates();

    // ---------------------------------------------------------- texts
    static QString StatusLineText(const QString& Title, qint32 CurNum, qint32 CurTimes, qint32 AllTimes,
                                  qint32 HadNum, qint32 AllNum);
    // "准备补抽 <奖项>，本轮补抽 N 名（第R次补抽，已抽H名 / 共 A名）"
    static QString RedrawStatusLineText(const QString& Title, qint32 CurNum, qint32 Redraw, qint32 HadNum,
                                        qint32 AllNum);
    // The ORDER BY direction for a PrizeSort value: "asc" or "desc" in any
    // letter case, empty for ascending; anything else raises ESQLiteException.
    static QString SortDirection(const QString& PrizeSort);

private:
    struct TNextPrize;
    TNextPrize QueryNextPrize();
    void ApplyNextPrize(const TNextPrize& Prize);
    // The round in hand, as a prize load would give it while nothing changed.
    TNextPrize CurrentPrize() const;
    void SpaceStep();
    bool VerifyStep();
    void BeginCommitment();
    void AskPublicValue();
    void StartRoll();
    void StopRoll();
    // Stores the names on show as one transaction on Command and commits
    // it. Returns why the round could not be stored (nothing of it is), with
    // the database engine's own words in Detail when it failed; empty when
    // the round was stored.
    QString StoreRound(TDbCommand& Command, const QStringList& Names, const std::vector<qint64>& Ids, QString& Detail);
    // Everything one stop writes, inside its transaction on Db, with the
    // winners' rows known. Returns why the round cannot be stored as shown;
    // empty when every winner is recorded and the prize holds them.
    QString SaveRound(TSQLiteDatabase& Db, const QStringList& Names, const std::vector<qint64>& Ids);
    void SetPreviewTimer(bool Enabled);
    void Run(const std::function<void()>& Step);

    struct TPendingStep {
        QString Key;
        std::function<void()> Step;
    };

    IDrawView& FView;
    QRandomGenerator* FRandom;
    bool FBusy = false;
    std::deque<TPendingStep> FPending;

    TStatus FCurStatus = TStatus::ExeRun;
    QString FPrizeSort;
    QString FPrizeID;
    QString FTitle;
    QString FPrizeTitle;
    QString FPrizePicName;
    qint32 FAllNum = 0;
    qint32 FHadNum = 0;
    qint32 FUnNum = 0;
    qint32 FPerNum = 0;
    qint32 FCurNum = 0;
    qint32 FAllTimes = 0;
    qint32 FCurTimes = 0;
    qint32 nCurNameRow = -1;
    qint32 FRedraw = 0;
    QStringList FGroups;
    bool FRollWeighted = false;
    // The weights of FNameList_All's candidates, for a weighted roll.
    TWeightedPicker FPicker;
    // The roll's candidates in code-point order with their SHA-256, for the
    // stop's log entry and a verifiable stop's winners: worked out while the
    // names roll (FRollSortJob), kept once collected.
    TSortedCandidates FRollSorted;
    std::future<TSortedCandidates> FRollSortJob;
    QStringList FNameList_All;
    QStringList FNameList_Preview;
    // tb_Name.id of each entry of FNameList_All and FNameList_Preview.
    std::vector<qint64> FNameIds_All;
    std::vector<qint64> FNameIds_Preview;
    bool FNotAllowRepeat = true;
    // The no-repeat option the roll's candidates were loaded under, which
    // its stop holds them to.
    bool FRollNotAllowRepeat = true;
    bool FPreviewTimer = false;
    QString FStatusLine;
    // What the stage's status line showed before a commitment took it over.
    QString FStatusBeforeCommitment;
    // Positions into FNameList_All, always a permutation of them: a draw
    // shuffles only its first CurNum slots, so one draw costs O(CurNum).
    std::vector<qint32> FPositions;

    // The commitment on show or open, and the one revealed last.
    std::optional<TDrawCommitment> FCommitment;
    std::optional<TDrawCommitment> FRevealed;
    bool FCommitmentRead = false;
    // A revealed seed is on the stage until the draw goes on.
    bool FSeedOnShow = false;
    TRoundDraw FLastRound;
    // The stop being stored records winners computed from the commitment.
    bool FStopComputed = false;
    QString FLogHead;
    // A verifiable roll loads every participant, and works out their
    // fingerprint beside the roll; the stop compares it with the
    // commitment's unless the file was changed since (data_version).
    std::future<QString> FRollParticipantsJob;
    // A redraw round's winners under a commitment of version 2, worked out
    // beside the roll as well (the log replayed for the rounds' reserves).
    std::future<std::shared_ptr<class TRedrawJob>> FRollRedrawJob;
    qint64 FRollDataVersion = -1;
    qint64 FRollOwnChanges = -1; // total_changes() of the connection then
    // Why the roll's stop may not store its round (the fingerprints); empty
    // when it may.
    QString CheckCommittedInputs(TSQLiteDatabase& Db);
    void RefreshLogHead();
};

// One prize's part of the results: its title, its places (as stored), its
// item and its winners.
struct TLuckyResultBlock {
    QString Title, AllNum, PrizeTitle;
    QStringList Winners;
};
// Every prize in prize list order, with its winners. Raises on a failing query.
QList<TLuckyResultBlock> LuckyResultBlocks();

// The results text of the whole draw: the main title, "抽奖结果", a row of
// diaeresis characters, then one block per prize that has winners, in prize
// list order. Lines end with a carriage return. ShowName, when given, is how
// a winner's title is shown (masked, say). Raises on a failing query.
QString BuildLuckyResultText(const QString& MainTitle, const std::function<void()>& ProcessMessages = {},
                             const std::function<QString(const QString&)>& ShowName = {});
