#pragma once
// The keyed database file: one connection, its statements and the in-memory
// result table of a query. Values always travel as bound parameters.

#include <QHash>
#include <QString>
#include <QStringList>
#include <QVariant>

struct sqlite3;
struct sqlite3_stmt;

using TSqlParams = QVariantList;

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

class TSQLiteDatabase {
public:
    // Opens an existing file and applies the key; raises ESQLiteException when
    // the file cannot be opened or the key does not fit.
    TSQLiteDatabase(const QString& path, const QByteArray& key);
    ~TSQLiteDatabase();
    TSQLiteDatabase(const TSQLiteDatabase&) = delete;
    TSQLiteDatabase& operator=(const TSQLiteDatabase&) = delete;

    TSQLiteTable GetTable(const QString& sql, const TSqlParams& params = {});
    // Runs one statement to completion; raises on an error.
    void ExecSQL(const QString& sql, const TSqlParams& params = {});
    qint64 LastInsertRowId() const;
    const QString& Path() const { return FPath; }

    void BeginTransaction();
    void Commit();
    void Rollback();
    // True while a transaction begun here is still open in the engine.
    bool InTransaction() const;

    // Creates a new keyed file holding the program's tables and view.
    static void CreateDatabase(const QString& path, const QByteArray& key);

private:
    sqlite3_stmt* Prepare(const QString& sql);
    void Bind(sqlite3_stmt* stmt, const QString& sql, const TSqlParams& params);
    [[noreturn]] void Raise(int code, const QString& sql) const;
    // Raises for a failed step; an error after which the file cannot be
    // written ends the open transaction first.
    [[noreturn]] void RaiseStep(int code, const QString& sql);
    void EnsureIndexes();

    sqlite3* FDb = nullptr;
    QString FPath;
    QHash<QString, sqlite3_stmt*> FStatements;
    bool FTransaction = false;
    // Why the engine's transaction ended before its commit, for the commit's message.
    QString FLostReason;
};
