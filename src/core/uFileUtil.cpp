#include "uFileUtil.h"

#include <QSaveFile>

bool SaveFileAtomically(const QString& Path, const QByteArray& Bytes, QString* ErrorText)
{
    QSaveFile file(Path);
    auto fail = [&] {
        if (ErrorText)
            *ErrorText = file.errorString();
        file.cancelWriting();
        return false;
    };
    if (!file.open(QIODevice::WriteOnly))
        return fail();
    // A small write only reaches the buffer; the flush is where a full disk
    // shows, and the rename must not happen after it failed.
    if (file.write(Bytes) != Bytes.size() || !file.flush())
        return fail();
    if (!file.commit()) {
        if (ErrorText)
            *ErrorText = file.errorString();
        return false;
    }
    return true;
}
