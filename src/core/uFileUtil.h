#pragma once
// File helpers: atomic rewrites, and reads that take plain files only.
//
// A rewrite goes through a temporary file beside the old one, which replaces
// it only when everything reached the disk: a full disk or a failed write
// leaves the old file as it was.
//
// A read opens nothing but a plain file. A FIFO under a file's name would
// hold the reader until something wrote into it, and a device reads without
// end (or, for some, starts doing something when opened).

#include <QByteArray>
#include <QString>
#include <functional>

class QFile;
class QIODevice;

// True when the file now holds Bytes; otherwise ErrorText (when given) says
// why in the operator's words (a full disk, a read-only disk, no right to
// write there), or the toolkit's words when the cause is none of these.
bool SaveFileAtomically(const QString& Path, const QByteArray& Bytes, QString* ErrorText = nullptr);
// The same, the content written by Write (false when a write failed): a large
// file is written a part at a time.
bool SaveFileAtomically(const QString& Path, const std::function<bool(QIODevice&)>& Write,
                        QString* ErrorText = nullptr);
// Why writing Size bytes to Path failed with the system's error code Error
// (0 when none is known), in the operator's words; Otherwise when the code
// and the disk name no cause the operator can act on.
QString WriteFailureReason(const QString& Path, qint64 Size, int Error, const QString& Otherwise);

enum class TFileRead {
    Read,       // Bytes holds the whole file
    Missing,    // no such file (a link that leads nowhere included)
    NotRegular, // a FIFO, a device, a socket: not opened
    TooLarge,   // larger than the limit: not read
    Failed,     // it could not be opened or read (a folder, no permission, a read error)
};

// Reads a plain file of at most MaxBytes bytes. Size, when given, receives
// the file's size (also for TooLarge).
TFileRead ReadRegularFile(const QString& Path, qint64 MaxBytes, QByteArray& Bytes, qint64* Size = nullptr);

// Opens File (its name set or not) on Path for reading, if Path is a plain
// file. A FIFO or a device gives NotRegular and is not opened. ErrorText,
// when given, says why a Missing or Failed file could not be opened.
TFileRead OpenRegularFile(QFile& File, const QString& Path, QString* ErrorText = nullptr);

// True when Path is a plain file, or a link that leads to one.
bool IsRegularFile(const QString& Path);

// Gives the file From the name To, unless To exists: then nothing happens
// and the result is false (also on any other failure). Never a copy, and
// never over a file another program put there in the meantime.
bool RenameNoReplace(const QString& From, const QString& To);
