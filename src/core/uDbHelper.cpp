#include "uDbHelper.h"
#include "uErrors.h"
#include "uIniFile.h"
#include "uMsgHelper.h"
#include "uTextUtil.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QRegularExpression>
#include <QTime>

namespace {

QString g_programFolder;
QString g_dataFolder;

QString WithSlash(QString folder)
{
    folder = QDir::fromNativeSeparators(folder);
    if (!folder.endsWith(u'/'))
        folder += u'/';
    return folder;
}

// Table and column names are the program's own constants; anything else is
// refused rather than placed into a statement.
void CheckIdentifier(const QString& name)
{
    static const QRegularExpression re(QStringLiteral("^[A-Za-z_][A-Za-z0-9_]*$"));
    if (!re.match(name).hasMatch())
        throw ESQLiteException(QStringLiteral("Invalid table or column name: %1").arg(name));
}

} // namespace

// ------------------------------------------------------------------ paths

QString ProgramFolder()
{
    if (!g_programFolder.isEmpty())
        return g_programFolder;
    return WithSlash(QCoreApplication::applicationDirPath());
}

void SetProgramFolder(const QString& folder)
{
    // The kept connection is to a file of the folder being left.
    CloseKeptConnection();
    g_programFolder = folder.isEmpty() ? QString() : WithSlash(folder);
}

QString DataFolder()
{
    if (!g_dataFolder.isEmpty())
        return g_dataFolder;
    return ProgramFolder() + QStringLiteral("Data/");
}

void SetDataFolder(const QString& Folder)
{
    CloseKeptConnection();
    g_dataFolder = Folder.isEmpty() ? QString() : WithSlash(QDir(Folder).absolutePath());
}

QString GetExePath(const QString& Name)
{
    QString rel = Name;
    rel.replace(u'\\', u'/');
    while (rel.startsWith(u'/'))
        rel.remove(0, 1);
    // Every data path is written as "Data\\..." by its callers; the data
    // folder itself may live elsewhere.
    if (rel == u"Data")
        return DataFolder();
    if (rel.startsWith(QStringLiteral("Data/")))
        return DataFolder() + rel.mid(5);
    return ProgramFolder() + rel;
}

QString FileInFolder(const QString& folder, const QString& name)
{
    if (name.isEmpty() || name.contains(u'/') || name.contains(u'\\') || name == u"." || name == u".."
        || name.contains(u'\0'))
        return QString();
    return WithSlash(folder) + name;
}

void EnsureDataFolder()
{
    for (const QString& sub : {kPrizePicFolder, kBackgroundPicFolder, kSoundFolder})
        QDir().mkpath(GetExePath(sub));
    const QString db = GetExePath(kDbFile);
    const QFileInfo info(db);
    if (!info.exists() && !info.isSymLink()) {
        TSQLiteDatabase::CreateDatabase(db, DatabaseKey());
        return;
    }
    // A file of at most one page holds no table of its own (the first page
    // holds the list of tables, each table takes a page more): it may be
    // what a crash left while the file was first made. Larger files are
    // not opened here, so a start costs no keyed open.
    constexpr qint64 kOnePage = 4096;
    if (info.isFile() && info.size() <= kOnePage)
        TSQLiteDatabase::CompleteEmptyDatabase(db, DatabaseKey());
}

// ------------------------------------------------------------------ settings file

QString IniPath(const QString& FileName)
{
    // Only the program's own settings name is taken relative to the program
    // folder; any other name is used as it stands.
    return FileName == kConfigFile ? GetExePath(FileName) : FileName;
}

namespace {

enum class TRead { Found, Missing, Failed };

// The settings files already refused in this run, with their size: the
// operator is told once, not at every read (the stage reads the file at
// every roll).
QHash<QString, qint64>& RefusedFiles()
{
    static QHash<QString, qint64> refused;
    return refused;
}

QString SizeInMegabytes(qint64 bytes) { return QString::number(double(bytes) / (1 << 20), 'f', 1); }

void ReportRefusedFile(const QString& path, qint64 size)
{
    auto& refused = RefusedFiles();
    if (refused.contains(path) && refused.value(path) == size)
        return;
    refused.insert(path, size);
    const QString shown = QDir::toNativeSeparators(path);
    const QString advice = QStringLiteral("本次使用默认设置，设置的修改也不会保存。");
    if (size > TIniFile::kMaxFileBytes)
        ShowError(QStringLiteral("设置文件太大，程序没有读取它：%1（%2 MB，设置文件不能超过 1 MB）。")
                      .arg(shown, SizeInMegabytes(size))
                  + advice + QStringLiteral("请删除或换掉这个文件。"));
    else
        ShowError(QStringLiteral("设置文件不是普通文件，程序没有读取它：%1。").arg(shown) + advice
                  + QStringLiteral("请删除这个文件，程序会重新建立它。"));
}

TRead ReadRaw(const QString& Section, const QString& Key, const QString& FileName, QString& value)
{
    const QString path = IniPath(FileName);
    QString text;
    qint64 size = -1;
    switch (TIniFile::ReadText(path, text, &size)) {
    case TIniFile::TLoadResult::Missing:
        RefusedFiles().remove(path);
        return TRead::Missing;
    case TIniFile::TLoadResult::Failed:
        return TRead::Failed;
    case TIniFile::TLoadResult::Refused:
        // Not a settings file at all: the readers' defaults, as for a
        // missing one, rather than the values of a failed access.
        ReportRefusedFile(path, size);
        return TRead::Missing;
    case TIniFile::TLoadResult::Loaded:
        RefusedFiles().remove(path);
        break;
    }
    return TIniFile::FindValue(text, Section, Key, value) ? TRead::Found : TRead::Missing;
}

} // namespace

QString ReadIniString(const QString& Section, const QString& Key, const QString& Default, const QString& FileName)
{
    QString value;
    switch (ReadRaw(Section, Key, FileName, value)) {
    case TRead::Found:
        return value;
    case TRead::Missing:
        return Default;
    case TRead::Failed:
        break;
    }
    return QString();
}

qint32 ReadIniInteger(const QString& Section, const QString& Key, qint32 Default, const QString& FileName)
{
    QString value;
    switch (ReadRaw(Section, Key, FileName, value)) {
    case TRead::Found:
        return TryStrToInt(value).value_or(Default);
    case TRead::Missing:
        return Default;
    case TRead::Failed:
        break;
    }
    return -1;
}

bool ReadIniBool(const QString& Section, const QString& Key, bool Default, const QString& FileName)
{
    QString value;
    switch (ReadRaw(Section, Key, FileName, value)) {
    case TRead::Found:
        if (auto v = TryStrToInt(value))
            return *v != 0;
        return Default;
    case TRead::Missing:
        return Default;
    case TRead::Failed:
        break;
    }
    return false;
}

bool WriteIniStrings(const QString& Section, const QList<std::pair<QString, QString>>& Values, const QString& FileName)
{
    const QString path = IniPath(FileName);
    TIniFile ini;
    // A file that could not be read, or was refused (a FIFO, a device, a
    // huge file), is never replaced by a rewrite of what little is known.
    const TIniFile::TLoadResult loaded = ini.Load(path);
    if (loaded != TIniFile::TLoadResult::Loaded && loaded != TIniFile::TLoadResult::Missing)
        return false;
    for (const auto& [key, value] : Values)
        ini.SetValue(Section, key, value);
    return ini.Save(path);
}

QString SettingsWriteFailedText(const QTime& Time)
{
    return QStringLiteral("在 ") + Time.toString(QStringLiteral("HH:mm:ss"))
        + QStringLiteral(" 保存失败：无法写入设置文件 ") + QDir::toNativeSeparators(IniPath(kConfigFile));
}

bool WriteIniString(const QString& Section, const QString& Key, const QString& Value, const QString& FileName)
{
    return WriteIniStrings(Section, {{Key, Value}}, FileName);
}

bool WriteIniBool(const QString& Section, const QString& Key, bool Value, const QString& FileName)
{
    return WriteIniString(Section, Key, Value ? QStringLiteral("1") : QStringLiteral("0"), FileName);
}

// ------------------------------------------------------------------ database

QByteArray DatabaseKey()
{
    const QByteArray fromEnv = qgetenv("CHENCHUAN_DB_KEY");
    if (!fromEnv.isEmpty())
        return fromEnv;
    return QByteArrayLiteral("mub&tek");
}

namespace {

thread_local TDbCommand* g_innermost = nullptr;

// The connection kept between commands, with what it was opened with. The
// key is remembered as its hash only.
struct TKeptConnection {
    std::unique_ptr<TSQLiteDatabase> Db;
    QByteArray KeyHash;
    bool Writable = false;
};
thread_local TKeptConnection g_kept;

QByteArray KeyHash(const QByteArray& Key) { return QCryptographicHash::hash(Key, QCryptographicHash::Sha256); }

// The kept connection when it still serves Path as a fresh open would:
// same file, same key, same right to write. Otherwise it is closed.
std::unique_ptr<TSQLiteDatabase> TakeKeptConnection(const QString& Path)
{
    TKeptConnection kept = std::exchange(g_kept, TKeptConnection());
    if (!kept.Db || kept.Db->Path() != Path || kept.KeyHash != KeyHash(DatabaseKey())
        || kept.Writable != QFileInfo(Path).isWritable() || kept.Db->FileHasMoved())
        return nullptr;
    return std::move(kept.Db);
}

std::unique_ptr<TSQLiteDatabase> OpenConnection(const QString& Path)
{
    if (std::unique_ptr<TSQLiteDatabase> kept = TakeKeptConnection(Path))
        return kept;
    return std::make_unique<TSQLiteDatabase>(Path, DatabaseKey());
}

// Keeps a connection for the next command, unless an error on it may have
// come from the file itself (damaged, replaced, unreadable): the next
// command then opens the file afresh, and any trouble shows there.
void KeepConnection(std::unique_ptr<TSQLiteDatabase> Db)
{
    if (!Db || Db->FileTroubleSeen() || Db->InTransaction())
        return;
    const QString path = Db->Path();
    g_kept.Db = std::move(Db);
    g_kept.KeyHash = KeyHash(DatabaseKey());
    g_kept.Writable = QFileInfo(path).isWritable();
}

} // namespace

void CloseKeptConnection() { g_kept = TKeptConnection(); }

bool HasKeptConnection() { return g_kept.Db != nullptr; }

TDbCommand::TDbCommand(const QString& DbFile, TMode Mode)
    : FPath(GetExePath(DbFile)), FMode(Mode), FParent(g_innermost)
{
    FOuter = Active(FPath);
    g_innermost = this;
}

TDbCommand::~TDbCommand()
{
    if (FOwnsTransaction && FOuter)
        FOuter->Db().Rollback();
    if (FDb && FMode == Transaction)
        FDb->Rollback();
    KeepConnection(std::move(FDb));
    g_innermost = FParent;
}

TDbCommand* TDbCommand::Active(const QString& fullPath)
{
    for (TDbCommand* c = g_innermost; c; c = c->FParent)
        if (c->FPath == fullPath)
            return c;
    return nullptr;
}

TSQLiteDatabase& TDbCommand::Db()
{
    if (FOuter) {
        TSQLiteDatabase& shared = FOuter->Db();
        if (FMode == Transaction && !FOwnsTransaction && !shared.InTransaction()) {
            shared.BeginTransaction();
            FOwnsTransaction = true;
        }
        return shared;
    }
    if (!FDb)
        FDb = OpenConnection(FPath);
    if (FMode == Transaction && !FBegun) {
        try {
            FDb->BeginTransaction();
        } catch (...) {
            KeepConnection(std::move(FDb));
            throw;
        }
        FBegun = true;
    }
    return *FDb;
}

void TDbCommand::Commit()
{
    if (FOwnsTransaction) {
        FOwnsTransaction = false;
        FOuter->Db().Commit();
        return;
    }
    if (FOuter || !FDb || FMode != Transaction)
        return;
    FDb->Commit();
}

bool TDbCommand::TransactionLost() const
{
    if (FOwnsTransaction) {
        const TDbCommand* root = FOuter;
        while (root->FOuter)
            root = root->FOuter;
        return !root->FDb || !root->FDb->InTransaction();
    }
    if (FOuter)
        return FOuter->TransactionLost();
    return FDb && FMode == Transaction && FBegun && !FDb->InTransaction();
}

namespace {

// Runs Work on the active command's connection for DbFile, or on a
// connection of its own that is closed again before returning.
template <class F>
auto WithConnection(const QString& DbFile, F&& Work)
{
    if (TDbCommand* active = TDbCommand::Active(GetExePath(DbFile)))
        return Work(active->Db());
    TDbCommand own(DbFile);
    return Work(own.Db());
}

} // namespace

TSQLiteTable OpenTable(const QString& Sql, const QString& DbFile, const TSqlParams& Params)
{
    return WithConnection(DbFile, [&](TSQLiteDatabase& db) { return db.GetTable(Sql, Params); });
}

TSqlResult TSqlResult::Failed(const QString& Error, int Code)
{
    TSqlResult result;
    result.FOk = false;
    result.FError = Error;
    result.FCode = Code;
    return result;
}

TSqlResult TSqlResult::Failed(const std::exception& Error)
{
    if (const auto* sql = dynamic_cast<const ESQLiteException*>(&Error))
        return Failed(sql->Message(), sql->ErrorCode());
    if (const auto* own = dynamic_cast<const ERaffleError*>(&Error))
        return Failed(own->Message());
    return Failed(QString::fromLocal8Bit(Error.what()));
}

QString DatabaseFailureCause(int Code)
{
    const QString file = QDir::toNativeSeparators(GetExePath(kDbFile));
    const QString folder = QDir::toNativeSeparators(QDir::cleanPath(DataFolder()));
    const bool folderWritable = QFileInfo(DataFolder()).isWritable();
    switch (FileFailureOf(Code)) {
    case TFileFailure::None:
        break;
    case TFileFailure::Locked:
        return QStringLiteral("数据文件正被其他程序占用（请先关闭占用它的程序）");
    case TFileFailure::ReadOnly:
    case TFileFailure::CannotOpen:
        // Writing needs the folder too: the engine keeps its journal beside the file.
        if (!folderWritable)
            return QStringLiteral("数据文件夹 %1 不能写入（只读）").arg(folder);
        if (QFileInfo::exists(file) && !QFileInfo(file).isWritable())
            return QStringLiteral("数据文件 %1 是只读的").arg(file);
        if (FileFailureOf(Code) == TFileFailure::ReadOnly)
            return QStringLiteral("数据文件 %1 不能写入（磁盘是只读的）").arg(file);
        break;
    case TFileFailure::Full:
        return QStringLiteral("磁盘空间不足，数据文件 %1 无法写入").arg(file);
    case TFileFailure::Damaged:
        return QStringLiteral("数据文件 %1 已损坏，或不是用本程序的密钥建立的").arg(file);
    case TFileFailure::DiskError:
        return QStringLiteral("读写数据文件 %1 时出错（磁盘故障或空间不足）").arg(file);
    }
    return QString();
}

TSqlResult ExecSql(const QString& Sql, const QString& DbFile, const TSqlParams& Params)
{
    // Once the engine has given up a command's transaction (and the failure
    // that ended it has been reported), a statement would run on its own,
    // outside it: half of the command would be stored after all.
    if (const TDbCommand* active = TDbCommand::Active(GetExePath(DbFile)); active && active->TransactionLost())
        return TSqlResult::Failed(QString());
    try {
        WithConnection(DbFile, [&](TSQLiteDatabase& db) { db.ExecSQL(Sql, Params); });
        return TSqlResult();
    } catch (const std::exception& e) {
        return TSqlResult::Failed(e);
    }
}

bool RecordExists(const QString& Table, const QString& Field, const QString& Value, bool IgnoreCase)
{
    CheckIdentifier(Table);
    CheckIdentifier(Field);
    const QString sql = IgnoreCase
        ? SqlLines({QStringLiteral(" select ") + Field, QStringLiteral(" from ") + Table,
                    QStringLiteral(" where Lower(") + Field + QStringLiteral(") = ?"), QStringLiteral(" limit 1 ")})
        : SqlLines({QStringLiteral(" select ") + Field, QStringLiteral(" from ") + Table,
                    QStringLiteral(" where ") + Field + QStringLiteral(" = ?"), QStringLiteral(" limit 1 ")});
    const QString value = IgnoreCase ? AsciiLower(Value) : Value;
    return OpenTable(sql, kDbFile, {value}).RowCount() > 0;
}

qint32 GetMaxValue(const QString& Table, const QString& Field, const QString& DbFile)
{
    CheckIdentifier(Table);
    CheckIdentifier(Field);
    TSQLiteTable t = OpenTable(QStringLiteral("select max(") + Field + QStringLiteral(")  from ") + Table, DbFile);
    return t.Eof() ? 0 : qint32(t.FieldAsInteger(0));
}

namespace {

// The two statements of a move run on one connection and in one
// transaction, and count only together: a move that half failed would leave
// two rows sharing a sort value.
TSqlResult SwapSort(const QString& Table, const QString& SortField, const QString& Id, qint32 sortValue, int step)
{
    TDbCommand command(kDbFile, TDbCommand::Transaction);
    const QString sign = step < 0 ? QStringLiteral("-1") : QStringLiteral("+1");
    const TSqlResult neighbourMoved = ExecSql(SqlLines({QStringLiteral(" update ") + Table, QStringLiteral(" set    ") + SortField + QStringLiteral("=?"),
                      QStringLiteral(" where  ") + SortField + QStringLiteral("=?") + sign}),
            kDbFile, {sortValue, sortValue});
    if (!neighbourMoved)
        return neighbourMoved; // the command's end rolls back
    const TSqlResult rowMoved = ExecSql(SqlLines({QStringLiteral(" update ") + Table,
                      QStringLiteral(" set    ") + SortField + QStringLiteral("=?") + sign,
                      QStringLiteral(" where id =?")}),
            kDbFile, {sortValue, IdParam(Id)});
    if (!rowMoved)
        return rowMoved; // the command's end rolls back what the other one did
    try {
        command.Commit();
    } catch (const std::exception& e) {
        return TSqlResult::Failed(e);
    }
    return TSqlResult();
}

} // namespace

TSqlResult MoveUpRecord(const QString& Table, const QString& SortField, const QString& Id, const QString& SortValue)
{
    CheckIdentifier(Table);
    CheckIdentifier(SortField);
    const qint32 sortValue = StrToInt(SortValue, SortField);
    if (sortValue <= 1)
        return TSqlResult();
    return SwapSort(Table, SortField, Id, sortValue, -1);
}

TSqlResult MoveDownRecord(const QString& Table, const QString& SortField, const QString& Id, const QString& SortValue)
{
    CheckIdentifier(Table);
    CheckIdentifier(SortField);
    const qint32 sortValue = StrToInt(SortValue, SortField);
    if (GetMaxValue(Table, SortField, kDbFile) == sortValue)
        return TSqlResult();
    return SwapSort(Table, SortField, Id, sortValue, +1);
}

QString SqlLines(std::initializer_list<QString> lines)
{
    QString sql;
    for (const QString& line : lines) {
        sql += line;
        sql += QStringLiteral("\r\n");
    }
    return sql;
}

QVariant IdParam(const QString& Id)
{
    bool ok = false;
    const qint64 n = Id.toLongLong(&ok);
    return ok ? QVariant(n) : QVariant(Id);
}
