#include "uDataFolderLock.h"
#include "uDbHelper.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QLockFile>
#include <memory>

namespace {

std::unique_ptr<QLockFile>& HeldLock()
{
    static std::unique_ptr<QLockFile> lock;
    return lock;
}

// A holder writes its process id into the lock file as it makes it; a file
// still without one after this long was left by a crash in that moment.
constexpr qint64 kUnreadableLockAgeMs = 10'000;

} // namespace

QString DataFolderLockName() { return QStringLiteral("chenchuan-raffle.lock"); }

TDataFolderClaim ClaimDataFolder()
{
    if (HeldLock())
        return TDataFolderClaim::Held;
    const QString folder = DataFolder();
    QDir().mkpath(folder);
    auto lock = std::make_unique<QLockFile>(folder + DataFolderLockName());
    // Only a holder that is gone (its process ended, or the computer was
    // restarted since) leaves a stale lock; a lock is never taken from a
    // program that still runs, however long it has held it.
    lock->setStaleLockTime(0);
    if (!lock->tryLock(0) && lock->error() == QLockFile::LockFailedError) {
        qint64 pid = 0;
        QString host, application;
        const QFileInfo file(folder + DataFolderLockName());
        if (!lock->getLockInfo(&pid, &host, &application)
            && file.lastModified().msecsTo(QDateTime::currentDateTime()) > kUnreadableLockAgeMs) {
            // Empty or unreadable, and old: removed only when no program on
            // this computer holds it open.
            lock->removeStaleLockFile();
            lock->tryLock(0);
        }
    }
    if (lock->isLocked()) {
        HeldLock() = std::move(lock);
        return TDataFolderClaim::Held;
    }
    return lock->error() == QLockFile::LockFailedError ? TDataFolderClaim::InUse : TDataFolderClaim::CannotLock;
}

void ReleaseDataFolder() { HeldLock().reset(); }

QString DataFolderInUseText(const QString& Folder)
{
    return QStringLiteral("晨川抽奖软件已经在运行，正在使用这个数据文件夹：\n%1\n"
                          "同一个数据文件夹同时只能由一个抽奖程序使用，这次启动不做任何改动，现在退出。\n"
                          "如果确定没有别的抽奖程序在运行，请删除这个文件夹里的文件 %2 后再启动。")
        .arg(QDir::toNativeSeparators(Folder), DataFolderLockName());
}

QString DataFolderInUseLine(const QString& Folder)
{
    return QStringLiteral("The program is already running with this data folder: %1 (nothing was done; "
                          "run the job again once it has ended)")
        .arg(QDir::toNativeSeparators(Folder));
}

QString RunningCopyServerName(const QString& Folder)
{
    QString canonical = QFileInfo(Folder).canonicalFilePath();
    if (canonical.isEmpty())
        canonical = QDir(Folder).absolutePath();
    const QByteArray hash = QCryptographicHash::hash(canonical.toUtf8(), QCryptographicHash::Sha256).toHex();
    return QStringLiteral("chenchuan-raffle-") + QString::fromLatin1(hash.left(24));
}
