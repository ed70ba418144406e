/*
 * Keeps the draw log in tb_DrawLog as a hash chain and works with it: appending stop, clear and
 * absent entries, reading and exporting the log as CSV, parsing CSV back, and checking a log file
 * against the database. Each appended entry's EntrySha256 hashes the previous head together with
 * its escaped fields. HeadOn supplies that head, working it out for entries stored without one.
 * Writes go through WithDb, which uses the connection of an active TDbCommand on the database file
 * when there is one. MarkAbsent and ClearAllWinners each open a transaction command first, so the
 * winner changes and their log entries commit or fail together. TDrawLogCheck is driven as Header,
 * then Row for each record, then Finish.
 */
#include "uDrawLog.h"
#include "uDbHelper.h"
#include "uDrawEngine.h"
#include "uErrors.h"
#include "uFileUtil.h"
#include "uTextUtil.h"

#include "uDrawFingerprint.h"

#include <QBuffer>
#include <QCryptographicHash>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QStringDecoder>
#include <QMap>
#include <QRegularExpression>
#include <algorithm>
#include <functional>

namespace {

// Runs Work on the active command's connection, or on one of its own.
template <class F>
auto WithDb(F&& Work)
{
    // With a command active on the database file, Work runs on that command's connection, so its
    // statements belong to whatever that command has open. Otherwise a local TDbCommand supplies a
    // connection that lasts only for the call.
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
    // Empty text binds NULL, and text that parses as a 64-bit integer binds that integer. Anything
    // else binds as the text itself: "12" binds 12, "x" binds "x".
    if (Text.isEmpty())
        return QVariant();
    bool ok = false;
    const qint64 n = Text.toLongLong(&ok);
    return ok ? QVariant(n) : QVariant(Text);
}

QVariant TextOrNull(const QString& Text) { return Text.isEmpty() ? QVariant() : QVariant(Text); }

// One placeholder per listed column; AppendLogEntry binds its values in exactly this column order.
const QString kInsertEntry = QStringLiteral(
    "insert into tb_DrawLog(Time, Event, PrizeID, Prize, Round, Redraw, Candidates, CandidateSha256, Winners,"
    " RandomSource, Detail, Commitment, ParticipantsSha256, PrizesSha256, PublicValue, Seed, Version, WinnerCount,"
    " DrawOrder, NoRepeat, PrevSha256, EntrySha256)"
    " values(?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");

// Every column of an entry, in the order TDrawLogEntry's fields are read.
const QString kSelectEntries = QStringLiteral(
    "select id, Time, Event, Prize, Round, Candidates, CandidateSha256, Winners, PrizeID, Redraw, Commitment,"
    " ParticipantsSha256, PrizesSha256, PublicValue, Seed, Version, WinnerCount, DrawOrder, NoRepeat,"
    " RandomSource, Detail, PrevSha256, EntrySha256 from tb_DrawLog order by id");

// A number as the database gives it back once stored through NumberOrNull:
// the hash of an entry is over what a reader of the log will see.
QString StoredNumber(const QString& Text)
{
    // Mirrors NumberOrNull on the way back: "007" is stored as the integer 7 and read back as "7",
    // so hashing "7" keeps a reader's recomputed hash equal. Text that is not a number is left as
    // it is.
    bool ok = false;
    const qint64 n = Text.toLongLong(&ok);
    return ok ? QString::number(n) : Text;
}

// Hands every entry to OnEntry in the order written, with the chain's
// hashes: an entry written before the chain existed gets them worked out.
void ForEachEntry(TSQLiteDatabase& Db, const std::function<void(TDrawLogEntry&)>& OnEntry)
{
    // The chain starts at kChainStart, and each entry's EntrySha256 becomes the previous head for
    // the next row. A stored hash is therefore carried on as read, and only a missing one is
    // recomputed from the running head.
    QString prev = kChainStart;
    Db.ForEachRow(kSelectEntries, {}, [&](const TSQLiteRow& row) {
        TDrawLogEntry e;
        QString* fields[] = {&e.Id,         &e.Time,         &e.Event,       &e.Prize,       &e.Round,
                             &e.Candidates, &e.CandidateSha256, &e.Winners, &e.PrizeId,     &e.Redraw,
                             &e.Commitment, &e.ParticipantsSha256, &e.PrizesSha256, &e.PublicValue,
                             &e.Seed,       &e.Version,      &e.WinnerCount, &e.Order,      &e.NoRepeat,
                             &e.RandomSource, &e.Detail,     &e.PrevSha256,  &e.EntrySha256};
        // The pointer array follows kSelectEntries' column order one to one; a new column must be
        // added at the same position in both.
        for (int c = 0; c < int(std::size(fields)); ++c)
            *fields[c] = row.AsText(c);
        // PrevSha256 is filled before the hash is worked out, as AppendLogEntry does, so an entry
        // stored without a hash gets the value it would have had if written with the chain.
        if (e.EntrySha256.isEmpty()) {
            e.PrevSha256 = prev;
            e.EntrySha256 = EntrySha256(prev, DrawLogFields(e));
        }
        prev = e.EntrySha256;
        OnEntry(e);
    });
}

// The entry_sha256 of the last entry, on Db.
QString HeadOn(TSQLiteDatabase& Db)
{
    // Only the newest row is read. No rows gives kChainStart, and a stored hash is returned as it
    // stands; only a log ending in unhashed rows is walked in full.
    bool any = false;
    QString head;
    Db.ForEachRow(QStringLiteral("select EntrySha256 from tb_DrawLog order by id desc limit 1"), {},
                  [&](const TSQLiteRow& row) {
                      any = true;
                      head = row.AsText(0);
                  });
    if (!any)
        return kChainStart;
    if (!head.isEmpty())
        return head;
    // The log ends with entries from before the chain: it is worked out
    // once, and the entry appended next carries it on.
    ForEachEntry(Db, [&](TDrawLogEntry& e) { head = e.EntrySha256; });
    return head;
}

bool IsWholeNumber(const QString& Text)
{
    // Accepts ASCII digits only, at least one of them, with no sign or spaces: "007" passes, while
    // "-1" and "" fail.
    static const QRegularExpression re(QStringLiteral("^[0-9]+$"));
    return re.match(Text).hasMatch();
}

bool IsSha256Hex(const QString& Text)
{
    // Exactly 64 lower-case hex digits; an upper-case hash fails.
    static const QRegularExpression re(QStringLiteral("^[0-9a-f]{64}$"));
    return re.match(Text).hasMatch();
}

} // namespace

// ------------------------------------------------------------------ hashes and times

TSortedCandidates SortCandidates(const QStringList& Candidates)
{
    // UTF-8 bytes compare as unsigned bytes in code-point order.
    std::vector<QByteArray> utf8;
    // Each title is encoded once, and an index permutation is sorted instead of the strings.
    // stable_sort keeps duplicate titles in input order, so Order[i] is the input index of sorted
    // position i. For ["b","a"], Order is [1,0], Sorted is ["a","b"], and the hash covers a LF b,
    // the same bytes JoinedSha256 would produce.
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
    // Only the sorted titles are kept; the hash worked out alongside them is discarded.
    return SortCandidates(Titles).Sorted;
}

QString CandidateHash(const QStringList& Titles)
{
    // Duplicates each add their own line, so two identical titles hash differently from one.
    return SortCandidates(Titles).CandidateHash;
}

QString LogTime(const QDateTime& When)
{
    // The local time is pinned to a fixed offset equal to the local offset at that instant, so the
    // ISO text carries that numeric offset.
    const QDateTime local = When.toLocalTime();
    return local.toOffsetFromUtc(local.offsetFromUtc()).toString(Qt::ISODate);
}

// ------------------------------------------------------------------ writing

qint64 AppendLogEntry(const TDrawLogEntry& Entry)
{
    // Everything runs on one connection, so the head read here includes entries appended earlier
    // in the same open transaction.
    return WithDb([&](TSQLiteDatabase& db) {
        TDrawLogEntry e = Entry;
        // An entry without a time is stamped with the current one.
        if (e.Time.isEmpty())
            e.Time = LogTime();
        // The number fields are normalised before hashing, so the stored hash is over what the row
        // reads back as, not over the caller's spelling.
        for (QString* n : {&e.PrizeId, &e.Round, &e.Redraw, &e.Candidates, &e.Version, &e.WinnerCount, &e.NoRepeat})
            *n = StoredNumber(*n);
        // The head is read at write time; the caller's PrevSha256 and EntrySha256 are always
        // replaced.
        e.PrevSha256 = HeadOn(db);
        e.EntrySha256 = EntrySha256(e.PrevSha256, DrawLogFields(e));
        db.ExecSQL(kInsertEntry, {e.Time, e.Event, NumberOrNull(e.PrizeId), TextOrNull(e.Prize),
          NumberOrNull(e.Round), NumberOrNull(e.Redraw), NumberOrNull(e.Candidates), TextOrNull(e.CandidateSha256),
          TextOrNull(e.Winners), TextOrNull(e.RandomSource), TextOrNull(e.Detail), TextOrNull(e.Commitment),
          TextOrNull(e.ParticipantsSha256), TextOrNull(e.PrizesSha256), TextOrNull(e.PublicValue),
          TextOrNull(e.Seed), NumberOrNull(e.Version), NumberOrNull(e.WinnerCount), TextOrNull(e.Order),
          NumberOrNull(e.NoRepeat), e.PrevSha256, e.EntrySha256});
        // The new row's id on this connection; AppendStopEntry uses it as the LogID of the winner
        // rows.
        return db.LastInsertRowId();
    });
}

QString DrawLogHead()
{
    return WithDb([](TSQLiteDatabase& db) { return HeadOn(db); });
}

qint64 AppendStopEntry(qint64 PrizeId, const QString& PrizeTitle, int Round, int Redraw,
                       const QStringList& Candidates, const QList<TLoggedWinner>& Winners,
                       const QString& RandomSource)
{
    // The candidate count is the list's size, and the hash comes from CandidateHash over the same
    // titles.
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
    // Setting WinnerCount marks the entry as JSON-encoded; EntryWinners reads Winners as a JSON
    // array whenever WinnerCount is present.
    e.Winners = WinnersJson(titles);
    e.WinnerCount = QString::number(titles.size());
    e.RandomSource = RandomSource;
    const qint64 logId = AppendLogEntry(e);
    // The winner rows are numbered Seq 1, 2, ... in the order of Winners. LoadWinnersLatestFirst
    // later uses that number to keep a round's winners in drawn order.
    for (int i = 0; i < Winners.size(); ++i)
        Exec(QStringLiteral("insert into tb_DrawLogWinner(LogID, Seq, NameID, Title, PrizeID) values(?, ?, ?, ?, ?)"),
             {logId, i + 1, Winners.at(i).NameId, Winners.at(i).Title, PrizeId});
    return logId;
}

void AppendClearEntry(const QString& Command)
{
    TDrawLogEntry e;
    e.Event = kLogClear;
    // The command text goes into Detail. tb_Absent is then emptied, so the absentee list starts
    // over together with the log's clear.
    e.Detail = Command;
    AppendLogEntry(e);
    Exec(QStringLiteral("delete from tb_Absent"), {});
}

int NextRedrawNumber(qint64 PrizeId)
{
    // Counts this prize's redraw stops after the latest clear; with no clear, coalesce yields 0
    // and every entry counts. Two redraw stops since the clear give 3.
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
    // Each row is a current winner: a tb_Name row whose PrizeID names an existing prize. LastLog
    // and Seq come from the newest tb_DrawLogWinner row for that name and prize. A winner without
    // such a row gets LastLog -1 and Seq 0.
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
        // Records each prize's newest LastLog, so whole prizes can be ordered by their latest
        // stop.
        prizeLatest[row.Row.PrizeId] = std::max(prizeLatest.value(row.Row.PrizeId, -1), row.LastLog);
        rows << row;
    }
    // Prizes whose latest stop is newer come first. Ties, such as prizes without logged stops at
    // -1, fall back to Sort and then id. Within a prize, winners of newer stops come first, then
    // drawn order (Seq), then NameId. If prize A last stopped at entry 40 and B at 55, B's winners
    // are listed first.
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
    // An empty list returns at once, before the settings are read or a transaction is opened.
    if (Winners.isEmpty())
        return {};
    // Read before anything is written: a draw order that is no direction
    // fails the mark, not the redraw after it.
    const bool descending = TDrawEngine::SortDirection(ReadIniString(kMainSection, QStringLiteral("PrizeSort"),
                                                                     QStringLiteral("asc")))
        == u"desc";

    // Commit is reached only after every winner has been marked, so a raise inside the loop leaves
    // the whole transaction uncommitted.
    TDbCommand command(kDbFile, TDbCommand::Transaction);
    // A QMap, so the redraw requests start in ascending prize id before the stable sort by Sort.
    QMap<qint64, int> places;
    QHash<qint64, int> sortOf;
    QHash<qint64, int> redrawOf;
    const QString time = LogTime();
    for (const TWinnerRow& w : Winners) {
        const TSQLiteTable current = OpenTable(
            QStringLiteral("select n.Title, p.Title, p.Sort from tb_Name n join tb_Prize p on p.id = n.PrizeID"
                           " where n.id = ? and p.id = ?"),
            kDbFile, {w.NameId, w.PrizeId});
        // Rechecked inside the transaction: the name must still hold this prize, or the whole mark
        // raises.
        if (current.RowCount() == 0)
            throw ERaffleError(QStringLiteral("“%1”已不是“%2”的中奖者，未做任何改动。").arg(w.Title, w.PrizeTitle));
        const QString title = current.Cell(0, 0);
        const QString prizeTitle = current.Cell(0, 1);
        sortOf[w.PrizeId] = current.Cell(0, 2).toInt();
        // Taken once per prize, so every absentee of one prize in this call carries the same
        // redraw number; absent entries are not stops, so they would not raise the count anyway.
        if (!redrawOf.contains(w.PrizeId))
            redrawOf[w.PrizeId] = NextRedrawNumber(w.PrizeId);

        // Frees the place: the name stops being a winner of any prize.
        Exec(QStringLiteral("update tb_Name set PrizeID = null where id = ?"), {w.NameId});
        TDrawLogEntry e;
        e.Time = time;
        e.Event = kLogAbsent;
        e.PrizeId = QString::number(w.PrizeId);
        e.Prize = prizeTitle;
        e.Redraw = QString::number(redrawOf.value(w.PrizeId));
        e.Winners = WinnersJson({title});
        e.WinnerCount = QStringLiteral("1");
        // The log entry's id links the tb_Absent row to it.
        const qint64 logId = AppendLogEntry(e);
        Exec(QStringLiteral("insert into tb_Absent(NameID, Title, PrizeID, PrizeTitle, Time, LogID)"
                            " values(?, ?, ?, ?, ?, ?)"),
             {w.NameId, title, w.PrizeId, prizeTitle, time, logId});
        ++places[w.PrizeId];
    }
    command.Commit();

    // One redraw request per prize, carrying the number of places freed. Requests are ordered by
    // prize Sort in the configured draw direction; equal sorts keep ascending id. Marking two
    // winners of prize 3 and one of prize 1 gives {3,2} and {1,1} in Sort order.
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
    // The left join keeps an absentee whose tb_Name row is gone, showing the title stored when
    // marked; an existing name shows its current title. Rows come in marking order.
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
    QList<TDrawLogEntry> out;
    // The whole log is held in memory, with chain hashes filled in for entries stored without
    // them.
    WithDb([&](TSQLiteDatabase& db) { ForEachEntry(db, [&](TDrawLogEntry& e) { out.append(std::move(e)); }); });
    return out;
}

QStringList DrawLogCsvColumns()
{
    // The order must match DrawLogFields. Header requires only the first seven, time through
    // winners.
    return {QStringLiteral("time"),       QStringLiteral("event"),
            QStringLiteral("prize"),      QStringLiteral("round"),
            QStringLiteral("candidates"), QStringLiteral("candidate_sha256"),
            QStringLiteral("winners"),    QStringLiteral("prize_id"),
            QStringLiteral("redraw"),     QStringLiteral("commitment"),
            QStringLiteral("participants_sha256"), QStringLiteral("prizes_sha256"),
            QStringLiteral("public_value"), QStringLiteral("seed"),
            QStringLiteral("version"),    QStringLiteral("winner_count"),
            QStringLiteral("order"),      QStringLiteral("no_repeat"),
            QStringLiteral("random_source"), QStringLiteral("detail"),
            QStringLiteral("prev_sha256"), QStringLiteral("entry_sha256")};
}

QStringList DrawLogFields(const TDrawLogEntry& e)
{
    // Same order as DrawLogCsvColumns; EntrySha256 hashes the first kHashedLogColumns of these.
    return {e.Time,         e.Event,       e.Prize,      e.Round,       e.Candidates,   e.CandidateSha256,
            e.Winners,      e.PrizeId,     e.Redraw,     e.Commitment,  e.ParticipantsSha256,
            e.PrizesSha256, e.PublicValue, e.Seed,       e.Version,     e.WinnerCount,  e.Order,
            e.NoRepeat,     e.RandomSource, e.Detail,    e.PrevSha256,  e.EntrySha256};
}

QString EntrySha256(const QString& PrevSha256, const QStringList& Fields)
{
    // The hashed text is the previous head, an LF, then the first kHashedLogColumns fields escaped
    // and joined by TAB. Fields.value gives an empty string past the end, so a shorter list hashes
    // as if padded with empty fields.
    QString text = PrevSha256 + u'\n';
    for (int c = 0; c < kHashedLogColumns; ++c) {
        if (c > 0)
            text += u'\t';
        text += EscapeField(Fields.value(c));
    }
    return QString::fromLatin1(QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Sha256).toHex());
}

QByteArray DrawLogCsvBytes(const QList<TDrawLogEntry>& Entries)
{
    // The header row comes first, then one record per entry.
    QList<QStringList> records{DrawLogCsvColumns()};
    for (const TDrawLogEntry& e : Entries)
        records << DrawLogFields(e);
    return CsvFileBytes(records);
}

QString WinnersJson(const QStringList& Winners)
{
    return QString::fromUtf8(QJsonDocument(QJsonArray::fromStringList(Winners)).toJson(QJsonDocument::Compact));
}

std::optional<QStringList> WinnersFromJson(const QString& Json)
{
    // Returns nullopt on a parse error, a non-array document, or any element that is not a string.
    // "[]" gives an empty list.
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(Json.toUtf8(), &error);
    if (error.error != QJsonParseError::NoError || !doc.isArray())
        return std::nullopt;
    QStringList names;
    for (const QJsonValue& v : doc.array()) {
        if (!v.isString())
            return std::nullopt;
        names << v.toString();
    }
    return names;
}

std::optional<QStringList> EntryWinners(const QString& Event, const QString& Winners, const QString& WinnerCount,
                                        const QSet<QString>& Known)
{
    // Without a WinnerCount, an absent entry's field is one title taken as is, and a stop's is
    // separator-joined text split against the known titles.
    if (!WinnerCount.isEmpty())
        return WinnersFromJson(Winners);
    if (Event == kLogAbsent)
        return QStringList{Winners};
    return SplitWinners(Winners, Known);
}

int ExportDrawLog(const QString& Path)
{
    // A row at a time: a log of a million entries is written without being
    // held in memory whole.
    int entries = 0;
    QString error;
    // Rows are streamed from the database straight into the file.
    const bool saved = WithDb([&](TSQLiteDatabase& db) {
        return SaveFileAtomically(
            Path,
            [&](QIODevice& file) {
                // Writes a UTF-8 byte order mark, then the header. Once a write falls short, ok
                // stays false and && skips every later write, while rows are still counted.
                bool ok = file.write(QByteArrayLiteral("\xEF\xBB\xBF") + CsvRecordText(DrawLogCsvColumns()).toUtf8()) > 0;
                ForEachEntry(db, [&](TDrawLogEntry& e) {
                    const QByteArray line = CsvRecordText(DrawLogFields(e)).toUtf8();
                    ok = ok && file.write(line) == line.size();
                    ++entries;
                });
                return ok;
            },
            &error);
    });
    // A failed save raises with the path and the reason SaveFileAtomically reported.
    if (!saved)
        throw EInOutError(QStringLiteral("无法写入文件 %1：%2").arg(Path, error));
    return entries;
}

bool AnyWinners()
{
    // True when at least one name holds a prize that still exists.
    return OpenTable(QStringLiteral("select 1 from tb_Name n join tb_Prize p on p.id = n.PrizeID limit 1")).RowCount()
        > 0;
}

TCsvReader::TCsvReader(QIODevice& Device)
    : FDevice(Device), FDecoder(std::make_unique<QStringDecoder>(QStringDecoder::Utf8))
{
}

TCsvReader::~TCsvReader() = default;

bool TCsvReader::Fill()
{
    if (FEnd)
        return false;
    // Reads up to 64 KiB at a time. An empty read marks the end for good, and later calls return
    // false at once.
    const QByteArray chunk = FDevice.read(qint64(1) << 16);
    if (chunk.isEmpty()) {
        FEnd = true;
        return false;
    }
    // The decoder keeps a character split between two chunks, and skips a
    // byte order mark at the start.
    FText = FText.mid(FAt) + FDecoder->decode(chunk);
    // The unread tail from FAt was kept ahead of the new text, so positions restart at 0.
    FAt = 0;
    return true;
}

bool TCsvReader::Next(QStringList& Row)
{
    // Parses one record. A quote opens a quoted field only as the field's first character, and ""
    // inside quotes is one quote. Outside quotes, CR, LF or CRLF ends the record; inside quotes
    // they are kept in the field.
    Row.clear();
    QString field;
    bool quoted = false, fieldStarted = false;
    // Refills at the end of the buffer, so a doubled quote or a CRLF split across two chunks is
    // still recognised.
    const auto peekIs = [this](QChar c) {
        if (FAt >= FText.size())
            Fill();
        return FAt < FText.size() && FText.at(FAt) == c;
    };
    for (;;) {
        if (FAt >= FText.size() && !Fill())
            break;
        const QChar c = FText.at(FAt++);
        if (quoted) {
            if (c != u'"') {
                field += c;
            } else if (peekIs(u'"')) {
                field += u'"';
                ++FAt;
            } else {
                quoted = false;
            }
            continue;
        }
        // A quote after other characters is literal: ab"c stays ab"c, and "a"b gives ab.
        if (c == u'"' && field.isEmpty()) {
            quoted = true;
            fieldStarted = true;
        } else if (c == u',') {
            Row << CsvUnguardedField(field);
            field.clear();
            fieldStarted = true;
        } else if (c == u'\r' || c == u'\n') {
            if (c == u'\r' && peekIs(u'\n'))
                ++FAt;
            // A line holding only "" still counts as a row with one empty field, as fieldStarted
            // is set; a truly blank line is skipped.
            if (fieldStarted || !field.isEmpty() || !Row.isEmpty()) {
                Row << CsvUnguardedField(field);
                return true;
            }
            fieldStarted = false; // a blank line is no row
        } else {
            field += c;
            fieldStarted = true;
        }
    }
    // Input ending inside quotes raises rather than returning a partial field.
    if (quoted)
        throw EConvertError(QStringLiteral("The CSV file ends inside a quoted field."));
    // The last record may end without a line break.
    if (fieldStarted || !field.isEmpty() || !Row.isEmpty()) {
        Row << CsvUnguardedField(field);
        return true;
    }
    return false;
}

QList<QStringList> ParseCsv(const QByteArray& Bytes)
{
    // QBuffer needs a non-const array, hence the copy; the whole file is parsed into rows before
    // returning.
    QByteArray copy = Bytes;
    QBuffer buffer(&copy);
    buffer.open(QIODevice::ReadOnly);
    TCsvReader reader(buffer);
    QList<QStringList> rows;
    QStringList row;
    while (reader.Next(row))
        rows << row;
    return rows;
}

QStringList SplitWinners(const QString& Joined, const QSet<QString>& Known)
{
    // Empty text yields no titles, not one empty title.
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
    // best[j] of -1 means the first j pieces cannot be split into known titles. With pieces A, B,
    // C where A and B-sep-C are known: best[1] is 1, best[2] stays -1, and best[3] is 2 from 1,
    // giving titles A and B-sep-C.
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
    // When no split into known titles exists, the plain pieces are returned.
    if (best[k] < 0)
        return plain;
    QStringList titles;
    // Walks back from the last piece through from[] and rebuilds the titles front to back.
    for (int j = k; j > 0; j = from[j])
        titles.prepend(plain.mid(from[j], j - from[j]).join(kWinnerSeparator));
    return titles;
}

// ------------------------------------------------------------------ check

struct TDrawLogCheck::TData {
    TLogCheck Check;
    // Mismatches by entry (0: none in particular), in the order found; an
    // absent entry's own is dropped when a later clear makes it void.
    QList<std::pair<int, QString>> Lines;
    // Mismatches from absent entries; a clear empties them, since it voids the winners they refer
    // to.
    QList<std::pair<int, QString>> AbsentLinesSinceClear;
    // Column name to index, from the trimmed header.
    QHash<QString, int> Col;
    // What the database holds now: the winners of existing prizes by
    // title, every title a log entry may name, the log's end.
    QHash<QString, QString> Stored; // title -> prize id
    QHash<QString, QString> PrizeTitleById, PrizeIdByTitle;
    QSet<QString> Known;
    QString DbHead;
    qint64 DbEntries = 0;
    bool DbChained = false;
    // Stops whose WinnerCount disagrees with their tb_DrawLogWinner rows, by entry position.
    QList<std::pair<qint64, QString>> DbCountLines; // entry number, line
    // What the log adds up to since its last clear.
    QHash<QString, QString> Expected; // title -> prize key
    QHash<QString, QString> PrizeNameOfKey;
    // The entry_sha256 of the last row read, compared with DbHead at the end.
    QString FileHead;
    bool FileChained = false;
    // Set when a required column is missing; Finish then reports only those columns.
    bool HeaderFailed = false;

    // Empty for an unknown column or a row too short to reach it.
    QString Field(const QStringList& Row, const QString& Name) const
    {
        const int c = Col.value(Name, -1);
        return c >= 0 && c < Row.size() ? Row.at(c) : QString();
    }
};

TDrawLogCheck::TDrawLogCheck() : D(std::make_unique<TData>())
{
    // The database is read once, here, so later changes do not affect this check.
    TDbCommand command;
    const TSQLiteTable prizes = OpenTable(QStringLiteral("select id, Title from tb_Prize"));
    for (int r = 0; r < prizes.RowCount(); ++r)
        D->PrizeTitleById.insert(prizes.Cell(r, 0), prizes.Cell(r, 1));
    for (auto it = D->PrizeTitleById.cbegin(); it != D->PrizeTitleById.cend(); ++it)
        D->PrizeIdByTitle.insert(it.value(), it.key());
    // Every name's title is known, but only names holding an existing prize go into Stored; the
    // left join leaves p.id empty for the others.
    command.Db().ForEachRow(QStringLiteral("select n.Title, p.id from tb_Name n left join tb_Prize p on p.id = n.PrizeID"),
                            {}, [&](const TSQLiteRow& row) {
                                const QString title = row.AsText(0);
                                D->Known.insert(title);
                                if (const QString prize = row.AsText(1); !prize.isEmpty())
                                    D->Stored.insert(title, prize);
                            });
    // Absentees' titles are known too, so old stop entries naming them still split correctly.
    command.Db().ForEachRow(QStringLiteral("select Title from tb_Absent"), {},
                            [&](const TSQLiteRow& row) { D->Known.insert(row.AsText(0)); });
    command.Db().ForEachRow(QStringLiteral("select count(*), count(EntrySha256) from tb_DrawLog"), {},
                            [&](const TSQLiteRow& row) {
                                D->DbEntries = row.AsInt64(0);
                                // count(EntrySha256) counts only non-null hashes, so the log is
                                // chained when any entry carries one.
                                D->DbChained = row.AsInt64(1) > 0;
                            });
    D->DbHead = HeadOn(command.Db());
    // A stop whose winners the database keeps otherwise than its entry says.
    command.Db().ForEachRow(
        QStringLiteral("select (select count(*) from tb_DrawLog x where x.id <= l.id), l.Prize, l.WinnerCount,"
                       " (select count(*) from tb_DrawLogWinner w where w.LogID = l.id)"
                       " from tb_DrawLog l where l.Event = 'stop' and l.WinnerCount is not null"
                       " and l.WinnerCount <> (select count(*) from tb_DrawLogWinner w where w.LogID = l.id)"),
        {}, [&](const TSQLiteRow& row) {
            D->DbCountLines.append(
                {row.AsInt64(0), QStringLiteral("Entry %1 (stop, %2): the log counts %3 winners, the database keeps %4.")
                                     .arg(row.AsInt64(0))
                                     .arg(row.AsText(1), row.AsText(2))
                                     .arg(row.AsInt64(3))});
        });
}

TDrawLogCheck::~TDrawLogCheck() = default;

bool TDrawLogCheck::Header(const QStringList& Columns)
{
    // Header names are trimmed; a duplicate name maps to its last column.
    for (int c = 0; c < Columns.size(); ++c)
        D->Col.insert(Columns.at(c).trimmed(), c);
    // Only the first seven columns, time through winners, are required.
    for (const QString& name : DrawLogCsvColumns().mid(0, 7)) {
        if (!D->Col.contains(name))
            D->Check.Mismatches << QStringLiteral("The log has no column \"%1\".").arg(name);
    }
    D->FileChained = D->Col.contains(QStringLiteral("entry_sha256"));
    D->HeaderFailed = !D->Check.Mismatches.isEmpty();
    return !D->HeaderFailed;
}

void TDrawLogCheck::Row(const QStringList& row)
{
    TData& d = *D;
    // Entries are counted from 1, unknown events included, to match the database's positions.
    const int r = ++d.Check.Entries;
    const QString where = QStringLiteral("Entry %1").arg(r);
    const QString event = d.Field(row, QStringLiteral("event"));
    static const QSet<QString> events = {kLogStop,    kLogAbsent, kLogClear, QStringLiteral("commit"),
                                         QStringLiteral("public"), QStringLiteral("withdraw"),
                                         QStringLiteral("reveal")};
    // Updated before any check, so after the last row it holds the file's final entry_sha256.
    d.FileHead = d.Field(row, QStringLiteral("entry_sha256"));
    if (!events.contains(event)) {
        d.Lines.append({r, QStringLiteral("%1: unknown event \"%2\".").arg(where, event)});
        return;
    }
    // A clear starts the count over: expected winners, pending absent mismatches and the stop
    // count.
    if (event == kLogClear) {
        d.Expected.clear();
        d.AbsentLinesSinceClear.clear();
        d.Check.StopsSinceClear = 0;
        return;
    }
    // Commitment events (commit, public, withdraw, reveal) are accepted but not checked here.
    if (event != kLogStop && event != kLogAbsent)
        return;
    const QString prize = d.Field(row, QStringLiteral("prize"));
    QString prizeId = d.Field(row, QStringLiteral("prize_id"));
    // An entry without a prize_id is matched to today's prize of that title. An unknown title keys
    // as "?" plus the title, so entries for the same unknown prize still match each other.
    if (prizeId.isEmpty())
        prizeId = d.PrizeIdByTitle.value(prize);
    const QString key = prizeId.isEmpty() ? QStringLiteral("?") + prize : prizeId;
    d.PrizeNameOfKey.insert(key, prize);
    const QString winnersText = d.Field(row, QStringLiteral("winners"));
    const std::optional<QStringList> named =
        EntryWinners(event, winnersText, d.Field(row, QStringLiteral("winner_count")), d.Known);
    if (!named) {
        d.Lines.append({r, QStringLiteral("%1 (%2, %3): the winners \"%4\" are not a JSON array of names.")
                               .arg(where, event, prize, winnersText)});
        return;
    }
    const QStringList& winners = *named;
    if (event == kLogStop) {
        const QString candidates = d.Field(row, QStringLiteral("candidates"));
        const QString round = d.Field(row, QStringLiteral("round"));
        if (!IsWholeNumber(round))
            d.Lines.append({r, QStringLiteral("%1 (stop, %2): the round \"%3\" is not a whole number.").arg(where, prize, round)});
        if (!IsWholeNumber(candidates))
            d.Lines.append({r, QStringLiteral("%1 (stop, %2): the candidate count \"%3\" is not a whole number.")
                                   .arg(where, prize, candidates)});
        else if (candidates.toLongLong() < winners.size())
            d.Lines.append({r, QStringLiteral("%1 (stop, %2): %3 winners from %4 candidates.")
                                   .arg(where, prize)
                                   .arg(winners.size())
                                   .arg(candidates)});
        if (!IsSha256Hex(d.Field(row, QStringLiteral("candidate_sha256"))))
            d.Lines.append({r, QStringLiteral("%1 (stop, %2): the candidate hash \"%3\" is not a SHA-256 in "
                                              "lower-case hex.")
                                   .arg(where, prize, d.Field(row, QStringLiteral("candidate_sha256")))});
        if (winners.isEmpty())
            d.Lines.append({r, QStringLiteral("%1 (stop, %2): no winners.").arg(where, prize)});
        ++d.Check.StopsSinceClear;
        for (const QString& w : winners)
            d.Expected.insert(w, key); // a participant holds one prize: the latest
        return;
    }
    // An absent entry removes its title only when the log's latest stop gave it this same prize;
    // otherwise the mismatch waits, and a later clear drops it.
    const QString title = winners.value(0);
    if (d.Expected.value(title) == key)
        d.Expected.remove(title);
    else
        d.AbsentLinesSinceClear.append(
            {r, QStringLiteral("%1 (absent, %2): \"%3\" is not a winner of this prize in the log.").arg(where, prize, title)});
}

TLogCheck TDrawLogCheck::Finish()
{
    TData& d = *D;
    // With a failed header, only the missing-column messages are returned.
    if (d.HeaderFailed)
        return d.Check;
    d.Lines << d.AbsentLinesSinceClear;
    // The stable sort by entry number puts absent lines among the row lines in file order.
    std::stable_sort(d.Lines.begin(), d.Lines.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    for (const auto& line : std::as_const(d.Lines))
        d.Check.Mismatches << line.second;
    d.Check.Winners = int(d.Expected.size());

    auto prizeName = [&](const QString& key) {
        const QString name = d.PrizeNameOfKey.value(key);
        return name.isEmpty() ? d.PrizeTitleById.value(key) : name;
    };
    // The union of titles in the log and in the database, sorted by code point so the messages
    // come in a fixed order.
    QStringList titles = d.Expected.keys();
    for (auto it = d.Stored.cbegin(); it != d.Stored.cend(); ++it)
        if (!d.Expected.contains(it.key()))
            titles << it.key();
    titles = SortedByCodePoint(titles);
    for (const QString& title : std::as_const(titles)) {
        const bool inLog = d.Expected.contains(title), inDb = d.Stored.contains(title);
        // A key of "?" plus a title never equals a stored prize id, so such winners are reported
        // as a differing prize.
        if (inLog && !inDb)
            d.Check.Mismatches << QStringLiteral("\"%1\" won %2 in the log, but the database has no such winner.")
                                      .arg(title, prizeName(d.Expected.value(title)));
        else if (!inLog && inDb)
            d.Check.Mismatches << QStringLiteral("\"%1\" is stored as a winner of %2, but no stop in the log recorded it.")
                                      .arg(title, d.PrizeTitleById.value(d.Stored.value(title)));
        else if (d.Expected.value(title) != d.Stored.value(title))
            d.Check.Mismatches << QStringLiteral("\"%1\" won %2 in the log, but the database has %3.")
                                      .arg(title, prizeName(d.Expected.value(title)),
                                           d.PrizeTitleById.value(d.Stored.value(title)));
    }
    // The file must be the database's whole log: a log cut short, or one the
    // database has gone on past, ends elsewhere.
    if (d.FileChained) {
        // A chained file must match both the database's entry count and its head. An empty file is
        // shown ending at kChainStart.
        if (d.Check.Entries != d.DbEntries || d.FileHead != d.DbHead)
            d.Check.Mismatches << QStringLiteral("The file's log ends at %1 after %2 entries, the database's at %3 "
                                                 "after %4 entries.")
                                      .arg(d.Check.Entries ? d.FileHead : kChainStart)
                                      .arg(d.Check.Entries)
                                      .arg(d.DbHead)
                                      .arg(d.DbEntries);
    } else if (d.DbChained) {
        // Only an unchained file checked against a chained database gets this message; when both
        // are unchained, nothing is compared.
        d.Check.Mismatches << QStringLiteral("The file has no hash chain, but the database's log has one: export the "
                                             "log again and check that file.");
    }
    // Winner-count mismatches from the database come last, after the file's own.
    for (const auto& line : std::as_const(d.DbCountLines))
        d.Check.Mismatches << line.second;
    return d.Check;
}

TLogCheck CheckDrawLog(const QByteArray& CsvBytes)
{
    // The whole file is parsed before checking; with no rows at all, there is not even a header.
    const QList<QStringList> rows = ParseCsv(CsvBytes);
    if (rows.isEmpty()) {
        TLogCheck check;
        check.Mismatches << QStringLiteral("The log is empty: no header row.");
        return check;
    }
    TDrawLogCheck check;
    // Finish after a failed header returns just the missing-column messages.
    if (!check.Header(rows.constFirst()))
        return check.Finish();
    for (qsizetype r = 1; r < rows.size(); ++r)
        check.Row(rows.at(r));
    return check.Finish();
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
    // When the update fails, its result is returned before any log entry is written, and Commit is
    // never reached.
    if (!cleared)
        return cleared;
    // A raise from the log entry or from the commit becomes a failed result instead of
    // propagating.
    try {
        AppendClearEntry(Command);
        command.Commit();
    } catch (const std::exception& e) {
        return TSqlResult::Failed(e);
    }
    return TSqlResult();
}
