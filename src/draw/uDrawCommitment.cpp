#include "uDrawCommitment.h"
#include "uDbHelper.h"
#include "uDrawLog.h"
#include "uErrors.h"

#include <QDateTime>

namespace {

QString Now()
{
    const QDateTime now = QDateTime::currentDateTime();
    return now.toOffsetFromUtc(now.offsetFromUtc()).toString(Qt::ISODate);
}

const QString kColumns = QStringLiteral(
    " select id, Seed, Commitment, ParticipantsSha256, PrizesSha256, PrizeSort, NotAllowRepeat, PublicValue,"
    " EnteredAt, RevealedAt ");

TDrawCommitment FromRow(const TSQLiteTable& Row)
{
    TDrawCommitment c;
    c.Id = Row.GetFieldValByName(QStringLiteral("id")).toLongLong();
    c.Seed = QByteArray::fromHex(Row.GetFieldValByName(QStringLiteral("Seed")).toLatin1());
    c.Commitment = Row.GetFieldValByName(QStringLiteral("Commitment"));
    c.ParticipantsSha256 = Row.GetFieldValByName(QStringLiteral("ParticipantsSha256"));
    c.PrizesSha256 = Row.GetFieldValByName(QStringLiteral("PrizesSha256"));
    c.PrizeSort = Row.GetFieldValByName(QStringLiteral("PrizeSort"));
    c.NotAllowRepeat = Row.GetFieldValByName(QStringLiteral("NotAllowRepeat")) != u"0";
    c.PublicValue = Row.GetFieldValByName(QStringLiteral("PublicValue"));
    c.Entered = !Row.GetFieldValByName(QStringLiteral("EnteredAt")).isEmpty();
    c.Revealed = !Row.GetFieldValByName(QStringLiteral("RevealedAt")).isEmpty();
    // A seed that does not hash to its commitment is no seed to draw with.
    if (c.Seed.size() != kSeedBytes || CommitmentHex(c.Seed) != c.Commitment)
        throw ESQLiteException(QStringLiteral("公证记录 %1 已损坏：种子与公证码不符。").arg(c.Id));
    return c;
}

std::optional<TDrawCommitment> FirstOf(const TSQLiteTable& Table)
{
    if (Table.Eof())
        return std::nullopt;
    return FromRow(Table);
}

} // namespace

QString CurrentParticipantsSha256()
{
    const TSQLiteTable titles = OpenTable(SqlLines({QStringLiteral(" select Title "), QStringLiteral(" from tb_Name ")}));
    QStringList list;
    list.reserve(titles.RowCount());
    for (int r = 0; r < titles.RowCount(); ++r)
        list << titles.Cell(r, 0);
    return CandidateHash(list);
}

QList<TPrizeLine> PrizesInDrawOrder(const QString& Direction)
{
    // Direction is one of two fixed words, never text from a file.
    const QString dir = Direction == u"desc" ? QStringLiteral("desc") : QStringLiteral("asc");
    const TSQLiteTable table = OpenTable(SqlLines({QStringLiteral(" select id, Title, AllNum, PerNum, Sort "),
                                                   QStringLiteral(" from tb_Prize "),
                                                   QStringLiteral(" order by Sort ") + dir + QStringLiteral(", id")}));
    QList<TPrizeLine> lines;
    for (int r = 0; r < table.RowCount(); ++r)
        lines << TPrizeLine{table.Cell(r, 0), table.Cell(r, 1), table.Cell(r, 2), table.Cell(r, 3), table.Cell(r, 4)};
    return lines;
}

TDrawCommitment CreateCommitment(const QString& Direction, bool NotAllowRepeat)
{
    TDbCommand command(kDbFile, TDbCommand::Transaction);
    TDrawCommitment c;
    c.Seed = NewSeed();
    c.Commitment = CommitmentHex(c.Seed);
    c.ParticipantsSha256 = CurrentParticipantsSha256();
    c.PrizesSha256 = PrizesSha256(PrizesInDrawOrder(Direction));
    c.PrizeSort = Direction;
    c.NotAllowRepeat = NotAllowRepeat;
    command.Db().ExecSQL(
        SqlLines({QStringLiteral(" insert into tb_DrawCommitment "),
                  QStringLiteral(" (Seed, Commitment, ParticipantsSha256, PrizesSha256, PrizeSort, NotAllowRepeat, "
                                 "CreatedAt) "),
                  QStringLiteral(" values (?, ?, ?, ?, ?, ?, ?) ")}),
        {QString::fromLatin1(c.Seed.toHex()), c.Commitment, c.ParticipantsSha256, c.PrizesSha256, c.PrizeSort,
         c.NotAllowRepeat ? 1 : 0, Now()});
    c.Id = command.Db().LastInsertRowId();
    command.Commit();
    return c;
}

void EnterPublicValue(TDrawCommitment& Commitment, const QString& PublicValue)
{
    TDbCommand command(kDbFile, TDbCommand::Transaction);
    command.Db().ExecSQL(SqlLines({QStringLiteral(" update tb_DrawCommitment "),
                                   QStringLiteral(" set PublicValue = ?, EnteredAt = ? "),
                                   QStringLiteral(" where id = ? and EnteredAt is null ")}),
                         {PublicValue, Now(), Commitment.Id});
    TDrawLogEntry entry;
    entry.Event = kLogCommit;
    entry.Commitment = Commitment.Commitment;
    entry.ParticipantsSha256 = Commitment.ParticipantsSha256;
    entry.PrizesSha256 = Commitment.PrizesSha256;
    entry.PublicValue = PublicValue;
    AppendLogEntry(entry);
    command.Commit();
    Commitment.PublicValue = PublicValue;
    Commitment.Entered = true;
}

void MarkRevealed(TDrawCommitment& Commitment)
{
    TDbCommand command(kDbFile, TDbCommand::Transaction);
    command.Db().ExecSQL(SqlLines({QStringLiteral(" update tb_DrawCommitment "), QStringLiteral(" set RevealedAt = ? "),
                                   QStringLiteral(" where id = ? and RevealedAt is null ")}),
                         {Now(), Commitment.Id});
    // A commitment whose public value was never entered has no commit
    // entry, and nothing was drawn under it.
    if (Commitment.Entered) {
        TDrawLogEntry entry;
        entry.Event = kLogReveal;
        entry.Seed = QString::fromLatin1(Commitment.Seed.toHex());
        AppendLogEntry(entry);
    }
    command.Commit();
    Commitment.Revealed = true;
}

std::optional<TDrawCommitment> OpenCommitment()
{
    return FirstOf(OpenTable(SqlLines({kColumns, QStringLiteral(" from tb_DrawCommitment "),
                                       QStringLiteral(" where EnteredAt is not null and RevealedAt is null "),
                                       QStringLiteral(" order by id desc limit 1 ")})));
}

std::optional<TDrawCommitment> LastRevealedCommitment()
{
    return FirstOf(OpenTable(SqlLines({kColumns, QStringLiteral(" from tb_DrawCommitment "),
                                       QStringLiteral(" where RevealedAt is not null "),
                                       QStringLiteral(" order by id desc limit 1 ")})));
}
