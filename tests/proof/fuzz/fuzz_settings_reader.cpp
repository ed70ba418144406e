// Feeds arbitrary bytes to the settings-file reader and the colour and
// integer readers, and checks what must hold for any input: nothing crashes,
// values are never longer than the reader's limit, a key just written reads
// back as written, and every colour written reads back as the same colour.

#include "uColorText.h"
#include "uIniFile.h"
#include "uTextUtil.h"

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <cstdlib>

namespace {

void Check(bool condition)
{
    if (!condition)
        std::abort();
}

const char* const kKeys[] = {"BackgroundPic", "MainTitle", "MainTitleFontSize", "MainTitleFontColor",
                             "SubTitleBottom", "NotAllowRepeat", "PrizeSort", "LuckyFontColor"};

void CheckColour(const QString& text)
{
    if (auto color = TryStringToColor(text)) {
        const QString written = ColorToString(*color);
        Check(TryStringToColor(written) == color);
        (void)ColorToRGB(*color);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));

    TIniFile ini;
    ini.LoadFromBytes(bytes);
    const QString text = DecodeSettingsBytes(bytes);
    for (const char* key : kKeys) {
        QString value;
        // The one-pass reader of the settings helpers finds what the loaded
        // lines hold.
        QString found;
        const bool inText = TIniFile::FindValue(text, QStringLiteral("Main"), QLatin1String(key), found);
        const bool inLines = ini.ReadValue(QStringLiteral("Main"), QLatin1String(key), value);
        Check(inText == inLines && found == value);
        if (inLines) {
            Check(value.size() <= TIniFile::kMaxValueLength);
            (void)TryStrToInt(value);
            CheckColour(value);
        }
    }

    // The input itself as a value: written, then read back from the same lines.
    const QString asText = QString::fromUtf8(bytes.left(3000));
    ini.SetValue(QStringLiteral("Main"), QStringLiteral("MainTitle"), asText);
    QString back;
    Check(ini.ReadValue(QStringLiteral("Main"), QStringLiteral("mAiNtItLe"), back));
    QString expected = asText;
    expected.replace(u'\r', u' ');
    expected.replace(u'\n', u' ');
    while (!expected.isEmpty() && (expected.front() == u' ' || expected.front() == u'\t'))
        expected.remove(0, 1);
    while (!expected.isEmpty() && (expected.back() == u' ' || expected.back() == u'\t'))
        expected.chop(1);
    if (expected.size() > TIniFile::kMaxValueLength) {
        expected.truncate(TIniFile::kMaxValueLength);
        if (expected.back().isHighSurrogate())
            expected.chop(1);
    }
    Check(back == expected);

    CheckColour(QString::fromLatin1(bytes.left(64)));
    (void)TrimControl(asText);
    return 0;
}
