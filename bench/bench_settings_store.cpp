// What one keystroke in the settings window costs: a store of all twenty
// keys in one rewrite of the settings file, against twenty rewrites of one key
// each; what loading the window on showing costs; and what one read of a key
// costs (the stage reads the file at every roll), for the file as the program
// writes it and for one of 1 MB, the largest it reads.

#include "uDbHelper.h"
#include "ufrmSetting.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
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

    auto readCost = [&](const char* name) {
        t.restart();
        int found = 0;
        for (int i = 0; i < rounds; ++i)
            found += ReadIniBool(kMainSection, QStringLiteral("NotAllowRepeat"), false) ? 1 : 0;
        std::printf("%s %.3f ms (%d)\n", name, t.nsecsElapsed() / 1e6 / rounds, found);
    };
    readCost("settings_read_one_key");
    {
        // One section of 1 MB, the key asked for on its last line: the read
        // goes through the whole file.
        QByteArray text = "[Main]\r\nPrizeSort=desc\r\nHidePrizeNameAndPic=1\r\n";
        const QByteArray last = "NotAllowRepeat=1\r\n";
        for (int i = 0; text.size() + last.size() < (1 << 20) - 32; ++i)
            text += "Note" + QByteArray::number(i) + "=some text\r\n";
        text += QByteArray((1 << 20) - text.size() - last.size() - 2, ';') + "\r\n" + last;
        QFile file(GetExePath(kConfigFile));
        if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            file.write(text);
    }
    readCost("settings_read_one_key_of_a_1mb_file");

    SetProgramFolder(QString());
    return 0;
}
