// The export of a grid to a TAB-separated text file in code page 936.

#include "TestSupport.h"
#include "uErrors.h"
#include "uGbk.h"
#include "uVirtualTreeHelper.h"

#include <QDir>
#include <QFile>
#include <QHeaderView>
#include <QTest>

// Each test gets a fresh grid, adapter, sink set and temporary folder from init(), and loses them
// in cleanup(). No rows, columns, queued paths or queued answers carry over from one test to the
// next.
class TestTableExport : public QObject {
    Q_OBJECT

    TTestSinks* FSinks = nullptr;
    // Every file the tests write goes under this folder, so cancelWritesNothing can count the
    // files in it and find none.
    QTemporaryDir* FDir = nullptr;
    TGridView* FGrid = nullptr;
    // Columns and rows are built through this adapter, but the exports are called on FGrid itself,
    // so they read the grid the adapter filled.
    TVirtualTreeAdapter* FVST = nullptr;

    // The second column is hidden, and the exports leave hidden columns out, so the id values 17
    // and 18 never reach a file.
    void NameListColumns()
    {
        FVST->AddColumn(QStringLiteral("序号"), 70, true);
        FVST->AddColumn(QStringLiteral("id"), 30, false);
        FVST->AddColumn(QStringLiteral("抽奖显示内容(不能重复)"), 300, true);
        FVST->AddColumn(QStringLiteral("中奖奖项"), 150, true);
    }
    // Appends one row and fills its cells from the left. A shorter list leaves the remaining cells
    // empty, and the export writes an empty cell as nothing before its TAB.
    void AddRow(const QStringList& cells)
    {
        // The new row's index is the count before AddRow: with one row present, the next row is
        // index 1.
        const int row = FVST->RowCount();
        FVST->AddRow(1);
        for (int c = 0; c < cells.size(); ++c)
            FVST->SetCell(c, row, cells[c]);
    }
    QString Path(const QString& name) const { return FDir->path() + u'/' + name; }
    // Returns a marker instead of empty bytes when the file cannot be opened. A missing file then
    // fails every comparison with a readable value, even one against a header-only expectation.
    static QByteArray FileBytes(const QString& path)
    {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<no file>");
    }
    // Expected bytes come from UTF-8 source text run through EncodeGbk, so the literals stay
    // readable.
    static QByteArray Gbk(const char* utf8) { return EncodeGbk(QString::fromUtf8(utf8)); }

private Q_SLOTS:
    void init()
    {
        FSinks = new TTestSinks;
        FDir = new QTemporaryDir;
        FGrid = new TGridView;
        // The adapter works on FGrid, which is why it is created after the grid and deleted before
        // it.
        FVST = new TVirtualTreeAdapter(FGrid, true);
    }
    // Deletes in the reverse order of init().
    void cleanup()
    {
        delete FVST;
        delete FGrid;
        delete FDir;
        delete FSinks;
    }

    void nameListBytes()
    {
        NameListColumns();
        AddRow({"1", "17", "张三", "一等奖"});
        AddRow({"2", "18", "李四", ""});
        FSinks->SaveNames << Path(QStringLiteral("中奖名单.txt"));
        // The save-name queued above is the file this export writes. The name passed here becomes
        // the suggested name in the recorded dialog entry, which joins the filter, the default
        // extension and that name with '|'.
        ExportTreeToTxt(FGrid, QStringLiteral("中奖名单2024-03-08_091500"));

        QCOMPARE(FSinks->SaveDialogs, QStringList{"txt文件(*.txt)|txt|中奖名单2024-03-08_091500"});
        // Only the three visible columns appear. Each cell, header cells included, is followed by
        // a TAB, and each line ends in CR LF, so row 2's empty prize cell shows as two TABs in a
        // row.
        const QByteArray expected = Gbk("序号\t抽奖显示内容(不能重复)\t中奖奖项\t\r\n"
                                        "1\t张三\t一等奖\t\r\n"
                                        "2\t李四\t\t\r\n");
        QCOMPARE(FileBytes(Path(QStringLiteral("中奖名单.txt"))), expected);
        // GBK itself: 张 is D5 C5.
        QVERIFY(expected.contains("1\t\xD5\xC5\xC8\xFD\t"));
        // The target did not exist yet, so no overwrite question was asked.
        QVERIFY(FSinks->Questions.isEmpty());
    }

    // The export with a choice of file type: the file's extension decides;
    // no extension is the TXT export with ".txt" added; an existing file is
    // replaced only on Yes.
    void exportWithAChoiceOfFileType_data()
    {
        QTest::addColumn<QString>("chosen");
        QTest::addColumn<QString>("written");
        QTest::addColumn<QByteArray>("start"); // the first bytes of the file
        // For TXT the whole first data row is checked; the other rows check only enough bytes to
        // tell the format apart.
        QTest::newRow("txt") << "list.txt" << "list.txt" << Gbk("序号\t抽奖显示内容(不能重复)\t中奖奖项\t\r\n1\t张三\t");
        QTest::newRow("no extension") << "list" << "list.txt" << Gbk("序号\t");
        QTest::newRow("other extension") << "list.dat" << "list.dat" << Gbk("序号\t");
        // CSV starts with the UTF-8 byte-order mark, is written in UTF-8 rather than code page
        // 936, and separates with commas without a trailing one.
        QTest::newRow("csv") << "list.csv" << "list.csv"
                             << QByteArray("\xEF\xBB\xBF") + QStringLiteral("序号,抽奖显示内容(不能重复),中奖奖项\r\n1,张三,").toUtf8();
        // An xlsx file is a ZIP archive, and a ZIP local file header starts with these four bytes.
        QTest::newRow("xlsx") << "list.xlsx" << "list.xlsx" << QByteArray("PK\x03\x04");
    }
    void exportWithAChoiceOfFileType()
    {
        QFETCH(QString, chosen);
        QFETCH(QString, written);
        QFETCH(QByteArray, start);
        NameListColumns();
        AddRow({"1", "17", "张三", "一等奖"});
        FSinks->SaveNames << Path(chosen);
        // The dialog offers three types, and txt is the first and default extension.
        ExportTreeToFile(FGrid, QStringLiteral("全部名单"), QStringLiteral("全部名单"));
        QCOMPARE(FSinks->SaveDialogs, QStringList{"txt文件(*.txt);;xlsx文件(*.xlsx);;csv文件(*.csv)|txt|全部名单"});
        QVERIFY(FileBytes(Path(written)).startsWith(start));
        // TXT and any unknown extension get exactly the bytes GridToTxtBytes returns; CSV and xlsx
        // have only their starts checked.
        if (written.endsWith(QLatin1String(".txt")) || written.endsWith(QLatin1String(".dat")))
            QCOMPARE(FileBytes(Path(written)), GridToTxtBytes(FGrid));

        // Again onto the same file: No keeps it, Yes replaces it.
        const QByteArray before = FileBytes(Path(written));
        // The extra row makes the next export differ, so the check after the Yes answer can tell a
        // replaced file from a kept one.
        AddRow({"2", "18", "李四", ""});
        // The same chosen name now points at an existing file. For "list" the file that exists is
        // list.txt, so the question is asked about the name with ".txt" already added.
        FSinks->SaveNames << Path(chosen);
        // false is the No answer to the overwrite question.
        FSinks->Answers << false;
        ExportTreeToFile(FGrid, QStringLiteral("全部名单"), QStringLiteral("全部名单"));
        // The question is asked once for this export; the first export, onto a new file, asked
        // none.
        QCOMPARE(FSinks->Questions, QStringList{QStringLiteral("该文件已经存在，要覆盖吗？")});
        QCOMPARE(FileBytes(Path(written)), before);
        FSinks->SaveNames << Path(chosen);
        FSinks->Answers << true;
        ExportTreeToFile(FGrid, QStringLiteral("全部名单"), QStringLiteral("全部名单"));
        QVERIFY(FileBytes(Path(written)) != before);
    }

    void emptyGridGivesTheHeaderOnly()
    {
        NameListColumns();
        FSinks->SaveNames << Path(QStringLiteral("all.txt"));
        // With no rows, the file is the header line alone, still ending in TAB and CR LF.
        ExportTreeToTxt(FGrid, QStringLiteral("全部名单"));
        QCOMPARE(FileBytes(Path(QStringLiteral("all.txt"))), Gbk("序号\t抽奖显示内容(不能重复)\t中奖奖项\t\r\n"));
    }

    void onlyVisibleColumnsInIndexOrder()
    {
        FVST->AddColumn(QStringLiteral("A"), 10, true);
        FVST->AddColumn(QStringLiteral("B"), 10, false);
        FVST->AddColumn(QStringLiteral("C"), 10, true);
        AddRow({"a1", "b1", "c1"});
        AddRow({"a2", "b2", "c\t2"});
        // Dragging a column elsewhere on screen changes nothing in the file.
        FGrid->horizontalHeader()->moveSection(2, 0);
        // A TAB inside a cell is written unchanged.
        QCOMPARE(GridToTxtBytes(FGrid), QByteArray("A\tC\t\r\na1\tc1\t\r\na2\tc\t2\t\r\n"));
    }

    void rowsInDisplayOrder()
    {
        NameListColumns();
        AddRow({"1", "1", "b"});
        AddRow({"2", "2", "a"});
        // The first click sorts descending and the second ascending, so "a" comes first; the file
        // follows the rows as displayed, not as added.
        FVST->DoHeaderClick(Qt::LeftButton, 2);
        FVST->DoHeaderClick(Qt::LeftButton, 2);
        QVERIFY(GridToTxtBytes(FGrid).endsWith("2\ta\t\t\r\n1\tb\t\t\r\n"));
    }

    void charactersOutsideTheCodePage()
    {
        FVST->AddColumn(QStringLiteral("名"), 10, true);
        // The emoji is a surrogate pair of two UTF-16 units, yet the expected bytes hold a single
        // '?' for it.
        AddRow({QStringLiteral("A😀B€") + QChar(0x10A0)});
        // The euro sign exists in code page 936 (0x80); the emoji and the
        // Georgian letter do not.
        QCOMPARE(GridToTxtBytes(FGrid), Gbk("名\t\r\n") + QByteArray("A?B\x80?\t\r\n"));
    }

    void cancelWritesNothing()
    {
        NameListColumns();
        // An empty path is what the save dialog returns on cancel, and the export then creates
        // nothing.
        FSinks->SaveNames << QString();
        ExportTreeToTxt(FGrid, QStringLiteral("全部名单"));
        QCOMPARE(QDir(FDir->path()).entryList(QDir::Files).size(), 0);
    }

    void aNameWithoutExtensionGetsTxt()
    {
        NameListColumns();
        // The name has no extension, so the TXT export appends ".txt".
        FSinks->SaveNames << Path(QStringLiteral("名单"));
        ExportTreeToTxt(FGrid, QStringLiteral("全部名单"));
        QVERIFY(QFile::exists(Path(QStringLiteral("名单.txt"))));
    }

    void overwriteQuestion()
    {
        NameListColumns();
        AddRow({"1", "1", "甲"});
        const QString path = Path(QStringLiteral("old.txt"));
        {
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly));
            // The old content is longer than the new, so a replace that did not truncate would
            // leave old bytes at the end and fail the final comparison.
            f.write("old content that is longer than the new one ........................");
        }
        FSinks->SaveNames << path;
        FSinks->Answers << false;
        ExportTreeToTxt(FGrid, QStringLiteral("x"));
        QCOMPARE(FSinks->Questions, QStringList{"该文件已经存在，要覆盖吗？"});
        // No leaves the old file untouched.
        QVERIFY(FileBytes(path).startsWith("old content"));

        FSinks->SaveNames << path;
        FSinks->Answers << true;
        ExportTreeToTxt(FGrid, QStringLiteral("x"));
        // Yes truncates the file and writes exactly the export bytes.
        QCOMPARE(FileBytes(path), GridToTxtBytes(FGrid));
    }

    void aFileThatCannotBeWrittenRaises()
    {
        NameListColumns();
        // The folders do not exist, so the file cannot be opened and ExportTreeToTxt throws
        // EInOutError instead of returning.
        FSinks->SaveNames << Path(QStringLiteral("no/such/folder/x.txt"));
        QVERIFY_THROWS_EXCEPTION(EInOutError, ExportTreeToTxt(FGrid, QStringLiteral("x")));
    }
};

QTEST_MAIN(TestTableExport)
#include "tst_table_export.moc"
