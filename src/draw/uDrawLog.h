#pragma once
// The draw log: one entry per event of the draw (a stop, an absent winner, a
// clear of the winners, the commitments of verifiable draws), written in the
// same transaction as the change it records and never changed afterwards.
// Its CSV export lets anyone see, round by round, who could have won and who
// did; the check of an exported log says whether the winners stored are what
// the log adds up to.
//
// The log is a hash chain: each entry records the hash of the one before it
// (prev_sha256; the first entry 64 zeros) and its own, entry_sha256 =
// SHA-256 of prev_sha256, LF and the entry's canonical text (its first
// twenty columns as exported, each escaped as EscapeField does, joined by
// TAB). An entry written before the chain existed has its hashes worked out
// from its fields when it is read; every later one carries them.
//
// Absent winners: a winner who is not in the room loses the place (PrizeID
// back to NULL), is listed in tb_Absent and is no candidate again until the
// winners are cleared.

#include "uDbHelper.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <memory>
#include <optional>
#include <vector>

class QIODevice;
class QStringDecoder;

// The words of the log's event column.
inline const QString kLogStop = QStringLiteral("stop");
inline const QString kLogAbsent = QStringLiteral("absent");
inline const QString kLogClear = QStringLiteral("clear");
// Between the winners of one stop in logs written before the winners became
// a JSON array (and in messages).
inline const QString kWinnerSeparator = QStringLiteral("、");
// The prev_sha256 of the first entry.
inline const QString kChainStart = QString(64, QLatin1Char('0'));
// What drew the names of a stop.
inline const QString kRandomSystem = QStringLiteral("system");

// The commands that clear every winner, as the log names them.
inline const QString kClearRestart = QStringLiteral("重新开始抽奖");
inline const QString kClearNameList = QStringLiteral("清空中奖记录");
inline const QString kClearPrizeList = QStringLiteral("只清空全部中奖记录");
inline const QString kClearAll = QStringLiteral("清空全部奖项和中奖记录");

// One entry as stored and exported. Numbers are decimal text; empty where
// they do not apply.
struct TDrawLogEntry {
    QString Id;
    QString Time; // local time with its offset, ISO 8601
    QString Event;
    QString Prize;
    QString Round;
    QString Candidates;
    QString CandidateSha256;
    QString Winners;
    QString PrizeId;
    QString Redraw;
    QString Commitment;
    QString ParticipantsSha256;
    QString PrizesSha256;
    QString PublicValue;
    QString Seed;
    QString RandomSource;
    QString Detail;
    QString Version;     // a commit entry's scheme version; empty: version 1
    QString WinnerCount; // stop and absent entries: how many the winners array holds
    QString Order;       // a version 2 commit entry: "asc" or "desc"
    QString NoRepeat;    // a version 2 commit entry: "1" or "0"
    QString PrevSha256;
    QString EntrySha256;
};

// One winner of a stop: the participant's row and title.
struct TLoggedWinner {
    qint64 NameId = 0;
    QString Title;
};

// A round's candidates made ready for its draw: in code-point order, with
// their hash H. Sorting 100,000 names takes longer than a stop may, so the
// roll works this out while the names roll.
struct TSortedCandidates {
    QStringList Sorted;            // the candidates, sorted by code point
    std::vector<qsizetype> Order;  // where each stands in the candidates as handed in
    QString CandidateHash;         // H, as CandidateHash(Candidates) gives it
};
TSortedCandidates SortCandidates(const QStringList& Candidates);

// Lower-case hex SHA-256 of the titles sorted by Unicode code point (not by
// UTF-16 unit) and joined by LF, in UTF-8.
QString CandidateHash(const QStringList& Titles);
// The titles in code point order.
QStringList SortedByCodePoint(QStringList Titles);
// The time of a log entry: local time with its offset from UTC.
QString LogTime(const QDateTime& When = QDateTime::currentDateTime());

// ---------------------------------------------------------------- writing
// Each runs on the active command's connection (inside its transaction when
// it has one) and raises on a failing statement: the caller's transaction
// then keeps nothing of the change.

// Appends one entry, chained to the last; returns its id.
qint64 AppendLogEntry(const TDrawLogEntry& Entry);
// The entry_sha256 of the last entry (kChainStart for an empty log).
QString DrawLogHead();
// Appends the entry of a stop that recorded Winners (in the order shown) of
// one prize: Round as shown (0 for a redraw round), Redraw 0 for an ordinary
// stop and 1, 2, ... for the redraw rounds of the prize.
qint64 AppendStopEntry(qint64 PrizeId, const QString& PrizeTitle, int Round, int Redraw,
                       const QStringList& Candidates, const QList<TLoggedWinner>& Winners,
                       const QString& RandomSource = kRandomSystem);
// The same with the candidates' count and hash taken beforehand (when the
// roll loaded them: hashing 100,000 names is no work for the stop).
qint64 AppendStopEntry(qint64 PrizeId, const QString& PrizeTitle, int Round, int Redraw, qint64 Candidates,
                       const QString& CandidateSha256, const QList<TLoggedWinner>& Winners,
                       const QString& RandomSource = kRandomSystem);
// The clear of every winner by Command: the absentees are candidates again.
void AppendClearEntry(const QString& Command);
// Clears every winner and writes the clear into the draw log, naming the
// Command that asked for it, in one transaction; the absentees become
// candidates again. Never raises: a failure comes back for the caller to show.
TSqlResult ClearAllWinners(const QString& Command = QString());
// The number the next redraw round of the prize carries: one more than the
// redraw stops of that prize since the last clear.
int NextRedrawNumber(qint64 PrizeId);

// ---------------------------------------------------------------- absentees

// A winner as the absent-winner dialog lists it.
struct TWinnerRow {
    qint64 NameId = 0;
    QString Title;
    qint64 PrizeId = 0;
    QString PrizeTitle;
    int PrizeSort = 0;
};

// Every winner of an existing prize, grouped by prize: the prize whose stop
// was most recent first, and in a prize the most recent stop's winners first
// (in the order shown). Winners no logged stop recorded come last.
QList<TWinnerRow> LoadWinnersLatestFirst();

// One redraw round the marks ask for: a prize and its freed places.
struct TRedrawRequest {
    qint64 PrizeId = 0;
    int Places = 0;
};

// Marks the winners absent in one transaction: each loses the place, is
// listed in tb_Absent with the prize and the time, and has an absent entry
// in the log. A winner who no longer holds that prize (changed meanwhile)
// fails the whole mark. Returns the redraw rounds in the draw order
// (PrizeSort of the settings file). Raises on a failure; nothing is kept then.
QList<TRedrawRequest> MarkAbsent(const QList<TWinnerRow>& Winners);

// The absentees since the last clear, oldest first.
struct TAbsentRow {
    qint64 NameId = 0;
    QString Title;
    QString PrizeTitle;
    QString Time;
};
QList<TAbsentRow> LoadAbsentees();

// ---------------------------------------------------------------- export and check

// The winners of a stop (or an absent entry's one name) as the log holds
// them: a JSON array of strings.
QString WinnersJson(const QStringList& Winners);
// The names of such an array; nothing when the text is no JSON array of strings.
std::optional<QStringList> WinnersFromJson(const QString& Json);
// The winners an entry names, in either form: a JSON array where the
// entry has a winner count, otherwise (older entries) a stop's names split
// at the separator (see SplitWinners) or an absent entry's one name.
// Nothing when the array cannot be read.
std::optional<QStringList> EntryWinners(const QString& Event, const QString& Winners, const QString& WinnerCount,
                                        const QSet<QString>& Known);

// The whole log in the order written, with the chain's hashes.
QList<TDrawLogEntry> ReadDrawLog();
// The column names of the exported log, in order: the canonical text is
// made of all but the last two.
QStringList DrawLogCsvColumns();
inline constexpr int kHashedLogColumns = 20;
// An entry's values in the order of DrawLogCsvColumns.
QStringList DrawLogFields(const TDrawLogEntry& Entry);
// entry_sha256 of an entry whose first kHashedLogColumns fields are Fields.
QString EntrySha256(const QString& PrevSha256, const QStringList& Fields);
// The log as CSV: UTF-8 with BOM, a header row, CR LF after every row.
QByteArray DrawLogCsvBytes(const QList<TDrawLogEntry>& Entries);
// Writes the whole log as CSV to Path (atomically); returns the number of
// entries. Raises EInOutError when the file cannot be written.
int ExportDrawLog(const QString& Path);
// True when some existing prize has a winner. Raises on a failing query.
bool AnyWinners();
// Reads CSV text (a BOM is skipped): rows of fields. Raises EConvertError on
// a quote left open.
QList<QStringList> ParseCsv(const QByteArray& Bytes);
// The same from a file or stream, a row at a time: the memory it takes is
// one row's, however long the file.
class TCsvReader {
public:
    explicit TCsvReader(QIODevice& Device);
    ~TCsvReader();
    // The next row; false at the end. Raises EConvertError on a quote left
    // open. Bytes that are no UTF-8 read as U+FFFD.
    bool Next(QStringList& Row);

private:
    bool Fill();
    QIODevice& FDevice;
    std::unique_ptr<QStringDecoder> FDecoder;
    QString FText;
    qsizetype FAt = 0;
    bool FEnd = false;
    bool FFirst = true;
};

// Splits a stop's winners. A title may itself hold the separator: the split
// then follows the known titles (all participants and absentees).
QStringList SplitWinners(const QString& Joined, const QSet<QString>& Known);

// What the check of an exported log found.
struct TLogCheck {
    QStringList Mismatches; // one line each
    int Entries = 0;
    int StopsSinceClear = 0;
    int Winners = 0; // winners the log adds up to since the last clear
};
// Checks an exported log against the database, a row at a time: every entry
// well formed; the winners stored exactly those that the stops since the
// last clear recorded, less the absentees; the database's log ending with
// the file's last entry; each stop's winner count the winners the database
// keeps for it. Reads the database when made; raises on a database failure.
class TDrawLogCheck {
public:
    TDrawLogCheck();
    ~TDrawLogCheck();
    // The header row; false (and the mismatches say why) when it lacks a column.
    bool Header(const QStringList& Columns);
    void Row(const QStringList& Row);
    TLogCheck Finish();

private:
    struct TData;
    std::unique_ptr<TData> D;
};
TLogCheck CheckDrawLog(const QByteArray& CsvBytes);
