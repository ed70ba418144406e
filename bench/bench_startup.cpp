// Start-up to the stage shown, with 100,000 participants in the database,
// and the peak resident memory once those participants are loaded in the
// name list and rolling on the stage.

#include "uAppWindows.h"
#include "uDbHelper.h"
#include "uStartUp.h"
#include "ufrmMain.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QTemporaryDir>
#include <QWindow>
#include <cstdio>
#include <sys/resource.h>

namespace {

void Print(const char* name, double value, const char* unit)
{
    std::printf("%s %.1f %s\n", name, value, unit);
    std::fflush(stdout);
}

double PeakResidentMB()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss / 1024.0; // kilobytes on Linux
}

void Fill(int participants)
{
    TDbCommand command(kDbFile, TDbCommand::Transaction);
    TSQLiteDatabase& db = command.Db();
    const char* prizes[] = {"特等奖", "一等奖", "二等奖", "三等奖", "参与奖"};
    for (int p = 0; p < 5; ++p)
        db.ExecSQL(QStringLiteral("insert into tb_Prize(Title, AllNum, PerNum, PrizeTitle, PicName, Sort)"
                                  " values(?, ?, ?, '', '', ?)"),
                   {QString::fromUtf8(prizes[p]), 10 * (p + 1), 5 * (p + 1), p + 1});
    for (int i = 0; i < participants; ++i)
        db.ExecSQL(QStringLiteral("insert into tb_Name(Title) values(?)"),
                   {QStringLiteral("参选人%1（部门%2）").arg(i, 6, 10, QLatin1Char('0')).arg(i % 37)});
    command.Commit();
}

void PressSpace(QWidget* stage)
{
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "));
    QCoreApplication::sendEvent(stage, &press);
    QCoreApplication::processEvents();
}

void Wait(int ms)
{
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int participants = argc > 1 ? QString::fromLocal8Bit(argv[1]).toInt() : 100000;

    QTemporaryDir dir;
    SetProgramFolder(dir.path());
    EnsureDataFolder();
    Fill(participants);
    Print("resident_memory_before_start", PeakResidentMB(), "MB");

    QElapsedTimer t;
    t.start();
    TFrmMain* stage = CreateWindows();
    stage->show();
    while (!stage->windowHandle() || !stage->windowHandle()->isExposed())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    QCoreApplication::processEvents();
    Print("startup_to_stage_shown", t.nsecsElapsed() / 1e6, "ms");

    // Everything at once: the whole list in the name grid, and a roll over
    // every participant on the stage.
    AppWindows().nameList->ShowNameList(false);
    PressSpace(stage); // the first prize
    PressSpace(stage); // the roll starts: every participant is a candidate
    Wait(500);
    PressSpace(stage); // stop
    Wait(100);
    Print("peak_resident_memory_with_participants_loaded", PeakResidentMB(), "MB");
    std::printf("participants %d\n", participants);

    DestroyWindows(stage);
    return 0;
}
