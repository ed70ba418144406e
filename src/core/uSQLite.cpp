#define SQLITE_HAS_CODEC 1
#include "uSQLite.h"
#include "uErrors.h"
#include "uFileUtil.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QSet>
#include <cstdlib>
#include <sqlite3.h>

namespace {

// The schema a missing database file is created with. The draw relies on the
// view's HadNum being 0, never NULL, for a prize without winners.
const char* const kSchema[] = {
    "CREATE TABLE tb_Prize ("
    " id INTEGER PRIMARY KEY AUTOINCREMENT,"
    " Title TEXT,"
    " AllNum INTEGER,"
    " PerNum INTEGER,"
    " PrizeTitle TEXT,"
    " PicName TEXT,"
    " Sort INTEGER)",
    "CREATE TABLE tb_Name ("
    " id INTEGER PRIMARY KEY AUTOINCREMENT,"
    " Title TEXT,"
    " PrizeID INTEGER,"
    " PicName TEXT)",
    "CREATE VIEW vb_Prize_HadNum AS"
    " SELECT p.id AS id, p.Title AS Title, p.AllNum AS AllNum, p.PerNum AS PerNum,"
    " p.PrizeTitle AS PrizeTitle, p.PicName AS PicName, p.Sort AS Sort,"
    " (SELECT count(*) FROM tb_Name n WHERE n.PrizeID = p.id) AS HadNum"
    " FROM tb_Prize p",
};

// Indexes of our own, added to any file (also one made by hand): the
// existence test searches by lower-cased title, the draw and the view by prize.
const char* const kIndexes[] = {
    "CREATE INDEX IF NOT EXISTS ix_tb_Name_LowerTitle ON tb_Name(lower(Title))",
    "CREATE INDEX IF NOT EXISTS ix_tb_Name_PrizeID ON tb_Name(PrizeID)",
};

// Tables of our own beside the program's: the draw log (never changed once
// written: the triggers refuse it), the winners of each logged stop, the
// absentees, and the people behind the participants. Added to any file at open, also to one made by hand or by an
// older version; the program's own tables and view are never altered.
const char* const kOwnTables[] = {
    "CREATE TABLE IF NOT EXISTS tb_DrawLog ("
    " id INTEGER PRIMARY KEY AUTOINCREMENT,"
    " Time TEXT NOT NULL,"
    " Event TEXT NOT NULL,"
    " PrizeID INTEGER,"
    " Prize TEXT,"
    " Round INTEGER,"
    " Redraw INTEGER,"
    " Candidates INTEGER,"
    " CandidateSha256 TEXT,"
    " Winners TEXT,"
    " RandomSource TEXT,"
    " Detail TEXT,"
    " Commitment TEXT,"
    " ParticipantsSha256 TEXT,"
    " PrizesSha256 TEXT,"
    " PublicValue TEXT,"
    " Seed TEXT,"
    " Version INTEGER,"
    " WinnerCount INTEGER,"
    " DrawOrder TEXT,"
    " NoRepeat INTEGER,"
    " PrevSha256 TEXT,"
    " EntrySha256 TEXT)",
    "CREATE TRIGGER IF NOT EXISTS tr_DrawLog_NoUpdate BEFORE UPDATE ON tb_DrawLog"
    " BEGIN SELECT RAISE(ABORT, 'draw log entries are never changed'); END",
    "CREATE TRIGGER IF NOT EXISTS tr_DrawLog_NoDelete BEFORE DELETE ON tb_DrawLog"
    " BEGIN SELECT RAISE(ABORT, 'draw log entries are never deleted'); END",
    "CREATE TABLE IF NOT EXISTS tb_DrawLogWinner ("
    " LogID INTEGER NOT NULL,"
    " Seq INTEGER NOT NULL,"
    " NameID INTEGER,"
    " Title TEXT,"
    " PrizeID INTEGER,"
    " PRIMARY KEY (LogID, Seq))",
    // A stop's winners are part of its entry: kept as the log is.
    "CREATE TRIGGER IF NOT EXISTS tr_DrawLogWinner_NoUpdate BEFORE UPDATE ON tb_DrawLogWinner"
    " BEGIN SELECT RAISE(ABORT, 'draw log entries are never changed'); END",
    "CREATE TRIGGER IF NOT EXISTS tr_DrawLogWinner_NoDelete BEFORE DELETE ON tb_DrawLogWinner"
    " BEGIN SELECT RAISE(ABORT, 'draw log entries are never deleted'); END",
    "CREATE INDEX IF NOT EXISTS ix_tb_DrawLogWinner_NameID ON tb_DrawLogWinner(NameID)",
    "CREATE TABLE IF NOT EXISTS tb_Absent ("
    " id INTEGER PRIMARY KEY AUTOINCREMENT,"
    " NameID INTEGER NOT NULL,"
    " Title TEXT,"
    " PrizeID INTEGER,"
    " PrizeTitle TEXT,"
    " Time TEXT,"
    " LogID INTEGER)",
    "CREATE INDEX IF NOT EXISTS ix_tb_Absent_NameID ON tb_Absent(NameID)",
    // The commitments of verifiable draws. The seed stays in this keyed file
    // until the draw reveals it (or its commitment is withdrawn).
    "CREATE TABLE IF NOT EXISTS tb_DrawCommitment ("
    " id INTEGER PRIMARY KEY AUTOINCREMENT,"
    " Seed TEXT NOT NULL,"
    " Commitment TEXT NOT NULL,"
    " ParticipantsSha256 TEXT NOT NULL,"
    " PrizesSha256 TEXT NOT NULL,"
    " PrizeSort TEXT NOT NULL,"
    " NotAllowRepeat INTEGER NOT NULL,"
    " PublicValue TEXT,"
    " CreatedAt TEXT NOT NULL,"
    " EnteredAt TEXT,"
    " RevealedAt TEXT,"
    " Version INTEGER,"
    " Withdrawn INTEGER)",
    // What is known of the person behind a participant (tb_Name.id): 工号,
    // 姓名 as imported, 部门, phone, photo and the other columns an import
    // kept (a JSON array of [field, value]). The title stays in tb_Name.
    "CREATE TABLE IF NOT EXISTS tb_Person ("
    " NameID INTEGER PRIMARY KEY,"
    " EmpNo TEXT,"
    " Name TEXT,"
    " Dept TEXT,"
    " Phone TEXT,"
    " Photo TEXT,"
    " Extra TEXT)",
};

// Columns later versions added to the tables above, for files made before.
struct TOwnColumn {
    const char* Table;
    const char* Column;
    const char* Type;
};
const TOwnColumn kOwnColumns[] = {
    {"tb_DrawLog", "Version", "INTEGER"},       {"tb_DrawLog", "WinnerCount", "INTEGER"},
    {"tb_DrawLog", "DrawOrder", "TEXT"},        {"tb_DrawLog", "NoRepeat", "INTEGER"},
    {"tb_DrawLog", "PrevSha256", "TEXT"},       {"tb_DrawLog", "EntrySha256", "TEXT"},
    {"tb_DrawCommitment", "Version", "INTEGER"}, {"tb_DrawCommitment", "Withdrawn", "INTEGER"},
};

// What a file holds when everything above is in place: the five tables and
// four triggers, and the last column each table was given.
const char* const kOwnSchemaCheck =
    "SELECT (SELECT count(*) FROM sqlite_master WHERE type = 'table'"
    "  AND name IN ('tb_DrawLog', 'tb_DrawLogWinner', 'tb_Absent', 'tb_DrawCommitment', 'tb_Person'))"
    " + (SELECT count(*) FROM sqlite_master WHERE type = 'trigger'"
    "  AND name IN ('tr_DrawLog_NoUpdate', 'tr_DrawLog_NoDelete', 'tr_DrawLogWinner_NoUpdate',"
    "  'tr_DrawLogWinner_NoDelete'))"
    " + (SELECT count(*) FROM sqlite_master WHERE type = 'table' AND name = 'tb_DrawLog'"
    "  AND sql LIKE '%EntrySha256%')"
    " + (SELECT count(*) FROM sqlite_master WHERE type = 'table' AND name = 'tb_DrawCommitment'"
    "  AND sql LIKE '%Withdrawn%')";
constexpr int kOwnSchemaComplete = 11;

int ColumnNamed(void* wanted, int, char** values, char**)
{
    auto* w = static_cast<std::pair<const char*, bool>*>(wanted);
    if (values && values[1] && qstricmp(values[1], w->first) == 0)
        w->second = true;
    return 0;
}

bool HasColumn(sqlite3* db, const char* table, const char* column)
{
    std::pair<const char*, bool> wanted{column, false};
    const QByteArray pragma = QByteArray("PRAGMA table_info(") + table + ')';
    sqlite3_exec(db, pragma.constData(), ColumnNamed, &wanted, nullptr);
    return wanted.second;
}

int CountRow(void* out, int, char** values, char**)
{
    *static_cast<int*>(out) = values && values[0] ? atoi(values[0]) : 0;
    return 0;
}

QString ErrorText(sqlite3* db, int code, const QString& sql)
{
    QString msg = QStringLiteral("Error executing SQL statement\nError [%1]: %2\n")
                      .arg(code)
                      .arg(QString::fromUtf8(sqlite3_errstr(code)));
    if (!sql.isEmpty())
        msg += u'"' + sql.trimmed() + QStringLiteral("\"\n");
    msg += QStringLiteral(": ") + (db ? QString::fromUtf8(sqlite3_errmsg(db)) : QString());
    return msg;
}

// Errors after which nothing more can be written in the transaction: the
// journal cannot be made, the file is read-only or full, the disk failed,
// the file is damaged.
bool EndsTransaction(int code)
{
    switch (code & 0xFF) {
    case SQLITE_CANTOPEN:
    case SQLITE_IOERR:
    case SQLITE_FULL:
    case SQLITE_READONLY:
    case SQLITE_CORRUPT:
    case SQLITE_NOTADB:
    case SQLITE_NOMEM:
        return true;
    default:
        return false;
    }
}

QString CipherVersion(sqlite3* db)
{
    sqlite3_stmt* stmt = nullptr;
    QString version;
    if (sqlite3_prepare_v2(db, "PRAGMA cipher_version", -1, &stmt, nullptr) == SQLITE_OK
        && sqlite3_step(stmt) == SQLITE_ROW)
        version = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0)));
    sqlite3_finalize(stmt);
    return version;
}

// Applies the key, then pins the file format. A Data folder travels between
// machines (prepared in the office, carried to the venue), and whatever
// engine version a build links must read and write the same files. Returns
// false when either step fails.
bool ApplyKey(sqlite3* db, const QByteArray& key)
{
    if (sqlite3_key(db, key.constData(), int(key.size())) != SQLITE_OK)
        return false;
    // The engine is the same for the whole run: ask once.
    static const bool needsCompatibility = CipherNeedsCompatibility(CipherVersion(db));
    return !needsCompatibility
        || sqlite3_exec(db, "PRAGMA cipher_compatibility = 3", nullptr, nullptr, nullptr) == SQLITE_OK;
}

} // namespace

bool CipherNeedsCompatibility(const QString& CipherVersion)
{
    bool ok = false;
    const int major = CipherVersion.trimmed().section(u'.', 0, 0).toInt(&ok);
    return ok && major >= 4;
}

// ---------------------------------------------------------------- result table

TSQLiteTable::TSQLiteTable(QStringList columns, QStringList cells)
    : FColumns(std::move(columns)), FCells(std::move(cells))
{
}

int TSQLiteTable::FieldIndex(const QString& name) const
{
    for (int i = 0; i < FColumns.size(); ++i)
        if (QString::compare(FColumns.at(i), name, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

QString TSQLiteTable::GetFieldValByName(const QString& name) const
{
    const int col = FieldIndex(name);
    if (col < 0)
        throw ESQLiteException(QStringLiteral("Field %1 Not found. Empty value returned").arg(name));
    if (Eof())
        throw ESQLiteException(QStringLiteral("Table is at End of File"));
    return Cell(FRow, col);
}

qint64 TSQLiteTable::FieldAsInteger(int column) const
{
    if (column < 0 || column >= ColumnCount())
        throw ESQLiteException(QStringLiteral("Field %1 Not found").arg(column));
    if (Eof())
        throw ESQLiteException(QStringLiteral("Table is at End of File"));
    const QString& v = Cell(FRow, column);
    if (v.isEmpty())
        return 0;
    bool ok = false;
    const qint64 n = v.toLongLong(&ok);
    return ok ? n : qint64(v.toDouble());
}

bool IsLockedByAnother(int Code)
{
    const int primary = Code & 0xFF;
    return primary == SQLITE_BUSY || primary == SQLITE_LOCKED;
}

TFileFailure FileFailureOf(int Code)
{
    if (IsLockedByAnother(Code))
        return TFileFailure::Locked;
    switch (Code & 0xFF) {
    case SQLITE_READONLY:
        return TFileFailure::ReadOnly;
    case SQLITE_CANTOPEN:
        return TFileFailure::CannotOpen;
    case SQLITE_FULL:
        return TFileFailure::Full;
    case SQLITE_CORRUPT:
    case SQLITE_NOTADB:
        return TFileFailure::Damaged;
    case SQLITE_IOERR:
        return TFileFailure::DiskError;
    default:
        return TFileFailure::None;
    }
}

// ---------------------------------------------------------------- row being read

namespace {
QString ColumnText(sqlite3_stmt* stmt, int c)
{
    const auto* text = static_cast<const char16_t*>(sqlite3_column_text16(stmt, c));
    if (!text)
        return QString();
    const int bytes = sqlite3_column_bytes16(stmt, c);
    return QString(reinterpret_cast<const QChar*>(text), bytes / 2);
}
} // namespace

qint64 TSQLiteRow::AsInt64(int Column) const { return sqlite3_column_int64(FStmt, Column); }

QString TSQLiteRow::AsText(int Column) const { return ColumnText(FStmt, Column); }

// ---------------------------------------------------------------- connection

TSQLiteDatabase::TSQLiteDatabase(const QString& path, const QByteArray& key) : FPath(path)
{
    const int rc = sqlite3_open_v2(path.toUtf8().constData(), &FDb, SQLITE_OPEN_READWRITE, nullptr);
    if (rc != SQLITE_OK) {
        const QString msg = QStringLiteral("Failed to open database \"%1\" : %2")
                                .arg(path, FDb ? QString::fromUtf8(sqlite3_errmsg(FDb))
                                               : QString::fromUtf8(sqlite3_errstr(rc)));
        sqlite3_close(FDb);
        FDb = nullptr;
        throw ESQLiteException(msg, rc);
    }
    sqlite3_busy_timeout(FDb, kBusyTimeoutMs);
    if (!ApplyKey(FDb, key)) {
        const QString msg = QStringLiteral("Failed to apply the database key: %1")
                                .arg(QString::fromUtf8(sqlite3_errmsg(FDb)));
        sqlite3_close(FDb);
        FDb = nullptr;
        throw ESQLiteException(msg);
    }
    // A wrong key only shows at the first read: read now, so the failure is
    // the open's and names the file.
    const int check = sqlite3_exec(FDb, "SELECT count(*) FROM sqlite_master", nullptr, nullptr, nullptr);
    if (check != SQLITE_OK) {
        const QString msg = QStringLiteral("Failed to open database \"%1\" : %2")
                                .arg(path, QString::fromUtf8(sqlite3_errmsg(FDb)));
        sqlite3_close(FDb);
        FDb = nullptr;
        throw ESQLiteException(msg, check);
    }
    // Our indexes and tables go only beside the participants: in a file
    // without any table (left by a crash while it was first made) a table of
    // ours would make it look like a file that holds data, and the next start
    // would not complete it.
    if (HoldsParticipants()) {
        EnsureIndexes();
        EnsureOwnTables();
    }
}

bool TSQLiteDatabase::HoldsParticipants() const
{
    int present = 0;
    sqlite3_exec(FDb, "SELECT count(*) FROM sqlite_master WHERE type = 'table' AND name = 'tb_Name'", CountRow,
                 &present, nullptr);
    return present > 0;
}

TSQLiteDatabase::~TSQLiteDatabase()
{
    for (sqlite3_stmt* s : std::as_const(FStatements))
        sqlite3_finalize(s);
    if (FDb) {
        if (FTransaction && !sqlite3_get_autocommit(FDb))
            sqlite3_exec(FDb, "ROLLBACK", nullptr, nullptr, nullptr);
        sqlite3_close(FDb);
    }
}

void TSQLiteDatabase::EnsureIndexes()
{
    // Once per file and run; a read-only file simply goes without them.
    static QSet<QString> done;
    if (done.contains(FPath))
        return;
    done.insert(FPath);
    for (const char* ddl : kIndexes)
        sqlite3_exec(FDb, ddl, nullptr, nullptr, nullptr);
}

void TSQLiteDatabase::EnsureOwnTables()
{
    // Checked at every open, not once per run: the file may have been
    // replaced meanwhile, and a stop must find its log. Reading the catalogue
    // costs nothing next to the key derivation.
    int present = 0;
    sqlite3_exec(FDb, kOwnSchemaCheck, CountRow, &present, nullptr);
    if (present == kOwnSchemaComplete)
        return;
    // All or nothing; a read-only file goes without them, and whatever needs
    // them reports the engine's error then.
    if (sqlite3_exec(FDb, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) != SQLITE_OK)
        return;
    for (const char* ddl : kOwnTables) {
        if (sqlite3_exec(FDb, ddl, nullptr, nullptr, nullptr) != SQLITE_OK) {
            sqlite3_exec(FDb, "ROLLBACK", nullptr, nullptr, nullptr);
            return;
        }
    }
    for (const TOwnColumn& c : kOwnColumns) {
        if (HasColumn(FDb, c.Table, c.Column))
            continue;
        const QByteArray ddl = QByteArray("ALTER TABLE ") + c.Table + " ADD COLUMN " + c.Column + ' ' + c.Type;
        if (sqlite3_exec(FDb, ddl.constData(), nullptr, nullptr, nullptr) != SQLITE_OK) {
            sqlite3_exec(FDb, "ROLLBACK", nullptr, nullptr, nullptr);
            return;
        }
    }
    if (sqlite3_exec(FDb, "COMMIT", nullptr, nullptr, nullptr) != SQLITE_OK)
        sqlite3_exec(FDb, "ROLLBACK", nullptr, nullptr, nullptr);
}

void TSQLiteDatabase::Raise(int code, const QString& sql) const
{
    if (EndsTransaction(code))
        FFileTrouble = true;
    throw ESQLiteException(ErrorText(FDb, code, sql), code);
}

void TSQLiteDatabase::RaiseStep(int code, const QString& sql)
{
    const QString msg = ErrorText(FDb, code, sql);
    if (EndsTransaction(code))
        FFileTrouble = true;
    // The engine keeps the transaction open after some of these (a journal
    // that cannot be created, say), and every later statement would fail
    // the same way, one message each. Ending it here makes the loss plain
    // to the command, which then stops and reports it once.
    if (FTransaction && EndsTransaction(code)) {
        FLostReason = QString::fromUtf8(sqlite3_errmsg(FDb));
        if (!sqlite3_get_autocommit(FDb))
            sqlite3_exec(FDb, "ROLLBACK", nullptr, nullptr, nullptr);
    }
    throw ESQLiteException(msg, code);
}

sqlite3_stmt* TSQLiteDatabase::Prepare(const QString& sql)
{
    auto it = FStatements.constFind(sql);
    if (it != FStatements.constEnd())
        return it.value();
    sqlite3_stmt* stmt = nullptr;
    const QByteArray text = sql.toUtf8();
    const int rc = sqlite3_prepare_v2(FDb, text.constData(), int(text.size()), &stmt, nullptr);
    if (rc != SQLITE_OK) {
        sqlite3_finalize(stmt);
        Raise(rc, sql);
    }
    if (!stmt) // only blanks or a comment
        throw ESQLiteException(QStringLiteral("Empty SQL statement"));
    FStatements.insert(sql, stmt);
    return stmt;
}

void TSQLiteDatabase::Bind(sqlite3_stmt* stmt, const QString& sql, const TSqlParams& params)
{
    if (params.size() != sqlite3_bind_parameter_count(stmt))
        throw ESQLiteException(QStringLiteral("Wrong number of parameters (%1) for the statement\n\"%2\"")
                                   .arg(params.size())
                                   .arg(sql.trimmed()));
    for (int i = 0; i < params.size(); ++i) {
        const QVariant& v = params.at(i);
        int rc;
        if (v.isNull()) {
            rc = sqlite3_bind_null(stmt, i + 1);
        } else {
            switch (v.typeId()) {
            case QMetaType::Int:
            case QMetaType::LongLong:
            case QMetaType::UInt:
            case QMetaType::Bool:
                rc = sqlite3_bind_int64(stmt, i + 1, v.toLongLong());
                break;
            case QMetaType::Double:
                rc = sqlite3_bind_double(stmt, i + 1, v.toDouble());
                break;
            default: {
                const QString s = v.toString();
                rc = sqlite3_bind_text16(stmt, i + 1, s.utf16(), int(s.size() * 2), SQLITE_TRANSIENT);
            }
            }
        }
        if (rc != SQLITE_OK)
            Raise(rc, sql);
    }
}

namespace {
// Resets a cached statement whatever way the caller leaves.
struct TStatementReset {
    sqlite3_stmt* stmt;
    ~TStatementReset()
    {
        sqlite3_reset(stmt);
        sqlite3_clear_bindings(stmt);
    }
};
} // namespace

sqlite3_stmt* TSQLiteDatabase::PrepareBound(const QString& sql, const TSqlParams& params)
{
    sqlite3_stmt* stmt = Prepare(sql);
    try {
        Bind(stmt, sql, params);
    } catch (...) {
        sqlite3_clear_bindings(stmt);
        throw;
    }
    return stmt;
}

TSQLiteTable TSQLiteDatabase::GetTable(const QString& sql, const TSqlParams& params)
{
    sqlite3_stmt* stmt = PrepareBound(sql, params);
    TStatementReset reset{stmt};

    const int cols = sqlite3_column_count(stmt);
    QStringList columns;
    columns.reserve(cols);
    for (int c = 0; c < cols; ++c)
        columns << QString::fromUtf8(sqlite3_column_name(stmt, c));

    QStringList cells;
    int rc;
    while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
        for (int c = 0; c < cols; ++c)
            cells.append(ColumnText(stmt, c));
    }
    if (rc != SQLITE_DONE)
        RaiseStep(rc, sql);
    return TSQLiteTable(std::move(columns), std::move(cells));
}

void TSQLiteDatabase::ForEachRow(const QString& sql, const TSqlParams& params,
                                 const std::function<void(const TSQLiteRow&)>& OnRow)
{
    sqlite3_stmt* stmt = PrepareBound(sql, params);
    TStatementReset reset{stmt};
    const TSQLiteRow row(stmt);
    int rc;
    while ((rc = sqlite3_step(stmt)) == SQLITE_ROW)
        OnRow(row);
    if (rc != SQLITE_DONE)
        RaiseStep(rc, sql);
}

int TSQLiteDatabase::ExecSQL(const QString& sql, const TSqlParams& params)
{
    sqlite3_stmt* stmt = PrepareBound(sql, params);
    TStatementReset reset{stmt};
    int rc;
    while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
    }
    if (rc != SQLITE_DONE)
        RaiseStep(rc, sql);
    return sqlite3_changes(FDb);
}

qint64 TSQLiteDatabase::LastInsertRowId() const { return sqlite3_last_insert_rowid(FDb); }

bool TSQLiteDatabase::FileHasMoved() const
{
    int moved = 0;
    if (sqlite3_file_control(FDb, "main", SQLITE_FCNTL_HAS_MOVED, &moved) != SQLITE_OK)
        return true; // cannot tell: take it as moved, a fresh open costs only time
    return moved != 0;
}

void TSQLiteDatabase::BeginTransaction()
{
    const int rc = sqlite3_exec(FDb, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK)
        Raise(rc, QStringLiteral("BEGIN IMMEDIATE"));
    FTransaction = true;
    FLostReason.clear();
}

bool TSQLiteDatabase::InTransaction() const { return FTransaction && !sqlite3_get_autocommit(FDb); }

void TSQLiteDatabase::Commit()
{
    if (!FTransaction)
        return;
    FTransaction = false;
    // The engine rolls a transaction back by itself on some errors (a full
    // disk, say); committing then would report a success that did not happen.
    if (sqlite3_get_autocommit(FDb)) {
        FFileTrouble = true;
        throw ESQLiteException(QStringLiteral("The changes could not be saved: the database rolled them back (%1)")
                                   .arg(FLostReason.isEmpty() ? QString::fromUtf8(sqlite3_errmsg(FDb)) : FLostReason),
                               sqlite3_extended_errcode(FDb));
    }
    const int rc = sqlite3_exec(FDb, "COMMIT", nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK) {
        if (EndsTransaction(rc))
            FFileTrouble = true;
        const QString msg = ErrorText(FDb, rc, QStringLiteral("COMMIT"));
        sqlite3_exec(FDb, "ROLLBACK", nullptr, nullptr, nullptr);
        throw ESQLiteException(msg, rc);
    }
}

void TSQLiteDatabase::SetWorkHandler(std::function<void()> OnWork)
{
    FOnWork = std::move(OnWork);
    if (!FOnWork) {
        sqlite3_progress_handler(FDb, 0, nullptr, nullptr);
        return;
    }
    sqlite3_progress_handler(
        FDb, 20000,
        [](void* self) {
            static_cast<TSQLiteDatabase*>(self)->FOnWork();
            return 0; // never interrupts the statement
        },
        this);
}

void TSQLiteDatabase::Rollback()
{
    if (!FTransaction)
        return;
    FTransaction = false;
    if (!sqlite3_get_autocommit(FDb))
        sqlite3_exec(FDb, "ROLLBACK", nullptr, nullptr, nullptr);
}

namespace {

// Puts the program's tables, view and indexes into an open, keyed file in
// one transaction. BEGIN IMMEDIATE makes a second program wait here; the
// file is looked at only inside the transaction, once the other is done.
enum class TFill {
    Filled,     // the tables are in
    NotEmpty,   // it already holds something: nothing written
    Unreadable, // it does not read with the key: nothing written
    Failed,     // the writing failed (Error says why): nothing written
};

TFill FillEmptyDatabase(sqlite3* db, QString& error)
{
    auto fail = [&] {
        error = QString::fromUtf8(sqlite3_errmsg(db));
        sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
        return TFill::Failed;
    };
    // Taking the write lock already reads the file's head.
    const int begun = sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
    if ((begun & 0xFF) == SQLITE_NOTADB)
        return TFill::Unreadable;
    if (begun != SQLITE_OK)
        return fail();
    sqlite3_stmt* count = nullptr;
    qint64 objects = -1;
    if (sqlite3_prepare_v2(db, "SELECT count(*) FROM sqlite_master", -1, &count, nullptr) == SQLITE_OK
        && sqlite3_step(count) == SQLITE_ROW)
        objects = sqlite3_column_int64(count, 0);
    sqlite3_finalize(count);
    if (objects != 0) {
        sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
        return objects < 0 ? TFill::Unreadable : TFill::NotEmpty;
    }
    for (const char* ddl : kSchema)
        if (sqlite3_exec(db, ddl, nullptr, nullptr, nullptr) != SQLITE_OK)
            return fail();
    for (const char* ddl : kIndexes)
        if (sqlite3_exec(db, ddl, nullptr, nullptr, nullptr) != SQLITE_OK)
            return fail();
    if (sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr) != SQLITE_OK)
        return fail();
    return TFill::Filled;
}

} // namespace

void TSQLiteDatabase::CreateDatabase(const QString& path, const QByteArray& key)
{
    // Built under a name of its own and put in place only when whole, so a
    // crash never leaves a half-made database behind; the name is this
    // program's alone, so a second program making the file at the same
    // moment cannot take it away or rename it half made.
    const QString temp = QStringLiteral("%1.new-%2-%3")
                             .arg(path)
                             .arg(QCoreApplication::applicationPid())
                             .arg(QRandomGenerator::system()->generate(), 8, 16, QLatin1Char('0'));
    sqlite3* db = nullptr;
    int rc = sqlite3_open_v2(temp.toUtf8().constData(), &db,
                             SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    auto fail = [&](const QString& what) {
        const QString msg = QStringLiteral("Failed to create database \"%1\" : %2")
                                .arg(path, db && what.isEmpty() ? QString::fromUtf8(sqlite3_errmsg(db)) : what);
        sqlite3_close(db);
        QFile::remove(temp);
        QFile::remove(temp + QStringLiteral("-journal"));
        throw ESQLiteException(msg);
    };
    if (rc != SQLITE_OK)
        fail(QString::fromUtf8(sqlite3_errstr(rc)));
    if (!ApplyKey(db, key))
        fail(QString());
    QString error;
    if (FillEmptyDatabase(db, error) != TFill::Filled)
        fail(error.isEmpty() ? QStringLiteral("the new file does not read with the key") : error);
    sqlite3_close(db);
    db = nullptr;
    // The rename never replaces a file: when another program put its own
    // database in place meanwhile, that one is used and this one dropped.
    if (!RenameNoReplace(temp, path)) {
        QFile::remove(temp);
        if (!QFileInfo::exists(path))
            throw ESQLiteException(QStringLiteral("Failed to create database \"%1\"").arg(path));
    }
}

bool TSQLiteDatabase::CompleteEmptyDatabase(const QString& path, const QByteArray& key)
{
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(path.toUtf8().constData(), &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
        sqlite3_close(db);
        return false;
    }
    struct TClose {
        sqlite3* db;
        ~TClose() { sqlite3_close(db); }
    } close{db};
    // A second program completing the same file waits for the first, then
    // finds it complete. Nothing is read before the transaction: a file
    // first read while empty would keep a key that no longer fits it.
    sqlite3_busy_timeout(db, 10000);
    if (sqlite3_key(db, key.constData(), int(key.size())) != SQLITE_OK)
        return false;
    QString error;
    switch (FillEmptyDatabase(db, error)) {
    case TFill::Filled:
        return true;
    case TFill::NotEmpty:
    case TFill::Unreadable:
        // It holds something, or does not read with the key (another key,
        // no database at all): it may hold anything and is left as it is.
        return false;
    case TFill::Failed:
        break;
    }
    throw ESQLiteException(QStringLiteral("Failed to create database \"%1\" : %2").arg(path, error));
}
