#include "ufrmCreateNum.h"

TfrmCreateNum::TfrmCreateNum(QWidget* parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("自动生成号码"));
}

