#pragma once

#include "uAppWindows.h"
#include <QDialog>

class TfrmName : public QDialog, public INameListWindow {
    Q_OBJECT
public:
    explicit TfrmName(QWidget* parent = nullptr);
    void ShowNameList(bool AIsLucky) override;
    void btnExportLuckyClick() override;
};
