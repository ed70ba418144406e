#pragma once
// Where the people's photos are: the 照片 field of a person (a file name, or
// a path), or the folder "照片" in the data folder, matched by 工号, then by
// the title, then by the name ("1023.jpg", "张伟.png"). The folder is listed
// once and again only when it changed; matching a person then touches no
// file, so the stage can do it while names roll.

#include <QDateTime>
#include <QHash>
#include <QString>
#include <QStringList>

// "Data\\照片\\", the folder of the people's photos.
inline const QString kPhotoFolder = QStringLiteral("Data\\照片\\");

// The extensions of the pictures a photo may be (lower case, no dot).
const QStringList& PhotoExtensions();

class TPhotoIndex {
public:
    // Lists Folder when it was not listed yet or has changed since (its
    // time of change, or its name). True when it listed.
    bool Refresh(const QString& Folder);
    // Lists Folder again, whatever its time of change says.
    void Rebuild(const QString& Folder);

    // The folder's picture named Stem ("1023", "张伟": the name without its
    // extension, letter case of A-Z ignored), or "".
    QString ByStem(const QString& Stem) const;
    // A person's photo from the folder: by 工号, by title, then by name.
    QString Match(const QString& EmpNo, const QString& Title, const QString& Name) const;
    qsizetype Size() const { return FByStem.size(); }
    const QString& Folder() const { return FFolder; }

    // The picture a 照片 field names, or "": an absolute path to a plain
    // picture file, or a name (or a path below it without "..") inside Folder.
    // Touches the file system.
    static QString ResolveField(const QString& Field, const QString& Folder);

private:
    QString FFolder;
    QDateTime FStamp;
    QHash<QString, QString> FByStem;
};
