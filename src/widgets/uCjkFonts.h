#pragma once
// The font faces the stage and the settings window offer: only families that
// can show Chinese, each once. The program's default faces ("宋体" in the
// settings window, "Tahoma" on the stage) come from the desktop the program
// was first made for; where they are not installed, an installed Chinese
// family stands in for them, so a title never falls back to a face that
// shows boxes.

#include <QString>
#include <QStringList>

// The installed families that can show Simplified Chinese, without the
// foundry names that tell apart copies of one family, once each, sorted by
// name (letter case aside).
QStringList CjkFontFamilies();

// The installed Chinese family that stands in for a default face that is
// not installed: the first installed of 宋体, SimSun, Noto Serif CJK SC,
// Noto Sans CJK SC, WenQuanYi Micro Hei, WenQuanYi Zen Hei, AR PL UMing CN,
// Droid Sans Fallback; otherwise the first of CjkFontFamilies(); "" when
// none can show Chinese.
QString StandInCjkFamily();

// True for the program's default faces, "宋体" and "Tahoma".
bool IsDefaultFace(const QString& Family);

// Family itself, unless it is one of the default faces and is not
// installed: then the stand-in family (Family when there is none).
QString FaceToUse(const QString& Family);
