// Figures of the verifiable draw at 100,000 participants: the commitment
// (both fingerprints, the stored seed and its log entry), one round's winners
// computed from the seed (100 of 100,000 candidates: sort, hash, key, stream,
// shuffle), a whole verifiable stop of 100 winners through the engine (its
// fingerprint check included), a redraw stop (the log replayed to find the
// reserve), and the check of the whole draw (ten rounds and a redraw) from
// the exported files: in the program, by --verify-log and by
// tools/verify_draw.py.
// Prints one line per figure: name, value, unit.

#include "QuietDrawView.h"
#include "uDbHelper.h"
#include "uDrawCommitment.h"
#include "uDrawEngine.h"
#include "uDrawLog.h"
#include "uDrawReplay.h"
#include "uNameTables.h"
#include "uSheetWriter.h"
#include "uUiHelper.h"
#include "uVerifiableDraw.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QThread>
#include <algorithm>
#include <cstdio>
#include <ctime>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

class TQuietView final : public TQuietDrawView {
public:
    void ProcessMessages() override { ::ProcessMessages(); }
    void StepFailed(const std::exception& e) override { std::fprintf(stderr, "error: %s\n", e.what()); }
    bool InputPublicValue(QString& Value) override
    {
        Value = QStringLiteral("8527");
        return true;
    }
};

constexpr int kNames = 100000;

QStringList Titles()
{
    QStringList titles;
    titles.reserve(kNames);
    for (int i = 0; i < kNames; ++i)
        titles << QStringLiteral("参与者%1").arg((i * 7919) % kNames, 6, 10, QLatin1Char('0'));
    return titles;
}

void Fill(const QStringList& titles, int places, int perRound)
{
    TDbCommand command(kDbFile, TDbCommand::Transaction);
    TSQLiteDatabase& db = command.Db();
    db.ExecSQL(QStringLiteral("insert into tb_Prize(Title, AllNum, PerNum, PrizeTitle, PicName, Sort)"
                              " values('一等奖', ?, ?, '', '', 1)"),
               {places, perRound});
    for (const QString& t : titles)
        db.ExecSQL(QStringLiteral("insert into tb_Name(Title) values(?)"), {t});
    command.Commit();
}

double Median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// The processor time this process has used (every thread), in seconds: the
// machine is shared, and wall-clock figures grow with its load.
double CpuSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + t.tv_nsec / 1e9;
}

// A program run to its end, its output dropped: wall time, processor time
// (user and system) and exit status.
struct TChildRun {
    double Seconds = 0, CpuSeconds = 0;
    int Status = -1;
};
TChildRun RunChild(const QStringList& Args)
{
    std::vector<QByteArray> bytes;
    for (const QString& a : Args)
        bytes.push_back(a.toLocal8Bit());
    std::vector<char*> argv;
    for (QByteArray& b : bytes)
        argv.push_back(b.data());
    argv.push_back(nullptr);
    QElapsedTimer t;
    t.start();
    const pid_t pid = fork();
    if (pid == 0) {
        const int quiet = ::open("/dev/null", O_WRONLY);
        dup2(quiet, STDOUT_FILENO);
        dup2(quiet, STDERR_FILENO);
        execv(argv[0], argv.data());
        _exit(127);
    }
    int status = 0;
    rusage usage{};
    wait4(pid, &status, 0, &usage);
    TChildRun run;
    run.Seconds = t.nsecsElapsed() / 1e9;
    run.CpuSeconds = double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec)
        + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
    run.Status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

void Print(const char* name, double value, const char* unit)
{
    std::printf("%s %.3f %s\n", name, value, unit);
    std::fflush(stdout);
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList titles = Titles();
    const QByteArray seed = NewSeed();

    std::vector<double> rounds;
    for (int i = 0; i < 7; ++i) {
        QElapsedTimer t;
        t.start();
        const TRoundDraw draw = DrawRound(seed, QStringLiteral("8527"), 1, i + 1, 0, titles, 100);
        rounds.push_back(t.nsecsElapsed() / 1e6);
        if (draw.Winners.size() != 100)
            return 1;
    }
    Print("verify_round_winners_100_of_100000_ms", Median(rounds), "ms");

    QTemporaryDir dir;
    SetProgramFolder(dir.path());
    EnsureDataFolder();
    Fill(titles, 1000, 100);
    SetVerifiableDrawEnabled(true);

    TQuietView view;
    TDrawEngine engine(view);
    QElapsedTimer commit;
    commit.start();
    const double commitCpu = CpuSeconds();
    engine.KeySpace(); // the commitment: both fingerprints, the seed stored, its log entry
    Print("verify_commitment_100000_participants_ms", commit.nsecsElapsed() / 1e6, "ms");
    Print("verify_commitment_100000_participants_cpu_ms", (CpuSeconds() - commitCpu) * 1e3, "ms");
    engine.KeySpace(); // the public value; the prize is loaded
    engine.KeySpace(); // the roll starts
    engine.PreviewTick();
    // On stage the names roll for seconds, while the candidates are sorted
    // and hashed beside them; the stop finds that done.
    QElapsedTimer sort;
    sort.start();
    engine.RollSortedCandidates();
    Print("verify_sort_still_to_wait_for_after_one_tick_ms", sort.nsecsElapsed() / 1e6, "ms");
    QElapsedTimer stop;
    stop.start();
    engine.KeySpace(); // the stop: 100 winners computed, checked, shown and stored
    Print("verify_stop_100_winners_of_100000_ms", stop.nsecsElapsed() / 1e6, "ms");
    if (engine.LastRound().Winners.size() != 100)
        return 1;

    // Eight rounds more, a winner of the last of them absent and redrawn,
    // then the tenth round, which completes the draw.
    for (int round = 0; round < 8; ++round) {
        engine.KeySpace();
        engine.PreviewTick();
        engine.KeySpace();
    }
    const QString absentee = engine.LastRound().Winners.constFirst();
    QList<TWinnerRow> absent;
    for (const TWinnerRow& w : LoadWinnersLatestFirst())
        if (w.Title == absentee)
            absent << w;
    MarkAbsent(absent);
    engine.LoadNextPrize();
    engine.KeySpace();
    engine.PreviewTick();
    // The log is replayed for the round's first reserve while the names
    // roll, for seconds on a stage; the stop finds that done.
    QThread::sleep(3);
    QElapsedTimer redraw;
    redraw.start();
    const double redrawCpu = CpuSeconds();
    engine.KeySpace(); // the redraw's stop
    Print("verify_redraw_stop_of_100000_after_3_s_of_rolling_ms", redraw.nsecsElapsed() / 1e6, "ms");
    // Processor time in the stop, the replay's thread included: what of the
    // replay was still to do when Space came, and the stop's own work.
    Print("verify_redraw_stop_of_100000_after_3_s_of_rolling_cpu_ms", (CpuSeconds() - redrawCpu) * 1e3, "ms");
    if (engine.LastRound().Winners.size() != 1)
        return 1;
    engine.KeySpace();
    engine.PreviewTick();
    engine.KeySpace();
    if (engine.CommitmentOpen())
        return 1; // the draw is complete: revealed

    // The exported files, and their check.
    const QString log = dir.filePath(QStringLiteral("log.csv"));
    const QString names = dir.filePath(QStringLiteral("names.csv"));
    const QString prizes = dir.filePath(QStringLiteral("prizes.csv"));
    ExportDrawLog(log);
    ExportPrizePlan(prizes);
    {
        TDbCommand command;
        SaveTable(names, TExportFormat::Csv, LoadNameTable(false), QStringLiteral("全部名单"));
    }
    QElapsedTimer verify;
    verify.start();
    const double cpuBefore = CpuSeconds();
    const TParticipantFile people = ReadParticipantFile(names);
    const QList<TPrizeLine> plan = ReadPrizeFile(prizes);
    QFile in(log);
    in.open(QIODevice::ReadOnly);
    TLogVerifier verifier(&people, &plan);
    TCsvReader reader(in);
    QStringList row;
    reader.Next(row);
    verifier.Header(row);
    while (reader.Next(row))
        verifier.Row(row);
    const TLogVerdict verdict = verifier.Finish();
    Print("verify_whole_draw_11_stops_of_100000_in_program_ms", verify.nsecsElapsed() / 1e6, "ms");
    Print("verify_whole_draw_11_stops_of_100000_in_program_cpu_ms", (CpuSeconds() - cpuBefore) * 1e3, "ms");
    if (!verdict.Problems.isEmpty()) {
        std::fprintf(stderr, "%s\n", qPrintable(verdict.Problems.join(u'\n')));
        return 1;
    }
    const QString data = QFileInfo(GetExePath(kDbFile)).absolutePath();
    const TChildRun cli = RunChild({QStringLiteral(RAFFLE_EXE), QStringLiteral("--data"), data,
                                    QStringLiteral("--verify-log"), log, QStringLiteral("--participants"), names,
                                    QStringLiteral("--prizes"), prizes});
    Print("verify_whole_draw_11_stops_of_100000_verify_log_s", cli.Seconds, "s");
    Print("verify_whole_draw_11_stops_of_100000_verify_log_cpu_s", cli.CpuSeconds, "s");
    const TChildRun python = RunChild({QStringLiteral("/usr/bin/python3"),
                                       QStringLiteral(RAFFLE_SOURCE_DIR "/tools/verify_draw.py"), log, names, prizes});
    Print("verify_whole_draw_11_stops_of_100000_verify_draw_py_s", python.Seconds, "s");
    Print("verify_whole_draw_11_stops_of_100000_verify_draw_py_cpu_s", python.CpuSeconds, "s");
    return cli.Status == 0 && python.Status == 0 ? 0 : 1;
}
