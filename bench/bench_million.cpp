// Figures of a very large event, at 100,000 and at 1,000,000 participants
// (or the sizes given), each step in a process of its own so that its peak
// resident memory is its own:
// - the floor: the same titles inserted straight into a fresh keyed
//   database (one transaction, one prepared statement, nothing else);
// - the command line's import of a three-column CSV (工号, 姓名, 部门) into an
//   empty data folder: the names alone (--columns 2), and as people (the
//   工号 and 部门 kept, --id-column 1 --group-column 3);
// - the stage (the real window, no name list): the prize loaded (its
//   candidates read), the roll started, the stop that records 100 winners,
//   and the stage's peak memory;
// - the name list window opened on every participant.
// Prints one line per figure: name, value, unit. Asserts nothing.
//
//   bench_million [sizes, comma separated: 100000,1000000]

#include "ProcessFigures.h"
#include "uCommandLine.h"
#include "uDbHelper.h"
#include "uStageCues.h"
#include "uStartUp.h"
#include "ufrmMain.h"
#include "ufrmName.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QKeyEvent>
#include <QProcess>
#include <QTemporaryDir>
#include <QWindow>
#include <algorithm>
#include <cstdio>
#include <vector>
#define SQLITE_HAS_CODEC 1
#include <sqlite3.h>

namespace {

using namespace ProcessFigures;

QString Title(int i)
{
    return QStringLiteral("参与者%1").arg(i, 7, 10, QLatin1Char('0'));
}

void WriteList(const QString& path, int n)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        qFatal("cannot write %s", qPrintable(path));
    QByteArray chunk = "\xEF\xBB\xBF工号,姓名,部门\r\n";
    for (int i = 0; i < n; ++i) {
        chunk += QByteArray::number(100000 + i) + ',' + Title(i).toUtf8() + ",部门" + QByteArray::number(i % 40) + "\r\n";
        if (chunk.size() > (1 << 20)) {
            file.write(chunk);
            chunk.clear();
        }
    }
    file.write(chunk);
}

// A data folder the jobs can use: the program's tables in a keyed file.
void UseDataFolder(const QString& data)
{
    QDir().mkpath(data);
    SetDataFolder(data);
    EnsureDataFolder();
}

// ---------------------------------------------------------------- in the child

int ChildFloor(const QString& label, int n, const QString& data)
{
    UseDataFolder(data);
    const QByteArray path = GetExePath(kDbFile).toUtf8();
    const QByteArray key = DatabaseKey();
    QElapsedTimer t;
    t.start();
    const double cpu = CpuMs();
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(path.constData(), &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK
        || sqlite3_key(db, key.constData(), int(key.size())) != SQLITE_OK)
        qFatal("cannot open %s", path.constData());
    sqlite3_exec(db, "PRAGMA cipher_compatibility = 3", nullptr, nullptr, nullptr);
    sqlite3_exec(db, "begin", nullptr, nullptr, nullptr);
    sqlite3_stmt* insert = nullptr;
    sqlite3_prepare_v2(db, "insert into tb_Name(Title) values(?)", -1, &insert, nullptr);
    for (int i = 0; i < n; ++i) {
        const QByteArray title = Title(i).toUtf8();
        sqlite3_bind_text(insert, 1, title.constData(), int(title.size()), SQLITE_TRANSIENT);
        if (sqlite3_step(insert) != SQLITE_DONE)
            qFatal("insert failed: %s", sqlite3_errmsg(db));
        sqlite3_reset(insert);
    }
    sqlite3_finalize(insert);
    if (sqlite3_exec(db, "commit", nullptr, nullptr, nullptr) != SQLITE_OK)
        qFatal("commit failed: %s", sqlite3_errmsg(db));
    sqlite3_close(db);
    Print(label + QStringLiteral("_ms"), t.nsecsElapsed() / 1e6, "ms");
    Print(label + QStringLiteral("_cpu_ms"), CpuMs() - cpu, "ms");
    return 0;
}

int ChildImport(const QString& label, const QString& list, const QString& data, bool people)
{
    QDir().mkpath(data);
    QStringList args{QStringLiteral("chenchuan-raffle"), QStringLiteral("--data"), data, QStringLiteral("--import"), list,
                     QStringLiteral("--columns"), QStringLiteral("2"), QStringLiteral("--header")};
    if (people)
        args << QStringLiteral("--id-column") << QStringLiteral("1") << QStringLiteral("--group-column")
             << QStringLiteral("3");
    QElapsedTimer t;
    t.start();
    const double cpu = CpuMs();
    const int status = RunCliJob(ParseCommandLine(args), args);
    Print(label + QStringLiteral("_ms"), t.nsecsElapsed() / 1e6, "ms");
    Print(label + QStringLiteral("_cpu_ms"), CpuMs() - cpu, "ms");
    Print(label + QStringLiteral("_peak_rss"), PeakResidentMB(), "MB");
    return status;
}

void PressSpace(QWidget* stage)
{
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "));
    QCoreApplication::sendEvent(stage, &press);
}

void Wait(int ms)
{
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
}

// Times one Space on the stage: what the key itself takes, before the
// window goes back to its event loop.
double TimedSpace(QWidget* stage)
{
    QElapsedTimer t;
    t.start();
    PressSpace(stage);
    return t.nsecsElapsed() / 1e6;
}

int ChildStage(const QString& label, const QString& data)
{
    SetDataFolder(data);
    {
        TDbCommand command(kDbFile, TDbCommand::Transaction);
        command.Db().ExecSQL(QStringLiteral("delete from tb_Prize"));
        command.Db().ExecSQL(QStringLiteral("insert into tb_Prize(Title, AllNum, PerNum, PrizeTitle, PicName, Sort)"
                                            " values('一等奖', 1000, 100, '', '', 1)"));
        command.Commit();
    }
    TFrmMain* stage = CreateWindows();
    stage->SetCuePlayer(nullptr);
    stage->show();
    while (!stage->windowHandle() || !stage->windowHandle()->isExposed())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    QCoreApplication::processEvents();
    const double load = TimedSpace(stage); // the prize loaded
    Wait(300);
    std::vector<double> starts, stops;
    for (int round = 0; round < 3; ++round) {
        starts.push_back(TimedSpace(stage)); // the roll starts
        Wait(2000);                          // the names roll, as in the hall
        stops.push_back(TimedSpace(stage));  // stop: 100 winners recorded
        Wait(300);
    }
    std::sort(starts.begin(), starts.end());
    std::sort(stops.begin(), stops.end());
    Print(label + QStringLiteral("_prize_load_ms"), load, "ms");
    Print(label + QStringLiteral("_roll_start_median_ms"), starts[1], "ms");
    Print(label + QStringLiteral("_roll_start_max_ms"), starts[2], "ms");
    Print(label + QStringLiteral("_stop_100_winners_median_ms"), stops[1], "ms");
    Print(label + QStringLiteral("_stop_100_winners_max_ms"), stops[2], "ms");
    Print(label + QStringLiteral("_stage_peak_rss"), PeakResidentMB(), "MB");
    DestroyWindows(stage);
    return 0;
}

int ChildNameList(const QString& label, const QString& data)
{
    SetDataFolder(data);
    const TProgramWindows windows = CreateProgramWindows();
    TFrmMain* stage = windows.Stage;
    stage->SetCuePlayer(nullptr);
    QElapsedTimer t;
    t.start();
    const double cpu = CpuMs();
    windows.Names->ShowNameList(false);
    QCoreApplication::processEvents();
    Print(label + QStringLiteral("_open_ms"), t.nsecsElapsed() / 1e6, "ms");
    Print(label + QStringLiteral("_open_cpu_ms"), CpuMs() - cpu, "ms");
    Print(label + QStringLiteral("_peak_rss"), PeakResidentMB(), "MB");
    DestroyWindows(stage);
    return 0;
}

// ---------------------------------------------------------------- in the parent

void RunChild(const QStringList& args)
{
    QProcess p;
    p.setProcessChannelMode(QProcess::ForwardedChannels);
    p.start(QCoreApplication::applicationFilePath(), QStringList{QStringLiteral("--child")} + args);
    p.waitForFinished(-1);
}

} // namespace

int main(int argc, char** argv)
{
    if (qgetenv("QT_QPA_PLATFORM").isEmpty())
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.value(1) == QLatin1String("--child")) {
        const QString mode = args.value(2), label = args.value(3);
        if (mode == u"floor")
            return ChildFloor(label, args.value(4).toInt(), args.value(5));
        if (mode == u"import" || mode == u"import-people")
            return ChildImport(label, args.value(4), args.value(5), mode == u"import-people");
        if (mode == u"stage")
            return ChildStage(label, args.value(4));
        return ChildNameList(label, args.value(4));
    }
    const QStringList sizes =
        (args.size() > 1 ? args.at(1) : QStringLiteral("100000,1000000")).split(u',', Qt::SkipEmptyParts);
    for (const QString& size : sizes) {
        const int n = size.toInt();
        QTemporaryDir dir;
        const QString list = dir.filePath(QStringLiteral("list.csv"));
        WriteList(list, n);
        std::printf("participants %d, list %lld bytes\n", n, static_cast<long long>(QFileInfo(list).size()));
        std::fflush(stdout);
        RunChild({QStringLiteral("floor"), QStringLiteral("floor_insert_%1").arg(n), size, dir.filePath(QStringLiteral("floor"))});
        RunChild({QStringLiteral("import"), QStringLiteral("csv_import_%1_names").arg(n), list,
                  dir.filePath(QStringLiteral("names"))});
        RunChild({QStringLiteral("import-people"), QStringLiteral("csv_import_%1_people").arg(n), list,
                  dir.filePath(QStringLiteral("people"))});
        RunChild({QStringLiteral("stage"), QStringLiteral("stage_%1").arg(n), dir.filePath(QStringLiteral("people"))});
        RunChild({QStringLiteral("namelist"), QStringLiteral("namelist_%1").arg(n), dir.filePath(QStringLiteral("people"))});
    }
    return 0;
}
