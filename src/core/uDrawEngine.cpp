#include "uDrawEngine.h"
#include "uDbHelper.h"
#include "uErrors.h"
#include "uMsgHelper.h"
#include "uTextUtil.h"

#include <QRandomGenerator>
#include <QSet>
#include <numeric>
#include <utility>

namespace {

const QString kAskShowAllResults = QStringLiteral("已经抽奖完毕，是否显示所有抽奖结果？");
const QString kAskShowResults = QStringLiteral("已经抽奖完毕，是否显示抽奖结果？");

// A count column of a prize row; a text that is no whole number raises.
qint32 CountField(const TSQLiteTable& Table, const QString& Column)
{
    return StrToInt(Table.GetFieldValByName(Column), QStringLiteral("奖项字段 %1").arg(Column));
}

} // namespace

struct TDrawEngine::TNextPrize {
    bool Found = false;
    QString Id, Title, PrizeTitle, PicName;
    qint32 AllNum = 0, HadNum = 0, PerNum = 0;
};

TDrawEngine::TDrawEngine(IDrawView& View) : FView(View), FRandom(QRandomGenerator::system()) {}

TDrawEngine::~TDrawEngine() = default;

// ------------------------------------------------------------------ inputs

void TDrawEngine::RunStep(std::function<void()> Step, const QString& CoalesceKey)
{
    if (FBusy) {
        if (!CoalesceKey.isEmpty())
            for (const TPendingStep& p : FPending)
                if (p.Key == CoalesceKey)
                    return;
        FPending.push_back({CoalesceKey, std::move(Step)});
        return;
    }
    FBusy = true;
    Run(Step);
    while (!FPending.empty()) {
        TPendingStep next = std::move(FPending.front());
        FPending.pop_front();
        Run(next.Step);
    }
    FBusy = false;
}

void TDrawEngine::Run(const std::function<void()>& Step)
{
    try {
        Step();
    } catch (const std::exception& e) {
        FView.StepFailed(e);
    } catch (...) {
        FView.StepFailed(ERaffleError(QStringLiteral("未知错误")));
    }
}

void TDrawEngine::KeySpace()
{
    RunStep([this] { SpaceStep(); });
}

void TDrawEngine::PreviewTick()
{
    RunStep(
        [this] {
            if (FPreviewTimer)
                tmrPreviewTimer();
        },
        QStringLiteral("tmrPreview"));
}

void TDrawEngine::NOpenPrizeTaskClick()
{
    RunStep([this] { LoadNextPrize(); });
}

// ------------------------------------------------------------------ texts

QString TDrawEngine::StatusLineText(const QString& Title, qint32 CurNum, qint32 CurTimes, qint32 AllTimes,
                                    qint32 HadNum, qint32 AllNum)
{
    return QStringLiteral("准备抽取 ") + Title + QStringLiteral("，") + QStringLiteral("本轮抽取 ")
        + QString::number(CurNum) + QStringLiteral(" 名") + QStringLiteral("（第") + QString::number(CurTimes)
        + QStringLiteral("轮 / 总") + QString::number(AllTimes) + QStringLiteral("轮，") + QStringLiteral("已抽")
        + QString::number(HadNum) + QStringLiteral("名 / 共 ") + QString::number(AllNum) + QStringLiteral("名）");
}

QString TDrawEngine::SortDirection(const QString& PrizeSort)
{
    // The value comes from a file anyone can edit; it chooses between two
    // fixed clauses and is never placed into the statement itself.
    const QString v = AsciiLower(TrimControl(PrizeSort));
    if (v.isEmpty() || v == u"asc")
        return QStringLiteral("asc");
    if (v == u"desc")
        return QStringLiteral("desc");
    throw ESQLiteException(
        QStringLiteral("抽奖顺序设置无效：Config.ini 中 PrizeSort=\"%1\"，只能是 asc 或 desc。").arg(PrizeSort));
}

// ------------------------------------------------------------------ operations

TDrawEngine::TNextPrize TDrawEngine::QueryNextPrize()
{
    FPrizeSort = ReadIniString(kMainSection, QStringLiteral("PrizeSort"), QStringLiteral("asc"));
    const QString direction = SortDirection(FPrizeSort);
    const TSQLiteTable table = OpenTable(SqlLines({QStringLiteral(" select * "), QStringLiteral(" from vb_Prize_HadNum "),
                                                   QStringLiteral(" where AllNum > HadNum "),
                                                   QStringLiteral(" order by Sort ") + direction,
                                                   QStringLiteral(" limit 1 ")}));
    TNextPrize prize;
    if (table.Eof())
        return prize;
    prize.Found = true;
    prize.Id = table.GetFieldValByName(QStringLiteral("id"));
    prize.Title = table.GetFieldValByName(QStringLiteral("Title"));
    prize.PrizeTitle = table.GetFieldValByName(QStringLiteral("PrizeTitle"));
    prize.PicName = table.GetFieldValByName(QStringLiteral("PicName"));
    prize.AllNum = CountField(table, QStringLiteral("AllNum"));
    prize.HadNum = CountField(table, QStringLiteral("HadNum"));
    prize.PerNum = CountField(table, QStringLiteral("PerNum"));
    // The prize editor never stores less than one name per round; a file
    // edited by hand can, and the round arithmetic divides by it.
    if (prize.PerNum < 1)
        throw EConvertError(QStringLiteral("奖项“%1”的每次抽取人数（%2）无效，至少为 1。")
                                .arg(prize.Title)
                                .arg(prize.PerNum));
    return prize;
}

void TDrawEngine::ApplyNextPrize(const TNextPrize& Prize)
{
    if (Prize.Found) {
        FCurStatus = TStatus::GamePause;
        FView.SetShowLuckyNameEnabled(false);
        FPrizeID = Prize.Id;
        FTitle = Prize.Title;
        FPrizeTitle = Prize.PrizeTitle;
        FPrizePicName = Prize.PicName;
        FAllNum = Prize.AllNum;
        FHadNum = Prize.HadNum;
        FPerNum = Prize.PerNum;

        // The round follows from the count of recorded winners: every round
        // takes PerNum names, the last one what is left.
        FUnNum = FAllNum - FHadNum;
        FCurNum = FUnNum < FPerNum ? FUnNum : FPerNum;
        FAllTimes = qint32((qint64(FAllNum) + FPerNum - 1) / FPerNum);
        FCurTimes = FHadNum / FPerNum + 1;

        FStatusLine = StatusLineText(FTitle, FCurNum, FCurTimes, FAllTimes, FHadNum, FAllNum);
        FView.ShowStatusLine(FStatusLine);
        FView.ShowStageTitles();
        return;
    }
    FCurStatus = TStatus::GameOver;
    FView.SetShowLuckyNameEnabled(true);
    FCurNum = 0;
    FView.ClearPrizeInfo();
    if (AskConfirm(kAskShowAllResults, TDefaultButton::Yes)) {
        FCurStatus = TStatus::ShowLucky;
        FView.ShowLuckyResult();
    }
}

void TDrawEngine::LoadNextPrize()
{
    ApplyNextPrize(QueryNextPrize());
}

void TDrawEngine::LoadNameList()
{
    const TSQLiteTable table = FNotAllowRepeat
        ? OpenTable(SqlLines({QStringLiteral(" select * "), QStringLiteral(" from tb_Name "),
                              QStringLiteral(" where PrizeID is null or PrizeID = '' "),
                              QStringLiteral(" order by random() ")}))
        : OpenTable(SqlLines(
            {QStringLiteral(" select * "), QStringLiteral(" from tb_Name "), QStringLiteral(" order by random() ")}));
    const int column = table.FieldIndex(QStringLiteral("Title"));
    if (column < 0 && table.RowCount() > 0)
        table.GetFieldValByName(QStringLiteral("Title")); // raises with the wrapper's text

    FNameList_All.clear();
    FNameList_All.reserve(table.RowCount());
    // Titles are unique as the program stores them; a file filled by other
    // means may repeat one, and a round never shows the same name twice.
    QSet<QString> seen;
    seen.reserve(table.RowCount());
    for (int row = 0; row < table.RowCount(); ++row) {
        FView.ProcessMessages();
        const QString& name = table.Cell(row, column);
        if (seen.contains(name))
            continue;
        seen.insert(name);
        FNameList_All.append(name);
    }
    FPositions.resize(size_t(FNameList_All.size()));
    std::iota(FPositions.begin(), FPositions.end(), 0);
}

void TDrawEngine::tmrPreviewTimer()
{
    FNameList_Preview.clear();
    const qint32 count = qint32(FNameList_All.size());
    if (count == 0 || FAllNum == FHadNum) {
        SetPreviewTimer(false);
        return;
    }
    if (count < FCurNum)
        FCurNum = count;
    // A partial Fisher-Yates shuffle over positions: slot i takes a uniformly
    // chosen position from those not yet taken, so the names are distinct
    // and every set of names is equally likely.
    for (qint32 i = 0; i < FCurNum; ++i) {
        FView.ProcessMessages();
        const qint32 j = i + qint32(FRandom->bounded(quint32(count - i)));
        std::swap(FPositions[size_t(i)], FPositions[size_t(j)]);
        nCurNameRow = FPositions[size_t(i)];
        FNameList_Preview.append(FNameList_All.at(nCurNameRow));
    }
    FView.ShowLuckyNames(FNameList_Preview);
}

bool TDrawEngine::SaveLuckyName(const QString& Name)
{
    // The title alone matches the same rows; the lower-cased title in front
    // lets the engine find them through the participants' title index
    // instead of reading every row, once per winner.
    return ExecSql(SqlLines({QStringLiteral(" update tb_Name "), QStringLiteral(" set PrizeID = ?"),
                      QStringLiteral(" where lower(Title) = ? and Title =?")}),
            kDbFile, {IdParam(FPrizeID), AsciiLower(Name), Name});
}

void TDrawEngine::StopPreviewTimer()
{
    SetPreviewTimer(false);
}

void TDrawEngine::SetPreviewTimer(bool Enabled)
{
    FPreviewTimer = Enabled;
    FView.SetPreviewTimerEnabled(Enabled);
}

// ------------------------------------------------------------------ steps

void TDrawEngine::SpaceStep()
{
    switch (FCurStatus) {
    case TStatus::ExeRun:
    case TStatus::GameOver:
        LoadNextPrize();
        break;
    case TStatus::GamePause:
        StartRoll();
        break;
    case TStatus::GameStart:
        StopRoll();
        break;
    case TStatus::ShowLucky:
        SetPreviewTimer(false);
        if (AskConfirm(kAskShowResults, TDefaultButton::Yes))
            FView.ShowLuckyResult();
        break;
    }
}

void TDrawEngine::StartRoll()
{
    const qsizetype at = FStatusLine.indexOf(QStringLiteral("准备"));
    if (at >= 0)
        FStatusLine.replace(at, 2, QStringLiteral("正在"));
    FView.ShowStatusLine(FStatusLine);
    FCurStatus = TStatus::GameStart;
    FView.PlayRollingSound();
    // From here on a stop records only names this roll has drawn.
    FNameList_Preview.clear();
    {
        TDbCommand command;
        LoadNameList();
        FRollConnection = command.Release();
    }
    SetPreviewTimer(true);
    FView.ShowPrizeInfo();
}

void TDrawEngine::StopRoll()
{
    FCurStatus = TStatus::GamePause;
    FView.PlayStopSound();
    SetPreviewTimer(false);
    FView.ProcessMessages();

    // The names on show are recorded together or not at all, and the next
    // prize is read on the same connection.
    const QStringList names = std::exchange(FNameList_Preview, QStringList());
    std::exception_ptr saveError;
    TNextPrize next;
    {
        TDbCommand command(std::move(FRollConnection),
                           names.isEmpty() ? TDbCommand::Plain : TDbCommand::Transaction);
        if (!names.isEmpty()) {
            command.Db(); // a file that cannot be opened fails once, not once per name
            bool allSaved = true;
            for (const QString& name : names) {
                if (!SaveLuckyName(name)) {
                    allSaved = false;
                    break;
                }
            }
            if (allSaved) {
                try {
                    command.Commit();
                } catch (...) {
                    saveError = std::current_exception();
                }
            } else {
                // A round stored in part would leave the prize with a count
                // that is no whole round; none of it is kept, and the same
                // round comes back to be drawn again.
                command.Db().Rollback();
                saveError = std::make_exception_ptr(
                    ERaffleError(QStringLiteral("本轮中奖名单未能保存，已全部撤销，请重新抽取本轮。")));
            }
        }
        next = QueryNextPrize();
    }
    ApplyNextPrize(next);
    if (saveError)
        std::rethrow_exception(saveError);
}

void TDrawEngine::ReturnBack()
{
    FCurStatus = TStatus::GameStart;
    SetPreviewTimer(false);
    FNameList_Preview.clear();
    FRollConnection.reset();
}

// ------------------------------------------------------------------ results

QString BuildLuckyResultText(const QString& MainTitle, const std::function<void()>& ProcessMessages)
{
    struct TBlock {
        QString Title, AllNum, PrizeTitle;
        QStringList Winners;
    };
    QList<TBlock> blocks;
    {
        TDbCommand command; // one keyed open for all the queries
        const TSQLiteTable prizes = OpenTable(SqlLines({QStringLiteral(" select id, Title, AllNum, PrizeTitle "),
                                                        QStringLiteral(" from vb_Prize_HadNum "),
                                                        QStringLiteral(" order by Sort asc ")}));
        const QString winnersSql =
            SqlLines({QStringLiteral(" select Title "), QStringLiteral(" from tb_Name "), QStringLiteral(" where PrizeID =?")});
        for (TSQLiteTable row = prizes; !row.Eof(); row.Next()) {
            TBlock block;
            block.Title = row.GetFieldValByName(QStringLiteral("Title"));
            block.AllNum = row.GetFieldValByName(QStringLiteral("AllNum"));
            block.PrizeTitle = row.GetFieldValByName(QStringLiteral("PrizeTitle"));
            const TSQLiteTable winners =
                OpenTable(winnersSql, kDbFile, {IdParam(row.GetFieldValByName(QStringLiteral("id")))});
            for (int w = 0; w < winners.RowCount(); ++w)
                block.Winners << winners.Cell(w, 0);
            blocks << block;
        }
    }

    const QChar cr(u'\r');
    QString body;
    for (const TBlock& block : std::as_const(blocks)) {
        if (ProcessMessages)
            ProcessMessages();
        for (int w = 0; w < block.Winners.size(); ++w) {
            if (w == 0) {
                body += cr + block.Title + QStringLiteral("（") + block.AllNum + QStringLiteral("名）") + cr;
                if (!TrimControl(block.PrizeTitle).isEmpty())
                    body += QStringLiteral("（奖品：") + block.PrizeTitle + QStringLiteral("）") + cr;
            }
            body += block.Winners.at(w) + cr;
            if (ProcessMessages)
                ProcessMessages();
        }
    }
    return MainTitle + cr + QStringLiteral("抽奖结果") + cr + QString(26, QChar(0x00A8)) + body;
}
