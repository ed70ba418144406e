// Figures of the participants as people, at 100,000 of them:
// - the import of a five-column workbook (工号, 姓名, 部门, 手机, 照片) through
//   the import window, the roles guessed from the header, beside today's
//   three-column import (the columns joined into the title) in the same run;
// - a roll tick on the real stage (1920 x 1080) with 100 cards of 100,000,
//   each with the 部门 under the name and a photo (named in the 照片 field)
//   from a folder of 10,000;
// - the photo folder of 10,000 files listed and 100,000 people matched to it;
// - the first prize load after the people changed (the stage reads them
//   then), and the roll start after it.
// Prints one line per figure: name, value, unit. Asserts nothing.
// Arguments: participants (100000), photos (10000), import runs (3; 0 leaves
// the imports out).

#include "uAppWindows.h"
#include "uDbHelper.h"
#include "uPeopleImport.h"
#include "uPhotoIndex.h"
#include "uStageCues.h"
#include "uStartUp.h"
#include "uStagePeople.h"
#include "ufrmImportColumns.h"
#include "ufrmMain.h"
#include "ufrmName.h"
#include "ufrmNameImport.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QImage>
#include <QLabel>
#include <QListWidget>
#include <QCheckBox>
#include <QProcess>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <ctime>
#include <vector>

namespace {

void Print(const char* name, double value, const char* unit)
{
    std::printf("%s %.3f %s\n", name, value, unit);
    std::fflush(stdout);
}

bool MakeWorkbook(const char* kind, const QString& path, int rows)
{
    QProcess p;
    p.start(QStringLiteral("/usr/bin/python3"), {QStringLiteral(RAFFLE_SOURCE_DIR "/tests/sheets/workbooks.py"),
                                                 QString::fromLatin1(kind), path, QString::number(rows)});
    return p.waitForFinished(900000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

double ThreadCpuMs()
{
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return ts.tv_sec * 1e3 + ts.tv_nsec / 1e6;
}

class TSilentCues final : public ICuePlayer {
public:
    void Play(const QString&) override {}
    void Stop() override {}
};

// One import of Workbook through the import window into a fresh data
// folder; Dialog answers the column choice. Returns the milliseconds.
double ImportThroughTheWindow(const QString& workbook, const std::function<void(TfrmImportColumns&)>& Dialog,
                              QString& counts, double& cpuMs)
{
    QTemporaryDir dir;
    SetProgramFolder(dir.path());
    EnsureDataFolder();
    double ms = 0;
    {
        TfrmName names;
        TfrmNameImport import;
        ConnectWindows({.NameImport = &import, .Names = &names});
        import.show();
        TfrmNameImport::RunColumnDialog = [&](TfrmImportColumns& d) {
            Dialog(d);
            return true;
        };
        QElapsedTimer t;
        t.start();
        const double before = ThreadCpuMs();
        import.ImportFile(workbook);
        cpuMs = ThreadCpuMs() - before;
        ms = t.nsecsElapsed() / 1e6;
        counts = QStringLiteral("saved %1, repeated %2, empty %3, updated %4")
                     .arg(import.lblSaveCount->text(), import.lblRepeatCount->text(), import.lblEmptyCount->text(),
                          import.lblUpdateCount->text());
    }
    SetProgramFolder(QString());
    return ms;
}

} // namespace

int main(int argc, char** argv)
{
    if (qgetenv("QT_QPA_PLATFORM").isEmpty())
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int n = argc > 1 ? QString::fromLocal8Bit(argv[1]).toInt() : 100000;
    const int photos = argc > 2 ? QString::fromLocal8Bit(argv[2]).toInt() : 10000;
    const int runs = argc > 3 ? QString::fromLocal8Bit(argv[3]).toInt() : 3;

    // ---------------------------------------------------------------- the imports
    QTemporaryDir files;
    const QString three = files.filePath(QStringLiteral("three.xlsx"));
    const QString five = files.filePath(QStringLiteral("five.xlsx"));
    if (runs <= 0) {
        std::printf("no import runs asked for\n");
    } else if (MakeWorkbook("big", three, n) && MakeWorkbook("people", five, n)) {
        std::printf("workbooks of %d rows by openpyxl: three columns %lld bytes, five columns %lld bytes\n", n,
                    static_cast<long long>(QFileInfo(three).size()), static_cast<long long>(QFileInfo(five).size()));
        // Alternately, so both meet the same load of the machine.
        std::vector<double> joined, roles, joinedCpu, rolesCpu;
        QString joinedCounts, roleCounts;
        double cpu = 0;
        for (int r = 0; r < runs; ++r) {
            joined.push_back(ImportThroughTheWindow(
                three,
                [](TfrmImportColumns& d) {
                    // Today's way: every column into the title.
                    TImportRoles all;
                    all.NameColumns = {0, 1, 2};
                    d.SetRoles(all);
                },
                joinedCounts, cpu));
            joinedCpu.push_back(cpu);
            roles.push_back(ImportThroughTheWindow(five, [](TfrmImportColumns&) {}, roleCounts, cpu));
            rolesCpu.push_back(cpu);
        }
        auto median = [](std::vector<double> v) {
            std::sort(v.begin(), v.end());
            return v[v.size() / 2];
        };
        Print("xlsx_import_100k_rows_3_columns_joined_median", median(joined), "ms");
        Print("xlsx_import_100k_rows_5_columns_roles_median", median(roles), "ms");
        Print("five_over_three", median(roles) / median(joined), "x");
        // The window thread's own processor time, which a busy machine does
        // not stretch.
        Print("xlsx_import_100k_rows_3_columns_joined_cpu_median", median(joinedCpu), "ms");
        Print("xlsx_import_100k_rows_5_columns_roles_cpu_median", median(rolesCpu), "ms");
        Print("five_over_three_cpu", median(rolesCpu) / median(joinedCpu), "x");
        std::printf("three columns: %s; five columns: %s\n", qPrintable(joinedCounts), qPrintable(roleCounts));
    } else {
        std::printf("no openpyxl: the import figures are left out\n");
    }

    // ---------------------------------------------------------------- the stage
    QTemporaryDir dir;
    SetProgramFolder(dir.path());
    EnsureDataFolder();
    {
        QList<TPersonRow> rows;
        rows.reserve(n);
        const QStringList depts{QStringLiteral("销售部"), QStringLiteral("财务部"), QStringLiteral("人事部"),
                                QStringLiteral("研发部"), QStringLiteral("行政部")};
        for (int i = 0; i < n; ++i) {
            TPersonRow row;
            row.EmpNo = QStringLiteral("E%1").arg(i, 6, 10, QLatin1Char('0'));
            row.Name = QStringLiteral("员工%1").arg(i);
            row.Dept = depts.at(i % depts.size());
            // Everyone has a photo: one of the folder's, named in the 照片 field.
            row.Photo = QStringLiteral("E%1.jpg").arg(i % photos, 6, 10, QLatin1Char('0'));
            rows << row;
        }
        TPeopleFields fields;
        fields.EmpNo = fields.Dept = fields.Photo = true;
        RunPeopleImport(rows, fields);
        TDbCommand command;
        command.Db().ExecSQL(QStringLiteral("insert into tb_Prize(Title, AllNum, PerNum, PrizeTitle, PicName, Sort)"
                                            " values('一等奖', 1000, 100, '', '', 1)"));
    }
    // The photo folder: a small photo for each of the first Photos people.
    const QString folder = GetExePath(kPhotoFolder);
    QDir().mkpath(folder);
    {
        QImage face(160, 200, QImage::Format_RGB32);
        for (int i = 0; i < photos; ++i) {
            face.fill(QColor::fromHsv((i * 37) % 360, 120, 200));
            face.save(folder + QStringLiteral("E%1.jpg").arg(i, 6, 10, QLatin1Char('0')), "JPG", 80);
        }
    }
    {
        QElapsedTimer t;
        t.start();
        TPhotoIndex index;
        index.Refresh(folder);
        const double listed = t.nsecsElapsed() / 1e6;
        int matched = 0;
        for (int i = 0; i < n; ++i) {
            const QString empNo = QStringLiteral("E%1").arg(i, 6, 10, QLatin1Char('0'));
            if (!index.Match(empNo, QStringLiteral("员工%1").arg(i), QStringLiteral("员工%1").arg(i)).isEmpty())
                ++matched;
        }
        Print("photo_folder_10k_files_listed", listed, "ms");
        Print("photo_folder_10k_files_listed_and_100k_people_matched", t.nsecsElapsed() / 1e6, "ms");
        std::printf("%d of %d people have a photo\n", matched, n);
    }
    {
        TFrmMain stage;
        stage.SetCuePlayer(std::make_unique<TSilentCues>());
        stage.ToggleFullScreen();
        stage.setWindowState(Qt::WindowNoState);
        stage.resize(1920, 1080);
        stage.show();
        QCoreApplication::processEvents();
        TDrawEngine& engine = stage.Engine();
        QElapsedTimer t;
        t.start();
        double before = ThreadCpuMs();
        engine.KeySpace(); // the prize, then the people and the photo folder read
        Print("prize_load_100k_people_first_after_a_change", t.nsecsElapsed() / 1e6, "ms");
        Print("prize_load_100k_people_first_after_a_change_cpu", ThreadCpuMs() - before, "ms");
        // The roll: the people are not read again.
        t.restart();
        before = ThreadCpuMs();
        engine.KeySpace();
        Print("roll_start_100k_people_unchanged", t.nsecsElapsed() / 1e6, "ms");
        Print("roll_start_100k_people_unchanged_cpu", ThreadCpuMs() - before, "ms");

        // Wall time, and the window thread's own processor time: the photos
        // are scaled on another thread, and on a busy machine the wall time
        // also counts the time the thread waited for a processor.
        std::vector<double> ticks, cpu, work;
        for (int i = 0; i < 40; ++i) {
            QElapsedTimer tick;
            tick.start();
            const double before = ThreadCpuMs();
            engine.PreviewTick();
            work.push_back(ThreadCpuMs() - before);
            stage.repaint(); // the tick's cards painted
            cpu.push_back(ThreadCpuMs() - before);
            ticks.push_back(tick.nsecsElapsed() / 1e6);
            // The photos asked for are scaled meanwhile, as between ticks.
            QCoreApplication::processEvents();
        }
        std::sort(ticks.begin(), ticks.end());
        std::sort(cpu.begin(), cpu.end());
        std::sort(work.begin(), work.end());
        // The tick's own work: 100 names drawn, their cards made from what
        // is known of the people and laid out (the paint follows).
        Print("tick_100_cards_of_100k_drawn_and_laid_out_window_thread_cpu_median", work[work.size() / 2], "ms");
        std::printf("cards on show: %lld, card mode %d, photo side %d px\n",
                    static_cast<long long>(stage.CardsOnShow().size()), int(stage.CardMode()),
                    stage.CardsLayout().PhotoSide);
        Print("stage_tick_100_cards_of_100k_with_photos_median", ticks[ticks.size() / 2], "ms");
        Print("stage_tick_100_cards_of_100k_with_photos_90th", ticks[ticks.size() * 9 / 10], "ms");
        Print("stage_tick_100_cards_of_100k_with_photos_window_thread_cpu_median", cpu[cpu.size() / 2], "ms");

        // The stop: the last tick's photos come from the other thread.
        engine.KeySpace();
        stage.repaint();
        t.restart();
        while (stage.People().LoadingPhotos() && t.elapsed() < 60000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QCoreApplication::processEvents();
        Print("photos_of_100_winners_scaled_after_the_stop", t.nsecsElapsed() / 1e6, "ms");
        // The 100 cards drawn again with every photo at hand.
        std::vector<double> paints;
        for (int i = 0; i < 20; ++i) {
            const double before = ThreadCpuMs();
            stage.lblLucky->RepaintBlock();
            stage.repaint();
            paints.push_back(ThreadCpuMs() - before);
        }
        std::sort(paints.begin(), paints.end());
        Print("paint_100_cards_with_their_photos_window_thread_cpu_median", paints[paints.size() / 2], "ms");
    }
    SetProgramFolder(QString());
    return 0;
}
