/*
 * Keeps the rows of tb_DrawCommitment through a commitment's life and reads them back.
 * CreateCommitment checks the prize plan, makes the seed, fingerprints and commitment, and inserts
 * the row. EnterPublicValue and EndCommitment then fill in EnteredAt and RevealedAt; like
 * CreateCommitment, each writes its row and appends its log entry before committing its own
 * transaction. Every row read back passes through FromRow, which refuses a seed that does not
 * match its commitment. A row is open while RevealedAt is null and it was entered or is of version
 * 2; OpenCommitment and DrawInputsFrozen both test exactly that.
 */
#include "uDrawCommitment.h"
#include "uDbHelper.h"
#include "uDrawLog.h"
#include "uErrors.h"
#include "uMsgHelper.h"
#include "uTextUtil.h"

#include <QDateTime>

namespace {

QString Now() { return LogTime(); }

const QString kColumns = QStringLiteral(
    " select id, Seed, Commitment, ParticipantsSha256, PrizesSha256, PrizeSort, NotAllowRepeat, PublicValue,"
    " EnteredAt, RevealedAt, Version, Withdrawn ");

TDrawCommitment FromRow(const TSQLiteTable& Row)
{
    TDrawCommitment c;
    c.Id = Row.GetFieldValByName(QStringLiteral("id")).toLongLong();
    // Any stored Version of kDrawVersion2 or more reads as version 2, and anything less as version
    // 1.
    c.Version = Row.GetFieldValByName(QStringLiteral("Version")).toInt() >= kDrawVersion2 ? kDrawVersion2
                                                                                        : kDrawVersion1;
    c.Seed = QByteArray::fromHex(Row.GetFieldValByName(QStringLiteral("Seed")).toLatin1());
    c.Commitment = Row.GetFieldValByName(QStringLiteral("Commitment"));
    c.ParticipantsSha256 = Row.GetFieldValByName(QStringLiteral("ParticipantsSha256"));
    c.PrizesSha256 = Row.GetFieldValByName(QStringLiteral("PrizesSha256"));
    c.PrizeSort = Row.GetFieldValByName(QStringLiteral("PrizeSort"));
    // NotAllowRepeat is on unless the field is exactly "0", so an empty field counts as on, while
    // Withdrawn is on only for exactly "1".
    c.NotAllowRepeat = Row.GetFieldValByName(QStringLiteral("NotAllowRepeat")) != u"0";
    c.PublicValue = Row.GetFieldValByName(QStringLiteral("PublicValue"));
    c.Entered = !Row.GetFieldValByName(QStringLiteral("EnteredAt")).isEmpty();
    c.Revealed = !Row.GetFieldValByName(QStringLiteral("RevealedAt")).isEmpty();
    c.Withdrawn = Row.GetFieldValByName(QStringLiteral("Withdrawn")) == u"1";
    // A seed that does not hash to its commitment is no seed to draw with.
    const QString made = c.Version == kDrawVersion1 ? CommitmentHex(c.Seed) : CommitmentV2(c.Seed, c.Terms());
    // The check repeats the commitment as its version made it. Version 1 hashes the seed alone;
    // version 2 hashes the seed with the terms read from this row, so an altered fingerprint, sort
    // or option fails here too.
    if (c.Seed.size() != kSeedBytes || made != c.Commitment)
        throw ESQLiteException(QStringLiteral("公证记录 %1 已损坏：种子与公证码不符。").arg(c.Id));
    return c;
}

std::optional<TDrawCommitment> FirstOf(const TSQLiteTable& Table)
{
    // No row gives no commitment; otherwise only the row the table is on is read.
    if (Table.Eof())
        return std::nullopt;
    return FromRow(Table);
}

// A whole number as the prize editor stores one (a minus sign allowed for
// the sort).
bool IsWhole(const QString& Text, bool MaySign)
{
    bool ok = false;
    const qint64 n = Text.toLongLong(&ok);
    // The text must read back unchanged as the number it parses to, so "007", "+5" and " 5" fail,
    // and "-3" passes only with MaySign.
    return ok && (MaySign || n >= 0) && QString::number(n) == Text;
}

} // namespace

TCommitmentTerms TDrawCommitment::Terms() const
{
    return TCommitmentTerms{ParticipantsSha256, PrizesSha256, PrizeSort, NotAllowRepeat};
}

QStringList CurrentParticipantTitles()
{
    const TSQLiteTable titles = OpenTable(SqlLines({QStringLiteral(" select Title "), QStringLiteral(" from tb_Name ")}));
    QStringList list;
    list.reserve(titles.RowCount());
    // The titles come in the order the query returns them; no order is asked for.
    for (int r = 0; r < titles.RowCount(); ++r)
        list << titles.Cell(r, 0);
    return list;
}

QString CurrentParticipantsSha256(int Version)
{
    return ParticipantsFingerprint(Version, CurrentParticipantTitles());
}

QList<TPrizeLine> PrizesInDrawOrder(const QString& Direction)
{
    // Direction is one of two fixed words, never text from a file.
    const QString dir = Direction == u"desc" ? QStringLiteral("desc") : QStringLiteral("asc");
    const TSQLiteTable table =
        OpenTable(SqlLines({QStringLiteral(" select id, Title, AllNum, PerNum, Sort, PrizeTitle "),
                            QStringLiteral(" from tb_Prize "),
                            QStringLiteral(" order by Sort ") + dir + QStringLiteral(", id")}));
    QList<TPrizeLine> lines;
    for (int r = 0; r < table.RowCount(); ++r)
        lines << TPrizeLine{table.Cell(r, 0), table.Cell(r, 1), table.Cell(r, 2),
                            table.Cell(r, 3), table.Cell(r, 4), table.Cell(r, 5)};
    return lines;
}

QString CurrentPrizesSha256(int Version, const QString& Direction)
{
    return PrizesFingerprint(Version, PrizesInDrawOrder(Direction));
}

TDrawCommitment CreateCommitment(const QString& Direction, bool NotAllowRepeat)
{
    TDbCommand command(kDbFile, TDbCommand::Transaction);
    TDrawCommitment c;
    c.Version = kCurrentDrawVersion;
    const QList<TPrizeLine> prizes = PrizesInDrawOrder(Direction);
    // Anyone checking the draw replays the prize plan: its numbers must read
    // the same way everywhere.
    for (const TPrizeLine& p : prizes)
        if (!IsWhole(p.Id, false) || !IsWhole(p.AllNum, false) || !IsWhole(p.PerNum, false) || !IsWhole(p.Sort, true))
            throw EConvertError(QStringLiteral("奖项“%1”的中奖名额、每次抽取人数或排序号不是整数，无法进行公证抽奖。"
                                               "请在奖项设置中重新保存该奖项。")
                                    .arg(p.Title));
    c.Seed = NewSeed();
    c.ParticipantsSha256 = CurrentParticipantsSha256(c.Version);
    c.PrizesSha256 = PrizesFingerprint(c.Version, prizes);
    // PrizeSort is stored in the same two-word form that PrizesInDrawOrder used for the prizes
    // just hashed.
    c.PrizeSort = Direction == u"desc" ? QStringLiteral("desc") : QStringLiteral("asc");
    c.NotAllowRepeat = NotAllowRepeat;
    // This is made last, once every term it binds is set.
    c.Commitment = CommitmentV2(c.Seed, c.Terms());
    // One timestamp serves as both the row's CreatedAt and the log entry's time.
    const QString shown = Now();
    command.Db().ExecSQL(
        SqlLines({QStringLiteral(" insert into tb_DrawCommitment "),
                  QStringLiteral(" (Seed, Commitment, ParticipantsSha256, PrizesSha256, PrizeSort, NotAllowRepeat, "
                                 "CreatedAt, Version) "),
                  QStringLiteral(" values (?, ?, ?, ?, ?, ?, ?, ?) ")}),
        {QString::fromLatin1(c.Seed.toHex()), c.Commitment, c.ParticipantsSha256, c.PrizesSha256, c.PrizeSort,
         c.NotAllowRepeat ? 1 : 0, shown, c.Version});
    // The new row's id, read on the same connection right after the insert.
    c.Id = command.Db().LastInsertRowId();
    // In the log from the moment it is shown: a commitment taken back later
    // leaves its trace.
    TDrawLogEntry entry;
    entry.Time = shown;
    entry.Event = kLogCommit;
    entry.Commitment = c.Commitment;
    entry.ParticipantsSha256 = c.ParticipantsSha256;
    entry.PrizesSha256 = c.PrizesSha256;
    entry.Version = QString::number(c.Version);
    entry.Order = c.PrizeSort;
    entry.NoRepeat = c.NotAllowRepeat ? QStringLiteral("1") : QStringLiteral("0");
    AppendLogEntry(entry);
    // Nothing is committed until both the row and the commit entry are written, and the commitment
    // is returned only after the commit.
    command.Commit();
    return c;
}

void EnterPublicValue(TDrawCommitment& Commitment, const QString& PublicValue)
{
    TDbCommand command(kDbFile, TDbCommand::Transaction);
    const QString entered = Now();
    // The EnteredAt guard leaves a row that was already entered with its first value and time.
    command.Db().ExecSQL(SqlLines({QStringLiteral(" update tb_DrawCommitment "),
                                   QStringLiteral(" set PublicValue = ?, EnteredAt = ? "),
                                   QStringLiteral(" where id = ? and EnteredAt is null ")}),
                         {PublicValue, entered, Commitment.Id});
    TDrawLogEntry entry;
    entry.Time = entered;
    entry.Event = kLogPublic;
    entry.Commitment = Commitment.Commitment;
    entry.PublicValue = PublicValue;
    AppendLogEntry(entry);
    command.Commit();
    // The in-memory commitment changes only after the commit, so a raise leaves it as it was.
    Commitment.PublicValue = PublicValue;
    Commitment.Entered = true;
}

void EndCommitment(TDrawCommitment& Commitment, bool Completed)
{
    // Only a version 2 commitment can be withdrawn; a version 1 commitment is always recorded as
    // revealed, completed or not.
    const bool withdrawn = Commitment.Version >= kDrawVersion2 && !Completed;
    TDbCommand command(kDbFile, TDbCommand::Transaction);
    // The RevealedAt guard keeps the first end of a row: a later call leaves its time and
    // Withdrawn flag as they were.
    command.Db().ExecSQL(SqlLines({QStringLiteral(" update tb_DrawCommitment "),
                                   QStringLiteral(" set RevealedAt = ?, Withdrawn = ? "),
                                   QStringLiteral(" where id = ? and RevealedAt is null ")}),
                         {Now(), withdrawn ? 1 : 0, Commitment.Id});
    // A version 1 commitment whose public value was never entered has no
    // commit entry, and nothing was drawn under it.
    if (Commitment.Version >= kDrawVersion2 || Commitment.Entered) {
        TDrawLogEntry entry;
        entry.Event = withdrawn ? kLogWithdraw : kLogReveal;
        entry.Commitment = Commitment.Commitment;
        // The seed goes into the log as hex, the same form the row stores it in.
        entry.Seed = QString::fromLatin1(Commitment.Seed.toHex());
        AppendLogEntry(entry);
    }
    command.Commit();
    Commitment.Revealed = true;
    Commitment.Withdrawn = withdrawn;
}

std::optional<TDrawCommitment> OpenCommitment()
{
    // Of several open rows, the one with the highest id is taken.
    return FirstOf(OpenTable(SqlLines({kColumns, QStringLiteral(" from tb_DrawCommitment "),
                                       QStringLiteral(" where RevealedAt is null "),
                                       QStringLiteral(" and (EnteredAt is not null or Version >= 2) "),
                                       QStringLiteral(" order by id desc limit 1 ")})));
}

std::optional<TDrawCommitment> LastRevealedCommitment()
{
    return FirstOf(OpenTable(SqlLines({kColumns, QStringLiteral(" from tb_DrawCommitment "),
                                       QStringLiteral(" where RevealedAt is not null "),
                                       QStringLiteral(" order by id desc limit 1 ")})));
}

QString FingerprintsDiffer(const TDrawCommitment& Commitment)
{
    // The participants are compared first, so when both differ the participants' message is the
    // one returned.
    if (CurrentParticipantsSha256(Commitment.Version) != Commitment.ParticipantsSha256)
        return kParticipantsChanged;
    if (CurrentPrizesSha256(Commitment.Version, Commitment.PrizeSort) != Commitment.PrizesSha256)
        return kPrizesChanged;
    return QString();
}

bool DrawInputsFrozen()
{
    // The same condition as OpenCommitment, without reading or checking the row.
    return !OpenTable(SqlLines({QStringLiteral(" select 1 from tb_DrawCommitment "),
                                QStringLiteral(" where RevealedAt is null "),
                                QStringLiteral(" and (EnteredAt is not null or Version >= 2) limit 1 ")}))
                .Eof();
}

bool RefuseWhileDrawCommitted()
{
    bool frozen = false;
    try {
        frozen = DrawInputsFrozen();
    } catch (const ERaffleError&) {
        frozen = false;
    }
    if (frozen)
        ShowError(kDrawInputsFrozen);
    return frozen;
}
