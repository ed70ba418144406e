/*
 * Holds the program's shared text rules: ASCII-only case folding, trimming of codes up to 32,
 * repair of lone surrogate halves, a strict 32-bit integer reader with its error text, and a CSV
 * writer with a formula guard. Every function takes its input by value semantics and returns a new
 * text, with no shared state. CsvFileBytes builds on CsvRecordText, which passes each field
 * through CsvGuardedField before deciding whether to quote it.
 */
#include "uTextUtil.h"
#include "uErrors.h"

QString AsciiLower(const QString& s)
{
    // Most texts have no capital A-Z: they are handed back without a copy.
    qsizetype i = 0;
    const qsizetype n = s.size();
    const QChar* in = s.constData();
    while (i < n && !(in[i].unicode() >= u'A' && in[i].unicode() <= u'Z'))
        ++i;
    if (i == n)
        return s;
    QString r = s;
    // Scanning starts at the first capital found, since nothing before it changes; adding 32 maps
    // 'A'..'Z' onto 'a'..'z'.
    for (QChar* c = r.data() + i; c != r.data() + n; ++c) {
        const char16_t u = c->unicode();
        if (u >= u'A' && u <= u'Z')
            *c = QChar(char16_t(u + 32));
    }
    return r;
}

QString AsciiUpper(const QString& s)
{
    QString r = s;
    for (QChar& c : r) {
        const char16_t u = c.unicode();
        if (u >= u'a' && u <= u'z')
            c = QChar(char16_t(u - 32));
    }
    return r;
}

QString ReplaceLoneSurrogates(const QString& s)
{
    QString r = s;
    const qsizetype n = r.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = r.at(i);
        // A high half followed by a low half is a valid pair, and both halves are skipped. Any
        // other surrogate becomes U+FFFD: a low half on its own, or a high half at the end or
        // before a non-low character.
        if (c.isHighSurrogate() && i + 1 < n && r.at(i + 1).isLowSurrogate())
            ++i; // a whole pair
        else if (c.isSurrogate())
            r[i] = QChar(QChar::ReplacementCharacter);
    }
    return r;
}

QString TrimControl(const QString& s)
{
    qsizetype b = 0, e = s.size();
    while (b < e && s.at(b).unicode() <= 32)
        ++b;
    while (e > b && s.at(e - 1).unicode() <= 32)
        --e;
    // When nothing is trimmed, the input is handed back instead of a copy made by mid. An
    // all-blank text ends with b == e and gives an empty text.
    return (b == 0 && e == s.size()) ? s : s.mid(b, e - b);
}

std::optional<qint32> TryStrToInt(const QString& s)
{
    qsizetype i = 0;
    const qsizetype n = s.size();
    while (i < n && s.at(i) == u' ')
        ++i;
    bool negative = false;
    if (i < n && (s.at(i) == u'-' || s.at(i) == u'+')) {
        negative = s.at(i) == u'-';
        ++i;
    }
    // A text that is only blanks, or only a sign, has no digits and gives nothing.
    if (i >= n)
        return std::nullopt;

    bool hex = false;
    if (s.at(i) == u'$') {
        hex = true;
        ++i;
    } else if (i + 1 < n && s.at(i) == u'0' && (s.at(i + 1) == u'x' || s.at(i + 1) == u'X')) {
        hex = true;
        i += 2;
    }
    // A bare "$" or "0x" with no digits after it also gives nothing.
    if (i >= n)
        return std::nullopt;

    quint64 value = 0;
    for (; i < n; ++i) {
        const char16_t c = s.at(i).unicode();
        int digit;
        if (c >= u'0' && c <= u'9')
            digit = c - u'0';
        else if (hex && c >= u'a' && c <= u'f')
            digit = c - u'a' + 10;
        else if (hex && c >= u'A' && c <= u'F')
            digit = c - u'A' + 10;
        else
            return std::nullopt;
        value = value * (hex ? 16 : 10) + quint64(digit);
        // The check runs after each digit, so the 64-bit accumulator never grows past 32 bits by
        // more than one digit and cannot overflow.
        if (value > 0xFFFFFFFFull)
            return std::nullopt;
    }

    if (hex) {
        // Hex keeps the 32 bits and wraps: "$FFFFFFFF" gives -1, and "-$1" gives -1 through
        // unsigned negation.
        const qint32 v = qint32(quint32(value));
        return negative ? qint32(0u - quint32(v)) : v;
    }
    if (negative) {
        // The negative side allows one more: "-2147483648" negates 2147483648 into the lowest
        // qint32.
        if (value > 2147483648ull)
            return std::nullopt;
        return qint32(-qint64(value));
    }
    if (value > 2147483647ull)
        return std::nullopt;
    return qint32(value);
}

QString NotAnIntegerText(const QString& s, const QString& Field)
{
    const QString found = QStringLiteral("“%1” 不是有效的整数。").arg(s);
    // Without a field label, the message is the text alone; with one, the label and a full-width
    // colon come first.
    return Field.isEmpty() ? found : Field + QStringLiteral("：") + found;
}

qint32 StrToInt(const QString& s, const QString& Field)
{
    if (auto v = TryStrToInt(s))
        return *v;
    throw EConvertError(NotAnIntegerText(s, Field));
}

namespace {
// Whether a cell, after any apostrophes it begins with, begins like a formula.
bool BeginsLikeFormula(const QString& Field)
{
    qsizetype i = 0;
    while (i < Field.size() && Field.at(i) == u'\'')
        ++i;
    if (i >= Field.size())
        return false;
    const QChar c = Field.at(i);
    return c == u'=' || c == u'+' || c == u'-' || c == u'@' || c == u'\t' || c == u'\r';
}
} // namespace

QString CsvGuardedField(const QString& Field)
{
    return BeginsLikeFormula(Field) ? u'\'' + Field : Field;
}

QString CsvUnguardedField(const QString& Field)
{
    // Only an apostrophe the guard could have added is taken off: "'=1" reads back as "=1", while
    // "'abc" stays as it is.
    return Field.startsWith(u'\'') && BeginsLikeFormula(Field) ? Field.mid(1) : Field;
}

QString CsvRecordText(const QStringList& Record)
{
    QString text;
    for (qsizetype i = 0; i < Record.size(); ++i) {
        if (i > 0)
            text += u',';
        const QString field = CsvGuardedField(Record.at(i));
        // Guarding happens before the quoting test, so a guarded field that holds a comma is still
        // quoted: =1,2 is written as "'=1,2" with the quotes.
        if (field.contains(u',') || field.contains(u'"') || field.contains(u'\r') || field.contains(u'\n')) {
            QString quoted = field;
            quoted.replace(QStringLiteral("\""), QStringLiteral("\"\""));
            text += u'"' + quoted + u'"';
        } else {
            text += field;
        }
    }
    return text + QStringLiteral("\r\n");
}

QByteArray CsvFileBytes(const QList<QStringList>& Records)
{
    QString text;
    for (const QStringList& record : Records)
        text += CsvRecordText(record);
    // All records are joined as text and encoded once, with the three UTF-8 byte-order mark bytes
    // put in front.
    return QByteArrayLiteral("\xEF\xBB\xBF") + text.toUtf8();
}
