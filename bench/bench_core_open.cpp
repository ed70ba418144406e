// The cost of one keyed open of the database file (the key derivation the
// program pays once, at its first command), and of a command on the
// connection it keeps afterwards.

#include "uDbHelper.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

namespace {

// Fifteen commands, each after Before; their times sorted, in milliseconds.
std::vector<double> TimeCommands(const std::function<void()>& Before)
{
    std::vector<double> times;
    for (int i = 0; i < 15; ++i) {
        Before();
        QElapsedTimer t;
        t.start();
        TDbCommand command;
        command.Db();
        times.push_back(t.nsecsElapsed() / 1e6);
    }
    std::sort(times.begin(), times.end());
    return times;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    SetProgramFolder(dir.path());
    EnsureDataFolder();

    const std::vector<double> opens = TimeCommands([] { CloseKeptConnection(); });
    std::printf("keyed_open_median %.1f ms\n", opens[opens.size() / 2]);
    std::printf("keyed_open_min %.1f ms\n", opens.front());

    // Later commands only check that the kept connection still fits the file.
    const std::vector<double> kept = TimeCommands([] {});
    std::printf("command_on_kept_connection_median %.3f ms\n", kept[kept.size() / 2]);
    CloseKeptConnection();
    SetProgramFolder(QString());
    return 0;
}
