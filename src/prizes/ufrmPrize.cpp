#include "ufrmPrize.h"

TFrmPrize::TFrmPrize(QWidget* parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("设置奖项"));
}

