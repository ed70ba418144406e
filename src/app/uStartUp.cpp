#include "uStartUp.h"
#include "uAppWindows.h"
#include "uDbHelper.h"
#include "uUiHelper.h"
#include "ufrmCreateNum.h"
#include "ufrmMain.h"
#include "ufrmName.h"
#include "ufrmNameImport.h"
#include "ufrmPrize.h"
#include "ufrmPrizeEdit.h"
#include "ufrmSetting.h"

void PrepareApplication()
{
    QApplication::setApplicationName(kProgramTitle);
    QApplication::setApplicationDisplayName(kProgramTitle);
    QApplication::setDesktopFileName(QStringLiteral("chenchuan-raffle"));
    InstallWidgetMessageBoxes();
}

TFrmMain* CreateWindows()
{
    // A data folder that cannot be made (a read-only disk, say) is reported;
    // the program still starts and every operation reports its own failure.
    RunGuarded([] { EnsureDataFolder(); });

    TAppWindows& windows = AppWindows();
    auto* frmMain = new TFrmMain;
    windows.frmMain = frmMain;
    windows.stage = frmMain;
    windows.frmNameImport = new TfrmNameImport(frmMain);
    auto* frmName = new TfrmName(frmMain);
    windows.frmName = frmName;
    windows.nameList = frmName;
    windows.frmSetting = new TfrmSetting(frmMain);
    windows.frmPrize = new TFrmPrize(frmMain);
    windows.frmPrizeEdit = new TfrmPrizeEdit(frmMain);
    windows.frmCreateNum = new TfrmCreateNum(frmMain);
    return frmMain;
}

void DestroyWindows(TFrmMain* Stage)
{
    AppWindows() = TAppWindows();
    delete Stage;
}
