/*
 * Works out the values a verifiable draw rests on: the prize fingerprint, a random seed and its
 * SHA-256 commitment, and each round's winners. DrawRound sorts the candidates by their UTF-8
 * bytes and keys a TDrawStream with HMAC-SHA-256, under the seed, of the round message. It then
 * draws by a partial Fisher-Yates shuffle fed through UniformBelow, so the same seed, public
 * value, round numbers and candidates give the same winners. The on/off setting of verifiable
 * draws is read and written here too.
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

// The titles in code-point order: their UTF-8 bytes compare as unsigned
// bytes in code-point order.
struct TSortedTitles {
    QStringList Titles;
    std::vector<qsizetype> Order; // the position of each in the titles given
};

// Sorts indices, not titles: std::stable_sort keeps titles with equal bytes in the order given,
// and Order[i] is the input index of Titles[i]. For example {"b","a","b"} gives Titles
// {"a","b","b"} and Order {1,0,2}.
TSortedTitles SortTitles(const QStringList& Titles)
{
    std::vector<QByteArray> utf8;
    utf8.reserve(size_t(Titles.size()));
    for (const QString& t : Titles)
        utf8.push_back(t.toUtf8());
    std::vector<qsizetype> order(utf8.size());
    for (size_t i = 0; i < order.size(); ++i)
        order[i] = qsizetype(i);
    std::stable_sort(order.begin(), order.end(),
                     [&utf8](qsizetype a, qsizetype b) { return utf8[size_t(a)] < utf8[size_t(b)]; });
    TSortedTitles sorted;
    sorted.Titles.reserve(Titles.size());
    for (qsizetype i : order)
        sorted.Titles.append(Titles.at(i));
    sorted.Order = std::move(order);
    return sorted;
}

// A newline goes between lines, none after the last: {"x","y"} gives "x\ny", and an empty list
// gives an empty array.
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
    // One line per prize, in the order given: id, title, AllNum, PerNum and Sort, separated by
    // tabs. PrizeTitle takes no part.
    for (const TPrizeLine& p : PrizesInDrawOrder)
        lines.push_back((p.Id + tab + p.Title + tab + p.AllNum + tab + p.PerNum + tab + p.Sort).toUtf8());
    return Sha256Hex(JoinLf(lines));
}

// ------------------------------------------------------------------ seed and commitment

QByteArray NewSeed()
{
    // Each 32-bit word from the system generator is written big-endian, so the seed's bytes do not
    // depend on the machine's byte order.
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
    // qMax keeps the reserve from dividing by zero; a GroupSize of 0 or less inserts no spaces.
    // With 4, "abcdef" becomes "abcd ef".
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
    // The fields come in this fixed order, separated by newlines, with numbers in plain decimal,
    // so the key RoundKey derives depends on every field, the candidates' hash included.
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
    // Once every 8-byte word of the current block is taken, the next block is HMAC-SHA-256, under
    // the round key, of the block number as 8 big-endian bytes: four words per block.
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
    // Rejection keeps the result uniform. With M = 3, 2^64 mod 3 = 1, so only x = 2^64 - 1 is
    // drawn again, and the other 2^64 - 1 values split evenly over 0, 1 and 2. A power of two such
    // as M = 4 has no excess and never redraws.
    for (;;) {
        const quint64 x = Next();
        // With no excess every x is kept; otherwise 2^64 - excess is the
        // first value of the incomplete last run of M.
        if (excess == 0 || x < quint64(0) - excess)
            return x % M;
    }
}

TRoundDraw DrawRound(const QByteArray& Seed, const QString& PublicValue, qint64 PrizeId, qint64 RoundNo,
                     qint64 RedrawNo, const QStringList& Candidates, int K, const QString& CandidateHashGiven)
{
    TRoundDraw draw;
    TSortedTitles sorted = SortTitles(Candidates);
    // An empty CandidateHashGiven means the hash is worked out from Candidates here.
    draw.CandidateHash = CandidateHashGiven.isEmpty() ? CandidateHash(Candidates) : CandidateHashGiven;
    draw.Sorted = std::move(sorted.Titles);
    TDrawStream stream(RoundKey(Seed, PublicValue, PrizeId, RoundNo, RedrawNo, draw.CandidateHash));
    const auto next = [&stream] { return stream.Next(); };

    // L holds positions in the sorted list; swapping them is swapping the
    // titles, without copying a list of 100,000 of them.
    std::vector<qsizetype> L(size_t(draw.Sorted.size()));
    for (size_t i = 0; i < L.size(); ++i)
        L[i] = qsizetype(i);
    const qsizetype n = qsizetype(L.size());
    // K is clamped to 0..n: a negative K draws no one, and one above n draws every candidate. With
    // n = 5 and K = 2, the first step takes r below 5 and swaps L[0] with L[r]; the second takes r
    // below 4 and swaps L[1] with L[1 + r].
    const qsizetype k = qBound(qsizetype(0), qsizetype(K), n);
    for (qsizetype j = 0; j < k; ++j) {
        const qsizetype r = qsizetype(UniformBelow(quint64(n - j), next));
        std::swap(L[size_t(j)], L[size_t(j + r)]);
    }
    for (qsizetype j = 0; j < k; ++j) {
        draw.Winners.append(draw.Sorted.at(L[size_t(j)]));
        // Winners keep their draw order; WinnerPositions maps each winner back through Order to
        // its index in Candidates.
        draw.WinnerPositions.append(sorted.Order[size_t(L[size_t(j)])]);
    }
    return draw;
}

// ------------------------------------------------------------------ the setting

bool VerifiableDrawEnabled()
{
    // Off when nothing is stored for the key.
    return ReadIniBool(kVerifySection, kVerifyEnabledKey, false);
}

bool SetVerifiableDrawEnabled(bool Enabled)
{
    return WriteIniBool(kVerifySection, kVerifyEnabledKey, Enabled);
}
