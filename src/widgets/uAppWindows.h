#pragma once
// The seven windows of the program, created once each at start-up in a fixed
// order and living until the end. Windows of one folder reach the windows of
// another only through this registry and the two small interfaces below.

#include <QRect>

class QWidget;

// What other windows ask of the stage.
class IStageWindow {
public:
    virtual ~IStageWindow() = default;
    // Re-reads and applies every stage setting.
    virtual void InitSetting() = 0;
    // Where the titles stand, on the screen; empty when they are not shown.
    // The settings window opens clear of them, so the operator sees the
    // titles change while editing them.
    virtual QRect TitleArea() const { return QRect(); }
};

// What other windows ask of the name list.
class INameListWindow {
public:
    virtual ~INameListWindow() = default;
    // Reloads the grid: all participants, or only the winners.
    virtual void ShowNameList(bool AIsLucky) = 0;
    // Exports the table on show as the winners list.
    virtual void btnExportLuckyClick() = 0;
};

struct TAppWindows {
    QWidget* frmMain = nullptr;
    IStageWindow* stage = nullptr;
    QWidget* frmNameImport = nullptr;
    QWidget* frmName = nullptr;
    INameListWindow* nameList = nullptr;
    QWidget* frmSetting = nullptr;
    QWidget* frmPrize = nullptr;
    QWidget* frmPrizeEdit = nullptr;
    QWidget* frmCreateNum = nullptr;
};

TAppWindows& AppWindows();
