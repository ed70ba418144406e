#pragma once
// Colour texts of the settings file: a colour name ("clWhite", "clBtnFace"),
// a "$" hexadecimal number or a decimal number. A colour value is 00BBGGRR;
// system colours carry 0xFF in the top byte and the system colour's index.

#include <QList>
#include <QString>
#include <optional>
#include <utility>

using TColor = qint32;

struct TNamedColor {
    const char* Name;
    TColor Value;
};

// The twenty named colours, in their fixed order ("clBlack" … "clMedGray").
const QList<TNamedColor>& NamedColors();
// The desktop's system colours ("clScrollBar" … "clMenuBar"), then
// "clNone" and "clDefault".
const QList<TNamedColor>& SystemColors();

// The colour of a colour text, or nothing when it is neither a known name
// (matched without regard to letter case) nor a number.
std::optional<TColor> TryStringToColor(const QString& text);
// The same; raises EConvertError for a text that is no colour. Key names
// the settings key the text was read from, for the message:
// "设置文件 SubTitleFontColor 的值 “notacolour” 不是有效的颜色。".
TColor StringToColor(const QString& text, const QString& Key = QString());
// The message of a colour text that is no colour, as StringToColor raises it.
QString NotAColorText(const QString& text, const QString& Key = QString());
// The colour text to store: the name when the colour has one, otherwise "$"
// and eight upper-case hexadecimal digits.
QString ColorToString(TColor color);
// The plain 00BBGGRR value a colour shows as; system colours map to the
// classic desktop scheme.
quint32 ColorToRGB(TColor color);
