// Figures of the names on the stage itself: one roll tick on the real stage
// window (1366 x 768), names drawn, laid out between the titles and the
// bottom band (in columns and smaller when they do not fit) and painted.
// Prints one line per figure: name, value, unit.

#include "uDbHelper.h"
#include "uStageCues.h"
#include "ufrmMain.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

namespace {

class TSilentCues final : public ICuePlayer {
public:
    void Play(const QString&) override {}
    void Stop() override {}
};

void Fill(int names)
{
    TDbCommand command(kDbFile, TDbCommand::Transaction);
    TSQLiteDatabase& db = command.Db();
    db.ExecSQL(QStringLiteral("insert into tb_Prize(Title, AllNum, PerNum, PrizeTitle, PicName, Sort)"
                              " values('一等奖', ?, ?, '', '', 1)"),
               {names, names});
    const QString insert = QStringLiteral("insert into tb_Name(Title) values(?)");
    for (int i = 0; i < names; ++i)
        db.ExecSQL(insert, {QStringLiteral("参与者%1").arg(i, 5, 10, QLatin1Char('0'))});
    command.Commit();
}

void TickFigure(const char* name, int names)
{
    QTemporaryDir dir;
    SetProgramFolder(dir.path());
    EnsureDataFolder();
    Fill(names);
    {
        TFrmMain stage;
        stage.SetCuePlayer(std::make_unique<TSilentCues>());
        stage.ToggleFullScreen(); // a window of a chosen size
        stage.setWindowState(Qt::WindowNoState);
        stage.resize(1366, 768);
        stage.show();
        QCoreApplication::processEvents();
        stage.Engine().KeySpace();
        stage.Engine().KeySpace();
        std::vector<double> ticks;
        for (int i = 0; i < 20; ++i) {
            QElapsedTimer t;
            t.start();
            stage.Engine().PreviewTick();
            stage.repaint(); // the tick's names painted
            ticks.push_back(t.nsecsElapsed() / 1e6);
        }
        std::sort(ticks.begin(), ticks.end());
        std::printf("%s %.3f ms\n", name, ticks[ticks.size() / 2]);
        std::fflush(stdout);
    }
    SetProgramFolder(QString());
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    TickFigure("stage_tick_20_names", 20);
    TickFigure("stage_tick_100_names", 100);
    TickFigure("stage_tick_1000_names", 1000);
    return 0;
}
