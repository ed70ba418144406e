#pragma once
// The draw stage: the program's main window.

#include "uAppWindows.h"

#include <QWidget>

class TFrmMain : public QWidget, public IStageWindow {
    Q_OBJECT
public:
    explicit TFrmMain(QWidget* parent = nullptr);
    void InitSetting() override;
};
