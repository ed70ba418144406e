// Reading participant lists: workbooks written by openpyxl (shared and
// inline strings, rich text, numbers, blanks, several sheets), workbooks
// saved by a spreadsheet program (committed), CSV and text files in every
// encoding and separator, and files that are no participant list at all.

#include "HostileWorkbooks.h"
#include "SheetTestKit.h"
#include "TestSupport.h"
#include "uGbk.h"
#include "uSheetReader.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

// Qt Test suite that drives TSheetFile, TSheet, TitlesFromSheet and PlainNumberText with files
// kept in one temporary directory. initTestCase asks SheetTestKit whether its tool can run. If it
// can, it runs "make" into that directory, producing the workbooks that later tests open by name;
// if not, FSkip holds the reason and those tests skip. Other tests build their inputs themselves,
// through HostileWorkbooks or raw bytes passed to Write, so they run either way. Each test
// compares rows, column counts, stored cell counts or error messages with literal expectations.
class TestSheetReader : public QObject {
    Q_OBJECT

    QTemporaryDir FDir;
    // Empty when the tool is available; otherwise the reason handed to SKIP_WITHOUT_TOOL by every
    // test that needs a generated workbook.
    QString FSkip;

    // Every input lives in FDir, so a bare name such as "staff.xlsx" means the file initTestCase
    // generated or a test wrote.
    QString Path(const QString& name) const { return FDir.filePath(name); }

    // A failed open is recorded as a test failure and returns only from this helper; the calling
    // test goes on to its own checks.
    static void Write(const QString& path, const QByteArray& bytes)
    {
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }

    // Reads through Cell up to ColumnCount for every row, so a row always compares as ColumnCount
    // strings, with empty text where no cell is stored.
    static QList<QStringList> Rows(const TSheet& sheet)
    {
        QList<QStringList> rows;
        for (qsizetype r = 0; r < sheet.RowCount(); ++r) {
            QStringList cells;
            for (int c = 0; c < sheet.ColumnCount; ++c)
                cells << sheet.Cell(r, c);
            rows << cells;
        }
        return rows;
    }

private slots:
    void initTestCase()
    {
        // Generated workbooks are written once, before any test, and shared by all of them; the
        // tool's output becomes the failure message.
        QVERIFY(FDir.isValid());
        FSkip = SheetTestKit::Unavailable();
        if (FSkip.isEmpty()) {
            bool ok = false;
            const QByteArray out = SheetTestKit::Run({QStringLiteral("make"), FDir.path()}, &ok);
            QVERIFY2(ok, out.constData());
        }
    }

    // ------------------------------------------------------------ workbooks

    void severalSheetsBlanksAndNumbers()
    {
        if (!FSkip.isEmpty())
            SKIP_WITHOUT_TOOL(FSkip);
        const TSheetFile file(Path(QStringLiteral("staff.xlsx")));
        QVERIFY(file.IsWorkbook());
        // Read takes an index in this order, so Read(2) below is the sheet named 空白.
        QCOMPARE(file.SheetNames(), (QStringList{"员工", "嘉宾", "空白"}));
        const TSheet first = file.Read(0);
        QCOMPARE(first.ColumnCount, 3);
        // The leading zero of 007 survives as text, 100000 shows with no decimals, the blank row
        // stays as empty cells, and the spaces around 赵六 are kept; trimming happens only in
        // TitlesFromSheet.
        const QList<QStringList> expected{
            {"工号", "姓名", "部门"}, {"A001", "张三", "销售部"}, {"007", "李四", "财务部"}, {"100000", "王五", ""},
            {"", "", ""},         {"1.5", "  赵六 ", "人事部"}, {"", "钱七", "销售部"},
        };
        QCOMPARE(Rows(first), expected);
        const TSheet second = file.Read(1);
        QCOMPARE(Rows(second), (QList<QStringList>{{"嘉宾甲"}, {"嘉宾乙"}}));
        // A workbook whose only sheet is empty fails with the sheet's name and the bare file name,
        // not the full path.
        QCOMPARE(SheetTestKit::ReadError(Path(QStringLiteral("empty.xlsx"))), QStringLiteral("工作表“Sheet”中没有任何内容：empty.xlsx"));
        // An empty sheet throws ESheetError rather than returning zero rows.
        try {
            file.Read(2);
            QFAIL("an empty sheet was read");
        } catch (const ESheetError& e) {
            QCOMPARE(e.Message(), QStringLiteral("工作表“空白”中没有任何内容：staff.xlsx"));
        }
    }

    void numbersAsTheCellShowsThem()
    {
        if (!FSkip.isEmpty())
            SKIP_WITHOUT_TOOL(FSkip);
        // The twenty-digit value keeps fifteen significant digits and is zero-filled; the other
        // numbers are written without an exponent.
        const TSheet sheet = TSheetFile(Path(QStringLiteral("numbers.xlsx"))).Read(0);
        QStringList column;
        for (qsizetype r = 0; r < sheet.RowCount(); ++r)
            column << sheet.Cell(r, 0);
        // A date is the number the cell holds; truth values as the program shows them.
        QCOMPARE(column, (QStringList{"100000", "1.5", "0.3", "100000000000000000000", "0.0000001", "-5",
                                      "1234567890123", "12345678901234600000", "0", "45292", "TRUE", "FALSE"}));
    }

    void inlineAndRichTextAndCellsWithoutReferences()
    {
        if (!FSkip.isEmpty())
            SKIP_WITHOUT_TOOL(FSkip);
        // Four columns come from the widest row, whose last cell holds 2; inner spaces and a lone
        // carriage return stay in the text as stored.
        const TSheet sheet = TSheetFile(Path(QStringLiteral("parts.xlsx"))).Read(0);
        const QList<QStringList> expected{
            {"张三 丰", "", "内联", ""},
            {"", "", "", ""},
            {"山田", "富文本", "", ""},
            {"", "甲\r乙", "", "2"},
        };
        QCOMPARE(Rows(sheet), expected);
    }

    // A part whose bytes unpack but do not match its check sum is damaged,
    // however well its XML reads.
    void checkSumOfTheSheet()
    {
        using namespace HostileWorkbooks;
        const QString path = Path(QStringLiteral("crc.xlsx"));
        // The last lambda checks each part's name and spoils the check sum of the first worksheet
        // only, leaving its XML intact.
        QVERIFY(WriteWorkbook(
            path, [](TPart& p) { p.Add(SheetHead() + "<row r=\"1\"><c r=\"A1\"><v>1</v></c></row>" + SheetTail()); }, {},
            [](TPart& p) {
                if (p.Name() == "xl/worksheets/sheet1.xml")
                    p.SpoilCrc();
            }));
        // The same message as a zip cut short, so a check sum failure is not told apart from other
        // damage.
        QCOMPARE(SheetTestKit::ReadError(path), QStringLiteral("工作簿已损坏，无法读取：crc.xlsx"));
    }

    // Only the columns asked for are kept; the sheet's extent is still the
    // whole sheet's, so a column past it can be told from an empty one.
    void onlyTheColumnsAskedFor_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QList<int>>("columns");
        QTest::addColumn<QList<QStringList>>("rows");
        // Count of non-empty cells kept in the chosen columns only.
        QTest::addColumn<int>("stored");
        // Column 1 holds 姓名, 张三, 李四, 王五, 赵六 and 钱七; the blank row adds nothing, giving 6.
        QTest::newRow("workbook, the names") << "staff.xlsx" << QList<int>{1}
                                             << QList<QStringList>{{"", "姓名", ""},    {"", "张三", ""},    {"", "李四", ""},
                                                                   {"", "王五", ""},    {"", "", ""},        {"", "  赵六 ", ""},
                                                                   {"", "钱七", ""}}
                                             << 6;
        // Five non-empty cells in column 0 plus five in column 2 give 10; the order asked for does
        // not move columns.
        QTest::newRow("workbook, first and last") << "staff.xlsx" << QList<int>{2, 0}
                                                  << QList<QStringList>{{"工号", "", "部门"}, {"A001", "", "销售部"},
                                                                        {"007", "", "财务部"}, {"100000", "", ""},
                                                                        {"", "", ""},         {"1.5", "", "人事部"},
                                                                        {"", "", "销售部"}}
                                                  << 10;
        // Column 1 of the file written below holds 姓名 and 李四 only, so 2 cells are stored.
        QTest::newRow("text file") << "list.csv" << QList<int>{1}
                                   << QList<QStringList>{{"", "姓名", ""}, {"", "", ""}, {"", "李四", ""}} << 2;
    }
    void onlyTheColumnsAskedFor()
    {
        QFETCH(QString, name);
        QFETCH(QList<int>, columns);
        QFETCH(QList<QStringList>, rows);
        QFETCH(int, stored);
        // Only workbook rows need the tool; the text file is written by the test itself.
        if (name.endsWith(QLatin1String(".xlsx")) && !FSkip.isEmpty())
            SKIP_WITHOUT_TOOL(FSkip);
        // Rewritten for every data row, so it exists whichever row reads it.
        Write(Path(QStringLiteral("list.csv")), QByteArray("工号,姓名,部门\n1,,销售部\n2,李四,\n"));
        // The empty braces pass no progress callback; the third argument selects the columns to
        // keep.
        const TSheet sheet = TSheetFile(Path(name)).Read(0, {}, columns);
        QCOMPARE(sheet.ColumnCount, 3);
        QCOMPARE(Rows(sheet), rows);
        QCOMPARE(sheet.StoredCells(), qsizetype(stored));
    }

    // Rows and cells out of order, and a place given twice: read in order,
    // the last text given for a place counts; empty cells take no room.
    void cellsOutOfOrder()
    {
        using namespace HostileWorkbooks;
        const QString path = Path(QStringLiteral("order.xlsx"));
        QVERIFY(WriteWorkbook(path, [](TPart& p) {
            p.Add(SheetHead()
                  + "<row r=\"3\"><c r=\"B3\" t=\"inlineStr\"><is><t>丙</t></is></c><c r=\"A3\" t=\"inlineStr\"><is><t>乙</t></is></c></row>"
                    "<row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t>旧</t></is></c><c r=\"C1\" t=\"inlineStr\"><is><t></t></is></c></row>"
                    "<row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t>甲</t></is></c></row>"
                  + SheetTail());
        }));
        const TSheet sheet = TSheetFile(path).Read(0);
        // The empty text given for C1 stores nothing, so column B is the widest with text and two
        // columns result.
        QCOMPARE(sheet.ColumnCount, 2);
        QCOMPARE(Rows(sheet), (QList<QStringList>{{"甲", ""}, {"", ""}, {"乙", "丙"}}));
        // A1 (甲, replacing 旧), A3 and B3; the empty C1 is not stored.
        QCOMPARE(sheet.StoredCells(), 3);
        // Columns are joined in the order given with one space, and an empty part is skipped: row
        // one is "" and 甲, giving 甲; the cell-less second row gives an empty title.
        QCOMPARE(TitlesFromSheet(sheet, {1, 0}, false), (QStringList{"甲", "", "丙 乙"}));
        // Starting at row 1 and asking for five rows returns only the two rows the sheet still
        // has.
        QCOMPARE(Rows(sheet.Mid(1, 5)), (QList<QStringList>{{"", ""}, {"乙", "丙"}}));
    }

    // Workbooks saved by a spreadsheet program, kept in tests/fixtures.
    void savedBySpreadsheetPrograms_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QList<QStringList>>("expected");
        // Rows come from every committed staff-*.xlsx, so these run without the tool; their
        // expected data lacks the 钱七 row and the spaces around 赵六.
        const QString dir = QStringLiteral(RAFFLE_FIXTURES "/sheets/");
        for (const QString& name : QDir(dir).entryList({QStringLiteral("staff-*.xlsx")}))
            QTest::newRow(qPrintable(name)) << dir + name
                                            << QList<QStringList>{{"工号", "姓名", "部门"},
                                                                  {"A001", "张三", "销售部"},
                                                                  {"007", "李四", "财务部"},
                                                                  {"100000", "王五", ""},
                                                                  {"", "", ""},
                                                                  {"1.5", "赵六", "人事部"}};
    }
    void savedBySpreadsheetPrograms()
    {
        QFETCH(QString, file);
        QFETCH(QList<QStringList>, expected);
        const TSheet sheet = TSheetFile(file).Read(0);
        QCOMPARE(Rows(sheet), expected);
    }

    void hundredThousandRows()
    {
        if (!FSkip.isEmpty())
            SKIP_WITHOUT_TOOL(FSkip);
        const QString path = Path(QStringLiteral("big.xlsx"));
        bool ok = false;
        // The tool writes a header plus 100000 data rows, hence 100001 rows below, and Mid(100000)
        // is the last one alone.
        SheetTestKit::Run({QStringLiteral("big"), path, QStringLiteral("100000")}, &ok);
        QVERIFY(ok);
        int ticks = 0;
        const TSheet sheet = TSheetFile(path).Read(0, [&] { ++ticks; });
        QCOMPARE(sheet.RowCount(), 100001);
        QCOMPARE(Rows(sheet.Mid(100000)), (QList<QStringList>{{"E100000", "员工100000", "销售部"}}));
        QVERIFY(ticks >= 20); // the window gets to paint during the read
        // With the header flag the first row is dropped, leaving one title per data row.
        const QStringList titles = TitlesFromSheet(sheet, {0, 1}, true);
        QCOMPARE(titles.size(), 100000);
        QCOMPARE(titles.first(), QStringLiteral("E000001 员工1"));
    }

    void badFiles_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("bytes"); // empty: made by openpyxl
        QTest::addColumn<QString>("message");
        // Eight header bytes padded with zeros to 512 bytes; the same content is refused under
        // .xlsx and .xls names with different messages.
        QByteArray compound("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8);
        compound += QByteArray(504, '\0');
        QByteArray encrypted = compound;
        // u"EncryptionInfo" has 14 UTF-16 units, so 28 bytes copy the name without its terminator
        // after the padded header; this turns the old-format message into the password message.
        encrypted += QByteArray(reinterpret_cast<const char*>(u"EncryptionInfo"), 28) + QByteArray(100, '\0');
        QTest::newRow("not a spreadsheet") << "plain.xlsx" << QByteArray("张三\n李四\n") << "该文件不是 .xlsx 工作簿，无法读取：plain.xlsx";
        QTest::newRow("encrypted") << "enc.xlsx" << encrypted
                                   << "该工作簿设置了密码，无法读取：enc.xlsx。请在电子表格程序中取消密码，另存为 .xlsx 后再导入。";
        QTest::newRow("old .xls saved as .xlsx") << "old.xlsx" << compound
                                                 << "这是旧版的 .xls 工作簿，无法读取：old.xlsx。请在电子表格程序中另存为 .xlsx 或 .csv 后再导入。";
        // With an .xls name the extension is refused before the content matters.
        QTest::newRow(".xls") << "old.xls" << compound << "不支持的文件类型：old.xls。请选择 .xlsx、.csv 或 .txt 文件。";
        QTest::newRow("empty file") << "zero.xlsx" << QByteArray("") << "该文件不是 .xlsx 工作簿，无法读取：zero.xlsx";
        // A byte order mark, an empty line and a line of only a space, a comma and a space count
        // as no content.
        QTest::newRow("empty csv") << "empty.csv" << QByteArray("\xEF\xBB\xBF\r\n , \r\n") << "文件中没有任何内容：empty.csv";
        QTest::newRow("zip cut short") << "cut.xlsx" << QByteArray() << "工作簿已损坏，无法读取：cut.xlsx";
        QTest::newRow("damaged sheet") << "damaged.xlsx" << QByteArray() << "工作簿已损坏，无法读取：damaged.xlsx";
        QTest::newRow("zip without a workbook") << "nobook.xlsx" << QByteArray() << "该文件不是 .xlsx 工作簿，无法读取：nobook.xlsx";
    }
    void badFiles()
    {
        QFETCH(QString, name);
        QFETCH(QByteArray, bytes);
        QFETCH(QString, message);
        const QString path = Path(name);
        // An empty byte array marks a file the tool generates; zero.xlsx is the exception and is
        // written here as a zero-length file. Any other missing generated file makes the row skip.
        if (bytes.isEmpty() && !QFileInfo::exists(path)) {
            if (name != QLatin1String("zero.xlsx"))
                SKIP_WITHOUT_TOOL(FSkip);
            Write(path, bytes);
        } else if (!bytes.isEmpty()) {
            Write(path, bytes);
        }
        QCOMPARE(SheetTestKit::ReadError(path), message);
    }

    void missingFile()
    {
        const QString path = Path(QStringLiteral("nowhere.xlsx"));
        // Unlike the other messages, this one shows the full path rather than the file name.
        QCOMPARE(SheetTestKit::ReadError(path), QStringLiteral("找不到文件：") + path);
    }

    // ------------------------------------------------------------ numbers

    void plainNumbers_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("shown");
        QTest::newRow("integer") << "100000" << "100000";
        QTest::newRow("integer with exponent") << "1E+5" << "100000";
        QTest::newRow("integer as a float") << "100000.0" << "100000";
        QTest::newRow("fraction") << "1.5" << "1.5";
        // Values are rounded to fifteen significant digits, so binary noise such as
        // 0.30000000000000004 reads 0.3.
        QTest::newRow("binary noise") << "0.30000000000000004" << "0.3";
        QTest::newRow("small") << "1.0000000000000001E-3" << "0.001";
        // Exponent forms are written out as plain decimals, never with E.
        QTest::newRow("tiny") << "2.5E-10" << "0.00000000025";
        QTest::newRow("large") << "1.5E+20" << "150000000000000000000";
        QTest::newRow("negative") << "-42.25" << "-42.25";
        QTest::newRow("negative exponent form") << "-1.25E+16" << "-12500000000000000";
        QTest::newRow("fifteen digits") << "123456789012345" << "123456789012345";
        // Fifteen significant digits give 123456789012346, and three zeros restore the magnitude.
        QTest::newRow("eighteen digits") << "123456789012345678" << "123456789012346000";
        QTest::newRow("zero") << "0" << "0";
        // A negative zero shows without its sign.
        QTest::newRow("negative zero") << "-0" << "0";
        // Text that is not a number passes through unchanged.
        QTest::newRow("not a number") << "#N/A" << "#N/A";
    }
    void plainNumbers()
    {
        QFETCH(QString, stored);
        QFETCH(QString, shown);
        QCOMPARE(PlainNumberText(stored), shown);
    }

    // ------------------------------------------------------------ text files

    void textFiles_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QList<QStringList>>("rows");
        const QString staff = QStringLiteral("工号,姓名\r\nA001,张三\r\n007,李四\r\n");
        const QList<QStringList> staffRows{{"工号", "姓名"}, {"A001", "张三"}, {"007", "李四"}};
        QTest::newRow("utf-8") << "a.csv" << staff.toUtf8() << staffRows;
        QTest::newRow("utf-8 with bom") << "a.csv" << QByteArray("\xEF\xBB\xBF") + staff.toUtf8() << staffRows;
        QByteArray le("\xFF\xFE", 2);
        le.append(reinterpret_cast<const char*>(staff.utf16()), staff.size() * 2);
        QTest::newRow("utf-16 le with bom") << "a.csv" << le << staffRows;
        QByteArray be("\xFE\xFF", 2);
        // Each UTF-16 unit is written high byte first, giving big-endian bytes after the FE FF
        // mark.
        for (QChar c : staff)
            be.append(char(c.unicode() >> 8)).append(char(c.unicode() & 0xFF));
        QTest::newRow("utf-16 be with bom") << "a.csv" << be << staffRows;
        QTest::newRow("gbk") << "a.csv" << EncodeGbk(staff) << staffRows;
        // Same rows with no final line break; the separator is found from the content, whatever
        // the extension.
        QTest::newRow("semicolon") << "a.csv" << QByteArray("工号;姓名\nA001;张三\n007;李四") << staffRows;
        QTest::newRow("tab") << "a.txt" << QByteArray("工号\t姓名\nA001\t张三\n007\t李四\n") << staffRows;
        QTest::newRow("lone carriage returns") << "a.csv" << QByteArray("工号,姓名\rA001,张三\r007,李四\r") << staffRows;
        // A doubled quote inside quotes yields one quote, a CRLF inside quotes stays in the field,
        // and "" is an empty field.
        QTest::newRow("quoted separator, quote and line break")
            << "q.csv" << QByteArray("\"A,1\",\"say \"\"hi\"\"\"\r\n\"two\r\nlines\",x\r\n\"\",\"last\"")
            << QList<QStringList>{{"A,1", "say \"hi\""}, {"two\r\nlines", "x"}, {"", "last"}};
        // Each line holds one comma and one semicolon, and the semicolon is taken as the
        // separator.
        QTest::newRow("semicolons with commas inside")
            << "q.csv" << QByteArray("1,5;张三\n2,5;李四\n") << QList<QStringList>{{"1,5", "张三"}, {"2,5", "李四"}};
        // An empty line becomes a row of empty cells padded to the two columns of the widest row.
        QTest::newRow("empty lines and fields")
            << "e.csv" << QByteArray("a,b\n\n,\nc,\n") << QList<QStringList>{{"a", "b"}, {"", ""}, {"", ""}, {"c", ""}};
        // A list of names with a comma in one line is no comma-separated file.
        QTest::newRow("names with a stray comma")
            << "n.txt" << QByteArray("张三\n李四, 财务部\n王五\n\"赵六\"\n")
            << QList<QStringList>{{"张三"}, {"李四, 财务部"}, {"王五"}, {"\"赵六\""}};
        // Here the quotes around 李四 are removed, whereas the .txt row above keeps them around 赵六.
        QTest::newRow("one-column csv keeps its quoting")
            << "n.csv" << QByteArray("张三\n\"李四\"\n") << QList<QStringList>{{"张三"}, {"李四"}};
    }
    void textFiles()
    {
        QFETCH(QString, name);
        QFETCH(QByteArray, bytes);
        QFETCH(QList<QStringList>, rows);
        const QString path = Path(name);
        Write(path, bytes);
        const TSheetFile file(path);
        QVERIFY(!file.IsWorkbook());
        // A text file reports one sheet with a null name, so 0 is its only valid index.
        QCOMPARE(file.SheetNames(), QStringList{QString()});
        QCOMPARE(Rows(file.Read(0)), rows);
    }

    void titlesFromChosenColumns_data()
    {
        QTest::addColumn<QList<int>>("columns");
        QTest::addColumn<bool>("header");
        QTest::addColumn<QStringList>("titles");
        // Without the header flag 姓名 is a title; the row holding only a tab trims to an empty
        // title.
        QTest::newRow("one column") << QList<int>{1} << false << QStringList{"姓名", "张三", "", "赵六", "钱七"};
        // Spaces and tabs are trimmed before joining, and an empty cell is skipped, as in 钱七 销售部.
        QTest::newRow("three joined, header") << QList<int>{0, 1, 2} << true
                                              << QStringList{"A001 张三 销售部", "", "1.5 赵六", "钱七 销售部"};
        QTest::newRow("in the order given") << QList<int>{2, 0} << true
                                            << QStringList{"销售部 A001", "", "1.5", "销售部"};
    }
    void titlesFromChosenColumns()
    {
        QFETCH(QList<int>, columns);
        QFETCH(bool, header);
        QFETCH(QStringList, titles);
        // Rows of different lengths are accepted, and ColumnCount comes from the widest row.
        const TSheet sheet = TSheet::FromRows(
            {{"工号", "姓名", "部门"}, {"A001", "张三", "销售部"}, {" ", "\t"}, {"1.5", " 赵六\t"}, {"", "钱七", "销售部"}});
        QCOMPARE(sheet.ColumnCount, 3);
        QCOMPARE(TitlesFromSheet(sheet, columns, header), titles);
    }
};

// Runs the suite under a QCoreApplication, so no display is needed.
QTEST_GUILESS_MAIN(TestSheetReader)
#include "tst_sheet_reader.moc"
