#include "ufrmSetting.h"

TfrmSetting::TfrmSetting(QWidget* parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("系统设置"));
}

