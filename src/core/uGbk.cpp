/*
 * Converts between QString and code page 936 bytes: on Windows through the system's code page
 * conversion calls, elsewhere through iconv descriptors held one per thread and direction. The
 * Windows path measures first and then converts; the iconv path fills a fixed buffer in rounds, so
 * text of any length goes through. A character or byte that cannot convert is replaced and
 * conversion carries on rather than stopping. DecodeTextFile chooses the decoding: a byte-order
 * mark, then strict UTF-8, then GBK.
 */
#include "uGbk.h"

#include <QStringDecoder>

#ifdef Q_OS_WIN
#include <windows.h>

QByteArray EncodeGbk(const QString& text)
{
    if (text.isEmpty())
        return {};
    const auto* src = reinterpret_cast<const wchar_t*>(text.utf16());
    // The first call, with no output buffer, returns the byte count needed; the second fills
    // exactly that many, '?' standing for what code page 936 cannot hold.
    const int n = WideCharToMultiByte(936, 0, src, int(text.size()), nullptr, 0, "?", nullptr);
    QByteArray out(n, Qt::Uninitialized);
    WideCharToMultiByte(936, 0, src, int(text.size()), out.data(), n, "?", nullptr);
    return out;
}

QString DecodeGbk(const QByteArray& bytes)
{
    if (bytes.isEmpty())
        return {};
    // Same two passes: count the UTF-16 units, then convert into a string of that length.
    const int n = MultiByteToWideChar(936, 0, bytes.constData(), int(bytes.size()), nullptr, 0);
    QString out(n, Qt::Uninitialized);
    MultiByteToWideChar(936, 0, bytes.constData(), int(bytes.size()),
                        reinterpret_cast<wchar_t*>(out.data()), n);
    return out;
}

#else
#include <iconv.h>
#include <cerrno>

namespace {

// One conversion descriptor per direction; conversions run on the window
// thread only, but keep them per thread all the same.
class Converter {
public:
    Converter(const char* to, const char* from) : FCd(iconv_open(to, from)) {}
    ~Converter()
    {
        if (FCd != iconv_t(-1))
            iconv_close(FCd);
    }
    iconv_t Get() const { return FCd; }

private:
    iconv_t FCd;
};

#if Q_BYTE_ORDER == Q_LITTLE_ENDIAN
constexpr const char* kUtf16 = "UTF-16LE";
#else
constexpr const char* kUtf16 = "UTF-16BE";
#endif

// Opened on first use in each thread and closed when the thread ends; a failed open leaves
// iconv_t(-1), which the callers check.
iconv_t ToGbk()
{
    thread_local Converter c("CP936", kUtf16);
    return c.Get();
}

iconv_t FromGbk()
{
    thread_local Converter c(kUtf16, "CP936");
    return c.Get();
}

} // namespace

QByteArray EncodeGbk(const QString& text)
{
    QByteArray out;
    iconv_t cd = ToGbk();
    if (cd == iconv_t(-1)) {
        // No converter on this system: keep ASCII, replace the rest.
        for (QChar c : text)
            out.append(c.unicode() < 128 ? char(c.unicode()) : '?');
        return out;
    }
    // Resets the shift state, so a conversion that stopped midway earlier does not affect this
    // one.
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    out.reserve(text.size() * 2);

    const auto* units = reinterpret_cast<const char*>(text.utf16());
    char* in = const_cast<char*>(units);
    // Bytes, not units: 3 UTF-16 units give 6 input bytes.
    size_t inLeft = size_t(text.size()) * 2;
    char buf[4096];
    while (inLeft > 0) {
        char* o = buf;
        size_t oLeft = sizeof buf;
        // iconv moves in and o past what it converted, so that output is kept before the error is
        // looked at.
        const size_t r = iconv(cd, &in, &inLeft, &o, &oLeft);
        out.append(buf, qsizetype(o - buf));
        if (r == size_t(-1)) {
            // E2BIG only means buf is full; the next round empties it and resumes where iconv
            // stopped.
            if (errno == E2BIG)
                continue;
            // A character GBK cannot hold (or a lone surrogate): write '?'
            // in its place and step over the whole character.
            out.append('?');
            const auto u = *reinterpret_cast<const char16_t*>(in);
            const bool pair = QChar::isHighSurrogate(u) && inLeft >= 4
                && QChar::isLowSurrogate(*reinterpret_cast<const char16_t*>(in + 2));
            // A surrogate pair skips 4 bytes and one character of the basic plane skips 2; qMin
            // keeps inLeft from wrapping below zero.
            const size_t skip = pair ? 4 : 2;
            in += skip;
            inLeft -= qMin(inLeft, skip);
            iconv(cd, nullptr, nullptr, nullptr, nullptr);
        }
    }
    return out;
}

QString DecodeGbk(const QByteArray& bytes)
{
    iconv_t cd = FromGbk();
    // Each byte then becomes the character of the same value.
    if (cd == iconv_t(-1))
        return QString::fromLatin1(bytes);
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    QString out;
    out.reserve(bytes.size());
    char* in = const_cast<char*>(bytes.constData());
    size_t inLeft = size_t(bytes.size());
    char16_t buf[2048];
    while (inLeft > 0) {
        char* o = reinterpret_cast<char*>(buf);
        size_t oLeft = sizeof buf;
        const size_t r = iconv(cd, &in, &inLeft, &o, &oLeft);
        out.append(reinterpret_cast<const QChar*>(buf),
                   qsizetype((o - reinterpret_cast<char*>(buf)) / 2));
        if (r == size_t(-1)) {
            if (errno == E2BIG)
                continue;
            out.append(QChar::ReplacementCharacter);
            // Only one byte is stepped over, so a longer bad sequence can give several U+FFFD.
            ++in;
            --inLeft;
            iconv(cd, nullptr, nullptr, nullptr, nullptr);
        }
    }
    return out;
}
#endif

QString DecodeTextFile(const QByteArray& Bytes)
{
    // The rest is taken as UTF-8 without checking.
    if (Bytes.startsWith("\xEF\xBB\xBF"))
        return QString::fromUtf8(Bytes.constData() + 3, Bytes.size() - 3);
    if (Bytes.startsWith("\xFF\xFE")) {
        QStringDecoder d(QStringDecoder::Utf16LE);
        return d(QByteArrayView(Bytes).sliced(2));
    }
    if (Bytes.startsWith("\xFE\xFF")) {
        QStringDecoder d(QStringDecoder::Utf16BE);
        return d(QByteArrayView(Bytes).sliced(2));
    }
    // Stateless keeps no partial sequence, so an incomplete ending counts as an error and the text
    // goes to GBK.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = utf8(Bytes);
    if (!utf8.hasError())
        return text;
    // GBK bytes of Chinese text are rarely valid UTF-8 and end here; plain ASCII returns above.
    return DecodeGbk(Bytes);
}
