// The cost of one keyed open of the database file (the key derivation the
// program pays once, at its first command), and of a command on the
// connection it keeps afterwards.

#include "uDbHelper.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <vector>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    SetProgramFolder(dir.path());
    EnsureDataFolder();

    std::vector<double> times;
    for (int i = 0; i < 15; ++i) {
        CloseKeptConnection();
        QElapsedTimer t;
        t.start();
        TDbCommand command;
        command.Db();
        times.push_back(t.nsecsElapsed() / 1e6);
    }
    std::sort(times.begin(), times.end());
    std::printf("keyed_open_median %.1f ms\n", times[times.size() / 2]);
    std::printf("keyed_open_min %.1f ms\n", times.front());

    // Later commands only check that the kept connection still fits the file.
    std::vector<double> kept;
    for (int i = 0; i < 15; ++i) {
        QElapsedTimer t;
        t.start();
        TDbCommand command;
        command.Db();
        kept.push_back(t.nsecsElapsed() / 1e6);
    }
    std::sort(kept.begin(), kept.end());
    std::printf("command_on_kept_connection_median %.3f ms\n", kept[kept.size() / 2]);
    CloseKeptConnection();
    SetProgramFolder(QString());
    return 0;
}
