#pragma once
// The stage, as the windows that serve it find it: the settings window
// applies its stores to the stage through IStageWindow, and a second start
// of the program brings the stage to the front. The other windows do not
// know one another: start-up connects what they ask of each other.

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
    IStageWindow* stage = nullptr;
};

TAppWindows& AppWindows();
