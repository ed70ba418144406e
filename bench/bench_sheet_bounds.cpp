// The spreadsheet reader's memory at the largest lists and on files made to
// take it down. Each case runs in a child process of its own, which prints
// its time and its own peak resident memory (getrusage: the whole process,
// the toolkit included):
//  - a 1,000,000-row three-column .xlsx (written by openpyxl when it is at
//    hand), read, and imported into an empty database: by the command line,
//    and through the import window with the name list open (it reloads
//    every participant at the end) and without;
//  - 1,048,576 rows with one cell each in column XFD, about 5 MB;
//  - about 1 GB of one-letter shared strings in about 1 MB;
//  - shared strings and cells one past their bounds (the slowest refusals:
//    everything up to the bound is read).
//
//   bench_sheet_bounds [rows] [workbook]
//
// With a workbook, that file is the large list (and is left in place).

#include "HostileWorkbooks.h"
#include "SheetBenchKit.h"
#include "ProcessFigures.h"
#include "uCommandLine.h"
#include "uDbHelper.h"
#include "uSheetReader.h"
#include "uStartUp.h"
#include "ufrmName.h"
#include "ufrmNameImport.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QLabel>
#include <QProcess>
#include <QTemporaryDir>
#include <cstdio>

namespace {

using namespace ProcessFigures;

// ---------------------------------------------------------------- in the child

// Reads the first sheet; prints the time, what was kept or why not, and the peak.
int ChildRead(const QString& label, const QString& path)
{
    QElapsedTimer t;
    t.start();
    const double cpu = CpuMs();
    QString outcome;
    try {
        const TSheet sheet = TSheetFile(path).Read(0);
        outcome = QStringLiteral("read: %1 rows, %2 columns, %3 cells kept")
                      .arg(sheet.RowCount())
                      .arg(sheet.ColumnCount)
                      .arg(sheet.StoredCells());
    } catch (const ESheetError& e) {
        outcome = QStringLiteral("refused: ") + e.Message();
    }
    Print(label + QStringLiteral("_ms"), t.nsecsElapsed() / 1e6, "ms");
    Print(label + QStringLiteral("_cpu_ms"), CpuMs() - cpu, "ms");
    Print(label + QStringLiteral("_peak_rss"), PeakResidentMB(), "MB");
    std::printf("%s\n", qPrintable(outcome));
    return 0;
}

// The import window's file import, every column chosen, the header left out;
// with the name list open (it reloads all participants at the end) or not.
int ChildImport(const QString& label, const QString& path, bool nameList)
{
    QTemporaryDir dir;
    SetProgramFolder(dir.path());
    EnsureDataFolder();
    TfrmName names;
    TfrmNameImport import;
    // The import tells the name list, when there is one, that names changed.
    if (nameList)
        ConnectWindows({.NameImport = &import, .Names = &names});
    SheetBenchKit::ChooseEveryColumnBelowTheHeader();
    QElapsedTimer t;
    t.start();
    const double cpu = CpuMs();
    import.ImportFile(path);
    Print(label + QStringLiteral("_ms"), t.nsecsElapsed() / 1e6, "ms");
    Print(label + QStringLiteral("_cpu_ms"), CpuMs() - cpu, "ms");
    Print(label + QStringLiteral("_peak_rss"), PeakResidentMB(), "MB");
    std::printf("saved %s, repeated %s, empty %s\n", qPrintable(import.lblSaveCount->text()),
                qPrintable(import.lblRepeatCount->text()), qPrintable(import.lblEmptyCount->text()));
    return 0;
}

// The command line's import into the data folder Data (the parent's, which
// outlives the job's lock): --import FILE --columns 1,2,3 --header.
int ChildCommandLine(const QString& label, const QString& path, const QString& data)
{
    const QStringList args{QStringLiteral("chenchuan-raffle"), QStringLiteral("--data"), data,
                           QStringLiteral("--import"),         path,                     QStringLiteral("--columns"),
                           QStringLiteral("1,2,3"),            QStringLiteral("--header")};
    QElapsedTimer t;
    t.start();
    const double cpu = CpuMs();
    const int status = RunCliJob(ParseCommandLine(args), args);
    Print(label + QStringLiteral("_ms"), t.nsecsElapsed() / 1e6, "ms");
    Print(label + QStringLiteral("_cpu_ms"), CpuMs() - cpu, "ms");
    Print(label + QStringLiteral("_peak_rss"), PeakResidentMB(), "MB");
    return status;
}

// ---------------------------------------------------------------- in the parent

void RunChild(const QString& mode, const QString& label, const QString& path, const QString& data = QString())
{
    QProcess p;
    p.setProcessChannelMode(QProcess::ForwardedChannels);
    p.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--child"), mode, label, path, data});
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
        if (args.value(2) == QLatin1String("command-line"))
            return ChildCommandLine(args.value(3), args.value(4), args.value(5));
        if (args.value(2).startsWith(QLatin1String("import")))
            return ChildImport(args.value(3), args.value(4), args.value(2) == QLatin1String("import"));
        return ChildRead(args.value(3), args.value(4));
    }
    const int rows = args.size() > 1 ? args.at(1).toInt() : 1000000;
    QTemporaryDir dir;
    QString list = args.value(2);
    if (list.isEmpty()) {
        list = dir.filePath(QStringLiteral("list.xlsx"));
        QElapsedTimer t;
        t.start();
        const QString writer = SheetBenchKit::MakeStaffWorkbook(list, rows);
        std::printf("list of %d rows written by %s in %.0f s, %lld bytes\n", rows, qPrintable(writer),
                    t.elapsed() / 1000.0, static_cast<long long>(QFileInfo(list).size()));
    }
    std::fflush(stdout);
    RunChild(QStringLiteral("read"), QStringLiteral("xlsx_read_%1_rows").arg(rows), list);
    QDir(dir.path()).mkdir(QStringLiteral("data"));
    RunChild(QStringLiteral("command-line"), QStringLiteral("xlsx_command_line_import_%1_rows_3_columns").arg(rows), list,
             dir.filePath(QStringLiteral("data")));
    RunChild(QStringLiteral("import"), QStringLiteral("xlsx_import_%1_rows_3_columns").arg(rows), list);
    RunChild(QStringLiteral("import-alone"), QStringLiteral("xlsx_import_%1_rows_3_columns_no_name_list").arg(rows), list);

    const QString far = dir.filePath(QStringLiteral("far.xlsx"));
    HostileWorkbooks::WriteFarColumnRows(far, 1048576);
    std::printf("1,048,576 rows with a cell in XFD: %lld bytes\n", static_cast<long long>(QFileInfo(far).size()));
    std::fflush(stdout);
    RunChild(QStringLiteral("read"), QStringLiteral("xlsx_far_column_rows"), far);

    const QString tiny = dir.filePath(QStringLiteral("tiny.xlsx"));
    HostileWorkbooks::WriteTinySharedStrings(tiny, 63000000);
    std::printf("63,000,000 one-letter shared strings: %lld bytes\n", static_cast<long long>(QFileInfo(tiny).size()));
    std::fflush(stdout);
    RunChild(QStringLiteral("read"), QStringLiteral("xlsx_tiny_shared_strings"), tiny);

    const QString strings = dir.filePath(QStringLiteral("strings.xlsx"));
    HostileWorkbooks::WriteTinySharedStrings(strings, SheetLimits::kMaxSharedStrings + 1);
    RunChild(QStringLiteral("read"), QStringLiteral("xlsx_shared_strings_past_bound"), strings);

    const QString cells = dir.filePath(QStringLiteral("cells.xlsx"));
    HostileWorkbooks::WriteWorkbook(cells, [](HostileWorkbooks::TPart& p) {
        p.Add(HostileWorkbooks::SheetHead());
        p.AddRepeated("<row>" + QByteArray("<c><v>1</v></c>").repeated(100) + "</row>", SheetLimits::kMaxCells / 100 + 1);
        p.Add(HostileWorkbooks::SheetTail());
    });
    RunChild(QStringLiteral("read"), QStringLiteral("xlsx_cells_past_bound"), cells);
    return 0;
}
