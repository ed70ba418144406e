// The table view adapter over the grid: cells, sorting, search, selection.

#include "TestSupport.h"
#include "uVirtualTreeHelper.h"

#include <QHeaderView>
#include <QSignalSpy>
#include <QTest>
#include <algorithm>

// The adapter keeps rows of TGridData whose value array is what the model shows (Shown is compared
// with Column after sorts). Header clicks reorder those rows through DoCompareNodes with one
// direction shared by all columns. Tests check cells, sorting, lookup by text and selection.
class TestTableView : public QObject {
    Q_OBJECT

    TGridView* FGrid = nullptr;
    TVirtualTreeAdapter* FVST = nullptr;

    // Loads one text per row into column 2 with the windows' fill pattern.
    void Load(const QStringList& texts)
    {
        // Clear, then one batch. EndUpdate sorts the batch once when a sort column is set, so
        // after a sorted reload the running numbers in column 0 show where each loaded row went.
        FVST->Clear();
        FVST->BeginUpdate();
        FVST->AddRow(int(texts.size()));
        for (int i = 0; i < texts.size(); ++i) {
            // Column 0 holds 1-based load positions, which lets a test trace the sort order back
            // to the load order.
            FVST->SetCell(0, i, QString::number(i + 1));
            FVST->SetCell(2, i, texts[i]);
        }
        FVST->EndUpdate();
    }
    // Reads the adapter's rows by index, in stored order. Shown reads the same cells through the
    // model, which is what the view displays.
    QStringList Column(int column) const
    {
        QStringList out;
        for (int i = 0; i < FVST->RowCount(); ++i)
            out << FVST->GetRowNode(i)->value[column];
        return out;
    }
    QStringList Shown(int column) const
    {
        QStringList out;
        for (int i = 0; i < FGrid->model()->rowCount(); ++i)
            out << FGrid->model()->index(i, column).data().toString();
        return out;
    }

private Q_SLOTS:
    void init()
    {
        FGrid = new TGridView;
        FGrid->resize(600, 400);
        FVST = new TVirtualTreeAdapter(FGrid, true);
        // The four columns are set up as one batch, matching the name-list layout the export tests
        // use.
        FVST->BeginUpdate();
        FVST->AddColumn(QStringLiteral("序号"), 70, true);
        FVST->AddColumn(QStringLiteral("id"), 30, false);
        FVST->AddColumn(QStringLiteral("抽奖显示内容(不能重复)"), 300, true);
        FVST->AddColumn(QStringLiteral("中奖奖项"), 150, true);
        FVST->EndUpdate();
    }
    void cleanup()
    {
        delete FVST;
        delete FGrid;
    }

    void columnsAndLook()
    {
        QCOMPARE(FGrid->model()->columnCount(), 4);
        QCOMPARE(FGrid->model()->headerData(2, Qt::Horizontal).toString(), QStringLiteral("抽奖显示内容(不能重复)"));
        QVERIFY(FGrid->isColumnHidden(1));
        QVERIFY(!FGrid->isColumnHidden(2));
        QCOMPARE(FGrid->columnWidth(2), 300);
        QCOMPARE(FGrid->horizontalHeader()->height(), 25);
        QCOMPARE(FGrid->verticalHeader()->defaultSectionSize(), 22);
        QCOMPARE(FGrid->selectionBehavior(), QAbstractItemView::SelectRows);
        QCOMPARE(FGrid->selectionMode(), QAbstractItemView::ExtendedSelection);
        // A reload keeps the hidden column hidden and a width the operator chose.
        FGrid->setColumnWidth(2, 222);
        Load({QStringLiteral("a")});
        QVERIFY(FGrid->isColumnHidden(1));
        QCOMPARE(FGrid->columnWidth(2), 222);
    }

    void emptyGrid()
    {
        QCOMPARE(FVST->RowCount(), 0);
        // With no rows, every lookup returns -1, whether the match is partial or exact.
        QCOMPARE(FVST->GetNodeIndexByText(2, QStringLiteral("a"), true), -1);
        QCOMPARE(FVST->GetNodeIndexByText(2, QString(), false), -1);
        // With no rows there is nothing to select, so focus stays at -1 and FocusedData is null.
        FVST->SelectLastNode();
        QCOMPARE(FGrid->FocusedRow(), -1);
        QVERIFY(FGrid->FocusedData() == nullptr);
    }

    void setCellBounds()
    {
        Load({QStringLiteral("a"), QStringLiteral("b")});
        // Column 51, column -1, row 2 (one past the last) and row -1 are all ignored without
        // error. The later writes show that valid columns run from 0 to 50.
        FVST->SetCell(51, 0, QStringLiteral("x"));
        FVST->SetCell(-1, 0, QStringLiteral("x"));
        FVST->SetCell(2, 2, QStringLiteral("x"));
        FVST->SetCell(2, -1, QStringLiteral("x"));
        QCOMPARE(Column(2), (QStringList{"a", "b"}));
        FVST->SetCell(50, 1, QStringLiteral("last"));
        QCOMPARE(FVST->GetRowNode(1)->value[50], QStringLiteral("last"));
        // A cell never set reads as a null QString.
        QCOMPARE(FVST->GetRowNode(1)->value[49], QString());
        QVERIFY(FVST->GetRowNode(2) == nullptr);
        QVERIFY(FVST->GetRowNode(-1) == nullptr);
        // Outside a batch the view hears of the change.
        QSignalSpy changed(FGrid->model(), &QAbstractItemModel::dataChanged);
        FVST->SetCell(2, 0, QStringLiteral("z"));
        QCOMPARE(changed.size(), 1);
        QCOMPARE(Shown(2), (QStringList{"z", "b"}));
    }

    void numberTest_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("number");
        // A number text is plain ASCII digits with at most one '.', and the '.' needs digits on
        // both sides.
        for (const char* yes : {"12", "007", "3.5", "0", "10.25"})
            QTest::newRow(yes) << QString::fromLatin1(yes) << true;
        // A sign, spaces, a thousands separator, an exponent, fullwidth digits or an empty text
        // each make the value count as text.
        for (const char* no : {"", "-1", "+2", " 12", "1,000", "1e5", ".5", "5.", "1.2.3", "１２", "12 "})
            QTest::newRow(no[0] ? no : "empty") << QString::fromUtf8(no) << false;
    }
    void numberTest()
    {
        QFETCH(QString, text);
        QFETCH(bool, number);
        QCOMPARE(TVirtualTreeAdapter::IsNumberText(text), number);
    }

    void comparison_data()
    {
        QTest::addColumn<QString>("a");
        QTest::addColumn<QString>("b");
        QTest::addColumn<int>("sign");
        // Numbers compare by value: 9 is less than 10 here, though as text "9" would sort after
        // "10".
        QTest::newRow("numbers by value") << "9" << "10" << -1;
        // The difference is rounded to an integer before its sign is taken. Here 1.2 - 1.4 = -0.2
        // rounds to 0, so the two count as equal.
        QTest::newRow("1.2 and 1.4 are equal") << "1.2" << "1.4" << 0;
        QTest::newRow("1.2 and 1.9 are not") << "1.2" << "1.9" << -1;
        // 9 - 9.5 = -0.5 rounds half to even, giving 0; in the next row, 9 - 10.5 = -1.5 rounds to
        // -2.
        QTest::newRow("9 and 9.5: half to even") << "9" << "9.5" << 0;
        QTest::newRow("9 and 10.5: -1.5 rounds to -2") << "9" << "10.5" << -1;
        QTest::newRow("huge numbers keep their sign") << "99999999999999" << "1" << 1;
        // These 18- and 19-digit rows differ only in the last digit, which a double cannot hold,
        // so the comparison has to work on the digits exactly.
        QTest::newRow("18-digit identity numbers one apart") << "110101199003071235" << "110101199003071234" << 1;
        QTest::newRow("18-digit numbers by the last digit") << "110101199003071234" << "110101199003071235" << -1;
        QTest::newRow("19-digit card numbers") << "6222021234567890123" << "6222021234567890124" << -1;
        QTest::newRow("more integer digits") << "1000000000000000001" << "999999999999999999" << 1;
        // 10^18 - 999999999999999999.9 = 0.1, which rounds to 0; the next row gives 0.7, which
        // rounds to 1.
        QTest::newRow("next integer within half") << "1000000000000000000" << "999999999999999999.9" << 0;
        QTest::newRow("next integer more than half on") << "1000000000000000000.6" << "999999999999999999.9" << 1;
        // Leading zeros are dropped: 12 - 12.4 = -0.4, which rounds to 0.
        QTest::newRow("leading zeros do not count") << "0000000000000000000012" << "12.4" << 0;
        QTest::newRow("leading zeros, a whole one apart") << "0000000000000000000012" << "13" << -1;
        // 10^399 against 399 nines. More integer digits means the larger number, however many
        // digits there are.
        QTest::newRow("400 digits against 399")
            << QString(u'1') + QString(399, u'0') << QString(399, u'9') << 1;
        QTest::newRow("400 digits, the last one differs")
            << QString(399, u'7') + u'1' << QString(399, u'7') + u'2' << -1;
        QTest::newRow("long numbers half apart: half to even")
            << "123456789012345678.2" << "123456789012345678.7" << 0;
        // 123456789012345678.2 - 123456789012345678.71 = -0.51, which rounds to -1.
        QTest::newRow("long numbers just over half apart") << "123456789012345678.2" << "123456789012345678.71" << -1;
        QTest::newRow("half across the integer step") << "5.75" << "6.25" << 0;
        // 5.7 - 6.25 = -0.55, which rounds to -1; in the row before, -0.5 rounded to 0.
        QTest::newRow("more than half across the step") << "5.7" << "6.25" << -1;
        QTest::newRow("a fraction just over half") << "0.50000000000000000001" << "0" << 1;
        QTest::newRow("exactly half") << "0.5" << "0" << 0;
        QTest::newRow("trailing zeros of a fraction") << "7.500000" << "7.5" << 0;
        // A leading minus makes the value text, so "-5" compares as text, and '-' comes before
        // '3'.
        QTest::newRow("minus is text") << "-5" << "3" << -1;
        QTest::newRow("number against text") << "10" << "abc" << -1;
        // Only ASCII letters are folded, and they fold to upper case. That is why "a" (as 'A',
        // 0x41) comes before "_" (0x5F) in the last row, while é (U+00E9) stays above É (U+00C9).
        QTest::newRow("a-z folded") << "alice" << "Bob" << -1;
        QTest::newRow("fold makes equal") << "ABC" << "abc" << 0;
        QTest::newRow("only a-z fold") << "é" << "É" << 1;
        QTest::newRow("prefix first") << "张三" << "张三丰" << -1;
        QTest::newRow("empty first") << "" << "a" << -1;
        QTest::newRow("chinese by code") << "张三" << "李四" << -1;
        QTest::newRow("underscore after letters") << "a" << "_" << -1;
    }
    // Every row is checked in both directions and on an out-of-range column.
    void comparison()
    {
        QFETCH(QString, a);
        QFETCH(QString, b);
        QFETCH(int, sign);
        TGridData x, y;
        x.value[3] = a;
        y.value[3] = b;
        const int r = TVirtualTreeAdapter::DoCompareNodes(x, y, 3);
        // Only the sign of the result matters; (r > 0) - (r < 0) reduces r to -1, 0 or 1.
        QCOMPARE((r > 0) - (r < 0), sign);
        const int back = TVirtualTreeAdapter::DoCompareNodes(y, x, 3);
        // Swapping the arguments has to flip the sign, or the sort would see contradictory orders.
        QCOMPARE((back > 0) - (back < 0), -sign);
        // Column -1 makes any two rows equal.
        QCOMPARE(TVirtualTreeAdapter::DoCompareNodes(x, y, -1), 0);
    }

    void headerClicksSortAndFlip()
    {
        Load({QStringLiteral("10"), QStringLiteral("9"), QStringLiteral("2.5"), QStringLiteral("abc")});
        // The shared direction starts ascending, so the first click sorts descending.
        FVST->DoHeaderClick(Qt::LeftButton, 2);
        // Descending puts the text "abc" first, because numbers sort before text in ascending
        // order. The first click on column 0 below then flips to descending as well.
        QCOMPARE(Column(2), (QStringList{"abc", "10", "9", "2.5"}));
        QCOMPARE(FGrid->horizontalHeader()->sortIndicatorSection(), 2);
        QCOMPARE(FGrid->horizontalHeader()->sortIndicatorOrder(), Qt::DescendingOrder);
        FVST->DoHeaderClick(Qt::LeftButton, 2);
        QCOMPARE(Column(2), (QStringList{"2.5", "9", "10", "abc"}));
        QCOMPARE(Shown(2), Column(2));
        // Another column flips the same direction again.
        FVST->DoHeaderClick(Qt::LeftButton, 0);
        QCOMPARE(Column(0), (QStringList{"4", "3", "2", "1"}));
    }

    void longNumbersSortExactly()
    {
        const QStringList ids = {QStringLiteral("110101199003071235"), QStringLiteral("110101199003071234"),
                                 QStringLiteral("110101199003071237"), QStringLiteral("6222021234567890123"),
                                 QStringLiteral("110101199003071236"), QStringLiteral("99999999999999999")};
        Load(ids);
        FVST->DoHeaderClick(Qt::LeftButton, 2); // descending
        // Sorted by numeric value, the 19-digit number comes first and the 17-digit one last, even
        // though it starts with 9.
        QCOMPARE(Column(2), (QStringList{"6222021234567890123", "110101199003071237", "110101199003071236",
                                         "110101199003071235", "110101199003071234", "99999999999999999"}));
        FVST->DoHeaderClick(Qt::LeftButton, 2); // ascending
        QCOMPARE(Column(2), (QStringList{"99999999999999999", "110101199003071234", "110101199003071235",
                                         "110101199003071236", "110101199003071237", "6222021234567890123"}));
    }

    void theSortArrowPointsTheWayTheRowsRun_data()
    {
        QTest::addColumn<int>("clicks");
        QTest::addColumn<bool>("pointsDown");
        QTest::newRow("descending: ▼") << 1 << true;
        QTest::newRow("ascending: ▲") << 2 << false;
    }
    void theSortArrowPointsTheWayTheRowsRun()
    {
        QFETCH(int, clicks);
        QFETCH(bool, pointsDown);
        FGrid->show();
        QVERIFY(QTest::qWaitForWindowExposed(FGrid));
        Load({QStringLiteral("a"), QStringLiteral("b")});
        QHeaderView* header = FGrid->horizontalHeader();
        // Section 2's rectangle in header coordinates, grabbed once before and once after the
        // sort.
        const QRect section(header->sectionViewportPosition(2), 0, header->sectionSize(2), header->height());
        const QImage plain = header->grab(section).toImage();
        for (int i = 0; i < clicks; ++i)
            FVST->DoHeaderClick(Qt::LeftButton, 2);
        QCOMPARE(header->sortIndicatorOrder(), pointsDown ? Qt::DescendingOrder : Qt::AscendingOrder);
        const QImage sorted = header->grab(section).toImage();
        QCOMPARE(sorted.size(), plain.size());
        // The arrow is what the sort added to the section: its widest row
        // is at the top for ▼ and at the bottom for ▲.
        QList<int> rowInk;
        // Counts the pixels that changed in each pixel row. Rows with no change are left out, so
        // rowInk indexes only the rows the arrow covers.
        for (int y = 0; y < sorted.height(); ++y) {
            int ink = 0;
            for (int x = 0; x < sorted.width(); ++x)
                if (sorted.pixel(x, y) != plain.pixel(x, y))
                    ++ink;
            if (ink > 0)
                rowInk << ink;
        }
        QVERIFY2(rowInk.size() >= 3, "no arrow drawn");
        // max_element returns the first widest row. For a 5-row arrow whose widest row is index 0,
        // 0 < 5/2 holds and the arrow points down.
        const int widest = int(std::max_element(rowInk.begin(), rowInk.end()) - rowInk.begin());
        if (pointsDown)
            QVERIFY2(widest < rowInk.size() / 2, qPrintable(QStringLiteral("widest row %1 of %2").arg(widest).arg(rowInk.size())));
        else
            QVERIFY2(widest >= rowInk.size() / 2, qPrintable(QStringLiteral("widest row %1 of %2").arg(widest).arg(rowInk.size())));
    }

    void equalRowsKeepTheirOrder()
    {
        // 1.4 and 1.2 compare equal, since -0.2 rounds to 0. The sort keeps their load order in
        // both directions, and only 3 moves.
        Load({QStringLiteral("1.4"), QStringLiteral("1.2"), QStringLiteral("3")});
        FVST->DoHeaderClick(Qt::LeftButton, 2); // descending
        QCOMPARE(Column(2), (QStringList{"3", "1.4", "1.2"}));
        FVST->DoHeaderClick(Qt::LeftButton, 2); // ascending
        QCOMPARE(Column(2), (QStringList{"1.4", "1.2", "3"}));
    }

    void mixedTextsSort()
    {
        Load({QStringLiteral("Bob"), QStringLiteral("alice"), QStringLiteral("李四"), QString()});
        FVST->DoHeaderClick(Qt::LeftButton, 2);
        FVST->DoHeaderClick(Qt::LeftButton, 2);
        // The empty text comes first, "alice" comes before "Bob" by case folding, and Chinese
        // comes last by its higher code units.
        QCOMPARE(Column(2), (QStringList{"", "alice", "Bob", "李四"}));
    }

    void clicksThatDoNotSort()
    {
        Load({QStringLiteral("b"), QStringLiteral("a")});
        // A right click and a click on column -1 neither reorder the rows nor set a sort column.
        FVST->DoHeaderClick(Qt::RightButton, 2);
        FVST->DoHeaderClick(Qt::LeftButton, -1);
        QCOMPARE(Column(2), (QStringList{"b", "a"}));
        QCOMPARE(FGrid->SortColumn(), -1);
        // With sorting switched off, even a valid left click leaves the order alone.
        FVST->SetIsSort(false);
        FVST->DoHeaderClick(Qt::LeftButton, 2);
        QCOMPARE(Column(2), (QStringList{"b", "a"}));
    }

    void aRealHeaderClickSorts()
    {
        FGrid->show();
        QVERIFY(QTest::qWaitForWindowExposed(FGrid));
        Load({QStringLiteral("a"), QStringLiteral("c"), QStringLiteral("b")});
        QHeaderView* header = FGrid->horizontalHeader();
        // 20 pixels into section 2 and 10 pixels down, inside the 25-pixel header.
        const int x = header->sectionViewportPosition(2) + 20;
        QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, QPoint(x, 10));
        // A real left click sorts descending, like the first DoHeaderClick; the right click after
        // it changes nothing.
        QCOMPARE(Column(2), (QStringList{"c", "b", "a"}));
        QTest::mouseClick(header->viewport(), Qt::RightButton, {}, QPoint(x, 10));
        QCOMPARE(Column(2), (QStringList{"c", "b", "a"}));
    }

    void theSortStaysForReloadsAndNewRows()
    {
        Load({QStringLiteral("b"), QStringLiteral("a")});
        FVST->DoHeaderClick(Qt::LeftButton, 2);
        FVST->DoHeaderClick(Qt::LeftButton, 2); // ascending
        // The sort column and direction (ascending) outlive the reload, so the new rows arrive
        // sorted.
        Load({QStringLiteral("z"), QStringLiteral("x"), QStringLiteral("y")});
        QCOMPARE(Column(2), (QStringList{"x", "y", "z"}));
        QCOMPARE(Shown(2), (QStringList{"x", "y", "z"}));
        // z, x and y were loaded as rows 1, 2 and 3, so sorted as x, y, z their numbers read 2, 3,
        // 1.
        QCOMPARE(Column(0), (QStringList{"2", "3", "1"})); // the running numbers keep their load order

        // A row appended outside a batch lands where empty cells sort.
        FVST->AddRow(1);
        // In ascending order the empty cell sorts first.
        QCOMPARE(Column(2), (QStringList{"", "x", "y", "z"}));
        FVST->DoHeaderClick(Qt::LeftButton, 2); // descending
        FVST->AddRow(1);
        // In descending order both empty rows go to the end.
        QCOMPARE(Column(2), (QStringList{"z", "y", "x", "", ""}));
        FVST->SelectLastNode();
        // SelectLastNode focuses the last displayed row, index 4 of five.
        QCOMPARE(FGrid->FocusedRow(), 4);
    }

    void nestedBatchesSortOnceAtTheEnd()
    {
        Load({QStringLiteral("b"), QStringLiteral("a")});
        FVST->DoHeaderClick(Qt::LeftButton, 2);
        FVST->DoHeaderClick(Qt::LeftButton, 2);
        FVST->BeginUpdate();
        FVST->BeginUpdate();
        FVST->AddRow(1);
        // Row 2 is the appended row: nothing is sorted inside the batch, so it is still last.
        FVST->SetCell(2, 2, QStringLiteral("0"));
        FVST->EndUpdate();
        // The inner EndUpdate only closes one level; the outer batch is still open.
        QCOMPARE(Column(2), (QStringList{"a", "b", "0"})); // still open: not sorted yet
        FVST->EndUpdate();
        // "0" is a number, so it sorts before the texts.
        QCOMPARE(Column(2), (QStringList{"0", "a", "b"}));
    }

    void search()
    {
        Load({QStringLiteral("Anna"), QStringLiteral("Dan"), QStringLiteral("Tom"), QString()});
        // The result is the last matching row. "an" matches Anna and Dan case-insensitively, so 1
        // is returned.
        QCOMPARE(FVST->GetNodeIndexByText(2, QStringLiteral("an"), true), 1);
        QCOMPARE(FVST->GetNodeIndexByText(2, QStringLiteral("AN"), true), 1);
        // An exact match ignores case but needs the whole cell; "an" alone matches nothing.
        QCOMPARE(FVST->GetNodeIndexByText(2, QStringLiteral("anna"), false), 0);
        QCOMPARE(FVST->GetNodeIndexByText(2, QStringLiteral("an"), false), -1);
        QCOMPARE(FVST->GetNodeIndexByText(2, QString(), true), -1);
        // An empty partial text matches nothing, while an empty exact text finds the empty cell at
        // 3.
        QCOMPARE(FVST->GetNodeIndexByText(2, QString(), false), 3);
        QCOMPARE(FVST->GetNodeIndexByText(51, QStringLiteral("an"), true), -1);
        // Column 50 is empty in every row, and the last match, 3, is returned.
        QCOMPARE(FVST->GetNodeIndexByText(50, QString(), false), 3);
    }

    void selection()
    {
        Load({QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")});
        // The second argument true selects the row in addition to what is already selected.
        FVST->SelectNodeByIndex(2, true);
        QCOMPARE(FGrid->FocusedRow(), 2);
        QVERIFY(FGrid->IsRowSelected(2));
        QCOMPARE(FGrid->FocusedData()->value[2], QStringLiteral("c"));
        FVST->SelectNodeByIndex(0, true);
        QCOMPARE(FGrid->FocusedRow(), 0);
        QVERIFY(FGrid->IsRowSelected(0));
        QVERIFY(FGrid->IsRowSelected(2)); // rows selected before stay selected
        // quint32(-1) and 3 are out of range and ignored, so focus stays on row 0.
        FVST->SelectNodeByIndex(quint32(-1), true);
        FVST->SelectNodeByIndex(3, true);
        QCOMPARE(FGrid->FocusedRow(), 0);
        // false moves the focus to row 2 and clears that row's selection.
        FVST->SelectNodeByIndex(2, false);
        QCOMPARE(FGrid->FocusedRow(), 2);
        QVERIFY(!FGrid->IsRowSelected(2));
        // A sort keeps the selection on its row.
        FVST->DoHeaderClick(Qt::LeftButton, 2); // descending: c b a
        QCOMPARE(Column(2), (QStringList{"c", "b", "a"}));
        // "a", selected at row 0, is now at row 2. The focus stayed on "c", now at row 0.
        QVERIFY(FGrid->IsRowSelected(2));
        QCOMPARE(FGrid->FocusedData()->value[2], QStringLiteral("c"));
        // A reload clears the focus.
        Load({QStringLiteral("x")});
        QCOMPARE(FGrid->FocusedRow(), -1);
    }

    void editingGoesThroughTheWindow()
    {
        FGrid->show();
        QVERIFY(QTest::qWaitForWindowExposed(FGrid));
        Load({QStringLiteral("a"), QStringLiteral("b")});
        QList<int> asked;
        // Asked per cell before editing starts; only column 2 may be edited.
        FGrid->OnEditing = [&](int, int column) {
            asked << column;
            return column == 2;
        };
        QStringList committed;
        FGrid->OnNewText = [&](int row, int column, const QString& text) {
            committed << QStringLiteral("%1,%2,%3").arg(row).arg(column).arg(text);
        };
        FGrid->EditCell(0, 0);
        QVERIFY(!FGrid->IsEditing());
        FGrid->EditCell(0, 2);
        QVERIFY(FGrid->IsEditing());
        // The callback was asked for both cells, but only column 2 opened an editor.
        QCOMPARE(asked, (QList<int>{0, 2}));

        // The grid stores nothing itself: the window's handler decides.
        FGrid->model()->setData(FGrid->model()->index(1, 2), QStringLiteral("new"));
        // Text equal to the current cell's text is not delivered.
        FGrid->model()->setData(FGrid->model()->index(0, 2), QStringLiteral("a")); // unchanged text
        // Delivery is queued, so QTRY_COMPARE waits for it. The cells stay unchanged because the
        // handler stores nothing.
        QTRY_COMPARE(committed, QStringList{"1,2,new"});
        QCOMPARE(Column(2), (QStringList{"a", "b"}));

        // A sort between the commit and its delivery: the text still goes
        // to the row it was typed into, now at another position.
        committed.clear();
        FGrid->model()->setData(FGrid->model()->index(0, 2), QStringLiteral("renamed a"));
        FVST->DoHeaderClick(Qt::LeftButton, 2); // descending: b, a
        QTRY_COMPARE(committed, QStringList{"1,2,renamed a"});
        // A reload in between: the row is gone, nothing is delivered.
        committed.clear();
        FGrid->model()->setData(FGrid->model()->index(0, 2), QStringLiteral("lost"));
        Load({QStringLiteral("x"), QStringLiteral("y")});
        // After the queued calls run, the text for the row the reload removed has been dropped.
        QVERIFY(RunQueuedCalls(FGrid->model()));
        QVERIFY(committed.isEmpty());
    }

    void manyRows()
    {
        // A full load of 100,000 rows must not walk the rows per cell; the
        // benchmark measures the time, this checks the result.
        QStringList texts;
        for (int i = 0; i < 100000; ++i)
            texts << QStringLiteral("参选人%1").arg((i * 7919) % 100000, 6, 10, QLatin1Char('0'));
        Load(texts);
        QCOMPARE(FVST->RowCount(), 100000);
        FVST->DoHeaderClick(Qt::LeftButton, 2);
        FVST->DoHeaderClick(Qt::LeftButton, 2);
        QCOMPARE(FVST->GetRowNode(0)->value[2], QStringLiteral("参选人000000"));
        QCOMPARE(FVST->GetRowNode(99999)->value[2], QStringLiteral("参选人099999"));
        // The exact lookup finds the value at the row its number predicts.
        QCOMPARE(FVST->GetNodeIndexByText(2, QStringLiteral("参选人050000"), false), 50000);
    }
};

QTEST_MAIN(TestTableView)
#include "tst_table_view.moc"
