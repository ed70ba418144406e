/*
 * Builds the lower-case hex SHA-256 fingerprints of participant titles and of prize lines. For
 * version 2 and later, each record becomes a line of escaped, TAB-joined fields. The lines are
 * sorted by their UTF-8 bytes and hashed with an LF between neighbours. Version 1 instead passes
 * participants to CandidateHash and prizes to PrizesSha256. PrizesSha256 joins unescaped prize
 * lines in the order given, without sorting and without the item field.
 */
#include "uDrawFingerprint.h"
#include "uDrawLog.h"

#include <QCryptographicHash>
#include <algorithm>
#include <vector>

namespace {

// Feeds the lines to the hash with one LF between neighbours and none after the last, so ["a","b"]
// hashes the bytes a LF b, and an empty vector hashes no bytes at all.
QString JoinedSha256(const std::vector<QByteArray>& Lines)
{
    QCryptographicHash hash(QCryptographicHash::Sha256);
    for (size_t i = 0; i < Lines.size(); ++i) {
        if (i > 0)
            hash.addData(QByteArrayView("\n", 1));
        hash.addData(Lines[i]);
    }
    return QString::fromLatin1(hash.result().toHex());
}

// The lines sorted by their UTF-8 bytes (QByteArray compares as unsigned
// bytes), joined by LF, hashed.
QString SortedLinesSha256(std::vector<QByteArray>& Lines)
{
    // Sorts the caller's vector in place; QByteArray's operator< compares unsigned bytes, so UTF-8
    // lines end up in code-point order.
    std::sort(Lines.begin(), Lines.end());
    return JoinedSha256(Lines);
}

} // namespace

// A backslash is doubled as well as TAB, LF and CR being spelled out. So a field holding a, a real
// TAB, b becomes a\tb, while a field already holding the text a\tb becomes a\\tb, and the two
// never collide.
QString EscapeField(const QString& Field)
{
    QString out;
    out.reserve(Field.size());
    for (const QChar c : Field) {
        switch (c.unicode()) {
        case u'\\':
            out += QStringLiteral("\\\\");
            break;
        case u'\t':
            out += QStringLiteral("\\t");
            break;
        case u'\n':
            out += QStringLiteral("\\n");
            break;
        case u'\r':
            out += QStringLiteral("\\r");
            break;
        default:
            out += c;
        }
    }
    return out;
}

// A record with no fields still yields an empty line that takes part in the sort and in the LF
// joining.
QString RecordsSha256(const QList<QStringList>& Records)
{
    std::vector<QByteArray> lines;
    lines.reserve(size_t(Records.size()));
    for (const QStringList& record : Records) {
        QString line;
        for (qsizetype i = 0; i < record.size(); ++i) {
            if (i > 0)
                line += u'\t';
            line += EscapeField(record.at(i));
        }
        lines.push_back(line.toUtf8());
    }
    return SortedLinesSha256(lines);
}

QStringList PrizeFileColumns()
{
    return {QStringLiteral("id"),   QStringLiteral("title"), QStringLiteral("places"),
            QStringLiteral("per_round"), QStringLiteral("sort"), QStringLiteral("item")};
}

QStringList PrizeRecord(const TPrizeLine& Prize)
{
    return {Prize.Id, Prize.Title, Prize.AllNum, Prize.PerNum, Prize.Sort, Prize.Item};
}

QString ParticipantsFingerprint(int Version, const QStringList& Titles)
{
    // Any version number up to 1 keeps the old participant hash, which hashes the titles raw
    // without escaping.
    if (Version <= kDrawVersion1)
        return CandidateHash(Titles);
    // One field a record: the lines are the escaped titles. Most titles hold
    // nothing to escape, and 100,000 of them are hashed at every commitment.
    std::vector<QByteArray> lines;
    lines.reserve(size_t(Titles.size()));
    for (const QString& title : Titles) {
        // Escaping a title without any of the four characters returns it unchanged, so skipping
        // EscapeField here gives the same bytes while saving a copy per title.
        const bool plain = std::none_of(title.cbegin(), title.cend(), [](QChar c) {
            return c == u'\\' || c == u'\t' || c == u'\n' || c == u'\r';
        });
        lines.push_back(plain ? title.toUtf8() : EscapeField(title).toUtf8());
    }
    return SortedLinesSha256(lines);
}

QString PrizesFingerprint(int Version, const QList<TPrizeLine>& Prizes)
{
    if (Version <= kDrawVersion1)
        return PrizesSha256(Prizes);
    QList<QStringList> records;
    records.reserve(Prizes.size());
    for (const TPrizeLine& p : Prizes)
        records.append(PrizeRecord(p));
    return RecordsSha256(records);
}

QString PrizesSha256(const QList<TPrizeLine>& PrizesInDrawOrder)
{
    std::vector<QByteArray> lines;
    lines.reserve(size_t(PrizesInDrawOrder.size()));
    const QChar tab(u'\t');
    for (const TPrizeLine& p : PrizesInDrawOrder)
        lines.push_back((p.Id + tab + p.Title + tab + p.AllNum + tab + p.PerNum + tab + p.Sort).toUtf8());
    return JoinedSha256(lines);
}
