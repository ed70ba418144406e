// The name import window: the line counter, the trim and duplicate rules,
// the counters, the refresh of the name list, failures inside a run, and a
// run that neither nests nor differs from the row-by-row rule.

#include "NamesTestKit.h"

#include <QGroupBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QTimer>

using namespace NamesKit;

// init builds a fresh TKit for each test and cleanup destroys it, so every test starts from an
// empty database and new windows. Paste replaces the whole text box. The line counter follows that
// change without a click, as lineCounter shows.
class TestNameImport : public QObject {
    Q_OBJECT

    std::unique_ptr<TKit> K;

    TfrmNameImport& Import() { return K->Import; }
    TCounts Shown()
    {
        return {Import().lblSaveCount->text().toLongLong(), Import().lblRepeatCount->text().toLongLong(),
                Import().lblEmptyCount->text().toLongLong()};
    }
    // setPlainText replaces any earlier text, and CR LF becomes LF in the box, as the check in
    // counts shows.
    void Paste(const QString& text) { Import().mmName->setPlainText(text); }

private Q_SLOTS:
    void init() { K = std::make_unique<TKit>(); }
    void cleanup() { K.reset(); }

    void startsWithTheSampleAndTheInstructions()
    {
        QCOMPARE(Import().windowTitle(), QStringLiteral("导入名单"));
        QCOMPARE(Import().gbEdit->title(), QStringLiteral("第一步：编辑名单"));
        QCOMPARE(Import().gbImport->title(), QStringLiteral("第二步：导入名单"));
        QCOMPARE(Import().lblNotice->text().split(u'\n'),
                 (QStringList{"注意: ", "1. 把 txt 或 Excel等等 里面的名单内容复制粘贴到左下侧的输入框中；",
                              "2. 一个参选人占一行，抽奖时是随机抽取的，非顺序滚动，可以不打乱名单；",
                              "3. 同名同姓的参选人请务必加以区分，如：李四（财务部） 、李四（人事部）；",
                              "4.为了抽奖滚动时整齐好看，保存名单前建议进行名单等长处理。"}));
        // The sample names are shown as a hint, not as text of the box.
        const QStringList sample = Import().mmName->placeholderText().split(u'\n');
        QCOMPARE(sample.size(), 4);
        QCOMPARE(sample.at(1), QStringLiteral("张   三"));
        QCOMPARE(sample.at(2), QStringLiteral("李   四"));
        // Only the lengths of the first and last sample lines are checked, not their text.
        QCOMPARE(sample.at(0).size(), 3);
        QCOMPARE(sample.at(3).size(), 3);
        // The sample is only a placeholder, so the box's text, Lines() and the counter all start
        // empty.
        QCOMPARE(Import().mmName->toPlainText(), QString());
        QCOMPARE(Import().Lines(), QStringList());
        QCOMPARE(Import().lblRowCount->text(), QStringLiteral("0"));
        QCOMPARE(Shown(), TCounts{});
        QCOMPARE(Import().lblSaveCount->text(), QStringLiteral("0"));
        QCOMPARE(Import().btnImport->text(), QStringLiteral("导入左侧名单"));
        QCOMPARE(Import().btnClean->text(), QStringLiteral("清空左侧名单"));
        QVERIFY(Import().btnImport->isDefault());
        // Fixed button size and a bold 23-pixel font in the box, checked as laid out at start-up.
        QCOMPARE(Import().btnImport->size(), QSize(169, 42));
        QCOMPARE(Import().mmName->font().pixelSize(), 23);
        QVERIFY(Import().mmName->font().bold());
    }

    void lineCounter_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("lines");
        QTest::newRow("empty") << "" << 0;
        QTest::newRow("one") << "a" << 1;
        // A final break ends the line before it and does not open a new one. "a\n" is one line,
        // "a\n\n" is two, and a lone "\n" is one empty line.
        QTest::newRow("final break is no line") << "a\n" << 1;
        QTest::newRow("empty line before the final break") << "a\n\n" << 2;
        QTest::newRow("two") << "a\nb" << 2;
        QTest::newRow("only a break") << "\n" << 1;
        QTest::newRow("CR LF") << "a\r\nb\r\n" << 2;
        // Lines holding only blanks or tabs count as lines here; the import later skips them.
        QTest::newRow("blank lines count") << "  \n\t\n" << 2;
    }
    void lineCounter()
    {
        QFETCH(QString, text);
        QFETCH(int, lines);
        Paste(text);
        QCOMPARE(Import().lblRowCount->text(), QString::number(lines));
        QCOMPARE(Import().Lines().size(), lines);
        // Typing keeps it current.
        Import().mmName->moveCursor(QTextCursor::End);
        QTest::keyClicks(Import().mmName, QStringLiteral("x"));
        // Worked example: typing x at the end of "a\n" or of "" starts a new line, so 1 becomes 2
        // and 0 becomes 1. At the end of "a" it joins the last line, so the count stays 1.
        QCOMPARE(Import().lblRowCount->text(), QString::number(lines == 0 || text.endsWith(u'\n') ? lines + 1 : lines));
    }

    void counts_data()
    {
        QTest::addColumn<QStringList>("stored");
        QTest::addColumn<QString>("text");
        QTest::addColumn<TCounts>("counts");
        QTest::addColumn<QStringList>("after");
        // The sample splits into four lines, so a first import saves 4 and a second repeats all 4.
        const QString sample = TfrmNameImport::SampleText();
        const QStringList sampleLines = sample.split(u'\n');
        QTest::newRow("sample, empty database") << QStringList() << sample << TCounts{4, 0, 0} << sampleLines;
        QTest::newRow("sample again") << sampleLines << sample << TCounts{0, 4, 0} << sampleLines;
        // Worked numbers: "  tom  " trims to tom, which matches Tom ignoring case, so it is
        // repeated. The final break adds no line, so nothing is skipped.
        QTest::newRow("Tom, tom, empty") << QStringList() << "Tom\n  tom  \n" << TCounts{1, 1, 0} << QStringList{"Tom"};
        QTest::newRow("Tom, tom, empty line") << QStringList() << "Tom\n  tom  \n\n" << TCounts{1, 1, 1}
                                              << QStringList{"Tom"};
        // Both lines are blank after trimming, so both are skipped.
        QTest::newRow("tabs and blanks only") << QStringList() << " \t \t\n\t" << TCounts{0, 0, 2} << QStringList();
        // Control characters are trimmed from both ends, but \x7f stays on the stored title.
        QTest::newRow("control characters trimmed") << QStringList() << "\x01\x1f王六\x7f\x02" << TCounts{1, 0, 0}
                                                    << QStringList{"王六\x7f"};
        // Tabs are trimmed only at the ends; the inner tabs of a pasted spreadsheet row are kept.
        QTest::newRow("spreadsheet row keeps its tabs") << QStringList() << "\t张三\t财务部\t001\t" << TCounts{1, 0, 0}
                                                        << QStringList{"张三\t财务部\t001"};
        QTest::newRow("quotes and percent intact") << QStringList() << "O'Neil\n\"Q\" 50% \\x_"
                                                   << TCounts{2, 0, 0} << QStringList{"O'Neil", "\"Q\" 50% \\x_"};
        // The ideographic space is not trimmed, so the padded 王五 and the plain one are two
        // different titles.
        QTest::newRow("ideographic space stays") << QStringList() << QStringLiteral("\u3000王五\u3000\n王五")
                                                 << TCounts{2, 0, 0}
                                                 << QStringList{QStringLiteral("\u3000王五\u3000"), "王五"};
        QTest::newRow("inner blanks stay") << QStringList() << "  张   三  " << TCounts{1, 0, 0} << QStringList{"张   三"};
        // Worked numbers: ANNA and anna repeat Anna, and bob repeats Bob, which gives two saved
        // and three repeated.
        QTest::newRow("duplicates inside the text") << QStringList() << "Anna\nANNA\nBob\nanna\nbob"
                                                    << TCounts{2, 3, 0} << QStringList{"Anna", "Bob"};
        // Case folding covers only A to Z. É and é stay distinct, and so do the full-width
        // letters.
        QTest::newRow("only A-Z fold") << QStringList() << "Émile\némile\nＡ\nａ" << TCounts{4, 0, 0}
                                       << QStringList{"Émile", "émile", "Ａ", "ａ"};
        // A stored title in another case also counts as a repeat; Zhang Wei2 differs and is saved.
        QTest::newRow("stored in other case") << QStringList{"ZHANG Wei"} << "zhang wei\nZhang Wei2"
                                              << TCounts{1, 1, 0} << QStringList{"ZHANG Wei", "Zhang Wei2"};
        QTest::newRow("CR LF lines") << QStringList() << "a\r\nb\r\n" << TCounts{2, 0, 0} << QStringList{"a", "b"};
        QTest::newRow("empty text") << QStringList{"x"} << "" << TCounts{0, 0, 0} << QStringList{"x"};
    }
    void counts()
    {
        QFETCH(QStringList, stored);
        QFETCH(QString, text);
        QFETCH(TCounts, counts);
        QFETCH(QStringList, after);
        AddParticipants(stored);
        Paste(text);
        Import().btnImport->click();
        QCOMPARE(Shown(), counts);
        QCOMPARE(StoredTitles(), after);
        // The box keeps the pasted text after the run, with CR LF stored as LF.
        QCOMPARE(Import().mmName->toPlainText(), QString(text).replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
        QVERIFY(K->Sinks.Errors.isEmpty() && K->Sinks.Messages.isEmpty());
        // The name list shows every participant afterwards, though it is hidden.
        QVERIFY(!K->Names.isVisible());
        // Column 2 of the name grid holds the titles, refreshed even though the name window was
        // never shown.
        QCOMPARE(GridColumn(K->Names, 2), after);
        QCOMPARE(K->Names.gbName->title(), QStringLiteral("已录入名单 - 共 %1 个参选人").arg(after.size()));
        QVERIFY(!Import().IsRunning());
        QVERIFY(Import().btnImport->isEnabled());
        // After the run the progress bar is hidden and the button is usable again.
        QVERIFY(!Import().pbImport->isVisibleTo(&Import()));
    }

    void cleanThenImport()
    {
        // Right after opening there is nothing to import: the sample is a hint.
        Import().btnImport->click();
        QCOMPARE(Shown(), (TCounts{0, 0, 0}));
        QCOMPARE(StoredTitles(), QStringList());
        Paste(TfrmNameImport::SampleText());
        Import().btnImport->click();
        QCOMPARE(Shown(), (TCounts{4, 0, 0}));
        Import().btnClean->click();
        QCOMPARE(Import().mmName->toPlainText(), QString());
        QCOMPARE(Import().lblRowCount->text(), QStringLiteral("0"));
        QCOMPARE(Shown(), (TCounts{4, 0, 0})); // the counters wait for the next import
        AddParticipants({QStringLiteral("added elsewhere")});
        Import().btnImport->click();
        // Every run resets the counters, so an empty box shows zeros.
        QCOMPARE(Shown(), (TCounts{0, 0, 0}));
        // Five rows: the four sample names plus the one stored directly. A run with nothing to
        // import still refreshes the list.
        QCOMPARE(K->Names.Adapter()->RowCount(), 5); // still refreshed
    }

    void sameResultAsRowByRow()
    {
        // A list full of the cases where a shortcut could part from the
        // rule: case variants inside the list and against stored titles,
        // letters outside A-Z, stored titles that are NULL or numbers,
        // blanks, tabs and control characters.
        const QStringList lines{
            "Anna", " anna", "ANNA\t", "Bob", "bob", "Ｂｏｂ", "ｂｏｂ", "Émile", "émile", "ÉMILE", "",
            "\t \t", "5", "05", "5.0", "null", "NULL", "<null>", "张三", "张三 ", " 张三", "张  三", "\u3000张三",
            "O'Neil", "o'neil", "O''Neil", "a\tb", "A\tB", "a b", "\x01x\x02", "X", "İstanbul", "istanbul",
            "ß", "SS", "ss", "Straße", "STRASSE", "zz", "ZZ", "Zz", "stored one", "STORED ONE", "Stored Two"};
        // Stored titles include the number 5 and a typed null QVariant, which leaves one Title
        // NULL. StoredTitles prints such a Title as <null>, the same text the list also carries.
        const QVariantList stored{QStringLiteral("Stored One"), QVariant(5), QVariant(QMetaType(QMetaType::QString)),
                                  QStringLiteral("stored two"), QStringLiteral("ZZ"), QStringLiteral("x")};

        // One TDbCommand spans all the fixture inserts, as AddParticipants does.
        auto storeFixture = [&] {
            TDbCommand command;
            for (const QVariant& v : stored)
                AddParticipant(v);
        };
        storeFixture();
        Paste(lines.join(u'\n'));
        Import().btnImport->click();
        const TCounts window = Shown();
        const QStringList windowRows = StoredTitles();

        // A fresh kit gives a new program folder with an empty database, so the reference run
        // starts from the same fixture, not from the window's result.
        K.reset();
        K = std::make_unique<TKit>();
        storeFixture();
        // ImportRowByRow applies the rule one line and one committed statement at a time; counts
        // and stored rows must match the window's run.
        const TCounts reference = ImportRowByRow(lines);
        QCOMPARE(window, reference);
        QCOMPARE(windowRows, StoredTitles());
        // Exactly two lines are blank after trimming, "" and "\t \t"; "\x01x\x02" trims to x. The
        // lower bounds make sure both the saved and the repeated paths were taken many times.
        QVERIFY(reference.Saved > 10 && reference.Repeated > 10 && reference.Skipped == 2);
    }

    void aSecondClickDuringTheRunIsNotASecondRun()
    {
        Paste(QStringLiteral("a\nb\nc"));
        bool seenRunning = false, buttonEnabled = true;
        // A zero timer fires only when the run processes events, so the lambda runs inside the
        // first click. seenRunning confirms that it did.
        QTimer::singleShot(0, &Import(), [&] {
            seenRunning = Import().IsRunning();
            buttonEnabled = Import().btnImport->isEnabled();
            Import().btnImport->click();
            // Both the button click and a direct call of the slot must be ignored while a run is
            // in progress.
            Import().btnImportClick();
        });
        Import().btnImport->click();
        QVERIFY(seenRunning);
        QVERIFY(!buttonEnabled);
        QCOMPARE(Shown(), (TCounts{3, 0, 0})); // a nested or later second run would show 0, 3, 0
        QCOMPARE(StoredTitles(), (QStringList{"a", "b", "c"}));
        // Settle gives any deferred second run the chance to happen. The counters must still read
        // three saved.
        Settle();
        QCOMPARE(Shown(), (TCounts{3, 0, 0}));
        QVERIFY(Import().btnImport->isEnabled());
    }

    void enterAfterARunImportsAgainAndClearsNothing_data()
    {
        QTest::addColumn<int>("key");
        // Enter and Space both press a focused QPushButton.
        QTest::newRow("Enter") << int(Qt::Key_Return);
        QTest::newRow("Space") << int(Qt::Key_Space);
    }
    void enterAfterARunImportsAgainAndClearsNothing()
    {
        QFETCH(int, key);
        Paste(QStringLiteral("a\nb"));
        Import().show();
        Import().activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&Import()));
        Import().btnImport->setFocus();
        QTest::keyClick(Import().btnImport, Qt::Key(key));
        QCOMPARE(Shown(), (TCounts{2, 0, 0}));
        // The button that ran has the focus again: the next key runs it
        // again rather than emptying the pasted list.
        QCOMPARE(Import().focusWidget(), Import().btnImport);
        QTest::keyClick(Import().focusWidget(), Qt::Key(key));
        // The pasted text survives the second key, which shows the clean button was not pressed.
        QCOMPARE(Import().mmName->toPlainText(), QStringLiteral("a\nb"));
        // Worked numbers: the second run finds a and b already stored, so both count as repeated.
        QCOMPARE(Shown(), (TCounts{0, 2, 0}));
        QCOMPARE(Import().focusWidget(), Import().btnImport);
    }

    void aFocusMovedDuringTheRunStaysWhereItWent()
    {
        Paste(QStringLiteral("a\nb"));
        Import().show();
        Import().activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&Import()));
        Import().btnImport->setFocus();
        // The timer fires during the run and moves the focus to the text box. The run must not
        // pull the focus back to the button afterwards.
        QTimer::singleShot(0, &Import(), [&] { Import().mmName->setFocus(); });
        QTest::keyClick(Import().btnImport, Qt::Key_Return);
        QCOMPARE(Shown(), (TCounts{2, 0, 0}));
        QCOMPARE(Import().focusWidget(), Import().mmName);
    }

    void countersMoveDuringTheRun()
    {
        // A run long enough to repaint more than once: the counters shown
        // meanwhile only grow and end at the final counts.
        QStringList lines;
        for (int i = 0; i < 30000; ++i)
            lines << (i % 3 == 0 ? QString() : QStringLiteral("参选人%1").arg(i % 20000));
        Paste(lines.join(u'\n'));
        QList<TCounts> seen;
        bool progressShown = false;
        // The 1 ms probe fires only while the run processes events, so each sample is a counter
        // state seen in the middle of the run.
        QTimer probe;
        connect(&probe, &QTimer::timeout, this, [&] {
            seen << Shown();
            progressShown = progressShown || Import().pbImport->isVisibleTo(&Import());
        });
        probe.start(1);
        Import().btnImport->click();
        probe.stop();
        QVERIFY(seen.size() >= 1);
        for (int i = 1; i < seen.size(); ++i) {
            // Saved and skipped may only grow between samples; repeated is not sampled for order.
            QVERIFY(seen[i].Saved >= seen[i - 1].Saved);
            QVERIFY(seen[i].Skipped >= seen[i - 1].Skipped);
        }
        QVERIFY(progressShown);
        // 20,000 named lines, 3,333 of them naming someone met earlier in the list.
        QCOMPARE(Shown(), (TCounts{16667, 3333, 10000}));
        // The database holds exactly as many participants as the saved counter shows.
        QCOMPARE(QueryColumn(QStringLiteral("select count(*) from tb_Name")), QStringList{QString::number(Shown().Saved)});
    }

    void aRefusedInsertIsCountedNowhere()
    {
        // raise(abort) fails only the statement that inserts 'bad', so the run goes on past it.
        ExecOrFail(QStringLiteral("create trigger refuse before insert on tb_Name when new.Title = 'bad'"
                                  " begin select raise(abort, 'refused here'); end"));
        Paste(QStringLiteral("good1\nbad\ngood2\ngood1"));
        Import().btnImport->click();
        // Worked numbers: good1 and good2 are saved and the second good1 is repeated. The refused
        // line counts nowhere, so the total is 3 for 4 lines.
        QCOMPARE(Shown(), (TCounts{2, 1, 0}));
        QCOMPARE(StoredTitles(), (QStringList{"good1", "good2"}));
        // The refused statement is reported once as a message, not as an error.
        QCOMPARE(K->Sinks.Messages.size(), 1);
        QVERIFY(K->Sinks.Messages.at(0).contains(QStringLiteral("refused here")));
        QVERIFY(K->Sinks.Errors.isEmpty());
    }

    void aRunTheEngineRollsBackStoresNothingAndSaysSo()
    {
        AddParticipants({QStringLiteral("kept")});
        // raise(rollback) undoes the run's whole transaction, so even good1, inserted before
        // 'bad', is not kept. 'kept' was committed earlier and survives.
        ExecOrFail(QStringLiteral("create trigger refuse before insert on tb_Name when new.Title = 'bad'"
                                  " begin select raise(rollback, 'disk trouble'); end"));
        Paste(QStringLiteral("good1\nbad\ngood2"));
        Import().btnImport->click();
        // Counters of a rolled-back run show zero rather than the rows counted before the failure.
        QCOMPARE(Shown(), (TCounts{0, 0, 0}));
        QCOMPARE(StoredTitles(), QStringList{"kept"});
        QCOMPARE(K->Sinks.Messages.size(), 1); // the failed statement
        QCOMPARE(K->Sinks.Errors.size(), 1);   // and what became of the run
        QVERIFY(K->Sinks.Errors.at(0).contains(QStringLiteral("导入已中断")));
        // The name list is refreshed after the failure and shows only what the database still
        // holds.
        QCOMPARE(GridColumn(K->Names, 2), QStringList{"kept"});
        QVERIFY(Import().btnImport->isEnabled());
    }

    void aDatabaseThatWillNotOpenChangesNothing()
    {
        AddParticipants({QStringLiteral("kept")});
        Paste(TfrmNameImport::SampleText());
        {
            // The override lasts for this block only, so the database refuses to open during the
            // click and opens again afterwards for the checks.
            TDatabaseKeyOverride wrongKey("not the key");
            Import().btnImport->click();
        }
        QCOMPARE(K->Sinks.Errors.size(), 1);
        QCOMPARE(Shown(), (TCounts{0, 0, 0}));
        QCOMPARE(StoredTitles(), QStringList{"kept"});
        // The four sample lines stay in the box for another try.
        QCOMPARE(Import().Lines().size(), 4);
        QVERIFY(Import().btnImport->isEnabled());
    }

    void escClosesAndTheTextStays()
    {
        Import().show();
        Import().activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&Import()));
        Paste(QStringLiteral("keep me"));
        QTest::keyClick(Import().mmName, Qt::Key_Escape);
        // Esc hides the window without clearing the box; showing it again brings back the same
        // text.
        QVERIFY(!Import().isVisible());
        Import().show();
        QCOMPARE(Import().mmName->toPlainText(), QStringLiteral("keep me"));
    }
};

QTEST_MAIN(TestNameImport)
#include "tst_name_import.moc"
