// What one keystroke in the settings window costs: a store of all twenty
// keys in one rewrite of the settings file, against twenty rewrites of one key
// each; and what loading the window on showing costs.

#include "uDbHelper.h"
#include "ufrmSetting.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QTemporaryDir>
#include <cstdio>

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
    QApplication app(argc, argv);
    const int rounds = argc > 1 ? QString::fromLocal8Bit(argv[1]).toInt() : 200;

    QTemporaryDir dir;
    SetProgramFolder(dir.path());
    EnsureDataFolder();
    WriteIniStrings(kMainSection, {{QStringLiteral("PrizeSort"), QStringLiteral("desc")},
                                   {QStringLiteral("NotAllowRepeat"), QStringLiteral("1")},
                                   {QStringLiteral("HidePrizeNameAndPic"), QStringLiteral("1")}});

    QElapsedTimer t;
    t.start();
    TfrmSetting form;
    std::printf("settings_window_create %.1f ms\n", t.nsecsElapsed() / 1e6);
    form.show();
    QCoreApplication::processEvents();

    t.restart();
    for (int i = 0; i < rounds; ++i)
        form.edtMainTitle->setText(QStringLiteral("年会抽奖 %1").arg(i)); // one change, one store
    std::printf("settings_store_per_change %.3f ms\n", t.nsecsElapsed() / 1e6 / rounds);

    const QStringList keys = TfrmSetting::SettingKeys();
    t.restart();
    for (int i = 0; i < rounds; ++i)
        for (const QString& key : keys)
            WriteIniString(kMainSection, key, QStringLiteral("%1").arg(i));
    std::printf("settings_twenty_single_key_rewrites %.3f ms\n", t.nsecsElapsed() / 1e6 / rounds);

    t.restart();
    for (int i = 0; i < rounds; ++i) {
        form.hide();
        form.show();
    }
    std::printf("settings_load_on_show %.3f ms\n", t.nsecsElapsed() / 1e6 / rounds);

    form.hide();
    SetProgramFolder(QString());
    return 0;
}
