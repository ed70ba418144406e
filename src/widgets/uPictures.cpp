#include "uPictures.h"
#include "uFileUtil.h"

#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QStringList>

namespace {

// The decoders draw what they have of a cut-off JPEG and only warn; the
// warnings of one read are collected here so the cut can be reported.
thread_local QStringList* g_decoderWarnings = nullptr;
QtMessageHandler g_previousHandler = nullptr;

void CollectDecoderWarning(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    if (g_decoderWarnings && type == QtWarningMsg)
        g_decoderWarnings->append(message);
    if (g_previousHandler)
        g_previousHandler(type, context, message);
}

// A BMP file shorter than its header says: its pixels were cut off.
bool BitmapIsCut(QIODevice& file)
{
    file.seek(0);
    const QByteArray header = file.read(54);
    if (header.size() < 54 || !header.startsWith("BM"))
        return false;
    auto u32 = [&](int at) {
        return quint32(quint8(header[at])) | quint32(quint8(header[at + 1])) << 8
            | quint32(quint8(header[at + 2])) << 16 | quint32(quint8(header[at + 3])) << 24;
    };
    auto u16 = [&](int at) { return quint32(quint8(header[at])) | quint32(quint8(header[at + 1])) << 8; };
    const quint32 infoSize = u32(14);
    const quint32 compression = u32(30);
    if (infoSize < 40 || (compression != 0 && compression != 3))
        return false; // packed pixels: their length is not known from the header
    const qint64 width = qint32(u32(18));
    const qint64 height = qAbs(qint64(qint32(u32(22))));
    const qint64 bits = u16(28);
    const qint64 rowBytes = ((width * bits + 31) / 32) * 4;
    return qint64(u32(10)) + rowBytes * height > file.size();
}

bool LooksCut(const QStringList& warnings)
{
    for (const QString& w : warnings)
        if (w.contains(QStringLiteral("premature end"), Qt::CaseInsensitive))
            return true;
    return false;
}

bool OverAllocationLimit(const QStringList& warnings)
{
    for (const QString& w : warnings)
        if (w.contains(QStringLiteral("exceeds the current allocation limit"), Qt::CaseInsensitive))
            return true;
    return false;
}

// A GIF ends with its trailer byte after the last block: walk the blocks and
// see whether the file reaches it. The decoder draws what it has of a
// cut-off file and leaves the rest black.
bool GifIsCut(QIODevice& file)
{
    file.seek(0);
    const QByteArray bytes = file.readAll();
    qsizetype at = 13; // signature, version, screen descriptor
    if (bytes.size() < at)
        return true;
    auto colourTable = [&](quint8 flags) { return (flags & 0x80) ? 3 * (qsizetype(1) << ((flags & 0x07) + 1)) : 0; };
    at += colourTable(quint8(bytes.at(10)));
    auto skipSubBlocks = [&] {
        while (at < bytes.size()) {
            const quint8 length = quint8(bytes.at(at));
            at += 1 + length;
            if (length == 0)
                return true;
        }
        return false;
    };
    while (at < bytes.size()) {
        switch (quint8(bytes.at(at))) {
        case 0x3B: // the trailer
            return false;
        case 0x21: // an extension: its label, then its sub-blocks
            at += 2;
            if (!skipSubBlocks())
                return true;
            break;
        case 0x2C: { // an image: its descriptor, colour table, code size, data
            if (at + 10 > bytes.size())
                return true;
            at += 10 + colourTable(quint8(bytes.at(at + 9)));
            at += 1;
            if (!skipSubBlocks())
                return true;
            break;
        }
        default: // not a block: what follows is no GIF any more
            return true;
        }
    }
    return true;
}

// An X bitmap is C source: its pixel array ends with a closing brace.
bool BitmapSourceIsCut(QIODevice& file)
{
    file.seek(0);
    const QByteArray text = file.readAll();
    const qsizetype open = text.indexOf('{');
    return open < 0 || text.indexOf('}', open) < 0;
}

QString DamagedText(const QString& path) { return QStringLiteral("无法读取图片：%1（文件不完整，已损坏）").arg(path); }

QString TooLargeText(const QString& path, const QSize& size)
{
    if (!size.isValid())
        return QStringLiteral("图片太大，无法显示：%1（超出了程序能载入的大小）。请换一张较小的图片。").arg(path);
    return QStringLiteral("图片太大，无法显示：%1（%2 × %3 像素，超出了程序能载入的大小）。请换一张较小的图片。")
        .arg(path)
        .arg(size.width())
        .arg(size.height());
}

} // namespace

QImage LoadPicture(const QString& path)
{
    // A picture this large would take the stage's memory, not its looks.
    // Beyond the toolkit's allocation limit the decoder would refuse it in
    // words of its own: it is refused here first, in the operator's words.
    constexpr qint64 kMaxPixels = 40'000'000;
    QFile file;
    QString openError;
    switch (OpenRegularFile(file, path, &openError)) {
    case TFileRead::Read:
        break;
    case TFileRead::NotRegular:
        throw EInvalidGraphic(QStringLiteral("无法读取图片：%1（不是普通文件）").arg(path));
    default:
        if (QFileInfo(path).isDir())
            throw EInvalidGraphic(QStringLiteral("无法读取图片：%1（不是普通文件）").arg(path));
        throw EInvalidGraphic(QStringLiteral("无法读取图片：%1（%2）").arg(path, openError));
    }
    if (file.size() == 0)
        throw EInvalidGraphic(QStringLiteral("无法读取图片：%1（文件是空的）").arg(path));
    // The head of the file tells the formats whose decoders draw a cut-off
    // file without a word, whatever the file's name says.
    const QByteArray head = file.peek(16);
    // The name's format first, then whatever the content shows: a few
    // formats have no mark of their own, and another decoder would take them.
    QImageReader reader(&file, QFileInfo(path).suffix().toLatin1());
    reader.setAutoTransform(true);
    const QSize size = reader.size();
    qint64 maxPixels = kMaxPixels;
    if (const int limitMB = QImageReader::allocationLimit(); limitMB > 0)
        maxPixels = qMin(maxPixels, qint64(limitMB) * 1024 * 1024 / 4);
    if (size.isValid() && qint64(size.width()) * size.height() > maxPixels)
        throw EInvalidGraphic(TooLargeText(path, size));

    QStringList warnings;
    g_decoderWarnings = &warnings;
    g_previousHandler = qInstallMessageHandler(CollectDecoderWarning);
    QImage image = reader.read();
    qInstallMessageHandler(g_previousHandler);
    g_decoderWarnings = nullptr;

    if (image.isNull()) {
        if (OverAllocationLimit(warnings))
            throw EInvalidGraphic(TooLargeText(path, size));
        // A file whose head reads as a picture (by its content, or, for the
        // formats without a mark of their own such as WBMP, as the format its
        // name gives) was cut or damaged; any other is no picture the
        // program knows.
        if (!size.isValid()) {
            file.seek(0);
            if (QImageReader::imageFormat(&file).isEmpty()) {
                file.seek(0);
                QImageReader bySuffix(&file, QFileInfo(path).suffix().toLower().toLatin1());
                if (QFileInfo(path).suffix().isEmpty() || !bySuffix.size().isValid())
                    throw EInvalidGraphic(QStringLiteral("无法读取图片：%1（不是图片文件，或是不支持的图片格式）").arg(path));
            }
        }
        // The decoders give up on a file that ends too soon or holds bad
        // data: to the operator both are a damaged file.
        throw EInvalidGraphic(DamagedText(path));
    }
    const QByteArray format = reader.format();
    const bool bmp = head.startsWith("BM");
    const bool gif = head.startsWith("GIF8");
    const bool xbm = format == "xbm" || head.startsWith("#define");
    if (LooksCut(warnings) || (bmp && BitmapIsCut(file)) || (gif && GifIsCut(file)) || (xbm && BitmapSourceIsCut(file)))
        throw EInvalidGraphic(DamagedText(path));
    return image;
}
