#include "ufrmMain.h"
#include "uUiHelper.h"

TFrmMain::TFrmMain(QWidget* parent) : QWidget(parent)
{
    setWindowTitle(kProgramTitle);
    setWindowFlags(Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    setStyleSheet(QStringLiteral("background-color: #7a1010;"));
    setWindowState(Qt::WindowFullScreen);
}

void TFrmMain::InitSetting() {}
