// The prize list window: its columns and options, the row commands, the
// clear commands, the message label and its auto-hide count, and the way
// into the editor.

#include "PrizeTestKit.h"
#include "QuietDrawView.h"
#include "uDataAccess.h"
#include "uErrors.h"

#include <QCheckBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>

#include <unistd.h>

using namespace PrizeKit;

namespace {

// The three confirmation texts are compared whole against what the window asks. The delete
// question also gets the prize title, a blank and a full-width question mark appended where it is
// used, so a change to any of these texts fails every test that clicks delete, clear all or clear
// winners.
const QString kDeleteQuestion = QStringLiteral("删除奖项的同时删除该奖项的中奖记录，且不能恢复，是否确定删除：");
const QString kCleanAllQuestion = QStringLiteral("将清空全部奖项和中奖记录，且不能恢复，是否继续清空？");
const QString kCleanLuckyQuestion = QStringLiteral("将清空全部中奖记录，且不能恢复，是否继续清空？");

// Lets data rows name a command as plain text ("delete", "up" and so on) and get the list's real
// button. An unknown name stops the whole run with qFatal instead of handing back a null pointer
// that the following click would dereference.
QPushButton* ButtonOf(TFrmPrize& list, const QString& name)
{
    // The hash is built again on each call from the list passed in, so it points at that window's
    // buttons and never at those of a list from an earlier test.
    const QHash<QString, QPushButton*> buttons{
        {QStringLiteral("delete"), list.btnDelete}, {QStringLiteral("cleanAll"), list.btnCleanAll},
        {QStringLiteral("lucky"), list.btnCleanLucky}, {QStringLiteral("edit"), list.btnEdit},
        {QStringLiteral("up"), list.btnMoveUp},       {QStringLiteral("down"), list.btnMoveDown},
        {QStringLiteral("add"), list.btnAdd},         {QStringLiteral("refresh"), list.btnRefresh},
    };
    QPushButton* button = buttons.value(name);
    // QHash::value returns a default-constructed pointer, nullptr, for a missing key, which is
    // what this check catches.
    if (!button)
        qFatal("no button %s", qPrintable(name));
    return button;
}

// A double click as the mouse makes it: press, release, then the second
// press arriving as a double click.
void DoubleClick(QWidget* widget, QPoint at)
{
    QTest::mousePress(widget, Qt::LeftButton, {}, at);
    QTest::mouseRelease(widget, Qt::LeftButton, {}, at);
    // mouseDClick sends only the double-click event. The press and release before it give the view
    // the first click it sees from a real mouse, and the release after it leaves no button held
    // for later steps.
    QTest::mouseDClick(widget, Qt::LeftButton, {}, at);
    QTest::mouseRelease(widget, Qt::LeftButton, {}, at);
}

// Three prizes, two of them with winners, and one undrawn participant.
void ThreePrizesWithWinners()
{
    // AddPrize takes the title, the number of winners, how many are drawn at a time, the Sort
    // value, then the item name (and, in windowAndColumns, a picture). It returns the prize id,
    // which AddParticipant uses to record a winner.
    const QString first = AddPrize(QStringLiteral("一等奖"), 1, 1, 1, QStringLiteral("电脑"));
    const QString second = AddPrize(QStringLiteral("二等奖"), 3, 1, 2, QStringLiteral("手机"));
    AddPrize(QStringLiteral("三等奖"), 10, 5, 3);
    // 甲 wins the first prize and 乙 and 丙 win the second, so the drawn counts are 1, 2 and 0. 丁,
    // added without a prize id, stays undrawn and shows as "丁>-" in StoredWinners.
    AddParticipant(QStringLiteral("甲"), first);
    AddParticipant(QStringLiteral("乙"), second);
    AddParticipant(QStringLiteral("丙"), second);
    AddParticipant(QStringLiteral("丁"));
}

} // namespace

// Each slot builds its own TPrizeWindows. An optional callback fills the database or settings file
// before the list loads. Each slot checks both what the window shows and what is stored, with the
// questions, messages and errors collected in w.Sinks.
class TestPrizeList : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void windowAndColumns()
    {
        // The callback runs before the list is built, so the list's first load already contains
        // this prize and no refresh is needed.
        TPrizeWindows w([] { AddPrize(QStringLiteral("一等奖"), 2, 1, 1, QStringLiteral("电脑"), QStringLiteral("a.png")); });
        TFrmPrize& list = *w.List;
        QCOMPARE(list.windowTitle(), QStringLiteral("设置奖项"));
        // Captions and widths are indexed by column. The widths at index 1 (30) and index 8 (45)
        // are never compared because those columns are hidden.
        const QStringList captions{"序号", "id", "奖项名称", "中奖名额", "每次抽取", "已抽取", "奖品名称", "奖品图片", "排序"};
        const QList<int> widths{70, 30, 140, 80, 80, 80, 150, 150, 45};
        QAbstractItemModel* model = list.vst->model();
        QCOMPARE(model->columnCount(), 9);
        for (int c = 0; c < 9; ++c) {
            QCOMPARE(model->headerData(c, Qt::Horizontal).toString(), captions[c]);
            // Only the id column (1) and the Sort column (8) are hidden. Every other column must
            // be visible at its listed width.
            QCOMPARE(list.vst->isColumnHidden(c), c == 1 || c == 8);
            if (c != 1 && c != 8)
                QCOMPARE(list.vst->columnWidth(c), widths[c]);
        }
        // The list is filled at creation; hidden columns hold id and Sort.
        QCOMPARE(list.VST()->RowCount(), 1);
        const TGridData* row = list.VST()->GetRowNode(0);
        // Column 0 is the row number counted from 1, not the database id. The id sits in hidden
        // column 1 and is read back from tb_Prize to compare.
        QCOMPARE(row->value[0], QStringLiteral("1"));
        QCOMPARE(row->value[1], QueryColumn(QStringLiteral("select id from tb_Prize")).value(0));
        // Column 5 is the drawn count: 0, because no participant holds this prize yet.
        QCOMPARE(row->value[5], QStringLiteral("0"));
        QCOMPARE(row->value[7], QStringLiteral("a.png"));
        QCOMPARE(row->value[8], QStringLiteral("1"));

        // Item 0 is last-to-first and item 1 is first-to-last. The drawOptionsAtCreation rows
        // depend on this order: orderItem 0 goes with "desc" and 1 with "asc".
        QCOMPARE(ComboItems(list.cbbPrizeSort),
                 (QStringList{"从后面奖项开始抽奖（小奖 -> 大奖）", "从前面奖项开始抽奖（大奖 -> 小奖）"}));
        QCOMPARE(list.lbl2->text(), QStringLiteral("设置抽奖顺序："));
        QCOMPARE(list.lbl1->text(), QStringLiteral("已设置的奖项（请按奖品大小从上到下排序）"));
        QCOMPARE(list.chkHidePrizeNameAndPic->text(), QStringLiteral("抽奖界面不显示奖品名称和奖品图片"));
        QCOMPARE(list.chkNotAllowRepeat->text(), QStringLiteral("限制每人只能中奖一次（不允许重复中奖）"));
        QCOMPARE(list.btnCleanLucky->text(), QStringLiteral("只清空全部中奖记录"));
        QCOMPARE(list.btnCleanAll->text(), QStringLiteral("清空全部奖项和中奖记录"));
        const QList<QPushButton*> bottom{list.btnRefresh, list.btnAdd, list.btnEdit,
                                         list.btnDelete, list.btnMoveUp, list.btnMoveDown};
        const QStringList bottomCaptions{"刷新", "增加", "修改", "删除", "上移", "下移"};
        for (int i = 0; i < bottom.size(); ++i) {
            QCOMPARE(bottom[i]->text(), bottomCaptions[i]);
            QVERIFY(!bottom[i]->icon().isNull());
        }
        QVERIFY(list.btnRefresh->isDefault());
        QVERIFY(list.lblMsg->text().isEmpty());
        QCOMPARE(list.lblMsg->palette().color(QPalette::WindowText), QColor(Qt::red));
        // The auto-hide count is already running straight after creation, with a 3000 ms interval.
        // theFirstCountClearsTheStartMessage depends on this.
        QVERIFY(list.tmrAutoHide->isActive());
        QCOMPARE(list.tmrAutoHide->interval(), 3000);

        // A header click never re-sorts the draw order.
        AddPrize(QStringLiteral("B"), 1, 1, 2);
        // A refresh makes the list load the prize added after creation, giving two rows with Sort
        // 1 and 2.
        list.btnRefresh->click();
        // The header's sectionClicked signal is emitted directly, as a click on the title column's
        // header would. The rows must still follow Sort (一等奖 with 1, then B with 2), not the
        // titles.
        list.vst->horizontalHeader()->sectionClicked(2);
        QCOMPARE(ListColumn(list, 2), (QStringList{"一等奖", "B"}));
        // Nothing typed into a cell could be kept, so no cell editor opens.
        list.show();
        QVERIFY(QTest::qWaitForWindowExposed(&list));
        // The window must be shown and exposed first, so that a refused edit comes from the list
        // itself and not from a hidden view.
        list.vst->EditCell(0, 2);
        QVERIFY(!list.vst->IsEditing());
    }

    // The box shows the order the stage draws in: the stage reads the key
    // itself, first to last ("asc") when the file has none.
    void drawOptionsAtCreation_data()
    {
        // "-" removes the file and writes nothing. An empty string writes an empty file. The two
        // rows check that both are read the same way.
        QTest::addColumn<QString>("settings"); // the settings file before start; "-" for no file
        QTest::addColumn<int>("orderItem");
        QTest::addColumn<bool>("notAllowRepeat");
        QTest::addColumn<bool>("hide");
        // IniValue gives "<missing>" for an absent key. The rows show that creation writes both
        // check boxes back as 0 or 1, but never writes PrizeSort when the file has none.
        QTest::addColumn<QStringList>("stored"); // PrizeSort, NotAllowRepeat, HidePrizeNameAndPic after start
        // The title the engine loads first. The "random" row expects "-", meaning LoadNextPrize
        // threw ERaffleError.
        QTest::addColumn<QString>("drawnFirst"); // of 一等奖, 二等奖, 三等奖 (Sort 1, 2, 3); "-": none

        QTest::newRow("no settings file") << "-" << 1 << true << true << QStringList{"<missing>", "1", "1"}
                                          << "一等奖";
        QTest::newRow("empty settings file") << "" << 1 << true << true << QStringList{"<missing>", "1", "1"}
                                             << "一等奖";
        QTest::newRow("desc") << "[Main]\r\nPrizeSort=desc\r\n" << 0 << true << true
                              << QStringList{"desc", "1", "1"} << "三等奖";
        // "DESC" selects item 0 just as "desc" does, so the value is matched without regard to
        // case. It is stored back exactly as written.
        QTest::newRow("DESC in capitals") << "[Main]\r\nPrizeSort=DESC\r\n" << 0 << true << true
                                          << QStringList{"DESC", "1", "1"} << "三等奖";
        QTest::newRow("asc") << "[Main]\r\nPrizeSort=asc\r\n" << 1 << true << true
                             << QStringList{"asc", "1", "1"} << "一等奖";
        QTest::newRow("empty order") << "[Main]\r\nPrizeSort=\r\n" << 1 << true << true
                                     << QStringList{"", "1", "1"} << "一等奖";
        // The stage refuses to draw by it and says so; the box cannot show that.
        QTest::newRow("other order text") << "[Main]\r\nPrizeSort=random\r\n" << 1 << true << true
                                          << QStringList{"random", "1", "1"} << "-";
        QTest::newRow("both stored false") << "[Main]\r\nNotAllowRepeat=0\r\nHidePrizeNameAndPic=0\r\n" << 1
                                           << false << false << QStringList{"<missing>", "0", "0"} << "一等奖";
        // A lower-case section and key are still found. The missing HidePrizeNameAndPic takes its
        // default of true and is written as 1.
        QTest::newRow("one false, one missing") << "[main]\r\nnotallowrepeat=0\r\n" << 1 << false << true
                                                << QStringList{"<missing>", "0", "1"} << "一等奖";
        // Any nonzero number reads as checked and is normalised to "1" when written. A "0" reads
        // as unchecked.
        QTest::newRow("2 reads as true and is written as 1")
            << "[Main]\r\nNotAllowRepeat=2\r\nHidePrizeNameAndPic=0\r\n" << 1 << true << false
            << QStringList{"<missing>", "1", "0"} << "一等奖";
        // Text that is not a number falls back to the default, checked, for both options, and "1"
        // is then stored over it.
        QTest::newRow("not a number reads as the default")
            << "[Main]\r\nNotAllowRepeat=yes\r\nHidePrizeNameAndPic=no\r\n" << 1 << true << true
            << QStringList{"<missing>", "1", "1"} << "一等奖";
    }
    void drawOptionsAtCreation()
    {
        QFETCH(QString, settings);
        QFETCH(int, orderItem);
        QFETCH(bool, notAllowRepeat);
        QFETCH(bool, hide);
        QFETCH(QStringList, stored);
        QFETCH(QString, drawnFirst);

        TPrizeWindows w([&] {
            // The file is removed first so that the "-" rows really start with no file. Every
            // other row then starts from exactly the given bytes.
            QFile::remove(GetExePath(kConfigFile));
            if (settings != u"-")
                WriteBytes(GetExePath(kConfigFile), settings.toUtf8());
            AddPrize(QStringLiteral("一等奖"), 1, 1, 1);
            AddPrize(QStringLiteral("二等奖"), 1, 1, 2);
            AddPrize(QStringLiteral("三等奖"), 1, 1, 3);
        });
        QCOMPARE(w.List->cbbPrizeSort->currentIndex(), orderItem);
        QCOMPARE(w.List->chkNotAllowRepeat->isChecked(), notAllowRepeat);
        QCOMPARE(w.List->chkHidePrizeNameAndPic->isChecked(), hide);
        // The stored values are read after creation, so this checks both what creation reads and
        // what it writes back.
        QCOMPARE((QStringList{IniValue("PrizeSort"), IniValue("NotAllowRepeat"), IniValue("HidePrizeNameAndPic")}),
                 stored);

        // The first Space on the stage loads the prize the box promises.
        TQuietDrawView view;
        // The engine is built on the same stored prizes and settings file as the window, with
        // TQuietDrawView as its view.
        TDrawEngine engine(view);
        QString first = QStringLiteral("-");
        // If no prize can be loaded, ERaffleError is caught and first keeps "-". Only the "random"
        // row expects that.
        try {
            engine.LoadNextPrize();
            first = engine.Title();
        } catch (const ERaffleError&) {
        }
        QCOMPARE(first, drawnFirst);
        // Whatever was drawn must match the box. Item 0 means highest Sort first, so 三等奖 (Sort 3).
        // Item 1 means 一等奖 (Sort 1).
        if (first != u"-")
            QCOMPARE(first, w.List->cbbPrizeSort->currentIndex() == 0 ? QStringLiteral("三等奖") : QStringLiteral("一等奖"));
    }

    void operatorChangesAreStored()
    {
        TPrizeWindows w;
        TFrmPrize& list = *w.List;
        list.show();
        QVERIFY(QTest::qWaitForWindowExposed(&list));
        list.cbbPrizeSort->setFocus();
        // Starting from index 1, Key_Up moves to index 0 and Key_Down moves back. Each key press
        // is written to the file at once, as "desc" or "asc", with no save step.
        QCOMPARE(list.cbbPrizeSort->currentIndex(), 1); // no key stored: first to last
        QTest::keyClick(list.cbbPrizeSort, Qt::Key_Up);
        QCOMPARE(list.cbbPrizeSort->currentIndex(), 0);
        QCOMPARE(IniValue("PrizeSort"), QStringLiteral("desc"));
        QTest::keyClick(list.cbbPrizeSort, Qt::Key_Down);
        QCOMPARE(IniValue("PrizeSort"), QStringLiteral("asc"));
        QTest::keyClick(list.cbbPrizeSort, Qt::Key_Up);
        QCOMPARE(IniValue("PrizeSort"), QStringLiteral("desc"));

        // NotAllowRepeat starts checked (the default), so this first click stores 0.
        // HidePrizeNameAndPic, which is not touched, keeps the 1 written at creation.
        list.chkNotAllowRepeat->click();
        QCOMPARE(IniValue("NotAllowRepeat"), QStringLiteral("0"));
        QCOMPARE(IniValue("HidePrizeNameAndPic"), QStringLiteral("1"));
        list.chkHidePrizeNameAndPic->click();
        QCOMPARE(IniValue("HidePrizeNameAndPic"), QStringLiteral("0"));
        list.chkNotAllowRepeat->click();
        QCOMPARE(IniValue("NotAllowRepeat"), QStringLiteral("1"));

        // Read once at creation: a change on disk shows on the next start only.
        QVERIFY(WriteIniString(kMainSection, QStringLiteral("PrizeSort"), QStringLiteral("asc")));
        list.hide();
        list.show();
        QCOMPARE(list.cbbPrizeSort->currentIndex(), 0);
        QVERIFY(w.Sinks.Errors.isEmpty());
    }

    // A draw option that cannot be stored (a full disk, a read-only file) is
    // reported as the settings window reports it, and the control goes back
    // to what is stored: the stage draws by the file, not by the window.
    void optionsThatCannotBeStored_data()
    {
        QTest::addColumn<QString>("control");
        QTest::addColumn<QString>("how");
        for (const char* how : {"full disk", "read-only settings file"})
            for (const char* control : {"order", "one prize per person", "hide prize"})
                QTest::addRow("%s, %s", control, how) << QString::fromLatin1(control) << QString::fromLatin1(how);
    }
    void optionsThatCannotBeStored()
    {
        QFETCH(QString, control);
        QFETCH(QString, how);
        // Only the read-only rows are skipped for an effective user id of 0. The full-disk rows
        // still run.
        if (how == u"read-only settings file" && ::geteuid() == 0)
            QSKIP("root writes a read-only file all the same; the full-disk rows show the same path");
        // Each control starts from a definite stored value (desc, checked, unchecked), so the
        // reverted state can be compared exactly.
        const QByteArray settings = "[Main]\r\nPrizeSort=desc\r\nNotAllowRepeat=1\r\nHidePrizeNameAndPic=0\r\n";
        TPrizeWindows w([&] { WriteBytes(GetExePath(kConfigFile), settings); });
        TFrmPrize& list = *w.List;
        list.show();
        QVERIFY(QTest::qWaitForWindowExposed(&list));
        QCOMPARE(list.cbbPrizeSort->currentIndex(), 0);
        QVERIFY(list.chkNotAllowRepeat->isChecked());
        QVERIFY(!list.chkHidePrizeNameAndPic->isChecked());
        const QString path = GetExePath(kConfigFile);
        // The file's bytes are kept so that, after the failed write, the file can be checked byte
        // for byte. Nothing partial may have been written.
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray before = file.readAll();
        file.close();

        {
            // The block limits noRoom to the single change. The retry further down runs with room
            // again and must succeed.
            TNoRoomToWrite noRoom(how == u"full disk" ? TNoRoomToWrite::FullDisk : TNoRoomToWrite::ReadOnlyFile, path);
            if (control == u"order") {
                // QComboBox::activated is emitted only for a choice made by the user. A
                // programmatic setCurrentIndex does not emit it, so the test emits it by hand to
                // trigger the window's store.
                list.cbbPrizeSort->setCurrentIndex(1);
                emit list.cbbPrizeSort->activated(1);
            } else if (control == u"one prize per person") {
                list.chkNotAllowRepeat->click();
            } else {
                list.chkHidePrizeNameAndPic->click();
            }
        }

        // The expected message is the failure text with an hh:mm:ss time and the file path in
        // native separators. The path is escaped because its dots and any other regex characters
        // must match literally.
        const QRegularExpression failed(QStringLiteral("^在 \\d\\d:\\d\\d:\\d\\d 保存失败：无法写入设置文件 ")
                                        + QRegularExpression::escape(QDir::toNativeSeparators(path)) + u'$');
        QVERIFY2(failed.match(list.lblMsg->text()).hasMatch(), qPrintable(list.lblMsg->text()));
        // Each control is back at its stored value (item 0, checked, unchecked), whichever of the
        // three was changed.
        QCOMPARE(list.cbbPrizeSort->currentIndex(), 0);
        QVERIFY(list.chkNotAllowRepeat->isChecked());
        QVERIFY(!list.chkHidePrizeNameAndPic->isChecked());
        QVERIFY(file.open(QIODevice::ReadOnly));
        QVERIFY(file.readAll() == before);
        file.close();
        // A storage failure appears only in lblMsg, not as an error box.
        QVERIFY(w.Sinks.Errors.isEmpty());

        // With room again, the same change is stored.
        if (control == u"order") {
            list.cbbPrizeSort->setCurrentIndex(1);
            emit list.cbbPrizeSort->activated(1);
            QCOMPARE(IniValue("PrizeSort"), QStringLiteral("asc"));
        } else if (control == u"one prize per person") {
            list.chkNotAllowRepeat->click();
            QCOMPARE(IniValue("NotAllowRepeat"), QStringLiteral("0"));
        } else {
            list.chkHidePrizeNameAndPic->click();
            QCOMPARE(IniValue("HidePrizeNameAndPic"), QStringLiteral("1"));
        }
    }

    void moves_data()
    {
        // Prize i is titled P(i+1) and gets sorts[i] as its Sort value. The list then orders the
        // rows by Sort.
        QTest::addColumn<QList<int>>("sorts"); // prizes P1, P2 … with these Sort values
        QTest::addColumn<int>("focus");
        QTest::addColumn<QString>("button");
        QTest::addColumn<QStringList>("order"); // titles top to bottom afterwards
        QTest::addColumn<QStringList>("sortsAfter");
        // -1 means no row is focused. The moves that change nothing also leave nothing focused.
        QTest::addColumn<int>("selected"); // the focused and selected row afterwards, -1 for none

        // P2 in row 1 trades Sort with P1, giving P2 the value 1 and P1 the value 2. The rows
        // become P2, P1, P3, the Sort column still reads 1, 2, 3 from top to bottom, and focus
        // follows P2 to row 0.
        QTest::newRow("middle up") << QList<int>{1, 2, 3} << 1 << "up" << QStringList{"P2", "P1", "P3"}
                                   << QStringList{"1", "2", "3"} << 0;
        QTest::newRow("bottom up") << QList<int>{1, 2, 3} << 2 << "up" << QStringList{"P1", "P3", "P2"}
                                   << QStringList{"1", "2", "3"} << 1;
        QTest::newRow("top down") << QList<int>{1, 2, 3} << 0 << "down" << QStringList{"P2", "P1", "P3"}
                                  << QStringList{"1", "2", "3"} << 1;
        QTest::newRow("top up changes nothing") << QList<int>{1, 2, 3} << 0 << "up" << QStringList{"P1", "P2", "P3"}
                                                << QStringList{"1", "2", "3"} << -1;
        QTest::newRow("bottom down changes nothing") << QList<int>{1, 2, 3} << 2 << "down"
                                                     << QStringList{"P1", "P2", "P3"} << QStringList{"1", "2", "3"}
                                                     << -1;
        // After a delete the gap stays; a move across it only closes it, and
        // the selection still moves by one row.
        QTest::newRow("below a gap, up") << QList<int>{1, 2, 4} << 2 << "up" << QStringList{"P1", "P2", "P3"}
                                         << QStringList{"1", "2", "3"} << 1;
        // Moving P2 (Sort 2) down raises it to 3, next to P3's 4. The order stays P1, P2, P3, and
        // focus moves to row 2.
        QTest::newRow("above a gap, down") << QList<int>{1, 2, 4} << 1 << "down" << QStringList{"P1", "P2", "P3"}
                                           << QStringList{"1", "3", "4"} << 2;
        // With Sort values 2 and 3, moving the top row up lowers P1 from 2 to 1 and leaves no row
        // focused. For the second row, P2 and P1 trade 3 and 2, so the order becomes P2, P1.
        QTest::newRow("gap at the top, first up") << QList<int>{2, 3} << 0 << "up" << QStringList{"P1", "P2"}
                                                  << QStringList{"1", "3"} << -1;
        QTest::newRow("gap at the top, second up")
            << QList<int>{2, 3} << 1 << "up" << QStringList{"P2", "P1"} << QStringList{"2", "3"} << 0;
    }
    void moves()
    {
        QFETCH(QList<int>, sorts);
        QFETCH(int, focus);
        QFETCH(QString, button);
        QFETCH(QStringList, order);
        QFETCH(QStringList, sortsAfter);
        QFETCH(int, selected);

        TPrizeWindows w([&] {
            for (int i = 0; i < sorts.size(); ++i)
                AddPrize(QStringLiteral("P%1").arg(i + 1), 1, 1, sorts[i]);
        });
        TFrmPrize& list = *w.List;
        // Focuses the row before the click, because the move buttons act on the focused row.
        w.FocusRow(focus);
        ButtonOf(list, button)->click();

        QCOMPARE(ListColumn(list, 2), order);
        QCOMPARE(ListColumn(list, 8), sortsAfter);
        // The database order by Sort must match the list from top to bottom, so the list and the
        // stored Sort values cannot drift apart.
        QCOMPARE(QueryColumn(QStringLiteral("select Title from tb_Prize order by Sort")), order);
        QCOMPARE(list.vst->FocusedRow(), selected);
        if (selected >= 0)
            QVERIFY(list.vst->IsRowSelected(selected));
        // Exactly the expected row is selected and no other, so a move never leaves two rows
        // selected.
        for (int r = 0; r < list.VST()->RowCount(); ++r)
            QCOMPARE(list.vst->IsRowSelected(r), r == selected);
        QVERIFY(list.lblMsg->text().isEmpty());
        QVERIFY(w.Sinks.Messages.isEmpty());
        QVERIFY(w.Sinks.Errors.isEmpty());
    }

    void commandsWithoutAFocusedRow_data()
    {
        QTest::addColumn<QString>("command");
        for (const char* c : {"edit", "double-click on empty space", "delete", "up", "down"})
            QTest::newRow(c) << QString::fromLatin1(c);
    }
    void commandsWithoutAFocusedRow()
    {
        QFETCH(QString, command);
        TPrizeWindows w(ThreePrizesWithWinners);
        TFrmPrize& list = *w.List;
        list.show();
        QVERIFY(QTest::qWaitForWindowExposed(&list));
        list.btnAdd->setFocus();
        // With focus on the add button, the view reports no focused row (-1). That is the state
        // every command below must treat as "nothing to act on".
        QCOMPARE(list.vst->FocusedRow(), -1);
        const QStringList prizesBefore = StoredPrizes();
        const QStringList winnersBefore = StoredWinners();

        // WhileEditorOpen reports whether the editor opened during the first callback. The empty
        // second callback does nothing while it is open.
        const bool opened = w.WhileEditorOpen(
            [&] {
                if (command.startsWith(u"double")) {
                    const QRect last = list.vst->visualRect(list.vst->model()->index(2, 2));
                    // The point is 30 pixels below the bottom of the last row's title cell, inside
                    // the viewport, where no row lies.
                    DoubleClick(list.vst->viewport(), QPoint(last.center().x(), last.bottom() + 30));
                } else {
                    ButtonOf(list, command)->click();
                }
            },
            {});
        QVERIFY(!opened);
        QVERIFY(w.Sinks.Questions.isEmpty());
        QVERIFY(w.Sinks.Messages.isEmpty());
        QVERIFY(w.Sinks.Errors.isEmpty());
        QVERIFY(list.lblMsg->text().isEmpty());
        QCOMPARE(StoredPrizes(), prizesBefore);
        QCOMPARE(StoredWinners(), winnersBefore);
        // The rows and their order are unchanged, so no command reloaded or moved anything.
        QCOMPARE(ListColumn(list, 2), (QStringList{"一等奖", "二等奖", "三等奖"}));
    }

    void deleteFreesTheWinnersOfThatPrize()
    {
        TPrizeWindows w(ThreePrizesWithWinners);
        TFrmPrize& list = *w.List;
        // The count is stopped so that lblMsg cannot be cleared while it is being checked. The
        // check for the delete message starting no count also depends on this.
        list.tmrAutoHide->stop();
        w.FocusRow(1);
        // One queued answer, "yes", is used by the single confirmation that delete asks.
        w.Sinks.Answers << true;
        list.btnDelete->click();

        // The title follows the fixed text directly; a blank and a full-width
        // question mark end it.
        QCOMPARE(w.Sinks.Questions, QStringList{kDeleteQuestion + QStringLiteral("二等奖 ？")});
        QCOMPARE(list.lblMsg->text(), QStringLiteral("删除成功！"));
        QCOMPARE(ListColumn(list, 2), (QStringList{"一等奖", "三等奖"}));
        // Row numbers are renumbered to 1 and 2, while Sort keeps 1 and 3. Later moves then close
        // that gap as in the moves rows.
        QCOMPARE(ListColumn(list, 0), (QStringList{"1", "2"}));
        QCOMPARE(ListColumn(list, 8), (QStringList{"1", "3"})); // the gap stays
        // StoredWinners reads as name>prize title, with "-" for none. 乙 and 丙 lose 二等奖 but stay as
        // participants. 甲 keeps 一等奖.
        QCOMPARE(StoredWinners(), (QStringList{"甲>一等奖", "乙>-", "丙>-", "丁>-"}));
        // The delete message starts no count: it stays until a later one ends.
        QVERIFY(!list.tmrAutoHide->isActive());

        // A refresh replaces it and its count clears it.
        list.tmrAutoHide->setInterval(30);
        list.btnRefresh->click();
        QCOMPARE(list.lblMsg->text(), QStringLiteral("刷新成功！"));
        QVERIFY(list.tmrAutoHide->isActive());
        QTRY_VERIFY_WITH_TIMEOUT(list.lblMsg->text().isEmpty(), 2000);
        QVERIFY(!list.tmrAutoHide->isActive());
        QVERIFY(w.Sinks.Messages.isEmpty());
    }

    void clearCommands_data()
    {
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("question");
        QTest::addColumn<QStringList>("titles"); // the list afterwards
        QTest::addColumn<QStringList>("hadNum");
        QTest::addColumn<QString>("logged"); // the clear as the draw log names it

        // Clearing winners only keeps the three prizes with drawn counts of 0. Clearing everything
        // leaves no prizes. Both free every participant and write one log row naming the button's
        // text.
        QTest::newRow("winners only") << "lucky" << kCleanLuckyQuestion << QStringList{"一等奖", "二等奖", "三等奖"}
                                      << QStringList{"0", "0", "0"} << QStringLiteral("只清空全部中奖记录");
        QTest::newRow("prizes and winners") << "cleanAll" << kCleanAllQuestion << QStringList{} << QStringList{}
                                            << QStringLiteral("清空全部奖项和中奖记录");
    }
    void clearCommands()
    {
        QFETCH(QString, button);
        QFETCH(QString, question);
        QFETCH(QStringList, titles);
        QFETCH(QStringList, hadNum);

        TPrizeWindows w(ThreePrizesWithWinners);
        TFrmPrize& list = *w.List;
        // Before the clear, the drawn counts are 1, 2, 0, as ThreePrizesWithWinners records them.
        QCOMPARE(ListColumn(list, 5), (QStringList{"1", "2", "0"}));
        list.tmrAutoHide->stop();
        w.Sinks.Answers << true;
        ButtonOf(list, button)->click();

        QCOMPARE(w.Sinks.Questions, QStringList{question});
        QCOMPARE(list.lblMsg->text(), QStringLiteral("清空成功！"));
        QVERIFY(list.tmrAutoHide->isActive());
        QCOMPARE(ListColumn(list, 2), titles);
        QCOMPARE(ListColumn(list, 5), hadNum);
        QCOMPARE(QueryColumn(QStringLiteral("select Title from tb_Prize order by Sort")), titles);
        QCOMPARE(StoredWinners(), (QStringList{"甲>-", "乙>-", "丙>-", "丁>-"}));
        QVERIFY(w.Sinks.Messages.isEmpty());
        QFETCH(QString, logged);
        // Exactly one log row, "clear:" followed by the clear's name. A second entry or a missing
        // entry both fail.
        QCOMPARE(QueryColumn(QStringLiteral("select Event || ':' || Detail from tb_DrawLog")),
                 QStringList{QStringLiteral("clear:") + logged});
    }

    void decliningChangesNothing_data()
    {
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("question");
        // Row 0 is 一等奖, so that title is what the delete question names.
        QTest::newRow("delete") << "delete" << kDeleteQuestion + QStringLiteral("一等奖 ？");
        QTest::newRow("winners only") << "lucky" << kCleanLuckyQuestion;
        QTest::newRow("prizes and winners") << "cleanAll" << kCleanAllQuestion;
    }
    void decliningChangesNothing()
    {
        QFETCH(QString, button);
        QFETCH(QString, question);
        TPrizeWindows w(ThreePrizesWithWinners);
        TFrmPrize& list = *w.List;
        list.tmrAutoHide->stop();
        w.FocusRow(0);
        const QStringList prizesBefore = StoredPrizes();
        const QStringList winnersBefore = StoredWinners();
        w.Sinks.Answers << false;
        ButtonOf(list, button)->click();

        QCOMPARE(w.Sinks.Questions, QStringList{question});
        QCOMPARE(StoredPrizes(), prizesBefore);
        QCOMPARE(StoredWinners(), winnersBefore);
        QVERIFY(list.lblMsg->text().isEmpty());
        // Declining sets no message and starts no count, so the label and timer stay exactly as
        // they were before the click.
        QVERIFY(!list.tmrAutoHide->isActive());
        QCOMPARE(list.VST()->RowCount(), 3);
    }

    void failedCommandsUndoThemselves_data()
    {
        QTest::addColumn<QString>("button");
        // Each trigger uses SQLite's raise(abort, 'blocked'), so the blocked statement fails with
        // a message containing "blocked".
        QTest::addColumn<QString>("blocker"); // a trigger that makes one statement fail
        QTest::addColumn<QString>("message");
        QTest::addColumn<bool>("countStarted");

        // Blocking updates to tb_Name stops winners being freed. Blocking deletes on tb_Prize
        // stops prizes being removed. Between them, every command here has a statement that cannot
        // run.
        const QString blockWinnerUpdates = QStringLiteral(
            "create trigger block before update on tb_Name begin select raise(abort, 'blocked'); end");
        const QString blockPrizeDeletes = QStringLiteral(
            "create trigger block before delete on tb_Prize begin select raise(abort, 'blocked'); end");
        // A failed delete starts no count, just as a successful delete does. A failed clear does
        // start it.
        QTest::newRow("delete: the prize cannot go") << "delete" << blockPrizeDeletes << "删除失败！" << false;
        QTest::newRow("delete: its winners cannot be freed") << "delete" << blockWinnerUpdates << "删除失败！" << false;
        QTest::newRow("clear all: prizes cannot go") << "cleanAll" << blockPrizeDeletes << "清空失败！" << true;
        QTest::newRow("clear all: winners cannot be freed")
            << "cleanAll" << blockWinnerUpdates << "清空失败！" << true;
        QTest::newRow("winners only") << "lucky" << blockWinnerUpdates << "清空失败！" << true;
    }
    void failedCommandsUndoThemselves()
    {
        QFETCH(QString, button);
        QFETCH(QString, blocker);
        QFETCH(QString, message);
        QFETCH(bool, countStarted);

        TPrizeWindows w(ThreePrizesWithWinners);
        TFrmPrize& list = *w.List;
        list.tmrAutoHide->stop();
        w.FocusRow(1);
        ExecOrFail(blocker);
        // A prize added behind the window's back shows whether it reloaded.
        AddPrize(QStringLiteral("新奖"), 1, 1, 4);
        const QStringList prizesBefore = StoredPrizes();
        const QStringList winnersBefore = StoredWinners();
        w.Sinks.Answers << true;
        ButtonOf(list, button)->click();

        QCOMPARE(list.lblMsg->text(), message);
        QCOMPARE(list.tmrAutoHide->isActive(), countStarted);
        // The statement that failed reported itself once; the one that had
        // already run was undone with it.
        QCOMPARE(w.Sinks.Messages.size(), 1);
        QVERIFY(w.Sinks.Messages[0].contains(QStringLiteral("blocked")));
        QCOMPARE(StoredPrizes(), prizesBefore);
        QCOMPARE(StoredWinners(), winnersBefore);
        QCOMPARE(ListColumn(list, 2), (QStringList{"一等奖", "二等奖", "三等奖"}));
    }

    void aCountAlreadyRunningIsNotRestarted()
    {
        TPrizeWindows w(ThreePrizesWithWinners);
        TFrmPrize& list = *w.List;
        list.tmrAutoHide->stop();
        // PreciseTimer makes remainingTime accurate enough for the 4600 and 4700 ms limits below.
        list.tmrAutoHide->setTimerType(Qt::PreciseTimer);
        list.tmrAutoHide->setInterval(5000);
        list.btnRefresh->click();
        QVERIFY(list.tmrAutoHide->isActive());
        // Once the count has run for a while, a second message: the count
        // goes on from where it was, so this message will show for less than
        // the interval.
        QTRY_VERIFY_WITH_TIMEOUT(list.tmrAutoHide->remainingTime() < 4600, 5000);
        w.Sinks.Answers << true;
        list.btnCleanLucky->click();
        QCOMPARE(list.lblMsg->text(), QStringLiteral("清空成功！"));
        QVERIFY(list.tmrAutoHide->isActive());
        // At most 4700 ms remain, so the count was not restarted. A restart would show close to
        // 5000.
        QVERIFY2(list.tmrAutoHide->remainingTime() <= 4700,
                 qPrintable(QString::number(list.tmrAutoHide->remainingTime())));

        // Started anew once it has ended.
        list.tmrAutoHide->setInterval(20);
        QTRY_VERIFY_WITH_TIMEOUT(list.lblMsg->text().isEmpty(), 6000);
        QVERIFY(!list.tmrAutoHide->isActive());
        list.tmrAutoHide->setInterval(5000);
        list.btnRefresh->click();
        // After the count has ended, a new message starts it from the full 5000 ms, so more than
        // 4700 ms remain.
        QVERIFY(list.tmrAutoHide->remainingTime() > 4700);
    }

    void theFirstCountClearsTheStartMessage()
    {
        TPrizeWindows w;
        // The count started at creation is running. Restarting it at 20 ms shows that its timeout
        // clears the label and leaves the timer stopped.
        QVERIFY(w.List->tmrAutoHide->isActive());
        w.List->lblMsg->setText(QStringLiteral("x"));
        w.List->tmrAutoHide->start(20);
        QTRY_VERIFY_WITH_TIMEOUT(w.List->lblMsg->text().isEmpty(), 2000);
        QVERIFY(!w.List->tmrAutoHide->isActive());
    }

    void refreshShowsChangesMadeElsewhere()
    {
        TPrizeWindows w(ThreePrizesWithWinners);
        TFrmPrize& list = *w.List;
        // Winners recorded on the stage and a prize stored elsewhere.
        ExecOrFail(QStringLiteral("update tb_Name set PrizeID = (select id from tb_Prize where Sort = 3)"
                                  " where Title = '丁'"));
        AddPrize(QStringLiteral("特别奖"), 1, 1, 0);
        QCOMPARE(ListColumn(list, 5), (QStringList{"1", "2", "0"}));
        list.show();
        QVERIFY(QTest::qWaitForWindowExposed(&list));
        // Enter anywhere in the window is "刷新".
        list.vst->setFocus();
        // Enter on the view triggers btnRefresh, the default button checked in windowAndColumns.
        QTest::keyClick(list.vst, Qt::Key_Return);
        QCOMPARE(list.lblMsg->text(), QStringLiteral("刷新成功！"));
        QCOMPARE(ListColumn(list, 2), (QStringList{"特别奖", "一等奖", "二等奖", "三等奖"}));
        QCOMPARE(ListColumn(list, 0), (QStringList{"1", "2", "3", "4"}));
        // The drawn counts are 0 for 特别奖, 1 and 2 for the first and second prizes, and now 1 for
        // 三等奖 because of 丁.
        QCOMPARE(ListColumn(list, 5), (QStringList{"0", "1", "2", "1"}));
    }

    void escapeHidesAndKeepsTheState()
    {
        TPrizeWindows w(ThreePrizesWithWinners);
        TFrmPrize& list = *w.List;
        list.show();
        QVERIFY(QTest::qWaitForWindowExposed(&list));
        w.FocusRow(2);
        list.vst->setFocus();
        // Escape hides the window rather than destroying it. The focused row and loaded rows are
        // still there when it is shown again.
        QTest::keyClick(list.vst, Qt::Key_Escape);
        QVERIFY(!list.isVisible());
        list.show();
        QCOMPARE(list.vst->FocusedRow(), 2);
        QCOMPARE(list.VST()->RowCount(), 3);
    }

    void editOpensTheEditorWithTheRow_data()
    {
        QTest::addColumn<bool>("byDoubleClick");
        QTest::newRow("修改") << false;
        QTest::newRow("double-click") << true;
    }
    void editOpensTheEditorWithTheRow()
    {
        QFETCH(bool, byDoubleClick);
        TPrizeWindows w(ThreePrizesWithWinners);
        TFrmPrize& list = *w.List;
        list.show();
        QVERIFY(QTest::qWaitForWindowExposed(&list));
        // The id is taken from hidden column 1 of row 1 and must match what the editor shows in
        // lblID.
        const QString id = list.VST()->GetRowNode(1)->value[1];

        QString caption, title, all, per, item, shownId;
        const bool opened = w.WhileEditorOpen(
            [&] {
                if (byDoubleClick) {
                    const QRect cell = list.vst->visualRect(list.vst->model()->index(1, 2));
                    DoubleClick(list.vst->viewport(), cell.center());
                } else {
                    w.FocusRow(1);
                    list.btnEdit->click();
                }
            },
            [&] {
                // The fields are read in the second callback, while the editor is open. After
                // closing, its title field is checked to be empty again.
                caption = w.Editor->btnSave->text();
                title = w.Editor->edtTitle->text();
                all = w.Editor->edtAllNum->text();
                per = w.Editor->edtPerNum->text();
                item = w.Editor->edtPrizeTitle->text();
                shownId = w.Editor->lblID->text();
            });
        QVERIFY(opened);
        QCOMPARE(caption, QStringLiteral("修改"));
        // The editor gets the id and the second prize's values from ThreePrizesWithWinners: 二等奖, 3
        // winners, 1 per draw, 手机.
        QCOMPARE((QStringList{shownId, title, all, per, item}), (QStringList{id, "二等奖", "3", "1", "手机"}));
        // Closing without a save cleared the editor and left the list alone.
        QCOMPARE(w.Editor->edtTitle->text(), QString());
        QCOMPARE(ListColumn(list, 2), (QStringList{"一等奖", "二等奖", "三等奖"}));
        QVERIFY(w.Sinks.Errors.isEmpty());
    }

    void threePrizesSetUpAndReordered()
    {
        TPrizeWindows w;
        TFrmPrize& list = *w.List;
        TfrmPrizeEdit& editor = *w.Editor;
        struct TEntry {
            QString title, all, per, item;
        };
        // The texts are typed into the editor as entered. The three prizes get Sort 1, 2 and 3 in
        // the order they are added.
        const QList<TEntry> entries{{"一等奖", "1", "1", "电脑"}, {"二等奖", "3", "1", "手机"}, {"三等奖", "10", "5", "水杯"}};
        for (const TEntry& e : entries) {
            QString caption;
            // 增加 opens the editor. Inside, the fields are filled and saved, and saving must hide
            // the editor before WhileEditorOpen returns.
            const bool opened = w.WhileEditorOpen([&] { list.btnAdd->click(); },
                                                  [&] {
                                                      caption = editor.btnSave->text();
                                                      editor.edtTitle->setText(e.title);
                                                      editor.edtAllNum->setText(e.all);
                                                      editor.edtPerNum->setText(e.per);
                                                      editor.edtPrizeTitle->setText(e.item);
                                                      editor.btnSave->click();
                                                      QVERIFY(!editor.isVisible());
                                                  });
            QVERIFY(opened);
            QCOMPARE(caption, QStringLiteral("增加"));
            // The list shows the new prize at once, selected.
            QCOMPARE(ListColumn(list, 2).value(list.VST()->RowCount() - 1), e.title);
            QCOMPARE(list.vst->FocusedRow(), list.VST()->RowCount() - 1);
        }
        QCOMPARE(ListColumn(list, 8), (QStringList{"1", "2", "3"}));

        // The smallest prize is to be drawn first: move it to the top.
        list.btnMoveUp->click();
        QCOMPARE(list.vst->FocusedRow(), 1);
        list.btnMoveUp->click();
        QCOMPARE(list.vst->FocusedRow(), 0);
        QCOMPARE(ListColumn(list, 2), (QStringList{"三等奖", "一等奖", "二等奖"}));
        QCOMPARE(ListColumn(list, 0), (QStringList{"1", "2", "3"}));
        // The stage draws in ascending Sort from the view it reads.
        QCOMPARE(QueryColumn(QStringLiteral("select Title from vb_Prize_HadNum order by Sort asc")),
                 (QStringList{"三等奖", "一等奖", "二等奖"}));
        QCOMPARE(QueryColumn(QStringLiteral("select Sort from tb_Prize order by Sort")), (QStringList{"1", "2", "3"}));
        // StoredPrizes reads as title|winners|per draw|item|picture|Sort. The picture is empty
        // because the editor was given none.
        QCOMPARE(StoredPrizes(), (QStringList{"三等奖|10|5|水杯||1", "一等奖|1|1|电脑||2", "二等奖|3|1|手机||3"}));
        QVERIFY(w.Sinks.Errors.isEmpty());
        QVERIFY(w.Sinks.Messages.isEmpty());
    }

    void aDatabaseThatCannotBeReadIsReported()
    {
        // The list is built directly, without TPrizeWindows, on a database file filled with 4096
        // 'x' bytes that SQLite cannot open as a database.
        TTestSinks sinks;
        TTempProgramFolder folder;
        WriteBytes(GetExePath(kDbFile), QByteArray(4096, 'x'));
        TFrmPrize list;
        // The window still comes up, empty, with the error shown once.
        QCOMPARE(list.VST()->RowCount(), 0);
        QCOMPARE(sinks.Errors.size(), 1);
        // The check box still shows checked, because the draw options come from the settings file,
        // not from the database.
        QVERIFY(list.chkNotAllowRepeat->isChecked());
        // A delete reports its failure in the window's words.
        list.VST()->AddRow(1);
        list.VST()->SetCell(1, 0, QStringLiteral("1"));
        list.VST()->SelectNodeByIndex(0, true);
        sinks.Answers << true;
        list.btnDelete->click();
        QCOMPARE(list.lblMsg->text(), QStringLiteral("删除失败！"));
        // The failed delete shows its own failure text in lblMsg and leaves one entry in Messages.
        QCOMPARE(sinks.Messages.size(), 1);
        // A refresh fails as a whole: the error box, no success message.
        list.lblMsg->clear();
        list.btnRefresh->click();
        // The refresh failure is the second entry in Errors, after the one from creation, and it
        // leaves lblMsg empty.
        QCOMPARE(sinks.Errors.size(), 2);
        QVERIFY(list.lblMsg->text().isEmpty());
    }
};

// QTEST_MAIN supplies main and runs every private slot in order. Each _data slot feeds the rows to
// the slot of the same name without the suffix.
QTEST_MAIN(TestPrizeList)
#include "tst_prize_list.moc"
