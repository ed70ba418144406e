// The record operations on prizes and participants, and the folder listing.

#include "TestSupport.h"
#include "uDataAccess.h"
#include "uPrizeRange.h"
#include "uDrawLog.h"
#include "uDbHelper.h"
#include "uErrors.h"

#include <QDir>
#include <QFile>
#include <QTest>

namespace {

// Records what LoadPrizeList does to a table.
class TRecordingTable final : public TTableFillTarget {
public:
    // Every structural call is logged here in order, so a test can compare the exact sequence;
    // SetCell is not logged.
    QStringList Calls;
    // Each row from AddRow holds ten null strings, one per column that LoadPrizeList fills; Clear
    // empties the grid.
    QList<QStringList> Rows;
    // Counts BeginUpdate calls not yet matched by EndUpdate; SetCell requires it to be positive,
    // so filling cells outside an update pair fails the test.
    int Depth = 0;

    void Clear() override
    {
        Calls << QStringLiteral("Clear");
        Rows.clear();
    }
    void BeginUpdate() override
    {
        Calls << QStringLiteral("BeginUpdate");
        ++Depth;
    }
    void EndUpdate() override
    {
        Calls << QStringLiteral("EndUpdate");
        --Depth;
    }
    void AddRow(int Acount) override
    {
        // AddRow(0) appends nothing but is still logged, which lets an empty load be told apart
        // from no load.
        Calls << QStringLiteral("AddRow %1").arg(Acount);
        for (int i = 0; i < Acount; ++i)
            Rows << QStringList(10);
    }
    void SetCell(int Acol, int ARow, const QString& value) override
    {
        // A failed QVERIFY returns from SetCell, so the cell is left unwritten while the failure
        // is recorded.
        QVERIFY(Depth > 0);
        // Rows and columns are zero-based and must already exist through AddRow.
        Rows[ARow][Acol] = value;
    }
};

} // namespace

class TestRecordOperations : public QObject {
    Q_OBJECT

    TTempProgramFolder* FFolder = nullptr;
    // Created again for each test in init; tests check that its Messages list stays empty, so the
    // operations reported nothing to the operator.
    TTestSinks* FSinks = nullptr;

    // Bound values follow the column list, so item and picture come before Sort although they are
    // the last parameters; the new row's id comes back as text from the highest id in the table.
    static QString AddPrize(const QString& title, int all, int per, int sort, const QString& item = QString(),
                            const QString& pic = QString())
    {
        ExecOrFail(QStringLiteral("insert into tb_Prize(Title, AllNum, PerNum, PrizeTitle, PicName, Sort)"
                                  " values(?, ?, ?, ?, ?, ?)"),
                   {title, all, per, item, pic, sort});
        return QueryColumn(QStringLiteral("select max(id) from tb_Prize")).value(0);
    }
    static void AddWinner(const QString& name, const QString& prizeId)
    {
        // Ids travel as text in these tests and are turned back into an integer for the PrizeID
        // column.
        ExecOrFail(QStringLiteral("insert into tb_Name(Title, PrizeID) values(?, ?)"), {name, prizeId.toInt()});
    }
    static QStringList Winners()
    {
        // One entry per participant in insert order, as "name>prizeId", with the word null where
        // the participant holds no prize.
        return QueryColumn(
            QStringLiteral("select Title || '>' || ifnull(PrizeID, 'null') from tb_Name order by id"));
    }

private Q_SLOTS:
    // Each test gets new sinks and a new temporary program folder, which cleanup deletes again.
    void init()
    {
        FSinks = new TTestSinks;
        FFolder = new TTempProgramFolder;
    }
    void cleanup()
    {
        delete FFolder;
        delete FSinks;
    }

    // Prizes go in with Sort values 3, 1, 2, so the rows must come back ordered by Sort rather
    // than by id; column 5 reads 2 for the third prize because two winners hold it, and column 9
    // reads 全部人员 for a prize with no groups.
    void loadPrizeListFillsInSortOrder()
    {
        const QString second = AddPrize(QStringLiteral("三等奖"), 5, 2, 3, QStringLiteral("耳机"));
        const QString first = AddPrize(QStringLiteral("一等奖"), 1, 1, 1, QStringLiteral("笔记本电脑"),
                                       QStringLiteral("laptop.png"));
        AddPrize(QStringLiteral("二等奖"), 2, 1, 2);
        // The groups are stored in one order so that the expected text shows them re-sorted.
        StorePrizeGroups(second.toLongLong(), {QStringLiteral("销售部"), QStringLiteral("研发部")});
        AddWinner(QStringLiteral("甲"), second);
        AddWinner(QStringLiteral("乙"), second);

        TRecordingTable table;
        LoadPrizeList(table);
        // The table is cleared first, then all rows come in one AddRow call inside a single update
        // pair.
        QCOMPARE(table.Calls, (QStringList{"Clear", "BeginUpdate", "AddRow 3", "EndUpdate"}));
        QCOMPARE(table.Rows.size(), 3);
        QCOMPARE(table.Rows[0],
                 (QStringList{"1", first, "一等奖", "1", "1", "0", "笔记本电脑", "laptop.png", "1", "全部人员"}));
        // The second prize's id was not kept, so its id cell is compared with itself and only the
        // other cells are checked.
        QCOMPARE(table.Rows[1].mid(0, 3), (QStringList{"2", table.Rows[1][1], "二等奖"}));
        QCOMPARE(table.Rows[1][5], QStringLiteral("0"));
        QCOMPARE(table.Rows[1][6], QString()); // NULL item text
        // The range, its groups in code-point order.
        QCOMPARE(table.Rows[2], (QStringList{"3", second, "三等奖", "5", "2", "2", "耳机", "", "3", "研发部、销售部"}));
    }

    // A leftover row shows that Clear runs even when there is nothing to load.
    void loadPrizeListOnAnEmptyTable()
    {
        TRecordingTable table;
        table.Rows << QStringList(10);
        LoadPrizeList(table);
        QVERIFY(table.Rows.isEmpty());
        QCOMPARE(table.Calls, (QStringList{"Clear", "BeginUpdate", "AddRow 0", "EndUpdate"}));
    }

    // Dropping the view the load reads from makes its query fail; the exception comes before any
    // call on the table, so the table keeps what it had.
    void aFailedLoadLeavesTheTable()
    {
        ExecOrFail(QStringLiteral("drop view vb_Prize_HadNum"));
        TRecordingTable table;
        QVERIFY_THROWS_EXCEPTION(ESQLiteException, LoadPrizeList(table));
        QVERIFY(table.Calls.isEmpty());
    }

    // DeletePrize removes only the prize row; ClearPrizeWinners then sets PrizeID to NULL for that
    // prize's winners and leaves the other prize's winner as it was.
    void deletingAPrizeFreesItsWinners()
    {
        const QString one = AddPrize(QStringLiteral("一等奖"), 1, 1, 1);
        const QString two = AddPrize(QStringLiteral("二等奖"), 2, 1, 2);
        AddWinner(QStringLiteral("甲"), one);
        AddWinner(QStringLiteral("乙"), two);

        QVERIFY(DeletePrize(one));
        QVERIFY(ClearPrizeWinners(one));
        QCOMPARE(QueryColumn(QStringLiteral("select Title from tb_Prize")), QStringList{"二等奖"});
        QCOMPARE(Winners(), (QStringList{"甲>null", QStringLiteral("乙>") + two}));
        // Statements that match no row still succeed.
        QVERIFY(DeletePrize(one));
        QVERIFY(ClearPrizeWinners(QStringLiteral("999")));
        QVERIFY(FSinks->Messages.isEmpty());
    }

    // Each step clears one level: ClearAllWinners keeps the names but empties every PrizeID,
    // DeleteAllNames removes the names but keeps the prizes, and DeleteAllPrizes removes the
    // prizes last.
    void clearingEverything()
    {
        const QString one = AddPrize(QStringLiteral("一等奖"), 1, 1, 1);
        AddWinner(QStringLiteral("甲"), one);
        AddWinner(QStringLiteral("乙"), one);

        QVERIFY(ClearAllWinners(kClearPrizeList));
        QCOMPARE(Winners(), (QStringList{"甲>null", "乙>null"}));

        QVERIFY(DeleteAllNames());
        QVERIFY(Winners().isEmpty());
        QCOMPARE(QueryColumn(QStringLiteral("select Title from tb_Prize")), QStringList{"一等奖"});

        QVERIFY(DeleteAllPrizes());
        QVERIFY(QueryColumn(QStringLiteral("select Title from tb_Prize")).isEmpty());
    }

    // Names with quote marks check that the text reaches the database as data; NameExists ignores
    // letter case but needs the letters otherwise to match exactly.
    void participants()
    {
        QVERIFY(AddName(QStringLiteral("O'Neil")));
        QVERIFY(NameExists(QStringLiteral("o'neil")));
        QVERIFY(!NameExists(QStringLiteral("O'Neill")));
        // The table holds only this one participant, so the first id is the one just added.
        const QString id = QueryColumn(QStringLiteral("select id from tb_Name")).value(0);

        QVERIFY(UpdateName(id, QStringLiteral("张'三")));
        QCOMPARE(QueryColumn(QStringLiteral("select Title from tb_Name")), QStringList{"张'三"});
        // New participants leave the prize empty.
        QCOMPARE(QueryColumn(QStringLiteral("select count(*) from tb_Name where PrizeID is null and PicName is null")),
                 QStringList{"1"});

        QVERIFY(DeleteName(id));
        QVERIFY(QueryColumn(QStringLiteral("select Title from tb_Name")).isEmpty());
        // An id that is no number (a row never saved) matches nothing.
        QVERIFY(DeleteName(QString()));
        QVERIFY(FSinks->Messages.isEmpty());
    }

    // The listing keeps plain files (hidden ones too) and links that lead to plain files; folders,
    // the FIFO, the link to a device and the dangling link are left out, and a missing folder
    // gives an empty list.
    void folderListing()
    {
        const QString folder = FFolder->Path() + QStringLiteral("Data/奖品图片/");
        for (const QString& name : {QStringLiteral("b.png"), QStringLiteral("A.jpg"), QStringLiteral("c 空格.gif"),
                                    QStringLiteral(".hidden.png")}) {
            QFile f(folder + name);
            QVERIFY(f.open(QIODevice::WriteOnly));
        }
        QVERIFY(QDir(folder).mkdir(QStringLiteral("plain folder")));
        QVERIFY(QDir(folder).mkdir(QStringLiteral(".hidden folder")));
        QVERIFY(QDir(folder).mkdir(QStringLiteral("read-only folder")));
        // The owner may only read and enter this folder, and it must still be left out like any
        // other folder.
        QVERIFY(QFile::setPermissions(folder + QStringLiteral("read-only folder"),
                                      QFile::ReadOwner | QFile::ExeOwner));
        // Only plain files are pictures: a FIFO would hold up whoever opens
        // it, a device would read without end. A link counts as what it
        // leads to.
        QVERIFY(MakeFifo(folder + QStringLiteral("fifo.png")));
        QVERIFY(QFile::link(QStringLiteral("/dev/zero"), folder + QStringLiteral("zero.jpg")));
        QVERIFY(QFile::link(folder + QStringLiteral("b.png"), folder + QStringLiteral("link to b.png")));
        QVERIFY(QFile::link(folder + QStringLiteral("gone.png"), folder + QStringLiteral("dangling.png")));

        QCOMPARE(ListFolderEntries(folder),
                 (QStringList{".hidden.png", "A.jpg", "b.png", "c 空格.gif", "link to b.png"}));
        QVERIFY(ListFolderEntries(FFolder->Path() + QStringLiteral("no such folder")).isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestRecordOperations)
#include "tst_record_operations.moc"
