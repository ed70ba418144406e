#pragma once
// Small text rules shared by every unit: the letter-case rule of the program
// (only A-Z fold), the trim rule (blanks and control characters, code <= 32)
// and the integer reading rule of the settings file and the count fields.

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

// Lower-cases the ASCII letters A-Z only; every other character is kept.
QString AsciiLower(const QString& s);
// Upper-cases the ASCII letters a-z only.
QString AsciiUpper(const QString& s);
// A participant's title as it can be stored: every half of a surrogate pair
// that stands alone becomes U+FFFD. Such a half does not survive the trip
// through the database engine, so the stored title would never be found,
// shown or recorded as it was typed. Everything else is kept as it is.
QString ReplaceLoneSurrogates(const QString& s);
// Removes leading and trailing characters with a code of 32 or less.
// Other white space (such as U+3000) stays.
QString TrimControl(const QString& s);

// Reads a 32-bit integer: optional leading blanks, an optional sign, then
// decimal digits, or hexadecimal digits after "$" or "0x"/"0X". Hexadecimal
// values take 32 bits and wrap into the signed range. Anything else, an empty
// text or a decimal value outside the 32-bit range gives nothing.
std::optional<qint32> TryStrToInt(const QString& s);
// The same, raising EConvertError on failure. The message names the field
// the text came from (its label as the operator sees it), when given:
// "每次抽取：“” 不是有效的整数。".
qint32 StrToInt(const QString& s, const QString& Field = QString());
// The message of a text that is no integer, as StrToInt raises it.
QString NotAnIntegerText(const QString& s, const QString& Field = QString());

// A CSV file as spreadsheet programs open it: UTF-8 with a byte-order mark,
// one record a line ended by CR LF, a field quoted (quotes doubled) only when
// it holds a comma, a quote or a line break, as RFC 4180 has it; every
// field passes the formula guard below first.
QByteArray CsvFileBytes(const QList<QStringList>& Records);
// One record of such a file, with its CR LF: for files written a record at a time.
QString CsvRecordText(const QStringList& Record);

// The formula guard of CSV cells. A spreadsheet program runs a cell that
// begins with = + - @, a TAB or a CR as a formula, so such a cell is written
// with a leading apostrophe: "=1+1" is written "'=1+1". A cell that already
// begins with apostrophes before one of those characters gets one more, so
// that reading gives back exactly what was written: "'=1" is written "''=1".
// Reading takes off the first apostrophe of a cell that begins with one or
// more apostrophes followed by one of those characters, and nothing else.
QString CsvGuardedField(const QString& Field);
QString CsvUnguardedField(const QString& Field);
