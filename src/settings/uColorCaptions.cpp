/*
 * Turns a colour's identifier name into the caption the operator reads, with plain colours and
 * system colours told apart, and gives back the name itself when no caption is known.
 */
#include "uColorCaptions.h"

#include <QHash>

QString ColorCaption(const QString& Name)
{
    // The table is built by the lambda once, on the first call; C++ runs this initialization only
    // once even with several threads, and later calls only read it.
    static const QHash<QString, QString> captions = [] {
        QHash<QString, QString> c;
        // Names are Latin-1 byte strings and captions are UTF-16 literals, so each pair is
        // converted as it is inserted; a name listed twice would keep the later caption, since
        // QHash::insert replaces.
        const std::pair<const char*, const char16_t*> named[] = {
            {"clBlack", u"黑色"},         {"clMaroon", u"栗色"},       {"clGreen", u"绿色"},
            {"clOlive", u"橄榄色"},       {"clNavy", u"藏青色"},       {"clPurple", u"紫色"},
            {"clTeal", u"深青色"},        {"clGray", u"灰色"},         {"clSilver", u"银色"},
            {"clRed", u"红色"},           {"clLime", u"亮绿色"},       {"clYellow", u"黄色"},
            {"clBlue", u"蓝色"},          {"clFuchsia", u"洋红色"},    {"clAqua", u"青色"},
            {"clWhite", u"白色"},         {"clMoneyGreen", u"淡绿色"}, {"clSkyBlue", u"天蓝色"},
            {"clCream", u"奶油色"},       {"clMedGray", u"中灰色"},
        };
        for (const auto& [name, caption] : named)
            c.insert(QString::fromLatin1(name), QString::fromUtf16(caption));
        // The system colours are named after the part of the desktop they
        // colour (shown here in the classic scheme).
        const std::pair<const char*, const char16_t*> system[] = {
            {"clScrollBar", u"滚动条"},
            {"clBackground", u"桌面背景"},
            {"clActiveCaption", u"活动标题栏"},
            {"clInactiveCaption", u"非活动标题栏"},
            {"clMenu", u"菜单背景"},
            {"clWindow", u"窗口背景"},
            {"clWindowFrame", u"窗口边框"},
            {"clMenuText", u"菜单文字"},
            {"clWindowText", u"窗口文字"},
            {"clCaptionText", u"标题栏文字"},
            {"clActiveBorder", u"活动边框"},
            {"clInactiveBorder", u"非活动边框"},
            {"clAppWorkSpace", u"程序工作区"},
            {"clHighlight", u"选中背景"},
            {"clHighlightText", u"选中文字"},
            {"clBtnFace", u"按钮表面"},
            {"clBtnShadow", u"按钮阴影"},
            {"clGrayText", u"灰色文字"},
            {"clBtnText", u"按钮文字"},
            {"clInactiveCaptionText", u"非活动标题栏文字"},
            {"clBtnHighlight", u"按钮高光"},
            {"cl3DDkShadow", u"立体深阴影"},
            {"cl3DLight", u"立体亮面"},
            {"clInfoText", u"提示文字"},
            {"clInfoBk", u"提示背景"},
            {"clHotLight", u"链接文字"},
            {"clGradientActiveCaption", u"活动标题栏渐变"},
            {"clGradientInactiveCaption", u"非活动标题栏渐变"},
            {"clMenuHighlight", u"菜单选中"},
            {"clMenuBar", u"菜单栏"},
        };
        // System colours get the prefix 系统： so they read apart from plain colours, e.g. clMenuBar
        // becomes 系统：菜单栏.
        for (const auto& [name, caption] : system)
            c.insert(QString::fromLatin1(name), QStringLiteral("系统：") + QString::fromUtf16(caption));
        return c;
    }();
    // A name not in the table comes back unchanged, so the caller always has some text to show.
    return captions.value(Name, Name);
}
