/*
 * Keeps a map from lower-cased file stems to full paths of the picture files in one folder, and
 * resolves a 照片 field to a file. Refresh compares the folder's name and time of change with the
 * last listing and rebuilds only when either differs. Match then looks up 工号, title and name in
 * memory alone. ResolveField is static and checks the disk each call.
 */
#include "uPhotoIndex.h"
#include "uFileUtil.h"
#include "uTextUtil.h"

#include <QDir>
#include <QFileInfo>

const QStringList& PhotoExtensions()
{
    static const QStringList extensions{QStringLiteral("jpg"), QStringLiteral("jpeg"), QStringLiteral("png"),
                                        QStringLiteral("bmp"), QStringLiteral("gif"),  QStringLiteral("webp")};
    return extensions;
}

namespace {

// The dot must follow at least one character, so ".png" is no photo; the extension after the last
// dot is compared lower-cased.
bool IsPhotoName(const QString& FileName)
{
    const qsizetype dot = FileName.lastIndexOf(u'.');
    return dot > 0 && PhotoExtensions().contains(AsciiLower(FileName.mid(dot + 1)));
}

QDateTime FolderStamp(const QString& Folder)
{
    const QFileInfo info(Folder);
    return info.isDir() ? info.lastModified() : QDateTime();
}

} // namespace

bool TPhotoIndex::Refresh(const QString& Folder)
{
    const QDateTime stamp = FolderStamp(Folder);
    // An empty folder name always lists again; a missing folder keeps its invalid stamp, which
    // equals the stored one, so it is not listed again.
    if (Folder == FFolder && stamp == FStamp && !FFolder.isEmpty())
        return false;
    Rebuild(Folder);
    return true;
}

void TPhotoIndex::Rebuild(const QString& Folder)
{
    FFolder = Folder;
    FStamp = FolderStamp(Folder);
    FByStem.clear();
    QDir dir(Folder);
    // A folder that is not a directory leaves the index empty, but its name and invalid stamp stay
    // recorded for Refresh.
    if (!FStamp.isValid())
        return;
    // Names only: a stat of every file would cost more than the listing.
    // Sorted, so of 1023.jpg and 1023.png the same one wins every time.
    const QStringList names = dir.entryList(QDir::Files | QDir::Readable | QDir::NoDotAndDotDot, QDir::Name);
    FByStem.reserve(names.size());
    const QString base = QDir(Folder).absolutePath() + u'/';
    for (const QString& name : names) {
        if (!IsPhotoName(name))
            continue;
        // Only the last dot ends the stem: "Photo.Backup.JPG" gives "photo.backup".
        const QString stem = AsciiLower(name.left(name.lastIndexOf(u'.')));
        // The first name in sorted order keeps the stem.
        if (!FByStem.contains(stem))
            FByStem.insert(stem, base + name);
    }
}

QString TPhotoIndex::ByStem(const QString& Stem) const
{
    if (Stem.isEmpty())
        return QString();
    return FByStem.value(AsciiLower(Stem));
}

QString TPhotoIndex::Match(const QString& EmpNo, const QString& Title, const QString& Name) const
{
    if (FByStem.isEmpty())
        return QString();
    QString path = ByStem(EmpNo);
    if (path.isEmpty())
        path = ByStem(Title);
    // When the name equals the title, that lookup has already failed.
    if (path.isEmpty() && Name != Title)
        path = ByStem(Name);
    return path;
}

QString TPhotoIndex::ResolveField(const QString& Field, const QString& Folder)
{
    const QString field = Field.trimmed();
    if (field.isEmpty() || field.contains(u'\0') || !IsPhotoName(QFileInfo(field).fileName()))
        return QString();
    QString path;
    if (QDir::isAbsolutePath(field)) {
        path = QDir::cleanPath(field);
    } else {
        // A name or a path below the photo folder; ".." would lead out of it.
        const QStringList parts = QDir::fromNativeSeparators(field).split(u'/', Qt::SkipEmptyParts);
        if (parts.isEmpty() || parts.contains(QStringLiteral("..")))
            return QString();
        // "a\\b.jpg" becomes Folder/a/b.jpg, with empty parts dropped.
        path = QDir(Folder).absolutePath() + u'/' + parts.join(u'/');
    }
    return IsRegularFile(path) ? path : QString();
}
