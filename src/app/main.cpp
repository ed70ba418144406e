// The program entry: the application object, the windows, then the stage.

#include "uStartUp.h"
#include "uUiHelper.h"
#include "ufrmMain.h"

int main(int argc, char** argv)
{
    TRaffleApplication app(argc, argv);
    PrepareApplication();
    TFrmMain* frmMain = CreateWindows();
    frmMain->show();
    const int rc = QApplication::exec();
    DestroyWindows(frmMain);
    return rc;
}
