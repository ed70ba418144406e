// The keyed database layer on a real database file in a temporary folder.

#include "TestSupport.h"
#include "uDataAccess.h"
#include "uDbHelper.h"
#include "uErrors.h"
#include "uFileUtil.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>
#include <optional>

// Defining this before the header makes it declare sqlite3_key, which the hand-made files below
// need so they are keyed the way the program keys its own.
#define SQLITE_HAS_CODEC 1
#include <sqlite3.h>

// Each test slot runs against a fresh temporary program folder made in init and dropped in
// cleanup. Tests call the layer's free functions (AddName, ExecSql, OpenTable and so on) directly,
// so whatever connection or command is current decides where they run.
class TestDatabase : public QObject {
    Q_OBJECT

    TTempProgramFolder* FFolder = nullptr;
    // Collects what the code under test would show to the operator. Tests compare its Messages,
    // and sometimes its Errors, with an empty list to prove that a failure was handed back to the
    // caller and not shown.
    TTestSinks* FSinks = nullptr;

    // Title and Sort are bound as parameters, so any text goes in unquoted. Both counts are fixed
    // at one, because only the order matters to the tests that use this.
    static void AddPrize(const QString& title, int sort)
    {
        ExecOrFail(QStringLiteral("insert into tb_Prize(Title, AllNum, PerNum, Sort) values(?, 1, 1, ?)"),
                   {title, sort});
    }
    // Gives "title:sort" per prize, ordered by Sort and then id, so one comparison checks both the
    // order and the stored values. For example, after 三 moves up from 3, the result is {"一:1",
    // "三:2", "二:3"}.
    static QStringList TitlesBySort()
    {
        return QueryColumn(QStringLiteral("select Title || ':' || Sort from tb_Prize order by Sort, id"));
    }
    // Returns the id as text, the form the move functions take. QStringList::value(0) gives an
    // empty string when no prize has that title.
    static QString IdOf(const QString& title)
    {
        return QueryColumn(QStringLiteral("select id from tb_Prize where Title = ?"), {title}).value(0);
    }

private Q_SLOTS:
    // The sinks are made before the folder, so they are already in place while the program folder
    // and its database are being set up.
    void init()
    {
        FSinks = new TTestSinks;
        FFolder = new TTempProgramFolder;
    }
    // Teardown runs in the reverse order of init: the folder goes first, then the sinks that
    // watched it.
    void cleanup()
    {
        delete FFolder;
        delete FSinks;
    }

    // Nothing is done here before the checks: the folder made in init must already hold the three
    // subfolders and a database file.
    void startUpCreatesTheDataFolderAndAKeyedDatabase()
    {
        for (const QString& sub : {QStringLiteral("Data/奖品图片"), QStringLiteral("Data/背景图片"),
                                   QStringLiteral("Data/抽奖音乐")})
            QVERIFY2(QDir(FFolder->Path() + sub).exists(), qPrintable(sub));
        // The file is read as raw bytes, apart from the database layer, to see what a reader
        // without the key would see.
        QFile db(GetExePath(kDbFile));
        QVERIFY(db.open(QIODevice::ReadOnly));
        // Encrypted: no plain SQLite header, and no plain table name inside.
        const QByteArray bytes = db.readAll();
        // A plain SQLite file starts with this header. A keyed one is encrypted from its first
        // page, so neither the header nor a table name shows up in the bytes.
        QVERIFY(!bytes.startsWith("SQLite format 3"));
        QVERIFY(!bytes.contains("tb_Prize"));
        // No file with the ".new" suffix may be left beside the database once start-up is done.
        QVERIFY(!QFile::exists(GetExePath(kDbFile) + QStringLiteral(".new")));

        QCOMPARE(OpenTable(QStringLiteral("select count(*) from tb_Name")).FieldAsInteger(0), 0);
        QCOMPARE(OpenTable(QStringLiteral("select count(*) from vb_Prize_HadNum")).FieldAsInteger(0), 0);
        // A second start keeps the file as it is.
        ExecOrFail(QStringLiteral("insert into tb_Name(Title) values('甲')"));
        // Running start-up again over a file that already exists must keep the row just inserted,
        // so a second start does not rebuild the database.
        EnsureDataFolder();
        QCOMPARE(QueryColumn(QStringLiteral("select Title from tb_Name")), QStringList{QStringLiteral("甲")});
    }

    // The folder is made again while an override key is in force, so its database is keyed with
    // that other key. A second, empty override then brings back the default.
    void theKeyComesFromTheEnvironmentWhenSet()
    {
        // The folder from init must go first. Otherwise its database would already exist under the
        // default key and would not be made again under the override.
        delete FFolder;
        TDatabaseKeyOverride anotherKey("another key");
        FFolder = new TTempProgramFolder;
        QCOMPARE(OpenTable(QStringLiteral("select count(*) from tb_Prize")).FieldAsInteger(0), 0);

        // An empty override means "not set", so DatabaseKey falls back to the built-in default, as
        // the next comparison checks.
        TDatabaseKeyOverride noKeySet{QByteArray()};
        QCOMPARE(DatabaseKey(), QByteArray("mub&tek"));
        // The file made with the other key does not open with the default one.
        QVERIFY_THROWS_EXCEPTION(ESQLiteException, OpenTable(QStringLiteral("select * from tb_Prize")));
        // ExecSql does not throw here. It returns a result that tests false and carries the
        // engine's text in Error.
        const TSqlResult deleted = ExecSql(QStringLiteral("delete from tb_Prize"));
        QVERIFY(!deleted);
        QVERIFY(deleted.Error().contains(QStringLiteral("not a database")));
        // The key must never appear in the error text that a caller might show or log.
        QVERIFY(!deleted.Error().contains(QStringLiteral("mub&tek")));
        // Cause is the explanation for the operator. It names the file with native separators, so
        // a Windows user sees backslashes.
        QCOMPARE(deleted.Cause(), QStringLiteral("数据文件 %1 已损坏，或不是用本程序的密钥建立的")
                                      .arg(QDir::toNativeSeparators(GetExePath(kDbFile))));
        // The layer itself shows nothing. The sinks stay empty even though both calls failed.
        QCOMPARE(FSinks->Messages, QStringList()); // the caller shows it
    }

    // Opening a database that is gone throws, and no empty file is created in its place, as the
    // check after the throw shows.
    void aMissingDatabaseIsAnErrorNotANewFile()
    {
        QVERIFY(QFile::remove(GetExePath(kDbFile)));
        QVERIFY_THROWS_EXCEPTION(ESQLiteException, OpenTable(QStringLiteral("select 1")));
        QVERIFY(!QFile::exists(GetExePath(kDbFile)));
    }

    // TSQLiteTable holds the whole result and moves a cursor over it with Next and Eof.
    void resultTableReadsEveryRow()
    {
        // The second row stores a null PrizeID, so reading a NULL cell is covered too.
        ExecOrFail(QStringLiteral("insert into tb_Name(Title, PrizeID) values('甲', 3), ('乙', null)"));
        TSQLiteTable t = OpenTable(QStringLiteral("select id, Title, PrizeID from tb_Name order by id"));
        QCOMPARE(t.RowCount(), 2);
        QVERIFY(!t.Eof());
        // Column names are matched without regard to case: "title" and "PRIZEID" find Title and
        // PrizeID. Values come back as text, so 3 reads as "3".
        QCOMPARE(t.GetFieldValByName(QStringLiteral("title")), QStringLiteral("甲"));
        QCOMPARE(t.GetFieldValByName(QStringLiteral("PRIZEID")), QStringLiteral("3"));
        QCOMPARE(t.FieldAsInteger(0), 1);
        t.Next();
        // A NULL cell reads as an empty string, while a column name that is not in the result
        // throws.
        QCOMPARE(t.GetFieldValByName(QStringLiteral("PrizeID")), QString());
        QVERIFY_THROWS_EXCEPTION(ESQLiteException, t.GetFieldValByName(QStringLiteral("nope")));
        t.Next();
        // Two rows and two calls to Next leave the cursor past the end. A query with no rows is at
        // Eof from the start and has RowCount 0.
        QVERIFY(t.Eof());

        TSQLiteTable empty = OpenTable(QStringLiteral("select * from tb_Prize"));
        QVERIFY(empty.Eof());
        QCOMPARE(empty.RowCount(), 0);
    }

    // A failing statement shows nothing itself: it hands the engine's error
    // to the caller, which shows it, and changes nothing.
    void failingStatementReportsToItsCallerAndChangesNothing()
    {
        // This row goes in first, so the final query shows that the failing update left the table
        // as it was.
        ExecOrFail(QStringLiteral("insert into tb_Name(Title) values('甲')"));
        const TSqlResult failed = ExecSql(QStringLiteral("update tb_Nothing set x = 1"));
        QVERIFY(!failed);
        // The engine's own message, here "no such table", is kept inside the layer's prefix.
        QVERIFY(failed.Error().startsWith(QStringLiteral("Error executing SQL statement")));
        QVERIFY(failed.Error().contains(QStringLiteral("no such table: tb_Nothing")));
        // Cause stays empty for errors that are not about the file itself.
        QCOMPARE(failed.Cause(), QString()); // nothing the operator could do about it
        QCOMPARE(FSinks->Messages + FSinks->Errors, QStringList());
        // The same failure through OpenTable throws, where ExecSql returned a result.
        QVERIFY_THROWS_EXCEPTION(ESQLiteException, OpenTable(QStringLiteral("select * from tb_Nothing")));
        QCOMPARE(QueryColumn(QStringLiteral("select Title from tb_Name")), QStringList{QStringLiteral("甲")});
    }

    // Against three rows: no title matches "无", giving 0 changes; two titles differ from 甲, giving
    // 2; the delete removes 甲, giving 1.
    void aStatementTellsHowManyRowsItChanged()
    {
        ExecOrFail(QStringLiteral("insert into tb_Name(Title) values('甲'), ('乙'), ('丙')"));
        // A plain command exposes its connection through Db(), whose ExecSQL returns the change
        // count.
        TDbCommand command;
        TSQLiteDatabase& db = command.Db();
        QCOMPARE(db.ExecSQL(QStringLiteral("update tb_Name set PrizeID = 1 where Title = ?"), {QStringLiteral("无")}), 0);
        QCOMPARE(db.ExecSQL(QStringLiteral("update tb_Name set PrizeID = 1 where Title <> ?"), {QStringLiteral("甲")}), 2);
        QCOMPARE(db.ExecSQL(QStringLiteral("delete from tb_Name where Title = ?"), {QStringLiteral("甲")}), 1);
        // For every other caller a statement that matches no row is still a success.
        QVERIFY(ExecSql(QStringLiteral("delete from tb_Name where Title = ?"), kDbFile, {QStringLiteral("甲")}));
        // A statement that matches no row is not an error, so nothing reaches the sinks.
        QVERIFY(FSinks->Messages.isEmpty());
    }

    // ForEachRow hands rows to a callback one at a time. They must match, cell for cell, what
    // TSQLiteTable.Cell gives for the same query.
    void rowsReadOneByOneAsTheTableReadsThem()
    {
        // Row 9 has a null title, and row 12 a text made from raw bytes. Both readers must turn
        // each of these into the same QString.
        ExecOrFail(QStringLiteral("insert into tb_Name(id, Title, PrizeID) values(7, '甲', 3), (9, null, null),"
                                  " (12, cast(x'41FF' as text), 1)"));
        const QString sql = QStringLiteral("select id, Title, PrizeID from tb_Name order by id");
        // The table is read first, so both passes see the same three rows.
        const TSQLiteTable table = OpenTable(sql);
        TDbCommand command;
        QList<qint64> ids;
        QStringList cells;
        command.Db().ForEachRow(sql, {}, [&](const TSQLiteRow& row) {
            ids << row.AsInt64(0);
            cells << row.AsText(0) << row.AsText(1) << row.AsText(2);
        });
        // AsInt64 gives back the ids in query order: 7, 9 and 12.
        QCOMPARE(ids, (QList<qint64>{7, 9, 12}));
        QStringList fromTable;
        for (int r = 0; r < table.RowCount(); ++r)
            for (int c = 0; c < 3; ++c)
                fromTable << table.Cell(r, c);
        QCOMPARE(cells, fromTable);
        // Index 4 is the second row's Title (id, Title, PrizeID per row), which was stored as
        // NULL.
        QCOMPARE(cells.at(4), QString()); // NULL reads as empty text
        // A failing query throws out of ForEachRow, just as it does out of OpenTable.
        QVERIFY_THROWS_EXCEPTION(ESQLiteException,
                                 command.Db().ForEachRow(QStringLiteral("select * from tb_Nothing"), {}, [](const TSQLiteRow&) {}));
    }

    // A second connection holds the file exclusively while this one tries to open it.
    void aLockHeldPastTheWaitIsReportedAsSuch()
    {
        // Another connection writing: the statement waits, then fails with
        // a code that says the file is locked.
        TSQLiteDatabase other(GetExePath(kDbFile), DatabaseKey());
        // The exclusive lock is held until the COMMIT at the end of this test.
        other.ExecSQL(QStringLiteral("BEGIN EXCLUSIVE"));
        QElapsedTimer clock;
        clock.start();
        int code = 0;
        try {
            // Even the open fails, because opening reads the file, and that read is blocked by the
            // exclusive lock.
            TSQLiteDatabase mine(GetExePath(kDbFile), DatabaseKey());
            QFAIL("the open read the file while another connection held it exclusively");
        } catch (const ESQLiteException& e) {
            code = e.ErrorCode();
        }
        // The failure must come after nearly the whole busy timeout (500 ms of leeway), so the
        // open waited before it gave up rather than failing at once.
        QVERIFY2(clock.elapsed() >= TSQLiteDatabase::kBusyTimeoutMs - 500, qPrintable(QString::number(clock.elapsed())));
        // The code carried by the exception is recognised as a lock held by another connection,
        // while a plain SQLITE_ERROR is not.
        QVERIFY(IsLockedByAnother(code));
        QVERIFY(!IsLockedByAnother(SQLITE_ERROR));
        other.ExecSQL(QStringLiteral("COMMIT"));
    }

    // Each text would break a statement made by splicing text in. Storing and finding it exactly
    // shows that values are bound.
    void quotesAndHostileTextsAreStoredExactly_data()
    {
        QTest::addColumn<QString>("title");
        QTest::newRow("single quote") << QStringLiteral("O'Neil");
        QTest::newRow("quotes only") << QStringLiteral("''");
        QTest::newRow("sql text") << QStringLiteral("x'); delete from tb_Name; --");
        QTest::newRow("backslash percent") << QStringLiteral("C:\\a%b_");
        QTest::newRow("emoji") << QStringLiteral("抽奖🎉");
        QTest::newRow("tab inside") << QStringLiteral("张三\t财务部");
        QTest::newRow("right to left") << QStringLiteral("שלום");
        // A NUL in the middle must survive the round trip, so the stored text keeps both halves.
        QTest::newRow("nul inside") << QString(QStringLiteral("a") + QChar(0) + QStringLiteral("b"));
    }

    void quotesAndHostileTextsAreStoredExactly()
    {
        QFETCH(QString, title);
        // The 'keep' row is there so that a text run as SQL, such as the delete in "sql text",
        // would show up by removing it.
        ExecOrFail(QStringLiteral("insert into tb_Name(Title) values('keep')"));
        // The same text must then be found by NameExists and by RecordExists in exact mode
        // (false), and be listed second in id order.
        QVERIFY(AddName(title));
        QVERIFY(NameExists(title));
        QVERIFY(RecordExists(QStringLiteral("tb_Name"), QStringLiteral("Title"), title, false));
        QCOMPARE(QueryColumn(QStringLiteral("select Title from tb_Name order by id")),
                 (QStringList{QStringLiteral("keep"), title}));
    }

    // Ignoring case folds only the letters A to Z. Accented, full-width and Greek pairs count as
    // different names both ways.
    void letterCaseFoldsOnlyAtoZ_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("asked");
        QTest::addColumn<bool>("ignoringCase");
        QTest::addColumn<bool>("exact");
        QTest::newRow("ABC for abc") << "ABC" << "abc" << true << false;
        QTest::newRow("abc for ABC") << "abc" << "ABC" << true << false;
        QTest::newRow("same text") << "Zhang" << "Zhang" << true << true;
        QTest::newRow("accented letters") << "Émile" << "émile" << false << false;
        QTest::newRow("full-width letters") << "ＡＢ" << "ａｂ" << false << false;
        QTest::newRow("greek") << "Σ" << "σ" << false << false;
        QTest::newRow("other name") << "张三" << "张三丰" << false << false;
    }

    // RecordExists takes a fourth argument: true ignores case, false compares exactly.
    void letterCaseFoldsOnlyAtoZ()
    {
        QFETCH(QString, stored);
        QFETCH(QString, asked);
        QFETCH(bool, ignoringCase);
        QFETCH(bool, exact);
        // A single stored name per row, so each result depends only on how the two texts compare.
        QVERIFY(AddName(stored));
        QCOMPARE(RecordExists(QStringLiteral("tb_Name"), QStringLiteral("Title"), asked, true), ignoringCase);
        QCOMPARE(RecordExists(QStringLiteral("tb_Name"), QStringLiteral("Title"), asked, false), exact);
    }

    // A table name with a statement appended is refused with an exception. The count query after
    // it still works, so the appended drop never ran.
    void recordExistsRefusesStrangeNames()
    {
        QVERIFY_THROWS_EXCEPTION(ESQLiteException,
                                 RecordExists(QStringLiteral("tb_Name; drop table tb_Name"), QStringLiteral("Title"),
                                              QStringLiteral("x"), true));
        QCOMPARE(OpenTable(QStringLiteral("select count(*) from tb_Name")).FieldAsInteger(0), 0);
    }

    // With no rows the maximum is 0. Sorts 4 and 9 give 9.
    void maxValue()
    {
        QCOMPARE(GetMaxValue(QStringLiteral("tb_Prize"), QStringLiteral("Sort")), 0);
        AddPrize(QStringLiteral("a"), 4);
        AddPrize(QStringLiteral("b"), 9);
        QCOMPARE(GetMaxValue(QStringLiteral("tb_Prize"), QStringLiteral("Sort")), 9);
    }

    // A move takes the row's id and its current Sort value as text, and trades places with the row
    // holding the next value.
    void movesSwapWithTheNeighbour()
    {
        AddPrize(QStringLiteral("一"), 1);
        AddPrize(QStringLiteral("二"), 2);
        AddPrize(QStringLiteral("三"), 3);

        // 三 at 3 moves up: it takes 2, and 二 takes 3.
        QVERIFY(MoveUpRecord(QStringLiteral("tb_Prize"), QStringLiteral("Sort"), IdOf(QStringLiteral("三")), QStringLiteral("3")));
        QCOMPARE(TitlesBySort(), (QStringList{"一:1", "三:2", "二:3"}));

        // The top row does not move up; the bottom row does not move down.
        QVERIFY(MoveUpRecord(QStringLiteral("tb_Prize"), QStringLiteral("Sort"), IdOf(QStringLiteral("一")), QStringLiteral("1")));
        // 二 is now last at 3, so moving it down changes nothing but still succeeds, as moving the
        // first row up did.
        QVERIFY(MoveDownRecord(QStringLiteral("tb_Prize"), QStringLiteral("Sort"), IdOf(QStringLiteral("二")),
                               QStringLiteral("3")));
        QCOMPARE(TitlesBySort(), (QStringList{"一:1", "三:2", "二:3"}));

        // 一 at 1 moves down: it takes 2 from 三, which gets 1.
        QVERIFY(MoveDownRecord(QStringLiteral("tb_Prize"), QStringLiteral("Sort"), IdOf(QStringLiteral("一")),
                               QStringLiteral("1")));
        QCOMPARE(TitlesBySort(), (QStringList{"三:1", "一:2", "二:3"}));
        QVERIFY(FSinks->Messages.isEmpty());
    }

    // The values are 1, 3 and 5, so each move goes to a value no row holds.
    void movesCloseGaps()
    {
        AddPrize(QStringLiteral("一"), 1);
        AddPrize(QStringLiteral("三"), 3);
        AddPrize(QStringLiteral("五"), 5);
        // No row has 2: only this row moves, and the gap closes.
        QVERIFY(MoveUpRecord(QStringLiteral("tb_Prize"), QStringLiteral("Sort"), IdOf(QStringLiteral("三")), QStringLiteral("3")));
        QCOMPARE(TitlesBySort(), (QStringList{"一:1", "三:2", "五:5"}));
        QVERIFY(MoveDownRecord(QStringLiteral("tb_Prize"), QStringLiteral("Sort"), IdOf(QStringLiteral("三")),
                               QStringLiteral("2")));
        QCOMPARE(TitlesBySort(), (QStringList{"一:1", "三:3", "五:5"}));
        QVERIFY(FSinks->Messages.isEmpty());
    }

    // A Sort value that is not a decimal number throws EConvertError instead of returning a failed
    // result.
    void movesNeedADecimalSortValue()
    {
        AddPrize(QStringLiteral("一"), 1);
        QVERIFY_THROWS_EXCEPTION(EConvertError, (void)MoveUpRecord(QStringLiteral("tb_Prize"), QStringLiteral("Sort"),
                                                                   IdOf(QStringLiteral("一")), QStringLiteral("x")));
    }

    // While a Transaction command is alive, statements made through the free functions run on its
    // connection and inside its transaction.
    void aCommandUsesOneConnectionAndItsTransaction()
    {
        {
            TDbCommand command(kDbFile, TDbCommand::Transaction);
            QVERIFY(AddName(QStringLiteral("甲")));
            // The command sees its own uncommitted row through NameExists.
            QVERIFY(NameExists(QStringLiteral("甲"))); // sees its own uncommitted row
            QVERIFY(AddName(QStringLiteral("乙")));
            // No commit: the command's end rolls both back.
        }
        // Leaving the scope without Commit rolls back both names, giving a count of 0.
        QCOMPARE(OpenTable(QStringLiteral("select count(*) from tb_Name")).FieldAsInteger(0), 0);
        {
            TDbCommand command(kDbFile, TDbCommand::Transaction);
            QVERIFY(AddName(QStringLiteral("甲")));
            // A failing statement inside the transaction fails alone: TransactionLost stays false,
            // and 甲 and 乙 are both kept after the Commit.
            QVERIFY(!ExecSql(QStringLiteral("insert into tb_Nothing values(1)"))); // fails alone
            QVERIFY(AddName(QStringLiteral("乙")));
            QVERIFY(!command.TransactionLost());
            command.Commit();
        }
        QCOMPARE(QueryColumn(QStringLiteral("select Title from tb_Name order by id")),
                 (QStringList{QStringLiteral("甲"), QStringLiteral("乙")}));
    }

    // Rows from the plain outer command stay whatever happens to the transactions nested in it.
    void aTransactionInsideAPlainCommand()
    {
        TDbCommand outer;
        QVERIFY(AddName(QStringLiteral("甲"))); // plain: stays
        {
            TDbCommand inner(kDbFile, TDbCommand::Transaction);
            // 乙 is lost when this inner command ends without a commit.
            QVERIFY(AddName(QStringLiteral("乙")));
            // not committed: rolled back at the end of the inner command
        }
        {
            TDbCommand inner(kDbFile, TDbCommand::Transaction);
            QVERIFY(AddName(QStringLiteral("丙")));
            {
                // This command joins the transaction already open, so its Commit ends nothing. 丁
                // stays only because inner commits afterwards, along with 丙.
                TDbCommand innermost(kDbFile, TDbCommand::Transaction); // shares the open transaction
                QVERIFY(AddName(QStringLiteral("丁")));
                innermost.Commit(); // not its own: nothing ends here
            }
            QVERIFY(!inner.TransactionLost());
            inner.Commit();
        }
        QCOMPARE(QueryColumn(QStringLiteral("select Title from tb_Name order by id")),
                 (QStringList{QStringLiteral("甲"), QStringLiteral("丙"), QStringLiteral("丁")}));
    }

    // One connection serves command after command: a temporary table lives
    // on its own connection only, so the next command sees it only when it
    // runs on the same one.
    void oneConnectionServesEveryCommand()
    {
        {
            // A temp table exists only on the connection that made it, so later visibility of
            // probe shows which connection a command used.
            TDbCommand first;
            first.Db().ExecSQL(QStringLiteral("create temp table probe(x)"));
            QVERIFY(AddName(QStringLiteral("甲")));
        }
        // After the command ends, its connection is kept for the next one.
        QVERIFY(HasKeptConnection());
        {
            TDbCommand second(kDbFile, TDbCommand::Transaction);
            QVERIFY(AddName(QStringLiteral("乙")));
            // The second command sees probe, so it runs on the kept connection. The table is empty
            // because no row was ever put in it.
            QCOMPARE(QueryColumn(QStringLiteral("select count(*) from temp.probe")), QStringList{"0"});
            // not committed: rolled back when the command ends, the connection kept
        }
        QCOMPARE(QueryColumn(QStringLiteral("select Title from tb_Name")), QStringList{"甲"});
        // The rollback of 乙 did not close the connection, since probe is still visible.
        QCOMPARE(QueryColumn(QStringLiteral("select count(*) from temp.probe")), QStringList{"0"});
        QVERIFY(FSinks->Messages.isEmpty());
    }

    // Whatever a fresh open would see differently ends the kept connection:
    // the file moved away, replaced by another, the key changed, another
    // program folder, the connection closed on purpose.
    void theKeptConnectionIsLeftWhenAFreshOpenWouldDiffer_data()
    {
        // Each row makes one change that a fresh open would see differently. "opens" says whether
        // the next command can still open the path in use.
        QTest::addColumn<QString>("change");
        QTest::addColumn<bool>("opens"); // the next command opens the path in use
        QTest::newRow("file moved away") << "move" << false;
        QTest::newRow("file replaced by a copy") << "replace" << true;
        QTest::newRow("another key") << "key" << false;
        QTest::newRow("another program folder") << "folder" << true;
        QTest::newRow("another data folder") << "data folder" << true;
        QTest::newRow("closed on purpose") << "close" << true;
    }
    void theKeptConnectionIsLeftWhenAFreshOpenWouldDiffer()
    {
        QFETCH(QString, change);
        QFETCH(bool, opens);
        QVERIFY(AddName(QStringLiteral("甲")));
        {
            TDbCommand command;
            command.Db().ExecSQL(QStringLiteral("create temp table probe(x)"));
        }
        // probe is visible before the change, which confirms that the kept connection is in use.
        QCOMPARE(QueryColumn(QStringLiteral("select count(*) from temp.probe")), QStringList{"0"});

        // The path is taken before any folder changes, so the restores at the end act on the
        // original file.
        const QString db = GetExePath(kDbFile);
        QTemporaryDir other;
        // An optional keeps the key override alive until the reset below, after the checks that
        // need it.
        std::optional<TDatabaseKeyOverride> key;
        if (change == u"move") {
            QVERIFY(QFile::rename(db, db + QStringLiteral(".away")));
        } else if (change == u"replace") {
            QVERIFY(QFile::copy(db, db + QStringLiteral(".copy")));
            QVERIFY(QFile::remove(db));
            // Copy, remove and rename leave the same contents under the same name, but as a
            // different file.
            QVERIFY(QFile::rename(db + QStringLiteral(".copy"), db));
        } else if (change == u"key") {
            key.emplace(QByteArray("not the key"));
        } else if (change == u"folder") {
            // Changing the program folder drops the kept connection at once. EnsureDataFolder then
            // makes a new empty database in the other folder.
            SetProgramFolder(other.path());
            QVERIFY(!HasKeptConnection());
            EnsureDataFolder();
        } else if (change == u"data folder") {
            SetDataFolder(other.path());
            QVERIFY(!HasKeptConnection());
            EnsureDataFolder();
        } else {
            // Closing on purpose is the plain case: nothing about the file changes.
            CloseKeptConnection();
            QVERIFY(!HasKeptConnection());
        }
        if (!opens) {
            // Nothing there to open, or not with this key: the command fails
            // rather than working on a file nobody will see again.
            QVERIFY_THROWS_EXCEPTION(ESQLiteException, OpenTable(QStringLiteral("select Title from tb_Name")));
        } else {
            // probe is gone, so a fresh connection was opened. Its rows are empty in the new
            // folders and hold 甲 where the same data is reopened.
            QVERIFY_THROWS_EXCEPTION(ESQLiteException, OpenTable(QStringLiteral("select count(*) from temp.probe")));
            const QStringList expected = change == u"folder" || change == u"data folder" ? QStringList()
                                                                                         : QStringList{"甲"};
            QCOMPARE(QueryColumn(QStringLiteral("select Title from tb_Name")), expected);
        }
        // Each change is undone, after which the original file, with 甲, must be reachable again.
        if (change == u"move")
            QVERIFY(QFile::rename(db + QStringLiteral(".away"), db));
        if (change == u"folder")
            SetProgramFolder(FFolder->Path());
        if (change == u"data folder")
            SetDataFolder(QString());
        key.reset();
        QCOMPARE(QueryColumn(QStringLiteral("select Title from tb_Name")), QStringList{"甲"});
    }

    // A statement that failed because of the file itself (here: the file
    // was replaced in place by something that is no database) leaves no
    // connection behind; the next command opens the file again and says
    // what is wrong with it.
    void aConnectionThatMetAFileErrorIsNotKept()
    {
        // AddName succeeds and leaves a connection kept, ready to be reused.
        QVERIFY(AddName(QStringLiteral("甲")));
        QVERIFY(HasKeptConnection());
        const QString db = GetExePath(kDbFile);
        {
            QFile file(db);
            QVERIFY(file.open(QIODevice::ReadWrite));
            // Opening ReadWrite does not truncate, so the first 4096 bytes are overwritten with
            // 'x' in the same file.
            QVERIFY(file.write(QByteArray(4096, 'x')) == 4096);
        }
        // The statement fails on the damaged file, and the connection that met the error is
        // dropped.
        QVERIFY_THROWS_EXCEPTION(ESQLiteException, OpenTable(QStringLiteral("select Title from tb_Name")));
        QVERIFY(!HasKeptConnection());
        try {
            OpenTable(QStringLiteral("select Title from tb_Name"));
            QFAIL("a damaged file opened");
        } catch (const ESQLiteException& e) {
            // The next attempt fails while opening, which shows that a fresh open of the file was
            // tried.
            QVERIFY2(e.Message().startsWith(QStringLiteral("Failed to open database")), qPrintable(e.Message()));
        }
    }

    // The trigger aborts any update of 二. Moving 三 up needs to update both rows, so the second
    // update fails.
    void aHalfFailedMoveChangesNothing()
    {
        AddPrize(QStringLiteral("一"), 1);
        AddPrize(QStringLiteral("二"), 2);
        AddPrize(QStringLiteral("三"), 3);
        ExecOrFail(QStringLiteral("create trigger keep_two before update on tb_Prize when old.Title = '二'"
                                  " begin select raise(abort, 'locked'); end"));
        // The result tests false, and its Error carries the trigger's 'locked' message.
        const TSqlResult moved =
            MoveUpRecord(QStringLiteral("tb_Prize"), QStringLiteral("Sort"), IdOf(QStringLiteral("三")), QStringLiteral("3"));
        QVERIFY(!moved);
        QVERIFY2(moved.Error().contains(QStringLiteral("locked")), qPrintable(moved.Error()));
        QCOMPARE(FSinks->Messages, QStringList());
        // The order is as it was before, so the first update of the move was undone too.
        QCOMPARE(TitlesBySort(), (QStringList{"一:1", "二:2", "三:3"}));
    }

    // A transaction command over a missing file can still be created. The open failure is reported
    // at the first statement instead.
    void aCommandThatCannotOpenReportsAtTheStatement()
    {
        QVERIFY(QFile::remove(GetExePath(kDbFile)));
        TDbCommand command(kDbFile, TDbCommand::Transaction);
        // AddName returns a failed result with the open error, while NameExists, which reads,
        // throws.
        const TSqlResult added = AddName(QStringLiteral("甲"));
        QVERIFY(!added);
        QVERIFY2(added.Error().startsWith(QStringLiteral("Failed to open database")), qPrintable(added.Error()));
        QVERIFY_THROWS_EXCEPTION(ESQLiteException, NameExists(QStringLiteral("甲")));
    }

    void aHandMadeDatabaseWorks()
    {
        // The tables as another tool would make them: no keys of ours, a
        // text prize column, no indexes.
        const QString path = GetExePath(kDbFile);
        // The program's own file is removed, and the new one is made directly with sqlite3 under
        // the same path.
        QVERIFY(QFile::remove(path));
        sqlite3* db = nullptr;
        QCOMPARE(sqlite3_open(path.toUtf8().constData(), &db), SQLITE_OK);
        // The file is keyed with the same key the program uses, so the program can open it.
        const QByteArray key = DatabaseKey();
        sqlite3_key(db, key.constData(), int(key.size()));
        // In the one file format the program keeps (a tool on SQLCipher 4
        // must be told; 3.x knows no other and ignores this).
        sqlite3_exec(db, "PRAGMA cipher_compatibility = 3", nullptr, nullptr, nullptr);
        // PrizeID is text here: 甲's '7' must count for prize 7 in the view, and 乙's '' must not
        // count for any prize.
        const char* ddl = "create table tb_Prize(id integer primary key, Title varchar(50), AllNum int, PerNum int,"
                          " PrizeTitle varchar(50), PicName varchar(50), Sort int);"
                          "create table tb_Name(id integer primary key, Title varchar(50), PrizeID varchar(10),"
                          " PicName varchar(50));"
                          "create view vb_Prize_HadNum as select p.*, (select count(*) from tb_Name n"
                          " where n.PrizeID = p.id) as HadNum from tb_Prize p;"
                          "insert into tb_Prize values(7, '一等奖', 2, 1, '', '', 1);"
                          "insert into tb_Name(Title, PrizeID) values('甲', '7'), ('乙', '');";
        QCOMPARE(sqlite3_exec(db, ddl, nullptr, nullptr, nullptr), SQLITE_OK);
        sqlite3_close(db);

        QVERIFY(NameExists(QStringLiteral("甲")));
        QCOMPARE(QueryColumn(QStringLiteral("select HadNum from vb_Prize_HadNum")), QStringList{"1"});
        // Clearing prize "7" leaves it with no winners, so HadNum falls from 1 to 0.
        QVERIFY(ClearPrizeWinners(QStringLiteral("7")));
        QCOMPARE(QueryColumn(QStringLiteral("select HadNum from vb_Prize_HadNum")), QStringList{"0"});
        QVERIFY(FSinks->Messages.isEmpty());
    }

    // A Data.dll that an earlier crash left without any table (empty, or
    // keyed with nothing in it) is made whole at the next start; a file that
    // holds anything at all, or that cannot be read with the key, is never
    // touched.
    void leftoversOfAnEarlierStart_data()
    {
        // Each state says how the leftover file is made. "rebuilt" says whether start-up must
        // replace it with a fresh database.
        QTest::addColumn<QString>("state");
        QTest::addColumn<bool>("rebuilt");
        QTest::newRow("empty file") << "empty" << true;
        QTest::newRow("keyed, without any table") << "keyed-empty" << true;
        // A command-line job or a second program may open such a file before
        // the next start completes it; that open must add nothing to it.
        QTest::newRow("keyed, without any table, opened once") << "keyed-empty-opened" << true;
        QTest::newRow("keyed, holding a table of its own") << "keyed-table" << false;
        QTest::newRow("keyed, holding only an index-less view") << "keyed-view" << false;
        QTest::newRow("another key, without any table") << "other-key" << false;
        QTest::newRow("not a database") << "text" << false;
    }
    void leftoversOfAnEarlierStart()
    {
        QFETCH(QString, state);
        QFETCH(bool, rebuilt);
        const QString path = GetExePath(kDbFile);
        QVERIFY(QFile::remove(path));
        // makeKeyed writes with raw sqlite3 calls, outside the program's layer, and closes the
        // file before start-up runs.
        auto makeKeyed = [&](const QByteArray& key, const char* sql) {
            sqlite3* db = nullptr;
            QCOMPARE(sqlite3_open(path.toUtf8().constData(), &db), SQLITE_OK);
            sqlite3_key(db, key.constData(), int(key.size()));
            QCOMPARE(sqlite3_exec(db, sql, nullptr, nullptr, nullptr), SQLITE_OK);
            sqlite3_close(db);
        };
        if (state == u"empty") {
            // Opening WriteOnly creates a file of zero bytes.
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly));
        } else if (state == u"keyed-empty") {
            // A page written, and not a table in it.
            makeKeyed(DatabaseKey(), "PRAGMA user_version = 7");
        } else if (state == u"keyed-empty-opened") {
            makeKeyed(DatabaseKey(), "PRAGMA user_version = 7");
            // The program's own connection opens the file and closes it at the end of this block.
            // A rebuild must still follow.
            TSQLiteDatabase opened(path, DatabaseKey());
        } else if (state == u"keyed-table") {
            makeKeyed(DatabaseKey(), "create table notes(x); insert into notes values('keep me')");
        } else if (state == u"keyed-view") {
            makeKeyed(DatabaseKey(), "create view v as select 1 as x");
        } else if (state == u"other-key") {
            makeKeyed(QByteArrayLiteral("another key"), "PRAGMA user_version = 7");
        } else {
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly));
            // Tab-separated text, which is not a database.
            f.write("id\tTitle\n1\t甲\n");
        }
        QFile before(path);
        QVERIFY(before.open(QIODevice::ReadOnly));
        // The bytes are kept so that an untouched file can be checked byte for byte.
        const QByteArray bytesBefore = before.readAll();
        before.close();

        EnsureDataFolder();

        // A rebuilt file must be larger than zero bytes.
        QVERIFY(QFileInfo(path).size() > 0 || !rebuilt);
        if (rebuilt) {
            QCOMPARE(OpenTable(QStringLiteral("select count(*) from tb_Name")).FieldAsInteger(0), 0);
            QCOMPARE(OpenTable(QStringLiteral("select count(*) from vb_Prize_HadNum")).FieldAsInteger(0), 0);
            // After the rebuild, a row is added and start-up runs again. The row must stay, so the
            // rebuild happens only once.
            ExecOrFail(QStringLiteral("insert into tb_Name(Title) values('甲')"));
            EnsureDataFolder();
            QCOMPARE(QueryColumn(QStringLiteral("select Title from tb_Name")), QStringList{QStringLiteral("甲")});
        } else {
            QFile after(path);
            QVERIFY(after.open(QIODevice::ReadOnly));
            QVERIFY(after.readAll() == bytesBefore);
        }
        // Nothing left beside it.
        QCOMPARE(QDir(GetExePath(QStringLiteral("Data"))).entryList({QStringLiteral("Data.dll?*")}, QDir::Files),
                 QStringList());
        // Neither the rebuild nor the refusal shows anything to the operator.
        QVERIFY(FSinks->Messages.isEmpty());
    }

    // The new database goes in place under its name only when the name is
    // still free: a file another program put there meanwhile is neither
    // replaced nor copied over.
    void aNewDatabaseNeverGoesOverAnother()
    {
        const QString folder = GetExePath(QStringLiteral("Data"));
        auto write = [](const QString& path, const QByteArray& bytes) {
            QFile f(path);
            return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
        };
        auto read = [](const QString& path) {
            QFile f(path);
            return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<none>");
        };
        const QString ours = folder + QStringLiteral("ours"), theirs = folder + QStringLiteral("theirs");
        QVERIFY(write(ours, "ours"));
        QVERIFY(write(theirs, "theirs"));
        // Renaming onto a name that already exists fails, and both files keep their contents.
        QVERIFY(!RenameNoReplace(ours, theirs));
        QCOMPARE(read(theirs), QByteArray("theirs"));
        QCOMPARE(read(ours), QByteArray("ours"));
        const QString free = folder + QStringLiteral("free");
        // Renaming to a free name succeeds, and the source name is gone afterwards.
        QVERIFY(RenameNoReplace(ours, free));
        QCOMPARE(read(free), QByteArray("ours"));
        QVERIFY(!QFile::exists(ours));
    }

    // HadNum is 0 with no winners. Two names with the prize id give 2, while the third name, whose
    // PrizeID is '', is not counted.
    void theViewCountsWinnersFromZero()
    {
        AddPrize(QStringLiteral("一"), 1);
        QCOMPARE(QueryColumn(QStringLiteral("select HadNum from vb_Prize_HadNum")), QStringList{"0"});
        const QString id = IdOf(QStringLiteral("一"));
        ExecOrFail(QStringLiteral("insert into tb_Name(Title, PrizeID) values('甲', ?), ('乙', ?), ('丙', '')"),
                   {id.toInt(), id.toInt()});
        QCOMPARE(QueryColumn(QStringLiteral("select HadNum from vb_Prize_HadNum")), QStringList{"2"});
    }

    // SqlLines ends each line with CRLF and keeps its spaces as they are.
    void statementLinesEndWithCrLf()
    {
        QCOMPARE(SqlLines({QStringLiteral(" select * "), QStringLiteral(" from tb_Name ")}),
                 QStringLiteral(" select * \r\n from tb_Name \r\n"));
    }
};

// Runs the slots without a GUI application. The moc include is needed because Q_OBJECT is declared
// in this .cpp file.
QTEST_GUILESS_MAIN(TestDatabase)
#include "tst_database.moc"
