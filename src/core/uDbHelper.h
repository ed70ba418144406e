#pragma once
// Paths of the program, the settings file helpers and the database helpers.
// Every data path is the program folder followed by a fixed relative path;
// the current working directory plays no part.

#include "uSQLite.h"

#include <QString>
#include <QTime>
#include <exception>
#include <memory>
#include <utility>

// Relative paths, written as the program has always named them; GetExePath
// turns the separators into the platform's.
inline const QString kDbFile = QStringLiteral("Data\\Data.dll");
inline const QString kConfigFile = QStringLiteral("Data\\Config.ini");
inline const QString kPrizePicFolder = QStringLiteral("Data\\奖品图片\\");
inline const QString kBackgroundPicFolder = QStringLiteral("Data\\背景图片\\");
inline const QString kSoundFolder = QStringLiteral("Data\\抽奖音乐");
inline const QString kMainSection = QStringLiteral("Main");

// ------------------------------------------------------------------ paths

// The folder of the executable with a trailing separator.
QString ProgramFolder();
// Points the program at another folder (tests, benchmarks); empty restores
// the executable's folder.
void SetProgramFolder(const QString& folder);
// The data folder in use, with a trailing separator: the folder "Data"
// beside the program unless SetDataFolder chose another.
QString DataFolder();
// Uses Folder as the data folder (the command line's --data, a per-user
// folder); empty goes back to "Data" beside the program.
void SetDataFolder(const QString& Folder);
// The program folder followed by Name; a Name inside "Data\\" is taken
// inside the data folder in use.
QString GetExePath(const QString& Name);
// Joins a folder and a file name that must name a file inside that folder:
// a name holding a path separator or "..", or an empty name, gives "".
QString FileInFolder(const QString& folder, const QString& name);

// Creates the data folder, its sub-folders and, when missing, the database
// with its tables and view; a database file that holds nothing at all (left
// by a crash while it was first made) gets them too. Raises ESQLiteException
// when the database cannot be created; a folder that cannot be made is left
// to the operations that need it.
void EnsureDataFolder();

// ------------------------------------------------------------------ settings file

QString ReadIniString(const QString& Section, const QString& Key, const QString& Default,
                      const QString& FileName = kConfigFile);
qint32 ReadIniInteger(const QString& Section, const QString& Key, qint32 Default,
                      const QString& FileName = kConfigFile);
bool ReadIniBool(const QString& Section, const QString& Key, bool Default,
                 const QString& FileName = kConfigFile);
bool WriteIniString(const QString& Section, const QString& Key, const QString& Value,
                    const QString& FileName = kConfigFile);
bool WriteIniBool(const QString& Section, const QString& Key, bool Value,
                  const QString& FileName = kConfigFile);
// Writes several keys with one rewrite of the file, in the order given.
bool WriteIniStrings(const QString& Section, const QList<std::pair<QString, QString>>& Values,
                     const QString& FileName = kConfigFile);
// The path a settings helper uses for FileName.
QString IniPath(const QString& FileName);
// What a window shows when the program's settings file could not be written:
// "在 14:05:09 保存失败：无法写入设置文件 " and the file.
QString SettingsWriteFailedText(const QTime& Time);

// ------------------------------------------------------------------ database

// The database key: the environment variable CHENCHUAN_DB_KEY when set,
// otherwise the program's built-in default. Never logged, shown or stored.
QByteArray DatabaseKey();

// The program's connection to its database. Opening the keyed file costs tens
// of milliseconds (the key derivation), so the first command opens it and it
// stays open for the program's life; a command only checks that it may still
// use it: the same file at the same path (not removed, renamed or replaced
// since), the same key, and as writable as when it was opened. Otherwise, and
// after an error that may mean the file itself is in trouble, the next command
// opens the file afresh.
//
// While a TDbCommand is alive, every helper below that names the same file
// runs on its connection. With Transaction, the statements form one
// transaction that Commit() ends; one left open is rolled back. A command
// inside another on the same file shares its connection, and its transaction
// when there is one; otherwise it begins one of its own there.
class TDbCommand {
public:
    enum TMode { Plain, Transaction };
    explicit TDbCommand(const QString& DbFile = kDbFile, TMode Mode = Plain);
    ~TDbCommand();
    TDbCommand(const TDbCommand&) = delete;
    TDbCommand& operator=(const TDbCommand&) = delete;

    // The connection, opened on first use; raises when it cannot be opened.
    TSQLiteDatabase& Db();
    // Ends the transaction; raises when the changes could not be saved.
    void Commit();
    // True when the transaction, once begun, was rolled back before its
    // commit: by the engine itself (full disk), or after an error that
    // leaves the file unwritable.
    bool TransactionLost() const;

    // The innermost open command on the same file, or nullptr.
    static TDbCommand* Active(const QString& fullPath);

private:
    QString FPath;
    TMode FMode;
    TDbCommand* FParent;
    TDbCommand* FOuter = nullptr; // an enclosing command on the same file
    bool FOwnsTransaction = false; // began the transaction on the outer connection
    bool FBegun = false;           // began the transaction on its own connection
    std::unique_ptr<TSQLiteDatabase> FDb;
};

// Closes the connection kept between commands (the next command opens the
// file again). Changing the program or data folder does it too.
void CloseKeptConnection();
// True while a connection is kept for the next command.
bool HasKeptConnection();

// What a database failure means, in the operator's words: a phrase that
// fits into a sentence and names the file or folder ("数据文件夹 … 不能写入
// （只读）"), or "" when the engine's result code names no cause the
// operator can act on.
QString DatabaseFailureCause(int Code);

// What a command that never raises reports to its caller: whether it ran,
// and when it did not, the error for the calling window to show.
class [[nodiscard]] TSqlResult {
public:
    TSqlResult() = default;
    static TSqlResult Failed(const QString& Error, int Code = 0);
    static TSqlResult Failed(const std::exception& Error);
    explicit operator bool() const { return FOk; }
    // The engine's error text; empty when there is nothing new to say (the
    // failure that ended the command's transaction has been reported).
    const QString& Error() const { return FError; }
    // The engine's result code, 0 when the failure was not the engine's.
    int Code() const { return FCode; }
    // The failure in the operator's words (see DatabaseFailureCause).
    QString Cause() const { return DatabaseFailureCause(FCode); }

private:
    bool FOk = true;
    QString FError;
    int FCode = 0;
};

// Runs a query and returns its result table. Raises on an error.
TSQLiteTable OpenTable(const QString& Sql, const QString& DbFile = kDbFile, const TSqlParams& Params = {});
// Runs one statement. Never raises and shows nothing: a failure comes back
// with the engine's error for the caller to show. Inside a command whose
// transaction the engine has given up (TransactionLost), it runs nothing and
// fails with nothing new to say.
TSqlResult ExecSql(const QString& Sql, const QString& DbFile = kDbFile, const TSqlParams& Params = {});
// True when Table holds a row whose Field equals Value (with IgnoreCase the
// ASCII letters A-Z are folded on both sides). Raises on an error.
bool RecordExists(const QString& Table, const QString& Field, const QString& Value, bool IgnoreCase);
// The largest value of Field in Table; 0 for an empty table. Raises on an error.
qint32 GetMaxValue(const QString& Table, const QString& Field, const QString& DbFile = kDbFile);
// Swap the row's sort value with the neighbour one above / below, both
// statements or neither. Nothing to swap is a success. Raises when the sort
// value is no integer.
TSqlResult MoveUpRecord(const QString& Table, const QString& SortField, const QString& Id, const QString& SortValue);
TSqlResult MoveDownRecord(const QString& Table, const QString& SortField, const QString& Id,
                          const QString& SortValue);

// Joins statement lines: each line followed by CR LF.
QString SqlLines(std::initializer_list<QString> lines);
// An id taken from a table cell, as a parameter: an integer when the text is
// one, otherwise the text itself (which matches no row).
QVariant IdParam(const QString& Id);
