#pragma once
// The one pair of functions through which text meets code page 936 (GBK):
// the TXT export is written in it, and files from older installs arrive in it;
// and the rule by which a text file that may be in it is read.

#include <QByteArray>
#include <QString>

// Encodes to GBK; a character GBK cannot hold becomes '?'.
QByteArray EncodeGbk(const QString& text);
// Decodes GBK bytes; an invalid sequence becomes U+FFFD.
QString DecodeGbk(const QByteArray& bytes);
// Decodes a text file: a byte-order mark first (UTF-8, UTF-16), then UTF-8
// when the bytes are valid UTF-8, otherwise GBK.
QString DecodeTextFile(const QByteArray& Bytes);
