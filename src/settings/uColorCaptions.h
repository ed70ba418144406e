#pragma once
// What the colour lists show for each colour: a Chinese name instead of the
// colour's name in the settings file ("clWhite" is stored, "白色" is shown).

#include <QString>

// The Chinese caption of a named or system colour ("clBtnFace" gives
// "系统：按钮表面"); the name itself for one without a caption.
QString ColorCaption(const QString& Name);
