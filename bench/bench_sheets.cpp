// Spreadsheet files at 100,000 rows: the import of a three-column .xlsx
// through the import window (read, column choice, the import run and the
// name list's refresh), its read alone, and the export of 100,000
// participants to .xlsx and .csv as the name list and the command line make
// it. The workbook is written by openpyxl when it is at hand (as a
// spreadsheet program would write it), otherwise by the program itself.

#include "uAppWindows.h"
#include "uDbHelper.h"
#include "uNameTables.h"
#include "uSheetReader.h"
#include "uSheetWriter.h"
#include "ufrmImportColumns.h"
#include "ufrmName.h"
#include "ufrmNameImport.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QListWidget>
#include <QCheckBox>
#include <QProcess>
#include <QTemporaryDir>
#include <cstdio>

namespace {

void Print(const char* name, double value, const char* unit)
{
    std::printf("%s %.1f %s\n", name, value, unit);
    std::fflush(stdout);
}

// Writes the workbook; returns who wrote it.
QString MakeWorkbook(const QString& path, int rows)
{
    QProcess p;
    p.start(QStringLiteral("/usr/bin/python3"), {QStringLiteral(RAFFLE_SOURCE_DIR "/tests/sheets/workbooks.py"),
                                                 QStringLiteral("big"), path, QString::number(rows)});
    if (p.waitForFinished(600000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0)
        return QStringLiteral("openpyxl");
    TTextTable table;
    table.Captions = {QStringLiteral("工号"), QStringLiteral("姓名"), QStringLiteral("部门")};
    const QStringList departments{QStringLiteral("销售部"), QStringLiteral("财务部"), QStringLiteral("人事部"),
                                  QStringLiteral("研发部"), QStringLiteral("行政部")};
    for (int i = 1; i <= rows; ++i)
        table.Rows.append({QStringLiteral("E%1").arg(i, 6, 10, QLatin1Char('0')), QStringLiteral("员工%1").arg(i),
                           departments.at(i % departments.size())});
    SaveTable(path, TExportFormat::Xlsx, table, QStringLiteral("名单"));
    return QStringLiteral("this program");
}

} // namespace

int main(int argc, char** argv)
{
    if (qgetenv("QT_QPA_PLATFORM").isEmpty())
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int n = argc > 1 ? QString::fromLocal8Bit(argv[1]).toInt() : 100000;

    QTemporaryDir dir;
    SetProgramFolder(dir.path());
    EnsureDataFolder();
    const QString workbook = dir.filePath(QStringLiteral("staff.xlsx"));
    const QString writer = MakeWorkbook(workbook, n);
    std::printf("workbook of %d rows written by %s, %lld bytes\n", n, qPrintable(writer),
                static_cast<long long>(QFileInfo(workbook).size()));

    QElapsedTimer t;
    t.start();
    {
        const TSheetFile file(workbook);
        const TSheet sheet = file.Read(0);
        Print("xlsx_read_100k_rows", t.nsecsElapsed() / 1e6, "ms");
    }

    TfrmName names;
    TfrmNameImport import;
    AppWindows().nameList = &names;
    AppWindows().frmName = &names;
    import.show();
    TfrmNameImport::RunColumnDialog = [](TfrmImportColumns& d) {
        d.chkHeader->setChecked(true);
        for (int i = 0; i < d.lstColumns->count(); ++i)
            d.lstColumns->item(i)->setCheckState(Qt::Checked);
        return true;
    };
    t.restart();
    import.ImportFile(workbook);
    Print("xlsx_import_100k_rows_3_columns", t.nsecsElapsed() / 1e6, "ms");
    std::printf("saved %s, repeated %s, empty %s\n", qPrintable(import.lblSaveCount->text()),
                qPrintable(import.lblRepeatCount->text()), qPrintable(import.lblEmptyCount->text()));

    const QString xlsx = dir.filePath(QStringLiteral("names.xlsx"));
    t.restart();
    {
        TDbCommand command;
        SaveTable(xlsx, TExportFormat::Xlsx, LoadNameTable(false), QStringLiteral("全部名单"));
    }
    Print("xlsx_export_100k_participants", t.nsecsElapsed() / 1e6, "ms");
    std::printf("export file %lld bytes\n", static_cast<long long>(QFileInfo(xlsx).size()));

    t.restart();
    {
        TDbCommand command;
        SaveTable(dir.filePath(QStringLiteral("names.csv")), TExportFormat::Csv, LoadNameTable(false), QString());
    }
    Print("csv_export_100k_participants", t.nsecsElapsed() / 1e6, "ms");
    return 0;
}
