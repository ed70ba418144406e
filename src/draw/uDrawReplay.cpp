#include "uDrawReplay.h"
#include "uErrors.h"
#include "uDrawLog.h"
#include "uVerifiableDraw.h"

#include <QCryptographicHash>
#include <QFile>
#include <QSet>
#include <QStringDecoder>
#include <algorithm>

namespace {

QStringList ToList(const QSet<QString>& Set)
{
    return QStringList(Set.begin(), Set.end());
}

std::optional<qint64> Number(const QString& Text)
{
    bool ok = false;
    const qint64 v = Text.toLongLong(&ok);
    return ok ? std::optional<qint64>(v) : std::nullopt;
}

// A stop of an open commitment, kept until its seed is revealed.
struct TPendingRound {
    QString Name;
    TLogRow Row;
    QStringList Candidates;
    QStringList Winners;
};

} // namespace

QList<TLogRow> LogRowsOf(const QByteArray& CsvBytes)
{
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

TParticipantFile ReadParticipantFile(const QString& Path)
{
    QFile file(Path);
    if (!file.open(QIODevice::ReadOnly))
        throw EInOutError(QStringLiteral("Cannot read the participant file %1: %2").arg(Path, file.errorString()));
    const QByteArray bytes = file.readAll();
    QStringDecoder utf8(QStringDecoder::Utf8);
    const QString text = utf8.decode(bytes); // hasError is known once decoded
    Q_UNUSED(text);
    if (utf8.hasError())
        throw EInOutError(QStringLiteral("The participant file %1 is not UTF-8 text.").arg(Path));
    const QList<QStringList> rows = ParseCsv(bytes);
    if (rows.isEmpty())
        throw EInOutError(QStringLiteral("The participant file %1 is empty.").arg(Path));
    const QStringList& header = rows.constFirst();
    qsizetype titleAt = header.indexOf(kParticipantTitleColumn);
    if (titleAt < 0 && header.size() == 1)
        titleAt = 0;
    if (titleAt < 0)
        throw EInOutError(QStringLiteral("The participant file %1 has no column %2.").arg(Path, kParticipantTitleColumn));
    const qsizetype prizeAt = header.indexOf(kParticipantPrizeColumn);

    TParticipantFile participants;
    if (prizeAt >= 0)
        participants.PrizeOf.emplace();
    for (qsizetype r = 1; r < rows.size(); ++r) {
        const QStringList& row = rows.at(r);
        // A blank line (one empty field) is no participant.
        if (row.size() == 1 && row.constFirst().isEmpty())
            continue;
        if (titleAt >= row.size())
            continue;
        participants.Titles << row.at(titleAt);
        if (prizeAt >= 0 && prizeAt < row.size())
            participants.PrizeOf->insert(row.at(titleAt), row.at(prizeAt));
    }
    return participants;
}

QStringList ReplayVerifiableDraws(const QList<TLogRow>& Rows, const TParticipantFile& Participants)
{
    QStringList problems;
    const QSet<QString> everyone(Participants.Titles.begin(), Participants.Titles.end());
    const QString participantsHash = CandidateHash(Participants.Titles);
    QSet<QString> winnersSoFar, absent;
    QHash<QString, QString> holders;
    std::optional<TLogRow> commitment;
    QList<TPendingRound> rounds;
    QString option; // the no-repeat option the open commitment's rounds were drawn with

    for (qsizetype at = 0; at < Rows.size(); ++at) {
        const TLogRow& e = Rows.at(at);
        const QString where = QStringLiteral("Entry %1").arg(at + 1);
        const QString event = e.value(QStringLiteral("event"));
        if (event == u"clear") {
            winnersSoFar.clear();
            absent.clear();
            holders.clear();
        } else if (event == u"absent") {
            absent.insert(e.value(QStringLiteral("winners")));
            holders.remove(e.value(QStringLiteral("winners")));
        } else if (event == u"commit") {
            if (commitment)
                problems << QStringLiteral("%1: a new commitment while %2 was not revealed")
                                .arg(where, commitment->value(QStringLiteral("commitment")));
            commitment = e;
            rounds.clear();
            option.clear();
            if (participantsHash != e.value(QStringLiteral("participants_sha256")))
                problems << QStringLiteral("%1: the participant list does not match the committed fingerprint %2 "
                                           "(it hashes to %3)")
                                .arg(where, e.value(QStringLiteral("participants_sha256")), participantsHash);
        } else if (event == u"stop") {
            const QStringList winners = SplitWinners(e.value(QStringLiteral("winners")), everyone);
            if (commitment) {
                const QString roundName = QStringLiteral("%1 (%2 round %3, redraw %4)")
                                              .arg(where, e.value(QStringLiteral("prize")),
                                                   e.value(QStringLiteral("round")), e.value(QStringLiteral("redraw")));
                const QSet<QString> full = everyone - absent;
                const QSet<QString> noRepeat = full - winnersSoFar;
                const QString logged = e.value(QStringLiteral("candidate_sha256"));
                const bool repeatMatches = CandidateHash(ToList(full)) == logged;
                const bool noRepeatMatches = CandidateHash(ToList(noRepeat)) == logged;
                if (!repeatMatches && !noRepeatMatches) {
                    problems << QStringLiteral("%1: the candidates are not the committed participants less absentees "
                                               "and earlier winners (candidate hash %2)")
                                    .arg(roundName, logged);
                } else {
                    const QString matched =
                        repeatMatches ? QStringLiteral("repeats allowed") : QStringLiteral("no repeat");
                    // The no-repeat option is fixed by the commitment: one
                    // draw cannot use both.
                    if (repeatMatches != noRepeatMatches) {
                        if (!option.isEmpty() && option != matched)
                            problems << QStringLiteral("%1: drawn with %2, earlier rounds with %3")
                                            .arg(roundName, matched, option);
                        option = matched;
                    }
                    const QStringList candidates = ToList(repeatMatches ? full : noRepeat);
                    rounds << TPendingRound{roundName, e, candidates, winners};
                    if (e.value(QStringLiteral("candidates")) != QString::number(candidates.size()))
                        problems << QStringLiteral("%1: %2 candidates in the log, %3 reconstructed")
                                        .arg(roundName, e.value(QStringLiteral("candidates")))
                                        .arg(candidates.size());
                }
            }
            for (const QString& name : winners) {
                winnersSoFar.insert(name);
                holders.insert(name, e.value(QStringLiteral("prize")));
            }
        } else if (event == u"reveal") {
            if (!commitment) {
                problems << QStringLiteral("%1: a seed revealed without a commitment").arg(where);
                continue;
            }
            const QString seedHex = e.value(QStringLiteral("seed"));
            const QByteArray seed = QByteArray::fromHex(seedHex.toLatin1());
            const bool wellFormed = seedHex.size() % 2 == 0 && seed.toHex() == seedHex.toLower().toLatin1();
            if (!wellFormed || CommitmentHex(seed) != commitment->value(QStringLiteral("commitment"))) {
                problems << QStringLiteral("%1: SHA-256 of the revealed seed is not the commitment %2")
                                .arg(where, commitment->value(QStringLiteral("commitment")));
            } else {
                for (const TPendingRound& round : std::as_const(rounds)) {
                    const auto prizeId = Number(round.Row.value(QStringLiteral("prize_id")));
                    const auto roundNo = Number(round.Row.value(QStringLiteral("round")));
                    const auto redrawNo = Number(round.Row.value(QStringLiteral("redraw")));
                    if (!prizeId || !roundNo || !redrawNo) {
                        problems << QStringLiteral("%1: prize id, round or redraw is not a number").arg(round.Name);
                        continue;
                    }
                    const QStringList expected =
                        DrawRound(seed, commitment->value(QStringLiteral("public_value")), *prizeId, *roundNo,
                                  *redrawNo, round.Candidates, int(round.Winners.size()))
                            .Winners;
                    if (expected != round.Winners)
                        problems << QStringLiteral("%1: winners %2 in the log, the algorithm gives %3")
                                        .arg(round.Name, round.Winners.join(kWinnerSeparator),
                                             expected.join(kWinnerSeparator));
                }
            }
            commitment.reset();
            rounds.clear();
            option.clear();
        } else {
            problems << QStringLiteral("%1: unknown event '%2'").arg(where, event);
        }
    }

    if (commitment)
        problems << QStringLiteral("the commitment %1 was never revealed")
                        .arg(commitment->value(QStringLiteral("commitment")));
    if (Participants.PrizeOf) {
        QSet<QString> names(Participants.PrizeOf->keyBegin(), Participants.PrizeOf->keyEnd());
        for (auto it = holders.cbegin(); it != holders.cend(); ++it)
            names.insert(it.key());
        for (const QString& name : SortedByCodePoint(ToList(names))) {
            const QString inFile = Participants.PrizeOf->value(name);
            const QString inLog = holders.value(name);
            if (inFile != inLog)
                problems << QStringLiteral("participant %1: prize '%2' in the participant file, the log gives '%3'")
                                .arg(name, inFile, inLog);
        }
    }
    return problems;
}
