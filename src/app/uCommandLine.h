#pragma once
// The command line. Without arguments the window program starts as always;
// --data chooses the data folder; a job (an export, an import, a check of the
// draw log) runs without a window and without a display, prints one line on
// success, or a clear message on standard error and exits non-zero.

#include <QCommandLineParser>
#include <QString>
#include <QStringList>
#include <functional>
#include <vector>

// One job that the command line can run instead of the window program.
struct TCliJob {
    // The option that asks for the job (without dashes), and the options it
    // adds to the parser (its own option first).
    QString Name;
    QList<QCommandLineOption> Options;
    // Does the work, with the data folder already chosen and held. Returns
    // the one line printed on success; raises (ERaffleError and kin) on
    // failure, whose text goes to standard error.
    std::function<QString(const QCommandLineParser&)> Run;
};

// The jobs, in the order --help lists them.
const std::vector<TCliJob>& CliJobs();

// What the command line asks for.
struct TCommandLine {
    enum TAction {
        StartWindow, // no job: the window program
        RunJob,      // Job names the job to run
        PrintText,   // --help or --version: print Text and exit 0
        Fail,        // Text says what is wrong; exit 2
    };
    TAction Action = StartWindow;
    QString Job;
    QString Text;
    QString DataDir; // --data, empty when not given
    QStringList UnknownOptions;
};

// Reads Arguments (the program's name first). Options the parser does not
// know are collected in UnknownOptions: before the application object exists
// they may be the toolkit's own (-platform ...), so StartWindow with unknown
// options is decided again once the toolkit has taken its own.
TCommandLine ParseCommandLine(const QStringList& Arguments);

// Runs a job that ParseCommandLine found, in a QCoreApplication: chooses the
// data folder, runs the job, prints its line or its error. Returns the exit
// status.
int RunCliJob(const TCommandLine& Line, const QStringList& Arguments);

// The arguments of main() as text.
QStringList ArgumentsOf(int argc, char** argv);

// The one rule for --data, for the jobs and the window program alike: the
// folder must exist (exit status 2 otherwise, as --help says), because a
// folder made anew would stand in for one that is only missing for the
// moment (a USB stick not plugged in) and show an empty event. Returns what
// to print on standard error, or "" when DataDir is fine.
QString MissingDataFolderLine(const QString& DataDir);
// What the window program tells the operator in its error box then.
QString MissingDataFolderText(const QString& DataDir);
