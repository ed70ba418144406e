#pragma once
// Rewrites a file as a whole, atomically: a temporary file beside it takes
// the bytes and replaces the old file only when everything reached the disk.
// A full disk or a failed write leaves the old file as it was.

#include <QByteArray>
#include <QString>

// True when the file now holds Bytes; otherwise ErrorText (when given) says why.
bool SaveFileAtomically(const QString& Path, const QByteArray& Bytes, QString* ErrorText = nullptr);
