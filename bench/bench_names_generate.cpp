// Generates 100,000 numbered participants through the number generator and
// prints the time of the run (including the refresh of the name list), then
// of a second run in which every entry exists already.

#include "uStartUp.h"
#include "uDbHelper.h"
#include "ufrmCreateNum.h"
#include "ufrmName.h"

#include <QApplication>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QTemporaryDir>
#include <cstdio>

int main(int argc, char** argv)
{
    if (qgetenv("QT_QPA_PLATFORM").isEmpty())
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int n = argc > 1 ? QString::fromLocal8Bit(argv[1]).toInt() : 100000;

    QTemporaryDir dir;
    SetProgramFolder(dir.path());
    EnsureDataFolder();

    TfrmName names;
    TfrmCreateNum generator;
    ConnectWindows({.Names = &names, .CreateNum = &generator});
    generator.show();
    generator.edtStartNum->setText(QStringLiteral("1"));
    generator.edtEndNum->setText(QString::number(n));
    generator.edtPrefix->setText(QStringLiteral("NO."));
    generator.chkRemoveStr->setChecked(false);
    generator.chkRemoveStrClick();

    QElapsedTimer t;
    t.start();
    generator.btnOKClick();
    std::printf("generate_run_%d_numbers %.1f ms\n", n, t.nsecsElapsed() / 1e6);
    std::printf("generate_saved %s rows\n", generator.lblSaveCount->text().toUtf8().constData());

    t.restart();
    generator.btnOKClick();
    std::printf("generate_rerun_%d_numbers_all_present %.1f ms\n", n, t.nsecsElapsed() / 1e6);
    std::printf("generate_rerun_repeated %s rows\n", generator.lblRepeatCount->text().toUtf8().constData());

    SetProgramFolder(QString());
    return 0;
}
