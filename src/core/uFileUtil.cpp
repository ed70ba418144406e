#include "uFileUtil.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStorageInfo>
#include <cerrno>

#ifdef Q_OS_WIN
#include <windows.h>
#endif
#ifdef Q_OS_UNIX
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

QString WriteFailureReason(const QString& Path, qint64 Size, int Error, const QString& Otherwise)
{
    // The toolkit has no words for a full disk ("Unknown error"): the
    // system's error code, taken right where the write failed, says it, and
    // where there is none the disk itself is looked at.
    switch (Error) {
#ifdef Q_OS_UNIX
    case ENOSPC:
        return QStringLiteral("磁盘空间不足（请腾出空间，或保存到别的磁盘）");
    case EDQUOT:
        return QStringLiteral("磁盘配额已用完（请腾出空间，或保存到别的磁盘）");
    case EFBIG:
        return QStringLiteral("文件太大，超过了这个磁盘或系统允许的大小（请保存到别的磁盘）");
    case EROFS:
        return QStringLiteral("磁盘是只读的（请保存到别的位置）");
    case EACCES:
    case EPERM:
        return QStringLiteral("没有写入这个位置的权限（请保存到别的位置）");
#endif
    default:
        break;
    }
    const QString folder = QFileInfo(Path).absolutePath();
    if (QFileInfo(folder).isDir() && !QFileInfo(folder).isWritable())
        return QStringLiteral("没有写入这个位置的权限（请保存到别的位置）");
    const QStorageInfo disk(folder);
    if (disk.isValid() && disk.isReady()) {
        if (disk.isReadOnly())
            return QStringLiteral("磁盘是只读的（请保存到别的位置）");
        if (disk.bytesAvailable() >= 0 && disk.bytesAvailable() < Size + 4096)
            return QStringLiteral("磁盘空间不足（请腾出空间，或保存到别的磁盘）");
    }
    return Otherwise;
}

bool SaveFileAtomically(const QString& Path, const QByteArray& Bytes, QString* ErrorText)
{
    return SaveFileAtomically(
        Path, [&Bytes](QIODevice& File) { return File.write(Bytes) == Bytes.size(); }, ErrorText);
}

bool SaveFileAtomically(const QString& Path, const std::function<bool(QIODevice&)>& Write, QString* ErrorText)
{
    QSaveFile file(Path);
    auto fail = [&](int error) {
        if (ErrorText)
            *ErrorText = WriteFailureReason(Path, file.pos(), error, file.errorString());
        file.cancelWriting();
        return false;
    };
    errno = 0;
    if (!file.open(QIODevice::WriteOnly))
        return fail(errno);
    // A small write only reaches the buffer; the flush is where a full disk
    // shows, and the rename must not happen after it failed.
    errno = 0;
    if (!Write(file) || !file.flush())
        return fail(errno);
    const qint64 written = file.pos();
    errno = 0;
    if (!file.commit()) {
        const int error = errno;
        if (ErrorText)
            *ErrorText = WriteFailureReason(Path, written, error, file.errorString());
        return false;
    }
    return true;
}

bool IsRegularFile(const QString& Path)
{
    if (Path.isEmpty())
        return false;
#ifdef Q_OS_UNIX
    struct stat st{};
    return ::stat(QFile::encodeName(Path).constData(), &st) == 0 && S_ISREG(st.st_mode);
#else
    const QFileInfo info(Path);
    return info.isFile();
#endif
}

TFileRead OpenRegularFile(QFile& File, const QString& Path, QString* ErrorText)
{
    if (Path.isEmpty())
        return TFileRead::Missing;
#ifdef Q_OS_UNIX
    const QByteArray native = QFile::encodeName(Path);
    auto failed = [&](TFileRead result, int error) {
        if (ErrorText)
            *ErrorText = QString::fromLocal8Bit(std::strerror(error));
        return result;
    };
    // Looked at before it is opened: opening some devices already does
    // something. Whatever stands under the name after that look is checked
    // again on the open handle; the open does not wait for a FIFO's writer.
    struct stat st{};
    if (::stat(native.constData(), &st) != 0)
        return failed(errno == ENOENT || errno == ENOTDIR ? TFileRead::Missing : TFileRead::Failed, errno);
    if (S_ISDIR(st.st_mode))
        return failed(TFileRead::Failed, EISDIR);
    if (!S_ISREG(st.st_mode))
        return TFileRead::NotRegular;
    const int fd = ::open(native.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0)
        return failed(errno == ENOENT ? TFileRead::Missing : TFileRead::Failed, errno);
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return TFileRead::NotRegular;
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    File.setFileName(Path);
    if (!File.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        if (ErrorText)
            *ErrorText = File.errorString();
        return TFileRead::Failed;
    }
    return TFileRead::Read;
#else
    const QFileInfo info(Path);
    if (!info.exists())
        return TFileRead::Missing;
    if (info.isDir())
        return TFileRead::Failed;
    if (!info.isFile())
        return TFileRead::NotRegular;
    File.setFileName(Path);
    if (File.open(QIODevice::ReadOnly))
        return TFileRead::Read;
    if (ErrorText)
        *ErrorText = File.errorString();
    return TFileRead::Failed;
#endif
}

TFileRead ReadRegularFile(const QString& Path, qint64 MaxBytes, QByteArray& Bytes, qint64* Size)
{
    Bytes.clear();
    QFile file;
    const TFileRead opened = OpenRegularFile(file, Path);
    if (opened != TFileRead::Read)
        return opened;
    const qint64 size = file.size();
    if (Size)
        *Size = size;
    if (size > MaxBytes)
        return TFileRead::TooLarge;
    // The file may grow while it is read: never take more than the limit.
    Bytes = file.read(MaxBytes + 1);
    if (file.error() != QFileDevice::NoError)
        return TFileRead::Failed;
    if (Bytes.size() > MaxBytes) {
        if (Size)
            *Size = Bytes.size();
        Bytes.clear();
        return TFileRead::TooLarge;
    }
    return TFileRead::Read;
}

bool RenameNoReplace(const QString& From, const QString& To)
{
#if defined(Q_OS_WIN)
    // Without MOVEFILE_REPLACE_EXISTING the move fails when To exists.
    return MoveFileExW(reinterpret_cast<const wchar_t*>(QDir::toNativeSeparators(From).utf16()),
                       reinterpret_cast<const wchar_t*>(QDir::toNativeSeparators(To).utf16()), 0);
#elif defined(Q_OS_UNIX)
    // QFile::rename is no help here: when the name is taken between its
    // check and its rename, it copies over the file that took it.
    const QByteArray from = QFile::encodeName(From), to = QFile::encodeName(To);
#if defined(Q_OS_LINUX) && defined(RENAME_NOREPLACE)
    if (::renameat2(AT_FDCWD, from.constData(), AT_FDCWD, to.constData(), RENAME_NOREPLACE) == 0)
        return true;
    if (errno == EEXIST)
        return false;
#endif
    // A second name for the file, which fails when the name is taken; then
    // the first name goes.
    if (::link(from.constData(), to.constData()) == 0) {
        ::unlink(from.constData());
        return true;
    }
    if (errno == EEXIST)
        return false;
    // A file system without links (FAT): the best it offers.
    struct stat st{};
    if (::lstat(to.constData(), &st) == 0 || errno != ENOENT)
        return false;
    return ::rename(from.constData(), to.constData()) == 0;
#else
    return !QFileInfo::exists(To) && QFile::rename(From, To);
#endif
}
