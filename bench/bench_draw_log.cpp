// What the draw log costs: the candidate hash of a roll of 100,000 names,
// the log entry of a stop of 100 winners, the export of a long log and its
// check against the database.

#include "uDbHelper.h"
#include "uDrawLog.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

double Median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    SetProgramFolder(dir.path());
    EnsureDataFolder();

    QStringList titles;
    for (int i = 0; i < 100000; ++i)
        titles << QStringLiteral("参选人%1").arg(i * 7919 % 100000, 6, 10, QLatin1Char('0'));

    std::vector<double> hashes;
    for (int r = 0; r < 7; ++r) {
        QElapsedTimer t;
        t.start();
        const QString h = CandidateHash(titles);
        hashes.push_back(t.nsecsElapsed() / 1e6);
        if (h.size() != 64)
            return 1;
    }
    std::printf("candidate_hash_100000_titles %.1f ms\n", Median(hashes));

    // 1,000 participants, ten prizes of 100, one stop of 100 each.
    {
        TDbCommand command(kDbFile, TDbCommand::Transaction);
        for (int p = 1; p <= 10; ++p)
            command.Db().ExecSQL(QStringLiteral("insert into tb_Prize(id, Title, AllNum, PerNum, PrizeTitle, PicName, Sort)"
                                                " values(?, ?, 100, 100, '', '', ?)"),
                                 {p, QStringLiteral("奖项%1").arg(p), p});
        for (int i = 0; i < 1000; ++i)
            command.Db().ExecSQL(QStringLiteral("insert into tb_Name(id, Title) values(?, ?)"), {i + 1, titles.at(i)});
        command.Commit();
    }
    std::vector<double> stops;
    for (int p = 1; p <= 10; ++p) {
        TDbCommand command(kDbFile, TDbCommand::Transaction);
        command.Db(); // the open is the stop's in any case
        QList<TLoggedWinner> winners;
        for (int i = 0; i < 100; ++i) {
            const int id = (p - 1) * 100 + i + 1;
            command.Db().ExecSQL(QStringLiteral("update tb_Name set PrizeID = ? where id = ?"), {p, id});
            winners << TLoggedWinner{id, titles.at(id - 1)};
        }
        QElapsedTimer t;
        t.start();
        // The hash is taken when the roll starts; the stop writes the entry.
        AppendStopEntry(p, QStringLiteral("奖项%1").arg(p), 1, 0, 1000 - (p - 1) * 100,
                        QStringLiteral("0").repeated(64), winners);
        stops.push_back(t.nsecsElapsed() / 1e6);
        command.Commit();
    }
    std::printf("log_entry_of_a_stop_of_100_winners %.2f ms\n", Median(stops));

    QElapsedTimer t;
    t.start();
    const QByteArray csv = DrawLogCsvBytes(ReadDrawLog());
    std::printf("export_log_10_stops_1000_winners %.1f ms\n", t.nsecsElapsed() / 1e6);
    t.restart();
    const TLogCheck check = CheckDrawLog(csv);
    std::printf("verify_log_10_stops_1000_winners %.1f ms (%lld mismatches)\n", t.nsecsElapsed() / 1e6,
                qint64(check.Mismatches.size()));
    return 0;
}
