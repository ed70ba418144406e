// The import window's file import: "从文件导入…" and a dropped file, the
// column choice for files with several columns or worksheets, the paste
// import's rules and counters for the rows, and files that cannot be read.

#include "HostileWorkbooks.h"
#include "NamesTestKit.h"
#include "../sheets/SheetTestKit.h"
#include "RefusedFiles.h"
#include "uGbk.h"
#include "ufrmImportColumns.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QLabel>
#include <QListWidget>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QTableWidget>
#include <QUrl>

using namespace NamesKit;

namespace {

// Workbook read in place from the fixtures folder: one sheet whose header row names three columns,
// which the column dialog maps to the id, name and group roles, with five data rows beneath it.
const QString kLibreOfficeStaff = QStringLiteral(RAFFLE_FIXTURES "/sheets/staff-libreoffice.xlsx");

} // namespace

// init builds a fresh TKit for each test, and files go into FFiles. Every import starts at
// btnFileImport, with the open-file answer queued in Sinks.OpenNames beforehand. A test that needs
// the column dialog swaps RunColumnDialog for a lambda that inspects or answers it, and cleanup
// puts the real runner back.
class TestNameFileImport : public QObject {
    Q_OBJECT

    std::unique_ptr<TKit> K;
    // One scratch folder for the whole test object, so data rows that reuse a name such as
    // list.xlsx overwrite the file of the row before; Write opens WriteOnly, which truncates.
    QTemporaryDir FFiles;
    // The real dialog runner, captured once before any test replaces it. This keeps a lambda from
    // one test, which may reference that test's locals, from leaking into the next.
    std::function<bool(TfrmImportColumns&)> FRealDialog;

    TfrmNameImport& Import() { return K->Import; }
    // Reads the saved, repeated and skipped labels as numbers. A label that does not parse reads
    // as 0 through toLongLong.
    TCounts Shown()
    {
        return {Import().lblSaveCount->text().toLongLong(), Import().lblRepeatCount->text().toLongLong(),
                Import().lblEmptyCount->text().toLongLong()};
    }
    QString File(const QString& name) const { return FFiles.filePath(name); }
    // A QVERIFY failure here returns from Write only, so the calling test goes on and fails at a
    // later check. The file is closed when f leaves scope.
    static void Write(const QString& path, const QByteArray& bytes)
    {
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
    // The path has to be queued before the click because the button asks the sink during the
    // click. cancelInTheOpenDialogDoesNothing clicks with nothing queued and expects no import.
    void ChooseFile(const QString& path)
    {
        K->Sinks.OpenNames << path;
        Import().btnFileImport->click();
    }
    // Sets every item of the column list, ticking exactly the indexes given. An empty list unticks
    // them all, which the dialog answers by disabling OK.
    static void Check(TfrmImportColumns& d, const QList<int>& columns)
    {
        for (int i = 0; i < d.lstColumns->count(); ++i)
            d.lstColumns->item(i)->setCheckState(columns.contains(i) ? Qt::Checked : Qt::Unchecked);
    }
    // Preview column 0 holds the title as it would be stored: the ticked columns joined by a
    // space, as columnsChosenInThePreview shows.
    static QString PreviewTitle(const TfrmImportColumns& d, int row) { return d.tblPreview->item(row, 0)->text(); }

private Q_SLOTS:
    void initTestCase() { FRealDialog = TfrmNameImport::RunColumnDialog; }
    void init() { K = std::make_unique<TKit>(); }
    void cleanup()
    {
        K.reset();
        TfrmNameImport::RunColumnDialog = FRealDialog;
    }

    // One column: no questions, the rows go straight through the rules.
    void aOneColumnFileImportsAtOnce()
    {
        AddParticipants({QStringLiteral("Tom")});
        // GBK with CR LF breaks. The final break adds no line, so six lines reach the rules: 张三, "
        // tom ", an empty line, 李四, 张三 again, and 王   五.
        Write(File("list.txt"), EncodeGbk(QStringLiteral("张三\r\n  tom \r\n\r\n李四\r\n张三\r\n王   五\r\n")));
        bool asked = false;
        // Returning true means a dialog shown by mistake would still let the import finish, and
        // asked exposes it.
        TfrmNameImport::RunColumnDialog = [&](TfrmImportColumns&) { return asked = true; };
        const QString pasted = Import().mmName->toPlainText();
        ChooseFile(File("list.txt"));
        QVERIFY(!asked);
        QCOMPARE(K->Sinks.OpenDialogs,
                 QStringList{QStringLiteral("从文件导入名单|名单文件(*.xlsx *.csv *.txt);;xlsx文件(*.xlsx);;csv文件(*.csv);;txt文件(*.txt)")});
        QVERIFY(K->Sinks.Errors.isEmpty());
        // Worked numbers: "  tom " trims to tom, which matches the stored Tom ignoring case, so it
        // is repeated. The second 张三 is repeated too, the empty line is skipped, and the other
        // three lines are saved.
        QCOMPARE(Shown(), (TCounts{3, 2, 1}));
        QCOMPARE(StoredTitles(), (QStringList{"Tom", "张三", "李四", "王   五"}));
        QCOMPARE(Import().lblFile->text(), QStringLiteral("文件：list.txt"));
        QCOMPARE(Import().mmName->toPlainText(), pasted); // the pasted lines stay for the operator
        // Four rows: the stored Tom plus the three new names, so the name window was refreshed
        // after the run.
        QCOMPARE(K->Names.Adapter()->RowCount(), 4);      // the name list follows
    }

    void cancelInTheOpenDialogDoesNothing()
    {
        // Nothing is queued in OpenNames, so the open dialog is asked once and yields no file.
        Import().btnFileImport->click();
        QCOMPARE(K->Sinks.OpenDialogs.size(), 1);
        QCOMPARE(Shown(), (TCounts{0, 0, 0}));
        QCOMPARE(StoredTitles(), QStringList{});
    }

    // A workbook saved by a spreadsheet program: the preview, two columns
    // joined, the header left out.
    void columnsChosenInThePreview()
    {
        int shown = 0;
        TfrmNameImport::RunColumnDialog = [&](TfrmImportColumns& d) {
            ++shown;
            // At first: the header texts 工号/姓名/部门 tick the header box,
            // the name is the 姓名 column, 工号 and 部门 have their roles;
            // one sheet, so no sheet list.
            [&] {
                QVERIFY(!d.cbbSheet->isVisibleTo(&d));
                QVERIFY(d.Header());
                QCOMPARE(d.Columns(), QList<int>{1});
                QCOMPARE(d.cbbIdColumn->currentData().toInt(), 0);
                QCOMPARE(d.cbbGroupColumn->currentData().toInt(), 2);
                QCOMPARE(d.lstColumns->count(), 3);
                QCOMPARE(PreviewTitle(d, 0), QStringLiteral("张三"));
                QCOMPARE(d.tblPreview->item(1, 1)->text(), QStringLiteral("007"));
                // The operator can say otherwise: the first row is then a row.
                d.chkHeader->setChecked(false);
                QCOMPARE(PreviewTitle(d, 0), QStringLiteral("姓名"));
                // Unticking the header turns the header row into data, which shifts every row down
                // by one: 007 moves from preview row 1 to row 2.
                QCOMPARE(d.tblPreview->item(2, 1)->text(), QStringLiteral("007"));
                d.chkHeader->setChecked(true);
                QCOMPARE(d.lstColumns->item(1)->text(), QStringLiteral("第 2 列（B）：姓名"));
                Check(d, {});
                // With no column ticked, OK stays disabled and lblMsg explains why.
                QVERIFY(!d.btnOk->isEnabled());
                QCOMPARE(d.lblMsg->text(), QStringLiteral("请至少选择一列。"));
                Check(d, {1, 2});
                QVERIFY(d.btnOk->isEnabled());
                QCOMPARE(PreviewTitle(d, 0), QStringLiteral("张三 销售部"));
                // The third data row previews as just 王五, so an empty second column adds nothing
                // to the joined title.
                QCOMPARE(PreviewTitle(d, 2), QStringLiteral("王五"));
                QCOMPARE(d.lblRows->text(),
                         QStringLiteral("共 5 行将按导入规则导入（去掉首尾空白，重复和空行不导入）。"
                                        "工号已有的人更新其信息；同名不同工号的人都会导入，名字后加部门或工号以示区分。"));
            }();
            return true;
        };
        ChooseFile(kLibreOfficeStaff);
        QCOMPARE(shown, 1);
        QVERIFY2(K->Sinks.Errors.isEmpty(), qPrintable(K->Sinks.Errors.join(u'\n')));
        // Worked numbers: the five rows reported by lblRows give four saved and one skipped as
        // empty, with no repeats.
        QCOMPARE(Shown(), (TCounts{4, 0, 1}));
        QCOMPARE(StoredTitles(), (QStringList{"张三 销售部", "李四 财务部", "王五", "赵六 人事部"}));
        // The file label carries the worksheet that was read, in brackets after the file name.
        QCOMPARE(Import().lblFile->text(), QStringLiteral("文件：staff-libreoffice.xlsx（员工）"));
    }

    void cancelInThePreviewStoresNothing()
    {
        // A value no import would produce: if it is still 9 afterwards, a cancelled preview left
        // the counters untouched.
        Import().lblSaveCount->setText(QStringLiteral("9"));
        TfrmNameImport::RunColumnDialog = [](TfrmImportColumns&) { return false; };
        ChooseFile(kLibreOfficeStaff);
        QCOMPARE(StoredTitles(), QStringList{});
        QCOMPARE(Import().lblSaveCount->text(), QStringLiteral("9"));
        QVERIFY(K->Sinks.Errors.isEmpty());
    }

    // Several worksheets: the list of sheets, another sheet chosen, an
    // empty one refused in the dialog.
    void anotherWorksheet()
    {
        // Unavailable returns a reason when the sheet-making tool is missing, and an empty string
        // when the tool can run.
        const QString unavailable = SheetTestKit::Unavailable();
        if (!unavailable.isEmpty())
            SKIP_WITHOUT_TOOL(unavailable);
        // With the tool at hand, a failure of the script is the test's.
        bool made = false;
        // Runs the kit's make step in the scratch folder, which creates staff.xlsx there. out
        // carries the tool's output for the failure message.
        const QByteArray out = SheetTestKit::Run({QStringLiteral("make"), FFiles.path()}, &made);
        QVERIFY2(made, out.constData());
        TfrmNameImport::RunColumnDialog = [&](TfrmImportColumns& d) {
            [&] {
                QVERIFY(d.cbbSheet->isVisibleTo(&d));
                // Three sheets are offered. Index 2 is an empty sheet, which puts a message in the
                // dialog and disables OK. Index 1 is the sheet that gets imported.
                QCOMPARE(d.cbbSheet->count(), 3);
                d.cbbSheet->setCurrentIndex(2);
                QCOMPARE(d.lblMsg->text(), QStringLiteral("工作表“空白”中没有任何内容：staff.xlsx"));
                QVERIFY(!d.btnOk->isEnabled());
                d.cbbSheet->setCurrentIndex(1);
                // Choosing a sheet with content clears the previous message and enables OK again.
                QCOMPARE(d.lblMsg->text(), QString());
                QVERIFY(d.btnOk->isEnabled());
                QCOMPARE(PreviewTitle(d, 1), QStringLiteral("嘉宾乙"));
            }();
            return true;
        };
        ChooseFile(File("staff.xlsx"));
        QCOMPARE(StoredTitles(), (QStringList{"嘉宾甲", "嘉宾乙"}));
        QCOMPARE(Shown(), (TCounts{2, 0, 0}));
        QCOMPARE(Import().lblFile->text(), QStringLiteral("文件：staff.xlsx（嘉宾）"));
    }

    void badFilesAreReportedAndStoreNothing_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("message");
        // Content under an .xlsx name that is not a workbook, so reading it fails with a message
        // that names the file.
        QTest::newRow("not a workbook") << "list.xlsx" << QByteArray("张三\n") << "该文件不是 .xlsx 工作簿，无法读取：list.xlsx";
        // A CSV holding only line breaks is refused as having no content, rather than being
        // imported as skipped rows.
        QTest::newRow("empty csv") << "list.csv" << QByteArray("\r\n\r\n") << "文件中没有任何内容：list.csv";
        // A .xls name is refused by its type, and the message lists the three accepted types.
        QTest::newRow("old workbook") << "list.xls" << QByteArray("\xD0\xCF\x11\xE0", 4)
                                      << "不支持的文件类型：list.xls。请选择 .xlsx、.csv 或 .txt 文件。";
    }
    void badFilesAreReportedAndStoreNothing()
    {
        QFETCH(QString, name);
        QFETCH(QByteArray, bytes);
        QFETCH(QString, message);
        Write(File(name), bytes);
        // Sentinel counter value, checked at the end to show that a refused file does not reset
        // the counters.
        Import().lblSaveCount->setText(QStringLiteral("7"));
        ChooseFile(File(name));
        // Exactly one error, the message of this row, and nothing else.
        QCOMPARE(K->Sinks.Errors, QStringList{message});
        QCOMPARE(StoredTitles(), QStringList{});
        QCOMPARE(Import().lblSaveCount->text(), QStringLiteral("7"));
    }

    // Files made to take the reader down, and names that are no plain file:
    // the operator reads what is wrong, nothing is stored, no wait on a FIFO.
    void hostileFilesAreReportedAndStoreNothing_data() { RefusedFiles::AddRows(); }
    void hostileFilesAreReportedAndStoreNothing()
    {
        QFETCH(QString, kind);
        QFETCH(QString, name);
        QFETCH(QString, message);
        const QString path = File(name);
        // RefusedFiles::Make may fill watch for kinds that need one. When it does, the test ends
        // by requiring that the watch saw no reader.
        std::unique_ptr<TFifoWatch> watch;
        QVERIFY(RefusedFiles::Make(kind, path, watch));
        bool asked = false;
        TfrmNameImport::RunColumnDialog = [&](TfrmImportColumns&) { return asked = true; };
        Import().lblSaveCount->setText(QStringLiteral("7"));
        ChooseFile(path);
        // Each message row holds a %1 that takes the full path, not only the file name.
        QCOMPARE(K->Sinks.Errors, QStringList{message.arg(path)});
        // These files are refused before any column dialog is shown.
        QVERIFY(!asked);
        QCOMPARE(StoredTitles(), QStringList{});
        QCOMPARE(Import().lblSaveCount->text(), QStringLiteral("7"));
        if (watch)
            QVERIFY(!watch->ReaderSeen());
    }

    // One cell in the last column (XFD) of each row: the column can be
    // chosen and imported like any other.
    void aCellInTheLastColumn()
    {
        const QString path = File("far.xlsx");
        // Writes 1000 rows, each with its only cell in the last of 16384 columns.
        QVERIFY(HostileWorkbooks::WriteFarColumnRows(path, 1000));
        int shown = 0;
        TfrmNameImport::RunColumnDialog = [&](TfrmImportColumns& d) {
            ++shown;
            [&] {
                // The list offers every column up to the last, with index 16383 labelled by its
                // letters.
                QCOMPARE(d.lstColumns->count(), 16384);
                QCOMPARE(d.lstColumns->item(16383)->text(), QStringLiteral("第 16384 列（XFD）"));
                Check(d, {16383});
                QCOMPARE(PreviewTitle(d, 0), QStringLiteral("远方"));
                QCOMPARE(d.lblRows->text(), QStringLiteral("共 1000 行将按导入规则导入（去掉首尾空白，重复和空行不导入）。"));
            }();
            return true;
        };
        ChooseFile(path);
        QCOMPARE(shown, 1);
        QVERIFY2(K->Sinks.Errors.isEmpty(), qPrintable(K->Sinks.Errors.join(u'\n')));
        QCOMPARE(StoredTitles(), QStringList{QStringLiteral("远方")});
        // Worked numbers: all 1000 rows carry the same text, so the first is saved and the other
        // 999 count as repeated.
        QCOMPARE(Shown(), (TCounts{1, 999, 0}));
    }

    void aDroppedFileIsImported()
    {
        Write(File("drop.csv"), QByteArray("\xEF\xBB\xBF") + QStringLiteral("甲\n乙\n").toUtf8());
        // QDragEnterEvent and QDropEvent do not take ownership of their mime data, so the test
        // deletes data and other itself at the end.
        auto* data = new QMimeData;
        data->setUrls({QUrl::fromLocalFile(File("drop.csv"))});
        QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
        // QPlainTextEdit receives drag and drop on its viewport, so the events are sent there
        // rather than to the text box itself.
        QCoreApplication::sendEvent(Import().mmName->viewport(), &enter);
        QVERIFY(enter.isAccepted());
        QDropEvent drop(QPointF(10, 10), Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(Import().mmName->viewport(), &drop);
        QVERIFY(drop.isAccepted());
        // The drop handler returns before anything is stored, and QTRY_COMPARE then waits for the
        // deferred import.
        QCOMPARE(StoredTitles(), QStringList{}); // imported once the drop is over
        QTRY_COMPARE(StoredTitles(), (QStringList{"甲", "乙"}));
        // The dropped file's path is not inserted into the pasted text.
        QVERIFY(!Import().mmName->toPlainText().contains(QStringLiteral("drop.csv")));
        QCOMPARE(Shown(), (TCounts{2, 0, 0}));

        // Anything else dropped is the text box's, as before.
        auto* other = new QMimeData;
        other->setUrls({QUrl::fromLocalFile(File("picture.png"))});
        QDragEnterEvent refused(QPoint(10, 10), Qt::CopyAction, other, Qt::LeftButton, Qt::NoModifier);
        // Sent to the window itself: a file of another type is refused at drag-enter.
        QCoreApplication::sendEvent(&Import(), &refused);
        QVERIFY(!refused.isAccepted());
        delete data;
        delete other;
    }
};

QTEST_MAIN(TestNameFileImport)
#include "tst_name_file_import.moc"
