#include "uDataFolder.h"
#include "uDbHelper.h"

#include <QCoreApplication>
#include <QDirIterator>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

namespace {

TDataFolderKind g_kind = TDataFolderKind::BesideProgram;

// The folder name inside the data folder of a "Data\\...\\" path.
QString SubFolderName(const QString& relative)
{
    QString name = relative;
    name.replace(u'\\', u'/');
    if (name.startsWith(QStringLiteral("Data/")))
        name.remove(0, 5);
    while (name.endsWith(u'/'))
        name.chop(1);
    return name;
}

bool IsWritableDir(const QString& path)
{
    const QFileInfo info(path);
    return info.isDir() && info.isWritable();
}

// Copies one shipped folder (flat: pictures or cues) into the data folder.
// It is put together under another name and renamed at the end, so that a
// start that is cut off never leaves a half-filled folder that looks done.
void CopyShippedFolder(const QString& from, const QString& to)
{
    const QString staging = QFileInfo(to).absolutePath() + QStringLiteral("/.") + QFileInfo(to).fileName()
        + QStringLiteral(".part");
    QDir(staging).removeRecursively();
    if (!QDir().mkpath(staging))
        return;
    const QFileInfoList files = QDir(from).entryInfoList(QDir::Files | QDir::Readable, QDir::Name);
    for (const QFileInfo& file : files) {
        if (!QFile::copy(file.absoluteFilePath(), staging + u'/' + file.fileName())) {
            QDir(staging).removeRecursively();
            return;
        }
    }
    if (!QDir().rename(staging, to))
        QDir(staging).removeRecursively();
}

// Fills the picture and cue folders a per-user data folder is missing with
// the shipped ones. The database and the settings file are never copied:
// each user starts with an empty database of their own.
void FillFromShippedFiles(const QString& shipped, const QString& dataFolder)
{
    if (shipped.isEmpty() || !QDir().mkpath(dataFolder))
        return;
    for (const QString& relative : {kPrizePicFolder, kBackgroundPicFolder, kSoundFolder}) {
        const QString name = SubFolderName(relative);
        const QString from = shipped + name;
        const QString to = dataFolder + name;
        if (QFileInfo(from).isDir() && !QFileInfo::exists(to))
            CopyShippedFolder(from, to);
    }
}

} // namespace

QString SharedDataTemplate()
{
    const QString folder =
        QDir::cleanPath(ProgramFolder() + QStringLiteral("../share/") + kPackageName + QStringLiteral("/Data"));
    return QFileInfo(folder).isDir() ? folder + u'/' : QString();
}

bool IsInstalledCopy()
{
    if (!SharedDataTemplate().isEmpty())
        return true;
    // A folder prepared with a writable Data/ inside a read-only one is
    // still meant to be used where it is.
    const QString program = ProgramFolder();
    return !IsWritableDir(program) && !IsWritableDir(program + QStringLiteral("Data"));
}

QString PerUserDataFolder()
{
    // The window program calls itself by its title, a job by its file name:
    // both must find the same folder, so it is asked for under the package's
    // name alone.
    const QString app = QCoreApplication::applicationName();
    const QString org = QCoreApplication::organizationName();
    QCoreApplication::setApplicationName(kPackageName);
    QCoreApplication::setOrganizationName(QString());
    const QString base = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    QCoreApplication::setOrganizationName(org);
    QCoreApplication::setApplicationName(app);
    if (base.isEmpty())
        return QString();
    return QDir::cleanPath(base) + QStringLiteral("/Data/");
}

TDataFolderKind ChooseDataFolder(const QString& CommandLineDir)
{
    if (!CommandLineDir.isEmpty()) {
        SetDataFolder(CommandLineDir);
        g_kind = TDataFolderKind::CommandLine;
        return g_kind;
    }
    const QString perUser = IsInstalledCopy() ? PerUserDataFolder() : QString();
    if (perUser.isEmpty()) {
        SetDataFolder(QString());
        g_kind = TDataFolderKind::BesideProgram;
        return g_kind;
    }
    SetDataFolder(perUser);
    // A copy without shared files (a read-only folder) ships its pictures
    // and cues in the Data/ beside it.
    QString shipped = SharedDataTemplate();
    if (shipped.isEmpty() && QFileInfo(ProgramFolder() + QStringLiteral("Data")).isDir())
        shipped = ProgramFolder() + QStringLiteral("Data/");
    FillFromShippedFiles(shipped, DataFolder());
    g_kind = TDataFolderKind::PerUser;
    return g_kind;
}

TDataFolderKind DataFolderKind() { return g_kind; }

bool LayOutBuiltInCues(const QString& Folder)
{
    // The cues are built into the program (a static library's resources are
    // registered by hand), so a folder made anywhere gets them.
    Q_INIT_RESOURCE(cues);
    if (!QDir().mkpath(Folder))
        return false;
    bool ok = true;
    QDirIterator it(QStringLiteral(":/cues"), QDir::Files);
    while (it.hasNext()) {
        const QFileInfo cue(it.next());
        const QString target = QDir(Folder).filePath(cue.fileName());
        if (QFileInfo::exists(target))
            continue;
        if (!QFile::copy(cue.filePath(), target)) {
            ok = false;
            continue;
        }
        // Copied out of the resources, a file keeps their read-only mode;
        // the operator replaces the cues with sounds of their own.
        QFile::setPermissions(target, QFile::permissions(target) | QFileDevice::WriteOwner);
    }
    return ok;
}

void OpenDataFolder()
{
    const bool newFolder = !QFileInfo::exists(GetExePath(kDbFile));
    const bool soundFolderMissing = !QFileInfo::exists(GetExePath(kSoundFolder));
    EnsureDataFolder();
    if (soundFolderMissing)
        LayOutBuiltInCues(GetExePath(kSoundFolder));
    // A file without the key is drawn first to last ("asc"); a new folder
    // starts with the order the prize list offers first.
    const QString missing = QStringLiteral("\n<missing>");
    if (newFolder && ReadIniString(kMainSection, QStringLiteral("PrizeSort"), missing) == missing)
        WriteIniString(kMainSection, QStringLiteral("PrizeSort"), QStringLiteral("desc"));
}
