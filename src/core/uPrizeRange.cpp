#include "uPrizeRange.h"
#include "uDbHelper.h"
#include "uPeople.h"

#include <QSet>
#include <algorithm>
#include <bit>

namespace {

bool CodePointLess(const QString& A, const QString& B)
{
    // UTF-16 order differs from code-point order only above U+FFFF against
    // U+E000..U+FFFF; comparing the UTF-8 bytes gives code-point order.
    return A.toUtf8() < B.toUtf8();
}

bool GroupTableExists(TSQLiteDatabase& Db)
{
    bool exists = false;
    Db.ForEachRow(QStringLiteral("select 1 from sqlite_master where type = 'table' and name = 'tb_PrizeGroup'"), {},
                  [&](const TSQLiteRow&) { exists = true; });
    return exists;
}

void QuietGroupStatement(const QString& Sql, const TSqlParams& Params = {})
{
    try {
        TDbCommand command; // the caller's connection, when it has one
        if (!command.TransactionLost() && GroupTableExists(command.Db()))
            command.Db().ExecSQL(Sql, Params);
    } catch (const std::exception&) {
        // The prize's own statement has already said what there is to say.
    }
}

} // namespace

QStringList NormalizedGroups(const QStringList& Groups)
{
    QStringList out;
    QSet<QString> seen;
    for (const QString& g : Groups) {
        const QString clean = CleanField(g);
        if (clean.isEmpty() || seen.contains(clean))
            continue;
        seen.insert(clean);
        out << clean;
    }
    std::sort(out.begin(), out.end(), CodePointLess);
    return out;
}

QStringList SplitGroups(const QString& Text)
{
    QString t = Text;
    t.replace(u'；', u';');
    t.replace(u'、', u';');
    QStringList parts = t.split(u';');
    const QStringList groups = NormalizedGroups(parts);
    if (groups.size() == 1 && groups.constFirst() == kEveryone)
        return {};
    return groups;
}

QStringList PrizeGroups(qint64 PrizeId)
{
    QStringList groups;
    TDbCommand command;
    if (!GroupTableExists(command.Db()))
        return groups;
    command.Db().ForEachRow(QStringLiteral("select Dept from tb_PrizeGroup where PrizeID = ?"), {PrizeId},
                            [&](const TSQLiteRow& row) { groups << row.AsText(0); });
    return NormalizedGroups(groups);
}

QHash<qint64, QStringList> AllPrizeGroups()
{
    QHash<qint64, QStringList> all;
    TDbCommand command;
    if (!GroupTableExists(command.Db()))
        return all;
    command.Db().ForEachRow(QStringLiteral("select PrizeID, Dept from tb_PrizeGroup"), {},
                            [&](const TSQLiteRow& row) { all[row.AsInt64(0)] << row.AsText(1); });
    for (auto it = all.begin(); it != all.end(); ++it)
        it.value() = NormalizedGroups(it.value());
    return all;
}

void StorePrizeGroups(qint64 PrizeId, const QStringList& Groups)
{
    TDbCommand command(kDbFile, TDbCommand::Transaction);
    TSQLiteDatabase& db = command.Db();
    db.ExecSQL(QStringLiteral("delete from tb_PrizeGroup where PrizeID = ?"), {PrizeId});
    for (const QString& g : NormalizedGroups(Groups))
        db.ExecSQL(QStringLiteral("insert into tb_PrizeGroup(PrizeID, Dept) values(?, ?)"), {PrizeId, g});
    command.Commit();
}

void ForgetPrizeGroups(const QString& PrizeId)
{
    QuietGroupStatement(QStringLiteral("delete from tb_PrizeGroup where PrizeID = ?"), {IdParam(PrizeId)});
}

void ForgetAllPrizeGroups() { QuietGroupStatement(QStringLiteral("delete from tb_PrizeGroup")); }

QStringList StoredGroups()
{
    QStringList groups;
    if (!PeopleTableExists())
        return groups;
    TDbCommand command;
    command.Db().ForEachRow(QStringLiteral("select distinct p.Dept from tb_Person p join tb_Name n on n.id = p.NameID"
                                           " where p.Dept <> ''"),
                            {}, [&](const TSQLiteRow& row) { groups << row.AsText(0); });
    return NormalizedGroups(groups);
}

QString RangeText(const QStringList& Groups) { return Groups.isEmpty() ? kEveryone : Groups.join(u'、'); }

QString RangeStatusText(const QStringList& Groups)
{
    return QStringLiteral("本奖项限：") + Groups.join(u'、');
}

QStringList PrizePlanColumns()
{
    return {QStringLiteral("奖项"), QStringLiteral("名额"), QStringLiteral("每轮"),
            QStringLiteral("奖品"), QStringLiteral("图片"), QStringLiteral("参与范围")};
}

QString InRangeCondition()
{
    // Groups are compared as stored: the editor offers the stored 部门 values
    // themselves, so a range never differs from them by case or blanks.
    return QStringLiteral(" exists (select 1 from tb_Person rp join tb_PrizeGroup rg on rg.Dept = rp.Dept"
                          " where rp.NameID = tb_Name.id and rg.PrizeID = ?) ");
}

// ------------------------------------------------------------------ weights

bool WeightedDrawSetting() { return ReadIniBool(kDrawSection, QStringLiteral("Weighted"), false); }

bool WriteWeightedDrawSetting(bool On) { return WriteIniBool(kDrawSection, QStringLiteral("Weighted"), On); }

TWeightedPicker::TWeightedPicker(const std::vector<std::uint32_t>& Weights)
    : FWeights(Weights), FTree(Weights.size() + 1, 0)
{
    // The tree built in O(n): each node passes its sum on to its parent.
    for (size_t i = 1; i <= Weights.size(); ++i) {
        FTree[i] += Weights[i - 1];
        FTotal += Weights[i - 1];
        const size_t parent = i + (i & (~i + 1));
        if (parent <= Weights.size())
            FTree[parent] += FTree[i];
    }
    FTopBit = Weights.empty() ? 0 : qsizetype(std::bit_floor(Weights.size()));
}

void TWeightedPicker::Add(qsizetype At, std::int64_t Delta)
{
    for (size_t i = size_t(At) + 1; i < FTree.size(); i += i & (~i + 1))
        FTree[i] = std::uint64_t(std::int64_t(FTree[i]) + Delta);
    FTotal = std::uint64_t(std::int64_t(FTotal) + Delta);
}

qsizetype TWeightedPicker::Pick(std::uint64_t R) const
{
    // The largest prefix whose sum is <= R; the candidate after it is the
    // first at which the running sum exceeds R. Candidates taken out have
    // weight 0 and are never that one.
    size_t at = 0;
    for (size_t step = size_t(FTopBit); step > 0; step >>= 1) {
        const size_t next = at + step;
        if (next < FTree.size() && FTree[next] <= R) {
            at = next;
            R -= FTree[next];
        }
    }
    return qsizetype(at); // 0-based index of the candidate after the prefix
}

void TWeightedPicker::Remove(qsizetype At)
{
    const std::uint32_t w = FWeights[size_t(At)];
    if (w == 0)
        return;
    Add(At, -std::int64_t(w));
    FWeights[size_t(At)] = 0;
    FRemoved.push_back(At);
    // Remember the weight to put back: the tree knows only sums.
    FRemovedWeights.push_back(w);
}

void TWeightedPicker::Restore()
{
    for (size_t k = 0; k < FRemoved.size(); ++k) {
        FWeights[size_t(FRemoved[k])] = FRemovedWeights[k];
        Add(FRemoved[k], std::int64_t(FRemovedWeights[k]));
    }
    FRemoved.clear();
    FRemovedWeights.clear();
}
