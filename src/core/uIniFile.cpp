#include "uIniFile.h"
#include "uFileUtil.h"
#include "uGbk.h"

#include <QFile>
#include <QStringDecoder>

namespace {

bool IsBlank(QChar c) { return c == u' ' || c == u'\t'; }

QString TrimBlanks(const QString& s)
{
    qsizetype b = 0, e = s.size();
    while (b < e && IsBlank(s.at(b)))
        ++b;
    while (e > b && IsBlank(s.at(e - 1)))
        --e;
    return s.mid(b, e - b);
}

// A section header "[Name]": gives the name, or false for any other line.
bool SectionName(const QString& line, QString& name)
{
    const QString t = TrimBlanks(line);
    if (!t.startsWith(u'['))
        return false;
    const qsizetype close = t.indexOf(u']');
    name = TrimBlanks(close < 0 ? t.mid(1) : t.mid(1, close - 1));
    return true;
}

// A "key=value" line: gives both, or false.
bool KeyValue(const QString& line, QString& key, QString& value)
{
    const qsizetype eq = line.indexOf(u'=');
    if (eq < 0)
        return false;
    key = TrimBlanks(line.left(eq));
    if (key.isEmpty() || key.startsWith(u';'))
        return false;
    value = TrimBlanks(line.mid(eq + 1));
    return true;
}

bool SameName(const QString& a, const QString& b)
{
    return QString::compare(a, b, Qt::CaseInsensitive) == 0;
}

} // namespace

QString DecodeSettingsBytes(const QByteArray& bytes)
{
    if (bytes.startsWith("\xEF\xBB\xBF"))
        return QString::fromUtf8(bytes.mid(3));
    if (bytes.startsWith("\xFF\xFE")) {
        auto dec = QStringDecoder(QStringDecoder::Utf16LE);
        return dec(bytes.mid(2));
    }
    if (bytes.startsWith("\xFE\xFF")) {
        auto dec = QStringDecoder(QStringDecoder::Utf16BE);
        return dec(bytes.mid(2));
    }
    auto utf8 = QStringDecoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = utf8(bytes);
    if (!utf8.hasError())
        return text;
    return DecodeGbk(bytes);
}

TIniFile::TLoadResult TIniFile::Load(const QString& path)
{
    FLines.clear();
    QFile f(path);
    if (!f.exists())
        return TLoadResult::Missing;
    if (!f.open(QIODevice::ReadOnly))
        return TLoadResult::Failed;
    const QByteArray bytes = f.readAll();
    if (f.error() != QFileDevice::NoError)
        return TLoadResult::Failed;
    LoadFromBytes(bytes);
    return TLoadResult::Loaded;
}

void TIniFile::LoadFromBytes(const QByteArray& bytes)
{
    QString text = DecodeSettingsBytes(bytes);
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(u'\r', u'\n');
    FLines = text.split(u'\n');
    if (!FLines.isEmpty() && FLines.last().isEmpty())
        FLines.removeLast();
}

int TIniFile::FindSection(const QString& section) const
{
    QString name;
    for (int i = 0; i < FLines.size(); ++i)
        if (SectionName(FLines.at(i), name) && SameName(name, section))
            return i;
    return -1;
}

int TIniFile::SectionEnd(int headerLine) const
{
    QString name;
    int i = headerLine + 1;
    while (i < FLines.size() && !SectionName(FLines.at(i), name))
        ++i;
    return i;
}

bool TIniFile::ReadValue(const QString& section, const QString& key, QString& value) const
{
    const int header = FindSection(section);
    if (header < 0)
        return false;
    const int end = SectionEnd(header);
    QString k, v;
    for (int i = header + 1; i < end; ++i) {
        if (KeyValue(FLines.at(i), k, v) && SameName(k, key)) {
            if (v.size() > kMaxValueLength) {
                v.truncate(kMaxValueLength);
                // Never leave half of a surrogate pair behind.
                if (v.back().isHighSurrogate())
                    v.chop(1);
            }
            value = v;
            return true;
        }
    }
    return false;
}

void TIniFile::SetValue(const QString& section, const QString& key, const QString& value)
{
    // A line break inside a value would split the line and corrupt the file.
    QString clean = value;
    clean.replace(u'\r', u' ');
    clean.replace(u'\n', u' ');

    int header = FindSection(section);
    if (header < 0) {
        if (!FLines.isEmpty() && !FLines.last().trimmed().isEmpty())
            FLines.append(QString());
        FLines.append(u'[' + section + u']');
        FLines.append(key + u'=' + clean);
        return;
    }
    const int end = SectionEnd(header);
    QString k, v;
    for (int i = header + 1; i < end; ++i) {
        if (KeyValue(FLines.at(i), k, v) && SameName(k, key)) {
            FLines[i] = k + u'=' + clean;
            return;
        }
    }
    // Append after the last non-empty line of the section.
    int at = end;
    while (at > header + 1 && FLines.at(at - 1).trimmed().isEmpty())
        --at;
    FLines.insert(at, key + u'=' + clean);
}

bool TIniFile::Save(const QString& path) const
{
    QByteArray out;
    for (const QString& line : FLines) {
        out += line.toUtf8();
        out += "\r\n";
    }
    return SaveFileAtomically(path, out);
}
