#pragma once
// Replays the verifiable draws of an exported draw log against a participant
// list, as tools/verify_draw.py does: the same checks, the same lines.

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

// One row of the exported log, by column name (time, event, prize, round,
// candidates, candidate_sha256, winners, prize_id, redraw, commitment,
// participants_sha256, prizes_sha256, public_value, seed).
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

// Every mismatch of the log's verifiable draws, one line each, naming the
// entry (Entry 1 is the first row after the header); empty when everything
// matches.
QStringList ReplayVerifiableDraws(const QList<TLogRow>& Rows, const TParticipantFile& Participants);
