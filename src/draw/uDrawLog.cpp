#include "uDrawLog.h"
#include "uDbHelper.h"
#include "uDrawEngine.h"
#include "uErrors.h"
#include "uFileUtil.h"
#include "uTextUtil.h"

#include <QCryptographicHash>
#include <QHash>
#include <QMap>
#include <QRegularExpression>
#include <algorithm>

namespace {

// Runs Work on the active command's connection, or on one of its own.
template <class F>
auto WithDb(F&& Work)
{
    if (TDbCommand* active = TDbCommand::Active(GetExePath(kDbFile)))
        return Work(active->Db());
    TDbCommand own;
    return Work(own.Db());
}

// Runs a statement; raises on an error.
void Exec(const QString& Sql, const TSqlParams& Params)
{
    WithDb([&](TSQLiteDatabase& db) { db.ExecSQL(Sql, Params); });
}

// Empty text is NULL in a number column.
QVariant NumberOrNull(const QString& Text)
{
    if (Text.isEmpty())
        return QVariant();
    bool ok = false;
    const qint64 n = Text.toLongLong(&ok);
    return ok ? QVariant(n) : QVariant(Text);
}

QVariant TextOrNull(const QString& Text) { return Text.isEmpty() ? QVariant() : QVariant(Text); }

const QString kInsertEntry = QStringLiteral(
    "insert into tb_DrawLog(Time, Event, PrizeID, Prize, Round, Redraw, Candidates, CandidateSha256, Winners,"
    " RandomSource, Detail, Commitment, ParticipantsSha256, PrizesSha256, PublicValue, Seed)"
    " values(?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");

bool IsWholeNumber(const QString& Text)
{
    static const QRegularExpression re(QStringLiteral("^[0-9]+$"));
    return re.match(Text).hasMatch();
}

bool IsSha256Hex(const QString& Text)
{
    static const QRegularExpression re(QStringLiteral("^[0-9a-f]{64}$"));
    return re.match(Text).hasMatch();
}

} // namespace

// ------------------------------------------------------------------ hashes and times

TSortedCandidates SortCandidates(const QStringList& Candidates)
{
    // UTF-8 bytes compare as unsigned bytes in code-point order.
    std::vector<QByteArray> utf8;
    utf8.reserve(size_t(Candidates.size()));
    for (const QString& t : Candidates)
        utf8.push_back(t.toUtf8());
    TSortedCandidates sorted;
    sorted.Order.resize(utf8.size());
    for (size_t i = 0; i < sorted.Order.size(); ++i)
        sorted.Order[i] = qsizetype(i);
    std::stable_sort(sorted.Order.begin(), sorted.Order.end(),
                     [&utf8](qsizetype a, qsizetype b) { return utf8[size_t(a)] < utf8[size_t(b)]; });
    sorted.Sorted.reserve(Candidates.size());
    QCryptographicHash hash(QCryptographicHash::Sha256);
    for (size_t i = 0; i < sorted.Order.size(); ++i) {
        const qsizetype at = sorted.Order[i];
        sorted.Sorted.append(Candidates.at(at));
        if (i > 0)
            hash.addData(QByteArrayView("\n", 1));
        hash.addData(utf8[size_t(at)]);
    }
    sorted.CandidateHash = QString::fromLatin1(hash.result().toHex());
    return sorted;
}

QStringList SortedByCodePoint(QStringList Titles)
{
    return SortCandidates(Titles).Sorted;
}

QString CandidateHash(const QStringList& Titles)
{
    return SortCandidates(Titles).CandidateHash;
}

QString LogTime(const QDateTime& When)
{
    const QDateTime local = When.toLocalTime();
    return local.toOffsetFromUtc(local.offsetFromUtc()).toString(Qt::ISODate);
}

// ------------------------------------------------------------------ writing

qint64 AppendLogEntry(const TDrawLogEntry& e)
{
    return WithDb([&](TSQLiteDatabase& db) {
        db.ExecSQL(kInsertEntry, {e.Time.isEmpty() ? LogTime() : e.Time, e.Event, NumberOrNull(e.PrizeId), TextOrNull(e.Prize),
          NumberOrNull(e.Round), NumberOrNull(e.Redraw), NumberOrNull(e.Candidates), TextOrNull(e.CandidateSha256),
          TextOrNull(e.Winners), TextOrNull(e.RandomSource), TextOrNull(e.Detail), TextOrNull(e.Commitment),
          TextOrNull(e.ParticipantsSha256), TextOrNull(e.PrizesSha256), TextOrNull(e.PublicValue),
          TextOrNull(e.Seed)});
        return db.LastInsertRowId();
    });
}

qint64 AppendStopEntry(qint64 PrizeId, const QString& PrizeTitle, int Round, int Redraw,
                       const QStringList& Candidates, const QList<TLoggedWinner>& Winners,
                       const QString& RandomSource)
{
    return AppendStopEntry(PrizeId, PrizeTitle, Round, Redraw, Candidates.size(), CandidateHash(Candidates), Winners,
                           RandomSource);
}

qint64 AppendStopEntry(qint64 PrizeId, const QString& PrizeTitle, int Round, int Redraw, qint64 Candidates,
                       const QString& CandidateSha256, const QList<TLoggedWinner>& Winners,
                       const QString& RandomSource)
{
    TDrawLogEntry e;
    e.Event = kLogStop;
    e.PrizeId = QString::number(PrizeId);
    e.Prize = PrizeTitle;
    e.Round = QString::number(Round);
    e.Redraw = QString::number(Redraw);
    e.Candidates = QString::number(Candidates);
    e.CandidateSha256 = CandidateSha256;
    QStringList titles;
    for (const TLoggedWinner& w : Winners)
        titles << w.Title;
    e.Winners = titles.join(kWinnerSeparator);
    e.RandomSource = RandomSource;
    const qint64 logId = AppendLogEntry(e);
    for (int i = 0; i < Winners.size(); ++i)
        Exec(QStringLiteral("insert into tb_DrawLogWinner(LogID, Seq, NameID, Title, PrizeID) values(?, ?, ?, ?, ?)"),
             {logId, i + 1, Winners.at(i).NameId, Winners.at(i).Title, PrizeId});
    return logId;
}

void AppendClearEntry(const QString& Command)
{
    TDrawLogEntry e;
    e.Event = kLogClear;
    e.Detail = Command;
    AppendLogEntry(e);
    Exec(QStringLiteral("delete from tb_Absent"), {});
}

int NextRedrawNumber(qint64 PrizeId)
{
    const TSQLiteTable t = OpenTable(
        QStringLiteral("select count(*) from tb_DrawLog"
                       " where Event = 'stop' and PrizeID = ? and Redraw > 0"
                       " and id > coalesce((select max(id) from tb_DrawLog where Event = 'clear'), 0)"),
        kDbFile, {PrizeId});
    return int(t.FieldAsInteger(0)) + 1;
}

// ------------------------------------------------------------------ absentees

QList<TWinnerRow> LoadWinnersLatestFirst()
{
    const TSQLiteTable t = OpenTable(QStringLiteral(
        "select n.id, n.Title, p.id as PrizeID, p.Title as PrizeTitle, p.Sort,"
        " (select w.LogID from tb_DrawLogWinner w where w.NameID = n.id and w.PrizeID = p.id"
        "  order by w.LogID desc limit 1) as LastLog,"
        " (select w.Seq from tb_DrawLogWinner w where w.NameID = n.id and w.PrizeID = p.id"
        "  order by w.LogID desc limit 1) as Seq"
        " from tb_Name n join tb_Prize p on p.id = n.PrizeID"));
    struct TRow {
        TWinnerRow Row;
        qint64 LastLog, Seq;
    };
    QList<TRow> rows;
    QHash<qint64, qint64> prizeLatest;
    for (int r = 0; r < t.RowCount(); ++r) {
        TRow row;
        row.Row.NameId = t.Cell(r, 0).toLongLong();
        row.Row.Title = t.Cell(r, 1);
        row.Row.PrizeId = t.Cell(r, 2).toLongLong();
        row.Row.PrizeTitle = t.Cell(r, 3);
        row.Row.PrizeSort = t.Cell(r, 4).toInt();
        row.LastLog = t.Cell(r, 5).isEmpty() ? -1 : t.Cell(r, 5).toLongLong();
        row.Seq = t.Cell(r, 6).toLongLong();
        prizeLatest[row.Row.PrizeId] = std::max(prizeLatest.value(row.Row.PrizeId, -1), row.LastLog);
        rows << row;
    }
    std::sort(rows.begin(), rows.end(), [&](const TRow& a, const TRow& b) {
        const qint64 la = prizeLatest.value(a.Row.PrizeId), lb = prizeLatest.value(b.Row.PrizeId);
        if (a.Row.PrizeId != b.Row.PrizeId) {
            if (la != lb)
                return la > lb;
            if (a.Row.PrizeSort != b.Row.PrizeSort)
                return a.Row.PrizeSort < b.Row.PrizeSort;
            return a.Row.PrizeId < b.Row.PrizeId;
        }
        if (a.LastLog != b.LastLog)
            return a.LastLog > b.LastLog;
        if (a.Seq != b.Seq)
            return a.Seq < b.Seq;
        return a.Row.NameId < b.Row.NameId;
    });
    QList<TWinnerRow> out;
    out.reserve(rows.size());
    for (const TRow& r : std::as_const(rows))
        out << r.Row;
    return out;
}

QList<TRedrawRequest> MarkAbsent(const QList<TWinnerRow>& Winners)
{
    if (Winners.isEmpty())
        return {};
    // Read before anything is written: a draw order that is no direction
    // fails the mark, not the redraw after it.
    const bool descending = TDrawEngine::SortDirection(ReadIniString(kMainSection, QStringLiteral("PrizeSort"),
                                                                     QStringLiteral("asc")))
        == u"desc";

    TDbCommand command(kDbFile, TDbCommand::Transaction);
    QMap<qint64, int> places;
    QHash<qint64, int> sortOf;
    QHash<qint64, int> redrawOf;
    const QString time = LogTime();
    for (const TWinnerRow& w : Winners) {
        const TSQLiteTable current = OpenTable(
            QStringLiteral("select n.Title, p.Title, p.Sort from tb_Name n join tb_Prize p on p.id = n.PrizeID"
                           " where n.id = ? and p.id = ?"),
            kDbFile, {w.NameId, w.PrizeId});
        if (current.RowCount() == 0)
            throw ERaffleError(QStringLiteral("“%1”已不是“%2”的中奖者，未做任何改动。").arg(w.Title, w.PrizeTitle));
        const QString title = current.Cell(0, 0);
        const QString prizeTitle = current.Cell(0, 1);
        sortOf[w.PrizeId] = current.Cell(0, 2).toInt();
        if (!redrawOf.contains(w.PrizeId))
            redrawOf[w.PrizeId] = NextRedrawNumber(w.PrizeId);

        Exec(QStringLiteral("update tb_Name set PrizeID = null where id = ?"), {w.NameId});
        TDrawLogEntry e;
        e.Time = time;
        e.Event = kLogAbsent;
        e.PrizeId = QString::number(w.PrizeId);
        e.Prize = prizeTitle;
        e.Redraw = QString::number(redrawOf.value(w.PrizeId));
        e.Winners = title;
        const qint64 logId = AppendLogEntry(e);
        Exec(QStringLiteral("insert into tb_Absent(NameID, Title, PrizeID, PrizeTitle, Time, LogID)"
                            " values(?, ?, ?, ?, ?, ?)"),
             {w.NameId, title, w.PrizeId, prizeTitle, time, logId});
        ++places[w.PrizeId];
    }
    command.Commit();

    QList<TRedrawRequest> rounds;
    for (auto it = places.cbegin(); it != places.cend(); ++it)
        rounds << TRedrawRequest{it.key(), it.value()};
    std::stable_sort(rounds.begin(), rounds.end(), [&](const TRedrawRequest& a, const TRedrawRequest& b) {
        const int sa = sortOf.value(a.PrizeId), sb = sortOf.value(b.PrizeId);
        return descending ? sa > sb : sa < sb;
    });
    return rounds;
}

QList<TAbsentRow> LoadAbsentees()
{
    const TSQLiteTable t = OpenTable(
        QStringLiteral("select a.NameID, coalesce(n.Title, a.Title), a.PrizeTitle, a.Time"
                       " from tb_Absent a left join tb_Name n on n.id = a.NameID order by a.id"));
    QList<TAbsentRow> out;
    for (int r = 0; r < t.RowCount(); ++r)
        out << TAbsentRow{t.Cell(r, 0).toLongLong(), t.Cell(r, 1), t.Cell(r, 2), t.Cell(r, 3)};
    return out;
}

// ------------------------------------------------------------------ export

QList<TDrawLogEntry> ReadDrawLog()
{
    const TSQLiteTable t = OpenTable(QStringLiteral(
        "select id, Time, Event, Prize, Round, Candidates, CandidateSha256, Winners, PrizeID, Redraw, Commitment,"
        " ParticipantsSha256, PrizesSha256, PublicValue, Seed, RandomSource, Detail from tb_DrawLog order by id"));
    QList<TDrawLogEntry> out;
    out.reserve(t.RowCount());
    for (int r = 0; r < t.RowCount(); ++r) {
        TDrawLogEntry e;
        QString* fields[] = {&e.Id,        &e.Time,       &e.Event,  &e.Prize,       &e.Round,
                             &e.Candidates, &e.CandidateSha256, &e.Winners, &e.PrizeId, &e.Redraw,
                             &e.Commitment, &e.ParticipantsSha256, &e.PrizesSha256, &e.PublicValue,
                             &e.Seed,      &e.RandomSource, &e.Detail};
        for (int c = 0; c < int(std::size(fields)); ++c)
            *fields[c] = t.Cell(r, c);
        out << e;
    }
    return out;
}

QStringList DrawLogCsvColumns()
{
    return {QStringLiteral("time"),       QStringLiteral("event"),
            QStringLiteral("prize"),      QStringLiteral("round"),
            QStringLiteral("candidates"), QStringLiteral("candidate_sha256"),
            QStringLiteral("winners"),    QStringLiteral("prize_id"),
            QStringLiteral("redraw"),     QStringLiteral("commitment"),
            QStringLiteral("participants_sha256"), QStringLiteral("prizes_sha256"),
            QStringLiteral("public_value"), QStringLiteral("seed")};
}

QByteArray DrawLogCsvBytes(const QList<TDrawLogEntry>& Entries)
{
    QList<QStringList> records{DrawLogCsvColumns()};
    for (const TDrawLogEntry& e : Entries)
        records << QStringList{e.Time,       e.Event,  e.Prize,      e.Round,      e.Candidates,
                               e.CandidateSha256, e.Winners, e.PrizeId, e.Redraw, e.Commitment,
                               e.ParticipantsSha256, e.PrizesSha256, e.PublicValue, e.Seed};
    return CsvFileBytes(records);
}

int ExportDrawLog(const QString& Path)
{
    const QList<TDrawLogEntry> entries = ReadDrawLog();
    QString error;
    if (!SaveFileAtomically(Path, DrawLogCsvBytes(entries), &error))
        throw EInOutError(QStringLiteral("无法写入文件 %1：%2").arg(Path, error));
    return int(entries.size());
}

bool AnyWinners()
{
    return OpenTable(QStringLiteral("select 1 from tb_Name n join tb_Prize p on p.id = n.PrizeID limit 1")).RowCount()
        > 0;
}

QList<QStringList> ParseCsv(const QByteArray& Bytes)
{
    QString text = QString::fromUtf8(Bytes.startsWith("\xEF\xBB\xBF") ? Bytes.mid(3) : Bytes);
    QList<QStringList> rows;
    QStringList row;
    QString field;
    bool quoted = false, fieldStarted = false;
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = text.at(i);
        if (quoted) {
            if (c == u'"') {
                if (i + 1 < n && text.at(i + 1) == u'"') {
                    field += u'"';
                    ++i;
                } else {
                    quoted = false;
                }
            } else {
                field += c;
            }
            continue;
        }
        if (c == u'"' && field.isEmpty()) {
            quoted = true;
            fieldStarted = true;
        } else if (c == u',') {
            row << field;
            field.clear();
            fieldStarted = true;
        } else if (c == u'\r' || c == u'\n') {
            if (c == u'\r' && i + 1 < n && text.at(i + 1) == u'\n')
                ++i;
            if (fieldStarted || !field.isEmpty() || !row.isEmpty()) {
                row << field;
                rows << row;
            }
            row.clear();
            field.clear();
            fieldStarted = false;
        } else {
            field += c;
            fieldStarted = true;
        }
    }
    if (quoted)
        throw EConvertError(QStringLiteral("The CSV file ends inside a quoted field."));
    if (fieldStarted || !field.isEmpty() || !row.isEmpty()) {
        row << field;
        rows << row;
    }
    return rows;
}

QStringList SplitWinners(const QString& Joined, const QSet<QString>& Known)
{
    if (Joined.isEmpty())
        return {};
    const QStringList plain = Joined.split(kWinnerSeparator);
    bool allKnown = true;
    for (const QString& p : plain)
        allKnown = allKnown && Known.contains(p);
    if (allKnown)
        return plain;
    // Some title holds the separator itself: a title is then a run of plain
    // pieces. Take the split into known titles with the most pieces; best[j]
    // counts the titles of the first j pieces, from[j] where the last began.
    const int k = int(plain.size());
    QList<int> best(k + 1, -1), from(k + 1, -1);
    best[0] = 0;
    for (int j = 1; j <= k; ++j) {
        for (int i = j - 1; i >= 0; --i) {
            if (best[i] < 0)
                continue;
            if (Known.contains(plain.mid(i, j - i).join(kWinnerSeparator)) && best[i] + 1 > best[j]) {
                best[j] = best[i] + 1;
                from[j] = i;
            }
        }
    }
    if (best[k] < 0)
        return plain;
    QStringList titles;
    for (int j = k; j > 0; j = from[j])
        titles.prepend(plain.mid(from[j], j - from[j]).join(kWinnerSeparator));
    return titles;
}

// ------------------------------------------------------------------ check

TLogCheck CheckDrawLog(const QByteArray& CsvBytes)
{
    TLogCheck check;
    const QList<QStringList> rows = ParseCsv(CsvBytes);
    if (rows.isEmpty()) {
        check.Mismatches << QStringLiteral("The log is empty: no header row.");
        return check;
    }
    const QStringList header = rows.first();
    QHash<QString, int> col;
    for (int c = 0; c < header.size(); ++c)
        col.insert(header.at(c).trimmed(), c);
    for (const QString& name : DrawLogCsvColumns().mid(0, 7)) {
        if (!col.contains(name))
            check.Mismatches << QStringLiteral("The log has no column \"%1\".").arg(name);
    }
    if (!check.Mismatches.isEmpty())
        return check;
    const int prizeIdCol = col.value(QStringLiteral("prize_id"), -1);

    // What the database holds now: the winners of existing prizes by title,
    // and every title a log entry may name.
    QHash<QString, QString> stored; // title -> prize id
    QHash<QString, QString> prizeTitleById;
    QSet<QString> known;
    {
        TDbCommand command;
        const TSQLiteTable prizes = OpenTable(QStringLiteral("select id, Title from tb_Prize"));
        for (int r = 0; r < prizes.RowCount(); ++r)
            prizeTitleById.insert(prizes.Cell(r, 0), prizes.Cell(r, 1));
        const TSQLiteTable names = OpenTable(QStringLiteral(
            "select n.Title, p.id from tb_Name n left join tb_Prize p on p.id = n.PrizeID"));
        for (int r = 0; r < names.RowCount(); ++r) {
            known.insert(names.Cell(r, 0));
            if (!names.Cell(r, 1).isEmpty())
                stored.insert(names.Cell(r, 0), names.Cell(r, 1));
        }
        const TSQLiteTable absent = OpenTable(QStringLiteral("select Title from tb_Absent"));
        for (int r = 0; r < absent.RowCount(); ++r)
            known.insert(absent.Cell(r, 0));
    }
    QHash<QString, QString> prizeIdByTitle;
    for (auto it = prizeTitleById.cbegin(); it != prizeTitleById.cend(); ++it)
        prizeIdByTitle.insert(it.value(), it.key());

    auto field = [&](const QStringList& row, const QString& name) {
        const int c = col.value(name, -1);
        return c >= 0 && c < row.size() ? row.at(c) : QString();
    };
    static const QSet<QString> events = {kLogStop, kLogAbsent, kLogClear, QStringLiteral("commit"),
                                         QStringLiteral("reveal")};

    int lastClear = 0;
    for (int r = 1; r < rows.size(); ++r)
        if (field(rows.at(r), QStringLiteral("event")) == kLogClear)
            lastClear = r;

    QHash<QString, QString> expected; // title -> prize key
    QHash<QString, QString> prizeNameOfKey;
    for (int r = 1; r < rows.size(); ++r) {
        const QStringList& row = rows.at(r);
        ++check.Entries;
        const QString where = QStringLiteral("Entry %1").arg(r);
        const QString event = field(row, QStringLiteral("event"));
        if (!events.contains(event)) {
            check.Mismatches << QStringLiteral("%1: unknown event \"%2\".").arg(where, event);
            continue;
        }
        if (event != kLogStop && event != kLogAbsent)
            continue;
        const QString prize = field(row, QStringLiteral("prize"));
        QString prizeId = prizeIdCol >= 0 ? field(row, QStringLiteral("prize_id")) : QString();
        if (prizeId.isEmpty())
            prizeId = prizeIdByTitle.value(prize);
        const QString key = prizeId.isEmpty() ? QStringLiteral("?") + prize : prizeId;
        prizeNameOfKey.insert(key, prize);
        const QString winnersText = field(row, QStringLiteral("winners"));
        if (event == kLogStop) {
            const QStringList winners = SplitWinners(winnersText, known);
            const QString candidates = field(row, QStringLiteral("candidates"));
            const QString round = field(row, QStringLiteral("round"));
            if (!IsWholeNumber(round))
                check.Mismatches << QStringLiteral("%1 (stop, %2): the round \"%3\" is not a whole number.")
                                        .arg(where, prize, round);
            if (!IsWholeNumber(candidates))
                check.Mismatches << QStringLiteral("%1 (stop, %2): the candidate count \"%3\" is not a whole number.")
                                        .arg(where, prize, candidates);
            else if (candidates.toLongLong() < winners.size())
                check.Mismatches << QStringLiteral("%1 (stop, %2): %3 winners from %4 candidates.")
                                        .arg(where, prize)
                                        .arg(winners.size())
                                        .arg(candidates);
            if (!IsSha256Hex(field(row, QStringLiteral("candidate_sha256"))))
                check.Mismatches << QStringLiteral("%1 (stop, %2): the candidate hash \"%3\" is not a SHA-256 in "
                                                   "lower-case hex.")
                                        .arg(where, prize, field(row, QStringLiteral("candidate_sha256")));
            if (winners.isEmpty())
                check.Mismatches << QStringLiteral("%1 (stop, %2): no winners.").arg(where, prize);
            if (r > lastClear) {
                ++check.StopsSinceClear;
                for (const QString& w : winners)
                    expected.insert(w, key); // a participant holds one prize: the latest
            }
        } else if (r > lastClear) {
            if (expected.value(winnersText) == key)
                expected.remove(winnersText);
            else
                check.Mismatches << QStringLiteral("%1 (absent, %2): \"%3\" is not a winner of this prize in the log.")
                                        .arg(where, prize, winnersText);
        }
    }
    check.Winners = int(expected.size());

    auto prizeName = [&](const QString& key) {
        const QString name = prizeNameOfKey.value(key);
        return name.isEmpty() ? prizeTitleById.value(key) : name;
    };
    QStringList titles = expected.keys();
    for (auto it = stored.cbegin(); it != stored.cend(); ++it)
        if (!expected.contains(it.key()))
            titles << it.key();
    titles = SortedByCodePoint(titles);
    for (const QString& title : std::as_const(titles)) {
        const bool inLog = expected.contains(title), inDb = stored.contains(title);
        if (inLog && !inDb)
            check.Mismatches << QStringLiteral("\"%1\" won %2 in the log, but the database has no such winner.")
                                    .arg(title, prizeName(expected.value(title)));
        else if (!inLog && inDb)
            check.Mismatches << QStringLiteral("\"%1\" is stored as a winner of %2, but no stop in the log recorded it.")
                                    .arg(title, prizeTitleById.value(stored.value(title)));
        else if (expected.value(title) != stored.value(title))
            check.Mismatches << QStringLiteral("\"%1\" won %2 in the log, but the database has %3.")
                                    .arg(title, prizeName(expected.value(title)),
                                         prizeTitleById.value(stored.value(title)));
    }
    return check;
}

TSqlResult ClearAllWinners(const QString& Command)
{
    // The clear and its log entry count only together: a log that missed a
    // clear would no longer add up to the winners stored.
    TDbCommand command(kDbFile, TDbCommand::Transaction);
    // Only the winners' rows: the index on PrizeID finds them, and the other
    // participants' rows are not rewritten (a whole-table update takes
    // seconds at 100,000).
    const TSqlResult cleared = ExecSql(SqlLines({QStringLiteral(" update tb_Name "), QStringLiteral(" set PrizeID = null "),
                                                 QStringLiteral(" where PrizeID is not null ")}));
    if (!cleared)
        return cleared;
    try {
        AppendClearEntry(Command);
        command.Commit();
    } catch (const std::exception& e) {
        return TSqlResult::Failed(e);
    }
    return TSqlResult();
}
