#include "uCommandLine.h"
#include "uDataFolder.h"
#include "uDataAccess.h"
#include "uDataFolderLock.h"
#include "uDbHelper.h"
#include "uDrawReplay.h"
#include "uDrawLog.h"
#include "uErrors.h"
#include "uFileUtil.h"
#include "uNameImport.h"
#include "uNameTables.h"
#include "uSheetReader.h"
#include "uSheetWriter.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cstdio>
#include <exception>

namespace {

const QString kProgramName = QStringLiteral("chenchuan-raffle");

QCommandLineOption DataOption()
{
    return QCommandLineOption(QStringLiteral("data"),
                              QStringLiteral("Use DIR, an existing folder, as the data folder instead of Data/ beside the "
                                             "program (or, for an installed copy, the user's own folder)."),
                              QStringLiteral("DIR"));
}

// The parser with every option of every job. --help and --version are ours
// (QCommandLineParser's own would need an application object and exit()).
void SetUp(QCommandLineParser& parser)
{
    parser.setApplicationDescription(
        QStringLiteral("晨川抽奖软件: a raffle program for company events.\n"
                       "Without options the program opens its stage window. With a job option it does the job\n"
                       "without a window, prints one line and exits 0, or prints the error and exits non-zero."));
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    parser.addOption(QCommandLineOption({QStringLiteral("h"), QStringLiteral("help")},
                                        QStringLiteral("Show this help and exit.")));
    parser.addOption(QCommandLineOption({QStringLiteral("v"), QStringLiteral("version")},
                                        QStringLiteral("Show the program's version and exit.")));
    parser.addOption(DataOption());
    for (const TCliJob& job : CliJobs())
        for (const QCommandLineOption& option : job.Options)
            parser.addOption(option);
}

QString VersionText()
{
    return kProgramName + QLatin1Char(' ') + QStringLiteral(RAFFLE_VERSION);
}

// The exit statuses, for scripts that run the jobs.
QString ExitStatusText()
{
    return QStringLiteral(
        "\nExit status:\n"
        "  0  The job was done, or the window program ended normally.\n"
        "  1  The job failed (the reason is on standard error), or another copy of the program\n"
        "     holds the data folder and could not be brought to the front.\n"
        "  2  The command line was wrong: an unknown option, a missing value, a job option\n"
        "     without its job, or a data folder that does not exist.\n"
        "  3  A running copy of the program holds the data folder; the job did nothing.\n");
}

// Options the toolkit takes for itself when the window program starts.
bool IsToolkitOption(const QString& name)
{
    static const QStringList names = {
        QStringLiteral("platform"), QStringLiteral("platformpluginpath"), QStringLiteral("platformtheme"),
        QStringLiteral("plugin"), QStringLiteral("qwindowgeometry"), QStringLiteral("geometry"),
        QStringLiteral("qwindowicon"), QStringLiteral("icon"), QStringLiteral("qwindowtitle"),
        QStringLiteral("title"), QStringLiteral("reverse"), QStringLiteral("session"), QStringLiteral("style"),
        QStringLiteral("stylesheet"), QStringLiteral("widgetcount"), QStringLiteral("display"),
        QStringLiteral("name"), QStringLiteral("dialogs"), QStringLiteral("nograb"), QStringLiteral("dograb"),
        QStringLiteral("visual"), QStringLiteral("ncols"), QStringLiteral("cmap"), QStringLiteral("sync"),
        QStringLiteral("qmljsdebugger"),
    };
    return names.contains(name);
}

void Print(FILE* to, const QString& text)
{
    const QByteArray bytes = (text.endsWith(u'\n') ? text : text + u'\n').toLocal8Bit();
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), to);
    std::fflush(to);
}

// --import FILE [--columns 2,3] [--header] [--sheet SHEET]: the import
// window's file import, without the window.
QString RunImportJob(const QCommandLineParser& parser)
{
    const TSheetFile file(parser.value(QStringLiteral("import")));
    int sheetIndex = 0;
    if (parser.isSet(QStringLiteral("sheet"))) {
        const QString wanted = parser.value(QStringLiteral("sheet"));
        sheetIndex = int(file.SheetNames().indexOf(wanted));
        bool isNumber = false;
        const int number = wanted.toInt(&isNumber);
        if (sheetIndex < 0 && isNumber && number >= 1 && number <= file.SheetNames().size())
            sheetIndex = number - 1;
        if (sheetIndex < 0)
            throw ERaffleError(QStringLiteral("No worksheet %1 in the file; it has: %2")
                                   .arg(wanted, file.SheetNames().join(QStringLiteral(", "))));
    }
    QList<int> columns{0};
    if (parser.isSet(QStringLiteral("columns"))) {
        columns.clear();
        const QStringList parts = parser.value(QStringLiteral("columns")).split(u',', Qt::SkipEmptyParts);
        for (const QString& part : parts) {
            bool ok = false;
            const int column = part.trimmed().toInt(&ok);
            if (!ok || column < 1)
                throw ERaffleError(QStringLiteral("--columns takes column numbers from 1, separated by commas: %1")
                                       .arg(parser.value(QStringLiteral("columns"))));
            columns << column - 1;
        }
        if (columns.isEmpty())
            throw ERaffleError(QStringLiteral("--columns needs at least one column number."));
    }
    QStringList titles;
    {
        // Only the columns the titles are made of are kept, and the sheet
        // is let go before the import needs its memory.
        const TSheet sheet = file.Read(sheetIndex, {}, columns);
        for (const int column : std::as_const(columns))
            if (column >= sheet.ColumnCount)
                throw ERaffleError(QStringLiteral("--columns: the file has no column %1 (it has %2)")
                                       .arg(column + 1)
                                       .arg(sheet.ColumnCount));
        titles = TitlesFromSheet(sheet, columns, parser.isSet(QStringLiteral("header")));
    }
    EnsureDataFolder();
    // A line the database refused is told on standard error; the others are stored.
    const TImportCounts counts = RunNameImport(titles, [](const TSqlResult& Failed) {
        if (Failed.Error().isEmpty())
            return;
        const QString cause = Failed.Cause();
        Print(stderr, cause.isEmpty() ? Failed.Error() : cause + QStringLiteral("。\n") + Failed.Error());
    });
    return QStringLiteral("saved %1, repeated %2, empty %3").arg(counts.Saved).arg(counts.Repeated).arg(counts.Empty);
}

// --export-names FILE / --export-winners FILE: the name list's exports. A
// .txt gets the very bytes the window writes; .csv and .xlsx the same rows,
// the winners with their prize item and round.
QString RunExportJob(const QString& path, bool winners)
{
    if (!QFileInfo::exists(GetExePath(kDbFile)))
        throw ERaffleError(QStringLiteral("No database in the data folder: %1").arg(GetExePath(kDbFile)));
    const TExportFormat format = ExportFormatOf(path);
    TTextTable table;
    {
        TDbCommand command; // one connection for the export
        QStringList ids;
        table = LoadNameTable(winners, &ids);
        if (winners && format != TExportFormat::Txt)
            table = WithWinnerDetails(table, ids);
    }
    SaveTable(path, format, table, winners ? QStringLiteral("中奖名单") : QStringLiteral("全部名单"));
    return QStringLiteral("exported %1 %2 to %3")
        .arg(table.Rows.size())
        .arg(winners ? QStringLiteral("winners") : QStringLiteral("participants"), path);
}

// ---------------------------------------------------------------- the draw log

// The database of the data folder in use; a job never creates one.
void RequireDatabase()
{
    const QString db = GetExePath(kDbFile);
    if (!QFileInfo::exists(db))
        throw ERaffleError(QStringLiteral("No database in the data folder: %1").arg(QDir::toNativeSeparators(db)));
}

TCliJob ExportLogJob()
{
    TCliJob job;
    job.Name = QStringLiteral("export-log");
    job.Options = {QCommandLineOption(QStringLiteral("export-log"),
                                      QStringLiteral("Write the draw log to FILE as CSV (UTF-8 with BOM)."),
                                      QStringLiteral("FILE"))};
    job.Run = [](const QCommandLineParser& parser) {
        const QString file = parser.value(QStringLiteral("export-log"));
        RequireDatabase();
        const int entries = ExportDrawLog(file);
        return QStringLiteral("Wrote the draw log (%1 entries) to %2").arg(entries).arg(file);
    };
    return job;
}

TCliJob VerifyLogJob()
{
    TCliJob job;
    job.Name = QStringLiteral("verify-log");
    job.Options = {
        QCommandLineOption(QStringLiteral("verify-log"),
                           QStringLiteral("Check an exported draw log against the database: one line per mismatch, "
                                          "exit 0 only when everything matches."),
                           QStringLiteral("FILE")),
        QCommandLineOption(QStringLiteral("participants"),
                           QStringLiteral("With --verify-log: also replay every verifiable draw of the log from the "
                                          "participant list NAMES.csv (as --export-names writes it)."),
                           QStringLiteral("NAMES.csv")),
    };
    job.Run = [](const QCommandLineParser& parser) {
        const QString file = parser.value(QStringLiteral("verify-log"));
        QFile in(file);
        if (!in.open(QIODevice::ReadOnly))
            throw EInOutError(QStringLiteral("Cannot read %1: %2").arg(file, in.errorString()));
        const QByteArray bytes = in.readAll();
        RequireDatabase();
        TLogCheck check = CheckDrawLog(bytes);
        const bool replay = parser.isSet(QStringLiteral("participants"));
        if (replay) {
            const TParticipantFile participants = ReadParticipantFile(parser.value(QStringLiteral("participants")));
            check.Mismatches << ReplayVerifiableDraws(LogRowsOf(bytes), participants);
        }
        if (!check.Mismatches.isEmpty())
            throw ERaffleError(check.Mismatches.join(u'\n')
                               + QStringLiteral("\nThe draw log does not match %1: %2 mismatch(es).")
                                     .arg(replay ? QStringLiteral("the database and the participant list")
                                                 : QStringLiteral("the database"))
                                     .arg(check.Mismatches.size()));
        return QStringLiteral("The draw log matches the database%1: %2 entries; all %3 stops since the last clear "
                              "match, %4 winners.")
            .arg(replay ? QStringLiteral(" and every verifiable draw replays from the participant list")
                        : QString())
            .arg(check.Entries)
            .arg(check.StopsSinceClear)
            .arg(check.Winners);
    };
    return job;
}

} // namespace

const std::vector<TCliJob>& CliJobs()
{
    static const std::vector<TCliJob> jobs = [] {
        std::vector<TCliJob> list;
        list.push_back(TCliJob{
            QStringLiteral("import"),
            {QCommandLineOption(QStringLiteral("import"),
                                QStringLiteral("Import participants from FILE (.xlsx, .csv or .txt), as the import window does."),
                                QStringLiteral("FILE")),
             QCommandLineOption(QStringLiteral("columns"),
                                QStringLiteral("With --import: the columns (1 = first) whose cells, joined by a blank, make a "
                                               "participant's title; default 1."),
                                QStringLiteral("LIST")),
             QCommandLineOption(QStringLiteral("header"), QStringLiteral("With --import: the first row is a header, not a participant.")),
             QCommandLineOption(QStringLiteral("sheet"),
                                QStringLiteral("With --import: the worksheet of a workbook to read, by name or number; default the first."),
                                QStringLiteral("SHEET"))},
            RunImportJob});
        list.push_back(TCliJob{
            QStringLiteral("export-names"),
            {QCommandLineOption(QStringLiteral("export-names"),
                                QStringLiteral("Export all participants to FILE; .txt, .csv or .xlsx by its extension."),
                                QStringLiteral("FILE"))},
            [](const QCommandLineParser& parser) { return RunExportJob(parser.value(QStringLiteral("export-names")), false); }});
        list.push_back(TCliJob{
            QStringLiteral("export-winners"),
            {QCommandLineOption(QStringLiteral("export-winners"),
                                QStringLiteral("Export the winners to FILE; .txt, .csv or .xlsx by its extension."),
                                QStringLiteral("FILE"))},
            [](const QCommandLineParser& parser) { return RunExportJob(parser.value(QStringLiteral("export-winners")), true); }});
        list.push_back(ExportLogJob());
        list.push_back(VerifyLogJob());
        return list;
    }();
    return jobs;
}

QStringList ArgumentsOf(int argc, char** argv)
{
    QStringList args;
    args.reserve(argc);
    for (int i = 0; i < argc; ++i)
        args << QString::fromLocal8Bit(argv[i]);
    return args;
}

TCommandLine ParseCommandLine(const QStringList& Arguments)
{
    QCommandLineParser parser;
    SetUp(parser);
    TCommandLine line;
    const bool clean = parser.parse(Arguments);
    line.UnknownOptions = parser.unknownOptionNames();
    if (!clean && line.UnknownOptions.isEmpty()) {
        // A missing value, say: nothing the toolkit could take.
        line.Action = TCommandLine::Fail;
        line.Text = parser.errorText();
        return line;
    }
    if (parser.isSet(QStringLiteral("help"))) {
        line.Action = TCommandLine::PrintText;
        line.Text = parser.helpText().replace(QStringLiteral("<executable_name>"), kProgramName) + ExitStatusText();
        return line;
    }
    if (parser.isSet(QStringLiteral("version"))) {
        line.Action = TCommandLine::PrintText;
        line.Text = VersionText();
        return line;
    }
    line.DataDir = parser.value(QStringLiteral("data"));
    if (parser.isSet(QStringLiteral("data")) && line.DataDir.isEmpty()) {
        line.Action = TCommandLine::Fail;
        line.Text = QStringLiteral("--data needs a folder.");
        return line;
    }

    QStringList jobs;
    for (const TCliJob& job : CliJobs())
        if (parser.isSet(job.Name))
            jobs << job.Name;
    if (jobs.size() > 1) {
        line.Action = TCommandLine::Fail;
        line.Text = QStringLiteral("Only one job at a time: --%1.").arg(jobs.join(QStringLiteral(", --")));
        return line;
    }
    // An option that belongs to a job means nothing without it.
    for (const TCliJob& job : CliJobs()) {
        if (jobs.contains(job.Name))
            continue;
        for (qsizetype i = 1; i < job.Options.size(); ++i) {
            const QString option = job.Options.at(i).names().constFirst();
            if (parser.isSet(option)) {
                line.Action = TCommandLine::Fail;
                line.Text = QStringLiteral("--%1 goes with --%2.").arg(option, job.Name);
                return line;
            }
        }
    }
    for (const QString& name : std::as_const(line.UnknownOptions)) {
        if (!jobs.isEmpty() || !IsToolkitOption(name)) {
            line.Action = TCommandLine::Fail;
            line.Text = QStringLiteral("Unknown option: %1 (see --help)").arg(name);
            return line;
        }
    }
    if (jobs.isEmpty()) {
        // A toolkit option's value stands as a positional argument until the
        // toolkit has taken it; without toolkit options nothing may stand.
        if (line.UnknownOptions.isEmpty() && !parser.positionalArguments().isEmpty()) {
            line.Action = TCommandLine::Fail;
            line.Text = QStringLiteral("Unexpected argument: %1").arg(parser.positionalArguments().constFirst());
            return line;
        }
        line.Action = TCommandLine::StartWindow;
        return line;
    }
    if (!parser.positionalArguments().isEmpty()) {
        line.Action = TCommandLine::Fail;
        line.Text = QStringLiteral("Unexpected argument: %1").arg(parser.positionalArguments().constFirst());
        return line;
    }
    line.Action = TCommandLine::RunJob;
    line.Job = jobs.constFirst();
    return line;
}

QString MissingDataFolderLine(const QString& DataDir)
{
    if (DataDir.isEmpty() || QFileInfo(DataDir).isDir())
        return QString();
    return QStringLiteral("The data folder does not exist: %1").arg(DataDir);
}

QString MissingDataFolderText(const QString& DataDir)
{
    return QStringLiteral("数据文件夹不存在：%1\n程序没有启动。请检查 --data 给出的文件夹（例如 U 盘是否已经插好），"
                          "或者先建立这个文件夹。")
        .arg(QDir::toNativeSeparators(DataDir));
}

int RunCliJob(const TCommandLine& Line, const QStringList& Arguments)
{
    QCommandLineParser parser;
    SetUp(parser);
    parser.parse(Arguments);
    if (const QString missing = MissingDataFolderLine(Line.DataDir); !missing.isEmpty()) {
        Print(stderr, missing);
        return 2;
    }
    ChooseDataFolder(Line.DataDir);
    for (const TCliJob& job : CliJobs()) {
        if (job.Name != Line.Job)
            continue;
        // The job holds the data folder as the window program does.
        if (ClaimDataFolder() == TDataFolderClaim::InUse) {
            Print(stderr, DataFolderInUseLine(DataFolder()));
            return 3;
        }
        try {
            Print(stdout, job.Run(parser));
            return 0;
        } catch (const ERaffleError& e) {
            // What the part that failed said goes on the next line.
            Print(stderr, e.Detail().isEmpty() ? e.Message() : e.Message() + u'\n' + e.Detail());
            return 1;
        } catch (const std::exception& e) {
            Print(stderr, QString::fromUtf8(e.what()));
            return 1;
        }
    }
    Print(stderr, QStringLiteral("Unknown job: %1").arg(Line.Job));
    return 2;
}
