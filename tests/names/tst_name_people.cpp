// The participants as people in the setup windows: the column roles of
// "选择导入的列" (guessed from the header, every guess changeable), the
// import by 工号 with its counters, and the name list's person columns
// (shown, shown on demand, sorted, searched, edited, exported).

#include "NamesTestKit.h"
#include "uGbk.h"
#include "uPeople.h"
#include "uSheetReader.h"
#include "ufrmImportColumns.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableWidget>

using namespace NamesKit;

namespace {

const QString kPeopleFile = QStringLiteral(RAFFLE_FIXTURES "/sheets/people-libreoffice.xlsx");
const QString kPeopleFile2 = QStringLiteral(RAFFLE_FIXTURES "/sheets/people-libreoffice-2.xlsx");

QStringList Checked(const TfrmImportColumns& d)
{
    QStringList out;
    for (int i = 0; i < d.lstColumns->count(); ++i)
        if (d.lstColumns->item(i)->checkState() == Qt::Checked)
            out << d.lstColumns->item(i)->text();
    return out;
}

} // namespace

class TestNamePeople : public QObject {
    Q_OBJECT

    std::unique_ptr<TKit> K;
    std::function<bool(TfrmImportColumns&)> FRealDialog;

    TfrmNameImport& Import() { return K->Import; }
    TfrmName& Names() { return K->Names; }
    QStringList Column(int c) { return GridColumn(K->Names, c); }
    QStringList Counters()
    {
        return {Import().lblSaveCount->text(), Import().lblRepeatCount->text(), Import().lblEmptyCount->text(),
                Import().lblUpdateCount->text()};
    }
    void ImportFile(const QString& path)
    {
        K->Sinks.OpenNames << path;
        Import().btnFileImport->click();
        QVERIFY2(K->Sinks.Errors.isEmpty(), qPrintable(K->Sinks.Errors.join(u'\n')));
    }
    void ImportStaff()
    {
        TfrmNameImport::RunColumnDialog = [](TfrmImportColumns&) { return true; };
        ImportFile(kPeopleFile);
    }
    // Types Text into a cell's in-place editor and commits it.
    void Edit(int Row, int Column, const QString& Text)
    {
        TGridView* vst = Names().vst;
        vst->setCurrentIndex(vst->model()->index(Row, Column));
        Names().vstClick();
        QVERIFY(vst->IsEditing());
        auto* editor = vst->viewport()->findChild<QLineEdit*>();
        QVERIFY(editor);
        QCOMPARE(editor->text(), Names().Adapter()->GetRowNode(Row)->value[Column]);
        editor->setText(Text);
        QTest::keyClick(editor, Qt::Key_Return);
        QTRY_VERIFY(!vst->IsEditing());
        Settle();
    }
    int RowOf(const QString& title) { return int(Column(2).indexOf(title)); }
    static QByteArray FileBytes(const QString& path)
    {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<no file>");
    }

private Q_SLOTS:
    void initTestCase() { FRealDialog = TfrmNameImport::RunColumnDialog; }
    void init()
    {
        K = std::make_unique<TKit>();
        Names().resize(918, 600);
    }
    void cleanup()
    {
        K.reset();
        TfrmNameImport::RunColumnDialog = FRealDialog;
    }

    // ------------------------------------------------------------------ the column dialog

    // A first row of header texts ticks the header box by itself and
    // chooses every role, the name in the 姓名 column (not the first).
    void rolesAreGuessedFromTheHeader()
    {
        int shown = 0;
        TfrmNameImport::RunColumnDialog = [&](TfrmImportColumns& d) {
            ++shown;
            [&] {
                QVERIFY(d.chkHeader->isChecked());
                QCOMPARE(Checked(d), QStringList{"第 2 列（B）：姓名"});
                QCOMPARE(d.cbbIdColumn->currentText(), QStringLiteral("第 1 列（A）：工号"));
                QCOMPARE(d.cbbGroupColumn->currentText(), QStringLiteral("第 3 列（C）：部门"));
                QCOMPARE(d.cbbPhoneColumn->currentText(), QStringLiteral("第 4 列（D）：手机"));
                QCOMPARE(d.cbbPhotoColumn->currentText(), QStringLiteral("第 5 列（E）：照片"));
                QVERIFY(d.chkKeepOthers->isChecked());
                QCOMPARE(d.tblPreview->item(0, 0)->text(), QStringLiteral("张伟"));
                QCOMPARE(d.tblPreview->horizontalHeaderItem(1)->text(), QStringLiteral("工号 [工号]"));
                QCOMPARE(d.lblRows->text(),
                         QStringLiteral("共 7 行将按导入规则导入（去掉首尾空白，重复和空行不导入）。"
                                        "工号已有的人更新其信息；同名不同工号的人都会导入，名字后加部门或工号以示区分。"));
            }();
            return true;
        };
        ImportFile(kPeopleFile);
        QCOMPARE(shown, 1);
        QCOMPARE(Counters(), (QStringList{"5", "0", "2", "0"}));
        QCOMPARE(StoredTitles(), (QStringList{"张伟（销售部）", "张伟（研发部）", "李娜", "王芳", "赵强"}));

        // The same list with one 部门 changed: 0 new, the update counted.
        ImportFile(kPeopleFile2);
        QCOMPARE(Counters(), (QStringList{"0", "4", "2", "1"}));
        QCOMPARE(StoredTitles(), (QStringList{"张伟（销售部）", "张伟（市场部）", "李娜", "王芳", "赵强"}));
        // The name list was refreshed with the new 部门.
        QCOMPARE(Column(TfrmName::kColDept), (QStringList{"销售部", "市场部", "财务部", "销售部", "行政部"}));
    }

    // Every guess can be changed: no 工号 (then the name is the identity),
    // the name from two columns, no other column kept.
    void everyGuessCanBeChanged()
    {
        TfrmNameImport::RunColumnDialog = [&](TfrmImportColumns& d) {
            [&] {
                d.cbbIdColumn->setCurrentIndex(0);
                QCOMPARE(d.cbbIdColumn->currentText(), QStringLiteral("（无）"));
                d.lstColumns->item(2)->setCheckState(Qt::Checked);
                d.cbbGroupColumn->setCurrentIndex(0);
                d.chkKeepOthers->setChecked(false);
                QCOMPARE(d.tblPreview->item(0, 0)->text(), QStringLiteral("张伟 销售部"));
                TImportRoles expected;
                expected.NameColumns = {1, 2};
                expected.PhoneColumn = 3;
                expected.PhotoColumn = 4;
                QVERIFY(d.Roles() == expected);
            }();
            return true;
        };
        ImportFile(kPeopleFile);
        // A blank name cell is left out of the name the columns make: the
        // row of U+3000 is named by its 部门 alone.
        QCOMPARE(Counters(), (QStringList{"6", "0", "1", "0"}));
        QCOMPARE(StoredTitles(),
                 (QStringList{"张伟 销售部", "张伟 研发部", "李娜 财务部", "王芳 销售部", "人事部", "赵强 行政部"}));
        QCOMPARE(QueryColumn(QStringLiteral("select Phone from tb_Person order by NameID")),
                 (QStringList{"13800001023", "13900001024", "13700000007", "", "13600001030", ""}));
    }

    // A list without header texts: nothing is ticked, the first column is
    // the name, no role is chosen, and the import is the plain one.
    void noHeaderNoGuess()
    {
        QFile f(K->Folder.Path() + QStringLiteral("list.csv"));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(QStringLiteral("张三,销售部\r\n李四,研发部\r\n").toUtf8());
        f.close();
        TfrmNameImport::RunColumnDialog = [&](TfrmImportColumns& d) {
            [&] {
                QVERIFY(!d.chkHeader->isChecked());
                QCOMPARE(Checked(d), QStringList{"第 1 列（A）"});
                for (QComboBox* box : {d.cbbIdColumn, d.cbbGroupColumn, d.cbbPhoneColumn, d.cbbPhotoColumn})
                    QCOMPARE(box->currentText(), QStringLiteral("（无）"));
                QVERIFY(!d.chkKeepOthers->isChecked());
            }();
            return true;
        };
        ImportFile(f.fileName());
        QCOMPARE(StoredTitles(), (QStringList{"张三", "李四"}));
        QCOMPARE(QueryColumn(QStringLiteral("select count(*) from tb_Person")), QStringList{"0"});
    }

    // Pasted lines follow the blank rule too: a line of ideographic
    // spaces is an empty line, never a participant.
    void pastedBlankLinesAreEmpty()
    {
        Import().mmName->setPlainText(QStringLiteral("张三\n\u3000\u3000\n \u3000\t\n李\u3000四"));
        Import().btnImport->click();
        QCOMPARE(Counters(), (QStringList{"2", "0", "2", "0"}));
        QCOMPARE(StoredTitles(), (QStringList{"张三", "李\u3000四"}));
    }

    // ------------------------------------------------------------------ the name list

    void personColumnsAreShown()
    {
        ImportStaff();
        Names().ShowNameList(false);
        QCOMPARE(Column(TfrmName::kColEmpNo), (QStringList{"1023", "1024", "A007", "0099", ""}));
        QCOMPARE(Column(TfrmName::kColDept), (QStringList{"销售部", "研发部", "财务部", "销售部", "行政部"}));
        QCOMPARE(Column(TfrmName::kColPhone), (QStringList{"13800001023", "13900001024", "13700000007", "", ""}));
        TGridView* vst = Names().vst;
        QVERIFY(!vst->isColumnHidden(TfrmName::kColEmpNo));
        QVERIFY(!vst->isColumnHidden(TfrmName::kColDept));
        for (int c : {TfrmName::kColPhone, TfrmName::kColPhoto, TfrmName::kColName})
            QVERIFY(vst->isColumnHidden(c));
        // 工号 stands before the title, 部门 after it.
        const QHeaderView* header = vst->horizontalHeader();
        QVERIFY(header->visualIndex(TfrmName::kColEmpNo) < header->visualIndex(2));
        QCOMPARE(header->visualIndex(TfrmName::kColDept), header->visualIndex(2) + 1);

        // The others on demand, from the header's menu; the choice stays
        // across reloads.
        std::unique_ptr<QMenu> menu(Names().BuildColumnMenu());
        QStringList entries;
        for (QAction* a : menu->actions())
            entries << a->text() + (a->isChecked() ? QStringLiteral(" ✓") : QString());
        QCOMPARE(entries, (QStringList{"工号 ✓", "部门 ✓", "手机", "照片", "姓名"}));
        menu->actions().at(2)->trigger();
        QVERIFY(!vst->isColumnHidden(TfrmName::kColPhone));
        Names().ShowNameList(false);
        QVERIFY(!vst->isColumnHidden(TfrmName::kColPhone));
        menu->actions().at(0)->trigger();
        QVERIFY(vst->isColumnHidden(TfrmName::kColEmpNo));
    }

    // The extra fields an import kept are columns too, on demand.
    void extraFieldsAreColumns()
    {
        QFile f(K->Folder.Path() + QStringLiteral("list.csv"));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(QStringLiteral("工号,姓名,职位,工龄\r\n1,张三,经理,5\r\n2,李四,,2\r\n").toUtf8());
        f.close();
        TfrmNameImport::RunColumnDialog = [](TfrmImportColumns&) { return true; };
        ImportFile(f.fileName());
        QCOMPARE(Names().ExtraFields(), (QStringList{"职位", "工龄"}));
        QCOMPARE(Names().vst->model()->headerData(TfrmName::kColFirstExtra, Qt::Horizontal).toString(),
                 QStringLiteral("职位"));
        QCOMPARE(Column(TfrmName::kColFirstExtra), (QStringList{"经理", ""}));
        QCOMPARE(Column(TfrmName::kColFirstExtra + 1), (QStringList{"5", "2"}));
        QVERIFY(Names().vst->isColumnHidden(TfrmName::kColFirstExtra));
        Names().SetColumnShown(TfrmName::kColFirstExtra, true);
        Edit(1, TfrmName::kColFirstExtra, QStringLiteral("主管"));
        QCOMPARE(LoadPerson(2).ExtraValue(QStringLiteral("职位")), QStringLiteral("主管"));
    }

    // Searching finds a keyword in the 工号 and 部门 columns too: the last
    // row that holds it.
    void searchFindsPersonColumns_data()
    {
        QTest::addColumn<QString>("keyword");
        QTest::addColumn<QString>("title");
        QTest::newRow("a 工号") << "a007" << "李娜";
        QTest::newRow("a 部门, last row that has it") << "销售" << "王芳";
        QTest::newRow("a title") << "赵" << "赵强";
        QTest::newRow("a hidden column is not searched") << "1370000" << "";
    }
    void searchFindsPersonColumns()
    {
        QFETCH(QString, keyword);
        QFETCH(QString, title);
        ImportStaff();
        Names().ShowNameList(false);
        K->Sinks.Inputs << keyword;
        Names().btnSearch->click();
        const TGridData* focused = Names().vst->FocusedData();
        QCOMPARE(focused ? focused->value[2] : QString(), title);
    }

    // Header clicks sort the person columns like any other.
    void sortsByPersonColumns()
    {
        ImportStaff();
        Names().ShowNameList(false);
        Names().Adapter()->DoHeaderClick(Qt::LeftButton, TfrmName::kColEmpNo); // descending first
        QCOMPARE(Column(TfrmName::kColEmpNo), (QStringList{"A007", "1024", "1023", "0099", ""}));
        Names().Adapter()->DoHeaderClick(Qt::LeftButton, TfrmName::kColDept); // ascending
        QCOMPARE(Column(TfrmName::kColDept), (QStringList{"研发部", "行政部", "财务部", "销售部", "销售部"}));
    }

    // Editing the person columns in place: a 工号 is one person's; a
    // participant with nothing stored of the person gets a record.
    void editsPersonColumns()
    {
        ImportStaff();
        AddParticipant(QStringLiteral("刘洋"));
        Names().ShowNameList(false);
        Edit(RowOf(QStringLiteral("王芳")), TfrmName::kColDept, QStringLiteral("人事部"));
        QCOMPARE(QueryColumn(QStringLiteral("select Dept from tb_Person where EmpNo = '0099'")), QStringList{"人事部"});

        Edit(RowOf(QStringLiteral("刘洋")), TfrmName::kColEmpNo, QStringLiteral("a007"));
        QCOMPARE(K->Sinks.Errors, QStringList{"工号已存在！"});
        QCOMPARE(QueryColumn(QStringLiteral("select count(*) from tb_Person where NameID = 6")), QStringList{"0"});
        K->Sinks.Errors.clear();
        Edit(RowOf(QStringLiteral("刘洋")), TfrmName::kColEmpNo, QStringLiteral(" 2001 "));
        QVERIFY(K->Sinks.Errors.isEmpty());
        QCOMPARE(QueryColumn(QStringLiteral("select EmpNo || '|' || Name from tb_Person where NameID = 6")),
                 QStringList{"2001|刘洋"});
        QCOMPARE(Column(TfrmName::kColEmpNo).value(RowOf(QStringLiteral("刘洋"))), QStringLiteral("2001"));

        // A corrected title corrects the person's name; a title told apart
        // leaves the name alone.
        Edit(RowOf(QStringLiteral("李娜")), 2, QStringLiteral("李雅娜"));
        QCOMPARE(QueryColumn(QStringLiteral("select Name from tb_Person where EmpNo = 'A007'")), QStringList{"李雅娜"});
        Edit(RowOf(QStringLiteral("张伟（研发部）")), 2, QStringLiteral("张伟（研发一部）"));
        QCOMPARE(QueryColumn(QStringLiteral("select Name from tb_Person where EmpNo = '1024'")), QStringList{"张伟"});

        // A row added with "新增" has no person to edit until its title is saved.
        Names().btnAdd->click();
        QVERIFY(!Names().vstEditing(Names().Adapter()->RowCount() - 1, TfrmName::kColDept));
        QVERIFY(Names().vstEditing(Names().Adapter()->RowCount() - 1, 2));
    }

    // "隐私显示" masks the phones the list shows; editing shows the whole number.
    void privacyMasksPhonesInTheList()
    {
        ImportStaff();
        Names().SetColumnShown(TfrmName::kColPhone, true);
        QVERIFY(WritePrivacySetting(true));
        Names().ShowNameList(false);
        const QAbstractItemModel* m = Names().vst->model();
        QCOMPARE(m->index(0, TfrmName::kColPhone).data(Qt::DisplayRole).toString(), QStringLiteral("138****1023"));
        QCOMPARE(m->index(0, TfrmName::kColPhone).data(Qt::EditRole).toString(), QStringLiteral("13800001023"));
        QVERIFY(WritePrivacySetting(false));
        Names().ShowNameList(false);
        QCOMPARE(m->index(0, TfrmName::kColPhone).data(Qt::DisplayRole).toString(), QStringLiteral("13800001023"));
    }

    // The TXT export is as it always was, whatever the grid shows; the
    // workbook has the people's columns, in the grid's order.
    void exportsOfPeople()
    {
        ImportStaff();
        Names().ShowNameList(false);
        Names().SetColumnShown(TfrmName::kColPhone, true);
        Names().Adapter()->DoHeaderClick(Qt::LeftButton, TfrmName::kColEmpNo); // descending
        K->Sinks.SaveNames << K->Folder.Path() + QStringLiteral("all.txt");
        Names().btnExportAll->click();
        QCOMPARE(FileBytes(K->Folder.Path() + QStringLiteral("all.txt")),
                 EncodeGbk(QStringLiteral("序号\t抽奖显示内容(不能重复)\t中奖奖项\t\r\n3\t李娜\t\t\r\n2\t张伟（研发部）\t\t\r\n"
                                          "1\t张伟（销售部）\t\t\r\n4\t王芳\t\t\r\n5\t赵强\t\t\r\n")));

        K->Sinks.SaveNames << K->Folder.Path() + QStringLiteral("all.xlsx");
        Names().btnExportAll->click();
        QVERIFY2(K->Sinks.Errors.isEmpty(), qPrintable(K->Sinks.Errors.join(u'\n')));
        const TSheet sheet = TSheetFile(K->Folder.Path() + QStringLiteral("all.xlsx")).Read(0);
        QList<QStringList> got;
        for (qsizetype r = 0; r < sheet.RowCount(); ++r) {
            QStringList cells;
            for (int c = 0; c < sheet.ColumnCount; ++c)
                cells << sheet.Cell(r, c);
            got << cells;
        }
        const QList<QStringList> expected{
            {"序号", "工号", "姓名", "部门", "手机", "抽奖显示内容(不能重复)", "中奖奖项"},
            {"3", "A007", "李娜", "财务部", "13700000007", "李娜", ""},
            {"2", "1024", "张伟", "研发部", "13900001024", "张伟（研发部）", ""},
            {"1", "1023", "张伟", "销售部", "13800001023", "张伟（销售部）", ""},
            {"4", "0099", "王芳", "销售部", "", "王芳", ""},
            {"5", "", "赵强", "行政部", "", "赵强", ""},
        };
        QCOMPARE(got, expected);
    }
};

QTEST_MAIN(TestNamePeople)
#include "tst_name_people.moc"
