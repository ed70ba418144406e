// Files made to take the reader down, and files that are no files: each is
// refused with the message that names what is wrong, quickly and within a
// small memory bound, or, where only a coordinate is large, read in memory
// that follows the cells kept. The workbooks are written by
// HostileWorkbooks.h as the test runs.

#include "HostileWorkbooks.h"
#include "PeakMemory.h"
#include "RefusedFiles.h"
#include "SheetTestKit.h"
#include "TestSupport.h"
#include "uSheetReader.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

using namespace HostileWorkbooks;

namespace {

// What a refusal may cost at most (the bench holds the real figures).
constexpr double kRefusalMb = 200;
// The bounds as the README states them.
constexpr qint64 kMaxSharedStrings = 6000000;
constexpr qint64 kMaxCells = 6000000;
constexpr qint64 kMaxCharacters = 60000000;
constexpr qint64 kMaxTextFileBytes = qint64(128) << 20;
constexpr qint64 kMaxTextRows = 6000000;

// A run of n copies of one byte, used for the long texts and the comment that the rows below push
// past their bounds.
QByteArray Repeat(char c, qint64 n) { return QByteArray(qsizetype(n), c); }

// The workbooks and text files of the table, by kind.
bool Make(const QString& kind, const QString& path)
{
    // A sheet of one cell, A1, whose value is index 0 into the shared strings. Rows that only test
    // the shared strings pair it with a sharedStrings part of their own.
    const QByteArray one = SheetHead() + "<row r=\"1\"><c r=\"A1\" t=\"s\"><v>0</v></c></row>" + SheetTail();
    // Turns fixed XML into a part writer, so that a whole sheet can be passed as a single value.
    auto sheetOf = [](const QByteArray& xml) { return [xml](TPart& p) { p.Add(xml); }; };
    // Writes a text file through fill. It returns false when the file cannot be opened, so the
    // QVERIFY on Make fails at once and nothing is read from a missing file.
    auto writeText = [&](const std::function<void(QFile&)>& fill) {
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly))
            return false;
        fill(f);
        return true;
    };
    if (kind == "gigabyte of tiny shared strings")
        return WriteTinySharedStrings(path, 63000000);
    if (kind == "a shared string more than the table holds")
        return WriteTinySharedStrings(path, kMaxSharedStrings + 1);
    if (kind == "declared size lies")
        return WriteTinySharedStrings(path, 63000000, 4096);
    if (kind == "two parts declared large")
        return WriteWorkbook(path, sheetOf(one),
                             [](TPart& p) { p.Add(kXmlHead + "<sst xmlns=\"" + kMain + "\"><si><t>甲</t></si></sst>"); },
                             [](TPart& p) {
                                 // Only the worksheets and the shared strings are declared at 300
                                 // MB each. Together they make 600 MB, which passes the 512 MB
                                 // bound, while neither part alone does.
                                 if (p.Name().startsWith("xl/worksheets/") || p.Name() == "xl/sharedStrings.xml")
                                     p.DeclareSize(quint64(300) << 20);
                             });
    if (kind == "a cell more than the bound") {
        // Rows of a hundred cells without references.
        const qint64 rows = kMaxCells / 100 + 1;
        return WriteWorkbook(path, [&](TPart& p) {
            p.Add(SheetHead());
            // 6,000,000 / 100 + 1 = 60,001 rows of 100 cells give 6,000,100 cells, one row past
            // the bound. The cells carry no references, so the bound must count them without
            // reading any coordinate.
            p.AddRepeated("<row>" + QByteArray("<c><v>1</v></c>").repeated(100) + "</row>", rows);
            p.Add(SheetTail());
        });
    }
    if (kind == "more characters than the bound")
        return WriteWorkbook(path, sheetOf(one), [](TPart& p) {
            p.Add(kXmlHead + "<sst xmlns=\"" + kMain + "\">");
            // 6,000,000 / 30,000 + 1 = 2,001 strings of 30,000 characters make 60,030,000
            // characters, just past the total bound, while each string stays far below the bound
            // for a single cell.
            p.AddRepeated("<si><t>" + Repeat('a', 30000) + "</t></si>", kMaxCharacters / 30000 + 1);
            p.Add("</sst>");
        });
    if (kind == "one text of many runs")
        return WriteWorkbook(path, sheetOf(SheetHead() + "<row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is>"
                                           + QByteArray("<r><t>" + Repeat('a', 10000) + "</t></r>").repeated(101)
                                           + "</is></c></row>" + SheetTail()));
    if (kind == "a comment of two megabytes")
        return WriteWorkbook(path, sheetOf(SheetHead() + "<!--" + Repeat('x', 2 << 20) + "-->"
                                           + "<row r=\"1\"><c r=\"A1\"><v>1</v></c></row>" + SheetTail()));
    if (kind == "an entity declared in the sheet")
        return WriteDtdEntity(path);
    if (kind == "an outside DTD in the shared strings")
        return WriteWorkbook(path, sheetOf(one), [](TPart& p) {
            // A DOCTYPE that names an outside file. It is expected to meet the same DTD refusal as
            // an entity declared in the sheet.
            p.Add(kXmlHead + "<!DOCTYPE sst SYSTEM \"file:///etc/passwd\">\n<sst xmlns=\"" + kMain
                  + "\"><si><t>甲</t></si></sst>");
        });
    if (kind == "text file over the size bound")
        return writeText([](QFile& f) { f.resize(kMaxTextFileBytes + 1); });
    if (kind == "text file of too many lines")
        return writeText([](QFile& f) { f.write("a" + QByteArray("\n").repeated(kMaxTextRows + 1)); });
    if (kind == "text file of too many cells")
        return writeText([](QFile& f) {
            // Each line holds 100 fields, and 60,001 lines give 6,000,100 cells while the row
            // count stays far below its own bound.
            f.write((QByteArray("1,").repeated(99) + "1\n").repeated(kMaxCells / 100 + 1));
        });
    if (kind == "text file with a line too wide")
        return writeText([](QFile& f) { f.write("a" + QByteArray(",a").repeated(16384) + "\n"); });
    // An unknown kind makes no file, so a misspelled kind in a row fails at QVERIFY(Make(...)).
    return false;
}

} // namespace

class TestSheetBounds : public QObject {
    Q_OBJECT

    QTemporaryDir FDir;

    // Every row writes into the one temporary folder, which is removed along with the test object.
    QString Path(const QString& name) const { return FDir.filePath(name); }

private slots:
    void initTestCase() { QVERIFY(FDir.isValid()); }

    // Each is refused with the bound it passes, before it fills the memory.
    void refusedWithTheBoundNamed_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("message");
        QTest::newRow("1 GB of tiny shared strings in 1 MB") << "gigabyte of tiny shared strings" << "tiny.xlsx"
                                                              << "工作簿太大：解压后超过 512 MB，无法读取：tiny.xlsx";
        QTest::newRow("shared strings past their bound") << "a shared string more than the table holds" << "sst.xlsx"
                                                         << "工作簿太大：不同的文字超过 600 万条，无法读取：sst.xlsx";
        QTest::newRow("declared sizes that add up past the bound") << "two parts declared large" << "sum.xlsx"
                                                                   << "工作簿太大：解压后超过 512 MB，无法读取：sum.xlsx";
        QTest::newRow("a declared size smaller than the part: no more is unpacked")
            << "declared size lies" << "lie.xlsx" << "工作簿已损坏，无法读取：lie.xlsx";
        QTest::newRow("cells past their bound") << "a cell more than the bound" << "cells.xlsx"
                                                << "工作簿太大：单元格超过 600 万个，无法读取：cells.xlsx";
        QTest::newRow("characters past their bound") << "more characters than the bound" << "chars.xlsx"
                                                     << "工作簿太大：文字超过 6000 万字，无法读取：chars.xlsx";
        QTest::newRow("one cell's text past its bound") << "one text of many runs" << "runs.xlsx"
                                                        << "工作簿太大：一个单元格的文字超过 100 万字，无法读取：runs.xlsx";
        QTest::newRow("one piece of XML past its bound") << "a comment of two megabytes" << "comment.xlsx"
                                                         << "工作簿太大：其中一项内容超过 1 MB，无法读取：comment.xlsx";
        QTest::newRow("entity declared in a DTD") << "an entity declared in the sheet" << "entity.xlsx"
                                                  << "工作簿含有不支持的 DTD，无法读取：entity.xlsx";
        QTest::newRow("outside DTD") << "an outside DTD in the shared strings" << "system.xlsx"
                                     << "工作簿含有不支持的 DTD，无法读取：system.xlsx";
        QTest::newRow("text file past its size bound") << "text file over the size bound" << "huge.csv"
                                                       << "文件太大：超过 128 MB，无法读取：huge.csv";
        QTest::newRow("text file past its rows bound") << "text file of too many lines" << "lines.txt"
                                                       << "文件太大：超过 600 万行，无法读取：lines.txt";
        QTest::newRow("text file past its cells bound") << "text file of too many cells" << "cells.csv"
                                                        << "文件太大：单元格超过 600 万个，无法读取：cells.csv";
        QTest::newRow("text file with a record wider than a sheet") << "text file with a line too wide" << "wide.csv"
                                                                    << "文件太大：一行超过 16384 列，无法读取：wide.csv";
    }
    void refusedWithTheBoundNamed()
    {
        QFETCH(QString, kind);
        QFETCH(QString, name);
        QFETCH(QString, message);
        const QString path = Path(name);
        // The file is written before the measure starts, so the peak counts the reading only.
        QVERIFY(Make(kind, path));
        QString error;
        // A negative figure means no peak could be measured, and the memory check below is skipped
        // in that case.
        const double grew = PeakMemory::PeakGrowthMb([&] { error = SheetTestKit::ReadError(path); });
        // The file is removed before the compares, because a failed QCOMPARE returns at once and
        // would leave a large file in the folder.
        QFile::remove(path);
        QCOMPARE(error, message);
        if (grew >= 0)
            QVERIFY2(grew < kRefusalMb, qPrintable(QStringLiteral("peak memory grew by %1 MB").arg(grew)));
    }

    // One cell far out in each row is no attack: the coordinate costs
    // nothing, the cell is read.
    void farColumnCellsAreRead_data()
    {
        QTest::addColumn<int>("rows");
        QTest::addColumn<double>("mb");
        // Reading a thousand such rows took 415 MB when every row was
        // grown out to its last cell.
        QTest::newRow("1,000 rows") << 1000 << 20.0;
        // 1,048,576 rows are the most a sheet can have. A 200 MB limit for all of them holds only
        // if memory follows the one cell kept per row, not the column number.
        QTest::newRow("every row a sheet has") << 1048576 << 200.0;
    }
    void farColumnCellsAreRead()
    {
        QFETCH(int, rows);
        QFETCH(double, mb);
        const QString path = Path(QStringLiteral("far.xlsx"));
        QVERIFY(WriteFarColumnRows(path, rows));
        QStringList titles;
        int columns = 0;
        qsizetype stored = 0;
        const double grew = PeakMemory::PeakGrowthMb([&] {
            const TSheet sheet = TSheetFile(path).Read(0);
            columns = sheet.ColumnCount;
            stored = sheet.StoredCells();
            // Column 16383, counted from 0, is the sheet's last column, where each row's single
            // cell lies.
            titles = TitlesFromSheet(sheet, {16383}, false);
        });
        QFile::remove(path);
        // The sheet is as wide as its farthest cell, yet the store holds exactly one cell for each
        // row.
        QCOMPARE(columns, 16384);
        QCOMPARE(stored, qsizetype(rows));
        QCOMPARE(titles.size(), rows);
        QCOMPARE(titles.count(QStringLiteral("远方")), rows);
        if (grew >= 0)
            QVERIFY2(grew < mb, qPrintable(QStringLiteral("peak memory grew by %1 MB").arg(grew)));
    }

    // A FIFO or a folder under a list's name exists but is no file; a FIFO
    // is never opened (the open would wait for a writer).
    void notPlainFiles_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("kind");
        QTest::newRow("FIFO named .xlsx") << "pipe.xlsx" << "fifo";
        QTest::newRow("FIFO named .csv") << "pipe.csv" << "fifo";
        QTest::newRow("folder named .xlsx") << "folder.xlsx" << "folder";
        QTest::newRow("folder named .txt") << "folder.txt" << "folder";
    }
    void notPlainFiles()
    {
        QFETCH(QString, name);
        QFETCH(QString, kind);
        const QString path = Path(name);
        std::unique_ptr<TFifoWatch> watch;
        QVERIFY(RefusedFiles::Make(kind, path, watch));
        // The message carries the path exactly as it was given, and a FIFO has to be refused
        // without being opened.
        QCOMPARE(SheetTestKit::ReadError(path), QStringLiteral("不是普通文件：") + path);
        // Only the FIFO rows set a watch. A reader seen on it would mean that the pipe was opened.
        if (watch)
            QVERIFY(!watch->ReaderSeen());
    }
};

QTEST_GUILESS_MAIN(TestSheetBounds)
#include "tst_sheet_bounds.moc"
