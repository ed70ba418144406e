#include "uCjkFonts.h"

#include <QFontDatabase>
#include <QRegularExpression>
#include <algorithm>

namespace {

// "Noto Sans CJK SC [GOOG]": the toolkit adds the foundry when two foundries
// offer a family of the same name. Both are the same face to the operator.
QString WithoutFoundry(const QString& family)
{
    static const QRegularExpression foundry(QStringLiteral("\\s*\\[[^\\]]*\\]$"));
    QString plain = family;
    plain.remove(foundry);
    return plain;
}

} // namespace

QStringList CjkFontFamilies()
{
    QStringList families;
    for (const QString& family : QFontDatabase::families(QFontDatabase::SimplifiedChinese)) {
        if (QFontDatabase::isPrivateFamily(family))
            continue;
        // A symbol face claims every writing system and shows none of them.
        if (QFontDatabase::writingSystems(family).contains(QFontDatabase::Symbol))
            continue;
        families << WithoutFoundry(family);
    }
    std::sort(families.begin(), families.end(),
              [](const QString& a, const QString& b) { return QString::compare(a, b, Qt::CaseInsensitive) < 0; });
    families.removeDuplicates();
    return families;
}

QString StandInCjkFamily()
{
    const QStringList installed = CjkFontFamilies();
    for (const char16_t* preferred :
         {u"宋体", u"SimSun", u"Noto Serif CJK SC", u"Noto Sans CJK SC", u"WenQuanYi Micro Hei", u"WenQuanYi Zen Hei",
          u"AR PL UMing CN", u"Droid Sans Fallback"}) {
        const QString name = QString::fromUtf16(preferred);
        if (installed.contains(name))
            return name;
    }
    return installed.value(0);
}

bool IsDefaultFace(const QString& Family) { return Family == u"宋体" || Family == u"Tahoma"; }

QString FaceToUse(const QString& Family)
{
    if (!IsDefaultFace(Family) || QFontDatabase::hasFamily(Family))
        return Family;
    const QString standIn = StandInCjkFamily();
    return standIn.isEmpty() ? Family : standIn;
}
