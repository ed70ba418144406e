// Writing exports: .xlsx read back by openpyxl cell by cell (text cells,
// leading zeros, Chinese, widths that fit), .csv bytes (BOM, RFC 4180
// quoting), the TXT bytes, and a workbook written and read again in one
// program (the writer and the reader share the zip functions' names).

#include "SheetTestKit.h"
#include "TestSupport.h"
#include "uErrors.h"
#include "uGbk.h"
#include "uSheetReader.h"
#include "uSheetWriter.h"

#include <QFile>
#include <QJsonArray>
#include <QTemporaryDir>
#include <QtTest>

class TestSheetWriter : public QObject {
    Q_OBJECT

    QTemporaryDir FDir;

    // The rows mix the cases the exports must keep exactly: leading zeros ("007"), full-width
    // brackets, a comma with double quotes, a tab, a line break, an emoji outside the BMP and a
    // number-like "100000" that must stay text.
    static TTextTable Sample()
    {
        TTextTable t;
        t.Captions = {"序号", "抽奖显示内容(不能重复)", "中奖奖项"};
        t.Rows = {
            {"1", "007", "一等奖"},
            {"2", "张三（销售部）", ""},
            {"3", "O'Neil, \"Tom\"", "二等奖"},
            {"4", "王\t五", ""},
            {"5", "多行\n名字", ""},
            {"6", "😀 emoji", "特等奖"},
            {"7", "100000", ""},
        };
        return t;
    }

    // One row of a sheet read back, every column of it.
    static QStringList RowOf(const TSheet& sheet, qsizetype row)
    {
        QStringList cells;
        // The loop runs to the sheet's ColumnCount, so comparing the result with a QStringList
        // also fails when the sheet has more or fewer columns than expected.
        for (int c = 0; c < sheet.ColumnCount; ++c)
            cells << sheet.Cell(row, c);
        return cells;
    }

    static QByteArray FileBytes(const QString& path)
    {
        QFile f(path);
        // A file that cannot be opened gives an empty array, which never equals the non-empty
        // bytes a test expects.
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

private slots:
    void xlsxReadBackByAnotherReader()
    {
        // A non-empty string is the reason the external reader cannot run, and the test is skipped
        // with it.
        const QString skip = SheetTestKit::Unavailable();
        if (!skip.isEmpty())
            SKIP_WITHOUT_TOOL(skip);
        const QString path = FDir.filePath(QStringLiteral("out.xlsx"));
        const TTextTable table = Sample();
        SaveTable(path, TExportFormat::Xlsx, table, QStringLiteral("中奖名单"));
        bool ok = false;
        const QJsonObject dump = SheetTestKit::Dump(path, &ok);
        QVERIFY(ok);
        const QJsonArray sheets = dump.value(QStringLiteral("sheets")).toArray();
        QCOMPARE(sheets.size(), 1);
        const QJsonObject sheet = sheets.at(0).toObject();
        QCOMPARE(sheet.value(QStringLiteral("title")).toString(), QStringLiteral("中奖名单"));
        const QJsonArray rows = sheet.value(QStringLiteral("rows")).toArray();
        const QJsonArray types = sheet.value(QStringLiteral("types")).toArray();
        // One row more than the table holds: row 0 of the dump is the caption row.
        QCOMPARE(rows.size(), table.Rows.size() + 1);
        for (qsizetype r = 0; r <= table.Rows.size(); ++r) {
            // Row r of the dump is compared with the captions for r = 0 and with table row r - 1
            // after that, so the loop runs to r == Rows.size() inclusive.
            const QStringList expected = r == 0 ? table.Captions : table.Rows.at(r - 1);
            const QJsonArray cells = rows.at(r).toArray();
            for (qsizetype c = 0; c < expected.size(); ++c) {
                const QJsonValue v = cells.at(c);
                // A cell the reader reports as null counts as empty text, so the empty prize cells
                // compare equal to "".
                const QString got = v.isNull() ? QString() : v.toString();
                QCOMPARE(got, expected.at(c));
                if (!expected.at(c).isEmpty()) // every written cell is a text cell
                    QCOMPARE(types.at(r).toArray().at(c).toString(), QStringLiteral("s"));
            }
        }
        // Widths that fit: the widest text of each column, CJK counted twice.
        const QJsonObject widths = sheet.value(QStringLiteral("widths")).toObject();
        // Counted that way, the caption is 10 CJK characters plus two ASCII brackets, 10 × 2 + 2 =
        // 22, so column B must be between 22 and 26.
        QVERIFY(widths.value(QStringLiteral("B")).toDouble() >= DisplayWidth(QStringLiteral("抽奖显示内容(不能重复)")));
        QVERIFY(widths.value(QStringLiteral("B")).toDouble() <= DisplayWidth(QStringLiteral("抽奖显示内容(不能重复)")) + 4);
        // Column A holds "序号", two CJK characters, width 4, and single digits, so anything under 4
        // would cut the caption.
        QVERIFY(widths.value(QStringLiteral("A")).toDouble() >= 4);
    }

    void xlsxWrittenAndReadInOneProgram()
    {
        const QString path = FDir.filePath(QStringLiteral("again.xlsx"));
        TTextTable table = Sample();
        // Rows at index 4 and later are dropped: the line-break row, the emoji row and "100000";
        // the tab row at index 3 stays.
        table.Rows.resize(4); // texts without line breaks, which the import trims
        SaveTable(path, TExportFormat::Xlsx, table, QStringLiteral("全部名单"));
        const TSheetFile file(path);
        QCOMPARE(file.SheetNames(), QStringList{QStringLiteral("全部名单")});
        const TSheet sheet = file.Read(0);
        // Five rows: the caption row and the four kept rows.
        QCOMPARE(sheet.RowCount(), 5);
        QCOMPARE(RowOf(sheet, 0), table.Captions);
        for (int r = 0; r < 4; ++r)
            for (int c = 0; c < 3; ++c)
                QCOMPARE(sheet.Cell(r + 1, c), table.Rows.at(r).value(c));
    }

    void csvBytes_data()
    {
        QTest::addColumn<QStringList>("cells");
        QTest::addColumn<QByteArray>("line");
        // Each record ends with CR LF, and an empty last cell leaves nothing after its comma.
        QTest::newRow("plain") << QStringList{"1", "张三", ""} << QByteArray("1,张三,\r\n");
        QTest::newRow("leading zeros stay") << QStringList{"007"} << QByteArray("007\r\n");
        QTest::newRow("separator") << QStringList{"a,b", "c"} << QByteArray("\"a,b\",c\r\n");
        // A cell with a quote is wrapped in quotes and each inner quote is doubled.
        QTest::newRow("quote") << QStringList{"say \"hi\""} << QByteArray("\"say \"\"hi\"\"\"\r\n");
        // The LF inside the quoted cell stays a bare LF; only the record end is CR LF.
        QTest::newRow("line break") << QStringList{"two\nlines", "x"} << QByteArray("\"two\nlines\",x\r\n");
        QTest::newRow("tab and semicolon need no quotes") << QStringList{"a\tb;c"} << QByteArray("a\tb;c\r\n");
        // What a spreadsheet program would run as a formula gets a leading
        // apostrophe; apostrophes before such a start get one more.
        QTest::newRow("formula") << QStringList{"=1+1", "x"} << QByteArray("'=1+1,x\r\n");
        // The guard apostrophe goes in first, and then the whole cell is quoted because it
        // contains commas and quotes.
        QTest::newRow("link formula, quoted")
            << QStringList{"=HYPERLINK(\"http://x\",\"y\")"} << QByteArray("\"'=HYPERLINK(\"\"http://x\"\",\"\"y\"\")\"\r\n");
        QTest::newRow("plus, minus, at") << QStringList{"+86 138", "-5", "@王"} << QByteArray("'+86 138,'-5,'@王\r\n");
        // Both cells get the guard, but only the carriage return forces quotes; the leading tab
        // does not.
        QTest::newRow("tab and carriage return first")
            << QStringList{"\tx", "\ry"} << QByteArray("'\tx,\"'\ry\"\r\n");
        // An apostrophe run followed by a formula start gets one apostrophe more: "'=1" becomes
        // "''=1".
        QTest::newRow("apostrophes before a formula") << QStringList{"'=1", "''@a"} << QByteArray("''=1,'''@a\r\n");
        QTest::newRow("other apostrophes and inner signs stay")
            << QStringList{"'abc", "'", "a=b", "1-2", "O'Neil"} << QByteArray("'abc,',a=b,1-2,O'Neil\r\n");
    }
    void csvBytes()
    {
        QFETCH(QStringList, cells);
        QFETCH(QByteArray, line);
        TTextTable t;
        t.Captions = {"序号"};
        t.Rows = {cells};
        // Every CSV starts with the UTF-8 byte order mark, then the caption line, then the single
        // data line.
        QCOMPARE(TableToCsvBytes(t), QByteArray("\xEF\xBB\xBF") + QStringLiteral("序号\r\n").toUtf8() + line);
    }

    void csvReadBack()
    {
        const QString path = FDir.filePath(QStringLiteral("back.csv"));
        const TTextTable table = Sample();
        // The whole sample, line break and emoji included, must come back unchanged through the
        // program's own reader.
        SaveTable(path, TExportFormat::Csv, table, QString());
        const TSheet sheet = TSheetFile(path).Read(0);
        QCOMPARE(sheet.RowCount(), table.Rows.size() + 1);
        QCOMPARE(sheet.ColumnCount, table.Captions.size());
        for (int r = 0; r < table.Rows.size(); ++r)
            QCOMPARE(RowOf(sheet, r + 1), table.Rows.at(r));
    }

    // The participant import reads the program's own CSV back exactly:
    // the guard comes off, and only the guard.
    void csvFormulaGuardReadsBack()
    {
        const QString path = FDir.filePath(QStringLiteral("guarded.csv"));
        TTextTable t;
        t.Captions = {"抽奖显示内容(不能重复)"};
        for (const QString& title :
             {QStringLiteral("=1+1"), QStringLiteral("=HYPERLINK(\"http://x\",\"y\")"), QStringLiteral("+86 138"),
              QStringLiteral("-5"), QStringLiteral("@王"), QStringLiteral("\tx"), QStringLiteral("\ry"),
              QStringLiteral("'=1"), QStringLiteral("''@a"), QStringLiteral("'abc"), QStringLiteral("'"),
              QStringLiteral("O'Neil")})
            t.Rows << QStringList{title};
        // The titles are the same cells whose guarded bytes csvBytes checks, so each guard written
        // there must be removed here, and nothing else.
        SaveTable(path, TExportFormat::Csv, t, QString());
        const TSheet sheet = TSheetFile(path).Read(0);
        QCOMPARE(sheet.RowCount(), t.Rows.size() + 1);
        for (int r = 0; r < t.Rows.size(); ++r)
            QCOMPARE(sheet.Cell(r + 1, 0), t.Rows.at(r).constFirst());
    }

    void txtBytes()
    {
        TTextTable t;
        t.Captions = {"序号", "抽奖显示内容(不能重复)", "中奖奖项"};
        t.Rows = {{"1", "张三", "一等奖"}, {"2", "O'Neil", ""}};
        // The TXT export is GBK, with a tab after every cell, including the last and the empty
        // ones, and CR LF after each row.
        QCOMPARE(TableToTxtBytes(t), EncodeGbk(QStringLiteral("序号\t抽奖显示内容(不能重复)\t中奖奖项\t\r\n"
                                                             "1\t张三\t一等奖\t\r\n"
                                                             "2\tO'Neil\t\t\r\n")));
        const QString path = FDir.filePath(QStringLiteral("names"));
        // A path without an extension is mapped to the TXT format, the "none" case of
        // formatByExtension.
        SaveTable(path, ExportFormatOf(path), t, QString()); // no extension: the TXT export
        QCOMPARE(FileBytes(path), TableToTxtBytes(t));
    }

    void formatByExtension_data()
    {
        QTest::addColumn<QString>("path");
        // The format is carried as an int, so the enum itself never goes through QTest's data
        // table.
        QTest::addColumn<int>("format");
        QTest::newRow("txt") << "a.txt" << int(TExportFormat::Txt);
        QTest::newRow("xlsx, any case") << "a.XLSX" << int(TExportFormat::Xlsx);
        // The dot in the folder name does not count; only the file's own suffix picks the format.
        QTest::newRow("csv") << "dir.x/a.csv" << int(TExportFormat::Csv);
        QTest::newRow("none") << "a" << int(TExportFormat::Txt);
        // An unknown extension falls back to TXT, the same as no extension.
        QTest::newRow("other") << "a.dat" << int(TExportFormat::Txt);
    }
    void formatByExtension()
    {
        QFETCH(QString, path);
        QFETCH(int, format);
        QCOMPARE(int(ExportFormatOf(path)), format);
    }

    void tooLongForACellIsRefusedAndNothingWritten()
    {
        const QString path = FDir.filePath(QStringLiteral("long.xlsx"));
        TTextTable t;
        t.Captions = {"抽奖显示内容(不能重复)"};
        // 40000 characters is over the 32767 limit; the caption is row 1 and "甲" is row 2, so the
        // long text is row 3, the number the message must name.
        t.Rows = {{"甲"}, {QString(40000, u'长')}};
        try {
            SaveTable(path, TExportFormat::Xlsx, t, QString());
            QFAIL("a text too long for a cell was written");
        } catch (const EInOutError& e) {
            QCOMPARE(e.Message(), QStringLiteral("第 3 行有超过 32767 个字符的内容，.xlsx 的单元格放不下；请改用 txt 或 csv 格式导出。"));
        }
        // The refusal must come before anything is written, so no file, whole or partial, is left
        // behind.
        QVERIFY(!QFileInfo::exists(path));
    }

    void unwritableFolder()
    {
        const QString path = FDir.filePath(QStringLiteral("no/such/folder/out.xlsx"));
        // Missing folders are not created, and the failure must surface as EInOutError.
        QVERIFY_THROWS_EXCEPTION(EInOutError, SaveTable(path, TExportFormat::Xlsx, Sample(), QString()));
        QVERIFY(!QFileInfo::exists(path));
    }
};

QTEST_GUILESS_MAIN(TestSheetWriter)
#include "tst_sheet_writer.moc"
