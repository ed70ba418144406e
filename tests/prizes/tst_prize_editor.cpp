// The prize editor: the explanation of the rounds, the count fields and their
// spin buttons, the picture list and preview, filling from a list row,
// clearing on every close, and the save.

#include "PrizeTestKit.h"
#include "uPrizeRange.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QLineEdit>
#include <QListWidget>
#include <QRadioButton>
#include <QPushButton>
#include <QToolButton>

using namespace PrizeKit;

namespace {

// Builds a list row as InitData takes it: column 1 the id, 2 the title, 3 the total, 4 the
// per-round count, 6 the prize item and 7 the picture name. Those are the columns the tests
// compare after InitData; the other columns hold fixed texts.
TGridData Row(const QString& id, const QString& title, const QString& all, const QString& per,
              const QString& item, const QString& pic)
{
    TGridData row;
    row.value[0] = QStringLiteral("9");
    row.value[1] = id;
    row.value[2] = title;
    row.value[3] = all;
    row.value[4] = per;
    row.value[5] = QStringLiteral("4");
    row.value[6] = item;
    row.value[7] = pic;
    row.value[8] = QStringLiteral("7");
    return row;
}

// The editor on screen and active, so keys reach it as they reach a person's.
bool ShowActive(TfrmPrizeEdit& editor)
{
    editor.show();
    editor.activateWindow();
    // qWaitForWindowActive returns false when the window does not become active in time, so
    // callers wrap this in QVERIFY before they send keys; a window that is not active may not pass
    // key clicks to its focused field.
    return QTest::qWaitForWindowActive(&editor);
}

} // namespace

// Each private slot is one test, and a slot named X_data supplies the rows that QTest runs slot X
// with, once per row. Every test builds its own TPrizeWindows with a new temporary program folder,
// and most tests end by checking that the error sink stayed empty.
class TestPrizeEditor : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void startState()
    {
        // With no Prepare the picture folder holds no pictures, so the picture list checked below
        // has only the no-picture entry.
        TPrizeWindows w;
        TfrmPrizeEdit& e = *w.Editor;
        QCOMPARE(e.windowTitle(), QStringLiteral("编辑奖项"));
        QCOMPARE(e.size(), QSize(739, 463));
        QCOMPARE(e.imgPrize->size(), QSize(321, 322));
        QVERIFY(e.imgPrize->hasScaledContents());
        // The counts open at 1 and 1, yet the explanation keeps its start text until a count
        // really changes (see theStartTextStaysUntilACountChanges).
        QCOMPARE(e.edtAllNum->text(), QStringLiteral("1"));
        QCOMPARE(e.edtPerNum->text(), QStringLiteral("1"));
        // Before any row is loaded, the hidden id label holds 0.
        QCOMPARE(e.lblID->text(), QStringLiteral("0"));
        QVERIFY(e.lblID->isHidden());
        QCOMPARE(e.lblPrizeTimes->text(), QStringLiteral("暂无说明"));
        QVERIFY(e.lblMsg->text().isEmpty());
        QCOMPARE(e.btnSave->text(), QStringLiteral("增加"));
        // Because btnSave is the default button, Return in a field saves (see
        // addStoresWhatWasEntered).
        QVERIFY(e.btnSave->isDefault());
        QCOMPARE(e.btnCancel->text(), QStringLiteral("取消"));
        QCOMPARE(e.btnOpenPicFolder->text(), QStringLiteral("打开图片夹"));
        QCOMPARE(e.btnOpenPicFolder->toolTip(), QStringLiteral("打开【奖品图片】文件夹"));
        QCOMPARE(e.btnRefreshPicList->text(), QStringLiteral("刷新图片列表"));
        QCOMPARE(e.cbbPicName->toolTip(), QStringLiteral("显示【奖品图片】文件夹下的图片"));
        QCOMPARE(ComboItems(e.cbbPicName), QStringList{"不显示奖品图片"});
        // Index -1 means nothing is selected at start, which differs from having the no-picture
        // entry chosen.
        QCOMPARE(e.cbbPicName->currentIndex(), -1);
        QVERIFY(!e.cbbPicName->isEditable());
        // Both spin buttons run from 1 to 100; spinButtonsAndArrowKeys checks how values stop at
        // those ends.
        QCOMPARE((QList<int>{e.ud1->Min(), e.ud1->Max(), e.ud2->Min(), e.ud2->Max()}), (QList<int>{1, 100, 1, 100}));
        QVERIFY(ShowActive(e));
        // Showing the editor puts the focus in the title field.
        QCOMPARE(QApplication::focusWidget(), e.edtTitle);
    }

    void explanation_data()
    {
        QTest::addColumn<QString>("all");
        QTest::addColumn<QString>("per");
        QTest::addColumn<QString>("prizeTimes");
        QTest::addColumn<QString>("message");

        // The number of rounds is the total divided by the per-round count, rounded up. 10/5
        // splits evenly into 2 rounds of 5, so the short form, which names one size, is used.
        QTest::newRow("10 / 5") << "10" << "5" << "该奖项分成 2 次抽取：每次抽取 5 名！" << "";
        // 10/3 gives 4 rounds: 3 rounds of 3 take 9, and the last round takes the remaining 1. An
        // uneven split uses the longer form.
        QTest::newRow("10 / 3") << "10" << "3"
                                << "该奖项分成 4 次抽取：前 3 次每次抽取 3 个名额，最后一次抽取 1 个名额！" << "";
        // When the total equals the per-round count, as in 1/1 and 7/7, there is one round in the
        // short form.
        QTest::newRow("1 / 1") << "1" << "1" << "该奖项分成 1 次抽取：每次抽取 1 名！" << "";
        QTest::newRow("7 / 7") << "7" << "7" << "该奖项分成 1 次抽取：每次抽取 7 名！" << "";
        // 100/7: 14 rounds of 7 take 98, so a 15th round takes the last 2.
        QTest::newRow("100 / 7") << "100" << "7"
                                 << "该奖项分成 15 次抽取：前 14 次每次抽取 7 个名额，最后一次抽取 2 个名额！" << "";
        // Leading zeros are read as decimal: 008 and 03 give 8/3, which is 2 rounds of 3 and a
        // last round of 2.
        QTest::newRow("leading zeros") << "008" << "03"
                                       << "该奖项分成 3 次抽取：前 2 次每次抽取 3 个名额，最后一次抽取 2 个名额！" << "";
        // The largest 32-bit count is accepted. With 1 per round it gives 2147483647 rounds of 1.
        QTest::newRow("largest count / 1") << "2147483647" << "1" << "该奖项分成 2147483647 次抽取：每次抽取 1 名！"
                                           << "";
        // With 2 per round, 1073741823 rounds take 2147483646 and round 1073741824 takes the last
        // 1, so rounding up gives the right count at the top of the range.
        QTest::newRow("largest count / 2")
            << "2147483647" << "2"
            << "该奖项分成 1073741824 次抽取：前 1073741823 次每次抽取 2 个名额，最后一次抽取 1 个名额！" << "";
        // 0/0 fails both checks, and the per-round message is the one shown. Any invalid pair
        // replaces the explanation with 设置有误 and puts the reason in lblMsg.
        QTest::newRow("0 / 0: zero per round is tested first") << "0" << "0" << "设置有误" << "每次抽取名额不能为0！";
        QTest::newRow("5 / 0") << "5" << "0" << "设置有误" << "每次抽取名额不能为0！";
        // 0/1 and 3/5 break the rule that the total must be at least the per-round count. An empty
        // message column means lblMsg is expected to be empty.
        QTest::newRow("0 / 1") << "0" << "1" << "设置有误" << "中奖名额不能小于每次抽取名额！";
        QTest::newRow("3 / 5") << "3" << "5" << "设置有误" << "中奖名额不能小于每次抽取名额！";
    }
    void explanation()
    {
        QFETCH(QString, all);
        QFETCH(QString, per);
        QFETCH(QString, prizeTimes);
        QFETCH(QString, message);
        // Either field changing recomputes, in either order; the last change
        // decides. Setting a field to the text it holds changes nothing.
        for (bool perFirst : {true, false}) {
            // A fresh pair of windows for each order, so the first pass leaves nothing behind for
            // the second.
            TPrizeWindows w;
            TfrmPrizeEdit& e = *w.Editor;
            // The fields open at 1 and 1, so setting both to 2 is a real change. It replaces the
            // start text with a computed explanation before the row's values go in.
            e.edtAllNum->setText(QStringLiteral("2"));
            e.edtPerNum->setText(QStringLiteral("2"));
            QCOMPARE(e.lblPrizeTimes->text(), QStringLiteral("该奖项分成 1 次抽取：每次抽取 2 名！"));
            // With per first, a row such as 10/5 passes through an invalid pair (2 against 5)
            // before its total arrives. The checks below show that a later valid pair clears
            // lblMsg again.
            if (perFirst) {
                e.edtPerNum->setText(per);
                e.edtAllNum->setText(all);
            } else {
                e.edtAllNum->setText(all);
                e.edtPerNum->setText(per);
            }
            QCOMPARE(e.lblPrizeTimes->text(), prizeTimes);
            QCOMPARE(e.lblMsg->text(), message);
            // Every text in these rows is a valid integer, so nothing reaches the error box;
            // invalid pairs only touch the two labels.
            QVERIFY(w.Sinks.Errors.isEmpty());
        }
    }

    void theStartTextStaysUntilACountChanges()
    {
        TPrizeWindows w;
        TfrmPrizeEdit& e = *w.Editor;
        // Setting 1 and 1 over the opening 1 and 1 is no change, so nothing is computed and the
        // start text stays.
        e.edtAllNum->setText(QStringLiteral("1"));
        e.edtPerNum->setText(QStringLiteral("1"));
        QCOMPARE(e.lblPrizeTimes->text(), QStringLiteral("暂无说明"));
        // "01" differs from "1" as text but still means 1; that text change alone is enough to
        // trigger the computation.
        e.edtPerNum->setText(QStringLiteral("01"));
        QCOMPARE(e.lblPrizeTimes->text(), QStringLiteral("该奖项分成 1 次抽取：每次抽取 1 名！"));
    }

    void aCountThatIsNoIntegerGoesToTheErrorBox_data()
    {
        QTest::addColumn<QString>("all");
        QTest::addColumn<QString>("per");
        QTest::addColumn<QString>("error"); // named by the field's label, with the text found
        QTest::newRow("emptied total") << "" << "5" << "中奖名额：“” 不是有效的整数。";
        QTest::newRow("emptied per round") << "10" << "" << "每次抽取：“” 不是有效的整数。";
        // 2147483648 is one past the largest 32-bit int, so it fails conversion just as an empty
        // text does.
        QTest::newRow("too large for 32 bits") << "2147483648" << "5" << "中奖名额：“2147483648” 不是有效的整数。";
    }
    void aCountThatIsNoIntegerGoesToTheErrorBox()
    {
        QFETCH(QString, all);
        QFETCH(QString, per);
        QFETCH(QString, error);
        TPrizeWindows w;
        TfrmPrizeEdit& e = *w.Editor;
        e.edtAllNum->setText(QStringLiteral("10"));
        e.edtPerNum->setText(QStringLiteral("5"));
        // The marker lets the test see that a conversion error leaves lblMsg untouched.
        e.lblMsg->setText(QStringLiteral("earlier"));
        // Reset drops anything the valid setup may have reported, so only the change below is
        // counted.
        w.Sinks.Reset();

        // Only the field under test changes and the other keeps its text, so exactly one error is
        // expected.
        if (e.edtAllNum->text() != all)
            e.edtAllNum->setText(all);
        if (e.edtPerNum->text() != per)
            e.edtPerNum->setText(per);
        // The error names the field by its label and quotes the text that could not be converted,
        // as in the _data rows.
        QCOMPARE(w.Sinks.Errors, QStringList{error});
        // Both labels keep what they said.
        QCOMPARE(e.lblPrizeTimes->text(), QStringLiteral("该奖项分成 2 次抽取：每次抽取 5 名！"));
        QCOMPARE(e.lblMsg->text(), QStringLiteral("earlier"));
    }

    void keyFilter_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("typed"); // "\b" is Backspace
        QTest::addColumn<QString>("text");

        for (const char* field : {"all", "per"}) {
            const QString f = QString::fromLatin1(field);
            // Each count field keeps only ASCII digits. A letter, minus, point, space or
            // full-width digit is dropped, and 12 stays as it was.
            QTest::addRow("%s: letter", field) << f << "a" << "12";
            QTest::addRow("%s: minus", field) << f << "-" << "12";
            QTest::addRow("%s: point", field) << f << "." << "12";
            QTest::addRow("%s: space", field) << f << " " << "12";
            QTest::addRow("%s: full-width digit", field) << f << "３" << "12";
            // Digits are inserted at the cursor, so 12 plus 09 gives 1209, with the zero kept.
            QTest::addRow("%s: digits", field) << f << "09" << "1209";
            QTest::addRow("%s: backspace", field) << f << "\b" << "1";
            // x5\b-7 traced: x is dropped, 5 gives 125, Backspace gives 12, minus is dropped and 7
            // gives 127.
            QTest::addRow("%s: mixed", field) << f << "x5\b-7" << "127";
        }
    }
    void keyFilter()
    {
        QFETCH(QString, field);
        QFETCH(QString, typed);
        QFETCH(QString, text);
        TPrizeWindows w;
        TfrmPrizeEdit& e = *w.Editor;
        QLineEdit* edit = field == u"all" ? e.edtAllNum : e.edtPerNum;
        // The total is set first, so the per-round field's 12 starts in a valid pair. In the all
        // rows, the next line replaces the 50 with 12.
        e.edtAllNum->setText(QStringLiteral("50"));
        edit->setText(QStringLiteral("12"));
        QVERIFY(ShowActive(e));
        edit->setFocus();
        // The cursor goes to the end so that typed characters append.
        edit->end(false);
        // ASCII characters go through keyClick. Others, such as the full-width digit, are sent as
        // a key event that carries only the text, because they have no Qt key code of their own.
        for (QChar c : typed) {
            if (c.unicode() < 128)
                QTest::keyClick(edit, char(c.unicode()));
            else
                QTest::sendKeyEvent(QTest::Click, edit, Qt::Key_unknown, QString(c), Qt::NoModifier);
        }
        QCOMPARE(edit->text(), text);
        // Even Backspace from 12 leaves 1, a valid integer, so typing here never causes a
        // conversion error.
        QVERIFY(w.Sinks.Errors.isEmpty());
    }

    void controlCharactersAndPastes()
    {
        TPrizeWindows w;
        TfrmPrizeEdit& e = *w.Editor;
        // The window must be active for the Ctrl+V key click to reach the field.
        QVERIFY(ShowActive(e));
        e.edtAllNum->setFocus();
        e.edtAllNum->setText(QStringLiteral("12"));
        e.edtAllNum->end(false);
        QGuiApplication::clipboard()->setText(QStringLiteral("abc"));
        // A Ctrl+V key press adds nothing, with letters or with digits on the clipboard; the field
        // keeps 12 both times.
        QTest::keyClick(e.edtAllNum, Qt::Key_V, Qt::ControlModifier);
        QCOMPARE(e.edtAllNum->text(), QStringLiteral("12"));
        // Control characters are dropped like any other non-digit, whatever
        // they would have done.
        QGuiApplication::clipboard()->setText(QStringLiteral("34"));
        QTest::keyClick(e.edtAllNum, Qt::Key_V, Qt::ControlModifier);
        QCOMPARE(e.edtAllNum->text(), QStringLiteral("12"));
        QGuiApplication::clipboard()->setText(QStringLiteral("abc"));
        // A paste from the menu is held to the same rule.
        e.edtAllNum->paste();
        QCOMPARE(e.edtAllNum->text(), QStringLiteral("12"));
        QGuiApplication::clipboard()->setText(QStringLiteral("-5"));
        // A paste holding a minus sign is refused as a whole, so the 5 is not kept either.
        e.edtAllNum->paste();
        QCOMPARE(e.edtAllNum->text(), QStringLiteral("12"));
        QGuiApplication::clipboard()->setText(QStringLiteral("34"));
        // A paste of digits only is inserted at the cursor: 12 plus 34 gives 1234.
        e.edtAllNum->paste();
        QCOMPARE(e.edtAllNum->text(), QStringLiteral("1234"));
        // Keys that type nothing still work: moving and deleting forwards.
        QTest::keyClick(e.edtAllNum, Qt::Key_Home);
        // Home and then Delete remove the first character, so 1234 becomes 234.
        QTest::keyClick(e.edtAllNum, Qt::Key_Delete);
        QCOMPARE(e.edtAllNum->text(), QStringLiteral("234"));
        QVERIFY(w.Sinks.Errors.isEmpty());
    }

    void spinButtonsAndArrowKeys_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("start");
        QTest::addColumn<QString>("how"); // button or key
        QTest::addColumn<int>("steps"); // positive up, negative down
        QTest::addColumn<QString>("text");

        // Each row runs once with the spin buttons and once with the Up and Down keys, and both
        // are expected to step the same way.
        for (const char* how : {"button", "key"}) {
            const QString h = QString::fromLatin1(how);
            QTest::addRow("%s: up from 1", how) << "all" << "1" << h << 1 << "2";
            // From 1, 99 steps up reach exactly the top of the 1 to 100 range.
            QTest::addRow("%s: up to the top", how) << "all" << "1" << h << 99 << "100";
            // From 99, five steps stop at 100 rather than wrapping round to 1.
            QTest::addRow("%s: no wrap at the top", how) << "all" << "99" << h << 5 << "100";
            // From 2, three steps down stop at 1, the bottom of the range.
            QTest::addRow("%s: no wrap at the bottom", how) << "per" << "2" << h << -3 << "1";
            // A typed 500 lies above the range, and one step up or down lands on 100.
            QTest::addRow("%s: a typed count above the range", how) << "all" << "500" << h << 1 << "100";
            QTest::addRow("%s: down from a typed count above", how) << "all" << "500" << h << -1 << "100";
            // A typed 0 lies below the range, and one step up gives 1.
            QTest::addRow("%s: up from 0", how) << "per" << "0" << h << 1 << "1";
            // From 50, two steps down give 48; the total of 1000 keeps the pair valid.
            QTest::addRow("%s: per round down", how) << "per" << "50" << h << -2 << "48";
        }
    }
    void spinButtonsAndArrowKeys()
    {
        QFETCH(QString, field);
        QFETCH(QString, start);
        QFETCH(QString, how);
        QFETCH(int, steps);
        QFETCH(QString, text);
        TPrizeWindows w;
        TfrmPrizeEdit& e = *w.Editor;
        QLineEdit* edit = field == u"all" ? e.edtAllNum : e.edtPerNum;
        // ud1 steps the total and ud2 the per-round count.
        TUpDown* ud = field == u"all" ? e.ud1 : e.ud2;
        e.edtAllNum->setText(QStringLiteral("1000")); // keep the pair valid while per round moves
        // In the total rows, this replaces the 1000 with the start value.
        edit->setText(start);
        QVERIFY(ShowActive(e));
        // The focus must be in the field for the arrow keys to reach it. The button clicks go to
        // the TUpDown's own buttons.
        edit->setFocus();
        for (int i = 0; i < qAbs(steps); ++i) {
            if (how == u"button")
                QTest::mouseClick(steps > 0 ? ud->btnUp : ud->btnDown, Qt::LeftButton);
            else
                QTest::keyClick(edit, steps > 0 ? Qt::Key_Up : Qt::Key_Down);
        }
        QCOMPARE(edit->text(), text);
        // Typing is not limited by the range.
        edit->end(false);
        // Two zeros typed after, say, 100 give 10000, so the range only limits the buttons and the
        // keys.
        QTest::keyClicks(edit, QStringLiteral("00"));
        QCOMPARE(edit->text(), text + QStringLiteral("00"));
        QVERIFY(w.Sinks.Errors.isEmpty());
    }

    void pictureList()
    {
        // Prepare runs before the windows exist, so both files are in the first listing.
        TPrizeWindows w([] {
            WritePicture(QStringLiteral("b.png"), Qt::blue);
            WritePicture(QStringLiteral("a.jpg"), Qt::red, "JPG");
        });
        TfrmPrizeEdit& e = *w.Editor;
        // Entries are listed by name, a.jpg before b.png, followed by the no-picture entry;
        // nothing is selected.
        QCOMPARE(ComboItems(e.cbbPicName), (QStringList{"a.jpg", "b.png", "不显示奖品图片"}));
        QCOMPARE(e.cbbPicName->currentIndex(), -1);

        e.cbbPicName->setCurrentIndex(1);
        // setCurrentIndex does not emit activated, which Qt sends only for a user's choice. The
        // test emits it by hand so the editor's handler runs and loads the preview.
        e.cbbPicName->activated(1);
        QCOMPARE(PreviewColour(e), QColor(Qt::blue));

        // New pictures appear after a refresh; the chosen picture stays
        // chosen while its file is there, so the preview and a save agree.
        WritePicture(QStringLiteral("c.png"), Qt::green);
        // A file written after the listing is not in the list until a refresh.
        QCOMPARE(e.cbbPicName->count(), 3);
        e.btnRefreshPicList->click();
        QCOMPARE(ComboItems(e.cbbPicName), (QStringList{"a.jpg", "b.png", "c.png", "不显示奖品图片"}));
        // The refresh keeps the selection by its name.
        QCOMPARE(e.cbbPicName->currentText(), QStringLiteral("b.png"));
        QCOMPARE(PreviewColour(e), QColor(Qt::blue));

        // Its file gone, nothing is chosen and the preview is empty.
        QVERIFY(QFile::remove(PictureFolder() + QStringLiteral("b.png")));
        e.btnRefreshPicList->click();
        QCOMPARE(ComboItems(e.cbbPicName), (QStringList{"a.jpg", "c.png", "不显示奖品图片"}));
        // When the selected file is gone, the refresh selects nothing and clears the preview.
        QCOMPARE(e.cbbPicName->currentIndex(), -1);
        QVERIFY(e.imgPrize->pixmap().isNull());

        // "不显示奖品图片" is always there and stays chosen.
        e.cbbPicName->setCurrentIndex(2);
        // Index 2 is the no-picture entry in the refreshed list a.jpg, c.png, no-picture entry.
        e.cbbPicName->activated(2);
        e.btnRefreshPicList->click();
        QCOMPARE(e.cbbPicName->currentText(), QStringLiteral("不显示奖品图片"));

        // Without the folder only the no-picture entry is left.
        QVERIFY(QDir(PictureFolder()).removeRecursively());
        // The selection is cleared first, so the -1 after the refresh concerns a list with nothing
        // chosen, not the kept no-picture entry.
        e.cbbPicName->setCurrentIndex(-1);
        e.btnRefreshPicList->click();
        QCOMPARE(ComboItems(e.cbbPicName), QStringList{"不显示奖品图片"});
        QCOMPARE(e.cbbPicName->currentIndex(), -1);
        QVERIFY(w.Sinks.Errors.isEmpty());
    }

    void choosingAPicture_data()
    {
        QTest::addColumn<QString>("entry");
        QTest::addColumn<QColor>("preview"); // invalid: empty preview
        QTest::addColumn<int>("errors");

        // Every row starts with blue.png on show, so a row that keeps the preview expects blue.
        QTest::newRow("a picture") << "green.png" << QColor(Qt::green) << 0;
        // .bmp files are listed and shown like .png files.
        QTest::newRow("a bitmap") << "yellow.bmp" << QColor(Qt::yellow) << 0;
        QTest::newRow("no picture") << "不显示奖品图片" << QColor() << 0;
        // gone.png is listed but deleted after the windows are made. Choosing it empties the
        // preview without a report.
        QTest::newRow("gone since the list was read") << "gone.png" << QColor() << 0;
        // A picture that cannot be read is reported and the preview keeps
        // what it showed.
        QTest::newRow("damaged") << "damaged.png" << QColor(Qt::blue) << 1;
        // picture.txt holds PNG data under a .txt name. It is listed, yet choosing it is reported
        // and leaves the preview as it was.
        QTest::newRow("a kind the preview does not read") << "picture.txt" << QColor(Qt::blue) << 1;
    }
    void choosingAPicture()
    {
        QFETCH(QString, entry);
        QFETCH(QColor, preview);
        QFETCH(int, errors);
        TPrizeWindows w([] {
            WritePicture(QStringLiteral("blue.png"), Qt::blue);
            WritePicture(QStringLiteral("green.png"), Qt::green);
            WritePicture(QStringLiteral("yellow.bmp"), Qt::yellow, "BMP");
            WritePicture(QStringLiteral("gone.png"), Qt::black);
            WritePicture(QStringLiteral("picture.txt"), Qt::white, "PNG");
            // Raw bytes that do not form a readable picture, under a .png name.
            WriteBytes(PictureFolder() + QStringLiteral("damaged.png"), QByteArray("\x89PNG\r\n\x1a\n broken", 16));
        });
        // The file is removed after construction, so it is still in the list the editor read when
        // it was made.
        QVERIFY(QFile::remove(PictureFolder() + QStringLiteral("gone.png")));
        TfrmPrizeEdit& e = *w.Editor;
        const int blue = e.cbbPicName->findText(QStringLiteral("blue.png"));
        e.cbbPicName->setCurrentIndex(blue);
        e.cbbPicName->activated(blue);
        // Blue is on show before each row, so a preview that was kept can be told apart from one
        // that was cleared.
        QCOMPARE(PreviewColour(e), QColor(Qt::blue));

        const int index = e.cbbPicName->findText(entry);
        // Every entry a row names must be in the list, including gone.png and picture.txt.
        QVERIFY(index >= 0);
        e.cbbPicName->setCurrentIndex(index);
        e.cbbPicName->activated(index);
        QCOMPARE(PreviewColour(e), preview);
        // Only files that exist but cannot be read reach the error box. A missing file or the
        // no-picture entry just empties the preview.
        QCOMPARE(w.Sinks.Errors.size(), errors);
    }

    void initDataFillsFromARow_data()
    {
        QTest::addColumn<QString>("pic");
        QTest::addColumn<QString>("selected"); // the entry selected afterwards
        QTest::addColumn<QColor>("preview");
        QTest::addColumn<int>("errors");

        // Before the row: "other.png" selected and on show.
        QTest::newRow("a listed picture") << "red.png" << "red.png" << QColor(Qt::red) << 0;
        QTest::newRow("the no-picture entry") << "不显示奖品图片" << "不显示奖品图片" << QColor() << 0;
        // late.png is written after the editor was made, so it is not in the list. The selection
        // stays on other.png, yet the preview loads green from the file.
        QTest::newRow("not listed, but the file is there") << "late.png" << "other.png" << QColor(Qt::green) << 0;
        // An empty name keeps the selection but empties the preview.
        QTest::newRow("no picture name") << "" << "other.png" << QColor() << 0;
        // A listed name whose file is gone is selected, with an empty preview and no report.
        QTest::newRow("a file no longer there") << "gone.png" << "gone.png" << QColor() << 0;
        // Although Prepare writes a cyan picture for this name, nothing is loaded and the
        // selection is kept.
        QTest::newRow("a name that leaves the folder") << "../outside.png" << "other.png" << QColor() << 0;
        // The name of a folder inside the picture folder is neither selected nor shown.
        QTest::newRow("a folder of that name") << "sub" << "other.png" << QColor() << 0;
        // RED.png does not match red.png: the selection is kept and the preview is empty.
        QTest::newRow("letter case counts") << "RED.png" << "other.png" << QColor() << 0;
        // Reported, and the preview keeps what it showed; the prize can still
        // be edited and given another picture.
        QTest::newRow("a damaged picture") << "damaged.png" << "damaged.png" << QColor(Qt::gray) << 1;
    }
    void initDataFillsFromARow()
    {
        QFETCH(QString, pic);
        QFETCH(QString, selected);
        QFETCH(QColor, preview);
        QFETCH(int, errors);
        TPrizeWindows w([] {
            WritePicture(QStringLiteral("red.png"), Qt::red);
            WritePicture(QStringLiteral("other.png"), Qt::gray);
            WritePicture(QStringLiteral("gone.png"), Qt::black);
            WriteBytes(PictureFolder() + QStringLiteral("damaged.png"), QByteArray("not a picture"));
            QVERIFY(QDir(PictureFolder()).mkdir(QStringLiteral("sub")));
            QImage outside(4, 4, QImage::Format_RGB32);
            outside.fill(Qt::cyan);
            // The cyan picture goes under Data/ in the program folder, for the ../outside.png row.
            QVERIFY(outside.save(GetExePath(QStringLiteral("Data/outside.png"))));
        });
        // Written after the windows are made, so the editor's list lacks this file while it exists
        // on disk.
        WritePicture(QStringLiteral("late.png"), Qt::green);
        QVERIFY(QFile::remove(PictureFolder() + QStringLiteral("gone.png")));
        TfrmPrizeEdit& e = *w.Editor;
        const int other = e.cbbPicName->findText(QStringLiteral("other.png"));
        e.cbbPicName->setCurrentIndex(other);
        e.cbbPicName->activated(other);
        QCOMPARE(PreviewColour(e), QColor(Qt::gray));

        const TGridData row = Row(QStringLiteral("42"), QStringLiteral("特等奖"), QStringLiteral("10"),
                                  QStringLiteral("3"), QStringLiteral("汽车"), pic);
        // InitData takes a pointer to the row; a null pointer is allowed (see
        // initDataComputesTwiceAndTheLastWins).
        e.InitData(&row);

        QCOMPARE((QStringList{e.lblID->text(), e.edtTitle->text(), e.edtAllNum->text(), e.edtPerNum->text(),
                              e.edtPrizeTitle->text()}),
                 (QStringList{"42", "特等奖", "10", "3", "汽车"}));
        QCOMPARE(e.cbbPicName->currentText(), selected);
        QCOMPARE(PreviewColour(e), preview);
        QCOMPARE(w.Sinks.Errors.size(), errors);
        // A total of 10 with 3 per round gives 4 rounds: 3 of 3, then 1. The empty lblMsg shows
        // that no passing invalid pair left a message.
        QCOMPARE(e.lblPrizeTimes->text(), QStringLiteral("该奖项分成 4 次抽取：前 3 次每次抽取 3 个名额，最后一次抽取 1 个名额！"));
        QVERIFY(e.lblMsg->text().isEmpty());
    }

    void initDataComputesTwiceAndTheLastWins()
    {
        TPrizeWindows w;
        TfrmPrizeEdit& e = *w.Editor;
        const TGridData big = Row("1", "a", "10", "10", "", "");
        e.InitData(&big);
        // 10/10 gives one round of 10.
        QCOMPARE(e.lblPrizeTimes->text(), QStringLiteral("该奖项分成 1 次抽取：每次抽取 10 名！"));
        // 5 against the old 10 is wrong for a moment; the new 1 puts it right.
        const TGridData small = Row("2", "b", "5", "1", "", "");
        e.InitData(&small);
        // 5 with 1 per round gives 5 rounds of 1. The empty lblMsg shows that the brief error was
        // cleared once the pair became valid.
        QCOMPARE(e.lblPrizeTimes->text(), QStringLiteral("该奖项分成 5 次抽取：每次抽取 1 名！"));
        QVERIFY(e.lblMsg->text().isEmpty());
        // No row: nothing changes.
        e.InitData(nullptr);
        QCOMPARE(e.edtTitle->text(), QStringLiteral("b"));
        QCOMPARE(e.lblID->text(), QStringLiteral("2"));
        QVERIFY(w.Sinks.Errors.isEmpty());
    }

    void everyCloseClearsTheFields_data()
    {
        QTest::addColumn<QString>("how");
        QTest::addColumn<QString>("perRound"); // what the per-round field holds when closing
        // Each of the three ways to close runs twice: once with the per-round field valid and once
        // with it emptied.
        for (const char* how : {"Esc", "取消", "close box"}) {
            QTest::addRow("%s", how) << QString::fromUtf8(how) << "3";
            QTest::addRow("%s, per round emptied", how) << QString::fromUtf8(how) << "";
        }
    }
    void everyCloseClearsTheFields()
    {
        QFETCH(QString, how);
        QFETCH(QString, perRound);
        TPrizeWindows w([] { WritePicture(QStringLiteral("red.png"), Qt::red); });
        TfrmPrizeEdit& e = *w.Editor;
        const TGridData row = Row("42", "特等奖", "10", "3", "汽车", "red.png");
        e.InitData(&row);
        QVERIFY(ShowActive(e));
        QCOMPARE(PreviewColour(e), QColor(Qt::red));
        // The field is emptied from the row's 3 by a Backspace with the focus in it, as a person
        // would do it.
        if (perRound.isEmpty()) {
            e.edtPerNum->setFocus();
            e.edtPerNum->end(false);
            QTest::keyClick(e.edtPerNum, Qt::Key_Backspace);
            QCOMPARE(e.edtPerNum->text(), QString());
            QCOMPARE(w.Sinks.Errors.size(), 1); // the emptied count itself is reported
        }
        // Reset, so only what the close itself reports is checked.
        w.Sinks.Reset();

        if (how == u"Esc") {
            e.edtTitle->setFocus();
            // Esc in a field closes the dialog.
            QTest::keyClick(e.edtTitle, Qt::Key_Escape);
        } else if (how == u"取消") {
            e.btnCancel->click();
        } else {
            // close() stands in for the title bar's close box.
            e.close();
        }
        QVERIFY(!e.isVisible());
        // The fields return to their opening values: empty title and item, and 1 and 1.
        QCOMPARE((QStringList{e.edtTitle->text(), e.edtAllNum->text(), e.edtPerNum->text(), e.edtPrizeTitle->text()}),
                 (QStringList{"", "1", "1", ""}));
        QCOMPARE(e.cbbPicName->currentIndex(), -1);
        QVERIFY(e.imgPrize->pixmap().isNull());
        // Unlike a fresh editor, the label is recomputed for 1 and 1 instead of keeping its start
        // text, because the counts changed from the row's values.
        QCOMPARE(e.lblPrizeTimes->text(), QStringLiteral("该奖项分成 1 次抽取：每次抽取 1 名！"));
        QVERIFY(e.lblMsg->text().isEmpty());
        // The id of the last edited prize stays.
        QCOMPARE(e.lblID->text(), QStringLiteral("42"));
        // Closing never raises a conversion error, whatever the fields held.
        QVERIFY(w.Sinks.Errors.isEmpty());
        QVERIFY(w.Sinks.Messages.isEmpty());
    }

    void addPlacesThePrizeLast_data()
    {
        QTest::addColumn<QList<int>>("sorts");
        QTest::addColumn<QString>("newSort");
        // With an empty table, the first prize gets Sort 1.
        QTest::newRow("empty table") << QList<int>{} << "1";
        // The new Sort is one more than the largest stored: 3 gives 4.
        QTest::newRow("after 1, 2, 3") << QList<int>{1, 2, 3} << "4";
        // Gaps are not filled: after 1, 2 and 5 the new prize gets 6.
        QTest::newRow("after a gap") << QList<int>{1, 2, 5} << "6";
        // Rows inserted in the order 3, 1, 2 have ids that differ from their Sort, yet the new
        // Sort still follows the largest Sort, 3, and is 4.
        QTest::newRow("unordered ids") << QList<int>{3, 1, 2} << "4";
    }
    void addPlacesThePrizeLast()
    {
        QFETCH(QList<int>, sorts);
        QFETCH(QString, newSort);
        TPrizeWindows w([&] {
            for (int s : sorts)
                AddPrize(QStringLiteral("P%1").arg(s), 1, 1, s);
        });
        TfrmPrizeEdit& e = *w.Editor;
        QVERIFY(ShowActive(e));
        // The save button's text selects add or edit. 增加 is add, and refusedSaves sets it the same
        // way.
        e.btnSave->setText(QStringLiteral("增加"));
        e.edtTitle->setText(QStringLiteral("新奖"));
        e.btnSave->click();
        // A successful save closes the editor.
        QVERIFY(!e.isVisible());
        QCOMPARE(QueryColumn(QStringLiteral("select Sort from tb_Prize where Title = '新奖'")), QStringList{newSort});
        QCOMPARE(QueryColumn(QStringLiteral("select count(*) from tb_Prize")), QStringList{QString::number(sorts.size() + 1)});
        // The list shows it at once, last and selected.
        QCOMPARE(ListColumn(*w.List, 2).value(w.List->VST()->RowCount() - 1), QStringLiteral("新奖"));
        // FocusedRow counts from 0, so sorts.size() is the last row, which holds the new prize.
        QCOMPARE(w.List->vst->FocusedRow(), int(sorts.size()));
    }

    void addStoresWhatWasEntered_data()
    {
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("all");
        QTest::addColumn<QString>("per");
        QTest::addColumn<QString>("item");
        QTest::addColumn<QString>("picture"); // the entry chosen, "" for none
        QTest::addColumn<QString>("stored");

        // The stored form is Title|AllNum|PerNum|PrizeTitle|PicName|Sort. The only prize in an
        // empty table gets Sort 1.
        QTest::newRow("plain") << "一等奖" << "2" << "1" << "笔记本电脑" << "red.png" << "一等奖|2|1|笔记本电脑|red.png|1";
        // With nothing chosen, the picture name is stored as an empty text, not null (StoredPrizes
        // would show <null>); an empty item is stored the same way.
        QTest::newRow("no picture chosen") << "二等奖" << "5" << "5" << "" << "" << "二等奖|5|5|||1";
        // The no-picture entry is stored as its own text.
        QTest::newRow("the no-picture entry") << "三等奖" << "10" << "3" << "杯子" << "不显示奖品图片"
                                              << "三等奖|10|3|杯子|不显示奖品图片|1";
        // Quotes, backslash, percent, emoji and tab are stored unchanged, and 007 and 07 are
        // stored as 7.
        QTest::newRow("quotes and signs kept exactly")
            << "O'Neil \"特\" 100% \\ 😀\t末" << "007" << "07" << "it's; drop table tb_Prize;--" << ""
            << "O'Neil \"特\" 100% \\ 😀\t末|7|7|it's; drop table tb_Prize;--||1";
        // The largest int is stored as given, with 1000 per round.
        QTest::newRow("a very large count") << "大" << "2147483647" << "1000" << "" << "" << "大|2147483647|1000|||1";
    }
    void addStoresWhatWasEntered()
    {
        QFETCH(QString, title);
        QFETCH(QString, all);
        QFETCH(QString, per);
        QFETCH(QString, item);
        QFETCH(QString, picture);
        QFETCH(QString, stored);
        TPrizeWindows w([] { WritePicture(QStringLiteral("red.png"), Qt::red); });
        TfrmPrizeEdit& e = *w.Editor;
        QVERIFY(ShowActive(e));
        e.edtTitle->setText(title);
        e.edtAllNum->setText(all);
        e.edtPerNum->setText(per);
        e.edtPrizeTitle->setText(item);
        // An empty picture column leaves the selection at -1.
        if (!picture.isEmpty()) {
            const int index = e.cbbPicName->findText(picture);
            e.cbbPicName->setCurrentIndex(index);
            e.cbbPicName->activated(index);
        }
        // Enter is the save button.
        e.edtPrizeTitle->setFocus();
        // Return in the item field triggers btnSave, the default button.
        QTest::keyClick(e.edtPrizeTitle, Qt::Key_Return);
        QVERIFY(!e.isVisible());
        QCOMPARE(StoredPrizes(), QStringList{stored});
        // The view reports 0 winners for the new prize.
        QCOMPARE(QueryColumn(QStringLiteral("select HadNum from vb_Prize_HadNum")), QStringList{"0"});
        // The list is refreshed by the save and shows the title in column 2.
        QCOMPARE(ListColumn(*w.List, 2), QStringList{title});
        QVERIFY(w.Sinks.Errors.isEmpty());
        QVERIFY(w.Sinks.Messages.isEmpty());
    }

    void editChangesOnlyThatPrize()
    {
        QString firstId, secondId;
        TPrizeWindows w([&] {
            WritePicture(QStringLiteral("red.png"), Qt::red);
            // The first prize has Sort 1 and no picture; the second has Sort 2 and red.png. 甲 is
            // drawn for the second prize and 乙 for the first.
            firstId = AddPrize(QStringLiteral("一等奖"), 1, 1, 1, QStringLiteral("电脑"));
            secondId = AddPrize(QStringLiteral("二等奖"), 3, 1, 2, QStringLiteral("手机"), QStringLiteral("red.png"));
            AddParticipant(QStringLiteral("甲"), secondId);
            AddParticipant(QStringLiteral("乙"), firstId);
        });
        TFrmPrize& list = *w.List;
        TfrmPrizeEdit& e = *w.Editor;
        // WhileEditorOpen returns whether the editor came up modal. The second lambda's checks run
        // inside that modal loop.
        const bool opened = w.WhileEditorOpen(
            [&] {
                // Row 1 is the second prize, 二等奖.
                w.FocusRow(1);
                list.btnEdit->click();
            },
            [&] {
                // The editor selects the stored picture of the row it was opened with.
                QCOMPARE(e.cbbPicName->currentText(), QStringLiteral("red.png"));
                e.edtTitle->setText(QStringLiteral("二等奖（改）"));
                e.edtAllNum->setText(QStringLiteral("4"));
                e.edtPerNum->setText(QStringLiteral("2"));
                e.edtPrizeTitle->setText(QStringLiteral("平板"));
                const int none = e.cbbPicName->findText(QStringLiteral("不显示奖品图片"));
                e.cbbPicName->setCurrentIndex(none);
                e.cbbPicName->activated(none);
                // Choosing the no-picture entry empties the preview.
                QVERIFY(e.imgPrize->pixmap().isNull());
                e.btnSave->click();
            });
        QVERIFY(opened);
        QVERIFY(!e.isVisible());
        // Sort and winners stay; the other prize is untouched.
        QCOMPARE(StoredPrizes(), (QStringList{"一等奖|1|1|电脑||1", "二等奖（改）|4|2|平板|不显示奖品图片|2"}));
        // Winners are linked by id, so 甲 follows the prize's new title.
        QCOMPARE(StoredWinners(), (QStringList{"甲>二等奖（改）", "乙>一等奖"}));
        QCOMPARE(QueryColumn(QStringLiteral("select id from tb_Prize where Sort = 2")), QStringList{secondId});
        // The list shows the change at once, on the same row.
        QCOMPARE(ListColumn(list, 2), (QStringList{"一等奖", "二等奖（改）"}));
        // Column 5 reads 1 for both prizes, each of which has one participant linked.
        QCOMPARE(ListColumn(list, 5), (QStringList{"1", "1"}));
        // The edited row keeps the focus.
        QCOMPARE(list.vst->FocusedRow(), 1);
        // The id label still holds the edited prize's id after the editor closes.
        QCOMPARE(e.lblID->text(), secondId);

        // The next add ignores the id the editor still holds.
        const bool added = w.WhileEditorOpen([&] { list.btnAdd->click(); },
                                             [&] {
                                                 // Opening for an add leaves the fields cleared.
                                                 QCOMPARE(e.edtTitle->text(), QString());
                                                 e.edtTitle->setText(QStringLiteral("三等奖"));
                                                 e.btnSave->click();
                                             });
        QVERIFY(added);
        // The new prize gets Sort 3 and the second prize is unchanged, so the held id was not used
        // for an update.
        QCOMPARE(StoredPrizes(), (QStringList{"一等奖|1|1|电脑||1", "二等奖（改）|4|2|平板|不显示奖品图片|2",
                                              "三等奖|1|1|||3"}));
        QVERIFY(w.Sinks.Errors.isEmpty());
    }

    // 参与范围: the stored 部门 values are offered; the ticked ones are the
    // prize's range, shown in the list; 全部人员 opens it again; "指定部门"
    // with nothing ticked is refused.
    void rangeIsChosenStoredAndShown()
    {
        QString id;
        TPrizeWindows w([&] {
            id = AddPrize(QStringLiteral("一等奖"), 1, 1, 1);
            // Four participants in three departments; 销售部 is held twice but offered once.
            for (const auto& [title, dept] : {std::pair{"甲", "销售部"}, {"乙", "研发部"}, {"丙", "销售部"},
                                              {"丁", "财务部"}}) {
                AddParticipant(QString::fromUtf8(title));
                ExecOrFail(QStringLiteral("insert into tb_Person(NameID, Dept) values((select id from tb_Name"
                                          " where Title = ?), ?)"),
                           {QString::fromUtf8(title), QString::fromUtf8(dept)});
            }
        });
        TFrmPrize& list = *w.List;
        TfrmPrizeEdit& e = *w.Editor;
        // Column 9 of the list shows each prize's range.
        const int rangeColumn = 9;
        // A prize with no groups shows 全部人员.
        QCOMPARE(ListColumn(list, rangeColumn), QStringList{"全部人员"});
        // items lists each department in order, with + after a ticked one.
        auto items = [&] {
            QStringList out;
            for (int i = 0; i < e.lstGroups->count(); ++i)
                out << e.lstGroups->item(i)->text() + (e.lstGroups->item(i)->checkState() == Qt::Checked ? "+" : "");
            return out;
        };
        // tick ticks every item carrying that text.
        auto tick = [&](const QString& group) {
            for (int i = 0; i < e.lstGroups->count(); ++i)
                if (e.lstGroups->item(i)->text() == group)
                    e.lstGroups->item(i)->setCheckState(Qt::Checked);
        };
        // edit opens the editor on the only prize, row 0, and runs act inside the modal loop.
        auto edit = [&](const std::function<void()>& act) {
            return w.WhileEditorOpen(
                [&] {
                    w.FocusRow(0);
                    list.btnEdit->click();
                },
                act);
        };
        QVERIFY(edit([&] {
            QVERIFY(e.rbAllPeople->isChecked());
            QVERIFY(!e.lstGroups->isEnabled());
            // The three departments are offered once each and unticked, in ascending code-point
            // order of their names; the list stays disabled while 全部人员 is chosen.
            QCOMPARE(items(), (QStringList{"研发部", "财务部", "销售部"}));
            e.rbGroups->setChecked(true);
            QVERIFY(e.lstGroups->isEnabled());
            e.btnSave->click();
            // 指定部门 with nothing ticked is refused: the message appears and the dialog stays open.
            QCOMPARE(e.lblMsg->text(), QStringLiteral("请至少勾选一个部门，或选择“全部人员”！"));
            QVERIFY(e.isVisible());
            tick(QStringLiteral("销售部"));
            tick(QStringLiteral("研发部"));
            e.btnSave->click();
        }));
        // The stored groups come back in the same order, and the list joins them with 、.
        QCOMPARE(PrizeGroups(id.toLongLong()), (QStringList{"研发部", "销售部"}));
        QCOMPARE(ListColumn(list, rangeColumn), QStringList{"研发部、销售部"});
        // A group nobody holds any more stays on offer, ticked, while the
        // prize keeps it.
        ExecOrFail(QStringLiteral("update tb_Person set Dept = '市场部' where Dept = '研发部'"));
        QVERIFY(edit([&] {
            QVERIFY(e.rbGroups->isChecked());
            // The new department 市场部 is offered. 研发部 is kept and ticked because the prize holds
            // it, although nobody is in it now.
            QCOMPARE(items(), (QStringList{"市场部", "研发部+", "财务部", "销售部+"}));
            e.rbAllPeople->setChecked(true);
            e.btnSave->click();
        }));
        // Going back to 全部人员 empties the stored groups, and the list shows 全部人员 again.
        QCOMPARE(PrizeGroups(id.toLongLong()), QStringList());
        QCOMPARE(ListColumn(list, rangeColumn), QStringList{"全部人员"});
        // A new prize starts open to everyone, whatever the last one had.
        StorePrizeGroups(id.toLongLong(), {QStringLiteral("销售部")});
        QVERIFY(w.WhileEditorOpen([&] { list.btnAdd->click(); },
                                  [&] {
                                      QVERIFY(e.rbAllPeople->isChecked());
                                      // The new prize starts with 全部人员 and nothing ticked. 研发部 is
                                      // no longer offered, since no person and no prize holds it
                                      // any more.
                                      QCOMPARE(items(), (QStringList{"市场部", "财务部", "销售部"}));
                                      e.edtTitle->setText(QStringLiteral("二等奖"));
                                      e.rbGroups->setChecked(true);
                                      tick(QStringLiteral("财务部"));
                                      e.btnSave->click();
                                  }));
        // RangeText of a single group is just its name.
        QCOMPARE(RangeText(PrizeGroups(QueryColumn(QStringLiteral("select id from tb_Prize where Title = '二等奖'"))
                                           .value(0)
                                           .toLongLong())),
                 QStringLiteral("财务部"));
        QVERIFY(w.Sinks.Errors.isEmpty());
    }

    void refusedSaves_data()
    {
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("all");
        QTest::addColumn<QString>("per");
        QTest::addColumn<QString>("message"); // in lblMsg
        QTest::addColumn<int>("errors"); // in the error box

        // A rule that fails writes lblMsg and puts nothing in the error box.
        QTest::newRow("0 / 0") << "奖" << "0" << "0" << "每次抽取名额不能为0！" << 0;
        QTest::newRow("5 / 0") << "奖" << "5" << "0" << "每次抽取名额不能为0！" << 0;
        QTest::newRow("0 / 1") << "奖" << "0" << "1" << "中奖名额不能小于每次抽取名额！" << 0;
        QTest::newRow("3 / 5") << "奖" << "3" << "5" << "中奖名额不能小于每次抽取名额！" << 0;
        // A count that fails conversion goes to the error box, once, and leaves lblMsg empty.
        QTest::newRow("empty total") << "奖" << "" << "1" << "" << 1;
        QTest::newRow("empty per round") << "奖" << "5" << "" << "" << 1;
        // 99999999999 does not fit in 32 bits.
        QTest::newRow("too large") << "奖" << "99999999999" << "1" << "" << 1;
        QTest::newRow("no title") << "" << "5" << "1" << "奖项名称不能为空！" << 0;
        // A title of only spaces and tabs counts as empty.
        QTest::newRow("blank title") << " \t " << "5" << "1" << "奖项名称不能为空！" << 0;
    }
    void refusedSaves()
    {
        QFETCH(QString, title);
        QFETCH(QString, all);
        QFETCH(QString, per);
        QFETCH(QString, message);
        QFETCH(int, errors);
        TPrizeWindows w([] { AddPrize(QStringLiteral("已有"), 1, 1, 1); });
        TfrmPrizeEdit& e = *w.Editor;
        QVERIFY(ShowActive(e));
        // Each row is tried as an add and as an edit of the existing prize.
        for (const QString& mode : {QStringLiteral("增加"), QStringLiteral("修改")}) {
            // InitData loads the stored prize first, so an edit has a real id to update.
            const TGridData row = Row(QueryColumn(QStringLiteral("select id from tb_Prize")).value(0), "已有", "1",
                                      "1", "", "");
            e.InitData(&row);
            e.btnSave->setText(mode);
            e.edtTitle->setText(title);
            e.edtAllNum->setText(all);
            e.edtPerNum->setText(per);
            // lblMsg is cleared and the sinks reset after the fields are set, because setting an
            // empty count already reports once; only what the click produces is compared.
            e.lblMsg->clear();
            w.Sinks.Reset();
            e.btnSave->click();

            // Nothing stored, the dialog stays open with what was entered.
            QCOMPARE(StoredPrizes(), QStringList{"已有|1|1|||1"});
            // The refused save keeps the dialog open with what was entered.
            QVERIFY(e.isVisible());
            QCOMPARE(e.edtTitle->text(), title);
            QCOMPARE(e.lblMsg->text(), message);
            QCOMPARE(w.Sinks.Errors.size(), errors);
            QVERIFY(w.Sinks.Messages.isEmpty());
        }
    }

    void failedSavesKeepTheDialogOpen_data()
    {
        QTest::addColumn<QString>("mode");
        QTest::addColumn<QString>("blocker");
        QTest::addColumn<QString>("message");
        QTest::addColumn<int>("messages"); // plain message boxes from the database layer

        // A trigger makes every insert abort. The database layer shows one plain message box, and
        // the editor adds its own 保存失败！ in lblMsg.
        QTest::newRow("add refused by the database")
            << "增加" << "create trigger block before insert on tb_Prize begin select raise(abort, 'blocked'); end"
            << "保存失败！" << 1;
        // The same check for an update, with the trigger on update.
        QTest::newRow("edit refused by the database")
            << "修改" << "create trigger block before update on tb_Prize begin select raise(abort, 'blocked'); end"
            << "保存失败！" << 1;
        // With every prize deleted, the edit has no row to update. That gives the longer message
        // in lblMsg and no message box.
        QTest::newRow("edit of a prize deleted meanwhile") << "修改" << "delete from tb_Prize"
                                                           << "保存失败！该奖项已被删除。" << 0;
    }
    void failedSavesKeepTheDialogOpen()
    {
        QFETCH(QString, mode);
        QFETCH(QString, blocker);
        QFETCH(QString, message);
        QFETCH(int, messages);
        QString id;
        TPrizeWindows w([&] { id = AddPrize(QStringLiteral("已有"), 1, 1, 1); });
        TfrmPrizeEdit& e = *w.Editor;
        const TGridData row = Row(id, "已有", "1", "1", "", "");
        e.InitData(&row);
        QVERIFY(ShowActive(e));
        e.btnSave->setText(mode);
        e.edtTitle->setText(QStringLiteral("新名称"));
        e.edtAllNum->setText(QStringLiteral("6"));
        // The blocker runs after the fields are filled and before the click, so only the save
        // meets it.
        ExecOrFail(blocker);
        // before is read after the blocker; for the delete row it is an empty list.
        const QStringList before = StoredPrizes();
        e.btnSave->click();

        QVERIFY(e.isVisible());
        QCOMPARE(e.lblMsg->text(), message);
        QCOMPARE(e.edtTitle->text(), QStringLiteral("新名称"));
        // The table is what it was just before the click.
        QCOMPARE(StoredPrizes(), before);
        QCOMPARE(w.Sinks.Messages.size(), messages);
        QVERIFY(w.Sinks.Errors.isEmpty());
    }

    void aMessageOfTheLastOpeningIsGoneAtTheNext_data()
    {
        QTest::addColumn<QString>("title");
        QTest::addColumn<bool>("blocked");
        QTest::addColumn<QString>("message");
        QTest::newRow("no title") << "" << false << "奖项名称不能为空！";
        QTest::newRow("refused by the database") << "新奖" << true << "保存失败！";
    }
    void aMessageOfTheLastOpeningIsGoneAtTheNext()
    {
        QFETCH(QString, title);
        QFETCH(bool, blocked);
        QFETCH(QString, message);
        TPrizeWindows w;
        TfrmPrizeEdit& e = *w.Editor;
        // Only the database row needs the trigger; the no-title row is refused before anything is
        // stored.
        if (blocked)
            ExecOrFail(QStringLiteral("create trigger block before insert on tb_Prize begin select raise(abort, 'x'); end"));
        QVERIFY(ShowActive(e));
        // The counts stay as they open ("1" and "1"): nothing else clears the label.
        e.btnSave->setText(QStringLiteral("增加"));
        e.edtTitle->setText(title);
        e.btnSave->click();
        // Either failure leaves its message in lblMsg.
        QCOMPARE(e.lblMsg->text(), message);
        // Esc closes the dialog, and closing clears lblMsg.
        QTest::keyClick(e.edtTitle, Qt::Key_Escape);
        QVERIFY(!e.isVisible());
        QVERIFY(e.lblMsg->text().isEmpty());
        QVERIFY(ShowActive(e));
        // The message is still empty when the editor is shown again.
        QVERIFY(e.lblMsg->text().isEmpty());
    }

    void aDatabaseThatCannotBeOpenedIsReported()
    {
        TPrizeWindows w;
        TfrmPrizeEdit& e = *w.Editor;
        QVERIFY(ShowActive(e));
        e.edtTitle->setText(QStringLiteral("奖"));
        // The database file is overwritten with 4096 bytes of x after the windows are made, so the
        // save is the first step to meet a file that is no database.
        WriteBytes(GetExePath(kDbFile), QByteArray(4096, 'x'));
        e.btnSave->click();
        QVERIFY(e.isVisible());
        QCOMPARE(e.lblMsg->text(), QStringLiteral("保存失败！"));
        // Exactly one report is expected, in whichever sink the failure lands.
        QCOMPARE(w.Sinks.Messages.size() + w.Sinks.Errors.size(), 1);
    }
};

// QTEST_MAIN supplies main. It creates the application object the widgets need and runs every
// private slot, each _data row on its own.
QTEST_MAIN(TestPrizeEditor)
#include "tst_prize_editor.moc"
