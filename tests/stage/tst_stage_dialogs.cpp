// Every box and window opened over the stage is on top of it and has the
// keys, in full screen and in a window, as a window manager stacks them: the
// test runs on a display of its own under openbox (run_under_window_manager.sh),
// asks the window manager what is on top and which window is active, and
// presses keys the way a keyboard does (XTest), so a key goes wherever the
// window manager has put the focus.

#include "StageTestKit.h"
#include "uDbHelper.h"
#include "uStartUp.h"
#include "uUiHelper.h"
#include "ufrmMain.h"
#include "ufrmName.h"
#include "ufrmPrize.h"
#include "ufrmPrizeEdit.h"
#include "ufrmSetting.h"

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>
#include <QTimer>
#include <QWindow>
#include <functional>

namespace {

QString Run(const QString& program, const QStringList& args)
{
    QProcess p;
    p.start(program, args);
    if (!p.waitForFinished(10000))
        return QString();
    return QString::fromLocal8Bit(p.readAllStandardOutput());
}

// The window manager's view: the managed windows from bottom to top, and
// the active one.
QList<WId> Stacking()
{
    QList<WId> ids;
    static const QRegularExpression hex(QStringLiteral("0x[0-9a-fA-F]+"));
    auto it = hex.globalMatch(Run(QStringLiteral("xprop"), {QStringLiteral("-root"),
                                                           QStringLiteral("_NET_CLIENT_LIST_STACKING")}));
    while (it.hasNext())
        ids << WId(it.next().captured(0).toULongLong(nullptr, 16));
    return ids;
}

WId ActiveWindow()
{
    static const QRegularExpression hex(QStringLiteral("0x[0-9a-fA-F]+"));
    const QRegularExpressionMatch m =
        hex.match(Run(QStringLiteral("xprop"), {QStringLiteral("-root"), QStringLiteral("_NET_ACTIVE_WINDOW")}));
    return m.hasMatch() ? WId(m.captured(0).toULongLong(nullptr, 16)) : 0;
}

// A key pressed on the keyboard: it goes to the window that has the focus.
void PressKey(const QString& key)
{
    Run(QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("--clearmodifiers"), key});
}

// The X window of a widget now (the platform may have made it anew since the
// widget was created, when its window flags changed).
WId XWindow(QWidget* w) { return w->windowHandle() ? w->windowHandle()->winId() : 0; }

// Waits, while the event loop runs, until Dialog is shown, above Stage in
// the window manager's stacking and the active window. Empty when it is;
// otherwise what was wrong.
QString WaitOnTopAndActive(QWidget* Dialog, QWidget* Stage)
{
    QElapsedTimer clock;
    clock.start();
    QString wrong;
    while (clock.elapsed() < 5000) {
        QTest::qWait(50);
        if (!Dialog->isVisible()) {
            wrong = QStringLiteral("not shown");
            continue;
        }
        const QList<WId> order = Stacking();
        const qsizetype dialogAt = order.indexOf(XWindow(Dialog));
        const qsizetype stageAt = order.indexOf(XWindow(Stage));
        if (dialogAt < 0 || stageAt < 0) {
            wrong = QStringLiteral("not managed by the window manager yet");
            continue;
        }
        if (dialogAt < stageAt) {
            wrong = QStringLiteral("stacked below the stage");
            continue;
        }
        if (ActiveWindow() != XWindow(Dialog) || !Dialog->isActiveWindow()) {
            wrong = QStringLiteral("not the active window");
            continue;
        }
        return QString();
    }
    return wrong;
}

// Runs Check as soon as a modal widget Find recognises is open.
void WhenModalOpens(const std::function<QWidget*()>& Find, const std::function<void(QWidget*)>& Check)
{
    auto* poll = new QTimer(qApp);
    auto* clock = new QElapsedTimer;
    clock->start();
    poll->setInterval(20);
    QObject::connect(poll, &QTimer::timeout, poll, [poll, clock, Find, Check] {
        QWidget* w = Find();
        if (!w || !w->isVisible()) {
            if (clock->elapsed() > 10000) {
                poll->stop();
                poll->deleteLater();
                delete clock;
            }
            return;
        }
        poll->stop();
        poll->deleteLater();
        delete clock;
        Check(w);
    });
    poll->start();
}

QWidget* OpenBox(const QString& caption)
{
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (!box) {
        // Not active (the fault this test looks for): find it anyway.
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* b = qobject_cast<QMessageBox*>(w); b && b->isVisible())
                box = b;
    }
    return box && box->windowTitle() == caption ? box : nullptr;
}

} // namespace

class TestStageDialogs : public QObject {
    Q_OBJECT

    TTempProgramFolder* FFolder = nullptr;
    TFrmMain* FMain = nullptr;
    TProgramWindows FWindows;

    // The two ways the stage is shown: each case runs with both.
    static void FullScreenAndWindow()
    {
        QTest::addColumn<bool>("fullScreen");
        QTest::newRow("full screen") << true;
        QTest::newRow("in a window") << false;
    }

    void ShowStage(bool fullScreen)
    {
        FWindows = CreateProgramWindows();
        FMain = FWindows.Stage;
        FMain->SetCuePlayer(std::make_unique<TFakeCuePlayer>());
        FMain->show();
        QVERIFY(QTest::qWaitForWindowExposed(FMain));
        if (!fullScreen)
            FMain->ToggleFullScreen();
        QTRY_VERIFY(FMain->isVisible());
        // The window manager gives the stage the keys (the toolkit need not
        // hear of it after the stage's window was made anew for the switch).
        QTRY_COMPARE(ActiveWindow(), XWindow(FMain));
        QCOMPARE(FMain->isFullScreen(), fullScreen);
        QTest::qWait(200);
    }

private Q_SLOTS:
    void init()
    {
        FFolder = new TTempProgramFolder;
        // The real boxes: what is tested is where the system puts them.
        InstallWidgetMessageBoxes();
        AddPrize(QStringLiteral("一等奖"), 1, 1, 1);
        AddNames({QStringLiteral("张三"), QStringLiteral("李四")});
    }
    void cleanup()
    {
        if (FMain)
            DestroyWindows(FMain);
        FMain = nullptr;
        FWindows = TProgramWindows();
        delete FFolder;
        FFolder = nullptr;
    }

    void boxesOverTheStage_data() { FullScreenAndWindow(); }
    // "重新开始抽奖": the question, then "完成". Each is on top with the keys,
    // so the first Space answers it rather than vanishing behind the stage.
    void boxesOverTheStage()
    {
        QFETCH(bool, fullScreen);
        ShowStage(fullScreen);
        QStringList problems;
        bool doneSeen = false;
        WhenModalOpens([] { return OpenBox(QStringLiteral("确认")); },
                       [&](QWidget* question) {
                           const QString wrong = WaitOnTopAndActive(question, FMain);
                           if (!wrong.isEmpty())
                               problems << QStringLiteral("确认: ") + wrong;
                           WhenModalOpens([] { return OpenBox(QStringLiteral("完成")); },
                                          [&](QWidget* done) {
                                              doneSeen = true;
                                              const QString w = WaitOnTopAndActive(done, FMain);
                                              if (!w.isEmpty())
                                                  problems << QStringLiteral("完成: ") + w;
                                              // Space on the keyboard answers the box.
                                              PressKey(QStringLiteral("space"));
                                              QTest::qWait(300);
                                              if (done->isVisible()) {
                                                  problems << QStringLiteral("完成: Space did not reach it");
                                                  qobject_cast<QMessageBox*>(done)->accept();
                                              }
                                          });
                           qobject_cast<QMessageBox*>(question)->button(QMessageBox::Yes)->click();
                       });
        FMain->NPrizeAgain->trigger();
        QVERIFY(doneSeen);
        QVERIFY2(problems.isEmpty(), qPrintable(problems.join(u'\n')));
        // The Space went to the box, not to the stage: the round waits.
        QCOMPARE(FMain->CurStatus(), TStatus::GamePause);
        QCOMPARE(FMain->isFullScreen(), fullScreen);
    }

    void menuWindowsOverTheStage_data()
    {
        QTest::addColumn<bool>("fullScreen");
        QTest::addColumn<QString>("command");
        for (const bool full : {true, false})
            for (const char16_t* command : {u"第二步：设置名单 ", u"系统设置", u"导出抽奖记录"})
                QTest::addRow("%s, %s", full ? "full screen" : "in a window",
                              QString::fromUtf16(command).trimmed().toUtf8().constData())
                    << full << QString::fromUtf16(command);
    }
    // The windows of the stage's menu, and the save dialog of an export,
    // open on top with the keys; Esc closes them and the stage keeps its
    // full screen or window.
    void menuWindowsOverTheStage()
    {
        QFETCH(bool, fullScreen);
        QFETCH(QString, command);
        ShowStage(fullScreen);
        QAction* action = nullptr;
        for (QAction* a : {FMain->NName, FMain->NSetting, FMain->NExportLog})
            if (a->text() == command)
                action = a;
        QVERIFY(action);
        QString wrong = QStringLiteral("never opened");
        auto check = [&](QWidget* open) {
            wrong = WaitOnTopAndActive(open, FMain);
            PressKey(QStringLiteral("Escape"));
            QTest::qWait(300);
            if (open->isVisible()) {
                wrong += QStringLiteral(" Esc did not close it");
                open->close();
            }
        };
        if (action == FMain->NExportLog) {
            // The save dialog is modal: it is looked at from inside its loop.
            WhenModalOpens([] { return QApplication::activeModalWidget(); }, check);
            action->trigger();
        } else {
            action->trigger();
            check(action == FMain->NName ? static_cast<QWidget*>(FWindows.Names) : FWindows.Setting);
        }
        QVERIFY2(wrong.isEmpty(), qPrintable(command + QStringLiteral(": ") + wrong));
        QTest::qWait(300);
        QCOMPARE(FMain->isFullScreen(), fullScreen);
    }

    void theEditorAndThenThePrizeListHaveTheKeys_data() { FullScreenAndWindow(); }
    // The prize list opened from the stage's menu is on top with the keys;
    // so is its editor; Esc closes the editor, and the next Esc closes the
    // prize list, not the stage's full screen.
    void theEditorAndThenThePrizeListHaveTheKeys()
    {
        QFETCH(bool, fullScreen);
        ShowStage(fullScreen);
        TFrmPrize* prizes = FWindows.Prizes;
        TfrmPrizeEdit* editor = FWindows.PrizeEditor;
        QVERIFY(prizes && editor);
        FMain->NPrize->trigger();
        QString wrong = WaitOnTopAndActive(prizes, FMain);
        QVERIFY2(wrong.isEmpty(), qPrintable(QStringLiteral("设置奖项: ") + wrong));

        QString editorWrong = QStringLiteral("never opened");
        WhenModalOpens([editor] { return editor->isVisible() ? editor : nullptr; },
                       [&](QWidget* open) {
                           editorWrong = WaitOnTopAndActive(open, FMain);
                           PressKey(QStringLiteral("Escape"));
                           QTest::qWait(300);
                           if (open->isVisible()) {
                               editorWrong += QStringLiteral(" Esc did not close it");
                               open->close();
                           }
                       });
        prizes->btnAdd->click();
        QVERIFY2(editorWrong.isEmpty(), qPrintable(QStringLiteral("编辑奖项: ") + editorWrong));

        wrong = WaitOnTopAndActive(prizes, FMain);
        QVERIFY2(wrong.isEmpty(), qPrintable(QStringLiteral("设置奖项 after the editor: ") + wrong));
        PressKey(QStringLiteral("Escape"));
        QTRY_VERIFY(!prizes->isVisible());
        QTest::qWait(300);
        QCOMPARE(FMain->isFullScreen(), fullScreen);
    }
};

QTEST_MAIN(TestStageDialogs)
#include "tst_stage_dialogs.moc"
