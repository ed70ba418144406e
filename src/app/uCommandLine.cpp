/*
 * Parses the program's command line and runs the jobs that work without a window. ParseCommandLine
 * builds a QCommandLineParser from the help, version and data options plus every option of every
 * job in CliJobs. From that it settles on one action: print help or version text, fail with a
 * message, start the window, or run exactly one job. RunCliJob then rebuilds the same parser from
 * the same arguments, checks and claims the data folder, and calls the job's Run. The returned
 * line goes to standard output with exit 0; an exception goes to standard error with exit 1, and
 * exits 2 and 3 cover a bad command line and a folder held elsewhere. The import job reads one
 * worksheet, settles each column's role from the options or from a header guess, and stores either
 * plain titles or person rows; the other jobs export from, or check against, the chosen folder's
 * database.
 */
#include "uCommandLine.h"
#include "uDataFolder.h"
#include "uDataAccess.h"
#include "uDataFolderLock.h"
#include "uDrawCommitment.h"
#include "uDbHelper.h"
#include "uDrawReplay.h"
#include "uDrawLog.h"
#include "uErrors.h"
#include "uFileUtil.h"
#include "uNameImport.h"
#include "uNameTables.h"
#include "uSheetReader.h"
#include "uSheetWriter.h"
#include "uSheetRoles.h"
#include "uPeopleImport.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cstdio>
#include <exception>
#include <optional>

namespace {

// Used in the version line, and put in place of the parser's "<executable_name>" placeholder, so
// help shows this name however the program was started.
const QString kProgramName = QStringLiteral("chenchuan-raffle");

// Registered by SetUp next to help and version; ParseCommandLine copies its value into DataDir and
// refuses a --data given with an empty value.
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
    // Makes "-platform xcb" read as the single long option "platform" rather than a run of
    // one-letter flags, so toolkit options reach unknownOptionNames whole and IsToolkitOption can
    // match them.
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    parser.addOption(QCommandLineOption({QStringLiteral("h"), QStringLiteral("help")},
                                        QStringLiteral("Show this help and exit.")));
    parser.addOption(QCommandLineOption({QStringLiteral("v"), QStringLiteral("version")},
                                        QStringLiteral("Show the program's version and exit.")));
    parser.addOption(DataOption());
    // SetUp runs in both ParseCommandLine and RunCliJob, so both parsers know the same set of
    // options.
    for (const TCliJob& job : CliJobs())
        for (const QCommandLineOption& option : job.Options)
            parser.addOption(option);
}

QString VersionText()
{
    // RAFFLE_VERSION must expand to a string literal, because QStringLiteral accepts nothing else.
    return kProgramName + QLatin1Char(' ') + QStringLiteral(RAFFLE_VERSION);
}

// The exit statuses, for scripts that run the jobs.
QString ExitStatusText()
{
    // The numbers match RunCliJob: 0 after a job's line, 1 after an exception, 2 for a missing
    // data folder or an unknown job, 3 when ClaimDataFolder reports the folder in use.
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
    // Names without dashes, as unknownOptionNames reports them; the list is built once and
    // compared exactly and case-sensitively.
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
    // A newline is added only when one is missing, so text that already ends in one gets no blank
    // line. The text is encoded to the locale's 8-bit form, the same encoding ArgumentsOf reads.
    const QByteArray bytes = (text.endsWith(u'\n') ? text : text + u'\n').toLocal8Bit();
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), to);
    // Flushing after each line keeps standard output and standard error in order when both go to
    // one console, e.g. verify-log's draw list ahead of its error.
    std::fflush(to);
}

void PrintLines(FILE* to, const QStringList& lines)
{
    // An empty list prints nothing; without this check it would print a lone newline.
    if (!lines.isEmpty())
        Print(to, lines.join(u'\n'));
}

// A column option's value: a column number from 1, as a 0-based column.
int ColumnOption(const QCommandLineParser& parser, const QString& option)
{
    // Converts a 1-based column option to a 0-based index: "3" gives 2, while "0", "-2", "x" or an
    // empty value throw with the option's name.
    bool ok = false;
    const QString text = parser.value(option).trimmed();
    const int column = text.toInt(&ok);
    if (!ok || column < 1)
        throw ERaffleError(QStringLiteral("--%1 takes one column number from 1: %2").arg(option, text));
    return column - 1;
}

// --import FILE [--columns 2,3] [--id-column N] [--group-column N]
// [--phone-column N] [--photo-column N] [--keep-other-columns] [--header]
// [--sheet SHEET]: the import window's file import, without the window.
// With --header and no --columns the roles are guessed from the header and
// printed before the counts.
QString RunImportJob(const QCommandLineParser& parser)
{
    const QString path = parser.value(QStringLiteral("import"));
    const TSheetFile file(path);
    int sheetIndex = 0;
    // A worksheet name is tried first, and a number only when no sheet has that name. With sheets
    // "A" and "3", --sheet 3 picks the sheet named "3" (index 1); with sheets "A" and "B", --sheet
    // 2 picks "B"; 0 or a number past the count fails.
    if (parser.isSet(QStringLiteral("sheet"))) {
        const QString wanted = parser.value(QStringLiteral("sheet"));
        // indexOf gives -1 when no sheet has that name, which is what the number fallback and the
        // error below test for.
        sheetIndex = int(file.SheetNames().indexOf(wanted));
        bool isNumber = false;
        const int number = wanted.toInt(&isNumber);
        if (sheetIndex < 0 && isNumber && number >= 1 && number <= file.SheetNames().size())
            sheetIndex = number - 1;
        if (sheetIndex < 0)
            throw ERaffleError(QStringLiteral("No worksheet %1 in the file; it has: %2")
                                   .arg(wanted, file.SheetNames().join(QStringLiteral(", "))));
    }
    const bool header = parser.isSet(QStringLiteral("header"));
    // Guessing needs a header and no --columns; role options given alongside still override the
    // guessed roles.
    const bool guess = header && !parser.isSet(QStringLiteral("columns"));
    TImportRoles roles;
    // Without --columns the title comes from the first column alone.
    roles.NameColumns = {0};
    if (parser.isSet(QStringLiteral("columns"))) {
        roles.NameColumns.clear();
        // SkipEmptyParts lets "2,,3" or a trailing comma through; each part is trimmed, so "2, 3"
        // gives {1, 2}. A value of "," leaves the list empty and fails just below.
        const QStringList parts = parser.value(QStringLiteral("columns")).split(u',', Qt::SkipEmptyParts);
        for (const QString& part : parts) {
            bool ok = false;
            const int column = part.trimmed().toInt(&ok);
            if (!ok || column < 1)
                throw ERaffleError(QStringLiteral("--columns takes column numbers from 1, separated by commas: %1")
                                       .arg(parser.value(QStringLiteral("columns"))));
            roles.NameColumns << column - 1;
        }
        if (roles.NameColumns.isEmpty())
            throw ERaffleError(QStringLiteral("--columns needs at least one column number."));
    }
    // Pointers to members let the four role options be validated, checked for clashes and applied
    // by the same loops.
    const std::pair<const char*, int TImportRoles::*> roleOptions[] = {
        {"id-column", &TImportRoles::IdColumn},
        {"group-column", &TImportRoles::GroupColumn},
        {"phone-column", &TImportRoles::PhoneColumn},
        {"photo-column", &TImportRoles::PhotoColumn},
    };
    // This holds the name columns only when --columns was given. The default first column is not
    // in it, so a clash with that column is caught after reading, where the name columns are
    // known.
    QList<int> chosen; // the columns the options name
    if (parser.isSet(QStringLiteral("columns")))
        chosen = roles.NameColumns;
    TImportRoles named; // the roles the options give
    // Example: "--columns 2 --id-column 2" puts index 1 in chosen, so the id option throws "Column
    // 2 cannot play two roles (--id-column)." The same happens when two role options name one
    // column.
    for (const auto& [option, member] : roleOptions) {
        if (!parser.isSet(QLatin1String(option)))
            continue;
        const int column = ColumnOption(parser, QLatin1String(option));
        // One column, one role: a column named for two of them is a mistake.
        if (chosen.contains(column))
            throw ERaffleError(
                QStringLiteral("Column %1 cannot play two roles (--%2).").arg(column + 1).arg(QLatin1String(option)));
        chosen << column;
        named.*member = column;
    }
    const bool keepOthers = parser.isSet(QStringLiteral("keep-other-columns"));

    QString guessed;
    QStringList titles;
    QList<TPersonRow> people;
    {
        // Only the columns the import takes are kept (all of them for a
        // guess or to keep the others), and the sheet is let go before the
        // import needs its memory.
        QList<int> wanted;
        // Left empty when guessing or keeping other columns, wanted makes Read return every
        // column; otherwise only the name and role columns are read.
        if (!guess && !keepOthers) {
            wanted = roles.NameColumns;
            for (const int column : std::as_const(chosen))
                if (!wanted.contains(column))
                    wanted << column;
        }
        const TSheet sheet = file.Read(sheetIndex, {}, wanted);
        // Skipped when guessing, because the guess replaces these name columns with ones taken
        // from the sheet itself. Example: on a three-column file, --columns 5 fails with "the file
        // has no column 5 (it has 3)".
        for (const int column : std::as_const(roles.NameColumns))
            if (!guess && column >= sheet.ColumnCount)
                throw ERaffleError(QStringLiteral("--columns: the file has no column %1 (it has %2)")
                                       .arg(column + 1)
                                       .arg(sheet.ColumnCount));
        for (const auto& [option, member] : roleOptions)
            if (named.*member >= sheet.ColumnCount)
                throw ERaffleError(QStringLiteral("--%1: the file has no column %2 (it has %3)")
                                       .arg(QLatin1String(option))
                                       .arg(named.*member + 1)
                                       .arg(sheet.ColumnCount));
        // The guess replaces every role, name columns included, using the header row and the
        // sheet's column count.
        if (guess)
            roles = DefaultRoles(GuessRoles(FirstRowOf(sheet)), sheet.ColumnCount);
        // An explicit role option always wins. Example: the header guesses the id at column 2, and
        // --phone-column 2 is given; the id role becomes -1 (none) and the phone takes column 2.
        for (const auto& [option, member] : roleOptions) {
            if (parser.isSet(QLatin1String(option)))
                roles.*member = named.*member;
            else if (chosen.contains(roles.*member))
                roles.*member = -1; // a guess gives way to a column the options name
        }
        // With --columns, a clash with a name column was already caught through chosen. Without
        // it, the name columns are the default or the guess, so the check happens now:
        // "--id-column 1" alone collides with the default first column and throws.
        if (!parser.isSet(QStringLiteral("columns")))
            for (const auto& [option, member] : roleOptions)
                if (parser.isSet(QLatin1String(option)) && roles.NameColumns.contains(roles.*member))
                    throw ERaffleError(QStringLiteral("Column %1 makes the name; --%2 cannot take it (give --columns).")
                                           .arg(roles.*member + 1)
                                           .arg(QLatin1String(option)));
        roles.KeepOthers = keepOthers;
        // The guessed roles are printed ahead of the counts, in the same returned text.
        if (guess)
            guessed = QStringLiteral("columns guessed from the header: ") + RolesText(sheet, roles, header) + u'\n';
        // Person fields decide between full person rows and plain titles. The imported file's
        // absolute folder is passed along as a base directory.
        if (roles.HasPersonFields())
            people = PersonRowsFromSheet(sheet, roles, header, QFileInfo(path).absolutePath());
        else
            titles = NamesFromSheet(sheet, roles.NameColumns, header);
    }
    // The data folder is opened only after the sheet has been read and released, so a bad file or
    // a bad option fails before the database is touched.
    OpenDataFolder();
    if (DrawInputsFrozen())
        throw ERaffleError(kDrawInputsFrozen);
    if (!roles.HasPersonFields()) {
        // A line the database refused is told on standard error; the others are stored.
        const TImportCounts counts = RunNameImport(titles, [](const TSqlResult& Failed) {
            if (Failed.Error().isEmpty())
                return;
            const QString cause = Failed.Cause();
            // The cause, when there is one, goes first, then a full stop and a newline, then the
            // database's own error text.
            Print(stderr, cause.isEmpty() ? Failed.Error() : cause + QStringLiteral("。\n") + Failed.Error());
        });
        return guessed
            + QStringLiteral("saved %1, repeated %2, empty %3").arg(counts.Saved).arg(counts.Repeated).arg(counts.Empty);
    }
    const TImportCounts counts = RunPeopleImport(people, FieldsOf(roles));
    QString line = QStringLiteral("saved %1, repeated %2, empty %3").arg(counts.Saved).arg(counts.Repeated).arg(counts.Empty);
    // Updates can only happen when there is an id column, because only a stored 工号 updates a
    // person; without one the count is left out.
    if (roles.IdColumn >= 0)
        line += QStringLiteral(", updated %1").arg(counts.Updated);
    return guessed + line;
}

// --export-names FILE / --export-winners FILE: the name list's exports. A
// .txt gets the very bytes the window writes; .csv and .xlsx the same rows,
// the winners with their prize item and round.
QString RunExportJob(const QString& path, bool winners)
{
    if (!QFileInfo::exists(GetExePath(kDbFile)))
        throw ERaffleError(QStringLiteral("No database in the data folder: %1").arg(GetExePath(kDbFile)));
    // The format follows the file's extension.
    const TExportFormat format = ExportFormatOf(path);
    TTextTable table;
    {
        // The connection lasts only for this block and is released at the brace, before the file
        // is written.
        TDbCommand command; // one connection for the export
        // The text file stays as the window writes it; a spreadsheet has
        // the people's columns.
        table = format == TExportFormat::Txt ? LoadNameTable(winners) : PeopleExportTable(winners);
    }
    // The last argument names the list: the winner list or the whole list.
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
    // The database is required only after the value has been read; the returned count is the
    // number of entries ExportDrawLog reports.
    job.Run = [](const QCommandLineParser& parser) {
        const QString file = parser.value(QStringLiteral("export-log"));
        RequireDatabase();
        const int entries = ExportDrawLog(file);
        return QStringLiteral("Wrote the draw log (%1 entries) to %2").arg(entries).arg(file);
    };
    return job;
}

TCliJob ExportPrizesJob()
{
    TCliJob job;
    job.Name = QStringLiteral("export-prizes");
    job.Options = {QCommandLineOption(QStringLiteral("export-prizes"),
                                      QStringLiteral("Write the prize plan to FILE as CSV (UTF-8 with BOM): id, title, "
                                                     "places, per_round, sort, item."),
                                      QStringLiteral("FILE"))};
    // Same shape as export-log, with the count of prizes written.
    job.Run = [](const QCommandLineParser& parser) {
        const QString file = parser.value(QStringLiteral("export-prizes"));
        RequireDatabase();
        const int prizes = ExportPrizePlan(file);
        return QStringLiteral("Wrote the prize plan (%1 prizes) to %2").arg(prizes).arg(file);
    };
    return job;
}

TCliJob VerifyLogJob()
{
    TCliJob job;
    job.Name = QStringLiteral("verify-log");
    job.Options = {
        QCommandLineOption(QStringLiteral("verify-log"),
                           QStringLiteral("Check an exported draw log against the database and its own hash chain, and "
                                          "list every verifiable draw in it with its fate: one line per mismatch, exit 0 "
                                          "only when everything matches and no draw was withdrawn after its number."),
                           QStringLiteral("FILE")),
        QCommandLineOption(QStringLiteral("participants"),
                           QStringLiteral("With --verify-log: also replay every verifiable draw of the log from the "
                                          "participant list NAMES.csv (as --export-names writes it)."),
                           QStringLiteral("NAMES.csv")),
        QCommandLineOption(QStringLiteral("prizes"),
                           QStringLiteral("With --verify-log --participants: the prize plan PRIZES.csv (as "
                                          "--export-prizes writes it), which draws of version 2 are checked against."),
                           QStringLiteral("PRIZES.csv")),
    };
    job.Run = [](const QCommandLineParser& parser) {
        const QString file = parser.value(QStringLiteral("verify-log"));
        const bool replay = parser.isSet(QStringLiteral("participants"));
        // The parser only ties --prizes to --verify-log; this ties it to --participants as well.
        if (parser.isSet(QStringLiteral("prizes")) && !replay)
            throw ERaffleError(QStringLiteral("--prizes goes with --participants."));
        std::optional<TParticipantFile> participants;
        std::optional<QList<TPrizeLine>> prizes;
        // The participant and prize files are read before the log is opened, so their errors are
        // reported first.
        if (replay)
            participants = ReadParticipantFile(parser.value(QStringLiteral("participants")));
        if (parser.isSet(QStringLiteral("prizes")))
            prizes = ReadPrizeFile(parser.value(QStringLiteral("prizes")));
        QFile in(file);
        if (!in.open(QIODevice::ReadOnly))
            throw EInOutError(QStringLiteral("Cannot read %1: %2").arg(file, in.errorString()));
        // Checked after the log file opens, so an unreadable log is reported before a missing
        // database.
        RequireDatabase();
        // The file is read a row at a time: a log of a million entries takes
        // the memory of what the checks keep, not of the file.
        TDrawLogCheck check;
        // The optionals live until the lambda returns, so the pointers given to the verifier stay
        // valid for every row; null means no replay or no prize plan.
        TLogVerifier verifier(participants ? &*participants : nullptr, prizes ? &*prizes : nullptr);
        TCsvReader reader(in);
        QStringList row;
        if (!reader.Next(row))
            throw ERaffleError(QStringLiteral("The log is empty: no header row."));
        // && stops at the first header it rejects. When either rejects the header no row is fed,
        // and the results come from Finish alone.
        const bool isLog = check.Header(row) && verifier.Header(row);
        while (isLog && reader.Next(row)) {
            check.Row(row);
            verifier.Row(row);
        }
        const TLogCheck checked = check.Finish();
        const TLogVerdict verdict = verifier.Finish();
        // Database mismatches come first, then the verifier's problems; the count in the message
        // covers both.
        const QStringList mismatches = checked.Mismatches + verdict.Problems;
        QStringList draws = verdict.Draws;
        draws << verdict.Chain;
        if (!mismatches.isEmpty()) {
            // The draw list still goes to standard output before the error goes to standard error,
            // and RunCliJob then exits 1.
            PrintLines(stdout, draws);
            throw ERaffleError(mismatches.join(u'\n')
                               + QStringLiteral("\nThe draw log does not match %1: %2 mismatch(es).")
                                     .arg(replay ? QStringLiteral("the database and the participant list")
                                                 : QStringLiteral("the database"))
                                     .arg(mismatches.size()));
        }
        // On success the draw lines, and the chain line after them, come before the summary;
        // RunCliJob prints it with a trailing newline.
        return draws.join(u'\n') + u'\n'
            + QStringLiteral("The draw log matches the database%1: %2 entries; all %3 stops since the last clear "
                             "match, %4 winners.")
                  .arg(replay ? QStringLiteral(" and every verifiable draw replays from the participant list")
                              : QString())
                  .arg(checked.Entries)
                  .arg(checked.StopsSinceClear)
                  .arg(checked.Winners);
    };
    return job;
}

} // namespace

const std::vector<TCliJob>& CliJobs()
{
    // Built once, on first call, by a function-local static. Each job's own option must come first
    // in Options: ParseCommandLine tests parser.isSet(job.Name) and skips index 0 when it checks
    // for stray options.
    static const std::vector<TCliJob> jobs = [] {
        std::vector<TCliJob> list;
        // Aggregate order is Name, Options, Run; the import options after the first are the ones
        // refused without --import.
        list.push_back(TCliJob{
            QStringLiteral("import"),
            {QCommandLineOption(QStringLiteral("import"),
                                QStringLiteral("Import participants from FILE (.xlsx, .csv or .txt), as the import window does."),
                                QStringLiteral("FILE")),
             QCommandLineOption(QStringLiteral("columns"),
                                QStringLiteral("With --import: the columns (1 = first) whose cells, joined by a blank, make a "
                                               "participant's title; default 1."),
                                QStringLiteral("LIST")),
             QCommandLineOption(QStringLiteral("id-column"),
                                QStringLiteral("With --import: the column of the 工号 (1 = first); with it the 工号 is a "
                                               "person's identity, and a 工号 already stored updates that person."),
                                QStringLiteral("N")),
             QCommandLineOption(QStringLiteral("group-column"),
                                QStringLiteral("With --import: the column of the 部门 (department)."), QStringLiteral("N")),
             QCommandLineOption(QStringLiteral("phone-column"),
                                QStringLiteral("With --import: the column of the phone number."), QStringLiteral("N")),
             QCommandLineOption(QStringLiteral("photo-column"),
                                QStringLiteral("With --import: the column of the photo (a file name in Data/照片, or a path)."),
                                QStringLiteral("N")),
             QCommandLineOption(QStringLiteral("keep-other-columns"),
                                QStringLiteral("With --import: keep every other column as an extra field, named by its header.")),
             QCommandLineOption(QStringLiteral("header"),
                                QStringLiteral("With --import: the first row is a header, not a participant. Without "
                                               "--columns the roles of the columns are then guessed from the header "
                                               "(姓名, 工号, 部门, 手机, 照片 ...) and printed.")),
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
        list.push_back(ExportPrizesJob());
        list.push_back(VerifyLogJob());
        return list;
    }();
    return jobs;
}

QStringList ArgumentsOf(int argc, char** argv)
{
    QStringList args;
    args.reserve(argc);
    // Decoded with the locale's 8-bit encoding, the same one Print uses for output.
    for (int i = 0; i < argc; ++i)
        args << QString::fromLocal8Bit(argv[i]);
    return args;
}

TCommandLine ParseCommandLine(const QStringList& Arguments)
{
    QCommandLineParser parser;
    SetUp(parser);
    TCommandLine line;
    // parse also returns false for unknown options, which are judged later, so only other errors
    // stop here.
    const bool clean = parser.parse(Arguments);
    line.UnknownOptions = parser.unknownOptionNames();
    // Example: "--data" with nothing after it has no unknown option but a parse error, so it fails
    // with the parser's own text.
    if (!clean && line.UnknownOptions.isEmpty()) {
        // A missing value, say: nothing the toolkit could take.
        line.Action = TCommandLine::Fail;
        line.Text = parser.errorText();
        return line;
    }
    // Help and version are answered before any check of folder or job combinations.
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
    // Read for every action, since the window program uses it as well.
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
    // Example: "--import a.csv --export-names b.txt" fails with "Only one job at a time: --import,
    // --export-names."
    if (jobs.size() > 1) {
        line.Action = TCommandLine::Fail;
        line.Text = QStringLiteral("Only one job at a time: --%1.").arg(jobs.join(QStringLiteral(", --")));
        return line;
    }
    // An option that belongs to a job means nothing without it.
    for (const TCliJob& job : CliJobs()) {
        if (jobs.contains(job.Name))
            continue;
        // Index 0 is the job's own option and is skipped. Example: "--header" without "--import"
        // fails with "--header goes with --import."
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
        // With a job, any unknown option fails; without one, only toolkit options pass on to the
        // window program.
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
    // No job takes positional arguments; every job value is an option value.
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
    // An empty DataDir means the default folder and passes; a path to a file, or to nothing, gets
    // the message.
    if (DataDir.isEmpty() || QFileInfo(DataDir).isDir())
        return QString();
    return QStringLiteral("The data folder does not exist: %1").arg(DataDir);
}

QString MissingDataFolderText(const QString& DataDir)
{
    // Native separators show the path as the operator would type it.
    return QStringLiteral("数据文件夹不存在：%1\n程序没有启动。请检查 --data 给出的文件夹（例如 U 盘是否已经插好），"
                          "或者先建立这个文件夹。")
        .arg(QDir::toNativeSeparators(DataDir));
}

int RunCliJob(const TCommandLine& Line, const QStringList& Arguments)
{
    QCommandLineParser parser;
    SetUp(parser);
    // The same Arguments ParseCommandLine accepted are parsed again so that job.Run can read
    // option values; the result is not checked here.
    parser.parse(Arguments);
    // Checked before ChooseDataFolder, so a missing folder is never chosen or claimed.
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
            // Run's returned line is printed only when Run returns normally; an exception skips
            // it.
            Print(stdout, job.Run(parser));
            return 0;
        } catch (const ERaffleError& e) {
            // What the part that failed said goes on the next line.
            Print(stderr, e.Detail().isEmpty() ? e.Message() : e.Message() + u'\n' + e.Detail());
            return 1;
        } catch (const std::exception& e) {
            // what() is read as UTF-8.
            Print(stderr, QString::fromUtf8(e.what()));
            return 1;
        }
    }
    // Reached only when Line.Job names no job in CliJobs; it counts as a command-line fault, exit
    // 2.
    Print(stderr, QStringLiteral("Unknown job: %1").arg(Line.Job));
    return 2;
}
