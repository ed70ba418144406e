// The check of an exported draw log of a million entries (--verify-log), run
// as the real program in a process of its own: its time and its peak
// resident memory, beside the time to write the log and to export it. The
// machine is shared: the check's processor time is printed beside its wall time.
// Prints one line per figure: name, value, unit.

#include "uDbHelper.h"
#include "uDrawLog.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QTemporaryDir>
#include <cstdio>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

constexpr int kEntries = 1000000;
constexpr int kNames = 1000;

void Print(const char* name, double value, const char* unit)
{
    std::printf("%s %.3f %s\n", name, value, unit);
    std::fflush(stdout);
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    SetProgramFolder(dir.path());
    EnsureDataFolder();

    // A long evening of ordinary stops, one winner each, the winners cleared
    // every thousand entries, and once more at the end.
    QElapsedTimer write;
    write.start();
    {
        TDbCommand command(kDbFile, TDbCommand::Transaction);
        TSQLiteDatabase& db = command.Db();
        db.ExecSQL(QStringLiteral("insert into tb_Prize(Title, AllNum, PerNum, PrizeTitle, PicName, Sort)"
                                  " values('一等奖', 1000000, 1, '', '', 1)"));
        QStringList titles;
        for (int i = 0; i < kNames; ++i) {
            titles << QStringLiteral("参与者%1").arg(i, 4, 10, QLatin1Char('0'));
            db.ExecSQL(QStringLiteral("insert into tb_Name(Title) values(?)"), {titles.constLast()});
        }
        const QString hash = CandidateHash(titles);
        for (int i = 1; i < kEntries; ++i) {
            if (i % 1000 == 0) {
                AppendClearEntry(kClearRestart);
                continue;
            }
            const int who = i % kNames;
            AppendStopEntry(1, QStringLiteral("一等奖"), i % 1000, 0, kNames, hash,
                            {TLoggedWinner{who + 1, titles.at(who)}});
        }
        AppendClearEntry(kClearRestart);
        command.Commit();
    }
    Print("verify_log_write_1000000_entries_s", write.nsecsElapsed() / 1e9, "s");

    const QString csv = dir.filePath(QStringLiteral("log.csv"));
    QElapsedTimer exportTimer;
    exportTimer.start();
    const int exported = ExportDrawLog(csv);
    Print("verify_log_export_1000000_entries_s", exportTimer.nsecsElapsed() / 1e9, "s");
    Print("verify_log_file_mb", QFileInfo(csv).size() / 1e6, "MB");
    if (exported != kEntries)
        return 1;

    // The check in a process of its own, as an operator runs it.
    const QByteArray exe = RAFFLE_EXE;
    const QByteArray data = QFileInfo(GetExePath(kDbFile)).absolutePath().toLocal8Bit();
    const QByteArray file = csv.toLocal8Bit();
    QElapsedTimer check;
    check.start();
    const pid_t pid = fork();
    if (pid == 0) {
        const int quiet = ::open("/dev/null", O_WRONLY);
        dup2(quiet, STDOUT_FILENO);
        execl(exe.constData(), exe.constData(), "--data", data.constData(), "--verify-log", file.constData(),
              static_cast<char*>(nullptr));
        _exit(127);
    }
    int status = 0;
    rusage usage{};
    wait4(pid, &status, 0, &usage);
    Print("verify_log_check_1000000_entries_s", check.nsecsElapsed() / 1e9, "s");
    Print("verify_log_check_1000000_entries_cpu_s",
          double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6,
          "s");
    Print("verify_log_check_1000000_entries_peak_rss_mb", usage.ru_maxrss / 1024.0, "MB");
    Print("verify_log_check_exit_status", WIFEXITED(status) ? WEXITSTATUS(status) : -1, "");
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? 0 : 1;
}
