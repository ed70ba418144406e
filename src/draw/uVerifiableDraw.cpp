/*
 * Carries out the verifiable draw's published steps: seeds and commitments, the normalized public
 * value, round keys, the HMAC stream of integers, unbiased uniform choice, and the partial
 * Fisher-Yates shuffle. A round key feeds a TDrawStream, UniformBelow draws from that stream, and
 * DrawRound and TDrawOrder both apply the same swaps to positions in the code-point-sorted
 * candidates. Given the same key and sorted list, they therefore agree on the first k places.
 * TDrawOrder keeps its stream and swap map between calls to At, so later places continue the same
 * sequence.
 */
#include "uVerifiableDraw.h"
#include "uDbHelper.h"
#include "uDrawLog.h"
#include "uErrors.h"

#include <QCryptographicHash>
#include <QMessageAuthenticationCode>
#include <QRandomGenerator>
#include <QtEndian>
#include <algorithm>
#include <array>
#include <optional>
#include <unordered_map>
#include <vector>

namespace {

QString Sha256Hex(const QByteArray& Data)
{
    return QString::fromLatin1(QCryptographicHash::hash(Data, QCryptographicHash::Sha256).toHex());
}

QByteArray HmacSha256(const QByteArray& Key, const QByteArray& Message)
{
    return QMessageAuthenticationCode::hash(Message, Key, QCryptographicHash::Sha256);
}

} // namespace

// ------------------------------------------------------------------ seed and commitment

QByteArray NewSeed()
{
    std::array<quint32, kSeedBytes / 4> words;
    // kSeedBytes / 4 gives eight 32-bit words, which fill the 32 bytes exactly.
    QRandomGenerator::system()->fillRange(words.data(), qsizetype(words.size()));
    QByteArray seed(kSeedBytes, Qt::Uninitialized);
    for (size_t i = 0; i < words.size(); ++i)
        qToBigEndian(words[i], seed.data() + 4 * i);
    return seed;
}

QString CommitmentHex(const QByteArray& Seed)
{
    return Sha256Hex(Seed);
}

QByteArray CommitmentRecord(const QString& SeedHex, const TCommitmentTerms& Terms)
{
    QStringList lines{kRecordHeading};
    // An empty SeedHex leaves the seed line out, which is how CommitmentQrText shows the terms
    // without revealing the seed.
    if (!SeedHex.isEmpty())
        lines << QStringLiteral("seed=") + SeedHex;
    lines << QStringLiteral("participants_sha256=") + Terms.ParticipantsSha256
          << QStringLiteral("prizes_sha256=") + Terms.PrizesSha256 << QStringLiteral("order=") + Terms.Order
          << QStringLiteral("no_repeat=") + (Terms.NoRepeat ? u'1' : u'0');
    // join puts LF only between lines, so the record has no trailing LF; one more byte would
    // change every commitment hash.
    return lines.join(u'\n').toUtf8();
}

QString CommitmentV2(const QByteArray& Seed, const TCommitmentTerms& Terms)
{
    return Sha256Hex(CommitmentRecord(QString::fromLatin1(Seed.toHex()), Terms));
}

QString CommitmentQrText(const QString& Commitment, const TCommitmentTerms& Terms)
{
    return QString::fromUtf8(CommitmentRecord(QString(), Terms)) + QStringLiteral("\ncommitment=") + Commitment;
}

std::optional<QString> NormalizedPublicValue(const QString& Typed)
{
    const QString value = Typed.normalized(QString::NormalizationForm_KC).trimmed();
    if (!IsPublicValue(value))
        return std::nullopt;
    return value;
}

bool IsPublicValue(const QString& Value)
{
    if (Value.isEmpty() || Value.size() > kMaxPublicValueDigits)
        return false;
    // Only '0' to '9' pass, so digits from other scripts that survive NFKC are rejected.
    return std::all_of(Value.cbegin(), Value.cend(), [](QChar c) { return c >= u'0' && c <= u'9'; });
}

QString GroupHex(const QString& Hex, int GroupSize)
{
    QString grouped;
    // qMax keeps the division away from zero; for 64 hex digits in groups of 4 this reserves 80
    // characters, and 15 spaces are used.
    grouped.reserve(Hex.size() + Hex.size() / qMax(1, GroupSize));
    for (qsizetype i = 0; i < Hex.size(); ++i) {
        // A GroupSize of 0 or less inserts no spaces; "abcdef12" with 4 gives "abcd ef12".
        if (i > 0 && GroupSize > 0 && i % GroupSize == 0)
            grouped += u' ';
        grouped += Hex.at(i);
    }
    return grouped;
}

// ------------------------------------------------------------------ the round

QByteArray RoundMessage(const QString& PublicValue, qint64 PrizeId, qint64 RoundNo, qint64 RedrawNo,
                        const QString& CandidateHash)
{
    const QChar lf(u'\n');
    return (PublicValue + lf + QString::number(PrizeId) + lf + QString::number(RoundNo) + lf
            + QString::number(RedrawNo) + lf + CandidateHash)
        .toUtf8();
}

QByteArray RoundKey(const QByteArray& Seed, const QString& PublicValue, qint64 PrizeId, qint64 RoundNo,
                    qint64 RedrawNo, const QString& CandidateHash)
{
    return HmacSha256(Seed, RoundMessage(PublicValue, PrizeId, RoundNo, RedrawNo, CandidateHash));
}

TDrawStream::TDrawStream(QByteArray RoundKey) : FKey(std::move(RoundKey)) {}

quint64 TDrawStream::Next()
{
    // FBlock starts empty, so the first call computes block 0; each 32-byte block yields four
    // integers before the next block is computed.
    if (FAt == FBlock.size()) {
        char counter[8];
        qToBigEndian(FBlockNo, counter);
        FBlock = HmacSha256(FKey, QByteArray(counter, 8));
        ++FBlockNo;
        FAt = 0;
    }
    const quint64 x = qFromBigEndian<quint64>(FBlock.constData() + FAt);
    FAt += 8;
    ++FTaken;
    return x;
}

quint64 UniformBelow(quint64 M, const std::function<quint64()>& Next)
{
    if (M == 0)
        throw ERaffleError(QStringLiteral("uniform(0) has no value"));
    // 2^64 mod M, computed in 64 bits: (2^64 - M) mod M.
    const quint64 excess = (quint64(0) - M) % M;
    for (;;) {
        const quint64 x = Next();
        // With no excess every x is kept; otherwise 2^64 - excess is the
        // first value of the incomplete last run of M.
        if (excess == 0 || x < quint64(0) - excess)
            return x % M;
    }
}

TDrawOrder::TDrawOrder(QByteArray RoundKey, QStringList Sorted)
    : FStream(std::move(RoundKey)), FSorted(std::move(Sorted))
{
}

const QString& TDrawOrder::At(qsizetype J)
{
    const qsizetype n = FSorted.size();
    const auto at = [this](qsizetype i) {
        const auto found = FMoved.find(i);
        return found == FMoved.end() ? i : found->second;
    };
    const auto next = [this] { return FStream.Next(); };
    // Steps run only up to J, and each step fixes L[j] for good; J must be below Size(), or step n
    // reaches UniformBelow(0) and raises ERaffleError.
    while (qsizetype(FFinal.size()) <= J) {
        const qsizetype j = qsizetype(FFinal.size());
        const qsizetype r = qsizetype(UniformBelow(quint64(n - j), next));
        // Both positions are read before either is written; when r = 0 they are the same and j
        // keeps its own entry.
        const qsizetype a = at(j), b = at(j + r);
        FMoved[j] = b;
        FMoved[j + r] = a;
        FFinal.push_back(b);
        // Position j is never read again through the map.
        FMoved.erase(j);
    }
    return FSorted.at(FFinal[size_t(J)]);
}

TRoundDraw DrawRound(const QByteArray& Seed, const QString& PublicValue, qint64 PrizeId, qint64 RoundNo,
                     qint64 RedrawNo, const QStringList& Candidates, int K)
{
    return DrawRound(Seed, PublicValue, PrizeId, RoundNo, RedrawNo, SortCandidates(Candidates), K);
}

TRoundDraw DrawRound(const QByteArray& Seed, const QString& PublicValue, qint64 PrizeId, qint64 RoundNo,
                     qint64 RedrawNo, const TSortedCandidates& Candidates, int K)
{
    TRoundDraw draw;
    draw.Sorted = Candidates.Sorted;
    draw.CandidateHash = Candidates.CandidateHash;
    TDrawStream stream(RoundKey(Seed, PublicValue, PrizeId, RoundNo, RedrawNo, draw.CandidateHash));
    const auto next = [&stream] { return stream.Next(); };

    // Partial Fisher-Yates over positions in the sorted list: only the k
    // places it touches are kept, so a round of 100 winners of 100,000
    // candidates costs 100 steps, not a list of 100,000 positions.
    const qsizetype n = draw.Sorted.size();
    // A negative K draws nobody, and a K above n draws all n.
    const qsizetype k = qBound(qsizetype(0), qsizetype(K), n);
    std::unordered_map<qsizetype, qsizetype> moved; // L[i] where it is not i
    const auto at = [&moved](qsizetype i) {
        const auto found = moved.find(i);
        return found == moved.end() ? i : found->second;
    };
    // All swaps are done before any winner is read; this is equivalent to reading as it goes,
    // because step j never changes earlier places.
    for (qsizetype j = 0; j < k; ++j) {
        const qsizetype r = qsizetype(UniformBelow(quint64(n - j), next));
        const qsizetype a = at(j), b = at(j + r);
        moved[j] = b;
        moved[j + r] = a;
    }
    for (qsizetype j = 0; j < k; ++j) {
        const qsizetype winner = at(j);
        draw.Winners.append(draw.Sorted.at(winner));
        // Order maps a sorted index back to where that candidate stood in the list as handed in.
        draw.WinnerPositions.append(Candidates.Order[size_t(winner)]);
    }
    return draw;
}

// ------------------------------------------------------------------ the setting

bool VerifiableDrawEnabled()
{
    // A missing key reads as false, so the mode is off until it is switched on.
    return ReadIniBool(kVerifySection, kVerifyEnabledKey, false);
}

bool SetVerifiableDrawEnabled(bool Enabled)
{
    return WriteIniBool(kVerifySection, kVerifyEnabledKey, Enabled);
}
