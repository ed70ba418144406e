// While a verifiable draw's commitment is open, from the moment it is shown
// until its seed is revealed or it is withdrawn, every window and job that
// would change what the commitment binds refuses, saying why and how to end
// the freeze: the name list (add, rename, delete, clear), the import window,
// the number generator, the prize list and editor (add, edit, delete, move,
// clear). Afterwards they work again. (The command line's import is
// refused the same way: tst_verify_draw.)

#include "DrawTestKit.h"
#include "TestSupport.h"
#include "uDrawCommitment.h"
#include "uDrawLog.h"
#include "uStartUp.h"
#include "uVirtualTreeHelper.h"
#include "ufrmCreateNum.h"
#include "ufrmName.h"
#include "ufrmNameImport.h"
#include "ufrmPrize.h"
#include "ufrmPrizeEdit.h"

#include <QApplication>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <functional>

namespace {

// The exact text every refused action must report, once and alone.
const QString kFrozen = QStringLiteral(
    "公证抽奖进行中：名单和奖项已随公证码锁定，不能修改。抽奖结束、公布种子后即可修改；"
    "如需现在修改，请在抽奖界面的右键菜单中选择“公布种子”撤回本次公证抽奖（撤回会记入抽奖记录）。");

// Everything a commitment binds, and the winners, as the database holds them.
QStringList Snapshot()
{
    // Rows are tagged n, p and x by table, with fields joined by '|'; ifnull keeps a NULL column
    // from turning the whole SQLite concatenation into NULL.
    return QueryColumn(QStringLiteral("select 'n' || id || '|' || ifnull(Title, '') || '|' || ifnull(PrizeID, '')"
                                      " from tb_Name"))
        + QueryColumn(QStringLiteral("select 'p' || id || '|' || Title || '|' || AllNum || '|' || PerNum || '|' || Sort"
                                     " || '|' || ifnull(PrizeTitle, '') from tb_Prize"))
        + QueryColumn(QStringLiteral("select 'x' || NameID || '|' || ifnull(EmpNo, '') || '|' || ifnull(Name, '') || '|'"
                                     " || ifnull(Dept, '') || '|' || ifnull(Phone, '') || '|' || ifnull(Extra, '')"
                                     " from tb_Person"));
}

// The five windows whose actions the freeze must stop, owned together and destroyed together in
// cleanup.
struct TWindows {
    TfrmName Names;
    TfrmNameImport Import;
    TfrmCreateNum Generator;
    TFrmPrize Prizes;
    TfrmPrizeEdit Editor;

    // Connected as start-up connects them: the buttons that open another
    // window ask for it.
    TWindows()
    {
        // Linked through ConnectWindows, so a button that opens another window here opens the
        // member instance, whose visibility the test then checks.
        ConnectWindows({.NameImport = &Import, .Names = &Names, .Prizes = &Prizes, .PrizeEditor = &Editor,
                        .CreateNum = &Generator});
    }
};

using TAction = std::function<void(TWindows&, TTestSinks&)>;

} // namespace

// Registering the type lets TAction values go through QTest's data columns.
Q_DECLARE_METATYPE(TAction)

class TestDrawFreeze : public QObject {
    Q_OBJECT

    std::unique_ptr<TTestSinks> FSinks;
    std::unique_ptr<TTempProgramFolder> FFolder;
    // Made in init after the database rows exist, so the lists load that data.
    std::unique_ptr<TWindows> FWindows;

private Q_SLOTS:
    // Each case starts from a new program folder with two prizes and four names; 赵六 already has
    // the first prize by lowest id, and 张三 has a person row with an extra field, so the snapshot
    // covers winners and person columns.
    void init()
    {
        FSinks = std::make_unique<TTestSinks>();
        FFolder = std::make_unique<TTempProgramFolder>();
        AddPrize(QStringLiteral("一等奖"), 2, 1, 1, QStringLiteral("游戏机"));
        AddPrize(QStringLiteral("二等奖"), 3, 1, 2);
        AddNames({QStringLiteral("张三"), QStringLiteral("李四"), QStringLiteral("王五"), QStringLiteral("赵六")});
        ExecOrFail(QStringLiteral("update tb_Name set PrizeID = (select min(id) from tb_Prize) where Title = '赵六'"));
        ExecOrFail(QStringLiteral("insert into tb_Person(NameID, EmpNo, Name, Dept, Phone, Extra) select id, '1023',"
                                  " '张三', '销售部', '13800001023', '[[\"工位\",\"3F\"]]' from tb_Name where Title = '张三'"));
        FWindows = std::make_unique<TWindows>();
        FWindows->Names.ShowNameList(false);
        // The name list and the prize list are loaded before any action, so rows can be selected
        // by index.
        FWindows->Prizes.btnRefreshClick();
        // A modal window a refused command should never have opened is
        // closed again, so the test fails instead of waiting.
        auto* closer = new QTimer(&FWindows->Names);
        // Every 300 ms, any open modal window is closed, so a refused action that wrongly opens a
        // dialog fails the comparisons instead of blocking the event loop.
        connect(closer, &QTimer::timeout, closer, [] {
            if (QWidget* modal = QApplication::activeModalWidget())
                modal->close();
        });
        closer->start(300);
    }
    void cleanup()
    {
        // Torn down in the reverse order of init: the windows before the folder they read, then
        // the sinks.
        FWindows.reset();
        FFolder.reset();
        FSinks.reset();
    }

    void changesAreRefused_data()
    {
        QTest::addColumn<TAction>("action");
        QTest::addColumn<int>("answers"); // questions answered Yes, should any be asked
        QTest::newRow("name list: 新增") << TAction([](TWindows& w, TTestSinks&) { w.Names.btnAddClick(); }) << 0;
        QTest::newRow("name list: a new name typed")
            << TAction([](TWindows& w, TTestSinks&) { w.Names.vstNewText(TNameEdit{}, 2, QStringLiteral("新来的")); })
            << 0;
        QTest::newRow("name list: a name renamed") << TAction([](TWindows& w, TTestSinks&) {
            const QString id = QueryColumn(QStringLiteral("select id from tb_Name where Title = '张三'")).value(0);
            w.Names.vstNewText(TNameEdit{id, QStringLiteral("张三")}, 2, QStringLiteral("张三丰"));
        }) << 0;
        // The person's fields belong to the list as much as the title.
        for (const auto& [column, text] : {std::pair{TfrmName::kColEmpNo, "1024"}, std::pair{TfrmName::kColDept, "市场部"},
                                            std::pair{TfrmName::kColPhone, "13900000000"},
                                            std::pair{TfrmName::kColName, "张三丰"},
                                            std::pair{TfrmName::kColFirstExtra, "5F"}})
            QTest::addRow("name list: person column %d edited", column) << TAction([column, text](TWindows& w, TTestSinks&) {
                const QString id = QueryColumn(QStringLiteral("select id from tb_Name where Title = '张三'")).value(0);
                w.Names.vstNewText(TNameEdit{id, QStringLiteral("张三")}, column, QString::fromUtf8(text));
            }) << 0;
        QTest::newRow("name list: 删除") << TAction([](TWindows& w, TTestSinks&) {
            w.Names.Adapter()->SelectNodeByIndex(0, true);
            w.Names.btnDeleteClick();
        }) << 1;
        QTest::newRow("name list: 清空名单") << TAction([](TWindows& w, TTestSinks&) { w.Names.btnCleanClick(); }) << 1;
        QTest::newRow("name list: 清空中奖记录")
            << TAction([](TWindows& w, TTestSinks&) { w.Names.btnCleanAllLuckyClick(); }) << 1;
        QTest::newRow("name list: 生成号码") << TAction([](TWindows& w, TTestSinks&) { w.Names.btnAutoCreateClick(); })
                                         << 0;
        QTest::newRow("number generator: OK") << TAction([](TWindows& w, TTestSinks&) {
            w.Generator.edtStartNum->setText(QStringLiteral("1"));
            w.Generator.edtEndNum->setText(QStringLiteral("5"));
            w.Generator.btnOKClick();
        }) << 0;
        QTest::newRow("import window: pasted lines") << TAction([](TWindows& w, TTestSinks&) {
            w.Import.mmName->setPlainText(QStringLiteral("新来的\n又一个"));
            w.Import.btnImportClick();
        }) << 0;
        QTest::newRow("prize list: 增加") << TAction([](TWindows& w, TTestSinks&) { w.Prizes.btnAddClick(); }) << 0;
        QTest::newRow("prize list: 修改") << TAction([](TWindows& w, TTestSinks&) {
            w.Prizes.VST()->SelectNodeByIndex(0, true);
            w.Prizes.btnEditClick();
        }) << 0;
        QTest::newRow("prize list: 删除") << TAction([](TWindows& w, TTestSinks&) {
            w.Prizes.VST()->SelectNodeByIndex(0, true);
            w.Prizes.btnDeleteClick();
        }) << 1;
        QTest::newRow("prize list: 下移") << TAction([](TWindows& w, TTestSinks&) {
            w.Prizes.VST()->SelectNodeByIndex(0, true);
            w.Prizes.btnMoveDownClick();
        }) << 0;
        QTest::newRow("prize list: 只清空全部中奖记录")
            << TAction([](TWindows& w, TTestSinks&) { w.Prizes.btnCleanLuckyClick(); }) << 1;
        QTest::newRow("prize list: 清空全部奖项和中奖记录")
            << TAction([](TWindows& w, TTestSinks&) { w.Prizes.btnCleanAllClick(); }) << 1;
        QTest::newRow("prize editor: 保存") << TAction([](TWindows& w, TTestSinks&) {
            // The editor is switched to add mode through its save button's text, then given a
            // title and counts, so saving would insert a prize.
            w.Editor.btnSave->setText(TfrmPrizeEdit::kAddMode);
            w.Editor.edtTitle->setText(QStringLiteral("加奖"));
            w.Editor.edtAllNum->setText(QStringLiteral("1"));
            w.Editor.edtPerNum->setText(QStringLiteral("1"));
            w.Editor.btnSaveClick();
        }) << 0;
    }
    void changesAreRefused()
    {
        QFETCH(TAction, action);
        QFETCH(int, answers);
        QVERIFY(SetVerifiableDrawEnabled(true));
        TDrawCommitment c = CreateCommitment(QStringLiteral("asc"), true);
        // Frozen from the moment the commitment is on show; still after the number.
        for (const bool entered : {false, true}) {
            if (entered)
                EnterPublicValue(c, QStringLiteral("8527"));
            const QStringList before = Snapshot();
            // The sinks are cleared and refilled on each pass, so the errors compared are only
            // those of this action.
            FSinks->Reset();
            for (int i = 0; i < answers; ++i)
                FSinks->Answers << true;
            action(*FWindows, *FSinks);
            // Pending events run first, so a window the action opened through a connection is
            // shown before the visibility checks.
            QCoreApplication::processEvents();
            QCOMPARE(FSinks->Errors, QStringList{kFrozen});
            // Names, prizes, winners and person fields are all unchanged.
            QCOMPARE(Snapshot(), before);
            QVERIFY(!FWindows->Editor.isVisible());
            QVERIFY(!FWindows->Generator.isVisible());
        }
    }

    // The seed revealed (or the commitment withdrawn), the windows change
    // the lists again.
    void theFreezeEndsWithTheCommitment()
    {
        QVERIFY(SetVerifiableDrawEnabled(true));
        TDrawCommitment c = CreateCommitment(QStringLiteral("asc"), true);
        EnterPublicValue(c, QStringLiteral("8527"));
        FWindows->Names.vstNewText(TNameEdit{}, 2, QStringLiteral("新来的"));
        QCOMPARE(FSinks->Errors, QStringList{kFrozen});
        // Ending the commitment must lift the freeze; the same typed name is then accepted with no
        // error, and exactly one row with that title appears.
        EndCommitment(c, false);
        FSinks->Reset();
        FWindows->Names.vstNewText(TNameEdit{}, 2, QStringLiteral("新来的"));
        QCOMPARE(FSinks->Errors, QStringList());
        QCOMPARE(QueryColumn(QStringLiteral("select count(*) from tb_Name where Title = '新来的'")),
                 QStringList{QStringLiteral("1")});
    }
};

// QTEST_MAIN, not the GUI-less form, because the test makes real widgets.
QTEST_MAIN(TestDrawFreeze)
#include "tst_draw_freeze.moc"
