// Loads 100,000 participants into the name grid with the windows' fill
// pattern, then sorts them by a header click, and prints both times.

#include "uVirtualTreeHelper.h"

#include <QApplication>
#include <QElapsedTimer>
#include <cstdio>

// Times two steps of a grid view holding n participant rows (100,000 unless the first argument
// gives a number): filling every cell between BeginUpdate and EndUpdate, and sorting by a left
// click on the title column's header.
int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
    QApplication app(argc, argv);
    const int n = argc > 1 ? QString::fromLocal8Bit(argv[1]).toInt() : 100000;

    QStringList titles;
    titles.reserve(n);
    // 7919 shares no factor with 100,000, so the default titles run from 000000 to 099999 in
    // scrambled order; i = 1 gives 参选人007919.
    for (int i = 0; i < n; ++i)
        titles << QStringLiteral("参选人%1").arg((qint64(i) * 7919) % n, 6, 10, QLatin1Char('0'));

    TGridView grid;
    grid.resize(800, 600);
    grid.show();
    TVirtualTreeAdapter vst(&grid, true);
    vst.BeginUpdate();
    vst.AddColumn(QStringLiteral("序号"), 70, true);
    vst.AddColumn(QStringLiteral("id"), 30, false);
    vst.AddColumn(QStringLiteral("抽奖显示内容(不能重复)"), 300, true);
    vst.AddColumn(QStringLiteral("中奖奖项"), 150, true);
    vst.EndUpdate();

    QElapsedTimer t;
    t.start();
    vst.Clear();
    vst.BeginUpdate();
    vst.AddRow(n);
    for (int i = 0; i < n; ++i) {
        vst.SetCell(0, i, QString::number(i + 1));
        vst.SetCell(1, i, QString::number(i + 1));
        vst.SetCell(2, i, titles[i]);
        vst.SetCell(3, i, (i % 50) ? QString() : QStringLiteral("一等奖"));
    }
    vst.EndUpdate();
    // Runs the events the load queued, so the printed time includes them.
    QCoreApplication::processEvents();
    std::printf("grid_load_%d_rows %.1f ms\n", n, t.nsecsElapsed() / 1e6);

    t.restart();
    // Column 2 holds the titles.
    vst.DoHeaderClick(Qt::LeftButton, 2);
    QCoreApplication::processEvents();
    std::printf("grid_sort_%d_rows %.1f ms\n", n, t.nsecsElapsed() / 1e6);
    return 0;
}
