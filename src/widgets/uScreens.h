#pragma once
// The screen the stage runs on. Operators put the stage on a projector
// beside their laptop's own screen; the choice lives in the settings file
// under [Display] Screen=<the screen's name>, a section of its own.

#include <QList>
#include <QString>

class QScreen;

inline const QString kDisplaySection = QStringLiteral("Display");
inline const QString kScreenKey = QStringLiteral("Screen");

// The connected screens, the first screen first.
QList<QScreen*> ConnectedScreens();
// "HDMI-1（1920 × 1080）": how a screen is offered to the operator.
QString ScreenCaption(const QScreen* Screen);
// The connected screen of that name, or nullptr.
QScreen* FindScreen(const QString& Name);
// The name stored in the settings file; "" when none was chosen.
QString ChosenScreenName();
bool StoreChosenScreen(const QString& Name);
// The screen the stage belongs on: the chosen one while it is connected,
// otherwise the first screen.
QScreen* StageScreen();
