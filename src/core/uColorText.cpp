/*
 * Converts between the colour texts of the settings file and colour values, and finds the plain
 * colour a value shows as. Two fixed lists hold every name: the named colours, then the system
 * colours followed by clNone and clDefault. TryStringToColor and ColorToString both scan them in
 * that order, so a value that two names share formats as the first. ColorToRGB handles system
 * colours on their own, looking up the index in the low byte in a table of fixed values.
 */
#include "uColorText.h"
#include "uErrors.h"
#include "uTextUtil.h"

namespace {

// A system colour value has its top byte set and the index in its low byte. Sys(13) gives
// 0xFF00000D, which is negative as a qint32.
constexpr TColor Sys(int index) { return TColor(0xFF000000u | quint32(index)); }
constexpr TColor kNone = 0x1FFFFFFF;
constexpr TColor kDefault = 0x20000000;

// RGB written as 0xRRGGBB for reading; stored values are 00BBGGRR.
constexpr quint32 Bgr(quint32 rgb) { return ((rgb & 0xFF) << 16) | (rgb & 0xFF00) | ((rgb >> 16) & 0xFF); }

// One row of the scheme table: a system colour index and its value, already in 00BBGGRR order.
struct TSystemColor {
    int Index;
    quint32 Rgb;
};

// The classic scheme of the desktop the program was made for.
const TSystemColor kSystemValues[] = {
    {0, Bgr(0xC8C8C8)},  {1, Bgr(0x000000)},  {2, Bgr(0x99B4D1)},  {3, Bgr(0xBFCDDB)},
    {4, Bgr(0xF0F0F0)},  {5, Bgr(0xFFFFFF)},  {6, Bgr(0x646464)},  {7, Bgr(0x000000)},
    {8, Bgr(0x000000)},  {9, Bgr(0x000000)},  {10, Bgr(0xB4B4B4)}, {11, Bgr(0xF4F7FC)},
    {12, Bgr(0xABABAB)}, {13, Bgr(0x3399FF)}, {14, Bgr(0xFFFFFF)}, {15, Bgr(0xF0F0F0)},
    {16, Bgr(0xA0A0A0)}, {17, Bgr(0x6D6D6D)}, {18, Bgr(0x000000)}, {19, Bgr(0x000000)},
    {20, Bgr(0xFFFFFF)}, {21, Bgr(0x696969)}, {22, Bgr(0xE3E3E3)}, {23, Bgr(0x000000)},
    {24, Bgr(0xFFFFE1)}, {26, Bgr(0x0066CC)}, {27, Bgr(0xB9D1EA)}, {28, Bgr(0xD7E4F2)},
    {29, Bgr(0x3399FF)}, {30, Bgr(0xF0F0F0)},
};

} // namespace

const QList<TNamedColor>& NamedColors()
{
    static const QList<TNamedColor> list = {
        {"clBlack", 0x000000},  {"clMaroon", 0x000080},     {"clGreen", 0x008000},   {"clOlive", 0x008080},
        {"clNavy", 0x800000},   {"clPurple", 0x800080},     {"clTeal", 0x808000},    {"clGray", 0x808080},
        {"clSilver", 0xC0C0C0}, {"clRed", 0x0000FF},        {"clLime", 0x00FF00},    {"clYellow", 0x00FFFF},
        {"clBlue", 0xFF0000},   {"clFuchsia", 0xFF00FF},    {"clAqua", 0xFFFF00},    {"clWhite", 0xFFFFFF},
        {"clMoneyGreen", 0xC0DCC0}, {"clSkyBlue", 0xF0CAA6}, {"clCream", 0xF0FBFF}, {"clMedGray", 0xA4A0A0},
    };
    return list;
}

const QList<TNamedColor>& SystemColors()
{
    static const QList<TNamedColor> list = {
        {"clScrollBar", Sys(0)},
        {"clBackground", Sys(1)},
        {"clActiveCaption", Sys(2)},
        {"clInactiveCaption", Sys(3)},
        {"clMenu", Sys(4)},
        {"clWindow", Sys(5)},
        {"clWindowFrame", Sys(6)},
        {"clMenuText", Sys(7)},
        {"clWindowText", Sys(8)},
        {"clCaptionText", Sys(9)},
        {"clActiveBorder", Sys(10)},
        {"clInactiveBorder", Sys(11)},
        {"clAppWorkSpace", Sys(12)},
        {"clHighlight", Sys(13)},
        {"clHighlightText", Sys(14)},
        {"clBtnFace", Sys(15)},
        {"clBtnShadow", Sys(16)},
        {"clGrayText", Sys(17)},
        {"clBtnText", Sys(18)},
        {"clInactiveCaptionText", Sys(19)},
        {"clBtnHighlight", Sys(20)},
        {"cl3DDkShadow", Sys(21)},
        {"cl3DLight", Sys(22)},
        {"clInfoText", Sys(23)},
        {"clInfoBk", Sys(24)},
        {"clHotLight", Sys(26)},
        {"clGradientActiveCaption", Sys(27)},
        {"clGradientInactiveCaption", Sys(28)},
        {"clMenuHighlight", Sys(29)},
        {"clMenuBar", Sys(30)},
        {"clNone", kNone},
        {"clDefault", kDefault},
    };
    return list;
}

std::optional<TColor> TryStringToColor(const QString& text)
{
    // Names are tried before numbers, so a text that matches a name never reaches TryStrToInt. The
    // named colours are searched before the system colours.
    for (const auto* list : {&NamedColors(), &SystemColors()})
        for (const TNamedColor& c : *list)
            if (QString::compare(text, QLatin1String(c.Name), Qt::CaseInsensitive) == 0)
                return c.Value;
    if (auto v = TryStrToInt(text))
        return *v;
    return std::nullopt;
}

QString NotAColorText(const QString& text, const QString& Key)
{
    const QString found = QStringLiteral("“%1” 不是有效的颜色。").arg(text);
    // With an empty Key, the message has no settings-file prefix.
    return Key.isEmpty() ? found : QStringLiteral("设置文件 %1 的值 ").arg(Key) + found;
}

TColor StringToColor(const QString& text, const QString& Key)
{
    if (auto c = TryStringToColor(text))
        return *c;
    throw EConvertError(NotAColorText(text, Key));
}

QString ColorToString(TColor color)
{
    for (const auto* list : {&NamedColors(), &SystemColors()})
        for (const TNamedColor& c : *list)
            if (c.Value == color)
                return QLatin1String(c.Name);
    // No name matched. The unsigned cast keeps a negative system value to eight digits, and
    // toUpper changes only the hex letters: 0x00ABCDEF gives "$00ABCDEF".
    return QStringLiteral("$%1").arg(quint32(color), 8, 16, QLatin1Char('0')).toUpper();
}

quint32 ColorToRGB(TColor color)
{
    const quint32 v = quint32(color);
    // Only a full 0xFF top byte marks a system colour. kNone and kDefault have other top bytes, so
    // they fall through to their own tests. An index missing from the table, such as 25, gives 0.
    if ((v & 0xFF000000u) == 0xFF000000u) {
        const int index = int(v & 0xFF);
        for (const TSystemColor& s : kSystemValues)
            if (s.Index == index)
                return s.Rgb;
        return 0;
    }
    if (color == kDefault)
        return 0x000000; // the default text colour
    if (color == kNone)
        return 0x000000;
    // A plain colour: the top byte is dropped, and the low three bytes are already 00BBGGRR.
    return v & 0x00FFFFFF;
}
