// The number generator: fields and their key filter and spin buttons, the
// preview that widens the width field, the run with its three counters,
// conversion failures, and a run that neither nests nor differs from the
// row-by-row rule.

#include "NamesTestKit.h"
#include "uUpDown.h"

#include <QCheckBox>
#include <QElapsedTimer>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>

using namespace NamesKit;

namespace {

// The fields of one run: start, end, prefix, suffix, width, exclusion
// ticked, exclusion text.
struct TFields {
    // The defaults match what the window shows when it opens, as startsWithTheDefaults checks, so
    // filling a default TFields changes no field. Rows in the data functions start from these and
    // override only what they test.
    QString Start = QStringLiteral("1");
    QString End = QStringLiteral("100");
    QString Prefix;
    QString Suffix;
    QString Width = QStringLiteral("3");
    // With the exclusion ticked and "4", the default run over 001 to 100 drops 19 entries (004,
    // 014, 024, 034, the ten from 040 to 049, then 054, 064, 074, 084 and 094) and keeps 81.
    bool Exclude = true;
    QString ExcludeText = QStringLiteral("4");
};

// The entries from First to Last, zero-filled to Width, as the run forms them.
QStringList Entries(const QString& prefix, qint64 first, qint64 last, int width, const QString& suffix)
{
    // Each number is zero-filled on the left to at least Width digits and never cut. For example,
    // 7 at width 3 gives "007", while 12345 at width 3 stays "12345".
    QStringList out;
    // The bounds are inclusive. When First is above Last, the list is empty.
    for (qint64 k = first; k <= last; ++k)
        out << prefix + QStringLiteral("%1").arg(k, width, 10, QLatin1Char('0')) + suffix;
    return out;
}

// Drops every entry that holds Part anywhere, prefix and suffix included, compared as
// QString::contains does by default. For example, Without(001..100, "4") leaves 81 entries.
QStringList Without(const QStringList& all, const QString& part)
{
    QStringList out;
    for (const QString& e : all)
        if (!e.contains(part))
            out << e;
    return out;
}

} // namespace

// Lets TFields be a QTest data column, which addColumn<TFields> and QFETCH need.
Q_DECLARE_METATYPE(TFields)

class TestNumberGenerator : public QObject {
    Q_OBJECT

    std::unique_ptr<TKit> K;

    // The kit owns the window, and init builds a new kit for each test function and data row, so
    // no state carries over between them.
    TfrmCreateNum& Gen() { return K->Generator; }
    // Reads the saved, repeated and removed labels as numbers, in that order. A label whose text
    // is not a number reads as 0.
    TCounts Shown()
    {
        return {Gen().lblSaveCount->text().toLongLong(), Gen().lblRepeatCount->text().toLongLong(),
                Gen().lblRemoveCount->text().toLongLong()};
    }
    // Writes the fields with setText, which skips the key filter, so the window's reaction to each
    // change (preview, widening of the width field) runs one field at a time in this order.
    void Fill(const TFields& f)
    {
        Gen().edtStartNum->setText(f.Start);
        Gen().edtEndNum->setText(f.End);
        Gen().edtPrefix->setText(f.Prefix);
        Gen().edtSuffix->setText(f.Suffix);
        Gen().edtFixLong->setText(f.Width);
        Gen().edtRemoveStr->setText(f.ExcludeText);
        // Clicked only when the state differs, so the window's own click handling runs as it would
        // for the operator. exclusionSwitch shows that this handling enables or disables the
        // exclusion text.
        if (Gen().chkRemoveStr->isChecked() != f.Exclude)
            Gen().chkRemoveStr->click();
    }
    // The reference: every number on its own, as the row-by-row rule runs.
    TCounts RowByRow(const QString& prefix, qint64 first, qint64 last, int width, const QString& suffix, bool exclude,
                     const QString& part)
    {
        TDbCommand command;
        TCounts c;
        // The checks run in this order: existence first, then exclusion, then insert. A stored
        // "004" therefore counts as repeated and not removed. An insert that AddName refuses is
        // counted nowhere, as aRefusedInsertIsCountedNowhere expects of the window.
        for (const QString& e : Entries(prefix, first, last, width, suffix)) {
            if (NameExists(e))
                ++c.Repeated;
            else if (exclude && !part.isEmpty() && e.contains(part))
                ++c.Skipped;
            else if (AddName(e))
                ++c.Saved;
        }
        return c;
    }

private Q_SLOTS:
    // A new kit per test gives an empty store and new windows, and cleanup destroys it again.
    void init() { K = std::make_unique<TKit>(); }
    void cleanup() { K.reset(); }

    // The spin ranges below bound only the spin buttons and arrow keys. A typed width of 25 is
    // still taken, as the preview and formatEntry rows show.
    void startsWithTheDefaults()
    {
        QCOMPARE(Gen().windowTitle(), QStringLiteral("自动生成号码"));
        QCOMPARE(Gen().size(), QSize(730, 384));
        QCOMPARE(Gen().gbParams->title(), QStringLiteral("参数设置"));
        QCOMPARE(Gen().edtStartNum->text(), QStringLiteral("1"));
        QCOMPARE(Gen().edtEndNum->text(), QStringLiteral("100"));
        QCOMPARE(Gen().edtPrefix->text(), QString());
        QCOMPARE(Gen().edtSuffix->text(), QString());
        QVERIFY(Gen().chkRemoveStr->isChecked());
        QCOMPARE(Gen().chkRemoveStr->text(), QStringLiteral("排除包含的数字:"));
        QCOMPARE(Gen().edtRemoveStr->text(), QStringLiteral("4"));
        QVERIFY(Gen().edtRemoveStr->isEnabled());
        QCOMPARE(Gen().edtFixLong->text(), QStringLiteral("3"));
        QCOMPARE(Gen().lblPreviewData->text(), QStringLiteral("001 - 100"));
        QCOMPARE(Shown(), TCounts{});
        QCOMPARE(Gen().lblSaveCount->text(), QStringLiteral("0"));
        for (QLineEdit* e : {Gen().edtStartNum, Gen().edtEndNum, Gen().edtFixLong})
            QCOMPARE(e->maxLength(), 10);
        // The exclusion text has no limit of its own.
        Gen().edtRemoveStr->setText(QString());
        // Sixteen typed digits all stay, because only the start, end and width fields have a
        // maximum length of 10.
        QTest::keyClicks(Gen().edtRemoveStr, QStringLiteral("1234567890123456"));
        QCOMPARE(Gen().edtRemoveStr->text(), QStringLiteral("1234567890123456"));
        QCOMPARE(Gen().udStartNum->Min(), 1);
        QCOMPARE(Gen().udStartNum->Max(), 100000);
        QCOMPARE(Gen().udEndNum->Max(), 100000);
        QCOMPARE(Gen().udFixLong->Min(), 1);
        QCOMPARE(Gen().udFixLong->Max(), 20);
        QCOMPARE(Gen().btnOK->text(), QStringLiteral("保存"));
        QCOMPARE(Gen().btnCancel->text(), QStringLiteral("取消"));
        QVERIFY(Gen().btnOK->isDefault());
    }

    // The width is a minimum count of digits, with the sign kept in front of the zeros. For
    // example, -5 at width 3 gives "P-005S", and 12345 at width 3 gives "P12345S" unchanged.
    void formatEntry_data()
    {
        QTest::addColumn<qint64>("number");
        QTest::addColumn<int>("width");
        QTest::addColumn<QString>("entry");
        QTest::newRow("filled") << qint64(7) << 3 << "P007S";
        QTest::newRow("wider than the width") << qint64(12345) << 3 << "P12345S";
        QTest::newRow("width one") << qint64(5) << 1 << "P5S";
        QTest::newRow("zero") << qint64(0) << 3 << "P000S";
        QTest::newRow("negative") << qint64(-5) << 3 << "P-005S";
        QTest::newRow("largest") << qint64(2147483647) << 12 << "P002147483647S";
        QTest::newRow("beyond twenty") << qint64(1) << 25 << "P0000000000000000000000001S";
    }
    void formatEntry()
    {
        QFETCH(qint64, number);
        QFETCH(int, width);
        QFETCH(QString, entry);
        QCOMPARE(TfrmCreateNum::FormatEntry(QStringLiteral("P"), number, width, QStringLiteral("S")), entry);
    }

    // The preview shows the first and last entry. The width field is raised to the length of the
    // end's text and never lowered. For example, End "1000" lifts width 3 to "4", giving "0001 -
    // 1000". "0100" also gives 4, because its typed length counts, not its value of 100.
    void preview_data()
    {
        QTest::addColumn<TFields>("fields");
        QTest::addColumn<QString>("preview");
        QTest::addColumn<QString>("width");
        TFields f;
        QTest::newRow("defaults") << f << "001 - 100" << "3";
        // f is not reset here: this row is the defaults with width 2, which end 100 raises back to
        // 3.
        f.Width = QStringLiteral("2");
        QTest::newRow("width raised to the end's length") << f << "001 - 100" << "3";
        f = TFields();
        f.End = QStringLiteral("1000");
        QTest::newRow("end 1000, width 3") << f << "0001 - 1000" << "4";
        f = TFields();
        f.End = QStringLiteral("5");
        f.Width = QStringLiteral("1");
        QTest::newRow("width 1") << f << "1 - 5" << "1";
        f = TFields();
        f.End = QStringLiteral("0100");
        QTest::newRow("end typed with a zero") << f << "0001 - 0100" << "4";
        f = TFields();
        f.Width = QStringLiteral("25");
        QTest::newRow("width beyond twenty") << f << "0000000000000000000000001 - 0000000000000000000000100" << "25";
        f = TFields();
        f.Prefix = QStringLiteral(" A\t");
        f.Suffix = QStringLiteral("号 ");
        QTest::newRow("prefix and suffix trimmed") << f << "A001号 - A100号" << "3";
    }
    void preview()
    {
        QFETCH(TFields, fields);
        QFETCH(QString, preview);
        QFETCH(QString, width);
        // Every field change refreshes the preview. None of these rows may report an error.
        Fill(fields);
        QCOMPARE(Gen().lblPreviewData->text(), preview);
        QCOMPARE(Gen().edtFixLong->text(), width);
        QCOMPARE(K->Sinks.Errors, QStringList());
    }

    // "stored" is put in before the run. "counts" are saved, repeated and removed. "after" is
    // every stored title in storage order once the run is done.
    void run_data()
    {
        QTest::addColumn<TFields>("fields");
        QTest::addColumn<QStringList>("stored");
        QTest::addColumn<TCounts>("counts");
        QTest::addColumn<QStringList>("after");
        const QStringList all = Entries(QString(), 1, 100, 3, QString());
        const QStringList kept = Without(all, QStringLiteral("4"));
        TFields f;
        QTest::newRow("defaults") << f << QStringList() << TCounts{81, 0, 19} << kept;
        // With the 81 kept entries already stored, each counts as repeated, and the 19 entries
        // holding "4" are still removed.
        QTest::newRow("defaults again") << f << kept << TCounts{0, 81, 19} << kept;
        QTest::newRow("existence before exclusion") << f << QStringList{"004"} << TCounts{81, 1, 18}
                                                    << QStringList{"004"} + kept;
        f.Exclude = false;
        QTest::newRow("not excluding") << f << QStringList() << TCounts{100, 0, 0} << all;
        f = TFields();
        f.Prefix = QStringLiteral("A");
        f.Suffix = QStringLiteral("B");
        QTest::newRow("prefix and suffix") << f << QStringList() << TCounts{81, 0, 19}
                                           << Without(Entries("A", 1, 100, 3, "B"), "4");
        // A stored "a001b" makes A001B count as repeated, and the stored text keeps its lower
        // case. So 80 are saved, 1 repeated and 19 removed.
        QTest::newRow("stored in other case") << f << QStringList{"a001b"} << TCounts{80, 1, 19}
                                              << QStringList{"a001b"} + Without(Entries("A", 2, 100, 3, "B"), "4");
        f = TFields();
        f.Prefix = QStringLiteral("A4");
        // The exclusion tests the whole entry, so a prefix holding "4" removes all 100 entries.
        QTest::newRow("prefix holding the exclusion") << f << QStringList() << TCounts{0, 0, 100} << QStringList();
        f = TFields();
        f.Prefix = QStringLiteral("  No.\t");
        f.Suffix = QStringLiteral(" ");
        f.End = QStringLiteral("3");
        QTest::newRow("prefix and suffix trimmed") << f << QStringList() << TCounts{3, 0, 0}
                                                   << QStringList{"No.001", "No.002", "No.003"};
        f = TFields();
        f.End = QStringLiteral("5");
        f.Width = QStringLiteral("1");
        f.Exclude = false;
        QTest::newRow("width 1") << f << QStringList() << TCounts{5, 0, 0} << QStringList{"1", "2", "3", "4", "5"};
        f = TFields();
        f.Start = QStringLiteral("998");
        f.End = QStringLiteral("1000");
        // End 1000 widens width 3 to 4, so 998 becomes "0998".
        QTest::newRow("end 1000 widens to 4") << f << QStringList() << TCounts{3, 0, 0}
                                              << QStringList{"0998", "0999", "1000"};
        f = TFields();
        f.End = QStringLiteral("200");
        f.ExcludeText = QStringLiteral("13");
        // From 001 to 200, twelve entries hold "13": 013, 113 and 130 through 139. That leaves
        // 188.
        QTest::newRow("exclusion of two digits") << f << QStringList() << TCounts{188, 0, 12}
                                                 << Without(Entries("", 1, 200, 3, ""), "13");
        f = TFields();
        f.ExcludeText = QString();
        // A ticked exclusion with empty text removes nothing.
        QTest::newRow("empty exclusion excludes nothing") << f << QStringList() << TCounts{100, 0, 0} << all;
        f = TFields();
        f.Start = QStringLiteral("101");
        // With start 101 above end 100, no entry is formed, every counter stays 0 and the stored
        // "x" is untouched.
        QTest::newRow("start above end") << f << QStringList{"x"} << TCounts{0, 0, 0} << QStringList{"x"};
        // Half of a surrogate pair cannot be stored as it is: it becomes
        // U+FFFD, and a second run finds what the first one stored.
        f = TFields();
        f.Prefix = QStringLiteral("号") + QChar(0xD83D);
        f.Suffix = QString(QChar(0xDE00));
        f.End = QStringLiteral("3");
        f.Exclude = false;
        const QString safe = QStringLiteral("号") + QChar(0xFFFD);
        const QStringList safeEntries = Entries(safe, 1, 3, 3, QString(QChar(0xFFFD)));
        QTest::newRow("lone surrogates in prefix and suffix") << f << QStringList() << TCounts{3, 0, 0} << safeEntries;
        // The second entry is stored first, so it comes first in storage order, followed by the
        // first and third as the run adds them.
        QTest::newRow("lone surrogates, one entry stored before") << f << safeEntries.mid(1, 1) << TCounts{2, 1, 0}
                                                                  << safeEntries.mid(1, 1) + safeEntries.mid(0, 1)
                                                                         + safeEntries.mid(2, 1);
        f = TFields();
        // The end is the largest 32-bit signed value. One more, 2147483648, is a conversion
        // failure in conversionFailures. Width 3 widens to 10 here.
        f.Start = QStringLiteral("2147483646");
        f.End = QStringLiteral("2147483647");
        f.Exclude = false;
        QTest::newRow("up to the largest integer") << f << QStringList() << TCounts{2, 0, 0}
                                                   << QStringList{"2147483646", "2147483647"};
    }
    void run()
    {
        QFETCH(TFields, fields);
        QFETCH(QStringList, stored);
        QFETCH(TCounts, counts);
        QFETCH(QStringList, after);
        AddParticipants(stored);
        Fill(fields);
        // The click returns only after the run has ended, so the counters and storage can be
        // compared at once.
        Gen().btnOK->click();
        QCOMPARE(K->Sinks.Errors, QStringList());
        QCOMPARE(Shown(), counts);
        QCOMPARE(StoredTitles(), after);
        // Column 2 of the name list holds the titles, in the same order as storage.
        QCOMPARE(GridColumn(K->Names, 2), after); // the name list is refreshed
        QVERIFY(Gen().btnOK->isEnabled());
        // isVisibleTo is relative to the window, so this checks that the progress bar is hidden
        // again even though the window itself was never shown.
        QVERIFY(!Gen().pbRun->isVisibleTo(&Gen()));
    }

    // Each bad text is reported as soon as it is set, and again on 保存, always naming the field.
    // The preview keeps its last good value, the field keeps the bad text, and nothing is stored.
    void conversionFailures_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("words"); // what the message names
        QTest::newRow("start emptied") << "start" << "" << "起始数字";
        QTest::newRow("start too large") << "start" << "2147483648" << "起始数字";
        QTest::newRow("end emptied") << "end" << "" << "结束数字";
        QTest::newRow("end too large") << "end" << "9999999999" << "结束数字";
        QTest::newRow("width emptied") << "width" << "" << "固定位数";
        QTest::newRow("width too wide") << "width" << "1001" << "固定位数";
    }
    void conversionFailures()
    {
        QFETCH(QString, field);
        QFETCH(QString, text);
        QFETCH(QString, words);
        QLineEdit* edit = field == u"start" ? Gen().edtStartNum : field == u"end" ? Gen().edtEndNum : Gen().edtFixLong;
        edit->setText(text);
        // The message comes from the preview refresh that setText causes, before any save.
        QCOMPARE(K->Sinks.Errors.size(), 1);
        QVERIFY2(K->Sinks.Errors.at(0).contains(words), qPrintable(K->Sinks.Errors.at(0)));
        QCOMPARE(Gen().lblPreviewData->text(), QStringLiteral("001 - 100"));
        QCOMPARE(edit->text(), text);

        Gen().btnOK->click();
        QCOMPARE(K->Sinks.Errors.size(), 2);
        QVERIFY(K->Sinks.Errors.at(1).contains(words));
        QCOMPARE(StoredTitles(), QStringList());
        QCOMPARE(Shown(), TCounts{});
        QVERIFY(Gen().btnOK->isEnabled());
    }

    // After the empty start has been reported, raising the end still widens the width to 4. That
    // change adds only one more error, and the preview stays at its last good value.
    void oneErrorWhenTheWidthIsRaisedWithoutAStart()
    {
        Gen().edtStartNum->setText(QString());
        K->Sinks.Errors.clear();
        Gen().edtEndNum->setText(QStringLiteral("1000"));
        QCOMPARE(Gen().edtFixLong->text(), QStringLiteral("4"));
        QCOMPARE(K->Sinks.Errors.size(), 1);
        QCOMPARE(Gen().lblPreviewData->text(), QStringLiteral("001 - 100"));
    }

    // The digit fields keep only ASCII digits, so the sign, the dot, the letters and the fullwidth
    // ５ are dropped. Backspace passes through. The prefix takes any text.
    void keyFilter_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("result");
        for (const char* field : {"start", "end", "exclude", "width"}) {
            QTest::addRow("%s: digits only", field) << field << "1a2 -3.５x" << "123";
            QTest::addRow("%s: backspace", field) << field << "12\b" << "1";
        }
        QTest::newRow("prefix takes anything") << "prefix" << "No. A-1" << "No. A-1";
    }
    void keyFilter()
    {
        QFETCH(QString, field);
        QFETCH(QString, typed);
        QFETCH(QString, result);
        QLineEdit* edit = field == u"start"     ? Gen().edtStartNum
                          : field == u"end"     ? Gen().edtEndNum
                          : field == u"exclude" ? Gen().edtRemoveStr
                          : field == u"width"   ? Gen().edtFixLong
                                                : Gen().edtPrefix;
        // A one-digit end keeps the preview from widening the width field while typing.
        Gen().edtEndNum->setText(QStringLiteral("1"));
        // The field holds "9", all selected, so the first typed key replaces it and the result is
        // exactly what the filter let through.
        edit->setText(field == u"prefix" ? QString() : QStringLiteral("9"));
        edit->selectAll();
        // keyClicks cannot map a non-ASCII character to a key, so such characters arrive as a key
        // event of Key_unknown carrying the character as its text.
        for (QChar c : typed) {
            if (c == u'\b')
                QTest::keyClick(edit, Qt::Key_Backspace);
            else if (c.unicode() < 128)
                QTest::keyClicks(edit, QString(c));
            else
                QTest::sendKeyEvent(QTest::Click, edit, Qt::Key_unknown, QString(c), Qt::NoModifier);
        }
        QCOMPARE(edit->text(), result);
        // Shortcuts carry no typed character and still work.
        QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
        // Ctrl+A carries no text, so the filter lets it through and it selects the whole field.
        QCOMPARE(edit->selectedText(), result);
    }

    // A paste or drop is taken whole or refused whole. "ab" and "-1" leave the "9", while "12" is
    // appended after it as "912".
    void digitFieldsRefusePastesAndDropsOfLetters_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<bool>("drop");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("result");
        for (const char* field : {"start", "end", "exclude", "width"})
            for (bool drop : {false, true}) {
                const char* how = drop ? "drop" : "paste";
                QTest::addRow("%s, %s: letters", field, how) << field << drop << "ab" << "9";
                QTest::addRow("%s, %s: a sign", field, how) << field << drop << "-1" << "9";
                QTest::addRow("%s, %s: digits", field, how) << field << drop << "12" << "912";
            }
    }
    void digitFieldsRefusePastesAndDropsOfLetters()
    {
        QFETCH(QString, field);
        QFETCH(bool, drop);
        QFETCH(QString, text);
        QFETCH(QString, result);
        QLineEdit* edit = field == u"start" ? Gen().edtStartNum
                          : field == u"end" ? Gen().edtEndNum
                          : field == u"exclude" ? Gen().edtRemoveStr
                                                : Gen().edtFixLong;
        // The window is shown and made active before the paste or drop, so these events reach a
        // visible, focused field.
        Gen().show();
        Gen().activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&Gen()));
        // A one-digit end keeps the preview from widening the width field.
        Gen().edtEndNum->setText(QStringLiteral("1"));
        edit->setText(QStringLiteral("9"));
        if (drop)
            DropOnto(edit, text);
        else
            PasteInto(edit, text);
        QCOMPARE(edit->text(), result);
        Gen().close();
    }

    void enterAfterASaveSavesAgain()
    {
        Gen().show();
        Gen().activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&Gen()));
        Gen().edtEndNum->setText(QStringLiteral("5"));
        Gen().btnOK->setFocus();
        QTest::keyClick(Gen().btnOK, Qt::Key_Return);
        // End 5 with the default exclusion of "4" saves 001, 002, 003 and 005 and removes 004.
        QCOMPARE(Shown(), (TCounts{4, 0, 1}));
        // "保存" has the focus again: Enter saves again rather than closing.
        QCOMPARE(Gen().focusWidget(), Gen().btnOK);
        QTest::keyClick(Gen().focusWidget(), Qt::Key_Return);
        QVERIFY(Gen().isVisible());
        // The second Enter runs the same save again. All four entries are now repeated, 004 is
        // removed again, and the window stays open.
        QCOMPARE(Shown(), (TCounts{0, 4, 1}));
        Gen().close();
    }

    // The end's top is 100000, and a value above it is pulled down to it by one step up. The width
    // cannot step below the length of the end's text, which is 3 for 100. Results are plain digits
    // without group separators.
    void spinButtons_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("before");
        QTest::addColumn<int>("steps"); // up when positive
        QTest::addColumn<QString>("after");
        QTest::newRow("start up") << "start" << "1" << 2 << "3";
        QTest::newRow("start down at the bottom") << "start" << "1" << -1 << "1";
        QTest::newRow("end to the top, plain digits") << "end" << "99999" << 1 << "100000";
        QTest::newRow("end stays at the top") << "end" << "100000" << 1 << "100000";
        QTest::newRow("end from above the range") << "end" << "250000" << 1 << "100000";
        QTest::newRow("width down") << "width" << "5" << -1 << "4";
        QTest::newRow("width down stops at the end's length") << "width" << "3" << -1 << "3";
        QTest::newRow("width stays at twenty") << "width" << "20" << 1 << "20";
    }
    void spinButtons()
    {
        QFETCH(QString, field);
        QFETCH(QString, before);
        QFETCH(int, steps);
        QFETCH(QString, after);
        // Associate() is the line edit that the spin steps.
        TUpDown* spin = field == u"start" ? Gen().udStartNum : field == u"end" ? Gen().udEndNum : Gen().udFixLong;
        spin->Associate()->setText(before);
        for (int i = 0; i < qAbs(steps); ++i)
            QTest::mouseClick(steps > 0 ? spin->btnUp : spin->btnDown, Qt::LeftButton);
        QCOMPARE(spin->Associate()->text(), after);
    }

    void arrowKeysStepTheField()
    {
        Gen().edtStartNum->setText(QStringLiteral("5"));
        // Up and Down in the field step it like the spin buttons: 5, then 6, then 4. The preview
        // follows each step.
        QTest::keyClick(Gen().edtStartNum, Qt::Key_Up);
        QCOMPARE(Gen().edtStartNum->text(), QStringLiteral("6"));
        QTest::keyClick(Gen().edtStartNum, Qt::Key_Down);
        QTest::keyClick(Gen().edtStartNum, Qt::Key_Down);
        QCOMPARE(Gen().edtStartNum->text(), QStringLiteral("4"));
        QCOMPARE(Gen().lblPreviewData->text(), QStringLiteral("004 - 100"));
    }

    void spinFromAnEmptyField()
    {
        Gen().udEndNum->Step(+1); // 101 from the field's 100
        QCOMPARE(Gen().edtEndNum->text(), QStringLiteral("101"));
        Gen().edtEndNum->setText(QString());
        K->Sinks.Errors.clear();
        // With no number in the field, the step continues from the spin's last position, 101, and
        // gives 102.
        Gen().udEndNum->Step(+1); // the field holds no number: from the last position
        QCOMPARE(Gen().edtEndNum->text(), QStringLiteral("102"));
        QCOMPARE(Gen().lblPreviewData->text(), QStringLiteral("001 - 102"));
    }

    void exclusionSwitch()
    {
        Gen().chkRemoveStr->click();
        QVERIFY(!Gen().chkRemoveStr->isChecked());
        QVERIFY(!Gen().edtRemoveStr->isEnabled());
        Gen().chkRemoveStr->click();
        QVERIFY(Gen().edtRemoveStr->isEnabled());
    }

    void sameResultAsRowByRow()
    {
        // The fixture stores near-misses: other case, a shorter width, an accented letter, an
        // inner space, and one null title. Only a010b, A011B and A014B match generated entries.
        // A014B counts as repeated even though it holds "1", which is why Repeated is 3.
        auto storeFixture = [] {
            AddParticipants({QStringLiteral("a010b"), QStringLiteral("A011B"), QStringLiteral("A14B"),
                             QStringLiteral("A014B"), QStringLiteral("á012B"), QStringLiteral("A 013B")});
            AddParticipant(QVariant(QMetaType(QMetaType::QString)));
        };
        storeFixture();
        TFields f;
        f.Start = QStringLiteral("5");
        f.End = QStringLiteral("150");
        f.Prefix = QStringLiteral("A");
        f.Suffix = QStringLiteral("B");
        f.Width = QStringLiteral("2");
        f.ExcludeText = QStringLiteral("1");
        // The width "2" is widened by the end 150 to 3, which is why the reference run below uses
        // width 3.
        Fill(f);
        Gen().btnOK->click();
        const TCounts window = Shown();
        const QStringList windowRows = StoredTitles();

        // A new kit gives an empty store again, so the reference run starts from the same fixture
        // as the window did.
        K.reset();
        K = std::make_unique<TKit>();
        storeFixture();
        const TCounts reference = RowByRow(QStringLiteral("A"), 5, 150, 3, QStringLiteral("B"), true, QStringLiteral("1"));
        QCOMPARE(window, reference);
        QCOMPARE(windowRows, StoredTitles());
        QVERIFY(reference.Repeated == 3 && reference.Saved > 0 && reference.Skipped > 0);
    }

    void aSecondClickDuringTheRunIsNotASecondRun()
    {
        TFields f;
        f.End = QStringLiteral("3");
        f.Exclude = false;
        Fill(f);
        bool seenRunning = false, buttonEnabled = true;
        // The timer fires while the run is still processing events. Both a button click and a
        // direct btnOKClick call then reach a window that is running with 保存 disabled.
        QTimer::singleShot(0, &Gen(), [&] {
            seenRunning = Gen().IsRunning();
            buttonEnabled = Gen().btnOK->isEnabled();
            Gen().btnOK->click();
            Gen().btnOKClick();
        });
        Gen().btnOK->click();
        QVERIFY(seenRunning);
        QVERIFY(!buttonEnabled);
        QCOMPARE(Shown(), (TCounts{3, 0, 0}));
        Settle();
        // After pending events are processed, the counters and storage still show a single run of
        // three entries.
        QCOMPARE(Shown(), (TCounts{3, 0, 0}));
        QCOMPARE(StoredTitles(), (QStringList{"001", "002", "003"}));
        QVERIFY(Gen().btnOK->isEnabled());
    }

    // 取消 (or Esc) during a run stops it within a second and stores nothing
    // of it: the run is one transaction. What else the operator typed
    // meanwhile arrives once the run has ended.
    void cancelStopsTheRunAndStoresNothing_data()
    {
        QTest::addColumn<bool>("byKey");
        QTest::newRow("a click on 取消") << false;
        QTest::newRow("Esc") << true;
    }
    void cancelStopsTheRunAndStoresNothing()
    {
        QFETCH(bool, byKey);
        AddParticipants({QStringLiteral("kept")});
        Gen().show();
        Gen().activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&Gen()));
        TFields f;
        // 600000 entries at width 6 keep the run busy past the 300 ms timer, so the cancel lands
        // mid-run.
        f.End = QStringLiteral("600000");
        f.Width = QStringLiteral("6");
        f.Exclude = false;
        Fill(f);
        QElapsedTimer sinceCancel;
        bool wasRunning = false;
        QTimer::singleShot(300, &Gen(), [&] {
            wasRunning = Gen().IsRunning();
            // The key typed before the cancel is held until the run ends. Key_X without Shift
            // arrives as "x", which is checked after Settle.
            QTest::keyClick(Gen().edtSuffix, Qt::Key_X);
            sinceCancel.start();
            if (byKey)
                QTest::keyClick(Gen().edtPrefix, Qt::Key_Escape);
            else
                QTest::mouseClick(Gen().btnCancel, Qt::LeftButton);
        });
        Gen().btnOK->click();
        QVERIFY(wasRunning);
        QVERIFY(sinceCancel.isValid());
        const qint64 stoppedAfter = sinceCancel.elapsed();
        QVERIFY2(stoppedAfter < 1000, qPrintable(QStringLiteral("stopped %1 ms after the cancel").arg(stoppedAfter)));
        QVERIFY(!Gen().IsRunning());
        QCOMPARE(StoredTitles(), QStringList{"kept"});
        QCOMPARE(Gen().lblSaveCount->text(), QStringLiteral("0"));
        // The window stays, saying that nothing was saved; a second 取消 closes it.
        QVERIFY(Gen().isVisible());
        Settle();
        QCOMPARE(Gen().edtSuffix->text(), QStringLiteral("x"));
        QVERIFY(Gen().btnOK->isEnabled());
        QVERIFY(K->Sinks.Errors.isEmpty() && K->Sinks.Messages.isEmpty());
        QTest::mouseClick(Gen().btnCancel, Qt::LeftButton);
        QVERIFY(!Gen().isVisible());
    }

    void aRunTheEngineRollsBackStoresNothingAndSaysSo()
    {
        // raise(rollback) on the third entry ends the whole transaction. Every counter reads 0,
        // nothing is stored, and one message plus one error saying 生成已中断 are shown.
        ExecOrFail(QStringLiteral("create trigger refuse before insert on tb_Name when new.Title = '003'"
                                  " begin select raise(rollback, 'disk trouble'); end"));
        TFields f;
        f.End = QStringLiteral("5");
        Fill(f);
        Gen().btnOK->click();
        QCOMPARE(Shown(), (TCounts{0, 0, 0}));
        QCOMPARE(StoredTitles(), QStringList());
        QCOMPARE(K->Sinks.Messages.size(), 1);
        QCOMPARE(K->Sinks.Errors.size(), 1);
        QVERIFY(K->Sinks.Errors.at(0).contains(QStringLiteral("生成已中断")));
    }

    void aRefusedInsertIsCountedNowhere()
    {
        // raise(abort) fails only the insert of 003. 001, 002 and 005 are saved and 004 is
        // removed, giving {3, 0, 1}. One message is shown and no error.
        ExecOrFail(QStringLiteral("create trigger refuse before insert on tb_Name when new.Title = '003'"
                                  " begin select raise(abort, 'refused here'); end"));
        TFields f;
        f.End = QStringLiteral("5");
        Fill(f);
        Gen().btnOK->click();
        QCOMPARE(Shown(), (TCounts{3, 0, 1}));
        QCOMPARE(StoredTitles(), (QStringList{"001", "002", "005"}));
        QCOMPARE(K->Sinks.Messages.size(), 1);
        QVERIFY(K->Sinks.Errors.isEmpty());
    }

    void closing()
    {
        Gen().show();
        Gen().activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&Gen()));
        // With no run going, Esc and 取消 both just hide the window. Its fields keep their text for
        // the next show, and nothing is stored.
        QTest::keyClick(Gen().edtPrefix, Qt::Key_Escape);
        QVERIFY(!Gen().isVisible());
        Gen().show();
        Gen().edtPrefix->setText(QStringLiteral("kept"));
        Gen().btnCancel->click();
        QVERIFY(!Gen().isVisible());
        QCOMPARE(Gen().edtPrefix->text(), QStringLiteral("kept"));
        QVERIFY(StoredTitles().isEmpty());
    }
};

QTEST_MAIN(TestNumberGenerator)
#include "tst_number_generator.moc"
