#pragma once
// The fingerprints a verifiable draw's commitment binds: of the participant
// list and of the prize plan. Both are published steps (README, "A draw
// anyone can check"): tools/verify_draw.py makes them from the exported
// files byte for byte, so nothing here may change without a new version of
// the scheme.
//
// Version 2 and later: each record (a participant, a prize) is a line of
// fields, each field escaped (backslash, TAB, LF and CR written as \\, \t,
// \n, \r), joined by TAB; the lines are sorted by their UTF-8 bytes and
// joined by LF; the fingerprint is the lower-case hex SHA-256 of that text.
// A later version adds fields to the records (FingerprintFields says which);
// the making stays the same.
//
// Version 1 (logs written before): the participants are the candidate hash
// of every title (uDrawLog.h), the prizes one unescaped line per prize in
// draw order, "id TAB Title TAB AllNum TAB PerNum TAB Sort".

#include <QList>
#include <QString>
#include <QStringList>

// One prize as the fingerprints and the prize file see it; every value as
// the database gives it as text.
struct TPrizeLine {
    QString Id;
    QString Title;
    QString AllNum;  // places ("places" in the prize file)
    QString PerNum;  // names per round ("per_round")
    QString Sort;
    QString Item;    // the prize item (PrizeTitle), "item"
};

// The scheme versions the program knows; new draws use the latest.
inline constexpr int kDrawVersion1 = 1;
inline constexpr int kDrawVersion2 = 2;
inline constexpr int kCurrentDrawVersion = kDrawVersion2;

// A field as it stands in a fingerprint line or a log entry's canonical
// text: backslash, TAB, LF and CR escaped, nothing else changed.
QString EscapeField(const QString& Field);
// Lower-case hex SHA-256 of the records as the version 2 fingerprints make
// them: fields escaped and joined by TAB, lines sorted by UTF-8 bytes and
// joined by LF (no LF after the last).
QString RecordsSha256(const QList<QStringList>& Records);

// The column names of the prize file (--export-prizes), in order; the
// fields of a prize record are these six.
QStringList PrizeFileColumns();
QStringList PrizeRecord(const TPrizeLine& Prize);

// The participant fingerprint of a list of titles (every participant, as
// the name list holds them; duplicates count).
QString ParticipantsFingerprint(int Version, const QStringList& Titles);
// The prize fingerprint. Version 1 takes the prizes in draw order, later
// versions in any order.
QString PrizesFingerprint(int Version, const QList<TPrizeLine>& Prizes);

// Version 1's prize fingerprint, one unescaped line per prize in draw order.
QString PrizesSha256(const QList<TPrizeLine>& PrizesInDrawOrder);
