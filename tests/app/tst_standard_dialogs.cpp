// The real message boxes and the toolkit's standard dialogs, as start-up
// prepares them: the program's captions in full, the icons, the button a
// question starts on, and the toolkit's own buttons and dialogs in Chinese.

#include "TestSupport.h"
#include "uStartUp.h"
#include "uUiHelper.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QInputDialog>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QTimer>

namespace {

// What one message box showed, copied out while it was still open so the test can compare it after
// the box has closed.
struct TSeenBox {
    QString Caption;
    QString Text;
    QMessageBox::Icon Icon = QMessageBox::NoIcon;
    QStringList Buttons;
    QString DefaultButton;
};

// Reads caption, text, icon and buttons from an open box; the button texts are sorted so the order
// the toolkit lays them out in does not matter.
TSeenBox Look(QMessageBox* box)
{
    TSeenBox seen;
    seen.Caption = box->windowTitle();
    seen.Text = box->text();
    seen.Icon = box->icon();
    for (QAbstractButton* b : box->buttons())
        seen.Buttons << b->text();
    // Sorting by code unit puts "否(&N)" (U+5426) before "是(&Y)" (U+662F), which is why the yes/no
    // list in boxes_data is written No first.
    seen.Buttons.sort();
    // A box with no default button gives an empty string here.
    seen.DefaultButton = box->defaultButton() ? box->defaultButton()->text() : QString();
    return seen;
}

// Every text of the dialog's labels and buttons.
QStringList TextsOf(QWidget* dialog)
{
    // Label texts first, then button texts, skipping empty ones; findChildren searches nested
    // widgets too, and callers test only with contains, so order is irrelevant.
    QStringList texts;
    for (QLabel* l : dialog->findChildren<QLabel*>())
        if (!l->text().isEmpty())
            texts << l->text();
    for (QAbstractButton* b : dialog->findChildren<QAbstractButton*>())
        if (!b->text().isEmpty())
            texts << b->text();
    return texts;
}

// Runs Body once the next top-level dialog of type T is open, then rejects it.
template <class T>
void WithNextDialog(const std::function<void(T*)>& Body)
{
    // The timer belongs to the application, not the caller, because the dialog opens only later,
    // inside the modal loop of the call under test; polling every 10 ms finds it there.
    auto* poll = new QTimer(qApp);
    poll->setInterval(10);
    QObject::connect(poll, &QTimer::timeout, poll, [poll, Body] {
        auto* dialog = qobject_cast<T*>(QApplication::activeModalWidget());
        // Ticks before a visible modal dialog of type T exists do nothing and leave the timer
        // running.
        if (!dialog || !dialog->isVisible())
            return;
        // Stopped and deleted on the first match, so Body runs for one dialog only, and before
        // reject so it reads the dialog while it is still open.
        poll->stop();
        poll->deleteLater();
        Body(dialog);
        dialog->reject();
    });
    poll->start();
}

} // namespace

class TestStandardDialogs : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        PrepareApplication();
        // Every Chinese check below depends on these translations; the whole case stops here if
        // they fail to load.
        QVERIFY(LoadToolkitTranslations());
    }

    void boxes_data()
    {
        QTest::addColumn<int>("kind"); // 0 done, 1 error, 2 plain, 3 question (No first), 4 question (Yes first)
        QTest::addColumn<QString>("caption");
        QTest::addColumn<int>("icon");
        QTest::addColumn<QStringList>("buttons");
        QTest::addColumn<QString>("defaultButton");
        const QStringList ok = {QStringLiteral("确定")};
        const QStringList yesNo = {QStringLiteral("否(&N)"), QStringLiteral("是(&Y)")};
        QTest::newRow("done") << 0 << "完成" << int(QMessageBox::Information) << ok << "确定";
        QTest::newRow("error") << 1 << "错误" << int(QMessageBox::Critical) << ok << "确定";
        QTest::newRow("plain: the program's title, no icon") << 2 << "晨川抽奖软件" << int(QMessageBox::NoIcon) << ok
                                                             << "确定";
        QTest::newRow("question that destroys") << 3 << "确认" << int(QMessageBox::Question) << yesNo << "否(&N)";
        QTest::newRow("question that leads on") << 4 << "确认" << int(QMessageBox::Question) << yesNo << "是(&Y)";
    }
    void boxes()
    {
        QFETCH(int, kind);
        QFETCH(QString, caption);
        QFETCH(int, icon);
        QFETCH(QStringList, buttons);
        QFETCH(QString, defaultButton);
        const QString text = QStringLiteral("文本 %1").arg(kind);
        TSeenBox seen;
        // The answer is set up before the box opens because the box blocks; questions (kinds 3 and
        // 4) are answered No, so AskConfirm must return false, and the others are answered Ok.
        AnswerNextBox([&](QMessageBox* box) { seen = Look(box); }, kind >= 3 ? QMessageBox::No : QMessageBox::Ok);
        switch (kind) {
        case 0:
            ShowDone(text);
            break;
        case 1:
            ShowError(text);
            break;
        case 2:
            ShowMessage(text);
            break;
        default:
            // Kinds 3 and 4 both land here; only kind 4 starts on Yes.
            QCOMPARE(AskConfirm(text, kind == 4 ? TDefaultButton::Yes : TDefaultButton::No), false);
        }
        QCOMPARE(seen.Caption, caption);
        QCOMPARE(seen.Text, text);
        QCOMPARE(int(seen.Icon), icon);
        QCOMPARE(seen.Buttons, buttons);
        QCOMPARE(seen.DefaultButton, defaultButton);
    }

    void theKeysPressTheDefaultButton_data()
    {
        QTest::addColumn<bool>("yesFirst");
        QTest::addColumn<int>("key");
        QTest::addColumn<bool>("answer");
        QTest::newRow("Enter on a question that leads on") << true << int(Qt::Key_Return) << true;
        QTest::newRow("Space on a question that leads on") << true << int(Qt::Key_Space) << true;
        QTest::newRow("Enter on a question that destroys") << false << int(Qt::Key_Return) << false;
        QTest::newRow("Space on a question that destroys") << false << int(Qt::Key_Space) << false;
    }
    void theKeysPressTheDefaultButton()
    {
        QFETCH(bool, yesFirst);
        QFETCH(int, key);
        QFETCH(bool, answer);
        // No look and no button: the key alone answers, so the result is whatever the default
        // button says; for example Return with Yes first gives true.
        AnswerNextBox(nullptr, QMessageBox::NoButton, key);
        QCOMPARE(AskConfirm(QStringLiteral("继续？"), yesFirst ? TDefaultButton::Yes : TDefaultButton::No), answer);
    }

    void theInputDialogSpeaksChinese()
    {
        QStringList texts;
        WithNextDialog<QInputDialog>([&](QInputDialog* d) { texts = TextsOf(d); });
        QString value = QStringLiteral("张三");
        // The helper rejects the dialog, so the query must report that it was cancelled.
        QVERIFY(!DialogSink().InputQuery(QStringLiteral("修改"), QStringLiteral("抽奖显示内容："), value));
        QVERIFY2(texts.contains(QStringLiteral("确定")), qPrintable(texts.join(u'|')));
        QVERIFY2(texts.contains(QStringLiteral("取消")), qPrintable(texts.join(u'|')));
        // English button texts would mean the toolkit translation was not applied to this dialog.
        QVERIFY(!texts.contains(QStringLiteral("OK")));
        QVERIFY(!texts.contains(QStringLiteral("Cancel")));
    }

    void theSaveDialogSpeaksChinese()
    {
        QStringList texts;
        QString caption;
        WithNextDialog<QFileDialog>([&](QFileDialog* d) {
            texts = TextsOf(d);
            caption = d->windowTitle();
        });
        // A rejected save dialog yields an empty file name.
        QCOMPARE(DialogSink().GetSaveFileName(QStringLiteral("txt文件(*.txt)"), QStringLiteral("txt"),
                                              QStringLiteral("全部名单")),
                 QString());
        QCOMPARE(caption, QStringLiteral("另存为"));
        // Each of the dialog's own captions must appear among its labels or buttons; the full list
        // is printed on failure.
        for (const QString& chinese : {QStringLiteral("查找范围："), QStringLiteral("文件名称(&N)："),
                                       QStringLiteral("文件类型："), QStringLiteral("保存(&S)"), QStringLiteral("取消")})
            QVERIFY2(texts.contains(chinese), qPrintable(texts.join(u'|')));
    }
};

QTEST_MAIN(TestStandardDialogs)
#include "tst_standard_dialogs.moc"
