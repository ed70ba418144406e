#pragma once
// Pictures from files, read in full and checked: a cut-off, damaged or far
// too large file is refused in the operator's words rather than shown half.

#include "uErrors.h"

#include <QImage>
#include <QString>

// Loads a picture file; raises EInvalidGraphic when it cannot be decoded or
// is far too large to show.
QImage LoadPicture(const QString& path);
