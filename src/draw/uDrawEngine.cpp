#include "uDrawEngine.h"
#include "uDbHelper.h"
#include "uDrawLog.h"
#include "uDrawReplay.h"
#include "uErrors.h"
#include "uPeople.h"
#include "uPrizeRange.h"
#include "uTextUtil.h"
#include "uVerifiableDraw.h"

#include <QRandomGenerator>
#include <algorithm>
#include <string_view>
#include <unordered_set>
#include <numeric>
#include <optional>
#include <utility>

namespace {

// The most candidates a roll makes room for before it has read them.
constexpr qint64 kMaxReservedCandidates = 1000000;

struct TTitleViewHash {
    size_t operator()(QStringView Title) const
    {
        return std::hash<std::u16string_view>()(
            std::u16string_view(reinterpret_cast<const char16_t*>(Title.utf16()), size_t(Title.size())));
    }
};

const QString kAskShowAllResults = QStringLiteral("已经抽奖完毕，是否显示所有抽奖结果？");
const QString kAskShowResults = QStringLiteral("已经抽奖完毕，是否显示抽奖结果？");
const QString kCommitmentStatus = QStringLiteral("请记录公证码，然后按空格键输入现场随机数");
// What the status line says once nothing is left to draw: never the last
// round's line, which would still read 正在抽取 with its old count.
const QString kCommitmentRefused = QStringLiteral(
    "公证抽奖不能用于按权重抽取或限定参与范围的奖项：请在系统设置中关闭“按权重抽取”，"
    "并把各奖项的参与范围设为“全部人员”，或关闭公证抽奖。");
const QString kDrawOverStatus = QStringLiteral("全部奖项已抽取完毕");
const QString kNoPrizeStatus = QStringLiteral("还没有设置奖项，请在右键菜单“第一步：设置奖项”中添加");
const QString kPublicValueRule = QStringLiteral(
    "现场随机数只能由 1 到 40 位数字（0–9）组成，全角数字也可以；不能含空格、字母、标点或看不见的字符。请重新输入。");
const QString kAskWithdraw = QStringLiteral(
    "抽奖尚未结束。现在公布种子将撤回本次公证抽奖：抽奖记录会写明已撤回，复核时本次抽奖不予通过。是否继续？");

// A count column of a prize row; a text that is no whole number raises.
qint32 CountField(const TSQLiteTable& Table, const QString& Column)
{
    return StrToInt(Table.GetFieldValByName(Column), QStringLiteral("奖项字段 %1").arg(Column));
}

// Who can win a round, as a condition on a row of tb_Name: not absent (an
// absent winner is no candidate until the winners are cleared, whatever the
// no-repeat option says) and, with the no-repeat option, holding no prize.
// AnyAbsent false spares the per-row test when nobody is absent.
QString CandidateCondition(bool NotAllowRepeat, bool AnyAbsent)
{
    const QString notAbsent = AnyAbsent
        ? QStringLiteral(" not exists (select 1 from tb_Absent a where a.NameID = tb_Name.id) ")
        : QStringLiteral(" 1 ");
    return NotAllowRepeat ? QStringLiteral(" (PrizeID is null or PrizeID = '') and") + notAbsent : notAbsent;
}

} // namespace

struct TDrawEngine::TNextPrize {
    bool Found = false;
    // When none is found: whether there is any prize at all.
    bool AnyPrize = true;
    QString Id, Title, PrizeTitle, PicName;
    qint32 AllNum = 0, HadNum = 0, PerNum = 0;
    // A redraw round: its number for the prize (0 for an ordinary round)
    // and the absentees' places it fills.
    qint32 Redraw = 0, Places = 0;
    // The groups the prize is limited to; empty: everyone.
    QStringList Groups;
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
    RunStep([this] {
        if (!VerifyStep())
            LoadNextPrize();
    });
}

void TDrawEngine::NRevealSeedClick()
{
    RunStep([this] {
        if (RevealWithdraws() && !FView.AskConfirm(kAskWithdraw, TDefaultButton::No))
            return;
        RevealSeed();
    });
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

QString TDrawEngine::CommitmentStatusLine() { return kCommitmentStatus; }

QString TDrawEngine::ShortRangeText(qint32 Candidates)
{
    return QStringLiteral("（范围内只有 %1 人可抽）").arg(Candidates);
}

QString TDrawEngine::CommitmentRefusedText() { return kCommitmentRefused; }

QString TDrawEngine::DrawOverStatusLine(bool AnyPrize) { return AnyPrize ? kDrawOverStatus : kNoPrizeStatus; }
QString TDrawEngine::PublicValueRule() { return kPublicValueRule; }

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

QString TDrawEngine::RedrawStatusLineText(const QString& Title, qint32 CurNum, qint32 Redraw, qint32 HadNum,
                                          qint32 AllNum)
{
    return QStringLiteral("准备补抽 ") + Title + QStringLiteral("，本轮补抽 ") + QString::number(CurNum)
        + QStringLiteral(" 名（第") + QString::number(Redraw) + QStringLiteral("次补抽，已抽")
        + QString::number(HadNum) + QStringLiteral("名 / 共 ") + QString::number(AllNum) + QStringLiteral("名）");
}

TDrawEngine::TNextPrize TDrawEngine::QueryNextPrize()
{
    // A verifiable draw keeps the order its commitment was made with.
    FPrizeSort = CommitmentOpen() ? FCommitment->PrizeSort
                                  : ReadIniString(kMainSection, QStringLiteral("PrizeSort"), QStringLiteral("asc"));
    const QString direction = SortDirection(FPrizeSort);
    // Places freed by absent winners come first, prize by prize in the draw
    // order; then the draw goes on where it was. Prizes of equal Sort go by
    // id, so that anyone replaying the draw takes them in the same order. What is still to be redrawn
    // follows from what is stored (the absentees less the winners of redraw
    // stops since the last clear), so it survives a restart and ends with a clear.
    // A prize limited to groups in which nobody can win any more is passed
    // over: it keeps its open places, and the draw goes on with the next.
    const QHash<qint64, QStringList> ranges = CommitmentOpen() ? QHash<qint64, QStringList>() : AllPrizeGroups();
    const bool notAllowRepeat = CommitmentOpen() ? FCommitment->NotAllowRepeat : FNotAllowRepeat;
    auto anyoneInRange = [&](qint64 prizeId) {
        const QString sql = QStringLiteral("select exists (select 1 from tb_Name where")
            + CandidateCondition(notAllowRepeat, true) + QStringLiteral(" and") + InRangeCondition()
            + QStringLiteral(")");
        return OpenTable(sql, kDbFile, {prizeId}).FieldAsInteger(0) != 0;
    };
    // The first row of Table whose prize someone can still win, or -1.
    auto firstDrawable = [&](const TSQLiteTable& table) {
        const int idColumn = table.FieldIndex(QStringLiteral("id"));
        for (int row = 0; row < table.RowCount(); ++row) {
            const qint64 id = table.Cell(row, idColumn).toLongLong();
            if (!ranges.contains(id) || anyoneInRange(id))
                return row;
        }
        return -1;
    };
    TSQLiteTable redraw = OpenTable(
        QStringLiteral("select * from (select v.*,"
                       " (select count(*) from tb_Absent a where a.PrizeID = v.id)"
                       " - (select count(*) from tb_DrawLogWinner w join tb_DrawLog l on l.id = w.LogID"
                       "    where l.PrizeID = v.id and l.Event = 'stop' and l.Redraw > 0"
                       "    and l.id > coalesce((select max(id) from tb_DrawLog where Event = 'clear'), 0))"
                       " as RedrawPlaces"
                       " from vb_Prize_HadNum v where v.AllNum > v.HadNum)"
                       " where RedrawPlaces > 0 order by Sort ")
        + direction + QStringLiteral(", id") + (ranges.isEmpty() ? QStringLiteral(" limit 1") : QString()));
    int redrawRow = firstDrawable(redraw);
    TSQLiteTable table = redraw;
    int at = redrawRow;
    if (redrawRow < 0) {
        table = OpenTable(SqlLines({QStringLiteral(" select * "), QStringLiteral(" from vb_Prize_HadNum "),
                                    QStringLiteral(" where AllNum > HadNum "),
                                    QStringLiteral(" order by Sort ") + direction + QStringLiteral(", id"),
                                    ranges.isEmpty() ? QStringLiteral(" limit 1 ") : QString()}));
        at = firstDrawable(table);
    }
    while (!table.Eof() && table.CurrentRow() < at)
        table.Next();
    TNextPrize prize;
    if (at < 0) {
        prize.AnyPrize = OpenTable(QStringLiteral("select exists (select 1 from tb_Prize)")).FieldAsInteger(0) != 0;
        return prize;
    }
    if (redrawRow >= 0) {
        prize.Places = CountField(table, QStringLiteral("RedrawPlaces"));
        prize.Redraw = NextRedrawNumber(CountField(table, QStringLiteral("id")));
    }
    prize.Found = true;
    prize.Id = table.GetFieldValByName(QStringLiteral("id"));
    prize.Title = table.GetFieldValByName(QStringLiteral("Title"));
    prize.PrizeTitle = table.GetFieldValByName(QStringLiteral("PrizeTitle"));
    prize.PicName = table.GetFieldValByName(QStringLiteral("PicName"));
    prize.AllNum = CountField(table, QStringLiteral("AllNum"));
    prize.HadNum = CountField(table, QStringLiteral("HadNum"));
    prize.PerNum = CountField(table, QStringLiteral("PerNum"));
    prize.Groups = ranges.value(prize.Id.toLongLong());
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
        FRedraw = Prize.Redraw;
        FGroups = Prize.Groups;

        if (FRedraw > 0) {
            // A redraw round fills exactly the absentees' places, however
            // many names a round of the prize takes.
            FCurNum = std::min(Prize.Places, FUnNum);
            FStatusLine = RedrawStatusLineText(FTitle, FCurNum, FRedraw, FHadNum, FAllNum);
        } else {
            FStatusLine = StatusLineText(FTitle, FCurNum, FCurTimes, FAllTimes, FHadNum, FAllNum);
        }
        if (!FGroups.isEmpty())
            FStatusLine += QStringLiteral("，") + RangeStatusText(FGroups);
        FView.ShowStatusLine(FStatusLine);
        FView.ShowStageTitles();
        // The hall sees which prize comes from the moment it is loaded.
        FView.ShowPrizeInfo();
        return;
    }
    FCurNum = 0;
    FRedraw = 0;
    FGroups.clear();
    if (!Prize.AnyPrize) {
        // Nothing to draw and nothing drawn: the operator is told to set
        // the prizes, and no empty results are offered.
        FStatusLine = DrawOverStatusLine(false);
        FView.ShowStatusLine(FStatusLine);
        FView.ClearPrizeInfo();
        return;
    }
    FCurStatus = TStatus::GameOver;
    FView.SetShowLuckyNameEnabled(true);
    // The last prize drawn stays in the banner: the hall is still looking
    // at its winners.
    FStatusLine = DrawOverStatusLine(true);
    FView.ShowStatusLine(FStatusLine);
    // The end of a verifiable draw: its seed is revealed before anything else.
    if (CommitmentOpen())
        RevealSeed();
    if (FView.AskConfirm(kAskShowAllResults, TDefaultButton::Yes)) {
        FCurStatus = TStatus::ShowLucky;
        FView.ShowLuckyResult();
    }
}

void TDrawEngine::LoadNextPrize()
{
    TNextPrize next;
    {
        TDbCommand command; // the view reads on the same connection
        next = QueryNextPrize();
        if (next.Found)
            FView.DrawConnectionOpen();
    }
    ApplyNextPrize(next);
}

void TDrawEngine::LoadNameList()
{
    // Only what the roll needs: each candidate's row, which a stop records,
    // and its title, which the stage shows. The draw takes positions
    // uniformly at random, so the order the rows come in plays no part.
    // A verifiable draw keeps the option its commitment was made with.
    FRollNotAllowRepeat = CommitmentOpen() ? FCommitment->NotAllowRepeat : FNotAllowRepeat;
    // A verifiable draw is never weighted and takes no ranges: its
    // commitment binds neither.
    FRollWeighted = !CommitmentOpen() && WeightedDrawSetting();
    QStringList titles;
    std::vector<qint64> ids;
    std::vector<quint32> weights;
    // Titles are unique as the program stores them; a file filled by other
    // means may repeat one, and a round never shows the same name twice.
    // The first row of such a title is its candidate in this roll. The set
    // holds views of the titles kept (moving a QString keeps its text where
    // it is); it is the dearest part of the load, and the standard set
    // hashes a title several times faster than QSet does.
    std::unordered_set<QStringView, TTitleViewHash> seen;
    qint64 rows = 0;
    {
        TDbCommand command;
        // Room for every row at once spares growing the lists 17 times over;
        // the highest id, looked up at once, bounds the rows in a file made
        // by this program (a strange id in a hand-made file only goes unused).
        qint64 room = 0;
        bool anyAbsent = true;
        command.Db().ForEachRow(QStringLiteral("select (select max(id) from tb_Name),"
                                               " exists (select 1 from tb_Absent)"),
                                {}, [&](const TSQLiteRow& row) {
                                    room = row.AsInt64(0);
                                    anyAbsent = row.AsInt64(1) != 0;
                                });
        room = std::clamp<qint64>(room, 0, kMaxReservedCandidates);
        // Nearly every row is a candidate, so reading the table straight
        // through beats looking each one up through the prize index.
        const QString candidate = CandidateCondition(FRollNotAllowRepeat, anyAbsent);
        // Under a commitment every participant is read, the candidates
        // marked: the stop checks the fingerprint of them all, worked out
        // beside the roll.
        const bool committed = CommitmentOpen();
        // A weighted roll reads each candidate's weight (1 when nothing is
        // stored of the person); a prize limited to groups, only its members.
        // Both come from one look-up of the person per row, the groups from a
        // list the engine builds once.
        const bool limited = !FGroups.isEmpty();
        const bool person = !committed && (FRollWeighted || limited);
        const QString from = FRollNotAllowRepeat ? QStringLiteral(" from tb_Name not indexed ") : QStringLiteral(" from tb_Name ");
        const QString sql = committed
            ? SqlLines({QStringLiteral(" select id, Title, ") + candidate, QStringLiteral(" from tb_Name not indexed ")})
            : person ? SqlLines({QStringLiteral(" select tb_Name.id, tb_Name.Title, p.Weight "), from,
                                 QStringLiteral(" left join tb_Person p on p.NameID = tb_Name.id "),
                                 QStringLiteral(" where") + candidate
                                     + (limited ? QStringLiteral(" and p.Dept in (select Dept from tb_PrizeGroup"
                                                                 " where PrizeID = ?)")
                                                : QString())})
                     : SqlLines({QStringLiteral(" select id, Title "), from, QStringLiteral(" where") + candidate});
        const TSqlParams params = limited && !committed ? TSqlParams{FPrizeID.toLongLong()} : TSqlParams{};
        titles.reserve(room);
        ids.reserve(size_t(room));
        seen.reserve(size_t(room));
        QStringList everyone;
        if (committed)
            everyone.reserve(room);
        command.Db().ForEachRow(sql, params, [&](const TSQLiteRow& row) {
            if (rows++ % 1024 == 0)
                FView.ProcessMessages();
            QString title = row.AsText(1); // a NULL title is shown empty
            if (committed) {
                everyone.append(title);
                if (row.AsInt64(2) == 0)
                    return;
            }
            if (!seen.insert(QStringView(title)).second)
                return;
            titles.append(std::move(title));
            ids.push_back(row.AsInt64(0));
            if (FRollWeighted) {
                // A weight out of range (a file edited by other means) counts
                // as the default, as everywhere else.
                const qint64 w = row.AsInt64(2);
                weights.push_back(w >= kMinWeight && w <= kMaxWeight ? quint32(w) : 1u);
            }
        });
        FRollDataVersion = -1;
        if (committed) {
            command.Db().ForEachRow(QStringLiteral("PRAGMA data_version"), {},
                                    [&](const TSQLiteRow& row) { FRollDataVersion = row.AsInt64(0); });
            // data_version counts only what other connections wrote; the
            // program's own windows write on the same kept connection.
            command.Db().ForEachRow(QStringLiteral("select total_changes()"), {},
                                    [&](const TSQLiteRow& row) { FRollOwnChanges = row.AsInt64(0); });
            FRollParticipantsJob = std::async(std::launch::async, [version = FCommitment->Version, everyone] {
                return ParticipantsFingerprint(version, everyone);
            });
            if (FRedraw > 0 && FCommitment->Version >= kDrawVersion2) {
                auto job = std::make_shared<TRedrawJob>(*FCommitment, FPrizeID.toLongLong(), FRedraw, FCurNum);
                FRollRedrawJob = std::async(std::launch::async, [job, everyone] {
                    job->Run(everyone);
                    return job;
                });
            }
        }
    }
    FNameList_All = std::move(titles);
    FNameIds_All = std::move(ids);
    FPositions.resize(size_t(FNameList_All.size()));
    std::iota(FPositions.begin(), FPositions.end(), 0);
    // The stop logs the candidates' hash, and a verifiable stop draws from
    // them in code-point order. Sorting and hashing 100,000 names takes
    // longer than the names take to start rolling, so it is worked out beside
    // the roll, on a copy of the list that nothing changes; the stop collects it.
    FRollSorted = {};
    FPicker = FRollWeighted ? TWeightedPicker(weights) : TWeightedPicker();
    FRollSortJob = std::async(std::launch::async, [titles = FNameList_All, weights = std::move(weights),
                                                   weighted = FRollWeighted] {
        TSortedCandidates sorted = SortCandidates(titles);
        if (weighted)
            sorted.CandidateHash = WeightedCandidateHash(sorted, weights);
        return sorted;
    });
}

const TSortedCandidates& TDrawEngine::RollSortedCandidates()
{
    if (FRollSortJob.valid())
        FRollSorted = FRollSortJob.get();
    return FRollSorted;
}

void TDrawEngine::tmrPreviewTimer()
{
    FNameList_Preview.clear();
    FNameIds_Preview.clear();
    const qint32 count = qint32(FNameList_All.size());
    if (count == 0 || FAllNum == FHadNum) {
        SetPreviewTimer(false);
        return;
    }
    if (count < FCurNum)
        FCurNum = count;
    if (FRollWeighted) {
        // Weighted sampling without replacement: each place in turn goes to
        // a candidate still in with chance weight / total weight left.
        for (qint32 i = 0; i < FCurNum; ++i) {
            FView.ProcessMessages();
            const qsizetype at = FPicker.Pick(FRandom->bounded(quint64(FPicker.Total())));
            FPicker.Remove(at);
            nCurNameRow = qint32(at);
            FNameList_Preview.append(FNameList_All.at(at));
            FNameIds_Preview.push_back(FNameIds_All[size_t(at)]);
        }
        FPicker.Restore();
        FView.ShowLuckyNames(FNameList_Preview);
        return;
    }
    // A partial Fisher-Yates shuffle over positions: slot i takes a uniformly
    // chosen position from those not yet taken, so the names are distinct
    // and every set of names is equally likely.
    for (qint32 i = 0; i < FCurNum; ++i) {
        FView.ProcessMessages();
        const qint32 j = i + qint32(FRandom->bounded(quint32(count - i)));
        std::swap(FPositions[size_t(i)], FPositions[size_t(j)]);
        nCurNameRow = FPositions[size_t(i)];
        FNameList_Preview.append(FNameList_All.at(nCurNameRow));
        FNameIds_Preview.push_back(FNameIds_All[size_t(nCurNameRow)]);
    }
    FView.ShowLuckyNames(FNameList_Preview);
}

QString TDrawEngine::SaveLuckyName(TSQLiteDatabase& Db, qint64 Id, const QString& Name)
{
    // The participant as stored now, read as the roll read it: the title
    // must still be the one on show. Inside the round's transaction nobody
    // else can change the row before the commit.
    bool found = false;
    QString title;
    Db.ForEachRow(SqlLines({QStringLiteral(" select Title "), QStringLiteral(" from tb_Name "),
                            QStringLiteral(" where id =?")}),
                  {Id}, [&](const TSQLiteRow& row) {
                      found = true;
                      title = row.AsText(0);
                  });
    if (!found)
        return QStringLiteral("参选人“%1”已从名单中删除").arg(Name);
    if (title != Name)
        return QStringLiteral("参选人“%1”的名字已被修改").arg(Name);
    const int changed = FRollNotAllowRepeat
        ? Db.ExecSQL(SqlLines({QStringLiteral(" update tb_Name "), QStringLiteral(" set PrizeID = ?"),
                               QStringLiteral(" where id =? and (PrizeID is null or PrizeID = '') ")}),
                     {IdParam(FPrizeID), Id})
        : Db.ExecSQL(SqlLines({QStringLiteral(" update tb_Name "), QStringLiteral(" set PrizeID = ?"),
                               QStringLiteral(" where id =?")}),
                     {IdParam(FPrizeID), Id});
    if (changed != 1)
        return FRollNotAllowRepeat && changed == 0 ? QStringLiteral("参选人“%1”已经中奖").arg(Name)
                                                   : QStringLiteral("参选人“%1”未能记录").arg(Name);
    return QString();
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
    if (FCurStatus != TStatus::GameStart && FCurStatus != TStatus::ShowLucky && VerifyStep())
        return;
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
        if (FView.AskConfirm(kAskShowResults, TDefaultButton::Yes))
            FView.ShowLuckyResult();
        break;
    }
}

bool TDrawEngine::VerifyStep()
{
    ReadCommitment();
    if (AwaitingPublicValue()) {
        AskPublicValue();
        return true;
    }
    if (FSeedOnShow) {
        FSeedOnShow = false;
        FView.HideCommitment();
    }
    if (CommitmentOpen() || !VerifiableDrawEnabled())
        return false;
    // A draw with nothing left to draw needs no commitment: it ends as always.
    if (!QueryNextPrize().Found)
        return false;
    // The commitment binds neither weights nor ranges: a draw that uses
    // them could not be replayed from what it binds.
    if (WeightedDrawSetting() || !AllPrizeGroups().isEmpty())
        throw ERaffleError(kCommitmentRefused);
    BeginCommitment();
    return true;
}

void TDrawEngine::BeginCommitment()
{
    FCommitment = CreateCommitment(
        SortDirection(ReadIniString(kMainSection, QStringLiteral("PrizeSort"), QStringLiteral("asc"))),
        FNotAllowRepeat);
    RefreshLogHead();
    FView.ShowCommitment(*FCommitment);
    FStatusBeforeCommitment = FView.StatusLineShown();
    FStatusLine = kCommitmentStatus;
    FView.ShowStatusLine(FStatusLine);
    FView.ShowStageTitles();
    FView.VerifyStateChanged();
}

void TDrawEngine::RefreshLogHead()
{
    FLogHead = DrawLogHead();
}

void TDrawEngine::AskPublicValue()
{
    QString value;
    // Cancel leaves the commitment on show; the next Space asks again.
    if (!FView.InputPublicValue(value))
        return;
    // Only digits: what the hall hears is what the draw is keyed with, with
    // nothing hidden in it (a zero-width space looks like nothing at all).
    const std::optional<QString> digits = NormalizedPublicValue(value);
    if (!digits) {
        FView.ShowError(kPublicValueRule);
        return;
    }
    EnterPublicValue(*FCommitment, *digits);
    RefreshLogHead();
    FView.HideCommitment();
    FView.VerifyStateChanged();
    LoadNextPrize();
}

void TDrawEngine::ShowStoredState()
{
    // Before the first Space: a draw finished in an earlier run says so, as
    // it would after its last stop.
    if (FCurStatus != TStatus::ExeRun)
        return;
    const TSQLiteTable t = OpenTable(QStringLiteral("select exists (select 1 from vb_Prize_HadNum),"
                                                    " exists (select 1 from vb_Prize_HadNum where AllNum > HadNum),"
                                                    " exists (select 1 from tb_Prize)"));
    // A new data folder has nothing to draw yet: no invitation to press
    // Space, but what to do first.
    if (t.FieldAsInteger(2) == 0) {
        FStatusLine = DrawOverStatusLine(false);
        FView.ShowStatusLine(FStatusLine);
        return;
    }
    if (t.FieldAsInteger(0) != 0 && t.FieldAsInteger(1) == 0) {
        FStatusLine = kDrawOverStatus;
        FView.ShowStatusLine(FStatusLine);
    }
}

void TDrawEngine::ReadCommitment()
{
    if (FCommitmentRead)
        return;
    {
        TDbCommand command;
        FCommitment = OpenCommitment();
        FRevealed = LastRevealedCommitment();
        FLogHead = DrawLogHead();
    }
    FCommitmentRead = true;
    // A commitment shown before the program ended and still awaiting its
    // number is on show again: the hall may have photographed it.
    if (AwaitingPublicValue()) {
        FView.ShowCommitment(*FCommitment);
        FStatusBeforeCommitment = FView.StatusLineShown();
        FStatusLine = kCommitmentStatus;
        FView.ShowStatusLine(FStatusLine);
    }
    FView.VerifyStateChanged();
}

bool TDrawEngine::RevealWithdraws()
{
    ReadCommitment();
    if (!CommitmentOpen() || Rolling() || FCommitment->Version < kDrawVersion2)
        return false;
    return QueryNextPrize().Found;
}

void TDrawEngine::RevealSeed()
{
    ReadCommitment();
    if (Rolling())
        return;
    if (!FCommitment) {
        if (FRevealed) {
            FSeedOnShow = true;
            FView.ShowRevealedSeed(*FRevealed);
        }
        return;
    }
    const bool wasOpen = CommitmentOpen();
    // Revealed when nothing is left to draw under it; any other end is a
    // withdrawal, and the log says so.
    const bool completed = wasOpen && !QueryNextPrize().Found;
    EndCommitment(*FCommitment, completed);
    RefreshLogHead();
    FRevealed = std::exchange(FCommitment, std::nullopt);
    FSeedOnShow = true;
    FView.ShowRevealedSeed(*FRevealed);
    FView.VerifyStateChanged();
    // A commitment that was never entered drew nothing: the status line
    // goes back to what the draw was showing before it.
    if (wasOpen)
        return;
    if (FCurStatus == TStatus::GamePause) {
        LoadNextPrize();
    } else if (FStatusLine == kCommitmentStatus) {
        FStatusLine = std::exchange(FStatusBeforeCommitment, QString());
        FView.ShowStatusLine(FStatusLine);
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
    FNameIds_Preview.clear();
    {
        TDbCommand command; // the view reads on the same connection
        LoadNameList();
        FView.DrawConnectionOpen();
    }
    // A range that holds fewer candidates than the round's places gives
    // those there are; the hall hears why the round is short.
    if (!FGroups.isEmpty() && FNameList_All.size() < FCurNum) {
        FStatusLine += ShortRangeText(qint32(FNameList_All.size()));
        FView.ShowStatusLine(FStatusLine);
    }
    SetPreviewTimer(true);
    FView.ShowPrizeInfo();
}

TDrawEngine::TNextPrize TDrawEngine::CurrentPrize() const
{
    TNextPrize prize;
    prize.Found = true;
    prize.Id = FPrizeID;
    prize.Title = FTitle;
    prize.PrizeTitle = FPrizeTitle;
    prize.PicName = FPrizePicName;
    prize.AllNum = FAllNum;
    prize.HadNum = FHadNum;
    prize.PerNum = FPerNum;
    prize.Redraw = FRedraw;
    prize.Places = FRedraw > 0 ? FCurNum : 0;
    prize.Groups = FGroups;
    return prize;
}

void TDrawEngine::StopRoll()
{
    FCurStatus = TStatus::GamePause;
    FView.PlayStopSound();
    SetPreviewTimer(false);
    FView.ProcessMessages();

    // The names on show are recorded together or not at all, on the
    // connection that loaded them; the next prize is read on it afterwards.
    QStringList names = std::exchange(FNameList_Preview, QStringList());
    std::vector<qint64> ids = std::exchange(FNameIds_Preview, {});
    FStopComputed = false;
    if (CommitmentOpen() && !names.isEmpty()) {
        // A verifiable draw's winners follow from the seed, the public value
        // and the round; the hall sees them once they are stored. The round
        // is the one the log records: 第N轮, or 0 and the redraw's number in
        // a redraw round.
        const TSortedCandidates& sorted = RollSortedCandidates();
        if (FRedraw > 0 && FCommitment->Version >= kDrawVersion2) {
            // An absentee's place goes to the next who can still win in the
            // order of the round the absentee was drawn in: whom the operator
            // marks absent does not choose who comes in.
            QStringList winners;
            if (FRollRedrawJob.valid()) {
                winners = FRollRedrawJob.get()->Checked(sorted.CandidateHash);
            } else {
                TDbCommand command;
                winners = VerifiedRedrawWinners(*FCommitment, FPrizeID.toLongLong(), FRedraw, FCurNum,
                                                sorted.CandidateHash);
            }
            QHash<QString, qsizetype> positionOf;
            positionOf.reserve(sorted.Sorted.size());
            for (size_t i = 0; i < sorted.Order.size(); ++i)
                positionOf.insert(sorted.Sorted.at(qsizetype(i)), sorted.Order[i]);
            FLastRound = TRoundDraw{sorted.Sorted, sorted.CandidateHash, winners, {}};
            for (const QString& w : std::as_const(winners))
                FLastRound.WinnerPositions.append(positionOf.value(w));
        } else {
            FLastRound = DrawRound(FCommitment->Seed, FCommitment->PublicValue, FPrizeID.toLongLong(), LogRound(),
                                   FRedraw, sorted, FCurNum);
        }
        FStopComputed = true;
        names = FLastRound.Winners;
        ids.clear();
        for (qsizetype at : std::as_const(FLastRound.WinnerPositions))
            ids.push_back(FNameIds_All[size_t(at)]);
    }
    QString notStored;
    QString detail;
    if (!names.isEmpty()) {
        TDbCommand command(kDbFile, TDbCommand::Transaction);
        notStored = StoreRound(command, names, ids, detail);
    }
    if (FStopComputed && notStored.isEmpty())
        FView.ShowLuckyNames(names);
    std::optional<TNextPrize> next;
    std::exception_ptr nextError;
    {
        TDbCommand command;
        try {
            if (FStopComputed && notStored.isEmpty())
                FLogHead = DrawLogHead();
            next = QueryNextPrize();
        } catch (...) {
            nextError = std::current_exception();
        }
    }
    if (notStored.isEmpty()) {
        if (nextError)
            std::rethrow_exception(nextError);
        if (FStopComputed)
            FView.VerifyStateChanged();
        ApplyNextPrize(*next);
        return;
    }
    // Nothing of the round is stored. The operator hears why, the names
    // leave the stage, and the round is prepared again from what is stored
    // now (or as it was, when the database cannot be read either: nothing
    // was stored, so that is the same round). Inputs changed behind a
    // commitment stay changed: drawing the round again cannot help.
    if (notStored == kParticipantsChanged || notStored == kPrizesChanged)
        FView.StepFailed(ERaffleError(QStringLiteral("本轮中奖名单未能保存：%1，已全部撤销。请恢复公证时的名单和奖项，"
                                                     "或在右键菜单中选择“公布种子”撤回本次公证抽奖。")
                                          .arg(notStored)));
    else
        FView.StepFailed(ERaffleError(
            QStringLiteral("本轮中奖名单未能保存，%1，已全部撤销，请重新抽取本轮。").arg(notStored), detail));
    FView.ShowLuckyNames(QStringList());
    ApplyNextPrize(next ? *next : CurrentPrize());
}

QString TDrawEngine::StoreRound(TDbCommand& Command, const QStringList& Names, const std::vector<qint64>& Ids,
                                QString& Detail)
{
    try {
        TSQLiteDatabase& db = Command.Db(); // opens the file when needed, begins the transaction
        const QString why = SaveRound(db, Names, Ids);
        if (!why.isEmpty()) {
            db.Rollback();
            return why;
        }
        Command.Commit();
        return QString();
    } catch (const ESQLiteException& e) {
        // The round's message says what the failure means for the round, in
        // the operator's words; the engine's own words stay behind it.
        Detail = e.Message();
        const QString cause = DatabaseFailureCause(e.ErrorCode());
        return cause.isEmpty() ? QStringLiteral("数据库写入失败") : cause;
    } catch (const ERaffleError& e) {
        return e.Message();
    }
}

QString TDrawEngine::SaveRound(TSQLiteDatabase& Db, const QStringList& Names, const std::vector<qint64>& Ids)
{
    // Anything that must be kept with the round (a record of the draw
    // itself) is written here, in the same transaction.
    const QString prizeSql = SqlLines({QStringLiteral(" select AllNum, HadNum "),
                                       QStringLiteral(" from vb_Prize_HadNum "), QStringLiteral(" where id =?")});
    const QVariant prizeId = IdParam(FPrizeID);
    auto readPrize = [&](qint32& all, qint32& had) {
        bool found = false;
        Db.ForEachRow(prizeSql, {prizeId}, [&](const TSQLiteRow& row) {
            found = true;
            all = StrToInt(row.AsText(0));
            had = StrToInt(row.AsText(1));
        });
        return found;
    };
    qint32 all = 0, had = 0;
    if (!readPrize(all, had))
        return QStringLiteral("奖项“%1”已被删除").arg(FTitle);
    // Under a commitment, only the participants and prizes it binds.
    if (FStopComputed)
        if (const QString why = CheckCommittedInputs(Db); !why.isEmpty())
            return why;
    for (qsizetype i = 0; i < Names.size(); ++i)
        if (const QString why = SaveLuckyName(Db, Ids[size_t(i)], Names.at(i)); !why.isEmpty())
            return why;
    // Winners recorded meanwhile by another copy of the program, or places
    // taken away in the prize editor, leave no room for this round.
    readPrize(all, had);
    if (had > all)
        return QStringLiteral("奖项“%1”的名额已满").arg(FTitle);
    // The round's entry in the draw log: who could have won (their number
    // and hash) and who did, in the order shown.
    QList<TLoggedWinner> winners;
    winners.reserve(Names.size());
    for (qsizetype i = 0; i < Names.size(); ++i)
        winners << TLoggedWinner{Ids[size_t(i)], Names.at(i)};
    if (FStopComputed)
        AppendStopEntry(prizeId.toLongLong(), FTitle, LogRound(), FRedraw, FNameList_All.size(),
                        FLastRound.CandidateHash, winners, kRandomCommitment);
    else
        AppendStopEntry(prizeId.toLongLong(), FTitle, LogRound(), FRedraw, FNameList_All.size(), RollCandidateHash(),
                        winners, FRandom == QRandomGenerator::system() ? kRandomSystem : QStringLiteral("seeded"),
                        StopDetail(FRollWeighted, FGroups));
    return QString();
}

QString TDrawEngine::CheckCommittedInputs(TSQLiteDatabase& Db)
{
    const TDrawCommitment& c = *FCommitment;
    // Nobody (this program included) has written to the file since the roll read every
    // participant: the fingerprint worked out beside the roll is the
    // fingerprint now. Otherwise it is read again.
    qint64 dataVersion = -2;
    Db.ForEachRow(QStringLiteral("PRAGMA data_version"), {},
                  [&](const TSQLiteRow& row) { dataVersion = row.AsInt64(0); });
    qint64 ownChanges = -2;
    Db.ForEachRow(QStringLiteral("select total_changes()"), {},
                  [&](const TSQLiteRow& row) { ownChanges = row.AsInt64(0); });
    QString participants;
    if (FRollParticipantsJob.valid())
        participants = FRollParticipantsJob.get();
    if (participants.isEmpty() || dataVersion != FRollDataVersion || ownChanges != FRollOwnChanges)
        participants = CurrentParticipantsSha256(c.Version);
    if (participants != c.ParticipantsSha256)
        return kParticipantsChanged;
    if (CurrentPrizesSha256(c.Version, c.PrizeSort) != c.PrizesSha256)
        return kPrizesChanged;
    return QString();
}

void TDrawEngine::ReturnBack()
{
    FCurStatus = TStatus::GameStart;
    SetPreviewTimer(false);
    FNameList_Preview.clear();
    FNameIds_Preview.clear();
}

// ------------------------------------------------------------------ results

QList<TLuckyResultBlock> LuckyResultBlocks()
{
    QList<TLuckyResultBlock> blocks;
    TDbCommand command; // one connection for all the queries
    const TSQLiteTable prizes = OpenTable(SqlLines({QStringLiteral(" select id, Title, AllNum, PrizeTitle "),
                                                    QStringLiteral(" from vb_Prize_HadNum "),
                                                    QStringLiteral(" order by Sort asc ")}));
    const QString winnersSql =
        SqlLines({QStringLiteral(" select Title "), QStringLiteral(" from tb_Name "), QStringLiteral(" where PrizeID =?")});
    for (TSQLiteTable row = prizes; !row.Eof(); row.Next()) {
        TLuckyResultBlock block;
        block.Title = row.GetFieldValByName(QStringLiteral("Title"));
        block.AllNum = row.GetFieldValByName(QStringLiteral("AllNum"));
        block.PrizeTitle = row.GetFieldValByName(QStringLiteral("PrizeTitle"));
        const TSQLiteTable winners =
            OpenTable(winnersSql, kDbFile, {IdParam(row.GetFieldValByName(QStringLiteral("id")))});
        for (int w = 0; w < winners.RowCount(); ++w)
            block.Winners << winners.Cell(w, 0);
        blocks << block;
    }
    return blocks;
}

QString BuildLuckyResultText(const QString& MainTitle, const std::function<void()>& ProcessMessages,
                             const std::function<QString(const QString&)>& ShowName)
{
    const QList<TLuckyResultBlock> blocks = LuckyResultBlocks();

    const QChar cr(u'\r');
    QString body;
    for (const TLuckyResultBlock& block : std::as_const(blocks)) {
        if (ProcessMessages)
            ProcessMessages();
        for (int w = 0; w < block.Winners.size(); ++w) {
            if (w == 0) {
                body += cr + block.Title + QStringLiteral("（") + block.AllNum + QStringLiteral("名）") + cr;
                if (!TrimControl(block.PrizeTitle).isEmpty())
                    body += QStringLiteral("（奖品：") + block.PrizeTitle + QStringLiteral("）") + cr;
            }
            body += (ShowName ? ShowName(block.Winners.at(w)) : block.Winners.at(w)) + cr;
            if (ProcessMessages)
                ProcessMessages();
        }
    }
    return MainTitle + cr + QStringLiteral("抽奖结果") + cr + QString(26, QChar(0x00A8)) + body;
}
