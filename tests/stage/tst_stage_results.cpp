// The results on the stage, the way back, the restart, the export through
// the name list, the sound cues and the desktop shortcut.

#include "StageTestKit.h"
#include "uAppWindows.h"
#include "uDataFolder.h"
#include "uGbk.h"
#include "uStageCues.h"
#include "uStagePlatform.h"
#include "uStartUp.h"
#include "ufrmMain.h"
#include "ufrmName.h"
#include "uBusyIndicator.h"

#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QProgressDialog>
#include <QDir>
#include <QFile>
#include <QMap>
#include <QMediaPlayer>
#include <QMouseEvent>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QUrl>

namespace {

// The exact question the stage asks once every place is drawn; several tests compare the recorded
// questions to this text, so it must match the stage's wording character for character.
const QString kAskAll = QStringLiteral("已经抽奖完毕，是否显示所有抽奖结果？");
// The status line the stage shows while no prize exists; it is expected both before and after a
// Space press, since Space must not replace it.
const QString kNoPrize = QStringLiteral("还没有设置奖项，请在右键菜单“第一步：设置奖项”中添加");

// Replaces the whole config file, with Truncate, so no key from an earlier write survives. A
// failed QVERIFY here returns only from this helper, but the test is still marked failed.
void WriteConfig(const QByteArray& text)
{
    QFile f(GetExePath(kConfigFile));
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(text);
}

} // namespace

// Each test slot gets fresh sinks and a fresh temporary program folder from init. Cleanup deletes
// the window before the folder and the sinks, so the window is destroyed while everything it was
// built on still exists.
class TestStageResults : public QObject {
    Q_OBJECT

    TTestSinks* FSinks = nullptr;
    // Owned here: created in init and deleted in cleanup.
    TTempProgramFolder* FFolder = nullptr;
    // Null until MakeWindow runs. Tests that simulate a restart delete it and set it back to
    // nullptr, so the delete in cleanup stays harmless.
    TFrmMain* FMain = nullptr;
    // Non-owning pointer into the fake player that MakeWindow hands to the stage; its log records
    // every play and stop the stage asks for.
    TFakeCuePlayer* FCues = nullptr;
    // Prize ids returned by AddPrize in ExampleDraw; WinnersOf takes them to read the recorded
    // winners back.
    QString FFirst, FSecond;

    // Gives the stage a fake cue player, takes it out of full screen and fixes its size at 1101 ×
    // 699. The centring and area checks therefore run against known geometry rather than the
    // screen's.
    void MakeWindow()
    {
        FMain = new TFrmMain;
        auto cues = std::make_unique<TFakeCuePlayer>();
        // The pointer is taken before the move, because after the move only the stage holds the
        // player.
        FCues = cues.get();
        FMain->SetCuePlayer(std::move(cues));
        FMain->ToggleFullScreen();
        FMain->setWindowState(Qt::WindowNoState);
        FMain->resize(1101, 699);
        FMain->show();
        // A window that never shows fails the test here, before any key or geometry check could
        // run on it.
        QVERIFY(QTest::qWaitForWindowExposed(FMain));
    }
    // The example draw: 一等奖 (1 place, 笔记本电脑) and 二等奖 (2 places).
    void ExampleDraw()
    {
        // Three names for three places in all, so a full draw leaves every name a winner: one
        // under FFirst and two under FSecond.
        FFirst = AddPrize(QStringLiteral("一等奖"), 1, 1, 1, QStringLiteral("笔记本电脑"));
        FSecond = AddPrize(QStringLiteral("二等奖"), 2, 2, 2);
        AddNames({QStringLiteral("张三"), QStringLiteral("李四"), QStringLiteral("王五")});
    }
    // Runs the whole draw with Space and answers the closing question.
    void RunDraw(bool showResults)
    {
        // The closing question is the only one a draw asks.
        FSinks->Answers << showResults;
        // The first Space leaves the opening state. Each round while the engine is paused then
        // takes Space to start, one preview tick, and Space to stop. After the last stop, the
        // closing question consumes the queued answer and the status leaves GamePause, which ends
        // the loop.
        TDrawEngine& engine = FMain->Engine();
        engine.KeySpace();
        while (engine.CurStatus() == TStatus::GamePause) {
            engine.KeySpace();
            engine.PreviewTick();
            engine.KeySpace();
        }
    }

private Q_SLOTS:
    // The folder is made before the config is written, because WriteConfig goes through
    // GetExePath.
    void init()
    {
        FSinks = new TTestSinks;
        FFolder = new TTempProgramFolder;
        // The scrolling results text; the grid per prize has tests of its own.
        WriteConfig(QByteArray("[Main]\nScrollResults=1\n"));
    }
    // The global window registry is reset to a default TAppWindows, so no pointer from this test
    // reaches the next one.
    void cleanup()
    {
        delete FMain;
        FMain = nullptr;
        delete FFolder;
        delete FSinks;
        AppWindows() = TAppWindows();
    }

    void resultsOfAFullDraw()
    {
        // Fixture order matters: the prizes and names are in the database before the window loads
        // them.
        ExampleDraw();
        MakeWindow();
        RunDraw(true);
        // Exactly one question was asked, the closing one, and the queued yes answer led to the
        // results.
        QCOMPARE(FSinks->Questions, QStringList{kAskAll});
        QCOMPARE(FMain->CurStatus(), TStatus::ShowLucky);
        // The database holds exactly the winners the stage showed.
        QCOMPARE(WinnersOf(FFirst).size(), 1);
        QCOMPARE(WinnersOf(FSecond).size(), 2);

        // The expected text is eight fixed lines: the title, the heading, a rule of 26 U+00A8
        // characters, the first prize with its place count, its item, its one winner, a blank
        // line, and the second prize's heading.
        QStringList lines = FMain->lblLucky->text().split(u'\n');
        const QStringList expected{QStringLiteral("晨川抽奖软件"),
                                   QStringLiteral("抽奖结果"),
                                   QString(26, QChar(0x00A8)),
                                   QStringLiteral("一等奖（1名）"),
                                   QStringLiteral("（奖品：笔记本电脑）"),
                                   WinnersOf(FFirst).first(),
                                   QString(),
                                   QStringLiteral("二等奖（2名）")};
        QCOMPARE(lines.mid(0, 8), expected);
        // The second prize's two winners are compared after sorting, so the order in which the
        // stage lists them does not matter.
        QCOMPARE(Sorted(lines.mid(8, 2)), WinnersOf(FSecond));
        // 8 fixed lines, plus 2 winners, plus the empty piece after the final line break, make 11.
        QCOMPARE(lines.size(), 11); // the text ends with a line break
        QVERIFY(lines.last().isEmpty());

        QVERIFY(!FMain->lblMainTitle->isVisible());
        QVERIFY(!FMain->lblSubTitle->isVisible());
        QVERIFY(!FMain->lblCurrentPrize->isVisible());
        QVERIFY(FMain->tmrLucky->isActive());
        QVERIFY(FMain->NReturnBack->isEnabled());
        // The label is centred with integer division: a 1101-wide window and a 501-wide label give
        // x = 300.
        QCOMPARE(FMain->lblLucky->x(), (FMain->width() - FMain->lblLucky->width()) / 2);
        QCOMPARE(FCues->Log.last(), QStringLiteral("play:展示中奖名单.mp3"));
    }

    void resultsTextUsesTheTitleOnShow()
    {
        // The configured main title replaces the default first line of the results text.
        // ScrollResults is repeated because this write replaces the config from init.
        WriteConfig("[Main]\nMainTitle=2026 年会\nScrollResults=1\n");
        ExampleDraw();
        MakeWindow();
        RunDraw(true);
        QVERIFY(FMain->lblLucky->text().startsWith(QStringLiteral("2026 年会\n抽奖结果\n") + QString(26, QChar(0x00A8))
                                                   + QStringLiteral("\n一等奖（1名）\n")));
    }

    // A new data folder: nothing to draw. The stage tells the operator to
    // set the prizes, and Space offers no empty results.
    void aNewFolderAsksForPrizes()
    {
        // Names only, with no prize, exactly as a new data folder has.
        AddNames({QStringLiteral("张三")});
        MakeWindow();
        // QTRY because the status line may be set only once the event loop has run after showing.
        QTRY_COMPARE(FMain->lblCurrentPrize->text(), kNoPrize);
        QVERIFY(!FMain->lblLucky->isVisible() || FMain->lblLucky->text().isEmpty());
        // Sent as a key event rather than through the engine, so the window's own key handling is
        // covered.
        QTest::keyClick(FMain, Qt::Key_Space);
        QVERIFY(FSinks->Questions.isEmpty());
        QVERIFY(FMain->CurStatus() != TStatus::ShowLucky);
        QCOMPARE(FMain->lblCurrentPrize->text(), kNoPrize);
        QVERIFY(!FMain->lblLucky->text().contains(QStringLiteral("抽奖结果")));
        // Once a prize is set, Space loads it.
        AddPrize(QStringLiteral("一等奖"), 1, 1, 1);
        QTest::keyClick(FMain, Qt::Key_Space);
        // After the prize is added, one Space loads it straight into the paused state, with the
        // round summary as the status line.
        QCOMPARE(FMain->CurStatus(), TStatus::GamePause);
        QCOMPARE(FMain->lblCurrentPrize->text(),
                 QStringLiteral("准备抽取 一等奖，本轮抽取 1 名（第1轮 / 总1轮，已抽0名 / 共 1名）"));
    }

    void resultsScroll()
    {
        ExampleDraw();
        MakeWindow();
        RunDraw(true);
        // The label's top is recorded after RunDraw, and the timer slot is then called directly,
        // so the count of moves is exact.
        const int top = FMain->lblLucky->y();
        FMain->tmrLuckyTimer();
        FMain->tmrLuckyTimer();
        // Two ticks move the label up 2 pixels, which is 1 pixel per tick.
        QCOMPARE(FMain->lblLucky->y(), top - 2);
        // Once the whole text has passed the top edge, it comes back from the
        // top of the bottom band.
        // It scrolls within the names' area (the whole stage above the band
        // here) and passes under nothing.
        QVERIFY(FMain->NamesArea().bottom() < FMain->imgBottom->y());
        // With y = -height, the label's bottom edge sits exactly at the window's top, which is the
        // point where it wraps.
        FMain->lblLucky->move(FMain->lblLucky->x(), -FMain->lblLucky->height());
        FMain->tmrLuckyTimer();
        // QRect::bottom is the last row inside the area, so +1 is the first row below it.
        QCOMPARE(FMain->lblLucky->y(), FMain->NamesArea().bottom() + 1);
        // The timer itself moves it too.
        const int before = FMain->lblLucky->y();
        // QTRY spins the event loop, letting tmrLucky fire on its own.
        QTRY_VERIFY(FMain->lblLucky->y() < before);
    }

    // The results as a grid per prize (the default), page by page: each
    // prize's heading with its places and item, its winners in columns;
    // pages turned with Space, Page Down and the Right arrow, back with
    // Page Up and the Left arrow, round at either end, and by themselves.
    void resultsAsAGrid()
    {
        // Overwrites init's config without ScrollResults, so the default grid applies.
        WriteConfig(QByteArray("[Main]\n"));
        // 1 + 12 + 45 = 58 places among 80 people, so 58 winners and 22 names left.
        const QString first = AddPrize(QStringLiteral("特等奖"), 1, 1, 1, QStringLiteral("新能源汽车一辆"));
        const QString second = AddPrize(QStringLiteral("一等奖"), 12, 12, 2, QStringLiteral("笔记本电脑"));
        const QString third = AddPrize(QStringLiteral("二等奖"), 45, 45, 3);
        QStringList people;
        // Two-digit padding (参会者01 to 参会者80) keeps every name distinct as a text line.
        for (int i = 0; i < 80; ++i)
            people << QStringLiteral("参会者%1").arg(i + 1, 2, 10, QLatin1Char('0'));
        AddNames(people);
        MakeWindow();
        RunDraw(true);
        QCOMPARE(FMain->CurStatus(), TStatus::ShowLucky);
        QVERIFY(FMain->ResultsGridOnShow());
        QVERIFY(!FMain->tmrLucky->isActive());
        QVERIFY(FMain->tmrResultsPage->isActive());
        QCOMPARE(FMain->lblBanner->text(), QStringLiteral("抽奖结果"));
        QVERIFY(FMain->lblMainTitle->isVisible());
        QVERIFY(!FMain->lblCurrentPrize->isVisible());
        QCOMPARE(FCues->Log.last(), QStringLiteral("play:展示中奖名单.mp3"));
        const int pages = FMain->ResultsPages();
        QVERIFY(pages > 1);

        const QMap<QString, QString> headings{
            {first, QStringLiteral("特等奖（1名）  奖品：新能源汽车一辆")},
            {second, QStringLiteral("一等奖（12名）  奖品：笔记本电脑")},
            {third, QStringLiteral("二等奖（45名）")}};
        // Filled as the pages are read. Each winner line is mapped to the last heading seen above
        // it on the same page; a heading continued on a later page carries （续）, which is stripped
        // before matching.
        QMap<QString, QString> headingOf; // winner -> the heading above them
        const int keys[] = {Qt::Key_Space, Qt::Key_PageDown, Qt::Key_Right};
        for (int p = 0; p < pages; ++p) {
            QCOMPARE(FMain->ResultsPage(), p);
            QCOMPARE(FMain->lblPrizeTitle->text(), QStringLiteral("第 %1 / %2 页").arg(p + 1).arg(pages));
            QString heading;
            for (const QString& line : FMain->lblLucky->text().split(u'\n', Qt::SkipEmptyParts)) {
                QString plain = line;
                plain.remove(QStringLiteral("（续）"));
                if (headings.values().contains(plain)) {
                    heading = plain;
                    continue;
                }
                // A winner line with no heading above it on its own page fails here, as does one
                // shown twice across pages.
                QVERIFY2(!heading.isEmpty(), qPrintable(line));
                QVERIFY2(!headingOf.contains(line), qPrintable(line));
                headingOf.insert(line, heading);
            }
            // Every drawn line's rectangle must lie inside the names' area, so nothing spills
            // under the bottom band.
            for (const QRect& r : FMain->lblLucky->LineRects())
                QVERIFY(FMain->NamesArea().contains(r));
            // Cycles through the three forward keys, so all of them get pressed on a multi-page
            // result.
            QTest::keyClick(FMain, Qt::Key(keys[p % 3]));
        }
        // After exactly pages presses the grid has wrapped round to page 0.
        QCOMPARE(FMain->ResultsPage(), 0);
        for (const QString& id : {first, second, third})
            for (const QString& w : WinnersOf(id))
                QCOMPARE(headingOf.value(w), headings.value(id));
        // 58 distinct winner lines, which matches 1 + 12 + 45 places.
        QCOMPARE(headingOf.size(), 58);
        // Left on page 0 wraps to the last page, and Page Up then steps back one.
        QTest::keyClick(FMain, Qt::Key_Left);
        QCOMPARE(FMain->ResultsPage(), pages - 1);
        QTest::keyClick(FMain, Qt::Key_PageUp);
        QCOMPARE(FMain->ResultsPage(), pages - 2);
        // The keys turned pages only: no question, nothing drawn.
        QCOMPARE(FSinks->Questions, QStringList{kAskAll});
        QCOMPARE(FMain->CurStatus(), TStatus::ShowLucky);
        // By themselves, every few seconds.
        QCOMPARE(FMain->tmrResultsPage->interval(), 8000);
        // The interval is shortened to 20 ms so that QTRY's default timeout sees an automatic
        // turn.
        FMain->tmrResultsPage->setInterval(20);
        FMain->tmrResultsPage->start();
        const int at = FMain->ResultsPage();
        QTRY_VERIFY(FMain->ResultsPage() != at);

        // Back to the draw: the grid is gone.
        FMain->NReturnBack->trigger();
        QVERIFY(!FMain->ResultsGridOnShow());
        QVERIFY(!FMain->tmrResultsPage->isActive());
        QCOMPARE(FMain->lblLucky->text(), QStringLiteral("请按空格键开始抽奖"));
    }

    void mousePausesTheScroll()
    {
        ExampleDraw();
        MakeWindow();
        RunDraw(true);
        // The click lands in the label's centre, inside its own coordinates.
        const QPoint inside = FMain->lblLucky->rect().center();
        QTest::mouseClick(FMain->lblLucky, Qt::LeftButton, {}, inside);
        QVERIFY(!FMain->tmrLucky->isActive());
        // Sent synchronously with sendEvent, so the Leave is handled before the next check.
        QEvent leave(QEvent::Leave);
        QApplication::sendEvent(FMain->lblLucky, &leave);
        QVERIFY(FMain->tmrLucky->isActive());

        // In any other status both do nothing.
        FMain->NReturnBack->trigger();
        // Returning from the results stops the scroll timer, and a Leave in that status must not
        // restart it.
        QVERIFY(!FMain->tmrLucky->isActive());
        QApplication::sendEvent(FMain->lblLucky, &leave);
        QVERIFY(!FMain->tmrLucky->isActive());
    }

    void returnBack()
    {
        ExampleDraw();
        MakeWindow();
        RunDraw(true);
        // Captured while the results show; returning must bring back this very line.
        const QString statusLine = FMain->lblCurrentPrize->text();
        FMain->NReturnBack->trigger();
        QCOMPARE(FMain->CurStatus(), TStatus::GameStart);
        QCOMPARE(FCues->Log.last(), QStringLiteral("stop"));
        QVERIFY(!FMain->tmrLucky->isActive());
        QVERIFY(!FMain->tmrPreview->isActive());
        QVERIFY(!FMain->NReturnBack->isEnabled());
        QCOMPARE(FMain->lblLucky->text(), QStringLiteral("请按空格键开始抽奖"));
        // CentredIn is the test kit's helper; the prompt must sit in the middle of the names' area
        // again.
        QCOMPARE(FMain->lblLucky->geometry(), CentredIn(FMain->NamesArea(), FMain->lblLucky->size()));
        // The banner is back on the prize the draw is at.
        QCOMPARE(FMain->lblBanner->text(), QStringLiteral("二等奖"));
        QVERIFY(FMain->lblMainTitle->isVisible());
        QVERIFY(FMain->lblSubTitle->isVisible());
        QVERIFY(FMain->lblCurrentPrize->isVisible());
        QCOMPARE(FMain->lblCurrentPrize->text(), statusLine);

        // Space: the stop cue, nobody recorded, the question again.
        const QStringList first = WinnersOf(FFirst), second = WinnersOf(FSecond);
        // Queued for the second closing question that this Space brings on.
        FSinks->Answers << true;
        FMain->Engine().KeySpace();
        QVERIFY(FCues->Log.contains(QStringLiteral("play:抽奖停止.mp3")));
        QCOMPARE(WinnersOf(FFirst), first);
        QCOMPARE(WinnersOf(FSecond), second);
        QCOMPARE(FSinks->Questions, (QStringList{kAskAll, kAskAll}));
        QCOMPARE(FMain->CurStatus(), TStatus::ShowLucky);
        QVERIFY(FMain->NReturnBack->isEnabled());
    }

    // The status line after the last stop, after the program is started
    // again on the finished draw, and after the draw is started again.
    void theStatusLineTellsTheTruth()
    {
        ExampleDraw();
        MakeWindow();
        // Before any Space, the status line prompts for Space.
        QCOMPARE(FMain->lblCurrentPrize->text(), QStringLiteral("请按空格键开始抽奖"));
        // Answering no leaves the engine in GameOver rather than showing the results.
        RunDraw(false);
        QCOMPARE(FMain->CurStatus(), TStatus::GameOver);
        const QString over = QStringLiteral("全部奖项已抽取完毕");
        QCOMPARE(FMain->lblCurrentPrize->text(), over);
        QVERIFY(FMain->lblCurrentPrize->isVisible());
        QCOMPARE(FMain->lblCurrentPrize->x(), (FMain->width() - FMain->lblCurrentPrize->width()) / 2);

        // The program ends and starts again on the same folder.
        delete FMain;
        FMain = nullptr;
        MakeWindow();
        QTRY_COMPARE(FMain->lblCurrentPrize->text(), over);
        QCOMPARE(FMain->CurStatus(), TStatus::ExeRun);

        // Clears the questions recorded so far, so only what follows is counted.
        FSinks->Reset();
        FSinks->Answers << true;
        // With yes queued, the clear runs and the first prize is loaded again.
        FMain->NPrizeAgain->trigger();
        QCOMPARE(FMain->lblCurrentPrize->text(),
                 QStringLiteral("准备抽取 一等奖，本轮抽取 1 名（第1轮 / 总1轮，已抽0名 / 共 1名）"));

        // A draw with a place still open starts as always.
        delete FMain;
        FMain = nullptr;
        MakeWindow();
        // A fixed wait instead of QTRY, so a late change of the status line is seen rather than
        // waited past.
        QTest::qWait(50);
        QCOMPARE(FMain->lblCurrentPrize->text(), QStringLiteral("请按空格键开始抽奖"));
    }

    // "重新开始抽奖" on a list so long that the clear takes a while: after
    // half a second a window says what is going on, and the stage keeps
    // painting (its timers run) until the clear is done.
    void aLongClearSaysItIsWorking()
    {
        ExampleDraw();
        MakeWindow();
        // Three winners are recorded, so the clear will update three rows.
        RunDraw(false);
        // Each cleared row costs a moment, as a very long list does.
        ExecOrFail(QStringLiteral(
            "create trigger slowly before update of PrizeID on tb_Name begin"
            " select count(*) from (with recursive n(i) as (select 1 union all select i + 1 from n where i < 5000000)"
            " select i from n); end"));
        FSinks->Reset();
        FSinks->Answers << true;
        QElapsedTimer clock;
        qint64 firstSeen = -1;
        int ticks = 0;
        // Ticks every 20 ms while the clear runs. Each tick proves the event loop is alive, and it
        // records when a visible progress dialog with the clear's text first appears.
        QTimer watch;
        watch.setInterval(20);
        connect(&watch, &QTimer::timeout, this, [&] {
            ++ticks;
            for (QWidget* w : QApplication::topLevelWidgets())
                if (auto* p = qobject_cast<QProgressDialog*>(w);
                    p && p->isVisible() && p->labelText() == QStringLiteral("正在清除全部中奖记录，请稍候……")
                    && firstSeen < 0)
                    firstSeen = clock.elapsed();
        });
        clock.start();
        watch.start();
        // Returns only when the clear has finished, so took covers the whole clear.
        FMain->NPrizeAgain->trigger();
        const qint64 took = clock.elapsed();
        watch.stop();
        // Under 700 ms the delay and tick checks would prove nothing.
        QVERIFY2(took > 700, qPrintable(QStringLiteral("the clear took only %1 ms").arg(took)));
        // The window must appear near the indicator's delay: no more than 50 ms early and no more
        // than 400 ms late.
        QVERIFY2(firstSeen >= TBusyIndicator::kDelayMs - 50 && firstSeen <= TBusyIndicator::kDelayMs + 400,
                 qPrintable(QStringLiteral("the window came after %1 ms").arg(firstSeen)));
        // At least a quarter of the nominal ticks, with integer division: a 1600 ms clear needs
        // 1600 / 20 / 4 = 20 ticks.
        QVERIFY2(ticks >= took / 20 / 4, qPrintable(QStringLiteral("%1 ticks in %2 ms").arg(ticks).arg(took)));
        QCOMPARE(FSinks->Done, QStringList{QStringLiteral("已经清空全部中奖记录，请重新抽奖！")});
        QCOMPARE(QueryColumn(QStringLiteral("select count(*) from tb_Name where PrizeID is not null")),
                 QStringList{"0"});
        // Runs pending deleteLater requests, so a finished dialog is gone. Any dialog still listed
        // must at least be hidden.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* p = qobject_cast<QProgressDialog*>(w))
                QVERIFY(!p->isVisible());
        QCOMPARE(FMain->lblCurrentPrize->text(),
                 QStringLiteral("准备抽取 一等奖，本轮抽取 1 名（第1轮 / 总1轮，已抽0名 / 共 1名）"));
    }

    void prizeAgain_data()
    {
        // The answer given to the confirmation question.
        QTest::addColumn<bool>("answer");
        QTest::newRow("No changes nothing") << false;
        QTest::newRow("Yes clears every winner") << true;
    }
    void prizeAgain()
    {
        QFETCH(bool, answer);
        ExampleDraw();
        MakeWindow();
        RunDraw(true);
        // Captured so the No branch can show the results text untouched.
        const QString shown = FMain->lblLucky->text();
        FSinks->Reset();
        FSinks->Answers << answer;
        FMain->NPrizeAgain->trigger();
        QCOMPARE(FSinks->Questions,
                 QStringList{QStringLiteral("执行此操作将清除所有中奖记录，且不能恢复！是否继续执行？")});
        // No: nothing cleared, the scroll still running, and no done message.
        if (!answer) {
            QCOMPARE(FMain->CurStatus(), TStatus::ShowLucky);
            QCOMPARE(WinnersOf(FFirst).size(), 1);
            QVERIFY(FMain->tmrLucky->isActive());
            QCOMPARE(FMain->lblLucky->text(), shown);
            QVERIFY(FSinks->Done.isEmpty());
            return;
        }
        QCOMPARE(QueryColumn(QStringLiteral("select count(*) from tb_Name where PrizeID is not null")),
                 QStringList{"0"});
        QCOMPARE(FSinks->Done, QStringList{QStringLiteral("已经清空全部中奖记录，请重新抽奖！")});
        // Yes: the draw restarts paused at the first prize's first round, with the stage's titles
        // back.
        QCOMPARE(FMain->CurStatus(), TStatus::GamePause);
        QCOMPARE(FMain->lblCurrentPrize->text(),
                 QStringLiteral("准备抽取 一等奖，本轮抽取 1 名（第1轮 / 总1轮，已抽0名 / 共 1名）"));
        QVERIFY(FMain->lblCurrentPrize->isVisible());
        QVERIFY(FMain->lblMainTitle->isVisible());
        QVERIFY(!FMain->tmrLucky->isActive());
        QCOMPARE(FMain->lblLucky->text(), QStringLiteral("请按空格键开始抽奖"));
        // The cue on play is not stopped.
        QVERIFY(!FCues->Log.contains(QStringLiteral("stop")));
    }

    // "导出中奖名单" asks for the export; the name list, connected as at
    // start-up, writes the winners whether it is shown or not.
    void exportGoesThroughTheNameList()
    {
        // Two names and one prize; 乙 is made the winner directly in the database instead of by a
        // draw.
        AddNames({QStringLiteral("甲"), QStringLiteral("乙")});
        const QString prize = AddPrize(QStringLiteral("一等奖"), 1, 1, 1);
        // The prize id comes back as a string and is bound as an integer for PrizeID.
        ExecOrFail(QStringLiteral("update tb_Name set PrizeID = ? where Title = '乙'"), {prize.toLongLong()});
        MakeWindow();
        // Counts the requests; the stage emits one whether or not anything is listening.
        QSignalSpy asked(FMain, &TFrmMain::ExportWinnersRequested);
        FMain->NExportLucky->trigger(); // no name list connected: nothing is written
        QCOMPARE(asked.size(), 1);
        QVERIFY(FSinks->SaveDialogs.isEmpty());

        TfrmName names;
        // Designated initialisers wire only the stage and the name list; the fields not named stay
        // at their defaults.
        ConnectWindows({.Stage = FMain, .Names = &names});
        const QString file = FFolder->Path() + QStringLiteral("winners.txt");
        // Queued as the path the save dialog will return.
        FSinks->SaveNames << file;
        FMain->NExportLucky->trigger();
        QCOMPARE(asked.size(), 2);
        QVERIFY(!names.isVisible());
        QCOMPARE(FSinks->SaveDialogs.size(), 1);
        QFile written(file);
        QVERIFY(written.open(QIODevice::ReadOnly));
        // The file is GBK-encoded, with tab-separated fields, a trailing tab on each row and CRLF
        // line ends: a header, then 乙's row.
        QCOMPARE(DecodeGbk(written.readAll()),
                 QStringLiteral("序号\t抽奖显示内容(不能重复)\t中奖奖项\t\r\n1\t乙\t一等奖\t\r\n"));
        QVERIFY(FSinks->Errors.isEmpty());
    }

    void cuesFollowTheDraw()
    {
        AddPrize(QStringLiteral("一等奖"), 2, 1, 1);
        AddNames({QStringLiteral("甲"), QStringLiteral("乙"), QStringLiteral("丙")});
        MakeWindow();
        TDrawEngine& engine = FMain->Engine();
        // The start-up cue is the only cue played before any key.
        QCOMPARE(FCues->Log, QStringList{"play:运行程序.mp3"});
        // A cue that ends outside GameStart and ShowLucky is not repeated.
        FCues->End();
        engine.KeySpace();
        FCues->End();
        QCOMPARE(FCues->Log, QStringList{"play:运行程序.mp3"});

        engine.KeySpace();
        QCOMPARE(FCues->Log.last(), QStringLiteral("play:抽奖进行中.mp3"));
        FCues->End();
        FCues->End();
        // The rolling cue repeats on each End: one play plus two repeats makes 3.
        QCOMPARE(FCues->Log.count(QStringLiteral("play:抽奖进行中.mp3")), 3);
        engine.PreviewTick();
        engine.KeySpace();
        QCOMPARE(FCues->Log.last(), QStringLiteral("play:抽奖停止.mp3"));
        FCues->End(); // the stop cue plays once
        QCOMPARE(FCues->Log.last(), QStringLiteral("play:抽奖停止.mp3"));

        // The second round starts, and with yes queued its stop ends the draw and shows the
        // results.
        engine.KeySpace();
        engine.PreviewTick();
        FSinks->Answers << true;
        engine.KeySpace();
        QCOMPARE(FCues->Log.last(), QStringLiteral("play:展示中奖名单.mp3"));
        FCues->End();
        // The results cue repeats on End, so it appears twice.
        QCOMPARE(FCues->Log.count(QStringLiteral("play:展示中奖名单.mp3")), 2);
        FMain->NReturnBack->trigger();
        QCOMPARE(FCues->Log.last(), QStringLiteral("stop"));
        // Every cue file is taken from the sound folder inside the program folder.
        for (const QString& file : std::as_const(FCues->Files))
            QVERIFY(file.startsWith(FFolder->Path() + QStringLiteral("Data/抽奖音乐/")));
    }

    void theDrawWithTheRealPlayer_data()
    {
        QTest::addColumn<bool>("withCueFiles");
        QTest::newRow("cue folder missing") << false;
        QTest::newRow("cue files and no sound device") << true;
    }
    void theDrawWithTheRealPlayer()
    {
        // Whether a cue can be played or not changes nothing else.
        QFETCH(bool, withCueFiles);
        // The sound folder inside the temporary program folder.
        const QString cues = GetExePath(kSoundFolder);
        if (withCueFiles) {
            // RAFFLE_SOURCE_DIR is a build-time macro pointing at the source tree, where the four
            // shipped cues live.
            const QDir shipped(QStringLiteral(RAFFLE_SOURCE_DIR "/resources/Data/抽奖音乐"));
            const QStringList files = shipped.entryList({QStringLiteral("*.mp3")});
            QCOMPARE(files.size(), 4);
            for (const QString& f : files)
                QVERIFY(QFile::copy(shipped.filePath(f), cues + u'/' + f));
        } else {
            QVERIFY(QDir(cues).removeRecursively());
        }
        ExampleDraw();
        // Built without MakeWindow, so the real player is used and the window keeps its own size.
        FMain = new TFrmMain;
        // The stage's own kind of player, one the test can look into.
        auto player = std::make_unique<TMediaCuePlayer>();
        TMediaCuePlayer* cuePlayer = player.get();
        FMain->SetCuePlayer(std::move(player));
        FMain->show();
        QVERIFY(QTest::qWaitForWindowExposed(FMain));
        RunDraw(true);
        // The player works on threads of its own: wait until it has taken up
        // the last cue (is playing it, has played it or found it cannot).
        // Without the files, no cue is even tried.
        auto* media = cuePlayer->findChild<QMediaPlayer*>();
        QCOMPARE(media != nullptr, withCueFiles);
        if (media) {
            // Waits up to 10 s for a settled state: an error, invalid media, or any status from
            // LoadedMedia to EndOfMedia.
            QTRY_VERIFY_WITH_TIMEOUT(media->error() != QMediaPlayer::NoError
                                         || media->mediaStatus() == QMediaPlayer::InvalidMedia
                                         || (media->mediaStatus() >= QMediaPlayer::LoadedMedia
                                             && media->mediaStatus() <= QMediaPlayer::EndOfMedia),
                                     10000);
            // The last cue taken up must be the results cue.
            QVERIFY(media->source().toLocalFile().endsWith(QStringLiteral("/展示中奖名单.mp3")));
        }
        QCOMPARE(FMain->CurStatus(), TStatus::ShowLucky);
        QCOMPARE(WinnersOf(FFirst).size(), 1);
        QCOMPARE(WinnersOf(FSecond).size(), 2);
        FMain->NReturnBack->trigger();
        QCOMPARE(FMain->CurStatus(), TStatus::GameStart);
        // A cue that could not play must not surface as an error to the operator.
        QVERIFY(FSinks->Errors.isEmpty());
    }

    // ---------------------------------------------------------- shortcut

    // A program started on a folder given with --data makes a shortcut that
    // starts it on the same folder; otherwise the program alone.
    void desktopShortcut_data()
    {
        QTest::addColumn<bool>("dataOption");
        QTest::newRow("data folder beside the program") << false;
        QTest::newRow("--data") << true;
    }
    void desktopShortcut()
    {
        QFETCH(bool, dataOption);
        // Three temporary folders: desktop, icons and the event's data folder.
        QTemporaryDir desktop, icons, event;
        SetDesktopFolder(desktop.path());
        SetShortcutIconFolder(icons.path() + QStringLiteral("/apps"));
        // An empty path keeps the data folder beside the program.
        ChooseDataFolder(dataOption ? event.path() : QString());
        EnsureDataFolder();
        MakeWindow();
        // Triggered twice so the check can show that the second creation overwrites the first
        // rather than adding a file.
        FMain->mniCreateShortcut->trigger();
        FMain->mniCreateShortcut->trigger();
        // The global folders are reset before any check, since a failed QVERIFY returns at once
        // and would otherwise leave them set for later tests.
        SetDesktopFolder(QString());
        SetShortcutIconFolder(QString());
        ChooseDataFolder();
        QVERIFY(FSinks->Errors.isEmpty());
        // Created twice: one launcher.
        QCOMPARE(QDir(desktop.path()).entryList(QDir::Files), QStringList{"晨川抽奖软件 V2017.desktop"});
        QFile f(desktop.filePath(QStringLiteral("晨川抽奖软件 V2017.desktop")));
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QStringList lines = QString::fromUtf8(f.readAll()).split(u'\n', Qt::SkipEmptyParts);
        // The launcher must start the running executable itself.
        const QString exe = QCoreApplication::applicationFilePath();
        QCOMPARE(lines.first(), QStringLiteral("[Desktop Entry]"));
        QVERIFY(lines.contains(QStringLiteral("Type=Application")));
        QVERIFY(lines.contains(QStringLiteral("Name=晨川抽奖软件 V2017")));
        QVERIFY(lines.contains(QStringLiteral("Comment=晨川抽奖软件")));
        // With --data, the option and the folder follow as separately quoted arguments.
        const QString exec = dataOption ? QStringLiteral("Exec=\"%1\" \"--data\" \"%2\"").arg(exe, event.path())
                                        : QStringLiteral("Exec=\"%1\"").arg(exe);
        QVERIFY2(lines.contains(exec), qPrintable(lines.join(u'|')));
        // Path is the directory holding the executable.
        QVERIFY(lines.contains(QStringLiteral("Path=%1").arg(QFileInfo(exe).absolutePath())));
        const QString icon = icons.path() + QStringLiteral("/apps/chenchuan-raffle.png");
        QVERIFY(lines.contains(QStringLiteral("Icon=") + icon));
        // The icon is written as a 256 × 256 image at the path named in the launcher.
        QCOMPARE(QImage(icon).size(), QSize(256, 256));
        // The launcher file must be executable by its owner.
        QVERIFY(f.permissions() & QFileDevice::ExeOwner);
    }

    void aShortcutThatCannotBeMade()
    {
        QTemporaryDir base;
        // A desktop folder that does not exist makes the creation fail.
        SetDesktopFolder(base.path() + QStringLiteral("/no such desktop"));
        MakeWindow();
        FMain->mniCreateShortcut->trigger();
        // Reset before the checks, for the same early-return reason as in desktopShortcut.
        SetDesktopFolder(QString());
        QCOMPARE(FSinks->Errors.size(), 1);
        QVERIFY(FSinks->Errors.first().contains(QStringLiteral("no such desktop")));
        // A failed shortcut leaves the stage's status as it was.
        QCOMPARE(FMain->CurStatus(), TStatus::ExeRun);
    }

    // Expected lines are as written in the file. A quote, dollar or backquote is preceded by two
    // backslashes, a backslash becomes four, and % becomes %%; blanks and Chinese stay as they are
    // inside the quotes.
    void launcherExecLine_data()
    {
        QTest::addColumn<QString>("exe");
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QString>("exec");
        const QStringList none;
        QTest::newRow("plain") << "/opt/raffle/chenchuan-raffle" << none << "Exec=\"/opt/raffle/chenchuan-raffle\"";
        QTest::newRow("blanks and Chinese") << "/home/a b/抽奖/run" << none << "Exec=\"/home/a b/抽奖/run\"";
        QTest::newRow("quote, dollar, backquote") << "/x/a\"b$c`d" << none << "Exec=\"/x/a\\\\\"b\\\\$c\\\\`d\"";
        QTest::newRow("percent") << "/x/100%/run" << none << "Exec=\"/x/100%%/run\"";
        QTest::newRow("backslash") << "/x/a\\b" << none << "Exec=\"/x/a\\\\\\\\b\"";
        QTest::newRow("data folder") << "/usr/bin/chenchuan-raffle" << QStringList{"--data", "/media/u 盘/年会 100%"}
                                     << "Exec=\"/usr/bin/chenchuan-raffle\" \"--data\" \"/media/u 盘/年会 100%%\"";
    }
    void launcherExecLine()
    {
        QFETCH(QString, exe);
        QFETCH(QStringList, args);
        QFETCH(QString, exec);
        // Only the Exec line is checked; the icon path is a placeholder argument.
        const QStringList lines = DesktopEntryText(exe, QStringLiteral("/i.png"), args).split(u'\n');
        QVERIFY2(lines.contains(exec), qPrintable(lines.join(u'|')));
    }

    // ---------------------------------------------------------- web pages

    void ownWebPages_data()
    {
        // One row per web page; true is the home page.
        QTest::addColumn<bool>("home");
        QTest::newRow("官方网站") << true;
        QTest::newRow("官方淘宝店") << false;
    }
    void ownWebPages()
    {
        QFETCH(bool, home);
        // Written into the user's own cache, naming the data folder in use.
        QTemporaryDir cache;
        // XDG_CACHE_HOME points at a temporary folder only around the call, so the page is written
        // there.
        qputenv("XDG_CACHE_HOME", cache.path().toLocal8Bit());
        const QUrl url(home ? TFrmMain::HomePageAddress() : TFrmMain::ShopPageAddress());
        qunsetenv("XDG_CACHE_HOME");
        QVERIFY(url.isLocalFile());
        QVERIFY2(url.toLocalFile().startsWith(cache.path() + QStringLiteral("/chenchuan-raffle/pages/")),
                 qPrintable(url.toLocalFile()));
        QFile page(url.toLocalFile());
        QVERIFY(page.open(QIODevice::ReadOnly));
        const QString text = QString::fromUtf8(page.readAll());
        QVERIFY(text.contains(QStringLiteral("晨川抽奖软件")));
        // The page must link to nothing on the web.
        QVERIFY(!text.contains(QStringLiteral("http")));
        // The data folder in use appears with native separators inside a code element.
        QVERIFY2(text.contains(QStringLiteral("<code>%1</code>").arg(QDir::toNativeSeparators(DataFolder()))),
                 qPrintable(text));
        // No {{ marker may be left unfilled in the page.
        QVERIFY(!text.contains(QStringLiteral("{{")));
    }

private:
    // Takes the list by value, so the caller's list keeps its order.
    static QStringList Sorted(QStringList l)
    {
        l.sort();
        return l;
    }
};

// Creates the application object and runs each private slot as a test, with init and cleanup
// around each one.
QTEST_MAIN(TestStageResults)
#include "tst_stage_results.moc"
