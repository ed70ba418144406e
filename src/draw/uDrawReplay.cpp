/*
 * Reads the participant and prize CSV files, writes the prize plan out, and checks a draw log
 * entry by entry: the hash chain, each commitment and its reveal, and for version 2 draws a full
 * replay of every round once the seed is known. A TLogVerifier takes Header, then one Row per
 * entry, then Finish; TData dispatches each entry by event, keeps the log-wide TState since the
 * last clear, and buffers a version 2 draw's rows with a snapshot of that state at its commit. On
 * reveal or withdrawal, TDrawReplay walks those rows through TPlan::Next, Candidates and Refill.
 * TRedrawJob reuses the same replay on the database log to work out an engine redraw's winners.
 */
#include "uDrawReplay.h"
#include "uDbHelper.h"
#include "uDrawCommitment.h"
#include "uDrawLog.h"
#include "uErrors.h"
#include "uFileUtil.h"
#include "uTextUtil.h"
#include "uVerifiableDraw.h"

#include <QCryptographicHash>
#include <QFile>
#include <QStringDecoder>
#include <algorithm>
#include <functional>
#include <limits>

namespace {

// A prize id that is no number.
constexpr qint64 kNoNumber = std::numeric_limits<qint64>::min();

// A whole number in ASCII digits (a minus sign allowed), as the verifiers
// read the log's and the prize file's numbers.
std::optional<qint64> Number(const QString& Text)
{
    // A single leading minus is skipped for the digit check; a plus sign or spaces make the text
    // fail.
    const qsizetype from = Text.startsWith(u'-') ? 1 : 0;
    // Rejects empty text and a lone "-"; capping at 18 digits keeps toLongLong from overflowing,
    // since 18 nines is below the qint64 maximum.
    if (Text.size() == from || Text.size() - from > 18)
        return std::nullopt;
    for (qsizetype i = from; i < Text.size(); ++i)
        if (Text.at(i) < u'0' || Text.at(i) > u'9')
            return std::nullopt;
    // Leading zeros are accepted, so "007" gives 7.
    return Text.toLongLong();
}

// Returns Otherwise whenever Number rejects the text, including empty text.
qint64 NumberOr(const QString& Text, qint64 Otherwise)
{
    return Number(Text).value_or(Otherwise);
}

bool IsHex64(const QString& Text)
{
    // Only exactly 64 lowercase hex digits pass; uppercase digits fail.
    if (Text.size() != 64)
        return false;
    return std::all_of(Text.cbegin(), Text.cend(),
                       [](QChar c) { return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f'); });
}

QString StopsText(int Count)
{
    // 1 gives "1 stop", 0 gives "0 stops", 3 gives "3 stops".
    return Count == 1 ? QStringLiteral("1 stop") : QStringLiteral("%1 stops").arg(Count);
}

// Used to print winner lists in problem messages, joined with the same separator the log uses.
QString Joined(const QStringList& Names) { return Names.join(kWinnerSeparator); }

// ------------------------------------------------------------------ the participants

// Every participant once, in code-point order, with the UTF-8 each is hashed
// in and where each stands: a round's candidates are worked out by marking
// the few who are not, not by looking up all 100,000 who are.
struct TPeople {
    // Duplicates and file order are kept here, because the fingerprint is computed over the list
    // exactly as given.
    QStringList All; // every title, as the fingerprint takes them
    // The distinct titles, in the order SortCandidates gives them; candidate hashes and the
    // exclusion flags follow this order.
    QStringList Sorted;
    // Kept parallel to Sorted, so each round's hash reuses the encoded bytes instead of converting
    // every title again.
    std::vector<QByteArray> Utf8;
    // Maps each distinct title to its index in Sorted.
    QHash<QString, qsizetype> IndexOf;

    // The first pass uses IndexOf only to drop duplicates, with 0 as a placeholder. The second
    // pass overwrites each entry with the real index.
    explicit TPeople(const QStringList& Titles) : All(Titles)
    {
        IndexOf.reserve(Titles.size());
        QStringList distinct;
        for (const QString& t : Titles)
            if (!IndexOf.contains(t)) {
                IndexOf.insert(t, 0);
                distinct << t;
            }
        Sorted = SortCandidates(distinct).Sorted;
        Utf8.reserve(size_t(Sorted.size()));
        for (qsizetype i = 0; i < Sorted.size(); ++i) {
            Utf8.push_back(Sorted.at(i).toUtf8());
            IndexOf[Sorted.at(i)] = i;
        }
    }
};

// ------------------------------------------------------------------ what the log adds up to

// Where an absent winner's place is refilled from: the order of the round the
// winner was drawn in, and the winners that round recorded. Only rounds of
// the draw being replayed have one.
struct TSourceOrder {
    // The candidate order of that round, keyed by the seed; Refill walks it from the start.
    TDrawOrder Order;
    // The names that round itself named as winners. Refill skips them, so a refilled place never
    // goes back to one of them.
    QStringList Drawn;
};
using TSource = std::shared_ptr<TSourceOrder>;

// Since the last clear: who holds which prize, who is absent, each prize's
// absentee places (with where each absentee was drawn from) and its redraw stops.
struct TState {
    // Title to prize id. A later stop replaces an earlier entry, so each title holds at most one
    // prize.
    QHash<QString, qint64> Holders;
    QSet<QString> Absent;
    // One entry per absentee, per prize, in the order the absences were marked. A null entry means
    // the absentee's round has no order in this replay.
    QHash<qint64, QList<TSource>> AbsentPlaces;
    // RedrawStops counts redraw stops per prize and numbers the next redraw. RedrawWinners counts
    // the places refilled so far, which is also the index of the next absentee place to refill.
    QHash<qint64, int> RedrawStops, RedrawWinners;

    // Counts holders per prize; for example, Holders {a:1, b:1, c:2} gives {1:2, 2:1}.
    QHash<qint64, int> Held() const
    {
        QHash<qint64, int> counts;
        for (auto it = Holders.cbegin(); it != Holders.cend(); ++it)
            ++counts[it.value()];
        return counts;
    }
    // Removing the title from Holders lowers its prize's held count, and the appended entry opens
    // one place for a redraw.
    void MarkAbsent(const QString& Title, qint64 PrizeId, TSource Source = {})
    {
        Absent.insert(Title);
        Holders.remove(Title);
        AbsentPlaces[PrizeId].append(std::move(Source));
    }
    // Only a stop with a positive redraw number counts toward the redraw tallies; winners of every
    // stop become holders.
    void RecordStop(qint64 PrizeId, qint64 Redraw, const QStringList& Winners)
    {
        if (Redraw > 0) {
            ++RedrawStops[PrizeId];
            RedrawWinners[PrizeId] += int(Winners.size());
        }
        for (const QString& t : Winners)
            Holders.insert(t, PrizeId);
    }
};

// ------------------------------------------------------------------ the prize plan

struct TPlanRound {
    qint64 PrizeId = 0, Round = 0, Redraw = 0;
    int Places = 0;
    // Places is left out on purpose, so a round read from the log (with Places 0) compares equal
    // to the plan's round.
    bool operator==(const TPlanRound& o) const { return PrizeId == o.PrizeId && Round == o.Round && Redraw == o.Redraw; }
};

class TPlan {
public:
    // Stops at the first line whose id, count, per-round size or sort key is not a whole number,
    // and reports it in Broken. Callers use the plan only when Broken is empty.
    explicit TPlan(const QList<TPrizeLine>& Prizes)
    {
        for (const TPrizeLine& p : Prizes) {
            const auto id = Number(p.Id), places = Number(p.AllNum), per = Number(p.PerNum), sort = Number(p.Sort);
            // A per-round size below 1 is refused because Next divides the held count by it.
            if (!id || !places || !per || !sort || *per < 1) {
                Broken = QStringLiteral("prize %1: id, places, per_round and sort must be whole numbers, per_round "
                                        "at least 1")
                             .arg(p.Id);
                return;
            }
            FPrizes.append({*id, *places, *per, *sort});
        }
    }
    // Empty when every prize line parsed.
    QString Broken;

    bool Has(qint64 PrizeId) const
    {
        return std::any_of(FPrizes.cbegin(), FPrizes.cend(), [&](const TPrize& p) { return p.Id == PrizeId; });
    }

    // Gives the round the plan expects next from the state, or nullopt once every prize is full.
    // Any Order other than "desc" sorts ascending, with ties broken by id. Redraws of open
    // absentee places come before any regular round.
    std::optional<TPlanRound> Next(const TState& State, const QString& Order) const
    {
        QList<TPrize> ordered = FPrizes;
        const bool desc = Order == u"desc";
        std::sort(ordered.begin(), ordered.end(), [desc](const TPrize& a, const TPrize& b) {
            if (a.Sort != b.Sort)
                return desc ? a.Sort > b.Sort : a.Sort < b.Sort;
            return a.Id < b.Id;
        });
        const QHash<qint64, int> held = State.Held();
        for (const TPrize& p : std::as_const(ordered)) {
            // Absentee places not yet refilled. For example, 2 absences and 1 redraw winner leave
            // 1 open place.
            const qint64 open = State.AbsentPlaces.value(p.Id).size() - State.RedrawWinners.value(p.Id);
            // Example: 5 places, 3 held, 2 open places and no redraw so far gives redraw 1 with
            // min(2, 5-3) = 2 places.
            if (p.Places > held.value(p.Id) && open > 0)
                return TPlanRound{p.Id, 0, State.RedrawStops.value(p.Id) + 1,
                                  int(std::min<qint64>(open, p.Places - held.value(p.Id)))};
        }
        // Example: 10 places, 3 per round, 6 held gives round 6/3+1 = 3 with min(3, 4) = 3 places;
        // with 9 held it gives round 4 with 1 place.
        for (const TPrize& p : std::as_const(ordered))
            if (p.Places > held.value(p.Id))
                return TPlanRound{p.Id, held.value(p.Id) / p.PerRound + 1, 0,
                                  int(std::min<qint64>(p.PerRound, p.Places - held.value(p.Id)))};
        return std::nullopt;
    }

private:
    struct TPrize {
        qint64 Id, Places, PerRound, Sort;
    };
    QList<TPrize> FPrizes;
};

// ------------------------------------------------------------------ replaying one draw of version 2

// A row of the draw being replayed, with the winners it names.
struct TDrawRow {
    // The entry's number in the whole log, used only in messages.
    int Entry = 0;
    TLogRow Row;
    QStringList Winners;
};

class TDrawReplay {
public:
    // People is held by reference and must outlive the replay. A null Plan skips the plan checks,
    // and an empty Seed skips recomputing the winners.
    TDrawReplay(const TPeople& People, const TPlan* Plan, TState State, QByteArray Seed, QString Public,
                QString Order, bool NoRepeat)
        : FPeople(People), FPlan(Plan), FState(std::move(State)), FSeed(std::move(Seed)),
          FPublic(std::move(Public)), FOrder(std::move(Order)), FNoRepeat(NoRepeat)
    {
    }

    const TState& State() const { return FState; }

    // The round's candidates as the state has them: everyone not absent and,
    // with the no-repeat option, not holding a prize (of the plan, when there
    // is one: deleting a prize frees its winners). FExcluded marks the others.
    QStringList Candidates(QString& Hash)
    {
        // Rebuilt on every call, so IsCandidate always answers for the latest round. Titles that
        // are not among the participants are ignored.
        FExcluded.assign(size_t(FPeople.Sorted.size()), 0);
        const auto exclude = [this](const QString& Title) {
            const auto at = FPeople.IndexOf.constFind(Title);
            if (at != FPeople.IndexOf.cend())
                FExcluded[size_t(at.value())] = 1;
        };
        for (const QString& t : FState.Absent)
            exclude(t);
        // With no-repeat, holders are excluded; when a plan is given, only holders of prizes still
        // in the plan are.
        if (FNoRepeat)
            for (auto it = FState.Holders.cbegin(); it != FState.Holders.cend(); ++it)
                if (!FPlan || FPlan->Has(it.value()))
                    exclude(it.key());
        QStringList out;
        out.reserve(FPeople.Sorted.size());
        // The hash is SHA-256 of the candidates' UTF-8 in Sorted order, joined by newlines with
        // none at the end. Candidates a and b hash "a\nb"; no candidates hashes empty input.
        QCryptographicHash hash(QCryptographicHash::Sha256);
        for (qsizetype i = 0; i < FPeople.Sorted.size(); ++i) {
            if (FExcluded[size_t(i)])
                continue;
            if (!out.isEmpty())
                hash.addData(QByteArrayView("\n", 1));
            hash.addData(FPeople.Utf8[size_t(i)]);
            out.append(FPeople.Sorted.at(i));
        }
        Hash = QString::fromLatin1(hash.result().toHex());
        return out;
    }

    // A candidate of the round whose candidates were worked out last.
    bool IsCandidate(const QString& Title) const
    {
        const auto at = FPeople.IndexOf.constFind(Title);
        // A title outside the participants is never a candidate.
        return at != FPeople.IndexOf.cend() && !FExcluded[size_t(at.value())];
    }

    void Apply(const TDrawRow& R, QStringList& Problems)
    {
        const TLogRow& e = R.Row;
        const QString event = e.value(QStringLiteral("event"));
        // A clear also drops the sources, so no later redraw can refill from a round drawn before
        // it.
        if (event == u"clear") {
            FState = TState();
            FSource.clear();
            return;
        }
        const qint64 prizeId = NumberOr(e.value(QStringLiteral("prize_id")), kNoNumber);
        if (event == u"absent") {
            const QString title = R.Winners.value(0);
            // take returns a null source when the absentee was not drawn in this replay, and
            // removes the mapping so the title carries no stale source.
            FState.MarkAbsent(title, prizeId, FSource.take(title));
            return;
        }
        const auto roundNo = Number(e.value(QStringLiteral("round")));
        const auto redrawNo = Number(e.value(QStringLiteral("redraw")));
        const QString name = QStringLiteral("Entry %1 (%2 round %3, redraw %4)")
                                 .arg(R.Entry)
                                 .arg(e.value(QStringLiteral("prize")), e.value(QStringLiteral("round")),
                                      e.value(QStringLiteral("redraw")));
        // Computed before this row changes the state, so it is the round the plan expects at this
        // point.
        const std::optional<TPlanRound> expected = FPlan ? FPlan->Next(FState, FOrder) : std::nullopt;
        const bool asPlanned = expected && roundNo && redrawNo
            && *expected == TPlanRound{prizeId, *roundNo, *redrawNo, 0};
        if (FPlan && !expected)
            Problems << QStringLiteral("%1: the prize plan has no place left to draw").arg(name);
        else if (FPlan && !asPlanned)
            Problems << QStringLiteral("%1: the prize plan gives prize %2 round %3, redraw %4 here")
                            .arg(name)
                            .arg(expected->PrizeId)
                            .arg(expected->Round)
                            .arg(expected->Redraw);
        QString hash;
        const QStringList candidates = Candidates(hash);
        // The count is compared only when the hash matched; otherwise the hash problem already
        // covers it.
        const bool matched = hash == e.value(QStringLiteral("candidate_sha256"));
        if (!matched)
            Problems << QStringLiteral("%1: the candidates are not the committed participants less absentees and "
                                       "earlier winners (candidate hash %2)")
                            .arg(name, e.value(QStringLiteral("candidate_sha256")));
        else if (e.value(QStringLiteral("candidates")) != QString::number(candidates.size()))
            Problems << QStringLiteral("%1: %2 candidates in the log, %3 reconstructed")
                            .arg(name, e.value(QStringLiteral("candidates")))
                            .arg(candidates.size());
        // Without a plan match, the logged winner count is taken as given. A planned regular round
        // expects min(places, candidates): 3 places with 2 candidates gives 2.
        qsizetype k = R.Winners.size();
        if (asPlanned) {
            k = *redrawNo ? expected->Places : std::min<qsizetype>(expected->Places, candidates.size());
            // A redraw may name fewer winners than places, because Refill stops when no eligible
            // name is left.
            if (R.Winners.size() != k && !(*redrawNo && R.Winners.size() < k))
                Problems << QStringLiteral("%1: %2 winners in the log, the prize plan gives %3")
                                .arg(name)
                                .arg(R.Winners.size())
                                .arg(k);
        }
        // Winners are recomputed only when the seed checked out, the candidates matched the log
        // and the round numbers parse.
        if (!FSeed.isEmpty() && matched && roundNo && redrawNo) {
            // Each round's order is keyed by the seed, the public value, prize, round, redraw and
            // candidate hash, so every round shuffles differently.
            auto own = std::make_shared<TSourceOrder>(
                TSourceOrder{TDrawOrder(RoundKey(FSeed, FPublic, prizeId, *roundNo, *redrawNo, hash), candidates), {}});
            QStringList drawn;
            if (*redrawNo == 0) {
                // Takes the first k names of the order, or fewer if the order is shorter.
                for (qsizetype j = 0; j < std::min(k, own->Order.Size()); ++j)
                    drawn << own->Order.At(j);
                own->Drawn = drawn;
                // Pointing each winner at this order lets a later absence of that winner refill
                // from the same order.
                for (const QString& t : std::as_const(drawn))
                    FSource.insert(t, own);
            } else {
                drawn = Refill(prizeId, int(k), own);
            }
            // The comparison is by position, so the same names in a different order also count as
            // a mismatch.
            if (drawn != R.Winners)
                Problems << QStringLiteral("%1: winners %2 in the log, the algorithm gives %3")
                                .arg(name, Joined(R.Winners), Joined(drawn));
        }
        // The logged winners update the state even after a mismatch, so each later round is
        // checked against what the log recorded.
        FState.RecordStop(prizeId, redrawNo.value_or(0), R.Winners);
    }

    // A redraw round's winners: each open place of the prize, in the order
    // its absentee was marked, takes the first in the order of the round the
    // absentee was drawn in (this round's own order when that round was not
    // drawn under this commitment) who is a candidate of this round, does not
    // hold this prize, was not taken for an earlier place of this round and is
    // not one of the winners that round drew.
    QStringList Refill(qint64 PrizeId, int Places, const TSource& Own)
    {
        // Skips the absentee places already refilled and takes the next Places of them. For
        // example, places [s1, s2, s3] with 1 refilled and Places 2 gives s2 and s3. A negative
        // count is clamped to zero.
        const QList<TSource> places =
            FState.AbsentPlaces.value(PrizeId).mid(FState.RedrawWinners.value(PrizeId), qMax(0, Places));
        QStringList taken;
        for (const TSource& place : places) {
            // This round's own order: its drawn winners are the ones taken so far.
            const TSource& from = place ? place : Own;
            QString chosen;
            for (qsizetype j = 0; j < from->Order.Size(); ++j) {
                const QString& t = from->Order.At(j);
                // kNoNumber as the default keeps a title holding no prize from ever matching
                // PrizeId.
                if (IsCandidate(t) && FState.Holders.value(t, kNoNumber) != PrizeId && !taken.contains(t)
                    && !from->Drawn.contains(t)) {
                    chosen = t;
                    break;
                }
            }
            // Once an order has no eligible name left, the remaining places stay open and fewer
            // winners are returned.
            if (chosen.isNull())
                break;
            taken << chosen;
            // Remembers the order each new winner came from, so if that winner is later absent,
            // the place is refilled from the same order.
            FSource.insert(chosen, from);
        }
        // This round's own order counts every winner it took as drawn.
        Own->Drawn = taken;
        return taken;
    }

private:
    const TPeople& FPeople;
    const TPlan* FPlan;
    TState FState;
    QByteArray FSeed;
    QString FPublic;
    QString FOrder;
    bool FNoRepeat;
    // Title to the order that title was drawn from in this replay; it is filled by Apply and
    // Refill and emptied on clear.
    QHash<QString, TSource> FSource;
    // One flag per index of Sorted, set by the latest Candidates call.
    std::vector<char> FExcluded;
};

// The columns every log header must hold; Header rejects a log that lacks any of them.
const QStringList kLogColumns = {
    QStringLiteral("time"),       QStringLiteral("event"),  QStringLiteral("prize"),
    QStringLiteral("round"),      QStringLiteral("candidates"), QStringLiteral("candidate_sha256"),
    QStringLiteral("winners"),    QStringLiteral("prize_id"), QStringLiteral("redraw"),
    QStringLiteral("commitment"), QStringLiteral("participants_sha256"), QStringLiteral("prizes_sha256"),
    QStringLiteral("public_value"), QStringLiteral("seed"),
};

// The list follows the set's iteration order.
QStringList ToList(const QSet<QString>& Set) { return QStringList(Set.begin(), Set.end()); }

} // namespace

// ------------------------------------------------------------------ files

QList<TLogRow> LogRowsOf(const QByteArray& CsvBytes)
{
    // The first row is the header. Each later row maps every trimmed header name to its cell:
    // missing cells become empty and extra cells are dropped. No rows at all gives an empty list.
    const QList<QStringList> rows = ParseCsv(CsvBytes);
    QList<TLogRow> out;
    if (rows.isEmpty())
        return out;
    const QStringList& header = rows.constFirst();
    for (qsizetype r = 1; r < rows.size(); ++r) {
        TLogRow row;
        for (qsizetype c = 0; c < header.size(); ++c)
            row.insert(header.at(c).trimmed(), c < rows.at(r).size() ? rows.at(r).at(c) : QString());
        out << row;
    }
    return out;
}

namespace {

// Throws EInOutError when the file cannot be opened, is not valid UTF-8, or holds no rows.
QList<QStringList> ReadUtf8Csv(const QString& Path, const QString& What)
{
    QFile file(Path);
    if (!file.open(QIODevice::ReadOnly))
        throw EInOutError(QStringLiteral("Cannot read the %1 %2: %3").arg(What, Path, file.errorString()));
    const QByteArray bytes = file.readAll();
    QStringDecoder utf8(QStringDecoder::Utf8);
    // The decoded text is not used; the decode is done only to check the bytes, and the CSV is
    // parsed from the bytes.
    const QString text = utf8.decode(bytes); // hasError is known once decoded
    Q_UNUSED(text);
    if (utf8.hasError())
        throw EInOutError(QStringLiteral("The %1 %2 is not UTF-8 text.").arg(What, Path));
    const QList<QStringList> rows = ParseCsv(bytes);
    if (rows.isEmpty())
        throw EInOutError(QStringLiteral("The %1 %2 is empty.").arg(What, Path));
    return rows;
}

} // namespace

TParticipantFile ReadParticipantFile(const QString& Path)
{
    const QList<QStringList> rows = ReadUtf8Csv(Path, QStringLiteral("participant file"));
    const QStringList& header = rows.constFirst();
    // A one-column file whose header is not the title column is still read, taking that column as
    // the titles; its first row is still skipped as a header.
    qsizetype titleAt = header.indexOf(kParticipantTitleColumn);
    if (titleAt < 0 && header.size() == 1)
        titleAt = 0;
    if (titleAt < 0)
        throw EInOutError(QStringLiteral("The participant file %1 has no column %2.").arg(Path, kParticipantTitleColumn));
    // The prize column is optional. PrizeOf is engaged only when it exists, so Finish compares
    // prizes only then.
    const qsizetype prizeAt = header.indexOf(kParticipantPrizeColumn);

    TParticipantFile participants;
    if (prizeAt >= 0)
        participants.PrizeOf.emplace();
    for (qsizetype r = 1; r < rows.size(); ++r) {
        const QStringList& row = rows.at(r);
        // A blank line (one empty field) is no participant.
        if (row.size() == 1 && row.constFirst().isEmpty())
            continue;
        // A row too short to reach the title column is skipped.
        if (titleAt >= row.size())
            continue;
        participants.Titles << row.at(titleAt);
        // Titles keeps duplicates, but for a repeated title the later row's prize replaces the
        // earlier one.
        if (prizeAt >= 0 && prizeAt < row.size())
            participants.PrizeOf->insert(row.at(titleAt), row.at(prizeAt));
    }
    return participants;
}

QList<TPrizeLine> ReadPrizeFile(const QString& Path)
{
    const QList<QStringList> rows = ReadUtf8Csv(Path, QStringLiteral("prize file"));
    QList<qsizetype> at;
    // Each required column must exist. at keeps their indexes in PrizeFileColumns order, which is
    // the order the TPrizeLine fields are filled in.
    for (const QString& column : PrizeFileColumns()) {
        at << rows.constFirst().indexOf(column);
        if (at.constLast() < 0)
            throw EInOutError(QStringLiteral("The prize file %1 has no column %2.").arg(Path, column));
    }
    QList<TPrizeLine> prizes;
    for (qsizetype r = 1; r < rows.size(); ++r) {
        const QStringList& row = rows.at(r);
        if (row.size() == 1 && row.constFirst().isEmpty())
            continue;
        // A cell missing from a short row reads as empty, which TPlan later rejects as not a
        // number.
        const auto cell = [&](int i) { return row.value(at.at(i)); };
        prizes << TPrizeLine{cell(0), cell(1), cell(2), cell(3), cell(4), cell(5)};
    }
    return prizes;
}

int ExportPrizePlan(const QString& Path)
{
    QList<TPrizeLine> prizes;
    {
        TDbCommand command;
        prizes = PrizesInDrawOrder(QStringLiteral("asc"));
    }
    QList<QStringList> records{PrizeFileColumns()};
    for (const TPrizeLine& p : std::as_const(prizes))
        records << PrizeRecord(p);
    QString error;
    // Throws EInOutError when the save fails; otherwise returns the number of prize lines written.
    if (!SaveFileAtomically(Path, CsvFileBytes(records), &error))
        throw EInOutError(QStringLiteral("无法写入文件 %1：%2").arg(Path, error));
    return int(prizes.size());
}

// ------------------------------------------------------------------ the check

struct TLogVerifier::TData {
    // A draw: from its commit entry to its reveal or withdrawal.
    struct TDraw {
        // Set from the commit entry's version column; a commit of unknown version opens no draw.
        int Version = 2;
        QString Commitment;
        TLogRow Commit;
        // Stops seen under this commitment; Buffer counts them for version 2 and V1Stop for
        // version 1.
        int Stops = 0;
        QList<TDrawRow> Rows; // version 2: what happened under it, replayed once its seed is known
        // Snapshot taken at the commit, from which Replay starts.
        TState State;         // version 2: what the log added up to at the commitment
        // Version 1 takes it from the commit entry; version 2 sets it on the public entry, and its
        // absence at a stop is reported.
        std::optional<QString> Public;
        // Version 1: the rounds waiting for the seed, and the option they were drawn with.
        struct TV1Round {
            QString Name;
            TLogRow Row;
            QStringList Candidates, Winners;
        };
        QList<TV1Round> V1Rounds;
        QString V1Option;
    };

    // May be null. People and EveryoneSet are filled only when participants were given, and the
    // per-round checks need them.
    const TParticipantFile* Participants;
    std::optional<TPeople> People;
    // PlanRecords and Plan are set only when a prize file was given; Plan may still be Broken.
    std::optional<QList<TPrizeLine>> PlanRecords;
    std::optional<TPlan> Plan;
    TLogVerdict Verdict;
    QStringList Header;
    // True only when the header holds every hash-chain column.
    bool Chained = false;
    // The entry_sha256 of the last entry read, which the next entry's prev_sha256 must equal.
    QString Prev = kChainStart;
    int Count = 0;
    TState State;
    // Holds the prize's title as the log names it, for comparison with the participant file at the
    // end.
    QHash<QString, QString> HoldersByTitle; // participant -> prize title
    std::optional<TDraw> Draw;
    // Used only to rebuild version 1 candidate lists; both are emptied by a clear.
    QSet<QString> V1WinnersSoFar, V1Absent;

    QStringList& Problems() { return Verdict.Problems; }
    const QSet<QString>& Everyone() const { return EveryoneSet; }
    QSet<QString> EveryoneSet; // for the split of winners joined by 、 (version 1 logs)

    // Older entries have no winner_count: an absent entry's winners column is one whole name, and
    // a stop's is split against the participant set.
    QStringList WinnersOf(const QString& Where, const TLogRow& e)
    {
        const QString count = e.value(QStringLiteral("winner_count"));
        if (count.isEmpty()) {
            return e.value(QStringLiteral("event")) == u"absent"
                ? QStringList{e.value(QStringLiteral("winners"))}
                : SplitWinners(e.value(QStringLiteral("winners")), Everyone());
        }
        const std::optional<QStringList> winners = WinnersFromJson(e.value(QStringLiteral("winners")));
        // Unreadable JSON is reported and yields no winners.
        if (!winners) {
            Problems() << QStringLiteral("%1: the winners column is not a JSON array of names").arg(Where);
            return {};
        }
        // A count mismatch is reported, but the names in the array are still used.
        if (count != QString::number(winners->size()))
            Problems() << QStringLiteral("%1: winner_count is %2, the winners column holds %3")
                              .arg(Where, count)
                              .arg(winners->size());
        return *winners;
    }

    void Buffer(int N, const TLogRow& e, const QStringList& Winners)
    {
        // Only an open version 2 draw buffers rows; without one, the row affects only the log-wide
        // state.
        if (Draw && Draw->Version == 2) {
            Draw->Rows.append(TDrawRow{N, e, Winners});
            if (e.value(QStringLiteral("event")) == u"stop")
                ++Draw->Stops;
        }
    }

    void Entry(int N, const TLogRow& e)
    {
        const QString where = QStringLiteral("Entry %1").arg(N);
        const QString event = e.value(QStringLiteral("event"));
        if (event == u"clear") {
            // Reported, but the clear is still buffered so the replay resets too.
            if (Draw && Draw->Version == 2)
                Problems() << QStringLiteral("%1: the winners were cleared while the commitment %2 was open")
                                  .arg(where, Draw->Commitment);
            Buffer(N, e, {});
            State = TState();
            HoldersByTitle.clear();
            V1WinnersSoFar.clear();
            V1Absent.clear();
        } else if (event == u"absent") {
            const QStringList winners = WinnersOf(where, e);
            const QString title = winners.value(0);
            Buffer(N, e, {title});
            // The log-wide state records no source for the absentee; sources exist only inside a
            // replay.
            State.MarkAbsent(title, NumberOr(e.value(QStringLiteral("prize_id")), kNoNumber));
            HoldersByTitle.remove(title);
            V1Absent.insert(title);
        } else if (event == u"stop") {
            const QStringList winners = WinnersOf(where, e);
            // Checked before RecordStop and before this stop's winners join V1WinnersSoFar,
            // because the round's candidates exclude only earlier winners.
            if (Draw && Draw->Version == 1)
                V1Stop(where, e, winners);
            Buffer(N, e, winners);
            if (Draw && Draw->Version == 2 && !Draw->Public)
                Problems() << QStringLiteral("%1: a stop before the public value was entered").arg(where);
            State.RecordStop(NumberOr(e.value(QStringLiteral("prize_id")), kNoNumber),
                             NumberOr(e.value(QStringLiteral("redraw")), 0), winners);
            for (const QString& t : winners) {
                V1WinnersSoFar.insert(t);
                HoldersByTitle.insert(t, e.value(QStringLiteral("prize")));
            }
        } else if (event == u"commit") {
            Commit(where, e);
        } else if (event == u"public" || event == u"withdraw" || event == u"reveal") {
            DrawEvent(where, e);
        } else {
            // An unknown event is reported and otherwise ignored.
            Problems() << QStringLiteral("%1: unknown event '%2'").arg(where, event);
        }
    }

    void Commit(const QString& Where, const TLogRow& e)
    {
        // An open draw is closed as never revealed before the new one starts.
        if (Draw) {
            Problems() << QStringLiteral("%1: a new commitment while %2 was not revealed").arg(Where, Draw->Commitment);
            EndDraw({}, QStringLiteral("never revealed after %1").arg(StopsText(Draw->Stops)), QString());
        }
        const QString v = e.value(QStringLiteral("version"));
        // "2" gives 2, empty or "1" gives 1, and anything else is refused without opening a draw.
        const int version = v == u"2" ? 2 : (v.isEmpty() || v == u"1") ? 1 : 0;
        if (version == 0) {
            Problems() << QStringLiteral("%1: unknown version '%2' of the verifiable draw").arg(Where, v);
            return;
        }
        TDraw draw;
        draw.Version = version;
        draw.Commitment = e.value(QStringLiteral("commitment"));
        draw.Commit = e;
        // The replay of this draw starts from the state as it stands at this entry.
        draw.State = State;
        if (version == 1)
            draw.Public = e.value(QStringLiteral("public_value"));
        Draw = std::move(draw);
        if (People) {
            // The fingerprint covers every title in file order, duplicates included.
            const QString fingerprint = ParticipantsFingerprint(version, People->All);
            if (fingerprint != e.value(QStringLiteral("participants_sha256")))
                Problems() << QStringLiteral("%1: the participant list does not match the committed fingerprint %2 (it "
                                             "hashes to %3)")
                                  .arg(Where, e.value(QStringLiteral("participants_sha256")), fingerprint);
        }
        if (version != 2)
            return;
        const auto isOrder = [](const QString& t) { return t == u"asc" || t == u"desc"; };
        const auto isOption = [](const QString& t) { return t == u"0" || t == u"1"; };
        const std::pair<QString, std::function<bool(const QString&)>> columns[] = {
            {QStringLiteral("commitment"), IsHex64},       {QStringLiteral("participants_sha256"), IsHex64},
            {QStringLiteral("prizes_sha256"), IsHex64},    {QStringLiteral("order"), isOrder},
            {QStringLiteral("no_repeat"), isOption}};
        // Each malformed commit field is reported, and checking goes on.
        for (const auto& [column, good] : columns)
            if (!good(e.value(column)))
                Problems() << QStringLiteral("%1: the commit entry's %2 '%3' is not well formed")
                                  .arg(Where, column, e.value(column));
        if (!People)
            return;
        // The participants are given but no prize file is, so the problem is reported; the replay
        // still runs later, without plan checks.
        if (!PlanRecords) {
            Problems() << QStringLiteral("%1: a version 2 draw is checked against the prize plan, and no prize file "
                                         "was given")
                              .arg(Where);
            return;
        }
        const QString fingerprint = PrizesFingerprint(2, *PlanRecords);
        if (fingerprint != e.value(QStringLiteral("prizes_sha256")))
            Problems() << QStringLiteral("%1: the prize file does not match the committed fingerprint %2 (it hashes "
                                         "to %3)")
                              .arg(Where, e.value(QStringLiteral("prizes_sha256")), fingerprint);
        else if (!Plan->Broken.isEmpty())
            Problems() << QStringLiteral("%1: the prize file cannot be replayed: %2").arg(Where, Plan->Broken);
    }

    void DrawEvent(const QString& Where, const TLogRow& e)
    {
        const QString event = e.value(QStringLiteral("event"));
        if (!Draw) {
            Problems() << (event == u"reveal" ? QStringLiteral("%1: a seed revealed without a commitment").arg(Where)
                                              : QStringLiteral("%1: a %2 entry without a commitment").arg(Where, event));
            return;
        }
        if (Draw->Version == 1) {
            if (event == u"reveal")
                V1Reveal(Where, e);
            else
                Problems() << QStringLiteral("%1: a %2 entry in a draw of version 1").arg(Where, event);
            return;
        }
        // A mismatch is reported, but the entry still applies to the open draw.
        if (e.value(QStringLiteral("commitment")) != Draw->Commitment)
            Problems() << QStringLiteral("%1: the %2 entry names the commitment %3, the open one is %4")
                              .arg(Where, event, e.value(QStringLiteral("commitment")), Draw->Commitment);
        if (event == u"public") {
            const QString value = e.value(QStringLiteral("public_value"));
            if (Draw->Public)
                Problems() << QStringLiteral("%1: a second public value for one commitment").arg(Where);
            else if (!IsPublicValue(value))
                Problems() << QStringLiteral("%1: the public value '%2' is not 1 to 40 ASCII digits").arg(Where, value);
            Draw->Public = value;
            return;
        }
        const QString seedHex = e.value(QStringLiteral("seed"));
        // A seed that is not 64 lowercase hex digits becomes empty, which fails the check below.
        QByteArray seed = IsHex64(seedHex) ? QByteArray::fromHex(seedHex.toLatin1()) : QByteArray();
        const TLogRow& c = Draw->Commit;
        const TCommitmentTerms terms{c.value(QStringLiteral("participants_sha256")),
                                     c.value(QStringLiteral("prizes_sha256")), c.value(QStringLiteral("order")),
                                     c.value(QStringLiteral("no_repeat")) == u"1"};
        // The record is rebuilt from the commit entry's own texts: a
        // no_repeat that is neither 0 nor 1 makes a record that cannot match.
        const bool optionWellFormed = c.value(QStringLiteral("no_repeat")) == u"0" || c.value(QStringLiteral("no_repeat")) == u"1";
        // On failure the seed is cleared, so the replay still checks the plan and candidate hashes
        // but does not recompute winners.
        if (seed.isEmpty() || !optionWellFormed || CommitmentV2(seed, terms) != Draw->Commitment) {
            Problems() << QStringLiteral("%1: SHA-256 of the commitment record with the revealed seed is not the "
                                         "commitment %2")
                              .arg(Where, Draw->Commitment);
            seed.clear();
        }
        const QString stops = StopsText(Draw->Stops);
        if (event == u"reveal") {
            // Only a reveal passes its entry name, which turns on the completion check in Replay.
            EndDraw(seed, QStringLiteral("completed and revealed after %1").arg(stops), Where);
        } else if (!Draw->Public) {
            // A withdrawal before the public value is entered is not reported as a problem.
            EndDraw(seed, QStringLiteral("withdrawn before its number"), QString());
        } else {
            const QString fate = QStringLiteral("withdrawn after its number and %1").arg(stops);
            Problems() << QStringLiteral("Draw %1: the commitment %2 was %3")
                              .arg(Verdict.Draws.size() + 1)
                              .arg(Draw->Commitment, fate);
            EndDraw(seed, fate, QString());
        }
    }

    void EndDraw(const QByteArray& Seed, const QString& Fate, const QString& RevealedAt)
    {
        // The draw is moved out and the member reset before the replay runs, so nothing is left
        // open afterward.
        TDraw draw = std::move(*Draw);
        Draw.reset();
        // Draws are numbered from 1 in the order they end.
        Verdict.Draws << QStringLiteral("Draw %1: commitment %2, version %3: %4")
                             .arg(Verdict.Draws.size() + 1)
                             .arg(draw.Commitment)
                             .arg(draw.Version)
                             .arg(Fate);
        if (draw.Version == 2 && People)
            Replay(draw, Seed, RevealedAt);
    }

    void Replay(TDraw& Draw, const QByteArray& Seed, const QString& RevealedAt)
    {
        // A plan that failed to parse is treated as absent.
        const TPlan* plan = Plan && Plan->Broken.isEmpty() ? &*Plan : nullptr;
        const QString order = Draw.Commit.value(QStringLiteral("order"));
        TDrawReplay replay(*People, plan, Draw.State, Seed, Draw.Public.value_or(QString()), order,
                           Draw.Commit.value(QStringLiteral("no_repeat")) == u"1");
        for (const TDrawRow& row : std::as_const(Draw.Rows))
            replay.Apply(row, Problems());
        // Any round the plan still gives after the last row means that places were left undrawn.
        if (!RevealedAt.isEmpty() && plan) {
            if (const auto open = plan->Next(replay.State(), order))
                Problems() << QStringLiteral("%1: the draw is revealed as completed, but the prize plan still gives "
                                             "prize %2 round %3, redraw %4")
                                  .arg(RevealedAt)
                                  .arg(open->PrizeId)
                                  .arg(open->Round)
                                  .arg(open->Redraw);
        }
    }

    void Finish()
    {
        // A draw still open at the end is closed as never revealed and reported.
        if (Draw) {
            const QString commitment = Draw->Commitment;
            EndDraw({}, QStringLiteral("never revealed after %1").arg(StopsText(Draw->Stops)), QString());
            Problems() << QStringLiteral("the commitment %1 was never revealed").arg(commitment);
        }
        if (Participants && Participants->PrizeOf) {
            // Only the names whose prize differs are sorted: 100,000 names
            // that agree cost one look-up each.
            QStringList differ;
            // A title that is in the file with an empty prize and holds nothing in the log
            // compares equal and is not reported.
            for (auto it = Participants->PrizeOf->cbegin(); it != Participants->PrizeOf->cend(); ++it)
                if (it.value() != HoldersByTitle.value(it.key()))
                    differ << it.key();
            // Covers log holders missing from the file. The two loops see disjoint names, so no
            // name is reported twice.
            for (auto it = HoldersByTitle.cbegin(); it != HoldersByTitle.cend(); ++it)
                if (!Participants->PrizeOf->contains(it.key()) && !it.value().isEmpty())
                    differ << it.key();
            for (const QString& name : SortedByCodePoint(differ))
                Problems() << QStringLiteral("participant %1: prize '%2' in the participant file, the log gives '%3'")
                                  .arg(name, Participants->PrizeOf->value(name), HoldersByTitle.value(name));
        }
    }

    // ---------------------------------------------------------- version 1, as it always was checked

    void V1Stop(const QString& Where, const TLogRow& e, const QStringList& Winners)
    {
        const QString roundName = QStringLiteral("%1 (%2 round %3, redraw %4)")
                                      .arg(Where, e.value(QStringLiteral("prize")), e.value(QStringLiteral("round")),
                                           e.value(QStringLiteral("redraw")));
        // Stops are counted even without participants; the candidate checks need them.
        ++Draw->Stops;
        if (!People)
            return;
        // full allows repeats; noRepeat also drops everyone who won before this stop since the
        // last clear.
        const QSet<QString> full = EveryoneSet - V1Absent;
        const QSet<QString> noRepeat = full - V1WinnersSoFar;
        const QString logged = e.value(QStringLiteral("candidate_sha256"));
        const bool repeatMatches = CandidateHash(ToList(full)) == logged;
        const bool noRepeatMatches = CandidateHash(ToList(noRepeat)) == logged;
        if (!repeatMatches && !noRepeatMatches) {
            Problems() << QStringLiteral("%1: the candidates are not the committed participants less absentees and "
                                         "earlier winners (candidate hash %2)")
                              .arg(roundName, logged);
            return;
        }
        // When both hashes match (for example, before any winner), the option is left undecided
        // for this round.
        const QString matched = repeatMatches ? QStringLiteral("repeats allowed") : QStringLiteral("no repeat");
        // The no-repeat option is fixed by the commitment: one draw cannot use both.
        if (repeatMatches != noRepeatMatches) {
            if (!Draw->V1Option.isEmpty() && Draw->V1Option != matched)
                Problems() << QStringLiteral("%1: drawn with %2, earlier rounds with %3")
                                  .arg(roundName, matched, Draw->V1Option);
            Draw->V1Option = matched;
        }
        // The rebuilt candidates are kept so the winners can be recomputed once the seed is
        // revealed.
        const QStringList candidates = ToList(repeatMatches ? full : noRepeat);
        Draw->V1Rounds << TDraw::TV1Round{roundName, e, candidates, Winners};
        if (e.value(QStringLiteral("candidates")) != QString::number(candidates.size()))
            Problems() << QStringLiteral("%1: %2 candidates in the log, %3 reconstructed")
                              .arg(roundName, e.value(QStringLiteral("candidates")))
                              .arg(candidates.size());
    }

    void V1Reveal(const QString& Where, const TLogRow& e)
    {
        const QString seedHex = e.value(QStringLiteral("seed"));
        const QByteArray seed = QByteArray::fromHex(seedHex.toLatin1());
        // The seed is taken as well formed when it has even length and re-encoding the bytes gives
        // back its lowercase text, so any non-hex character fails.
        const bool wellFormed = seedHex.size() % 2 == 0 && seed.toHex() == seedHex.toLower().toLatin1();
        if (!wellFormed || CommitmentHex(seed) != Draw->Commitment) {
            Problems() << QStringLiteral("%1: SHA-256 of the revealed seed is not the commitment %2")
                              .arg(Where, Draw->Commitment);
        } else {
            for (const TDraw::TV1Round& round : std::as_const(Draw->V1Rounds)) {
                const auto prizeId = Number(round.Row.value(QStringLiteral("prize_id")));
                const auto roundNo = Number(round.Row.value(QStringLiteral("round")));
                const auto redrawNo = Number(round.Row.value(QStringLiteral("redraw")));
                if (!prizeId || !roundNo || !redrawNo) {
                    Problems() << QStringLiteral("%1: prize id, round or redraw is not a number").arg(round.Name);
                    continue;
                }
                // Each round is redrawn with as many winners as the log recorded, then compared by
                // position.
                const QStringList expected = DrawRound(seed, Draw->Public.value_or(QString()), *prizeId, *roundNo,
                                                       *redrawNo, round.Candidates, int(round.Winners.size()))
                                                 .Winners;
                if (expected != round.Winners)
                    Problems() << QStringLiteral("%1: winners %2 in the log, the algorithm gives %3")
                                      .arg(round.Name, Joined(round.Winners), Joined(expected));
            }
        }
        // The draw is closed whether or not the seed checked out.
        EndDraw(seed, QStringLiteral("revealed after %1").arg(StopsText(Draw->Stops)), QString());
    }
};

TLogVerifier::TLogVerifier(const TParticipantFile* Participants, const QList<TPrizeLine>* Prizes)
    : D(std::make_unique<TData>())
{
    D->Participants = Participants;
    if (Participants) {
        // People keeps every title for the fingerprint; EveryoneSet keeps the distinct ones for
        // splitting old winner lists.
        D->People.emplace(Participants->Titles);
        D->EveryoneSet = QSet<QString>(Participants->Titles.begin(), Participants->Titles.end());
    }
    if (Prizes) {
        D->PlanRecords = *Prizes;
        D->Plan.emplace(*Prizes);
    }
}

TLogVerifier::~TLogVerifier() = default;

bool TLogVerifier::Header(const QStringList& Columns)
{
    // Trimmed so that padding around a column name does not hide a required column.
    for (const QString& c : Columns)
        D->Header << c.trimmed();
    for (const QString& c : kLogColumns)
        if (!D->Header.contains(c)) {
            // Returning false tells the caller not to feed rows.
            D->Problems() << QStringLiteral("not a draw log (the header should hold %1)").arg(kLogColumns.join(u','));
            return false;
        }
    D->Chained = true;
    for (const QString& c : DrawLogCsvColumns())
        D->Chained = D->Chained && D->Header.contains(c);
    return true;
}

void TLogVerifier::Row(const QStringList& Cells)
{
    TData& d = *D;
    // Entries are numbered from 1.
    const int n = ++d.Count;
    TLogRow e;
    // Cells beyond the header are ignored; missing cells read as empty.
    for (qsizetype c = 0; c < d.Header.size(); ++c)
        e.insert(d.Header.at(c), Cells.value(c));
    if (d.Chained) {
        const QString prev = e.value(QStringLiteral("prev_sha256"));
        if (prev != d.Prev)
            d.Problems() << (n == 1 ? QStringLiteral("Entry 1: prev_sha256 is not %1: the log does not begin with its "
                                                     "first entry")
                                          .arg(kChainStart)
                                    : QStringLiteral("Entry %1: prev_sha256 is not the entry_sha256 of entry %2")
                                          .arg(n)
                                          .arg(n - 1));
        QStringList fields;
        for (const QString& c : DrawLogCsvColumns())
            fields << e.value(c);
        // The entry hash is computed over the previous hash and the entry's fields in
        // DrawLogCsvColumns order.
        if (EntrySha256(prev, fields) != e.value(QStringLiteral("entry_sha256")))
            d.Problems() << QStringLiteral("Entry %1: entry_sha256 is not the SHA-256 of prev_sha256 and the entry's "
                                           "canonical text")
                                .arg(n);
        // The logged hash, not the recomputed one, becomes the next link, so an altered entry is
        // reported at itself rather than at every entry after it.
        d.Prev = e.value(QStringLiteral("entry_sha256"));
    } else {
        const QString version = e.value(QStringLiteral("version"));
        const QString event = e.value(QStringLiteral("event"));
        // Without the chain columns, any version other than empty or "1", and any public or
        // withdraw entry, marks a version 2 entry.
        if ((version != u"" && version != u"1") || event == u"public" || event == u"withdraw")
            d.Problems() << QStringLiteral("Entry %1: an entry of version 2 in a log without its hash chain").arg(n);
    }
    d.Entry(n, e);
}

TLogVerdict TLogVerifier::Finish()
{
    TData& d = *D;
    d.Finish();
    // The chain line gives the last entry_sha256 and the number of entries read.
    d.Verdict.Chain = d.Chained ? QStringLiteral("chain head %1 after %2 entries").arg(d.Prev).arg(d.Count)
                                : QStringLiteral("no hash chain: the log was exported before version 2");
    return d.Verdict;
}

TLogVerdict VerifyDrawLog(const QList<TLogRow>& Rows, const TParticipantFile* Participants,
                          const QList<TPrizeLine>* Prizes)
{
    TLogVerifier verifier(Participants, Prizes);
    // The columns the rows have, the log's own first, in its order.
    QStringList header = DrawLogCsvColumns();
    // The header keeps DrawLogCsvColumns order but drops the columns the first row lacks; with no
    // rows, all of them stay.
    if (!Rows.isEmpty()) {
        QStringList present;
        for (const QString& c : std::as_const(header))
            if (Rows.constFirst().contains(c))
                present << c;
        header = present;
    }
    // When the header is refused, no rows are checked, but Finish still builds the verdict.
    if (verifier.Header(header))
        for (const TLogRow& row : Rows) {
            QStringList cells;
            for (const QString& c : std::as_const(header))
                cells << row.value(c);
            verifier.Row(cells);
        }
    return verifier.Finish();
}

QStringList ReplayVerifiableDraws(const QList<TLogRow>& Rows, const TParticipantFile& Participants)
{
    // No prize plan is passed, so each version 2 commit reports the missing prize file and its
    // rounds are replayed without plan checks.
    return VerifyDrawLog(Rows, &Participants, nullptr).Problems;
}

// ------------------------------------------------------------------ the engine's redraw

struct TRedrawJob::TData {
    TDrawCommitment Commitment;
    qint64 PrizeId = 0, RedrawNo = 0;
    int Places = 0;
    // Stops and absences after the commitment, numbered from 1.
    QList<TDrawRow> Rows;
    // The state built from the stops and absences between the last clear and the commitment.
    TState Before;
    QList<TPrizeLine> Prizes;
};

TRedrawJob::TRedrawJob(const TDrawCommitment& Commitment, qint64 PrizeId, qint64 RedrawNo, int Places)
    : D(std::make_shared<TData>())
{
    D->Commitment = Commitment;
    D->PrizeId = PrizeId;
    D->RedrawNo = RedrawNo;
    D->Places = Places;
    // The log since its last clear: what the state was at the commitment,
    // and every stop and absence since.
    bool under = false;
    // Entries under the commitment are numbered from 1, counting only stops and absences.
    int entry = 0;
    // An empty name set for EntryWinners, used where a stop's winners would have to be split
    // against names.
    const QSet<QString> none;
    TDbCommand command;
    // Reads only rows after the last clear, or all rows when there is none, in id order.
    command.Db().ForEachRow(
        QStringLiteral("select Event, Prize, Round, Redraw, PrizeID, Candidates, CandidateSha256, Winners,"
                       " WinnerCount, Commitment from tb_DrawLog"
                       " where id > coalesce((select max(id) from tb_DrawLog where Event = 'clear'), 0)"
                       " order by id"),
        {}, [&](const TSQLiteRow& r) {
            TLogRow e;
            const char* names[] = {"event",      "prize",            "round",   "redraw",       "prize_id",
                                   "candidates", "candidate_sha256", "winners", "winner_count", "commitment"};
            // The names must follow the select's column order, since cells are read by position.
            for (int c = 0; c < int(std::size(names)); ++c)
                e.insert(QString::fromLatin1(names[c]), r.AsText(c));
            const QString event = e.value(QStringLiteral("event"));
            // Only the commit with this commitment starts the rows to replay; other commits are
            // skipped.
            if (event == kLogCommit && e.value(QStringLiteral("commitment")) == Commitment.Commitment) {
                under = true;
                return;
            }
            if (event != kLogStop && event != kLogAbsent)
                return;
            // Unreadable winners count as none.
            const QStringList winners =
                EntryWinners(event, e.value(QStringLiteral("winners")), e.value(QStringLiteral("winner_count")), none)
                    .value_or(QStringList());
            if (under)
                D->Rows.append(TDrawRow{++entry, e, winners});
            else if (event == kLogAbsent)
                D->Before.MarkAbsent(winners.value(0), NumberOr(e.value(QStringLiteral("prize_id")), kNoNumber));
            else
                D->Before.RecordStop(NumberOr(e.value(QStringLiteral("prize_id")), kNoNumber),
                                     NumberOr(e.value(QStringLiteral("redraw")), 0), winners);
        });
    // Read in the commitment's sort order.
    D->Prizes = PrizesInDrawOrder(Commitment.PrizeSort);
}

void TRedrawJob::Run(const QStringList& Titles)
{
    const TDrawCommitment& c = D->Commitment;
    // The participants are given by the caller, so the replay checks the current list against the
    // log.
    const TPeople people(Titles);
    TPlan plan(D->Prizes);
    TDrawReplay replay(people, plan.Broken.isEmpty() ? &plan : nullptr, D->Before, c.Seed, c.PublicValue, c.PrizeSort,
                       c.NotAllowRepeat);
    QStringList problems;
    for (const TDrawRow& row : std::as_const(D->Rows))
        replay.Apply(row, problems);
    // The hash of the candidates left after the replay is kept in CandidateHash for Checked.
    const QStringList candidates = replay.Candidates(CandidateHash);
    // Any problem in the replay, such as a candidate hash that no longer matches, makes the result
    // unusable.
    Consistent = problems.isEmpty();
    // The redraw's own order uses round 0, as TPlan::Next numbers redraw rounds.
    auto own = std::make_shared<TSourceOrder>(TSourceOrder{
        TDrawOrder(RoundKey(c.Seed, c.PublicValue, D->PrizeId, 0, D->RedrawNo, CandidateHash), candidates), {}});
    Winners = replay.Refill(D->PrizeId, D->Places, own);
}

QStringList VerifiedRedrawWinners(const TDrawCommitment& Commitment, qint64 PrizeId, qint64 RedrawNo, int Places,
                                  const QString& CandidateHash)
{
    // Builds the job from the database and runs it against the current participant list; Checked
    // throws if anything disagrees.
    TRedrawJob job(Commitment, PrizeId, RedrawNo, Places);
    job.Run(CurrentParticipantTitles());
    return job.Checked(CandidateHash);
}

QStringList TRedrawJob::Checked(const QString& RollCandidateHash) const
{
    // Throws ERaffleError unless the replay found no problems and its candidate hash equals the
    // one the caller computed.
    if (!Consistent || CandidateHash != RollCandidateHash)
        throw ERaffleError(QStringLiteral("抽奖记录与当前名单对不上，无法确定补抽人选（名单或记录可能被其他程序修改）。"));
    return Winners;
}
