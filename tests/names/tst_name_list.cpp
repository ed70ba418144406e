// The name list window: both views, search, add and rename in place,
// delete, clearing, exports, sorting, keys, and the commands that reach it
// from the other windows.

#include "NamesTestKit.h"
#include "uDrawLog.h"
#include "uSheetReader.h"
#include "uGbk.h"

#include <QDateTime>
#include <QFile>
#include <QGroupBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QApplication>
#include <QTimer>

using namespace NamesKit;

// Each test function, and each row of a data-driven one, runs against a fresh TKit: init builds it
// and sizes the window, and cleanup destroys it. No participant, prize, sort or queued dialog
// answer carries over from one case to the next. The helpers below read the grid back as text, so
// tests compare whole columns rather than single cells.
class TestNameList : public QObject {
    Q_OBJECT

    std::unique_ptr<TKit> K;

    TfrmName& Names() { return K->Names; }
    // Returns column c as displayed text, in the order the grid shows its rows. Column 0 is the
    // running number, 1 the hidden id, 2 the title and 3 the prize.
    QStringList Column(int c) { return GridColumn(K->Names, c); }
    QString Caption() { return K->Names.gbName->title(); }
    int RowOf(const QString& title)
    {
        const QStringList titles = Column(2);
        return int(titles.indexOf(title));
    }

    // Opens the in-place editor on a row's name cell the way a click does.
    QLineEdit* OpenEditor(int row)
    {
        TGridView* vst = Names().vst;
        vst->setCurrentIndex(vst->model()->index(row, 2));
        Names().vstClick();
        if (!vst->IsEditing())
            return nullptr;
        return vst->viewport()->findChild<QLineEdit*>();
    }
    // Types a text into the editor and commits it with Enter.
    void TypeAndEnter(int row, const QString& text)
    {
        QLineEdit* editor = OpenEditor(row);
        QVERIFY(editor);
        editor->setText(text);
        QTest::keyClick(editor, Qt::Key_Return);
        QTRY_VERIFY(!Names().vst->IsEditing());
        Settle();
    }
    // This is plain concatenation: no separator is inserted between the folder path and the name.
    QString ExportPath(const QString& name) const { return K->Folder.Path() + name; }
    static QByteArray FileBytes(const QString& path)
    {
        QFile f(path);
        // A missing or unreadable file yields a marker text instead of empty bytes. A failed
        // comparison then shows that nothing was written, rather than an empty file.
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<no file>");
    }

private Q_SLOTS:
    void init()
    {
        K = std::make_unique<TKit>();
        Names().resize(918, 600);
    }
    void cleanup() { K.reset(); }

    // Pins what the window shows. The button texts are compared in the order findChildren returns
    // direct children, which is the order they were parented to the group box. The check also
    // covers the default button, the headers, the widths and which columns start hidden.
    void layout()
    {
        QCOMPARE(Names().windowTitle(), QStringLiteral("设置名单"));
        QCOMPARE(Caption(), QStringLiteral("已录入名单"));
        QCOMPARE(Names().gbOperation->title(), QStringLiteral("操作"));
        QStringList captions;
        for (QPushButton* b : Names().gbOperation->findChildren<QPushButton*>(Qt::FindDirectChildrenOnly))
            captions << b->text();
        QCOMPARE(captions, (QStringList{"查找", "全部名单", "中奖名单", "缺席名单", "新增", "删除", "清空全部名单", "清空中奖记录",
                                        "生成号码", "导入名单", "导出全部名单", "导出中奖名单"}));
        // Being the default button is what makes Enter on the grid reload the list, as keys
        // checks.
        QVERIFY(Names().btnAllName->isDefault());
        QCOMPARE(Names().btnSearch->size(), QSize(129, 32));

        // The four columns of the list, then the person's: 工号 and 部门
        // shown, the others on demand.
        const QAbstractItemModel* m = Names().vst->model();
        QCOMPARE(m->columnCount(), 9);
        QStringList headers;
        for (int c = 0; c < m->columnCount(); ++c)
            headers << m->headerData(c, Qt::Horizontal).toString();
        QCOMPARE(headers, (QStringList{"序号", "id", "抽奖显示内容(不能重复)", "中奖奖项", "工号", "部门", "手机", "照片", "姓名"}));
        QCOMPARE(Names().vst->columnWidth(0), 70);
        QCOMPARE(Names().vst->columnWidth(2), 300);
        QCOMPARE(Names().vst->columnWidth(3), 150);
        QVERIFY(Names().vst->isColumnHidden(1));
        for (int c : {6, 7, 8})
            QVERIFY(Names().vst->isColumnHidden(c));
        for (int c : {0, 2, 3, 4, 5})
            QVERIFY(!Names().vst->isColumnHidden(c));
        // The adapter starts with sorting enabled, which is why header clicks in later tests
        // re-order the rows.
        QVERIFY(Names().Adapter()->IsSort());
    }

    void views_data()
    {
        QTest::addColumn<bool>("lucky");
        QTest::addColumn<QStringList>("prizeColumn");
        QTest::addColumn<QStringList>("rows"); // "title>prize", in any order within one prize
        // Prize 1 "二等奖" is created before prize 2 "一等奖": the winners view
        // follows the order of creation, not the draw order. A prize
        // reference holding an empty text has no prize and comes first.
        QTest::newRow("all participants") << false << QStringList{"一等奖", "", "二等奖", "", "二等奖", "", "", ""}
                                          << QStringList{"A>一等奖", "B>", "C>二等奖", "D>", "E>二等奖", "F>",
                                                         "O'Neil \"Jr\"\t%>", "G>"};
        // Worked example: D's empty-text reference comes first. Prize 1's winners C and E follow
        // in either order, then A of prize 2. B, F, G and the quoted name have no reference, so
        // they do not appear.
        QTest::newRow("winners") << true << QStringList{"", "二等奖", "二等奖", "一等奖"}
                                 << QStringList{"D>", "C>二等奖", "E>二等奖", "A>一等奖"};
    }
    void views()
    {
        QFETCH(bool, lucky);
        QFETCH(QStringList, prizeColumn);
        QFETCH(QStringList, rows);
        // AddPrize returns the prize's id as text, hence the toLongLong calls when linking
        // participants to it.
        const QString second = AddPrize(QStringLiteral("二等奖"), 2);
        const QString first = AddPrize(QStringLiteral("一等奖"), 1);
        AddParticipant(QStringLiteral("A"), first.toLongLong());
        AddParticipant(QStringLiteral("B"));
        AddParticipant(QStringLiteral("C"), second.toLongLong());
        // An empty QString, not a missing value: the stored reference holds empty text, and the
        // winners view still lists D.
        AddParticipant(QStringLiteral("D"), QString(""));
        AddParticipant(QStringLiteral("E"), second.toLongLong());
        AddParticipant(QStringLiteral("F"));
        // A title with quotes, a tab and a percent sign must reach the grid unchanged.
        AddParticipant(QStringLiteral("O'Neil \"Jr\"\t%"));
        AddParticipant(QStringLiteral("G"));

        Names().ShowNameList(lucky);
        QCOMPARE(Column(3), prizeColumn);
        QStringList shown;
        for (int r = 0; r < Names().Adapter()->RowCount(); ++r)
            shown << Column(2).at(r) + u'>' + Column(3).at(r);
        // Within one prize the winners may come in any order, so contents are compared as sorted
        // lists for both views. Exact order is checked only for all participants.
        QStringList sortedShown = shown, sortedRows = rows;
        sortedShown.sort();
        sortedRows.sort();
        QCOMPARE(sortedShown, sortedRows);
        if (!lucky)
            QCOMPARE(shown, rows); // all participants come in the order they were stored
        // The running number counts 1..n down whichever view is shown, for example 1 to 4 for the
        // four winners.
        QStringList numbers;
        for (int i = 1; i <= rows.size(); ++i)
            numbers << QString::number(i);
        QCOMPARE(Column(0), numbers);
        QCOMPARE(Caption(), QStringLiteral("已录入名单 - 共 %1 个参选人").arg(rows.size()));
        // The hidden column holds each row's id.
        const QStringList ids = Column(1);
        // Each hidden id must fetch back exactly the title shown on its own row, tying grid rows
        // to stored records.
        for (int r = 0; r < ids.size(); ++r)
            QCOMPARE(QueryColumn(QStringLiteral("select Title from tb_Name where id = ?"), {ids[r].toLongLong()}),
                     QStringList{Column(2).at(r)});
    }

    // Every command on an empty list must be a quiet no-op. Search focuses no row (-1), delete
    // asks nothing because no row is focused, and neither view reports an error.
    void emptyDatabase()
    {
        Names().btnAllName->click();
        QCOMPARE(Caption(), QStringLiteral("已录入名单 - 共 0 个参选人"));
        // Inputs queues the answers the input dialog will give. "a" cannot match because there are
        // no rows.
        K->Sinks.Inputs << QString(QStringLiteral("a"));
        Names().btnSearch->click();
        QCOMPARE(Names().vst->FocusedRow(), -1);
        Names().btnDelete->click();
        QVERIFY(K->Sinks.Questions.isEmpty());
        Names().btnLucky->click();
        QCOMPARE(Caption(), QStringLiteral("已录入名单 - 共 0 个参选人"));
        QVERIFY(K->Sinks.Errors.isEmpty());
    }

    void showingTheWindowReloads()
    {
        AddParticipants({QStringLiteral("甲"), QStringLiteral("乙")});
        Names().show();
        QVERIFY(QTest::qWaitForWindowExposed(&Names()));
        QCOMPARE(Column(2), (QStringList{"甲", "乙"}));
        // Nobody has a prize, so the winners view is empty. Hiding and showing must still bring
        // back the all-participants view.
        Names().ShowNameList(true);
        QCOMPARE(Names().Adapter()->RowCount(), 0);
        Names().hide();
        AddParticipants({QStringLiteral("丙")});
        Names().show();
        // Showing again brings the all-participants view back, fresh.
        QCOMPARE(Column(2), (QStringList{"甲", "乙", "丙"}));
        QCOMPARE(Caption(), QStringLiteral("已录入名单 - 共 3 个参选人"));
    }

    // Worked example: the stored rows 0 to 7 are Bob, Carl, Eve, Dan, 张三, Émile, Lee and Ivan.
    // "an" matches Dan at 3 and Ivan at 7, so 7 is focused, and "AN" folds to the same result.
    // "émile" misses "Émile" because only A-Z are folded. An empty keyword and a cancelled dialog
    // (an empty optional) focus nothing.
    void search_data()
    {
        QTest::addColumn<std::optional<QString>>("keyword");
        QTest::addColumn<int>("focused");
        // Rows 3 and 7 hold "an"; the last match wins.
        QTest::newRow("last of two matches") << std::optional<QString>(QStringLiteral("an")) << 7;
        QTest::newRow("A-Z fold") << std::optional<QString>(QStringLiteral("AN")) << 7;
        QTest::newRow("one match") << std::optional<QString>(QStringLiteral("Car")) << 1;
        QTest::newRow("chinese") << std::optional<QString>(QStringLiteral("三")) << 4;
        QTest::newRow("no fold beyond A-Z") << std::optional<QString>(QStringLiteral("émile")) << -1;
        QTest::newRow("no match") << std::optional<QString>(QStringLiteral("zzz")) << -1;
        QTest::newRow("empty keyword") << std::optional<QString>(QString()) << -1;
        QTest::newRow("cancel") << std::optional<QString>() << -1;
    }
    void search()
    {
        QFETCH(std::optional<QString>, keyword);
        QFETCH(int, focused);
        AddParticipants({QStringLiteral("Bob"), QStringLiteral("Carl"), QStringLiteral("Eve"), QStringLiteral("Dan"),
                         QStringLiteral("张三"), QStringLiteral("Émile"), QStringLiteral("Lee"), QStringLiteral("Ivan")});
        Names().ShowNameList(false);
        K->Sinks.Inputs << keyword;
        Names().btnSearch->click();
        // The dialog is recorded once as "title|prompt", and this holds even when it is cancelled.
        QCOMPARE(K->Sinks.InputDialogs, QStringList{"请输入抽奖显示内容|关键字："});
        QCOMPARE(Names().vst->FocusedRow(), focused);
        // Exactly the focused row is selected; with -1, no row is selected at all.
        for (int r = 0; r < 8; ++r)
            QCOMPARE(Names().vst->IsRowSelected(r), r == focused);
        // A search reports nothing through the message sinks, whether or not it matches.
        QVERIFY(K->Sinks.Done.isEmpty() && K->Sinks.Errors.isEmpty() && K->Sinks.Messages.isEmpty());
    }

    // A row selected before the search does not stay selected beside the
    // match: the commands act on the match alone. Without a match the
    // selection stays as it was.
    void aSearchLeavesOneRowSelected_data()
    {
        QTest::addColumn<QString>("keyword");
        QTest::addColumn<int>("focused");
        QTest::addColumn<QList<int>>("selected");
        // Worked example: rows are Anna, Bob and Hannah, with Bob at row 1 selected first. "ANN"
        // matches Anna and Hannah; the last one wins, so row 2 alone ends up selected and Bob is
        // dropped. "Bob" finds row 1 again, and "zzz" leaves row 1 as it was.
        QTest::newRow("a match") << QStringLiteral("ANN") << 2 << QList<int>{2};
        QTest::newRow("the row already selected") << QStringLiteral("Bob") << 1 << QList<int>{1};
        QTest::newRow("no match") << QStringLiteral("zzz") << 1 << QList<int>{1};
    }
    void aSearchLeavesOneRowSelected()
    {
        QFETCH(QString, keyword);
        QFETCH(int, focused);
        QFETCH(QList<int>, selected);
        AddParticipants({QStringLiteral("Anna"), QStringLiteral("Bob"), QStringLiteral("Hannah")});
        Names().ShowNameList(false);
        // Selects and also focuses row 1, as the expected focus of 1 in the "no match" row shows.
        Names().Adapter()->SelectNodeByIndex(1, true);
        K->Sinks.Inputs << keyword;
        Names().btnSearch->click();
        QCOMPARE(Names().vst->FocusedRow(), focused);
        for (int r = 0; r < 3; ++r)
            QCOMPARE(Names().vst->IsRowSelected(r), selected.contains(r));
        QCOMPARE(Names().vst->selectionModel()->selectedRows().size(), selected.size());
    }

    void onlyTheNameColumnEdits_data()
    {
        QTest::addColumn<int>("column");
        QTest::addColumn<bool>("edits");
        QTest::newRow("running number") << 0 << false;
        QTest::newRow("name") << 2 << true;
        QTest::newRow("prize") << 3 << false;
    }
    // Only column 2 opens an editor on a click. The test checks both the click and the vstEditing
    // hook, so the two must agree on every column.
    void onlyTheNameColumnEdits()
    {
        QFETCH(int, column);
        QFETCH(bool, edits);
        Names().show();
        QVERIFY(QTest::qWaitForWindowExposed(&Names()));
        AddParticipants({QStringLiteral("Tom")});
        Names().ShowNameList(false);
        TGridView* vst = Names().vst;
        vst->setCurrentIndex(vst->model()->index(0, column));
        Names().vstClick();
        QCOMPARE(vst->IsEditing(), edits);
        QCOMPARE(Names().vstEditing(0, column), edits);
    }

    // "新增" adds a row with an empty id that exists only in the grid. It is stored, and its id cell
    // filled, only when the typed name is committed.
    void addAndTypeAName()
    {
        Names().show();
        QVERIFY(QTest::qWaitForWindowExposed(&Names()));
        AddParticipants({QStringLiteral("Tom")});
        Names().ShowNameList(false);
        // The window must be active for QApplication::focusWidget to report the editor that took
        // the keyboard focus.
        Names().activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&Names()));
        Names().btnAdd->click();
        QCOMPARE(Names().Adapter()->RowCount(), 2);
        QCOMPARE(Names().vst->FocusedRow(), 1);
        QVERIFY(Names().vst->IsRowSelected(1));
        QVERIFY(!Names().vst->IsRowSelected(0));
        QCOMPARE(Column(1), (QStringList{QStringLiteral("1"), QString()}));
        QCOMPARE(StoredTitles(), QStringList{"Tom"}); // nothing stored yet

        // The new row's name is open for typing: the keys go into it.
        QVERIFY(Names().vst->IsEditing());
        QCOMPARE(Names().vst->currentIndex().row(), 1);
        QCOMPARE(Names().vst->currentIndex().column(), 2);
        auto* editor = qobject_cast<QLineEdit*>(QApplication::focusWidget());
        QVERIFY(editor);
        // The focused line edit must be the grid's own cell editor, a child of its viewport.
        QCOMPARE(editor->parentWidget(), Names().vst->viewport());
        QTest::keyClicks(editor, QStringLiteral("O'Brien"));
        QTest::keyClick(editor, Qt::Key_Return);
        QTRY_VERIFY(!Names().vst->IsEditing());
        Settle();
        QCOMPARE(StoredTitles(), (QStringList{"Tom", "O'Brien"}));
        QCOMPARE(Column(2), (QStringList{"Tom", "O'Brien"}));
        QVERIFY(!Column(1).at(1).isEmpty());
        QCOMPARE(Names().vst->FocusedRow(), 1);
        QVERIFY(Names().vst->IsRowSelected(1));
        QCOMPARE(Caption(), QStringLiteral("已录入名单 - 共 2 个参选人"));
        QVERIFY(K->Sinks.Errors.isEmpty() && K->Sinks.Messages.isEmpty());
    }

    // Worked example: the duplicate check folds only A-Z and compares against every stored title,
    // including the row being renamed. So "TOM" on Tom is refused and "jERRY" clashes with Jerry,
    // while "éMILE" is accepted beside "Émile". Percent, backslash and underscore are taken
    // literally, and an empty name is stored as an empty title.
    void typedTextIsCheckedAndStored_data()
    {
        QTest::addColumn<bool>("newRow");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("stored");
        QTest::addColumn<bool>("refused");
        const QStringList before{"Tom", "Jerry", "Émile"};
        QTest::newRow("rename") << false << "Tommy" << QStringList{"Tommy", "Jerry", "Émile"} << false;
        QTest::newRow("rename, case only") << false << "TOM" << before << true;
        QTest::newRow("rename to another, case folded") << false << "jERRY" << before << true;
        QTest::newRow("rename with quotes") << false << "Tom 'T' \"Cat\"" << QStringList{"Tom 'T' \"Cat\"", "Jerry", "Émile"}
                                            << false;
        QTest::newRow("rename, fold only A-Z") << false << "éMILE" << QStringList{"éMILE", "Jerry", "Émile"} << false;
        QTest::newRow("new row, existing") << true << "tom" << before << true;
        QTest::newRow("new row, empty text") << true << "" << QStringList{"Tom", "Jerry", "Émile", ""} << false;
        QTest::newRow("new row, percent and backslash") << true << "50%\\off_" << QStringList{"Tom", "Jerry", "Émile", "50%\\off_"}
                                                        << false;
    }
    void typedTextIsCheckedAndStored()
    {
        QFETCH(bool, newRow);
        QFETCH(QString, text);
        QFETCH(QStringList, stored);
        QFETCH(bool, refused);
        Names().show();
        QVERIFY(QTest::qWaitForWindowExposed(&Names()));
        AddParticipants({QStringLiteral("Tom"), QStringLiteral("Jerry"), QStringLiteral("Émile")});
        Names().ShowNameList(false);
        int row = 0;
        if (newRow) {
            Names().btnAdd->click();
            // With no sort applied, the new row is appended after the three stored ones, at row 3.
            row = 3;
        }
        QLineEdit* editor = OpenEditor(row);
        QVERIFY(editor);
        if (text.isEmpty()) {
            // An unchanged empty text commits nothing; typing and erasing does.
            editor->setText(QStringLiteral("x"));
            QTest::keyClick(editor, Qt::Key_Backspace);
        } else {
            editor->setText(text);
        }
        QTest::keyClick(editor, Qt::Key_Return);
        // The commit reaches storage only after the editor has closed, so the test waits for
        // editing to end before reading the stored titles.
        QTRY_VERIFY(!Names().vst->IsEditing());
        Settle();
        QCOMPARE(StoredTitles(), stored);
        // A refusal reports exactly one error with this text and leaves the stored titles as they
        // were.
        QCOMPARE(K->Sinks.Errors, refused ? QStringList{"抽奖名单已存在！"} : QStringList());
        QVERIFY(K->Sinks.Messages.isEmpty());
        if (!refused) {
            QCOMPARE(Column(2), stored);
        }
    }

    void anEditKeepsItsParticipantWhenTheGridMovesUnderIt()
    {
        // The committed text is handled after the editor has closed; a click
        // in between (here "新增", which re-sorts a sorted grid) must not
        // make it land on another participant.
        Names().show();
        QVERIFY(QTest::qWaitForWindowExposed(&Names()));
        AddParticipants({QStringLiteral("b"), QStringLiteral("a"), QStringLiteral("c")});
        Names().ShowNameList(false);
        // The first header click sorts descending and the second ascending, giving a, b, c, so row
        // 1 is b. After the commit signals, btnAddClick puts the empty row first, so row 1 becomes
        // a. The stored result bb, a, c (in id order) shows the edit still went to b.
        Names().Adapter()->DoHeaderClick(Qt::LeftButton, 2);
        Names().Adapter()->DoHeaderClick(Qt::LeftButton, 2); // ascending: a b c
        QCOMPARE(Column(2), (QStringList{"a", "b", "c"}));
        QLineEdit* editor = OpenEditor(1);
        QVERIFY(editor);
        editor->setText(QStringLiteral("bb"));
        // What Enter does, without waiting for the event loop in between.
        QAbstractItemDelegate* delegate = Names().vst->itemDelegateForColumn(2);
        // Emitting the delegate's two signals by hand reproduces Enter without returning to the
        // event loop. The click below therefore lands between the editor closing and the commit
        // being handled.
        Q_EMIT delegate->commitData(editor);
        Q_EMIT delegate->closeEditor(editor, QAbstractItemDelegate::NoHint);
        Names().btnAddClick(); // the empty row sorts first: b moves to position 2
        QCOMPARE(Column(2).at(1), QStringLiteral("a"));
        Settle();
        QCOMPARE(StoredTitles(), (QStringList{"bb", "a", "c"}));
        QCOMPARE(K->Sinks.Errors, QStringList());
    }

    void deleteFocused_data()
    {
        QTest::addColumn<bool>("answer");
        QTest::addColumn<QStringList>("stored");
        QTest::newRow("yes") << true << QStringList{"Tom", "Anna"};
        QTest::newRow("no") << false << QStringList{"Tom", "O'Neil", "Anna"};
    }
    void deleteFocused()
    {
        QFETCH(bool, answer);
        QFETCH(QStringList, stored);
        AddParticipants({QStringLiteral("Tom"), QStringLiteral("O'Neil"), QStringLiteral("Anna")});
        Names().ShowNameList(false);
        // Only the focused row counts, whatever else is selected.
        Names().Adapter()->SelectNodeByIndex(0, true);
        Names().Adapter()->SelectNodeByIndex(1, true);
        // Answers queues the reply to the yes/no question.
        K->Sinks.Answers << answer;
        Names().btnDelete->click();
        QCOMPARE(K->Sinks.Questions, QStringList{"删除后不能恢复，是否确定删除：O'Neil ？"});
        QCOMPARE(StoredTitles(), stored);
        QCOMPARE(Column(2), stored);
        QVERIFY(K->Sinks.Messages.isEmpty());
    }

    void deleteWithoutFocusDoesNothing()
    {
        AddParticipants({QStringLiteral("Tom")});
        // Loading a view leaves no focused row, so delete has nothing to act on and asks nothing.
        Names().ShowNameList(false);
        Names().btnDelete->click();
        QVERIFY(K->Sinks.Questions.isEmpty());
        QCOMPARE(StoredTitles(), QStringList{"Tom"});
    }

    void anUnsavedRowIsRemovedWithoutAStatement()
    {
        AddParticipants({QStringLiteral("Tom")});
        Names().ShowNameList(false);
        Names().btnAdd->click();
        QCOMPARE(Names().Adapter()->RowCount(), 2);
        // After "新增" the unsaved row is focused, so delete removes it from the grid at once, with
        // no question and no change to storage.
        Names().btnDelete->click();
        QCOMPARE(Names().Adapter()->RowCount(), 1);
        QCOMPARE(Column(2), QStringList{"Tom"});
        QCOMPARE(StoredTitles(), QStringList{"Tom"});
        QVERIFY(K->Sinks.Questions.isEmpty());
        QVERIFY(K->Sinks.Messages.isEmpty()); // no failed statement was reported
    }

    void clearing_data()
    {
        QTest::addColumn<QString>("button");
        QTest::addColumn<bool>("answer");
        QTest::addColumn<QString>("question");
        // "-" marks a null PrizeID, as the ifnull in the query writes it. The only prize in the
        // fresh database has id 1, as the before list expects.
        QTest::addColumn<QStringList>("after"); // "title>prize id"
        const QString all = QStringLiteral("将清空全部名单，且不能恢复，是否继续清空？");
        const QString winners = QStringLiteral("将清空全部中奖记录，且不能恢复，是否继续清空？");
        const QStringList before{"Tom>1", "Anna>-", "Bob>1"};
        QTest::newRow("all, yes") << "btnClean" << true << all << QStringList();
        QTest::newRow("all, no") << "btnClean" << false << all << before;
        QTest::newRow("winners, yes") << "btnCleanAllLucky" << true << winners << QStringList{"Tom>-", "Anna>-", "Bob>-"};
        QTest::newRow("winners, no") << "btnCleanAllLucky" << false << winners << before;
    }
    void clearing()
    {
        QFETCH(QString, button);
        QFETCH(bool, answer);
        QFETCH(QString, question);
        QFETCH(QStringList, after);
        const QString prize = AddPrize(QStringLiteral("一等奖"), 1);
        AddParticipant(QStringLiteral("Tom"), prize.toLongLong());
        AddParticipant(QStringLiteral("Anna"));
        AddParticipant(QStringLiteral("Bob"), prize.toLongLong());
        Names().ShowNameList(true); // the reload after a change shows everyone
        K->Sinks.Answers << answer;
        QPushButton* b = button == u"btnClean" ? Names().btnClean : Names().btnCleanAllLucky;
        b->click();
        QCOMPARE(K->Sinks.Questions, QStringList{question});
        QCOMPARE(QueryColumn(QStringLiteral("select Title || '>' || ifnull(PrizeID, '-') from tb_Name order by id")),
                 after);
        // Neither kind of clearing touches the prizes themselves.
        QCOMPARE(QueryColumn(QStringLiteral("select Title from tb_Prize")), QStringList{"一等奖"});
        // Worked example: after "yes" the grid reloads into the all view. Clearing everyone leaves
        // 0 rows; clearing winners keeps all 3 participants, now without a prize.
        if (answer)
            QCOMPARE(Names().Adapter()->RowCount(), int(after.size()));
    }

    void exports_data()
    {
        QTest::addColumn<bool>("lucky");
        QTest::addColumn<QString>("base");
        QTest::addColumn<QString>("expected");
        // The text export is GBK, tab-separated, with every line ending in a tab and then CRLF.
        // The tab inside "王\t五" is written as is, so that line has one more field. The winners
        // file numbers its rows 1 and 2 afresh.
        QTest::newRow("all") << false << "全部名单"
                             << "序号\t抽奖显示内容(不能重复)\t中奖奖项\t\r\n"
                                "1\t张三\t一等奖\t\r\n"
                                "2\t李四\t\t\r\n"
                                "3\t王\t五\t\t\r\n"
                                "4\tO'Neil\t一等奖\t\r\n";
        QTest::newRow("winners") << true << "中奖名单"
                                 << "序号\t抽奖显示内容(不能重复)\t中奖奖项\t\r\n"
                                    "1\t张三\t一等奖\t\r\n"
                                    "2\tO'Neil\t一等奖\t\r\n";
    }
    void exports()
    {
        QFETCH(bool, lucky);
        QFETCH(QString, base);
        QFETCH(QString, expected);
        const QString prize = AddPrize(QStringLiteral("一等奖"), 1);
        AddParticipant(QStringLiteral("张三"), prize.toLongLong());
        AddParticipant(QStringLiteral("李四"));
        AddParticipant(QStringLiteral("王\t五"));
        AddParticipant(QStringLiteral("O'Neil"), prize.toLongLong());
        Names().ShowNameList(!lucky); // the export switches the view itself
        K->Sinks.SaveNames << ExportPath(QStringLiteral("out"));
        const QDateTime before = QDateTime::currentDateTime().addSecs(-1);
        (lucky ? Names().btnExportLucky : Names().btnExportAll)->click();
        const QDateTime after = QDateTime::currentDateTime().addSecs(1);

        QCOMPARE(K->Sinks.SaveDialogs.size(), 1);
        // Each recorded save dialog reads "filters|default suffix|proposed name".
        const QStringList parts = K->Sinks.SaveDialogs.at(0).split(u'|');
        // TXT first, and the default; a workbook and CSV besides.
        QCOMPARE(parts.value(0), QStringLiteral("txt文件(*.txt);;xlsx文件(*.xlsx);;csv文件(*.csv)"));
        QCOMPARE(parts.value(1), QStringLiteral("txt"));
        const QString name = parts.value(2);
        QVERIFY2(name.startsWith(base), qPrintable(name));
        // Whatever follows the base must be a date and a six-digit time joined by an underscore,
        // which parses back with the format below.
        const QString stamp = name.mid(base.size());
        QVERIFY2(QRegularExpression(QStringLiteral("^\\d{4}-\\d{2}-\\d{2}_\\d{6}$")).match(stamp).hasMatch(),
                 qPrintable(stamp));
        const QDateTime at = QDateTime::fromString(stamp, QStringLiteral("yyyy-MM-dd_hhmmss"));
        // The stamp has whole seconds, so the window is widened by a second on each side and its
        // start is cut to whole seconds before comparing.
        QVERIFY(at >= before.addMSecs(-before.time().msec()) && at <= after);

        QCOMPARE(FileBytes(ExportPath(QStringLiteral("out.txt"))), EncodeGbk(expected));
        // After the export the grid shows the exported view: 2 winners or all 4 participants.
        QCOMPARE(Names().Adapter()->RowCount(), lucky ? 2 : 4);
    }

    // Absent winners leave the winners view and appear in their own view,
    // until the winners are cleared.
    void absentView()
    {
        // Worked example: 乙 is marked absent, so the winners view keeps only 甲. The absent view
        // shows 乙 with its id, its prize and the "缺席奖项" header, counts people in its caption, and
        // refuses edits. Back in the all view, 乙 shows no prize any more.
        const QString prize = AddPrize(QStringLiteral("一等奖"), 1);
        const QString jia = AddParticipant(QStringLiteral("甲"), prize.toLongLong());
        const QString yi = AddParticipant(QStringLiteral("乙"), prize.toLongLong());
        AddParticipant(QStringLiteral("丙"));
        TWinnerRow absent;
        absent.NameId = yi.toLongLong();
        absent.Title = QStringLiteral("乙");
        absent.PrizeId = prize.toLongLong();
        absent.PrizeTitle = QStringLiteral("一等奖");
        MarkAbsent({absent});

        Names().btnLucky->click();
        QCOMPARE(Column(2), QStringList{QStringLiteral("甲")});
        Names().btnAbsent->click();
        QVERIFY(Names().IsAbsentView());
        QCOMPARE(Column(1), QStringList{yi});
        QCOMPARE(Column(2), QStringList{QStringLiteral("乙")});
        QCOMPARE(Column(3), QStringList{QStringLiteral("一等奖")});
        QCOMPARE(Names().vst->model()->headerData(3, Qt::Horizontal).toString(), QStringLiteral("缺席奖项"));
        QCOMPARE(Caption(), QStringLiteral("缺席名单 - 共 1 人"));
        QVERIFY(!Names().vstEditing(0, 2));

        Names().btnAllName->click();
        QVERIFY(!Names().IsAbsentView());
        QCOMPARE(Names().vst->model()->headerData(3, Qt::Horizontal).toString(), QStringLiteral("中奖奖项"));
        QCOMPARE(Column(3), (QStringList{QStringLiteral("一等奖"), QString(), QString()}));
        QVERIFY(Names().vstEditing(0, 2));

        // Clearing the winners also empties the absent view and writes a 'clear' entry to the draw
        // log.
        K->Sinks.Answers << true;
        Names().btnCleanAllLucky->click();
        Names().btnAbsent->click();
        QCOMPARE(Names().Adapter()->RowCount(), 0);
        QCOMPARE(Caption(), QStringLiteral("缺席名单 - 共 0 人"));
        QCOMPARE(QueryColumn(QStringLiteral("select Detail from tb_DrawLog where Event = 'clear'")),
                 QStringList{QStringLiteral("清空中奖记录")});
        Q_UNUSED(jia);
    }

    // The same lists as a workbook or CSV: the people's columns, rows in the
    // grid's display order; the winners with their prize, its item, the
    // round and the time of the stop as well. A participant without a
    // person's fields has the title as its name.
    void exportsToSpreadsheets_data()
    {
        QTest::addColumn<bool>("lucky");
        QTest::addColumn<QString>("file");
        QTest::addColumn<QList<QStringList>>("rows");
        // Worked example: the descending title sort lists 王\t五, 李四, 张三 and O'Neil, while 序号 keeps
        // the load order 3, 2, 1, 4. In the winners sheet 张三 comes before O'Neil for the same
        // reason, although O'Neil was drawn in round 1 and 张三 in round 2.
        const QList<QStringList> all{{"序号", "工号", "姓名", "部门", "手机", "抽奖显示内容(不能重复)", "中奖奖项"},
                                     {"3", "", "王\t五", "", "", "王\t五", ""},
                                     {"2", "", "李四", "", "", "李四", ""},
                                     {"1", "", "张三", "", "", "张三", "一等奖"},
                                     {"4", "", "O'Neil", "", "", "O'Neil", "一等奖"}};
        // "<time>" stands for the time of the stop that drew the winner.
        const QList<QStringList> winners{
            {"序号", "工号", "姓名", "部门", "手机", "抽奖显示内容(不能重复)", "奖项", "奖品", "轮次", "时间"},
            {"1", "", "张三", "", "", "张三", "一等奖", "游戏机", "2", "<time>"},
            {"2", "", "O'Neil", "", "", "O'Neil", "一等奖", "游戏机", "1", "<time>"}};
        QTest::newRow("all, xlsx") << false << "out.xlsx" << all;
        QTest::newRow("all, csv") << false << "out.csv" << all;
        QTest::newRow("winners, xlsx") << true << "out.xlsx" << winners;
        QTest::newRow("winners, csv") << true << "out.csv" << winners;
    }
    void exportsToSpreadsheets()
    {
        QFETCH(bool, lucky);
        QFETCH(QString, file);
        QFETCH(QList<QStringList>, rows);
        const QString prize = AddPrize(QStringLiteral("一等奖"), 1);
        // Looks up the time logged with the stop that drew the given title and reformats it from
        // ISO text to the sheet's "yyyy-MM-dd HH:mm:ss" form. An unmatched title gives an empty
        // string.
        auto stopTime = [](const QString& winner) {
            const QString logged = QueryColumn(QStringLiteral("select l.Time from tb_DrawLog l join tb_DrawLogWinner w"
                                                              " on w.LogID = l.id where w.Title = ?"),
                                               {winner})
                                       .value(0);
            return QDateTime::fromString(logged, Qt::ISODate).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
        };
        // Gives the prize its item text, which the winners sheet shows under 奖品.
        ExecOrFail(QStringLiteral("update tb_Prize set PrizeTitle = '游戏机'"));
        const QString zhang = AddParticipant(QStringLiteral("张三"));
        AddParticipant(QStringLiteral("李四"));
        AddParticipant(QStringLiteral("王\t五"));
        const QString oneil = AddParticipant(QStringLiteral("O'Neil"));
        // Drawn as the stage draws, one per round: O'Neil first, then 张三;
        // each stop stores its winner and its log entry together.
        QStringList candidates{QStringLiteral("张三"), QStringLiteral("李四"), QStringLiteral("王\t五"),
                               QStringLiteral("O'Neil")};
        int round = 0;
        for (const auto& [id, title] :
             {std::pair{oneil, QStringLiteral("O'Neil")}, std::pair{zhang, QStringLiteral("张三")}}) {
            // The transaction covers both the prize update and the log entry, and Commit makes
            // them permanent together.
            TDbCommand command(kDbFile, TDbCommand::Transaction);
            ExecOrFail(QStringLiteral("update tb_Name set PrizeID = ? where id = ?"),
                       {prize.toLongLong(), id.toLongLong()});
            AppendStopEntry(prize.toLongLong(), QStringLiteral("一等奖"), ++round, 0, candidates,
                            {TLoggedWinner{id.toLongLong(), title}});
            command.Commit();
            // Each winner leaves the candidate list before the next round, so round 2 logs three
            // candidates.
            candidates.removeOne(title);
        }
        Names().ShowNameList(lucky);
        // A single click sorts descending, so the sheet order differs from the load order.
        Names().Adapter()->DoHeaderClick(Qt::LeftButton, 2); // a descending sort on the title
        K->Sinks.SaveNames << ExportPath(file);
        (lucky ? Names().btnExportLucky : Names().btnExportAll)->click();
        QVERIFY2(K->Sinks.Errors.isEmpty(), qPrintable(K->Sinks.Errors.join(u'\n')));
        const TSheet sheet = TSheetFile(ExportPath(file)).Read(0);
        QList<QStringList> got;
        for (qsizetype r = 0; r < sheet.RowCount(); ++r) {
            QStringList cells;
            for (int c = 0; c < sheet.ColumnCount; ++c)
                cells << sheet.Cell(r, c);
            got << cells;
        }
        // Each placeholder is replaced by the logged stop time of the winner named in column 2.
        for (QStringList& row : rows)
            if (row.last() == u"<time>")
                row.last() = stopTime(row.value(2));
        QCOMPARE(got, rows);
        // A CSV file must start with the UTF-8 byte order mark.
        if (file.endsWith(QLatin1String(".csv")))
            QVERIFY(FileBytes(ExportPath(file)).startsWith("\xEF\xBB\xBF"));
    }

    void exportFileNameStamp()
    {
        const QString name = TfrmName::ExportFileName(QStringLiteral("全部名单"));
        // mid(4) skips the four characters of "全部名单", leaving the stamp. The stamp must parse and
        // lie within two seconds of now.
        const QDateTime at = QDateTime::fromString(name.mid(4), QStringLiteral("yyyy-MM-dd_hhmmss"));
        QVERIFY(at.isValid());
        QVERIFY(qAbs(at.secsTo(QDateTime::currentDateTime())) <= 2);
    }

    void theStageExportsWinnersWhileTheWindowIsHidden_data()
    {
        QTest::addColumn<bool>("anyWinner");
        QTest::addColumn<QString>("expected");
        QTest::newRow("winners") << true
                                 << "序号\t抽奖显示内容(不能重复)\t中奖奖项\t\r\n"
                                    "1\t甲\t特等奖\t\r\n";
        QTest::newRow("nobody has won") << false << "序号\t抽奖显示内容(不能重复)\t中奖奖项\t\r\n";
    }
    // The stage can export winners without the window ever being shown, and the window stays
    // hidden. With no winner, the file holds only the header line.
    void theStageExportsWinnersWhileTheWindowIsHidden()
    {
        QFETCH(bool, anyWinner);
        QFETCH(QString, expected);
        const QString prize = AddPrize(QStringLiteral("特等奖"), 1);
        // A null QVariant stores no prize at all, unlike the empty text used in views.
        AddParticipant(QStringLiteral("甲"), anyWinner ? QVariant(prize.toLongLong()) : QVariant());
        AddParticipant(QStringLiteral("乙"));
        K->Sinks.SaveNames << ExportPath(QStringLiteral("winners.txt"));
        Names().ExportWinners(); // what the stage's "导出中奖名单" reaches
        QVERIFY(!Names().isVisible());
        QVERIFY(K->Sinks.Errors.isEmpty());
        QCOMPARE(FileBytes(ExportPath(QStringLiteral("winners.txt"))), EncodeGbk(expected));
        QCOMPARE(Names().Adapter()->RowCount(), anyWinner ? 1 : 0); // the grid stays in the winners view
        QVERIFY(K->Sinks.SaveDialogs.at(0).startsWith(
            QStringLiteral("txt文件(*.txt);;xlsx文件(*.xlsx);;csv文件(*.csv)|txt|中奖名单")));
    }

    // Worked example: b, c and a load as 1, 2 and 3, and one click sorts them c, b, a. After
    // adding d, a reload still sorts d, c, b, a with numbers 4, 2, 1, 3, and the order survives
    // hiding and showing.
    void theSortStaysForTheRun()
    {
        AddParticipants({QStringLiteral("b"), QStringLiteral("c"), QStringLiteral("a")});
        Names().ShowNameList(false);
        Names().Adapter()->DoHeaderClick(Qt::LeftButton, 2); // descending
        QCOMPARE(Column(2), (QStringList{"c", "b", "a"}));
        AddParticipants({QStringLiteral("d")});
        Names().btnAllName->click();
        QCOMPARE(Column(2), (QStringList{"d", "c", "b", "a"}));
        QCOMPARE(Column(0), (QStringList{"4", "2", "1", "3"})); // running numbers keep the load order
        Names().hide();
        Names().show();
        QCOMPARE(Column(2), (QStringList{"d", "c", "b", "a"}));

        // "新增" with a descending sort puts the empty row last; ascending, first.
        Names().btnAdd->click();
        QCOMPARE(Column(2).constLast(), QString());
        Names().Adapter()->DoHeaderClick(Qt::LeftButton, 2); // ascending
        // The reload drops the earlier unsaved empty row, so only one empty row appears after the
        // next "新增".
        Names().btnAllName->click();
        Names().btnAdd->click();
        QCOMPARE(Column(2), (QStringList{"", "a", "b", "c", "d"}));
        // "新增" focuses the new row, wherever the sort put it, and opens its name.
        QCOMPARE(Names().vst->FocusedRow(), 0);
        QVERIFY(Names().vst->IsEditing());
        QCOMPARE(Names().vst->selectionModel()->selectedRows().size(), 1);
    }

    void keys()
    {
        Names().show();
        Names().activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&Names()));
        AddParticipants({QStringLiteral("Tom")});
        // Enter presses the default button "全部名单", which reloads.
        Names().vst->setFocus();
        QTest::keyClick(Names().vst, Qt::Key_Return);
        QCOMPARE(Column(2), QStringList{"Tom"});

        // Esc in the editor gives up the edit and keeps the window open.
        QLineEdit* editor = OpenEditor(0);
        QVERIFY(editor);
        editor->setText(QStringLiteral("Thomas"));
        QTest::keyClick(editor, Qt::Key_Escape);
        Settle();
        QVERIFY(Names().isVisible());
        QVERIFY(!Names().vst->IsEditing());
        QCOMPARE(StoredTitles(), QStringList{"Tom"});

        // Esc anywhere else hides the window.
        Names().vst->setFocus();
        QTest::keyClick(Names().vst, Qt::Key_Escape);
        QVERIFY(!Names().isVisible());
    }

    void enterInTheEditorCommitsWithoutReloadingFirst()
    {
        Names().show();
        QVERIFY(QTest::qWaitForWindowExposed(&Names()));
        AddParticipants({QStringLiteral("Tom")});
        Names().ShowNameList(false);
        QLineEdit* editor = OpenEditor(0);
        QVERIFY(editor);
        editor->setText(QStringLiteral("Thomas"));
        // The spy counts model resets, which mark a reload, while Enter is handled.
        QSignalSpy resets(Names().vst->model(), &QAbstractItemModel::modelReset);
        QTest::keyClick(editor, Qt::Key_Return);
        // The key commits; it does not also press the default button, whose
        // reload would come before the edit is stored and throw it away.
        QCOMPARE(resets.size(), 0);
        Settle();
        QCOMPARE(StoredTitles(), QStringList{"Thomas"});
        QCOMPARE(Column(2), QStringList{"Thomas"});
    }

    void theOtherWindowsOpen()
    {
        Names().btnImport->click();
        // The import window opens modeless, so click returns with it still visible.
        QVERIFY(K->Import.isVisible());
        QVERIFY(!K->Import.isModal());

        bool wasModal = false;
        // If the generator runs modally, click does not return until it closes. The zero-delay
        // timer fires inside that modal loop, records whether it is the active modal widget, and
        // closes it so the test can go on.
        QTimer::singleShot(0, &K->Generator, [&] {
            wasModal = K->Generator.isVisible() && QApplication::activeModalWidget() == &K->Generator;
            K->Generator.close();
        });
        Names().btnAutoCreate->click();
        QVERIFY(wasModal);
        QVERIFY(!K->Generator.isVisible());
    }

    void aFailingLoadLeavesTheGridAndSaysWhy()
    {
        AddParticipants({QStringLiteral("Tom")});
        Names().ShowNameList(false);
        {
            // Only the click inside this block runs with the override. The failing load must
            // report exactly one error and leave the previous rows and caption untouched.
            TDatabaseKeyOverride wrongKey("not the key");
            Names().btnLucky->click();
        }
        QCOMPARE(K->Sinks.Errors.size(), 1);
        QCOMPARE(Column(2), QStringList{"Tom"});
        QCOMPARE(Caption(), QStringLiteral("已录入名单 - 共 1 个参选人"));
    }
};

// QTEST_MAIN supplies main with a QApplication, which the widgets need. The moc include is
// required because the Q_OBJECT class is declared in this .cpp file.
QTEST_MAIN(TestNameList)
#include "tst_name_list.moc"
