/*
 * Encodes a text with libqrencode and either reports its side in modules or paints it into an
 * RGB32 image, black modules on white with a margin. Each public function encodes afresh, so
 * sizing with QrCodeModules and then drawing with QrCodeImage encodes the text twice.
 */
#include "uQrCode.h"

#include <QPainter>
#include <memory>
#include <qrencode.h>

namespace {

// Margin in modules, added on both sides: a 21-module code becomes 29.
constexpr int kQuietZone = 4;

// Releases the library's QRcode through QRcode_free; unique_ptr never calls it for a null result.
struct TQrFree {
    void operator()(QRcode* Code) const { QRcode_free(Code); }
};
using TQrCode = std::unique_ptr<QRcode, TQrFree>;

TQrCode Encode(const QString& Text)
{
    // UTF-8 bytes keep non-ASCII text such as Chinese names; a null result (text too long, or
    // encoding failed) becomes an empty pointer that both callers test.
    const QByteArray utf8 = Text.toUtf8();
    // Version 0: the smallest version that holds the data.
    return TQrCode(QRcode_encodeData(int(utf8.size()), reinterpret_cast<const unsigned char*>(utf8.constData()), 0,
                                     QR_ECLEVEL_M));
}

} // namespace

int QrCodeModules(const QString& Text)
{
    const TQrCode code = Encode(Text);
    return code ? code->width + 2 * kQuietZone : 0;
}

QImage QrCodeImage(const QString& Text, int ModulePixels)
{
    const TQrCode code = Encode(Text);
    if (!code || ModulePixels < 1)
        return QImage();
    const int modules = code->width + 2 * kQuietZone;
    // A 21-module code at 3 pixels per module gives 29 × 3 = 87 pixels a side.
    QImage image(modules * ModulePixels, modules * ModulePixels, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    for (int y = 0; y < code->width; ++y)
        for (int x = 0; x < code->width; ++x)
            // Bit 0 of each byte says whether the module is dark.
            if (code->data[y * code->width + x] & 1)
                painter.fillRect((x + kQuietZone) * ModulePixels, (y + kQuietZone) * ModulePixels, ModulePixels,
                                 ModulePixels, Qt::black);
    return image;
}
