#include "uStartUp.h"
#include "uAppWindows.h"
#include "uDataFolder.h"
#include "uDbHelper.h"
#include "uUiHelper.h"
#include "ufrmCreateNum.h"
#include "ufrmMain.h"
#include "ufrmName.h"
#include "ufrmNameImport.h"
#include "ufrmPrize.h"
#include "ufrmPrizeEdit.h"
#include "ufrmSetting.h"

#include <QLibraryInfo>
#include <QPointer>
#include <QTranslator>
#include <cstdio>

bool LoadToolkitTranslations()
{
    static QPointer<QTranslator> installed;
    if (installed)
        return true;
    const QString folder = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
    auto* translator = new QTranslator(qApp);
    // "qt_zh_CN" gathers the toolkit's modules; the base module alone holds
    // the buttons and dialogs, should the gathering file be missing.
    if (!translator->load(QStringLiteral("qt_zh_CN"), folder)
        && !translator->load(QStringLiteral("qtbase_zh_CN"), folder)) {
        delete translator;
        return false;
    }
    QCoreApplication::installTranslator(translator);
    installed = translator;
    return true;
}

void PrepareApplication()
{
    QApplication::setApplicationName(kProgramTitle);
    // No display name: the system would append it to every window's caption
    // ("系统设置 — 晨川抽奖软件"); each window names itself in full.
    QApplication::setDesktopFileName(QStringLiteral("chenchuan-raffle"));
    if (!LoadToolkitTranslations())
        std::fprintf(stderr, "Qt's Chinese translations (qt6-translations-l10n) are not installed; "
                             "standard buttons and dialogs stay in English.\n");
    InstallWidgetMessageBoxes();
}

TFrmMain* CreateWindows()
{
    // A data folder that cannot be made (a read-only disk, say) is reported;
    // the program still starts and every operation reports its own failure.
    RunGuarded([] { OpenDataFolder(); });

    TAppWindows& windows = AppWindows();
    auto* frmMain = new TFrmMain;
    windows.frmMain = frmMain;
    windows.stage = frmMain;
    windows.frmNameImport = new TfrmNameImport(frmMain);
    auto* frmName = new TfrmName(frmMain);
    windows.frmName = frmName;
    windows.nameList = frmName;
    windows.frmSetting = new TfrmSetting(frmMain);
    auto* frmPrize = new TFrmPrize(frmMain);
    windows.frmPrize = frmPrize;
    // The modal dialogs belong to the windows that open them: each opens
    // over its window, and when it closes that window has the keys again
    // (the next Esc closes the prize list, not the stage's full screen).
    windows.frmPrizeEdit = new TfrmPrizeEdit(frmPrize);
    windows.frmCreateNum = new TfrmCreateNum(frmName);
    return frmMain;
}

void DestroyWindows(TFrmMain* Stage)
{
    AppWindows() = TAppWindows();
    delete Stage;
}
