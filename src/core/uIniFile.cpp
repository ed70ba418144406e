#include "uIniFile.h"
#include "uFileUtil.h"
#include "uGbk.h"

#include <QStringDecoder>
#include <optional>

namespace {

bool IsBlank(QChar c) { return c == u' ' || c == u'\t'; }

QStringView TrimBlanks(QStringView s)
{
    qsizetype b = 0, e = s.size();
    while (b < e && IsBlank(s.at(b)))
        ++b;
    while (e > b && IsBlank(s.at(e - 1)))
        --e;
    return s.mid(b, e - b);
}

// A section header "[Name]": gives the name, or false for any other line.
bool SectionName(QStringView line, QStringView& name)
{
    const QStringView t = TrimBlanks(line);
    if (!t.startsWith(u'['))
        return false;
    const qsizetype close = t.indexOf(u']');
    name = TrimBlanks(close < 0 ? t.mid(1) : t.mid(1, close - 1));
    return true;
}

// A "key=value" line: gives both, or false.
bool KeyValue(QStringView line, QStringView& key, QStringView& value)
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

bool SameName(QStringView a, QStringView b) { return a.compare(b, Qt::CaseInsensitive) == 0; }

// Calls Line with every line of Text, in one pass: CR LF, a lone CR and a
// lone LF each end a line; a last line without an end counts too. Line
// returns false to stop.
template <class F>
void ForEachLine(QStringView text, F&& Line)
{
    const qsizetype size = text.size();
    qsizetype start = 0;
    for (qsizetype i = 0; i < size; ++i) {
        const char16_t c = text.at(i).unicode();
        if (c != u'\n' && c != u'\r')
            continue;
        if (!Line(text.mid(start, i - start)))
            return;
        if (c == u'\r' && i + 1 < size && text.at(i + 1) == u'\n')
            ++i;
        start = i + 1;
    }
    if (start < size)
        Line(text.mid(start));
}

// The stored text as a reader gets it: cut to the length limit, never
// leaving half of a surrogate pair behind.
QString ValueText(QStringView v)
{
    if (v.size() > TIniFile::kMaxValueLength) {
        v = v.left(TIniFile::kMaxValueLength);
        if (v.back().isHighSurrogate())
            v.chop(1);
    }
    return v.toString();
}

// UTF-16 without a byte-order mark, as some editors save it: the ASCII text
// of every settings file (section names, keys, digits, line ends) leaves a
// NUL byte in every second position. Gives the byte order, or nothing.
std::optional<QStringDecoder::Encoding> Utf16ByNulBytes(const QByteArray& bytes)
{
    const qsizetype pairs = bytes.size() / 2;
    if (pairs == 0)
        return std::nullopt;
    qsizetype evenNul = 0, oddNul = 0;
    for (qsizetype i = 0; i + 1 < bytes.size(); i += 2) {
        evenNul += bytes.at(i) == '\0';
        oddNul += bytes.at(i + 1) == '\0';
    }
    // Most characters on one side, hardly any on the other (a Chinese
    // character may have a zero byte too).
    const qsizetype most = qMax(evenNul, oddNul), least = qMin(evenNul, oddNul);
    if (most * 8 < pairs || least * 4 > most)
        return std::nullopt;
    return oddNul > evenNul ? QStringDecoder::Utf16LE : QStringDecoder::Utf16BE;
}

} // namespace

QString DecodeSettingsBytes(const QByteArray& bytes)
{
    const bool byteOrderMark =
        bytes.startsWith("\xEF\xBB\xBF") || bytes.startsWith("\xFF\xFE") || bytes.startsWith("\xFE\xFF");
    if (!byteOrderMark && bytes.contains('\0')) {
        if (const auto order = Utf16ByNulBytes(bytes)) {
            auto dec = QStringDecoder(*order);
            return dec(bytes);
        }
    }
    return DecodeTextFile(bytes);
}

TIniFile::TLoadResult TIniFile::ReadText(const QString& path, QString& text, qint64* size)
{
    text.clear();
    QByteArray bytes;
    switch (ReadRegularFile(path, kMaxFileBytes, bytes, size)) {
    case TFileRead::Read:
        break;
    case TFileRead::Missing:
        return TLoadResult::Missing;
    case TFileRead::NotRegular:
    case TFileRead::TooLarge:
        return TLoadResult::Refused;
    case TFileRead::Failed:
        return TLoadResult::Failed;
    }
    text = DecodeSettingsBytes(bytes);
    return TLoadResult::Loaded;
}

TIniFile::TLoadResult TIniFile::Load(const QString& path, qint64* size)
{
    FLines.clear();
    QString text;
    const TLoadResult result = ReadText(path, text, size);
    if (result == TLoadResult::Loaded)
        SetLines(text);
    return result;
}

void TIniFile::LoadFromBytes(const QByteArray& bytes) { SetLines(DecodeSettingsBytes(bytes)); }

void TIniFile::SetLines(const QString& text)
{
    FLines.clear();
    ForEachLine(text, [this](QStringView line) {
        FLines.append(line.toString());
        return true;
    });
}

bool TIniFile::FindValue(QStringView text, const QString& section, const QString& key, QString& value)
{
    // The same answer as ReadValue on the loaded lines, without making them:
    // the first section of that name, the first line of the key in it.
    bool inSection = false, found = false;
    ForEachLine(text, [&](QStringView line) {
        QStringView name, k, v;
        if (SectionName(line, name)) {
            if (inSection)
                return false;
            inSection = SameName(name, section);
            return true;
        }
        if (inSection && KeyValue(line, k, v) && SameName(k, key)) {
            value = ValueText(v);
            found = true;
            return false;
        }
        return true;
    });
    return found;
}

int TIniFile::FindSection(const QString& section) const
{
    QStringView name;
    for (int i = 0; i < FLines.size(); ++i)
        if (SectionName(FLines.at(i), name) && SameName(name, section))
            return i;
    return -1;
}

int TIniFile::SectionEnd(int headerLine) const
{
    QStringView name;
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
    QStringView k, v;
    for (int i = header + 1; i < end; ++i) {
        if (KeyValue(FLines.at(i), k, v) && SameName(k, key)) {
            value = ValueText(v);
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
    QStringView k, v;
    for (int i = header + 1; i < end; ++i) {
        if (KeyValue(FLines.at(i), k, v) && SameName(k, key)) {
            FLines[i] = k.toString() + u'=' + clean;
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
    // A file the next read would refuse would lose every setting in it.
    if (out.size() > kMaxFileBytes)
        return false;
    return SaveFileAtomically(path, out);
}
