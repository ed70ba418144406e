#pragma once
// The keyed database file: one connection, its statements and the in-memory
// result table of a query. Values always travel as bound parameters.

#include <QHash>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <functional>

struct sqlite3;
struct sqlite3_stmt;

using TSqlParams = QVariantList;

// True for the engine's result codes that mean another connection holds a
// lock on the file (and still did when the busy timeout ran out).
bool IsLockedByAnother(int Code);

// What an engine result code says about the file, for the operator.
enum class TFileFailure {
    None,       // nothing about the file (a statement error, say)
    Locked,     // another program holds a lock on it
    ReadOnly,   // it, or its folder, cannot be written
    CannotOpen, // it, or its journal beside it, cannot be opened or made
    Full,       // the disk is full
    Damaged,    // it is damaged, or no database with this key
    DiskError,  // reading or writing it failed
};
TFileFailure FileFailureOf(int Code);

// What a query returns: every row read into memory, usable after the
// connection has closed. A cursor starts on the first row.
class TSQLiteTable {
public:
    TSQLiteTable() = default;
    TSQLiteTable(QStringList columns, QStringList cells);

    int RowCount() const { return FColumns.isEmpty() ? 0 : int(FCells.size() / FColumns.size()); }
    int ColumnCount() const { return int(FColumns.size()); }
    const QStringList& Columns() const { return FColumns; }

    // The end flag: true once the cursor has passed the last row.
    bool Eof() const { return FRow >= RowCount(); }
    void Next() { ++FRow; }
    int CurrentRow() const { return FRow; }

    // Column of the current row by name (letter case ignored), as text:
    // integers in decimal, NULL as empty text. An unknown name raises.
    QString GetFieldValByName(const QString& name) const;
    // The first column of the current row as an integer; NULL gives 0.
    qint64 FieldAsInteger(int column) const;

    int FieldIndex(const QString& name) const;
    const QString& Cell(int row, int column) const { return FCells.at(qsizetype(row) * FColumns.size() + column); }

private:
    QStringList FColumns;
    QStringList FCells;
    int FRow = 0;
};

// True when an engine reporting this cipher version (PRAGMA cipher_version,
// "3.4.1" or "4.5.5 community", say) writes another file format by default
// than the 3.x one every data folder is kept in: 4.x and later, which are
// then told to keep to the 3.x format.
bool CipherNeedsCompatibility(const QString& CipherVersion);

// One row of a query while it is being read (TSQLiteDatabase::ForEachRow).
class TSQLiteRow {
public:
    explicit TSQLiteRow(sqlite3_stmt* Stmt) : FStmt(Stmt) {}
    qint64 AsInt64(int Column) const;
    // As the result table reads a cell: integers in decimal, NULL as empty text.
    QString AsText(int Column) const;

private:
    sqlite3_stmt* FStmt;
};

class TSQLiteDatabase {
public:
    // How long a statement waits for another connection's lock on the file
    // (another copy of the program reading a list, say) before it fails.
    static constexpr int kBusyTimeoutMs = 5000;

    // Opens an existing file and applies the key; raises ESQLiteException when
    // the file cannot be opened or the key does not fit.
    TSQLiteDatabase(const QString& path, const QByteArray& key);
    ~TSQLiteDatabase();
    TSQLiteDatabase(const TSQLiteDatabase&) = delete;
    TSQLiteDatabase& operator=(const TSQLiteDatabase&) = delete;

    TSQLiteTable GetTable(const QString& sql, const TSqlParams& params = {});
    // Runs a query and hands each row to OnRow as it is read, with no result
    // table in between (OnRow must not run the same statement text again
    // before it returns). Raises on an error.
    void ForEachRow(const QString& sql, const TSqlParams& params, const std::function<void(const TSQLiteRow&)>& OnRow);
    // Runs one statement to completion and returns the number of rows it
    // changed; raises on an error.
    int ExecSQL(const QString& sql, const TSqlParams& params = {});
    qint64 LastInsertRowId() const;
    const QString& Path() const { return FPath; }
    // True when the file this connection opened has since been removed,
    // renamed or replaced: what it reads and writes is no longer Path().
    bool FileHasMoved() const;
    // True once a statement failed in a way that may come from the file
    // itself (damaged, unreadable, read-only, full, gone): a connection
    // kept for later commands is not kept after it.
    bool FileTroubleSeen() const { return FFileTrouble; }

    void BeginTransaction();
    void Commit();
    void Rollback();
    // True while a transaction begun here is still open in the engine.
    bool InTransaction() const;
    // OnWork runs now and then while a statement works (every few thousand
    // of the engine's steps), so a window can show that a long statement is
    // still going; an empty function ends it. OnWork must not raise nor use
    // this connection.
    void SetWorkHandler(std::function<void()> OnWork);

    // Creates a new keyed file holding the program's tables and view. When
    // another program created the file meanwhile, that file stays as it is.
    static void CreateDatabase(const QString& path, const QByteArray& key);
    // Puts the tables and view into an existing file that reads with the key
    // and holds nothing at all (no table, no view, no index): what a crash
    // while the file was first made can leave. True when it did; a file that
    // holds anything, or does not read with the key, is left untouched.
    static bool CompleteEmptyDatabase(const QString& path, const QByteArray& key);

private:
    sqlite3_stmt* Prepare(const QString& sql);
    void Bind(sqlite3_stmt* stmt, const QString& sql, const TSqlParams& params);
    [[noreturn]] void Raise(int code, const QString& sql) const;
    // The prepared statement of sql, its parameters bound.
    sqlite3_stmt* PrepareBound(const QString& sql, const TSqlParams& params);
    // Raises for a failed step; an error after which the file cannot be
    // written ends the open transaction first.
    [[noreturn]] void RaiseStep(int code, const QString& sql);
    void EnsureIndexes();
    void EnsureOwnTables();
    bool HoldsParticipants() const;

    sqlite3* FDb = nullptr;
    QString FPath;
    QHash<QString, sqlite3_stmt*> FStatements;
    bool FTransaction = false;
    // Why the engine's transaction ended before its commit, for the commit's message.
    QString FLostReason;
    mutable bool FFileTrouble = false;
    std::function<void()> FOnWork;
};
