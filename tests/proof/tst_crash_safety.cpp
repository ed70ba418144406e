// Crash safety: proof_driver runs stops of the draw, name imports, settings
// saves or the prize commands (save, move, delete, "重新开始抽奖") in a
// program folder until it dies with SIGKILL, again and again. It stops
// itself at each write boundary of the operation (before a write of the
// database or of its journal, a sync, the journal's delete, the settings
// file's write, sync, link and rename: see WriteBoundaries.h), and a few
// times it is killed from outside at a random moment. After every kill the
// folder must hold what the program promised: a database that opens with the
// key and passes the engine's integrity check; exactly the winners the
// driver had on show, by name, for every stop it finished, and for a stop it
// was killed in all of that round's names or none; imports all or nothing; a
// settings file written by one whole save; a prize command done whole or not
// at all.
//
// PROOF_SEED=<number> repeats the random kill moments of an earlier run.

#include "ProofProtocol.h"
#include "TestSupport.h"
#include "uDbHelper.h"
#include "uIniFile.h"
#include "ufrmSetting.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSet>
#include <QTest>
#include <QThread>

#include <algorithm>
#include <csignal>
#include <iterator>
#include <memory>
#include <optional>

namespace {

// Kills at random moments per mode, besides those at the write boundaries:
// a kill from outside, as a running program meets it.
constexpr int kRandomKills = 3;
// How often a write boundary is tried in operations that do not reach it
// before the test gives up on meeting it.
constexpr int kBoundaryAttempts = 4;

// The run of a boundary past every run an operation has: the driver stops
// right after the operation's done line.
constexpr int kPastTheEnd = 1000000;

// A padding section the settings saves must carry over untouched; it also
// makes each rewrite long enough for kills to land inside it.
constexpr int kNoteLines = 3000;

QString NoteValue(int i) { return QStringLiteral("第%1行 keep this text as it is; 50% \"quoted\"").arg(i); }

// What a run of the driver printed, and where it was when it died.
struct TRun {
    QStringList Lines;
    QString Ready;
    // The last line that reports a finished operation (or the ready line),
    // and the operation begun after it and not finished, if any.
    QString LastDone;
    QString OpenBegin;
    // How the driver stopped itself: "kill before <label> run=<r> at=<p>" or
    // "kill after <operation>"; empty when it was killed from outside.
    QString Kill;
    bool KilledInside() const { return !OpenBegin.isEmpty(); }
};

// A write boundary: before event Position of run Run of the operation's
// Occurrence-th time since the driver's start.
struct TBoundary {
    int Occurrence = 1, Run = kPastTheEnd, Position = 1;
};

// The runs of write events of an operation, from the io=... fact of its
// done line: "write-journal*37,sync-journal*1" gives {write journal, 37},
// {sync journal, 1}.
QList<std::pair<QString, int>> TraceOf(const QString& doneLine)
{
    QList<std::pair<QString, int>> runs;
    for (const QString& run : Proof::Facts(doneLine).value(QStringLiteral("io")).split(u',', Qt::SkipEmptyParts))
        runs.append({run.section(u'*', 0, 0).replace(u'-', u' '), run.section(u'*', 1).toInt()});
    return runs;
}

// Where to stop in each run of a trace: its first and second event, the
// middle one and the last one (a run of writes cut at its start, after one
// write, half way and before its end).
QList<std::pair<int, int>> BoundariesOf(const QList<std::pair<QString, int>>& trace)
{
    QList<std::pair<int, int>> out;
    for (qsizetype r = 0; r < trace.size(); ++r) {
        const int length = trace.at(r).second;
        QList<int> positions{1, 2, (length + 1) / 2, length};
        std::sort(positions.begin(), positions.end());
        positions.erase(std::unique(positions.begin(), positions.end()), positions.end());
        for (int p : positions)
            if (p >= 1 && p <= length)
                out.append({int(r + 1), p});
    }
    return out;
}

TRun Summarize(const QStringList& lines)
{
    TRun run;
    run.Lines = lines;
    for (const QString& line : lines) {
        if (line.startsWith(QStringLiteral("ready "))) {
            run.Ready = line;
            run.LastDone = line;
            run.OpenBegin.clear();
        } else if (line.startsWith(QStringLiteral("done "))) {
            run.LastDone = line;
            run.OpenBegin.clear();
        } else if (line.startsWith(QStringLiteral("begin "))) {
            run.OpenBegin = line;
        } else if (line.startsWith(QStringLiteral("kill "))) {
            run.Kill = line;
        }
    }
    return run;
}

qint64 FactOf(const QString& line, const QString& key) { return Proof::Facts(line).value(key, QStringLiteral("-1")).toLongLong(); }

// The value of Key on the last ready or done line that reports it.
qint64 LastReported(const TRun& run, const QString& key)
{
    for (auto it = run.Lines.crbegin(); it != run.Lines.crend(); ++it)
        if ((it->startsWith(QStringLiteral("done ")) || it->startsWith(QStringLiteral("ready ")))
            && Proof::Facts(*it).contains(key))
            return FactOf(*it, key);
    return -1;
}

// Prizes and winners as stored, or as the driver's reports say they must be.
struct TDrawState {
    struct TPrize {
        QString Title;
        qint64 All = 0, Per = 0, Sort = 0;
        bool operator==(const TPrize&) const = default;
    };
    QMap<qint64, TPrize> Prizes;
    QMap<QString, qint64> Winners; // participant title -> prize id
    bool operator==(const TDrawState&) const = default;

    static TDrawState Read()
    {
        TDrawState s;
        const TSQLiteTable prizes = OpenTable(QStringLiteral("select id, Title, AllNum, PerNum, Sort from tb_Prize"));
        for (int r = 0; r < prizes.RowCount(); ++r)
            s.Prizes.insert(prizes.Cell(r, 0).toLongLong(),
                            {prizes.Cell(r, 1), prizes.Cell(r, 2).toLongLong(), prizes.Cell(r, 3).toLongLong(),
                             prizes.Cell(r, 4).toLongLong()});
        const TSQLiteTable winners = OpenTable(QStringLiteral("select Title, PrizeID from tb_Name where PrizeID is not null"));
        for (int r = 0; r < winners.RowCount(); ++r)
            s.Winners.insert(winners.Cell(r, 0), winners.Cell(r, 1).toLongLong());
        return s;
    }

    // What the operation of a begin line leaves, Names being the names on
    // show before a stop.
    TDrawState After(const QString& begin, const QStringList& names) const
    {
        TDrawState s = *this;
        const QMap<QString, QString> facts = Proof::Facts(begin);
        const QString op = begin.section(u' ', 1, 1);
        const qint64 id = facts.value(QStringLiteral("id")).toLongLong();
        if (op == u"stop") {
            for (const QString& n : names)
                s.Winners.insert(n, facts.value(QStringLiteral("prize")).toLongLong());
        } else if (op == u"clear" || op == u"restart") {
            s.Winners.clear();
        } else if (op == u"delete") {
            s.Prizes.remove(id);
            for (auto it = s.Winners.begin(); it != s.Winners.end();)
                it = it.value() == id ? s.Winners.erase(it) : std::next(it);
        } else if (op == u"save") {
            TPrize& p = s.Prizes[id];
            if (facts.value(QStringLiteral("mode")) == u"add") {
                for (const TPrize& other : std::as_const(Prizes))
                    p.Sort = qMax(p.Sort, other.Sort);
                ++p.Sort;
            }
            p.Title = facts.value(QStringLiteral("title"));
            p.All = facts.value(QStringLiteral("all")).toLongLong();
            p.Per = facts.value(QStringLiteral("per")).toLongLong();
        } else if (op == u"move") {
            for (const QString& pair : facts.value(QStringLiteral("after")).split(u',', Qt::SkipEmptyParts))
                s.Prizes[pair.section(u':', 0, 0).toLongLong()].Sort = pair.section(u':', 1, 1).toLongLong();
        }
        return s;
    }

    QString Describe() const
    {
        QStringList prizes;
        for (auto it = Prizes.cbegin(); it != Prizes.cend(); ++it)
            prizes << QStringLiteral("%1:%2/%3/%4@%5").arg(it.key()).arg(it->Title).arg(it->All).arg(it->Per).arg(it->Sort);
        QMap<qint64, int> perPrize;
        for (qint64 p : Winners)
            ++perPrize[p];
        QStringList counts;
        for (auto it = perPrize.cbegin(); it != perPrize.cend(); ++it)
            counts << QStringLiteral("%1:%2").arg(it.key()).arg(it.value());
        return QStringLiteral("prizes [%1], winners per prize [%2]").arg(prizes.join(u' '), counts.join(u' '));
    }

    // The winners one state has and the other has not, for a message.
    static QString Difference(const TDrawState& a, const TDrawState& b)
    {
        QStringList out;
        for (auto it = a.Winners.cbegin(); it != a.Winners.cend() && out.size() < 5; ++it)
            if (b.Winners.value(it.key(), -1) != it.value())
                out << QStringLiteral("%1 -> %2 / %3").arg(it.key()).arg(it.value()).arg(b.Winners.value(it.key(), -1));
        for (auto it = b.Winners.cbegin(); it != b.Winners.cend() && out.size() < 10; ++it)
            if (!a.Winners.contains(it.key()))
                out << QStringLiteral("%1 -> none / %2").arg(it.key()).arg(it.value());
        return out.join(QStringLiteral("; "));
    }
};

// Replays a run's reports on the state it started from: what every finished
// operation left, and what the one the kill landed in would leave if it
// had finished (nothing when the kill landed between operations).
std::pair<TDrawState, std::optional<TDrawState>> Replay(const TDrawState& start, const TRun& run)
{
    TDrawState state = start;
    QString openBegin;
    QStringList names;
    for (const QString& line : run.Lines) {
        if (line.startsWith(QStringLiteral("names "))) {
            QString prize;
            Proof::ParseNamesLine(line, prize, names);
        } else if (line.startsWith(QStringLiteral("begin "))) {
            openBegin = line;
        } else if (line.startsWith(QStringLiteral("done ")) && !openBegin.isEmpty()) {
            state = state.After(openBegin, names);
            openBegin.clear();
        }
    }
    if (openBegin.isEmpty())
        return {state, std::nullopt};
    return {state, state.After(openBegin, names)};
}

} // namespace

class TestCrashSafety : public QObject {
    Q_OBJECT

    QRandomGenerator FRandom;
    std::unique_ptr<TTempProgramFolder> FFolder;
    std::unique_ptr<TTestSinks> FSinks;
    // The state the previous kill left, which the next run must start from.
    qint64 FCarried = -1;

    QString DriverPath() const { return QStringLiteral(PROOF_DRIVER); }

    void StartDriver(QProcess& driver, const QString& Mode, const QString& Operation,
                     const std::optional<TBoundary>& At)
    {
        driver.setProgram(DriverPath());
        QStringList arguments{Mode, FFolder->Path()};
        if (Mode == u"prize-loop")
            arguments << Operation;
        driver.setArguments(arguments);
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        if (At)
            environment.insert(QStringLiteral("PROOF_KILL"),
                               QStringLiteral("%1 %2 %3 %4").arg(Operation).arg(At->Occurrence).arg(At->Run).arg(At->Position));
        driver.setProcessEnvironment(environment);
        driver.setProcessChannelMode(QProcess::SeparateChannels);
        driver.start();
        if (!driver.waitForStarted(10000))
            QTest::qFail("the driver did not start", __FILE__, __LINE__);
    }

    // What a driver that has ended printed; it must have died by a kill,
    // never stopped on its own.
    static TRun Collect(QProcess& driver, const QStringList& lines)
    {
        const QString errors = QString::fromLocal8Bit(driver.readAllStandardError());
        const TRun run = Summarize(lines);
        for (const QString& line : std::as_const(lines))
            if (line.startsWith(QStringLiteral("fatal ")))
                QTest::qFail(qPrintable(QStringLiteral("the driver stopped on its own: ") + line + u'\n' + errors),
                             __FILE__, __LINE__);
        if (driver.exitStatus() != QProcess::CrashExit)
            QTest::qFail(qPrintable(QStringLiteral("the driver ended by itself: ") + errors), __FILE__, __LINE__);
        if (run.Ready.isEmpty())
            QTest::qFail(qPrintable(QStringLiteral("the driver never got ready: ") + errors), __FILE__, __LINE__);
        return run;
    }

    static QStringList ReadLines(QProcess& driver, QByteArray& pending)
    {
        QStringList lines;
        pending += driver.readAllStandardOutput();
        qsizetype nl;
        while ((nl = pending.indexOf('\n')) >= 0) {
            lines << QString::fromUtf8(pending.left(nl));
            pending.remove(0, nl + 1);
        }
        return lines;
    }

    // Starts the driver and lets it stop itself at a write boundary.
    TRun RunToBoundary(const QString& Mode, const QString& Operation, const TBoundary& At)
    {
        QProcess driver;
        StartDriver(driver, Mode, Operation, At);
        if (QTest::currentTestFailed())
            return {};
        if (!driver.waitForFinished(60000)) {
            driver.kill();
            driver.waitForFinished(10000);
            QTest::qFail(qPrintable(QStringLiteral("the driver did not reach run %1, event %2 of %3 number %4 within a minute")
                                        .arg(At.Run).arg(At.Position).arg(Operation).arg(At.Occurrence)),
                         __FILE__, __LINE__);
            return {};
        }
        QByteArray pending;
        const TRun run = Collect(driver, ReadLines(driver, pending));
        if (!QTest::currentTestFailed() && run.Kill.isEmpty())
            QTest::qFail("the driver died without saying where it stopped", __FILE__, __LINE__);
        return run;
    }

    // Starts the driver, lets it work up to a random moment and kills it.
    // Operation is the work the kill should mostly land in; DelayUs the
    // longest wait after its start.
    TRun RunAndKill(const QString& Mode, const QString& Operation, qint64 DelayUs)
    {
        QProcess driver;
        StartDriver(driver, Mode, Operation, std::nullopt);
        if (QTest::currentTestFailed())
            return {};

        QStringList lines;
        QByteArray pending;
        // Most kills land while the operation runs: after it has begun a
        // random number of times, within its usual length. Some land at
        // any moment at all.
        const bool anyMoment = FRandom.bounded(6) == 0;
        const int begins = 1 + int(FRandom.bounded(3));
        const QString beginPrefix = QStringLiteral("begin ") + Operation;
        QElapsedTimer waited;
        waited.start();
        auto seen = [&] {
            if (anyMoment)
                return std::any_of(lines.cbegin(), lines.cend(),
                                   [](const QString& l) { return l.startsWith(QStringLiteral("ready ")); });
            return std::count_if(lines.cbegin(), lines.cend(),
                                 [&](const QString& l) { return l.startsWith(beginPrefix); })
                >= begins;
        };
        while (!seen() && driver.state() == QProcess::Running && waited.elapsed() < 30000) {
            driver.waitForReadyRead(100);
            lines << ReadLines(driver, pending);
        }
        const qint64 wait = anyMoment ? qint64(FRandom.bounded(400000)) : qint64(FRandom.bounded(quint32(DelayUs)));
        QThread::usleep(quint64(wait));
        if (driver.state() == QProcess::Running)
            ::kill(pid_t(driver.processId()), SIGKILL);
        driver.waitForFinished(10000);
        lines << ReadLines(driver, pending);
        return Collect(driver, lines);
    }

    // The keyed database opens and the engine finds nothing wrong in it.
    void CheckDatabaseIsWhole()
    {
        TDbCommand command;
        try {
            command.Db();
        } catch (const std::exception& e) {
            QFAIL(qPrintable(QStringLiteral("the database no longer opens with the key: ") + QString::fromUtf8(e.what())));
        }
        QCOMPARE(QueryColumn(QStringLiteral("PRAGMA integrity_check")), QStringList{QStringLiteral("ok")});
    }

    // The longest wait after an operation has begun: its usual length, so
    // that most kills land inside it, from its first statement to its commit.
    static qint64 DelayFor(const QList<qint64>& durations, qint64 fallback)
    {
        if (durations.isEmpty())
            return fallback;
        QList<qint64> sorted = durations;
        std::sort(sorted.begin(), sorted.end());
        return qMax<qint64>(1000, sorted.at(sorted.size() / 2));
    }

    static QList<qint64> Durations(const TRun& run, const QString& op)
    {
        QList<qint64> out;
        for (const QString& line : run.Lines)
            if (line.startsWith(QStringLiteral("done ") + op))
                out << FactOf(line, QStringLiteral("us"));
        return out;
    }

    // ------------------------------------------------------------ the draw

    void SeedDraw()
    {
        struct TPrize {
            const char* Title;
            int All, Per;
        };
        // Places that do not split evenly into rounds, a prize drawn in one
        // round, and rounds of a hundred winners.
        const TPrize prizes[] = {{"特等奖", 1, 1},       {"一等奖", 7, 3},       {"二等奖", 10, 10},
                                 {"三等奖", 50, 20},     {"四等奖", 250, 100},   {"五等奖", 420, 100},
                                 {"参与奖", 1500, 500}, {"纪念奖", 5, 2}};
        TDbCommand command(kDbFile, TDbCommand::Transaction);
        int sort = 1;
        for (const TPrize& p : prizes)
            command.Db().ExecSQL(QStringLiteral("insert into tb_Prize(Title, AllNum, PerNum, PrizeTitle, PicName, Sort)"
                                                " values(?, ?, ?, '', '', ?)"),
                                 {QString::fromUtf8(p.Title), p.All, p.Per, sort++});
        // More candidates than places: every round is drawn in full.
        for (int i = 0; i < 4000; ++i)
            command.Db().ExecSQL(QStringLiteral("insert into tb_Name(Title) values(?)"),
                                 {QStringLiteral("参选人%1 'q' \"%\"").arg(i, 4, 10, QLatin1Char('0'))});
        command.Commit();
    }

    // The state the previous kill left, by name.
    TDrawState FState;

    // The stored prizes and winners are those of the last finished operation,
    // or those of the one the kill landed in, whole.
    void CheckAgainstReports(const TRun& run)
    {
        const auto [reported, ifFinished] = Replay(FState, run);
        const TDrawState stored = TDrawState::Read();
        const bool asReported = stored == reported;
        const bool asFinished = ifFinished && stored == *ifFinished;
        QVERIFY2(asReported || asFinished,
                 qPrintable(QStringLiteral("the driver was at \"%1\"\nstored:   %2\nreported: %3\nwinners stored / reported: %4%5")
                                .arg(run.OpenBegin, stored.Describe(), reported.Describe(),
                                     TDrawState::Difference(stored, reported),
                                     ifFinished ? QStringLiteral("\nwinners stored / if finished: ")
                                             + TDrawState::Difference(stored, *ifFinished)
                                                : QString())));
        FState = stored;
    }

    // No prize command left half of itself behind.
    void CheckPrizeInvariants()
    {
        QCOMPARE(QueryColumn(QStringLiteral("select count(*) from tb_Name n where PrizeID is not null"
                                            " and not exists (select 1 from tb_Prize p where p.id = n.PrizeID)")),
                 QStringList{QStringLiteral("0")});
        QCOMPARE(QueryColumn(QStringLiteral("select Sort from tb_Prize group by Sort having count(*) > 1")), QStringList());
    }

    void CheckDraw(const TRun& run)
    {
        CheckDatabaseIsWhole();
        if (QTest::currentTestFailed())
            return;
        const TSQLiteTable prizes = OpenTable(QStringLiteral("select id, Title, AllNum, PerNum, HadNum from vb_Prize_HadNum"));
        for (int r = 0; r < prizes.RowCount(); ++r) {
            const qint64 all = prizes.Cell(r, 2).toLongLong();
            const qint64 per = prizes.Cell(r, 3).toLongLong();
            const qint64 had = prizes.Cell(r, 4).toLongLong();
            QVERIFY2(had <= all && (had % per == 0 || had == all),
                     qPrintable(QStringLiteral("%1 holds %2 winners, drawn %3 at a time of %4")
                                    .arg(prizes.Cell(r, 1)).arg(had).arg(per).arg(all)));
        }
        CheckPrizeInvariants();
        if (QTest::currentTestFailed())
            return;
        // The run took up what the last kill left.
        QCOMPARE(FactOf(run.Ready, QStringLiteral("total")), qint64(FState.Winners.size()));
        CheckAgainstReports(run);
    }

    void CheckPrizeCommands(const TRun& run)
    {
        CheckDatabaseIsWhole();
        if (QTest::currentTestFailed())
            return;
        CheckPrizeInvariants();
        if (QTest::currentTestFailed())
            return;
        CheckAgainstReports(run);
    }

    // Prizes of every shape, some already drawn, and participants enough
    // for every round.
    void SeedPrizeCommands()
    {
        SeedDraw();
        TDbCommand command(kDbFile, TDbCommand::Transaction);
        command.Db().ExecSQL(QStringLiteral("update tb_Name set PrizeID = (select id from tb_Prize where Sort = 4)"
                                            " where id in (select id from tb_Name order by id limit 40)"));
        command.Commit();
    }

    // ------------------------------------------------------------ imports

    QStringList FKept{QStringLiteral("kept 'one'"), QStringLiteral("kept \\two%")};

    void SeedImport() { AddKept(); }
    void AddKept()
    {
        TDbCommand command(kDbFile, TDbCommand::Transaction);
        for (const QString& t : std::as_const(FKept))
            command.Db().ExecSQL(QStringLiteral("insert into tb_Name(Title) values(?)"), {t});
        command.Commit();
    }

    void CheckImport(const TRun& run)
    {
        CheckDatabaseIsWhole();
        if (QTest::currentTestFailed())
            return;
        const QStringList titles = QueryColumn(QStringLiteral("select Title from tb_Name order by id"));
        static const QRegularExpression batchName(QStringLiteral("^Batch(\\d+)-Name(\\d+)"));
        QMap<qint64, QSet<int>> batches;
        QStringList others;
        for (const QString& t : titles) {
            const QRegularExpressionMatch m = batchName.match(t);
            if (!m.hasMatch()) {
                others << t;
                continue;
            }
            const qint64 serial = m.captured(1).toLongLong();
            const int index = m.captured(2).toInt();
            QCOMPARE(t, Proof::ImportBatchName(serial, index));
            QVERIFY2(!batches[serial].contains(index), qPrintable(t));
            batches[serial].insert(index);
        }
        QCOMPARE(others, FKept);
        qint64 expectSerial = 0;
        for (auto it = batches.cbegin(); it != batches.cend(); ++it, ++expectSerial) {
            QCOMPARE(it.key(), expectSerial);
            QVERIFY2(it.value().size() == Proof::kImportBatch,
                     qPrintable(QStringLiteral("batch %1 is stored with %2 of its %3 names")
                                    .arg(it.key()).arg(it.value().size()).arg(Proof::kImportBatch)));
        }

        const qint64 count = titles.size();
        if (FCarried >= 0)
            QCOMPARE(FactOf(run.Ready, QStringLiteral("count")), FCarried);
        const qint64 reported = LastReported(run, QStringLiteral("count"));
        QList<qint64> allowed{reported};
        if (run.OpenBegin.startsWith(QStringLiteral("begin import")))
            allowed << reported + Proof::kImportBatch;
        QVERIFY2(allowed.contains(count),
                 qPrintable(QStringLiteral("%1 names stored; the driver had reported %2 and was at \"%3\"")
                                .arg(count).arg(reported).arg(run.OpenBegin)));
        FCarried = count;
    }

    // ------------------------------------------------------------ settings saves

    // The file as the program writes it: the draw options, a first whole
    // save (serial 0) and a section of notes.
    void SeedSettings()
    {
        QList<std::pair<QString, QString>> main{{QStringLiteral("NotAllowRepeat"), QStringLiteral("1")},
                                                {QStringLiteral("HidePrizeNameAndPic"), QStringLiteral("0")},
                                                {QStringLiteral("PrizeSort"), QStringLiteral("desc")}};
        for (const QString& key : TfrmSetting::SettingKeys())
            main.append({key, SavedValue(key, 0)});
        QVERIFY(WriteIniStrings(kMainSection, main));
        QFile file(IniPath(kConfigFile));
        QVERIFY(file.open(QIODevice::Append));
        QByteArray notes = "\r\n[Notes]\r\n";
        for (int i = 0; i < kNoteLines; ++i)
            notes += QStringLiteral("Note%1=%2\r\n").arg(i).arg(NoteValue(i)).toUtf8();
        QVERIFY(file.write(notes) == notes.size());
    }

    // What a save of this serial stores under Key.
    static QString SavedValue(const QString& key, qint64 serial)
    {
        if (key == u"MainTitle")
            return QStringLiteral("标题%1").arg(serial);
        if (key == u"SubTitle")
            return QStringLiteral("副标题%1").arg(serial);
        if (key == u"MainTitleTop")
            return QString::number(serial % 71);
        if (key == u"SubTitleLeft")
            return QString::number((serial * 7) % 71);
        if (key.endsWith(QStringLiteral("FontSize")))
            return key.startsWith(QStringLiteral("Sub")) ? QStringLiteral("25") : QStringLiteral("30");
        if (key.endsWith(QStringLiteral("FontColor")))
            return key.startsWith(QStringLiteral("Main")) ? QStringLiteral("clWhite") : QStringLiteral("clYellow");
        if (key.endsWith(QStringLiteral("Font")))
            return QStringLiteral("宋体");
        if (key == u"BackgroundPic")
            return QString();
        return QStringLiteral("0");
    }

    void CheckSettings(const TRun& run)
    {
        TIniFile ini;
        QCOMPARE(ini.Load(IniPath(kConfigFile)), TIniFile::TLoadResult::Loaded);
        QString title;
        QVERIFY(ini.ReadValue(kMainSection, QStringLiteral("MainTitle"), title));
        QVERIFY2(title.startsWith(QStringLiteral("标题")), qPrintable(title));
        const qint64 serial = title.mid(2).toLongLong();
        // Every key holds what that one save wrote.
        for (const QString& key : TfrmSetting::SettingKeys()) {
            QString value;
            QVERIFY2(ini.ReadValue(kMainSection, key, value), qPrintable(key));
            QCOMPARE(value, SavedValue(key, serial));
            const qsizetype copies = std::count_if(ini.Lines().cbegin(), ini.Lines().cend(), [&](const QString& l) {
                return l.startsWith(key + u'=', Qt::CaseInsensitive);
            });
            QCOMPARE(copies, qsizetype(1));
        }
        // What the saves do not write stays.
        for (const auto& [key, expected] : {std::pair{QStringLiteral("NotAllowRepeat"), QStringLiteral("1")},
                                            std::pair{QStringLiteral("HidePrizeNameAndPic"), QStringLiteral("0")},
                                            std::pair{QStringLiteral("PrizeSort"), QStringLiteral("desc")}}) {
            QString value;
            QVERIFY2(ini.ReadValue(kMainSection, key, value), qPrintable(key));
            QCOMPARE(value, expected);
        }
        for (int i = 0; i < kNoteLines; i += 1) {
            QString value;
            QVERIFY2(ini.ReadValue(QStringLiteral("Notes"), QStringLiteral("Note%1").arg(i), value), qPrintable(QString::number(i)));
            QCOMPARE(value, NoteValue(i));
        }

        if (FCarried >= 0)
            QCOMPARE(FactOf(run.Ready, QStringLiteral("serial")), FCarried + 1);
        const qint64 reported =
            run.LastDone.startsWith(QStringLiteral("ready ")) ? FactOf(run.LastDone, QStringLiteral("serial")) - 1
                                                              : FactOf(run.LastDone, QStringLiteral("serial"));
        QList<qint64> allowed{reported};
        if (run.OpenBegin.startsWith(QStringLiteral("begin save")))
            allowed << FactOf(run.OpenBegin, QStringLiteral("serial"));
        QVERIFY2(allowed.contains(serial),
                 qPrintable(QStringLiteral("the file holds save %1; the driver had reported %2 and was at \"%3\"")
                                .arg(serial).arg(reported).arg(run.OpenBegin)));
        FCarried = serial;
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY2(QFileInfo(DriverPath()).isExecutable(), qPrintable(DriverPath()));
        bool fixed = false;
        const quint32 seed = qEnvironmentVariableIntValue("PROOF_SEED", &fixed);
        const quint32 used = fixed ? seed : QRandomGenerator::system()->generate();
        FRandom.seed(used);
        qInfo("kill moments from PROOF_SEED=%u", used);
    }

    void init()
    {
        FSinks = std::make_unique<TTestSinks>();
        FFolder = std::make_unique<TTempProgramFolder>();
        QVERIFY(FFolder->IsValid());
        FCarried = -1;
    }
    void cleanup()
    {
        FFolder.reset();
        FSinks.reset();
    }

    void killed_data()
    {
        QTest::addColumn<QString>("mode");
        QTest::addColumn<QString>("operation");
        QTest::newRow("stops of the draw") << "draw-loop" << "stop";
        QTest::newRow("name imports") << "import-loop" << "import";
        QTest::newRow("settings saves") << "settings-loop" << "save";
        // The operation's begin line has the same first word.
        QTest::newRow("prize saves") << "prize-loop" << "save";
        QTest::newRow("prize moves") << "prize-loop" << "move";
        QTest::newRow("prize deletes") << "prize-loop" << "delete";
        QTest::newRow("restarts of the draw") << "prize-loop" << "restart";
    }
    void killed()
    {
        QFETCH(QString, mode);
        QFETCH(QString, operation);
        if (mode == u"draw-loop")
            SeedDraw();
        else if (mode == u"import-loop")
            SeedImport();
        else if (mode == u"prize-loop")
            SeedPrizeCommands();
        else
            SeedSettings();
        if (QTest::currentTestFailed())
            return;
        if (mode == u"draw-loop" || mode == u"prize-loop")
            FState = TDrawState::Read();

        QList<qint64> durations;
        int kills = 0;
        auto check = [&](const TRun& run) {
            ++kills;
            durations << Durations(run, operation);
            if (mode == u"draw-loop")
                CheckDraw(run);
            else if (mode == u"prize-loop")
                CheckPrizeCommands(run);
            else if (mode == u"import-loop")
                CheckImport(run);
            else
                CheckSettings(run);
            if (QTest::currentTestFailed())
                qWarning("after kill %d: \"%s\", at \"%s\"", kills, qPrintable(run.Kill), qPrintable(run.OpenBegin));
        };

        // The first operation run through, and the driver stopped right
        // after it: its done line lists the write boundaries to stop at.
        const TRun probe = RunToBoundary(mode, operation, TBoundary{});
        if (QTest::currentTestFailed())
            return;
        check(probe);
        if (QTest::currentTestFailed())
            return;
        QCOMPARE(probe.Kill, QStringLiteral("kill after ") + operation);
        const QList<std::pair<QString, int>> trace = TraceOf(probe.LastDone);
        QVERIFY2(!trace.isEmpty(), qPrintable(QStringLiteral("the %1 wrote nothing: ").arg(operation) + probe.LastDone));

        // Each boundary in the first, second or third operation since the
        // start: the ones before it finished, the state moves on. The
        // operations are picked at random, and one may write less than the
        // first (a prize moved up that is already at the top writes
        // nothing): a boundary it does not reach is tried again in another.
        const QList<std::pair<int, int>> boundaries = BoundariesOf(trace);
        QSet<QString> labelsMet;
        for (qsizetype i = 0; i < boundaries.size(); ++i) {
            for (int attempt = 0; attempt < kBoundaryAttempts; ++attempt) {
                const TBoundary at{1 + int((i + attempt) % 3), boundaries.at(i).first, boundaries.at(i).second};
                const TRun run = RunToBoundary(mode, operation, at);
                if (QTest::currentTestFailed())
                    return;
                // Inside the operation, or, when this one had a shorter run
                // than the first, right after it.
                const bool before = run.Kill.startsWith(QStringLiteral("kill before "));
                QVERIFY2((before && run.OpenBegin.startsWith(QStringLiteral("begin ") + operation))
                             || run.Kill == QStringLiteral("kill after ") + operation,
                         qPrintable(run.Kill + QStringLiteral(" at \"") + run.OpenBegin + u'"'));
                if (before)
                    labelsMet << run.Kill.mid(12).section(QStringLiteral(" run="), 0, 0);
                check(run);
                if (QTest::currentTestFailed())
                    return;
                if (before)
                    break;
            }
        }
        for (const auto& [label, count] : trace)
            QVERIFY2(labelsMet.contains(label), qPrintable(QStringLiteral("no kill before a \"%1\"").arg(label)));

        for (int k = 0; k < kRandomKills; ++k) {
            const TRun run = RunAndKill(mode, operation, DelayFor(durations, 50000));
            if (QTest::currentTestFailed())
                return;
            check(run);
            if (QTest::currentTestFailed())
                return;
        }

        QStringList runs;
        for (const auto& [label, count] : trace)
            runs << QStringLiteral("%1 x%2").arg(label).arg(count);
        qInfo("%s: %d kills, %lld at write boundaries of a \"%s\" (the first: %s)", qPrintable(mode), kills,
              qint64(boundaries.size()), qPrintable(operation), qPrintable(runs.join(QStringLiteral(", "))));
        // For the log: what the kills left beside the files (a journal the
        // next open rolls back or reuses, temporary files of a save).
        const QStringList entries = QDir(GetExePath(QStringLiteral("Data"))).entryList(QDir::Files | QDir::Hidden);
        qInfo("Data folder after the kills: %s", qPrintable(entries.join(QStringLiteral(", "))));
    }
};

QTEST_GUILESS_MAIN(TestCrashSafety)
#include "tst_crash_safety.moc"
