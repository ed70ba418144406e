#include "uStagePeople.h"
#include "uDbHelper.h"
#include "uFileUtil.h"
#include "uTextUtil.h"

#include <QDir>
#include <QFileInfo>
#include <QImageReader>
#include <QPainter>

// ------------------------------------------------------------------ the loader

TPhotoLoader::TPhotoLoader() : FThread([this] { Work(); }) {}

TPhotoLoader::~TPhotoLoader()
{
    {
        std::lock_guard<std::mutex> lock(FLock);
        FStop = true;
        FWaiting.clear();
    }
    FWake.notify_all();
    FThread.join();
}

QStringList TPhotoLoader::Request(const QString& Path, int Side, QList<int>* DroppedSides)
{
    QStringList dropped;
    {
        std::lock_guard<std::mutex> lock(FLock);
        FWaiting.push_back({Path, Side});
        while (FWaiting.size() > size_t(kMaxWaiting)) {
            dropped << FWaiting.front().Path;
            if (DroppedSides)
                DroppedSides->append(FWaiting.front().Side);
            FWaiting.pop_front();
        }
    }
    FWake.notify_one();
    return dropped;
}

bool TPhotoLoader::Busy() const
{
    std::lock_guard<std::mutex> lock(FLock);
    return FWorking || !FWaiting.empty();
}

QImage TPhotoLoader::Scale(const QString& Path, int Side)
{
    // Plain files only: a FIFO would hold the thread, a device reads without end.
    const QFileInfo info(Path);
    if (Side <= 0 || !IsRegularFile(Path) || info.size() > kMaxFileBytes)
        return QImage();
    QImageReader reader(Path);
    reader.setAutoTransform(true);
    QSize size = reader.size();
    if (size.isValid() && size.width() > 0 && size.height() > 0) {
        // Read at the size it is shown: a large photo is decoded at a
        // fraction of its size, which is far quicker.
        size.scale(Side, Side, Qt::KeepAspectRatioByExpanding);
        reader.setScaledSize(size);
    }
    QImage image = reader.read();
    if (image.isNull())
        return QImage();
    if (image.width() != Side && image.height() != Side)
        image = image.scaled(Side, Side, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation);
    // The middle of the photo, square: faces sit there.
    const QRect square((image.width() - Side) / 2, (image.height() - Side) / 2, Side, Side);
    return image.copy(square).convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

void TPhotoLoader::Work()
{
    for (;;) {
        TRequest next;
        {
            std::unique_lock<std::mutex> lock(FLock);
            FWorking = false;
            FWake.wait(lock, [this] { return FStop || !FWaiting.empty(); });
            if (FStop)
                return;
            next = std::move(FWaiting.back());
            FWaiting.pop_back();
            FWorking = true;
        }
        QImage image = Scale(next.Path, next.Side);
        // Handed over on the window thread; the loader lives as long as the
        // stage, and a queued call to it is dropped once it is gone.
        QMetaObject::invokeMethod(
            this, [this, path = next.Path, side = next.Side, image = std::move(image)] { Q_EMIT Ready(path, side, image); },
            Qt::QueuedConnection);
    }
}

// ------------------------------------------------------------------ the people

TStagePeople::TStagePeople()
{
    FPhotos.setMaxCost(kPhotoCacheKB);
    connect(&FLoader, &TPhotoLoader::Ready, this, [this](const QString& Path, int Side, const QImage& Image) {
        const QString key = Key(Path, Side);
        FAsked.remove(key);
        if (Image.isNull()) {
            FFailed.insert(key);
            return;
        }
        FPhotos.insert(key, new QImage(Image), int(std::max<qsizetype>(1, Image.sizeInBytes() / 1024)));
        Q_EMIT PhotoReady();
    });
}

TStagePeople::~TStagePeople() = default;

QString TStagePeople::Key(const QString& Path, int Side) { return QString::number(Side) + u'|' + Path; }

void TStagePeople::Invalidate()
{
    FGeneration = 0;
    FIndex = TPhotoIndex();
}

void TStagePeople::Refresh()
{
    const QString folder = GetExePath(kPhotoFolder);
    const bool listed = FIndex.Refresh(folder);
    if (listed) {
        FByFileName.clear();
        const QDir dir(folder);
        for (const QString& name : dir.entryList(QDir::Files | QDir::Readable | QDir::NoDotAndDotDot, QDir::Name))
            FByFileName.insert(AsciiLower(name), dir.absoluteFilePath(name));
        // A picture replaced under the same name is scaled anew.
        FPhotos.clear();
        FFailed.clear();
    }
    const bool changed = FGeneration != PeopleGeneration();
    if (changed) {
        const quint64 generation = PeopleGeneration();
        QHash<QString, TInfo> byTitle;
        bool anyDept = false, anyEmpNo = false, anyPhoto = false;
        TDbCommand command; // the roll's connection, when it is open
        if (PeopleTableExists()) {
            // Many people share a 部门: one copy of its text for all of them.
            QHash<QString, QString> depts;
            command.Db().ForEachRow(QStringLiteral("select n.Title, p.EmpNo, p.Dept, p.Name, p.Photo from tb_Person p"
                                                   " join tb_Name n on n.id = p.NameID"),
                                    {}, [&](const TSQLiteRow& row) {
                                        TInfo info;
                                        info.EmpNo = row.AsText(1);
                                        const QString dept = row.AsText(2);
                                        auto known = depts.constFind(dept);
                                        if (known == depts.constEnd())
                                            known = depts.insert(dept, dept);
                                        info.Dept = *known;
                                        info.Name = row.AsText(3);
                                        info.Photo = row.AsText(4);
                                        anyDept = anyDept || !info.Dept.isEmpty();
                                        anyEmpNo = anyEmpNo || !info.EmpNo.isEmpty();
                                        anyPhoto = anyPhoto || !info.Photo.isEmpty();
                                        byTitle.insert(row.AsText(0), std::move(info));
                                    });
        }
        FByTitle = std::move(byTitle);
        FAnyDept = anyDept;
        FAnyEmpNo = anyEmpNo;
        FAnyPhotoField = anyPhoto;
        FGeneration = generation;
    }
    // Every photo matched now, so a tick only looks it up.
    if (changed || listed)
        for (auto it = FByTitle.begin(); it != FByTitle.end(); ++it)
            it->PhotoPath = ResolvePhoto(*it, it.key());
}

QString TStagePeople::SubOf(const QString& Title, TSubLine Sub) const
{
    if (Sub == TSubLine::None)
        return QString();
    const auto found = FByTitle.constFind(Title);
    if (found == FByTitle.constEnd())
        return QString();
    return Sub == TSubLine::Dept ? found->Dept : found->EmpNo;
}

QString TStagePeople::PhotoOf(const QString& Title) const
{
    const auto found = FByTitle.constFind(Title);
    return found == FByTitle.constEnd() ? FIndex.ByStem(Title) : found->PhotoPath;
}

QString TStagePeople::ResolvePhoto(const TInfo& Info, const QString& Title) const
{
    if (Info.Photo.isEmpty())
        return FIndex.Match(Info.EmpNo, Title, Info.Name);
    // A name of a file in the photo folder, or a path: worked out here,
    // checked by the loader (no file is touched while names roll).
    const QString field = QDir::fromNativeSeparators(Info.Photo);
    if (!field.contains(u'/'))
        return FByFileName.value(AsciiLower(field));
    if (QDir::isAbsolutePath(field))
        return QDir::cleanPath(field);
    const QStringList parts = field.split(u'/', Qt::SkipEmptyParts);
    if (parts.isEmpty() || parts.contains(QStringLiteral("..")))
        return QString();
    return QDir(FIndex.Folder()).absolutePath() + u'/' + parts.join(u'/');
}

QImage TStagePeople::Photo(const QString& Path, int Side)
{
    if (Path.isEmpty() || Side <= 0)
        return QImage();
    const QString key = Key(Path, Side);
    if (const QImage* image = FPhotos.object(key))
        return *image;
    if (FFailed.contains(key) || FAsked.contains(key))
        return QImage();
    FAsked.insert(key);
    QList<int> sides;
    const QStringList dropped = FLoader.Request(Path, Side, &sides);
    // A request dropped for newer ones is asked again when next shown.
    for (qsizetype i = 0; i < dropped.size(); ++i)
        FAsked.remove(Key(dropped.at(i), sides.at(i)));
    return QImage();
}
