#include "ufrmName.h"

TfrmName::TfrmName(QWidget* parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("设置名单"));
}

void TfrmName::ShowNameList(bool) {}
void TfrmName::btnExportLuckyClick() {}
