// Imports 100,000 pasted lines, half of them participants already stored,
// through the import window, and prints the time of the paste and of the
// run (the run includes refreshing the name list with every participant).

#include "uStartUp.h"
#include "uDbHelper.h"
#include "uMsgHelper.h"
#include "ufrmName.h"
#include "ufrmNameImport.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QPlainTextEdit>
#include <QTemporaryDir>
#include <cstdio>

namespace {
QString Title(int i) { return QStringLiteral("Dept%1 参选人").arg(i, 6, 10, QLatin1Char('0')); }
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
    {
        // Every second line of the list is stored already.
        TDbCommand command(kDbFile, TDbCommand::Transaction);
        for (int i = 0; i < n; i += 2)
            command.Db().ExecSQL(QStringLiteral(" insert into tb_Name(Title) values(?)"), {Title(i)});
        command.Commit();
    }
    QString text;
    for (int i = 0; i < n; ++i) {
        // Some lines carry blanks to trim, some differ from the stored
        // participant in letter case only.
        QString line = Title(i);
        if (i % 7 == 0)
            line = line.toUpper();
        if (i % 10 == 0)
            line = QStringLiteral("  ") + line + QStringLiteral("\t");
        text += line + u'\n';
    }

    TfrmName names;
    TfrmNameImport import;
    ConnectWindows({.NameImport = &import, .Names = &names});
    import.show();

    QElapsedTimer t;
    t.start();
    import.mmName->setPlainText(text);
    QCoreApplication::processEvents();
    std::printf("import_paste_%d_lines %.1f ms\n", n, t.nsecsElapsed() / 1e6);

    t.restart();
    import.btnImportClick();
    std::printf("import_run_%d_lines %.1f ms\n", n, t.nsecsElapsed() / 1e6);
    std::printf("import_saved %s rows\n", import.lblSaveCount->text().toUtf8().constData());
    std::printf("import_repeated %s rows\n", import.lblRepeatCount->text().toUtf8().constData());
    std::printf("import_empty %s rows\n", import.lblEmptyCount->text().toUtf8().constData());

    t.restart();
    import.btnImportClick();
    std::printf("import_rerun_%d_lines_all_present %.1f ms\n", n, t.nsecsElapsed() / 1e6);

    SetProgramFolder(QString());
    return 0;
}
