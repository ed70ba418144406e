#pragma once
// Stand-ins for the stage in the settings window's tests, and the check that
// a stage follows the window's stores at once. The check reads the stage
// through a TStageLook, so the real stage can be put where the stand-in is.

#include "uAppWindows.h"

#include <QHash>
#include <QLabel>
#include <QList>
#include <QString>
#include <QWidget>
#include <functional>

class TfrmSetting;

// Records every InitSetting with the settings file as it stood at that moment.
class TRecordingStage final : public IStageWindow {
public:
    void InitSetting() override;

    int Calls = 0;
    // How deep calls ran inside one another; 1 when they never nested.
    int Depth = 0;
    int MaxDepth = 0;
    // Per call: each key of TfrmSetting::SettingKeys() with its stored text,
    // "<missing>" when absent.
    QList<QHash<QString, QString>> Seen;
    // Runs after the recording, for a stage that fails while re-applying.
    std::function<void()> Raise;
};

// A small stage: three labels that take their text, face, size and colour
// from the settings file the way the stage does.
class TLabelStage final : public QWidget, public IStageWindow {
public:
    TLabelStage();
    void InitSetting() override;

    QLabel* lblMainTitle;
    QLabel* lblSubTitle;
    QLabel* lblLucky;
};

// Types Text into Widget key by key, as an operator would; '\b' is Backspace.
void TypeText(QWidget* Widget, const QString& Text);

// What the check reads back from a stage: the text, face and colour on show
// in its title labels and its names label.
struct TStageLook {
    std::function<QString()> MainTitleText;
    std::function<QFont()> MainTitleFont;
    std::function<QColor()> MainTitleColor;
    std::function<QString()> SubTitleText;
    std::function<QFont()> SubTitleFont;
    std::function<QColor()> SubTitleColor;
    std::function<QFont()> LuckyFont;
    std::function<QColor()> LuckyColor;
};

// The look of plain labels, coloured through their palette.
TStageLook LabelLook(QLabel* MainTitle, QLabel* SubTitle, QLabel* Lucky);

// Changes titles, faces, sizes and colours in the shown settings window and
// checks after each change that the stage already shows it.
// Form must serve (ServeStage) the stage that Stage reads.
void CheckStageFollowsStores(TfrmSetting& Form, const TStageLook& Stage);
