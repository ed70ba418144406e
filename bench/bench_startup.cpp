// Start-up to the stage shown, with 100,000 participants in the database,
// and the peak resident memory once those participants are loaded in the
// name list and rolling on the stage.
//
//   bench_startup [participants] [settings file bytes]
//
// With a size, the settings file is made that large first (the stage's keys
// at its top, then lines of notes), as a file grown by hand or by another
// tool would be.

#include "ufrmName.h"
#include "uDbHelper.h"
#include "uStartUp.h"
#include "ufrmMain.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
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

void WriteLargeSettingsFile(qint64 bytes)
{
    QByteArray text = "[Main]\r\nMainTitle=年会抽奖\r\nNotAllowRepeat=1\r\nHidePrizeNameAndPic=1\r\n[Notes]\r\n";
    text.reserve(bytes);
    for (qint64 i = 0; text.size() + 32 < bytes; ++i)
        text += "Note" + QByteArray::number(i) + "=some text\r\n";
    text += QByteArray(qMax<qint64>(0, bytes - text.size() - 2), 'x') + "\r\n";
    QFile file(GetExePath(kConfigFile));
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        file.write(text);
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
    const qint64 settingsBytes = argc > 2 ? QString::fromLocal8Bit(argv[2]).toLongLong() : 0;

    QTemporaryDir dir;
    SetProgramFolder(dir.path());
    EnsureDataFolder();
    Fill(participants);
    if (settingsBytes > 0)
        WriteLargeSettingsFile(settingsBytes);
    CloseKeptConnection(); // a program starts with nothing open
    Print("resident_memory_before_start", PeakResidentMB(), "MB");

    QElapsedTimer t;
    t.start();
    const TProgramWindows windows = CreateProgramWindows();
    TFrmMain* stage = windows.Stage;
    stage->show();
    while (!stage->windowHandle() || !stage->windowHandle()->isExposed())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    QCoreApplication::processEvents();
    Print("startup_to_stage_shown", t.nsecsElapsed() / 1e6, "ms");

    // Everything at once: the whole list in the name grid, and a roll over
    // every participant on the stage.
    windows.Names->ShowNameList(false);
    PressSpace(stage); // the first prize
    PressSpace(stage); // the roll starts: every participant is a candidate
    Wait(500);
    PressSpace(stage); // stop
    Wait(100);
    Print("peak_resident_memory_with_participants_loaded", PeakResidentMB(), "MB");
    std::printf("participants %d\n", participants);
    if (settingsBytes > 0)
        std::printf("settings_file_bytes %lld\n", settingsBytes);

    DestroyWindows(stage);
    return 0;
}
