#pragma once
// The stage's window, which a second start of the program brings to the
// front, and what the settings window asks of the stage it is given at
// start-up. The windows do not know one another: start-up connects what
// they ask of each other.

#include <QRect>

class QWidget;

// What the settings window asks of the stage.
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

struct TAppWindows {
    QWidget* frmMain = nullptr;
};

TAppWindows& AppWindows();
