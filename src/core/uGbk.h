#pragma once
// The one pair of functions through which text meets code page 936 (GBK):
// the TXT export is written in it, and files from older installs arrive in it.

#include <QByteArray>
#include <QString>

// Encodes to GBK; a character GBK cannot hold becomes '?'.
QByteArray EncodeGbk(const QString& text);
// Decodes GBK bytes; an invalid sequence becomes U+FFFD.
QString DecodeGbk(const QByteArray& bytes);
