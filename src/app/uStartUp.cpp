#include "uStartUp.h"
#include "uAppWindows.h"
#include "uDataFolder.h"
#include "uDbHelper.h"
#include "uUiHelper.h"
#include "uVirtualTreeHelper.h"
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

TProgramWindows CreateProgramWindows()
{
    // A data folder that cannot be made (a read-only disk, say) is reported;
    // the program still starts and every operation reports its own failure.
    RunGuarded([] { OpenDataFolder(); });

    TProgramWindows w;
    w.Stage = new TFrmMain;
    w.NameImport = new TfrmNameImport(w.Stage);
    w.Names = new TfrmName(w.Stage);
    w.Setting = new TfrmSetting(w.Stage);
    w.Prizes = new TFrmPrize(w.Stage);
    // The modal dialogs belong to the windows that open them: each opens
    // over its window, and when it closes that window has the keys again
    // (the next Esc closes the prize list, not the stage's full screen).
    w.PrizeEditor = new TfrmPrizeEdit(w.Prizes);
    w.CreateNum = new TfrmCreateNum(w.Names);
    AppWindows().frmMain = w.Stage;
    ConnectWindows(w);
    return w;
}

TFrmMain* CreateWindows() { return CreateProgramWindows().Stage; }

namespace {

// Shows a window that lives for the whole run, in front and with the focus.
void BringForward(QWidget* Window)
{
    KeepAboveOwner(Window);
    Window->show();
    Window->raise();
    Window->activateWindow();
}

} // namespace

void ConnectWindows(const TProgramWindows& w)
{
    if (w.Stage) {
        if (w.Prizes)
            QObject::connect(w.Stage, &TFrmMain::PrizeListRequested, w.Prizes, [p = w.Prizes] { BringForward(p); });
        if (w.Names) {
            QObject::connect(w.Stage, &TFrmMain::NameListRequested, w.Names, [n = w.Names] { BringForward(n); });
            QObject::connect(w.Stage, &TFrmMain::ExportWinnersRequested, w.Names, &TfrmName::ExportWinners);
        }
        if (w.Setting) {
            QObject::connect(w.Stage, &TFrmMain::SettingsRequested, w.Setting, [s = w.Setting] { BringForward(s); });
            w.Setting->ServeStage(w.Stage);
        }
    }
    if (w.Prizes && w.PrizeEditor) {
        QObject::connect(w.Prizes, &TFrmPrize::AddPrizeRequested, w.PrizeEditor, &TfrmPrizeEdit::AddPrize);
        QObject::connect(w.Prizes, &TFrmPrize::EditPrizeRequested, w.PrizeEditor, &TfrmPrizeEdit::EditPrize);
        QObject::connect(w.PrizeEditor, &TfrmPrizeEdit::PrizeSaved, w.Prizes, &TFrmPrize::ShowSavedPrize);
    }
    if (w.Names) {
        if (w.NameImport) {
            QObject::connect(w.Names, &TfrmName::ImportRequested, w.NameImport,
                             [i = w.NameImport] { BringForward(i); });
            QObject::connect(w.NameImport, &TfrmNameImport::NamesChanged, w.Names, &TfrmName::ReloadAfterNamesChanged);
        }
        if (w.CreateNum) {
            QObject::connect(w.Names, &TfrmName::CreateNumbersRequested, w.CreateNum, [c = w.CreateNum] {
                KeepAboveOwner(c);
                c->exec();
            });
            QObject::connect(w.CreateNum, &TfrmCreateNum::NamesChanged, w.Names, &TfrmName::ReloadAfterNamesChanged);
        }
    }
}

void DestroyWindows(TFrmMain* Stage)
{
    AppWindows() = TAppWindows();
    delete Stage;
}
