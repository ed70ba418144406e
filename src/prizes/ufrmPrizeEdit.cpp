#include "ufrmPrizeEdit.h"

TfrmPrizeEdit::TfrmPrizeEdit(QWidget* parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("编辑奖项"));
}

