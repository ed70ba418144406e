// Spreadsheet files at 100,000 rows: the import of a three-column .xlsx
// through the import window (read, column choice, the import run and the
// name list's refresh), its read alone, and the export of 100,000
// participants to .xlsx and .csv as the name list and the command line make
// it. The workbook is written by openpyxl when it is at hand (as a
// spreadsheet program would write it), otherwise by the program itself.
// Last, the winners' export with each winner's prize item and round: 10,000
// winners of the 100,000, drawn in 100 logged stops of 100 after a clear
// that followed a whole rehearsal of the same draw.

#include "SheetBenchKit.h"
#include "uDataAccess.h"
#include "uDbHelper.h"
#include "uDrawLog.h"
#include "uNameTables.h"
#include "uSheetReader.h"
#include "uSheetWriter.h"
#include "uStartUp.h"
#include "ufrmImportColumns.h"
#include "ufrmName.h"
#include "ufrmNameImport.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QTemporaryDir>
#include <cstdio>

namespace {

void Print(const char* name, double value, const char* unit)
{
    std::printf("%s %.1f %s\n", name, value, unit);
    std::fflush(stdout);
}

// Ten prizes of 1,000 places, 100 a round: each stop stores its winners and
// its log entry, as the stage does (all in one transaction here, which saves
// a keyed open per stop). Pass 0 and 1 give the places to different
// participants (rows taken in order).
void DrawAll(const QStringList& ids, const QStringList& titles, int pass)
{
    constexpr int kPrizes = 10, kRounds = 10, kPerRound = 100;
    int next = pass * kPrizes * kRounds * kPerRound;
    TDbCommand command(kDbFile, TDbCommand::Transaction);
    for (int p = 1; p <= kPrizes; ++p) {
        for (int round = 1; round <= kRounds; ++round) {
            QList<TLoggedWinner> winners;
            for (int k = 0; k < kPerRound; ++k, ++next) {
                const qint64 id = ids.at(next).toLongLong();
                command.Db().ExecSQL(QStringLiteral("update tb_Name set PrizeID = ? where id = ?"), {p, id});
                winners << TLoggedWinner{id, titles.at(next)};
            }
            // The candidates' hash is no part of this measure.
            AppendStopEntry(p, QStringLiteral("奖项%1").arg(p), round, 0, ids.size() - next, QString(), winners);
        }
    }
    command.Commit();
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
    const QString writer = SheetBenchKit::MakeStaffWorkbook(workbook, n);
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
    ConnectWindows({.NameImport = &import, .Names = &names});
    import.show();
    SheetBenchKit::ChooseEveryColumnBelowTheHeader();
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

    if (n < 20000)
        return 0;
    {
        TDbCommand command;
        for (int p = 1; p <= 10; ++p)
            command.Db().ExecSQL(QStringLiteral("insert into tb_Prize(id, Title, AllNum, PerNum, PrizeTitle, PicName, Sort)"
                                                " values(?, ?, 1000, 100, ?, '', ?)"),
                                 {p, QStringLiteral("奖项%1").arg(p), QStringLiteral("奖品%1").arg(p), p});
    }
    QStringList ids, titles;
    {
        const TSQLiteTable names = OpenTable(QStringLiteral("select id, Title from tb_Name order by id"));
        for (int r = 0; r < names.RowCount(); ++r) {
            ids << names.Cell(r, 0);
            titles << names.Cell(r, 1);
        }
    }
    DrawAll(ids, titles, 0);
    if (const TSqlResult cleared = ClearAllWinners(kClearRestart); !cleared) {
        std::fprintf(stderr, "clearing the winners failed: %s\n", qPrintable(cleared.Error()));
        return 1;
    }
    DrawAll(ids, titles, 1);

    TTextTable winners;
    t.restart();
    {
        TDbCommand command;
        QStringList winnerIds;
        const TTextTable list = LoadNameTable(true, &winnerIds);
        QElapsedTimer details;
        details.start();
        winners = WithWinnerDetails(list, winnerIds);
        Print("winners_prize_items_and_rounds_10k", details.nsecsElapsed() / 1e6, "ms");
        SaveTable(dir.filePath(QStringLiteral("winners.xlsx")), TExportFormat::Xlsx, winners,
                  QStringLiteral("中奖名单"));
    }
    Print("xlsx_export_10k_winners_with_rounds", t.nsecsElapsed() / 1e6, "ms");
    int withRound = 0;
    for (const QStringList& row : std::as_const(winners.Rows))
        withRound += row.value(4).isEmpty() ? 0 : 1;
    std::printf("winners %lld, with a round %d\n", static_cast<long long>(winners.Rows.size()), withRound);
    return 0;
}
