#include "ufrmNameImport.h"

TfrmNameImport::TfrmNameImport(QWidget* parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("导入名单"));
}

