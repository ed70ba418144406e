// The program entry: the command line, then the application object, the
// windows and the stage.

#include "uCommandLine.h"
#include "uDataFolder.h"
#include "uDbHelper.h"
#include "uRunningCopy.h"
#include "uStartUp.h"
#include "uUiHelper.h"
#include "ufrmMain.h"

#include <QCoreApplication>
#include <cstdio>

namespace {

int PrintAndExit(const QString& text, FILE* to, int code)
{
    const QByteArray bytes = (text.endsWith(u'\n') ? text : text + u'\n').toLocal8Bit();
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), to);
    return code;
}

} // namespace

int main(int argc, char** argv)
{
    const QStringList rawArguments = ArgumentsOf(argc, argv);
    const TCommandLine line = ParseCommandLine(rawArguments);
    switch (line.Action) {
    case TCommandLine::PrintText:
        return PrintAndExit(line.Text, stdout, 0);
    case TCommandLine::Fail:
        return PrintAndExit(line.Text, stderr, 2);
    case TCommandLine::RunJob: {
        // No window and no display: the core application object only.
        QCoreApplication app(argc, argv);
        return RunCliJob(line, rawArguments);
    }
    case TCommandLine::StartWindow:
        break;
    }

    TRaffleApplication app(argc, argv);
    // The toolkit has taken its own options (-platform, -style ...); what is
    // left must be ours.
    const TCommandLine windowLine = ParseCommandLine(QCoreApplication::arguments());
    if (windowLine.Action == TCommandLine::Fail)
        return PrintAndExit(windowLine.Text, stderr, 2);
    if (!windowLine.UnknownOptions.isEmpty())
        return PrintAndExit(QStringLiteral("Unknown option: %1 (see --help)").arg(windowLine.UnknownOptions.constFirst()),
                            stderr, 2);
    PrepareApplication();
    // The same rule as for the jobs; the box is for a program started from
    // a menu or a desktop shortcut, where nobody reads standard error.
    if (const QString missing = MissingDataFolderLine(line.DataDir); !missing.isEmpty()) {
        PrintAndExit(missing, stderr, 2);
        ShowError(MissingDataFolderText(line.DataDir));
        return 2;
    }
    ChooseDataFolder(line.DataDir);
    // Another program on this data folder would draw the same places twice.
    if (const std::optional<int> exitCode = TakeDataFolder())
        return *exitCode;
    TFrmMain* frmMain = CreateWindows();
    frmMain->show();
    const int rc = QApplication::exec();
    DestroyWindows(frmMain);
    CloseKeptConnection();
    return rc;
}
