#pragma once
// QR codes drawn by libqrencode into a picture, for texts the hall may want
// to keep on a phone (the commitment of a verifiable draw).

#include <QImage>
#include <QString>

// The QR code of Text (UTF-8, error correction level M) as a black-on-white
// picture, ModulePixels pixels per module and a quiet zone of four modules.
// A null picture when the text does not fit in a QR code.
QImage QrCodeImage(const QString& Text, int ModulePixels);
// Modules per side of the QR code of Text, quiet zone included; 0 when it
// does not fit. Lets a caller choose ModulePixels for the room it has.
int QrCodeModules(const QString& Text);
