#pragma once
// Checks an exported draw log as tools/verify_draw.py does, with the same
// lines: the hash chain from its first entry, every draw with its fate, and
// the replay of every verifiable draw against the participant list and the
// prize plan. The replay of a version 2 draw also tells the engine who
// refills an absent winner's place, so the program and its verifiers cannot
// differ about it.

#include "uDrawFingerprint.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <memory>
#include <optional>
#include <vector>

// One row of the exported log, by column name (see DrawLogCsvColumns).
using TLogRow = QHash<QString, QString>;

// The participant list a verifier is handed: every title, and, when the file
// has the column, each participant's prize as the name list shows it.
struct TParticipantFile {
    QStringList Titles;
    std::optional<QHash<QString, QString>> PrizeOf;
};

// The column of the name list's export that holds the titles, and the one
// that holds each participant's prize.
inline const QString kParticipantTitleColumn = QStringLiteral("抽奖显示内容(不能重复)");
inline const QString kParticipantPrizeColumn = QStringLiteral("中奖奖项");

// The rows of an exported log by the column names of its header row.
// Raises EConvertError on text that is no CSV.
QList<TLogRow> LogRowsOf(const QByteArray& CsvBytes);

// Reads a participant file: CSV in UTF-8 (with or without BOM), a header
// row, the titles under kParticipantTitleColumn (or the only column), the
// prizes under kParticipantPrizeColumn when there is one. Raises
// EInOutError when it cannot be read or has no title column.
TParticipantFile ReadParticipantFile(const QString& Path);
// Reads a prize file as --export-prizes writes it (the columns of
// PrizeFileColumns, by name). Raises EInOutError when it cannot be read or
// lacks a column.
QList<TPrizeLine> ReadPrizeFile(const QString& Path);
// Writes the prize plan as CSV (UTF-8 with BOM): the columns of
// PrizeFileColumns, one row per prize in the prize list's order. Returns the
// number of prizes; raises EInOutError when the file cannot be written.
int ExportPrizePlan(const QString& Path);

// What a check of an exported log says: one line per draw (its fate), the
// chain's head, and one line per mismatch.
struct TLogVerdict {
    QStringList Draws;
    QString Chain;
    QStringList Problems;
};

// The check itself, fed a row at a time. Participants and Prizes may be
// missing: the draws are then listed and the chain checked, and nothing is
// replayed.
class TLogVerifier {
public:
    TLogVerifier(const TParticipantFile* Participants, const QList<TPrizeLine>* Prizes);
    ~TLogVerifier();
    // The header row; false when the file is no draw log (Problems says why).
    bool Header(const QStringList& Columns);
    void Row(const QStringList& Cells);
    TLogVerdict Finish();

    struct TData;

private:
    std::unique_ptr<TData> D;
};

// The whole check over rows already read.
TLogVerdict VerifyDrawLog(const QList<TLogRow>& Rows, const TParticipantFile* Participants,
                          const QList<TPrizeLine>* Prizes);
// Version 1's replay as it always was: the mismatches only.
QStringList ReplayVerifiableDraws(const QList<TLogRow>& Rows, const TParticipantFile& Participants);

// The winners of the version 2 redraw round about to be stopped under the
// open commitment whose public value is entered: for Places open places of
// the prize, in the order their absentees were marked, each the first in the
// order of the round its absentee was drawn in who can still win (see the
// README). Replays the log since its last clear with the participants as
// they are now. Raises ERaffleError when the log does not add up to the
// round's candidates (the data was changed behind the draw's back).
QStringList VerifiedRedrawWinners(const struct TDrawCommitment& Commitment, qint64 PrizeId, qint64 RedrawNo,
                                  int Places, const QString& CandidateHash);

// The same in two steps, so that the work can be done beside the roll: the
// log and the prize plan are read from the database when it is made (on the
// active command's connection); Run works the winners out over every
// participant's title and touches no database.
class TRedrawJob {
public:
    TRedrawJob(const struct TDrawCommitment& Commitment, qint64 PrizeId, qint64 RedrawNo, int Places);
    void Run(const QStringList& Titles);
    // The winners, when the log added up and the round's candidates hash to
    // the roll's; raises ERaffleError otherwise.
    QStringList Checked(const QString& RollCandidateHash) const;

    QStringList Winners;
    QString CandidateHash;
    bool Consistent = false;

private:
    struct TData;
    std::shared_ptr<TData> D;
};
