#pragma once
// Who may win what. A prize may be limited to some groups (the 部门 values
// of the participants): its range, kept in tb_PrizeGroup beside the prize;
// a prize with no group there is open to everyone. And a draw may be
// weighted: each place of a round then goes to a candidate with a chance
// proportional to the candidate's weight (1 to 1000, default 1).

#include <QHash>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <vector>

// ------------------------------------------------------------------ ranges

// The groups of prize PrizeId, sorted by code point; empty when the prize
// is open to everyone. Raises when the query fails.
QStringList PrizeGroups(qint64 PrizeId);
// Every prize's groups by prize id (prizes open to everyone are left out).
QHash<qint64, QStringList> AllPrizeGroups();
// Replaces the groups of prize PrizeId inside the caller's command or a
// transaction of its own; empty opens the prize to everyone. Blank groups
// and repeats are dropped. Raises when a statement fails.
void StorePrizeGroups(qint64 PrizeId, const QStringList& Groups);
// Forgets the groups of a deleted prize, or of every prize. Quiet: a file
// without the table has nothing to forget.
void ForgetPrizeGroups(const QString& PrizeId);
void ForgetAllPrizeGroups();
// The 部门 values the participants hold, each once, sorted by code point.
QStringList StoredGroups();
// Groups as the prize list and the status line show them: "销售部、研发部",
// or "全部人员" for an empty range.
QString RangeText(const QStringList& Groups);
inline const QString kEveryone = QStringLiteral("全部人员");
// The stage's status line for a limited prize: "本奖项限：销售部、研发部".
QString RangeStatusText(const QStringList& Groups);
// Groups sorted by code point, blanks and repeats gone: the form in which a
// range is stored, logged and fingerprinted.
QStringList NormalizedGroups(const QStringList& Groups);
// Splits the text of a range cell ("销售部、研发部" or "销售部;研发部") into
// groups; "全部人员" or an empty cell is everyone (empty).
QStringList SplitGroups(const QString& Text);

// The columns of a prize plan file, in order: 奖项, 名额, 每轮, 奖品, 图片,
// 参与范围.
QStringList PrizePlanColumns();

// The SQL condition (on a row of tb_Name) that holds for the members of a
// prize's range; the prize's id is its one parameter.
QString InRangeCondition();

// ------------------------------------------------------------------ weights

// [Draw] Weighted=1: "按权重抽取" (off by default).
inline const QString kDrawSection = QStringLiteral("Draw");
bool WeightedDrawSetting();
bool WriteWeightedDrawSetting(bool On);

// Weighted sampling without replacement over a fixed list of candidates.
// Pick(r) takes r in [0, total weight left) and returns the candidate at
// which the running sum of the weights still in, in list order, first
// exceeds r; Remove takes that candidate out. A Fenwick tree keeps both at
// O(log n), so a round of 100 places among 100,000 costs microseconds.
class TWeightedPicker {
public:
    TWeightedPicker() = default;
    explicit TWeightedPicker(const std::vector<std::uint32_t>& Weights);
    std::uint64_t Total() const { return FTotal; }
    qsizetype Size() const { return qsizetype(FWeights.size()); }
    qsizetype Pick(std::uint64_t R) const;
    void Remove(qsizetype At);
    // Puts back every candidate removed since the last Restore.
    void Restore();

private:
    void Add(qsizetype At, std::int64_t Delta);
    std::vector<std::uint32_t> FWeights;
    std::vector<std::uint64_t> FTree; // 1-based
    std::vector<qsizetype> FRemoved;
    std::vector<std::uint32_t> FRemovedWeights;
    std::uint64_t FTotal = 0;
    qsizetype FTopBit = 0;
};
