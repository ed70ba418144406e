#pragma once
// What the stage knows of the people behind the names it shows: each
// title's 工号, 部门 and photo, read once and again only when the people or
// the photo folder changed, and the photos themselves, scaled once on a
// thread of their own and kept. A roll's tick only looks things up: it never
// reads the database or a file.

#include "uPeople.h"
#include "uPhotoIndex.h"
#include "uStageCards.h"

#include <QCache>
#include <QHash>
#include <QImage>
#include <QObject>
#include <QSet>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>

// Scales photos on a thread of its own; the newest request first. What is
// scaled comes back on the window thread through Ready.
class TPhotoLoader : public QObject {
    Q_OBJECT
public:
    TPhotoLoader();
    ~TPhotoLoader() override;

    // The largest file read as a photo.
    static constexpr qint64 kMaxFileBytes = 40 * 1024 * 1024;
    // Requests waiting beyond this many are dropped, the oldest first: a
    // roll asks for new photos ten times a second.
    static constexpr int kMaxWaiting = 400;

    // Asks for a photo; returns the paths of the requests dropped to make
    // room (their sides in DroppedSides).
    QStringList Request(const QString& Path, int Side, QList<int>* DroppedSides = nullptr);
    // True while a request waits or is being scaled.
    bool Busy() const;
    // The photo at Path cut to a square and scaled to Side pixels; a null
    // image when it is no picture that can be read.
    static QImage Scale(const QString& Path, int Side);

Q_SIGNALS:
    void Ready(const QString& Path, int Side, const QImage& Image);

private:
    void Work();

    struct TRequest {
        QString Path;
        int Side = 0;
    };
    mutable std::mutex FLock;
    std::condition_variable FWake;
    std::deque<TRequest> FWaiting;
    bool FWorking = false;
    bool FStop = false;
    std::thread FThread;
};

class TStagePeople : public QObject {
    Q_OBJECT
public:
    TStagePeople();
    ~TStagePeople() override;

    // Reads the people again when this program changed them since the last
    // read, and lists the photo folder again when it changed. Raises when a
    // query fails.
    void Refresh();
    // Forgets what was read: the next Refresh reads everything again.
    void Invalidate();

    bool AnyDept() const { return FAnyDept; }
    bool AnyEmpNo() const { return FAnyEmpNo; }
    // True when some participant can have a photo: a 照片 field, or a
    // picture in the photo folder.
    bool AnyPhoto() const { return FAnyPhotoField || FIndex.Size() > 0; }
    qsizetype Count() const { return FByTitle.size(); }
    const TPhotoIndex& Index() const { return FIndex; }

    // The line under a name, and the photo file, of the participant of Title.
    QString SubOf(const QString& Title, TSubLine Sub) const;
    QString PhotoOf(const QString& Title) const;

    // The photo of Path scaled to Side, or a null image: then it is asked
    // for, and PhotoReady comes when it is there.
    QImage Photo(const QString& Path, int Side);
    // True while photos are being scaled.
    bool LoadingPhotos() const { return FLoader.Busy(); }

    // Photos kept at most, in kilobytes.
    static constexpr int kPhotoCacheKB = 96 * 1024;

Q_SIGNALS:
    void PhotoReady();

private:
    struct TInfo {
        QString EmpNo, Dept, Name, Photo;
        QString PhotoPath; // the file the photo is in, worked out at Refresh
    };
    static QString Key(const QString& Path, int Side);
    // The photo file of a person, from the 照片 field or the folder.
    QString ResolvePhoto(const TInfo& Info, const QString& Title) const;

    QHash<QString, TInfo> FByTitle;
    quint64 FGeneration = 0;
    bool FAnyDept = false;
    bool FAnyEmpNo = false;
    bool FAnyPhotoField = false;
    TPhotoIndex FIndex;
    // The folder's pictures by their whole file name, for a 照片 field that
    // names one.
    QHash<QString, QString> FByFileName;

    TPhotoLoader FLoader;
    QCache<QString, QImage> FPhotos;
    QSet<QString> FAsked;  // requested and not back yet
    QSet<QString> FFailed; // no picture that can be read
};
