/*
 * Counts the write, truncate, sync, delete, link and rename events that touch files of the Data
 * folder while an operation is open, and can stop the process with SIGKILL at a chosen event. A
 * SQLite file layer, registered as the default, wraps the engine's own and labels the main
 * database and main journal; overrides of the C library's write, fsync, fdatasync, linkat and
 * rename calls catch the other files. Both feed one process-wide TTracker, which groups events of
 * the same label that follow each other into runs. Files the engine opens before Install still use
 * its own layer and are not counted; OperationBegins and OperationEnds bracket each counted
 * operation.
 */
#include "WriteBoundaries.h"

#define SQLITE_HAS_CODEC 1
#include <sqlite3.h>

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QList>
#include <QMap>
#include <QStringList>

#include <atomic>
#include <csignal>
#include <cstring>
#include <dlfcn.h>
#include <fcntl.h>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// ------------------------------------------------------------------ the count

struct TTarget {
    // Filled from PROOF_KILL; all counts are 1-based.
    QString Operation;
    int Occurrence = 0, Run = 0, Position = 0;
};

// Shared by the engine layer and the C-library overrides; the mutex keeps runs consistent when
// several threads write.
class TTracker {
public:
    // Takes no lock: Install calls it before any operation begins.
    void Arm(const TTarget& target)
    {
        FTarget = target;
        FArmed = true;
    }

    // Each operation name keeps its own tally, so the third "stop" since start-up gets occurrence
    // 3 and matches a target of "stop 3 …".
    void Begin(const QString& operation)
    {
        std::lock_guard lock(FMutex);
        FRuns.clear();
        const int occurrence = ++FOccurrences[operation];
        FInTarget = FArmed && operation == FTarget.Operation && occurrence == FTarget.Occurrence;
        FOpen = true;
    }

    // Runs [("write journal",2),("sync db",1)] give " io=write-journal*2,sync-db*1"; no events
    // give " io=". killAfter is true when the target operation ended before its kill event came.
    QString End(bool& killAfter)
    {
        std::lock_guard lock(FMutex);
        FOpen = false;
        killAfter = FInTarget;
        FInTarget = false;
        QStringList runs;
        for (const auto& [label, count] : std::as_const(FRuns))
            runs << QString(label).replace(u' ', u'-') + u'*' + QString::number(count);
        return QStringLiteral(" io=") + runs.join(u',');
    }

    // An atomic read without the lock, so the hooks can skip fstat and readlink outside
    // operations.
    bool Open() const { return FOpen; }

    void Event(const char* label)
    {
        std::lock_guard lock(FMutex);
        if (!FOpen)
            return;
        if (FRuns.isEmpty() || FRuns.last().first != QLatin1String(label))
            FRuns.append({QString::fromLatin1(label), 0});
        const int run = int(FRuns.size());
        const int position = ++FRuns.last().second;
        // With target run 2, position 3, events A,A,B,B,B kill before the third B; with A,A,B,C,
        // run 3 passes run 2 and the kill comes before C.
        if (FInTarget && ((run == FTarget.Run && position == FTarget.Position) || run > FTarget.Run))
            Boundaries::KillNow(QStringLiteral("kill before %1 run=%2 at=%3").arg(QLatin1String(label)).arg(run).arg(position));
    }

private:
    std::mutex FMutex;
    std::atomic<bool> FOpen{false};
    bool FArmed = false, FInTarget = false;
    TTarget FTarget;
    // Never reset, so occurrences count across the whole life of the process.
    QMap<QString, int> FOccurrences;
    QList<std::pair<QString, int>> FRuns;
};

// Built on first use, by whichever hook or call reaches it first.
TTracker& Tracker()
{
    static TTracker tracker;
    return tracker;
}

// The Data folder, with a trailing slash, as the program names it and as
// the kernel does (links resolved).
QByteArray g_dataFolder, g_canonicalDataFolder;

// The database and its journal are counted by the engine's file layer.
bool CountedByLibrary(const char* path)
{
    // Nothing counts until Install has set the folder.
    if (!path || g_dataFolder.isEmpty())
        return false;
    // Either spelling of the folder may prefix the path; a remainder starting with "Data.dll" is
    // left to the engine's layer, so it is not counted twice.
    const QByteArray p(path);
    for (const QByteArray& folder : {g_dataFolder, g_canonicalDataFolder})
        if (p.startsWith(folder))
            return !p.mid(folder.size()).startsWith("Data.dll");
    return false;
}

bool CountedByLibrary(int fd)
{
    // Only regular files: the driver's own output pipe on standard output never counts.
    struct stat st{};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))
        return false;
    char path[4096];
    const QByteArray link = "/proc/self/fd/" + QByteArray::number(fd);
    // readlink does not add a terminator; reading at most 4095 bytes leaves room for it.
    const ssize_t n = ::readlink(link.constData(), path, sizeof path - 1);
    if (n <= 0)
        return false;
    path[n] = 0;
    return CountedByLibrary(path);
}

// RTLD_NEXT finds the C library's definition; calling ::write here would come back into this
// program's own override.
template <typename F>
F Real(const char* name)
{
    return reinterpret_cast<F>(::dlsym(RTLD_NEXT, name));
}

// ------------------------------------------------------------------ the engine's files

sqlite3_vfs* g_real = nullptr;
sqlite3_vfs g_shim;

// The engine allocates szOsFile bytes per file: this header first, so a sqlite3_file pointer can
// be cast to it, and the wrapped layer's file object right after it.
struct TShimFile {
    sqlite3_file Base;
    const char* Role; // nullptr: not counted (temporary files)
    sqlite3_file* Real() { return reinterpret_cast<sqlite3_file*>(this + 1); }
};

TShimFile* Shim(sqlite3_file* f) { return reinterpret_cast<TShimFile*>(f); }
const sqlite3_io_methods* RealMethods(sqlite3_file* f) { return Shim(f)->Real()->pMethods; }

void Count(sqlite3_file* f, const char* kind)
{
    if (!Shim(f)->Role || !Tracker().Open())
        return;
    const QByteArray label = QByteArray(kind) + ' ' + Shim(f)->Role;
    Tracker().Event(label.constData());
}

// Reads, sizes, locks and the shared-memory calls pass straight through uncounted.
int ShimClose(sqlite3_file* f) { return RealMethods(f)->xClose(Shim(f)->Real()); }
int ShimRead(sqlite3_file* f, void* p, int n, sqlite3_int64 at) { return RealMethods(f)->xRead(Shim(f)->Real(), p, n, at); }
int ShimWrite(sqlite3_file* f, const void* p, int n, sqlite3_int64 at)
{
    // Counted before the real call, so a kill at this event leaves the write undone.
    Count(f, "write");
    return RealMethods(f)->xWrite(Shim(f)->Real(), p, n, at);
}
int ShimTruncate(sqlite3_file* f, sqlite3_int64 size)
{
    Count(f, "truncate");
    return RealMethods(f)->xTruncate(Shim(f)->Real(), size);
}
int ShimSync(sqlite3_file* f, int flags)
{
    Count(f, "sync");
    return RealMethods(f)->xSync(Shim(f)->Real(), flags);
}
int ShimFileSize(sqlite3_file* f, sqlite3_int64* size) { return RealMethods(f)->xFileSize(Shim(f)->Real(), size); }
int ShimLock(sqlite3_file* f, int level) { return RealMethods(f)->xLock(Shim(f)->Real(), level); }
int ShimUnlock(sqlite3_file* f, int level) { return RealMethods(f)->xUnlock(Shim(f)->Real(), level); }
int ShimCheckReservedLock(sqlite3_file* f, int* out) { return RealMethods(f)->xCheckReservedLock(Shim(f)->Real(), out); }
int ShimFileControl(sqlite3_file* f, int op, void* arg) { return RealMethods(f)->xFileControl(Shim(f)->Real(), op, arg); }
int ShimSectorSize(sqlite3_file* f) { return RealMethods(f)->xSectorSize(Shim(f)->Real()); }
int ShimDeviceCharacteristics(sqlite3_file* f) { return RealMethods(f)->xDeviceCharacteristics(Shim(f)->Real()); }
int ShimShmMap(sqlite3_file* f, int region, int size, int extend, void volatile** p)
{
    return RealMethods(f)->xShmMap(Shim(f)->Real(), region, size, extend, p);
}
int ShimShmLock(sqlite3_file* f, int offset, int n, int flags) { return RealMethods(f)->xShmLock(Shim(f)->Real(), offset, n, flags); }
void ShimShmBarrier(sqlite3_file* f) { RealMethods(f)->xShmBarrier(Shim(f)->Real()); }
int ShimShmUnmap(sqlite3_file* f, int deleteFlag) { return RealMethods(f)->xShmUnmap(Shim(f)->Real(), deleteFlag); }
int ShimFetch(sqlite3_file* f, sqlite3_int64 at, int n, void** p) { return RealMethods(f)->xFetch(Shim(f)->Real(), at, n, p); }
int ShimUnfetch(sqlite3_file* f, sqlite3_int64 at, void* p) { return RealMethods(f)->xUnfetch(Shim(f)->Real(), at, p); }

// One table for every file; what the engine's own table lacks stays empty.
sqlite3_io_methods g_methods;

// Built once, from the first file's table; each call still forwards through the calling file's own
// methods, so only the version and which optional slots are filled come from that first table.
const sqlite3_io_methods* MethodsLike(const sqlite3_io_methods* real)
{
    static std::once_flag once;
    std::call_once(once, [real] {
        g_methods = sqlite3_io_methods{real->iVersion, ShimClose, ShimRead, ShimWrite, ShimTruncate, ShimSync,
                                       ShimFileSize, ShimLock, ShimUnlock, ShimCheckReservedLock, ShimFileControl,
                                       ShimSectorSize, ShimDeviceCharacteristics, nullptr, nullptr, nullptr, nullptr,
                                       nullptr, nullptr};
        // Optional slots are filled only where the engine's layer has them, so the engine sees the
        // same capabilities.
        if (real->iVersion >= 2) {
            g_methods.xShmMap = real->xShmMap ? ShimShmMap : nullptr;
            g_methods.xShmLock = real->xShmLock ? ShimShmLock : nullptr;
            g_methods.xShmBarrier = real->xShmBarrier ? ShimShmBarrier : nullptr;
            g_methods.xShmUnmap = real->xShmUnmap ? ShimShmUnmap : nullptr;
        }
        if (real->iVersion >= 3) {
            g_methods.xFetch = real->xFetch ? ShimFetch : nullptr;
            g_methods.xUnfetch = real->xUnfetch ? ShimUnfetch : nullptr;
        }
    });
    return &g_methods;
}

int ShimOpen(sqlite3_vfs*, const char* name, sqlite3_file* f, int flags, int* outFlags)
{
    TShimFile* shim = Shim(f);
    // Under SQLite's rule, xClose is called only when pMethods is set, so it stays null unless the
    // wrapped open set its own.
    shim->Base.pMethods = nullptr;
    // Temporary and other files get no role and are never counted.
    shim->Role = (flags & SQLITE_OPEN_MAIN_DB) ? "db" : (flags & SQLITE_OPEN_MAIN_JOURNAL) ? "journal" : nullptr;
    const int rc = g_real->xOpen(g_real, name, shim->Real(), flags, outFlags);
    if (shim->Real()->pMethods)
        shim->Base.pMethods = MethodsLike(shim->Real()->pMethods);
    return rc;
}

int ShimDelete(sqlite3_vfs*, const char* name, int syncDir)
{
    // Any name ending in "-journal" counts, wherever it lies.
    if (name && Tracker().Open() && QByteArray(name).endsWith("-journal"))
        Tracker().Event("delete journal");
    return g_real->xDelete(g_real, name, syncDir);
}

int ShimAccess(sqlite3_vfs*, const char* name, int flags, int* out) { return g_real->xAccess(g_real, name, flags, out); }
int ShimFullPathname(sqlite3_vfs*, const char* name, int n, char* out) { return g_real->xFullPathname(g_real, name, n, out); }
void* ShimDlOpen(sqlite3_vfs*, const char* name) { return g_real->xDlOpen(g_real, name); }
void ShimDlError(sqlite3_vfs*, int n, char* out) { g_real->xDlError(g_real, n, out); }
void (*ShimDlSym(sqlite3_vfs*, void* h, const char* name))(void) { return g_real->xDlSym(g_real, h, name); }
void ShimDlClose(sqlite3_vfs*, void* h) { g_real->xDlClose(g_real, h); }
int ShimRandomness(sqlite3_vfs*, int n, char* out) { return g_real->xRandomness(g_real, n, out); }
int ShimSleep(sqlite3_vfs*, int us) { return g_real->xSleep(g_real, us); }
int ShimCurrentTime(sqlite3_vfs*, double* out) { return g_real->xCurrentTime(g_real, out); }
int ShimGetLastError(sqlite3_vfs*, int n, char* out) { return g_real->xGetLastError(g_real, n, out); }
int ShimCurrentTimeInt64(sqlite3_vfs*, sqlite3_int64* out) { return g_real->xCurrentTimeInt64(g_real, out); }

} // namespace

// ------------------------------------------------------------------ the other files

// Over the C library's own calls: whoever in this program writes, syncs,
// links or renames a file (the toolkit's atomic save) comes here first.
extern "C" {

// Every write of the process comes here, the driver's own output included.
ssize_t write(int fd, const void* buf, size_t n)
{
    static const auto real = Real<ssize_t (*)(int, const void*, size_t)>("write");
    if (Tracker().Open() && CountedByLibrary(fd))
        Tracker().Event("write file");
    return real(fd, buf, n);
}

int fsync(int fd)
{
    static const auto real = Real<int (*)(int)>("fsync");
    if (Tracker().Open() && CountedByLibrary(fd))
        Tracker().Event("sync file");
    return real(fd);
}

int fdatasync(int fd)
{
    static const auto real = Real<int (*)(int)>("fdatasync");
    if (Tracker().Open() && CountedByLibrary(fd))
        Tracker().Event("sync file");
    return real(fd);
}

int linkat(int fromDir, const char* from, int toDir, const char* to, int flags)
{
    static const auto real = Real<int (*)(int, const char*, int, const char*, int)>("linkat");
    // Judged by the destination name as given.
    if (Tracker().Open() && CountedByLibrary(to))
        Tracker().Event("link file");
    return real(fromDir, from, toDir, to, flags);
}

int rename(const char* from, const char* to)
{
    static const auto real = Real<int (*)(const char*, const char*)>("rename");
    if (Tracker().Open() && CountedByLibrary(to))
        Tracker().Event("rename file");
    return real(from, to);
}

int renameat(int fromDir, const char* from, int toDir, const char* to)
{
    static const auto real = Real<int (*)(int, const char*, int, const char*)>("renameat");
    if (Tracker().Open() && CountedByLibrary(to))
        Tracker().Event("rename file");
    return real(fromDir, from, toDir, to);
}

int renameat2(int fromDir, const char* from, int toDir, const char* to, unsigned int flags)
{
    static const auto real = Real<int (*)(int, const char*, int, const char*, unsigned int)>("renameat2");
    if (Tracker().Open() && CountedByLibrary(to))
        Tracker().Event("rename file");
    return real(fromDir, from, toDir, to, flags);
}

} // extern "C"

namespace Boundaries {

void Install(const QString& DataFolder)
{
    // Two spellings: the cleaned absolute path, and the link-resolved one that /proc/self/fd
    // reports.
    g_dataFolder = QFile::encodeName(QDir::cleanPath(QFileInfo(DataFolder).absoluteFilePath())) + '/';
    g_canonicalDataFolder = QFile::encodeName(QFileInfo(DataFolder).canonicalFilePath()) + '/';

    const QStringList kill = qEnvironmentVariable("PROOF_KILL").split(u' ', Qt::SkipEmptyParts);
    // Anything but exactly four words leaves the tracker unarmed; a non-numeric occurrence reads
    // as 0, which never matches because occurrences start at 1.
    if (kill.size() == 4)
        Tracker().Arm({kill.at(0), kill.at(1).toInt(), kill.at(2).toInt(), kill.at(3).toInt()});

    g_real = sqlite3_vfs_find(nullptr);
    // A whole copy, so every field not set below keeps the engine's value.
    g_shim = *g_real;
    g_shim.zName = "proof-boundaries";
    // Room for the shim header plus the wrapped layer's file object.
    g_shim.szOsFile = int(sizeof(TShimFile)) + g_real->szOsFile;
    g_shim.pNext = nullptr;
    g_shim.pAppData = nullptr;
    g_shim.xOpen = ShimOpen;
    g_shim.xDelete = ShimDelete;
    g_shim.xAccess = ShimAccess;
    g_shim.xFullPathname = ShimFullPathname;
    g_shim.xDlOpen = ShimDlOpen;
    g_shim.xDlError = ShimDlError;
    g_shim.xDlSym = ShimDlSym;
    g_shim.xDlClose = ShimDlClose;
    g_shim.xRandomness = ShimRandomness;
    g_shim.xSleep = ShimSleep;
    g_shim.xCurrentTime = ShimCurrentTime;
    g_shim.xGetLastError = ShimGetLastError;
    // xCurrentTimeInt64 exists only from version 2 on.
    if (g_real->iVersion >= 2)
        g_shim.xCurrentTimeInt64 = g_real->xCurrentTimeInt64 ? ShimCurrentTimeInt64 : nullptr;
    // The system-call overrides stay the engine's own (they are for its
    // tests, and reach its unix layer only).
    sqlite3_vfs_register(&g_shim, 1);
}

void OperationBegins(const QString& Operation) { Tracker().Begin(Operation); }

QString OperationEnds(bool& KillAfter) { return Tracker().End(KillAfter); }

// Called from Event while the tracker's mutex is held, so it writes through the real write: the
// override would count the line and lock the same mutex again.
void KillNow(const QString& Why)
{
    QByteArray line = Why.toUtf8() + '\n';
    static const auto real = Real<ssize_t (*)(int, const void*, size_t)>("write");
    // Partial writes continue from where they stopped; an error gives up on the message, not on
    // the kill.
    for (qsizetype done = 0; done < line.size();) {
        const ssize_t n = real(STDOUT_FILENO, line.constData() + done, size_t(line.size() - done));
        if (n <= 0)
            break;
        done += n;
    }
    ::kill(::getpid(), SIGKILL);
    // SIGKILL cannot be caught and runs no cleanup; the wait covers the moment before it is
    // delivered, so the function never returns.
    for (;;)
        ::pause();
}

} // namespace Boundaries
