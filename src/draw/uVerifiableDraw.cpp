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

QByteArray JoinLf(const std::vector<QByteArray>& Lines)
{
    qsizetype size = 0;
    for (const QByteArray& l : Lines)
        size += l.size() + 1;
    QByteArray joined;
    joined.reserve(size);
    for (size_t i = 0; i < Lines.size(); ++i) {
        if (i > 0)
            joined += '\n';
        joined += Lines[i];
    }
    return joined;
}

} // namespace

// ------------------------------------------------------------------ fingerprints

QString PrizesSha256(const QList<TPrizeLine>& PrizesInDrawOrder)
{
    std::vector<QByteArray> lines;
    lines.reserve(size_t(PrizesInDrawOrder.size()));
    const QChar tab(u'\t');
    for (const TPrizeLine& p : PrizesInDrawOrder)
        lines.push_back((p.Id + tab + p.Title + tab + p.AllNum + tab + p.PerNum + tab + p.Sort).toUtf8());
    return Sha256Hex(JoinLf(lines));
}

// ------------------------------------------------------------------ seed and commitment

QByteArray NewSeed()
{
    std::array<quint32, kSeedBytes / 4> words;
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

QString GroupHex(const QString& Hex, int GroupSize)
{
    QString grouped;
    grouped.reserve(Hex.size() + Hex.size() / qMax(1, GroupSize));
    for (qsizetype i = 0; i < Hex.size(); ++i) {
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
    const qsizetype k = qBound(qsizetype(0), qsizetype(K), n);
    std::unordered_map<qsizetype, qsizetype> moved; // L[i] where it is not i
    const auto at = [&moved](qsizetype i) {
        const auto found = moved.find(i);
        return found == moved.end() ? i : found->second;
    };
    for (qsizetype j = 0; j < k; ++j) {
        const qsizetype r = qsizetype(UniformBelow(quint64(n - j), next));
        const qsizetype a = at(j), b = at(j + r);
        moved[j] = b;
        moved[j + r] = a;
    }
    for (qsizetype j = 0; j < k; ++j) {
        const qsizetype winner = at(j);
        draw.Winners.append(draw.Sorted.at(winner));
        draw.WinnerPositions.append(Candidates.Order[size_t(winner)]);
    }
    return draw;
}

// ------------------------------------------------------------------ the setting

bool VerifiableDrawEnabled()
{
    return ReadIniBool(kVerifySection, kVerifyEnabledKey, false);
}

bool SetVerifiableDrawEnabled(bool Enabled)
{
    return WriteIniBool(kVerifySection, kVerifyEnabledKey, Enabled);
}
