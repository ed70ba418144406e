#pragma once
// The verifiable draw: before the first name the stage shows the SHA-256 of a
// secret seed; an audience member then gives a public value nobody knew in
// advance; each round's winners follow from the seed, that value and the
// round's candidates by the published steps below; after the draw the seed is
// revealed and anyone can replay every round. The steps are an interface:
// tools/verify_draw.py repeats them byte for byte, so nothing here may change
// without changing it too.
//
// Round key K = HMAC-SHA256(seed, UTF-8 of "P\nprizeId\nroundNo\nredrawNo\nH"),
// stream blocks B_i = HMAC-SHA256(K, i as 8 bytes big-endian), read as
// consecutive 8-byte big-endian integers; uniform(m) rejects x >= 2^64 -
// (2^64 mod m) and gives x mod m; the winners are the first k of a partial
// Fisher-Yates shuffle of the candidates sorted by code point.

#include "uDrawFingerprint.h"
#include "uDrawLog.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>
#include <unordered_map>
#include <vector>

// ------------------------------------------------------------------ fingerprints

// The candidate hash H of a round is the draw log's CandidateHash
// (uDrawLog.h): lower-case hex SHA-256 of the titles sorted by Unicode code
// point (UTF-8 byte order, not UTF-16 order: an emoji sorts after U+FF01),
// joined by LF, UTF-8. The fingerprints of the participants and the prizes
// are in uDrawFingerprint.h.

// ------------------------------------------------------------------ seed and commitment

inline constexpr int kSeedBytes = 32;

// A fresh seed: 32 bytes from the operating system's generator.
QByteArray NewSeed();
// Version 1's commitment: lower-case hex SHA-256 of the seed's 32 bytes.
QString CommitmentHex(const QByteArray& Seed);

// What a version 2 commitment binds, as its record states it.
struct TCommitmentTerms {
    QString ParticipantsSha256;
    QString PrizesSha256;
    QString Order;     // "asc" or "desc"
    bool NoRepeat = true;
};
// The first line of a version 2 record.
inline const QString kRecordHeading = QStringLiteral("chenchuan-raffle verifiable draw v2");
// The record (lines joined by LF, no LF after the last): the heading,
// "seed=<hex>", "participants_sha256=", "prizes_sha256=", "order=asc|desc",
// "no_repeat=1|0". Without the seed (SeedHex empty) the seed line is left
// out: what the QR code shows, followed by "commitment=<C>".
QByteArray CommitmentRecord(const QString& SeedHex, const TCommitmentTerms& Terms);
// C = lower-case hex SHA-256 of the record with the seed.
QString CommitmentV2(const QByteArray& Seed, const TCommitmentTerms& Terms);
// The text of the QR code beside a version 2 commitment.
QString CommitmentQrText(const QString& Commitment, const TCommitmentTerms& Terms);

// The public value (现场随机数) of version 2: NFKC first (full-width digits
// become ASCII), blanks around it dropped, then 1 to 40 ASCII digits and
// nothing else. The digits, or nothing when the text is no such value.
std::optional<QString> NormalizedPublicValue(const QString& Typed);
// True for 1 to 40 ASCII digits, as a version 2 public value is stored.
bool IsPublicValue(const QString& Value);
inline constexpr int kMaxPublicValueDigits = 40;
// "ab12 cd34 ..." : hex in groups of GroupSize characters, for reading aloud
// and writing down.
QString GroupHex(const QString& Hex, int GroupSize = 4);

// ------------------------------------------------------------------ the round

// The message a round key is computed over: "P LF prizeId LF roundNo LF
// redrawNo LF H", numbers in decimal without leading zeros.
QByteArray RoundMessage(const QString& PublicValue, qint64 PrizeId, qint64 RoundNo, qint64 RedrawNo,
                        const QString& CandidateHash);
// K = HMAC-SHA256(key = seed, message = RoundMessage(...)).
QByteArray RoundKey(const QByteArray& Seed, const QString& PublicValue, qint64 PrizeId, qint64 RoundNo,
                    qint64 RedrawNo, const QString& CandidateHash);

// The round's stream of 64-bit integers: blocks B_i = HMAC-SHA256(K, i as 8
// bytes big-endian), i = 0, 1, ..., each read as four big-endian integers.
class TDrawStream {
public:
    explicit TDrawStream(QByteArray RoundKey);
    quint64 Next();
    // Integers taken so far.
    quint64 Taken() const { return FTaken; }

private:
    QByteArray FKey;
    QByteArray FBlock;
    quint64 FBlockNo = 0;
    int FAt = 0;
    quint64 FTaken = 0;
};

// A uniform integer below M (M >= 1) from the integers Next gives: x is
// discarded while x >= 2^64 - (2^64 mod M), then the result is x mod M.
// Even M = 1 takes one integer. Raises ERaffleError for M = 0.
quint64 UniformBelow(quint64 M, const std::function<quint64()>& Next);

// The whole order of a round (version 2): L = the candidates sorted by code
// point, then for j = 0, 1, ..., n-1: r = uniform(n - j), swap L[j] and
// L[j + r]. L[j] is final once step j is done, so the order is worked out
// only as far as it is read: the first k are the round's winners, the rest
// its reserves in order. For j < k it is the partial shuffle DrawRound does.
class TDrawOrder {
public:
    TDrawOrder(QByteArray RoundKey, QStringList Sorted);
    qsizetype Size() const { return FSorted.size(); }
    // L[J], 0 <= J < Size().
    const QString& At(qsizetype J);

private:
    TDrawStream FStream;
    QStringList FSorted;
    std::unordered_map<qsizetype, qsizetype> FMoved; // L[i] where it is not i
    std::vector<qsizetype> FFinal;                   // L[0 .. done-1], as positions in FSorted
};

// What one round of a verifiable draw comes to.
struct TRoundDraw {
    QStringList Sorted;    // the candidates, sorted by code point
    QString CandidateHash; // H
    QStringList Winners;   // in the order shown and recorded
    // Where each winner stands in the candidates as they were handed in.
    QList<qsizetype> WinnerPositions;
};

// The winners of a round: L = the candidates sorted by code point (n of
// them); for j = 0 .. k-1: r = uniform(n - j), swap L[j] and L[j + r]; the
// winners are L[0 .. k-1]. K above n is taken as n. The candidates must be
// distinct.
TRoundDraw DrawRound(const QByteArray& Seed, const QString& PublicValue, qint64 PrizeId, qint64 RoundNo,
                     qint64 RedrawNo, const QStringList& Candidates, int K);
// The same over candidates sorted beforehand.
TRoundDraw DrawRound(const QByteArray& Seed, const QString& PublicValue, qint64 PrizeId, qint64 RoundNo,
                     qint64 RedrawNo, const TSortedCandidates& Candidates, int K);

// ------------------------------------------------------------------ the setting

// The mode is switched by Enabled in a section of its own of Config.ini:
// "1" (any non-zero number) on; missing, "0" or no number off.
inline const QString kVerifySection = QStringLiteral("Verify");
inline const QString kVerifyEnabledKey = QStringLiteral("Enabled");
bool VerifiableDrawEnabled();
// False when the settings file could not be written.
bool SetVerifiableDrawEnabled(bool Enabled);
