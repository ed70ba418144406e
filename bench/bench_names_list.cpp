// Loads 100,000 participants from the database into the name list window,
// sorts them by a header click, reloads with the sort kept, and loads the
// winners view; prints each time.

#include "uDbHelper.h"
#include "uVirtualTreeHelper.h"
#include "ufrmName.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <cstdio>

// Fills a fresh keyed database with one prize and n participants, then times four steps of the
// name list window: loading every participant, sorting by the title column, reloading with that
// sort, and loading the winners view.
int main(int argc, char** argv)
{
    if (qgetenv("QT_QPA_PLATFORM").isEmpty())
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int n = argc > 1 ? QString::fromLocal8Bit(argv[1]).toInt() : 100000;

    QTemporaryDir dir;
    SetProgramFolder(dir.path());
    EnsureDataFolder();
    {
        TDbCommand command(kDbFile, TDbCommand::Transaction);
        command.Db().ExecSQL(QStringLiteral(" insert into tb_Prize(Title, AllNum, PerNum, Sort) values('一等奖', 2000, 10, 1)"));
        for (int i = 0; i < n; ++i) {
            // This is the same scrambled order as the grid bench: for n = 100,000, i = 1 gives
            // 参选人007919, so the sort has work to do.
            const QString title = QStringLiteral("参选人%1").arg((qint64(i) * 7919) % n, 6, 10, QLatin1Char('0'));
            // Every 50th participant gets PrizeID 1, which makes 2,000 of 100,000, the number the
            // prize's AllNum allows.
            command.Db().ExecSQL(QStringLiteral(" insert into tb_Name(Title, PrizeID) values(?, ?)"),
                                 {title, i % 50 == 0 ? QVariant(1) : QVariant()});
        }
        command.Commit();
    }

    TfrmName names;
    // The window is shown before the timer starts, so creating it is not counted in the load.
    names.show();
    QCoreApplication::processEvents();

    QElapsedTimer t;
    t.start();
    names.ShowNameList(false);
    QCoreApplication::processEvents();
    std::printf("namelist_load_%d_rows %.1f ms\n", n, t.nsecsElapsed() / 1e6);

    t.restart();
    names.Adapter()->DoHeaderClick(Qt::LeftButton, 2);
    QCoreApplication::processEvents();
    std::printf("namelist_sort_%d_rows %.1f ms\n", n, t.nsecsElapsed() / 1e6);

    t.restart();
    // The sort set by the header click stays in force for this reload.
    names.ShowNameList(false);
    QCoreApplication::processEvents();
    std::printf("namelist_reload_sorted_%d_rows %.1f ms\n", n, t.nsecsElapsed() / 1e6);

    t.restart();
    names.ShowNameList(true);
    QCoreApplication::processEvents();
    std::printf("namelist_load_winners_of_%d %.1f ms\n", n, t.nsecsElapsed() / 1e6);

    SetProgramFolder(QString());
    return 0;
}
