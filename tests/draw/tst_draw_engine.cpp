// The draw engine without a window: prizes in order, rounds, the roll, the
// winners recorded, the queue of inputs, the results text.

#include "DrawTestKit.h"
#include "TestSupport.h"
#include "uDataAccess.h"
#include "uDrawLog.h"
#include "uDbHelper.h"
#include "uDrawEngine.h"
#include "uNameTables.h"
#include "uErrors.h"

#include <QFile>
#include <QHash>
#include <QSet>
#include <QTest>
#include <functional>

namespace {

// Records every request of the engine in order.
class TRecordingView final : public IDrawView {
public:
    QStringList Log;
    QString StatusLine;
    QStringList Shown;
    int ShownCount = 0;
    bool ShowLuckyNameEnabled = true;
    bool PreviewTimer = false;
    QStringList Errors;
    // What lay behind each error (the database engine's words), "" for none.
    QStringList Details;
    // Runs inside ProcessMessages, as a key or tick arriving during a loop would.
    std::function<void()> OnProcessMessages;

    void ShowStatusLine(const QString& Text) override
    {
        StatusLine = Text;
        Log << QStringLiteral("status:") + Text;
    }
    void ShowLuckyNames(const QStringList& Names) override
    {
        Shown = Names;
        ++ShownCount;
        Log << QStringLiteral("names:") + Names.join(u',');
    }
    void ShowStageTitles() override { Log << QStringLiteral("titles"); }
    void ClearPrizeInfo() override { Log << QStringLiteral("clearPrize"); }
    void SetShowLuckyNameEnabled(bool Enabled) override
    {
        ShowLuckyNameEnabled = Enabled;
        Log << QStringLiteral("menu:%1").arg(Enabled);
    }
    void SetPreviewTimerEnabled(bool Enabled) override
    {
        PreviewTimer = Enabled;
        Log << QStringLiteral("timer:%1").arg(Enabled);
    }
    void PlayRollingSound() override { Log << QStringLiteral("cue:rolling"); }
    void PlayStopSound() override { Log << QStringLiteral("cue:stop"); }
    void ShowPrizeInfo() override { Log << QStringLiteral("prizeInfo"); }
    void ShowLuckyResult() override { Log << QStringLiteral("results"); }
    void ProcessMessages() override
    {
        if (OnProcessMessages) {
            auto hook = std::move(OnProcessMessages);
            OnProcessMessages = nullptr;
            hook();
        }
    }
    void StepFailed(const std::exception& Error) override
    {
        const auto* re = dynamic_cast<const ERaffleError*>(&Error);
        Errors << (re ? re->Message() : QString::fromUtf8(Error.what()));
        Details << (re ? re->Detail() : QString());
        Log << QStringLiteral("error");
    }
    // Questions go to the test's message sink, which answers them.
    bool AskConfirm(const QString& Text, TDefaultButton Default) override
    {
        Log << QStringLiteral("ask:") + Text;
        return ::AskConfirm(Text, Default);
    }
    void ShowError(const QString& Text) override
    {
        Errors << Text;
        Details << QString();
        Log << QStringLiteral("error");
    }

    int Count(const QString& entry) const { return int(Log.count(entry)); }
};

const QString kAskAll = QStringLiteral("已经抽奖完毕，是否显示所有抽奖结果？");
// What the operator reads when the names on show could not be stored.
QString NotStored(const QString& Reason)
{
    return QStringLiteral("本轮中奖名单未能保存，%1，已全部撤销，请重新抽取本轮。").arg(Reason);
}

const QString kAskAgain = QStringLiteral("已经抽奖完毕，是否显示抽奖结果？");

QStringList Numbered(const QString& prefix, int count)
{
    QStringList out;
    for (int i = 1; i <= count; ++i)
        out << prefix + QString::number(i);
    return out;
}

} // namespace

class TestDrawEngine : public QObject {
    Q_OBJECT

    TTestSinks* FSinks = nullptr;
    TTempProgramFolder* FFolder = nullptr;
    TRecordingView* FView = nullptr;
    TDrawEngine* FEngine = nullptr;

    // Space to start, one tick, Space to stop; returns the names on show.
    QStringList Round()
    {
        FEngine->KeySpace();
        [&] { QCOMPARE(FEngine->CurStatus(), TStatus::GameStart); }();
        FEngine->PreviewTick();
        const QStringList shown = FEngine->NameList_Preview();
        FEngine->KeySpace();
        return shown;
    }

private Q_SLOTS:
    void init()
    {
        FSinks = new TTestSinks;
        FFolder = new TTempProgramFolder;
        FView = new TRecordingView;
        FEngine = new TDrawEngine(*FView);
    }
    void cleanup()
    {
        delete FEngine;
        delete FView;
        delete FFolder;
        delete FSinks;
    }

    void statusLineText()
    {
        QCOMPARE(TDrawEngine::StatusLineText(QStringLiteral("一等奖"), 2, 1, 3, 0, 5),
                 QStringLiteral("准备抽取 一等奖，本轮抽取 2 名（第1轮 / 总3轮，已抽0名 / 共 5名）"));
    }

    void roundArithmetic_data()
    {
        QTest::addColumn<int>("all");
        QTest::addColumn<int>("per");
        QTest::addColumn<int>("had");
        QTest::addColumn<int>("curNum");
        QTest::addColumn<int>("curTimes");
        QTest::addColumn<int>("allTimes");
        QTest::newRow("5 at 2, none drawn") << 5 << 2 << 0 << 2 << 1 << 3;
        QTest::newRow("5 at 2, two drawn") << 5 << 2 << 2 << 2 << 2 << 3;
        QTest::newRow("5 at 2, last round") << 5 << 2 << 4 << 1 << 3 << 3;
        QTest::newRow("after a shortened round") << 5 << 3 << 2 << 3 << 1 << 2;
        QTest::newRow("one place") << 1 << 1 << 0 << 1 << 1 << 1;
        QTest::newRow("all in one round") << 7 << 7 << 0 << 7 << 1 << 1;
        QTest::newRow("10 at 3, last one") << 10 << 3 << 9 << 1 << 4 << 4;
    }
    void roundArithmetic()
    {
        QFETCH(int, all);
        QFETCH(int, per);
        QFETCH(int, had);
        QFETCH(int, curNum);
        QFETCH(int, curTimes);
        QFETCH(int, allTimes);
        const QString id = AddPrize(QStringLiteral("奖"), all, per, 1);
        const QStringList winners = Numbered(QStringLiteral("w"), had);
        AddNames(winners);
        ExecOrFail(QStringLiteral("update tb_Name set PrizeID = ?"), {id.toInt()});

        FEngine->KeySpace();
        QCOMPARE(FEngine->CurStatus(), TStatus::GamePause);
        QCOMPARE(FEngine->CurNum(), curNum);
        QCOMPARE(FEngine->CurTimes(), curTimes);
        QCOMPARE(FEngine->AllTimes(), allTimes);
        QCOMPARE(FEngine->UnNum(), all - had);
        QCOMPARE(FView->StatusLine,
                 TDrawEngine::StatusLineText(QStringLiteral("奖"), curNum, curTimes, allTimes, had, all));
    }

    void completeDrawOfSeveralTiersAndRounds()
    {
        const QString first = AddPrize(QStringLiteral("一等奖"), 5, 2, 1, QStringLiteral("笔记本电脑"));
        const QString second = AddPrize(QStringLiteral("二等奖"), 1, 1, 2);
        const QStringList people = Numbered(QStringLiteral("员工"), 10);
        AddNames(people);

        QVERIFY(FView->ShowLuckyNameEnabled);
        FEngine->KeySpace();
        QCOMPARE(FEngine->CurStatus(), TStatus::GamePause);
        QVERIFY(!FView->ShowLuckyNameEnabled);
        QCOMPARE(FView->Count(QStringLiteral("titles")), 1);
        QCOMPARE(FEngine->Title(), QStringLiteral("一等奖"));
        QCOMPARE(FEngine->PrizeTitle(), QStringLiteral("笔记本电脑"));
        QCOMPARE(FEngine->PrizeID(), first);

        struct TExpect {
            const char* title;
            int cur, round, had, all, rounds;
        };
        const TExpect rounds[] = {
            {"一等奖", 2, 1, 0, 5, 3}, {"一等奖", 2, 2, 2, 5, 3}, {"一等奖", 1, 3, 4, 5, 3}, {"二等奖", 1, 1, 0, 1, 1}};
        QSet<QString> everyone;
        for (const TExpect& e : rounds) {
            const QString ready = TDrawEngine::StatusLineText(QString::fromUtf8(e.title), e.cur, e.round, e.rounds,
                                                              e.had, e.all);
            QCOMPARE(FView->StatusLine, ready);
            FView->Log.clear();

            FEngine->KeySpace();
            QCOMPARE(FEngine->CurStatus(), TStatus::GameStart);
            QCOMPARE(FView->StatusLine, QStringLiteral("正在") + ready.mid(2));
            QCOMPARE(FView->Log, (QStringList{QStringLiteral("status:") + FView->StatusLine,
                                              QStringLiteral("cue:rolling"), QStringLiteral("timer:1"),
                                              QStringLiteral("prizeInfo")}));
            // Nobody drawn yet: the first draw comes with the first tick.
            QVERIFY(FEngine->NameList_Preview().isEmpty());
            FEngine->PreviewTick();
            FEngine->PreviewTick();
            const QStringList shown = FView->Shown;
            QCOMPARE(shown.size(), e.cur);
            QCOMPARE(QSet<QString>(shown.begin(), shown.end()).size(), e.cur);
            for (const QString& n : shown) {
                QVERIFY(people.contains(n));
                QVERIFY2(!everyone.contains(n), qPrintable(n + QStringLiteral(" won twice")));
                everyone.insert(n);
            }
            FView->Log.clear();
            FEngine->KeySpace();
            QCOMPARE(FView->Log.mid(0, 2), (QStringList{QStringLiteral("cue:stop"), QStringLiteral("timer:0")}));
            QVERIFY(!FView->PreviewTimer);
            // The names on show stay on show; they are now recorded.
            QCOMPARE(FView->Shown, shown);
            const QString id = QString::fromUtf8(e.title) == u"一等奖" ? first : second;
            for (const QString& n : shown)
                QVERIFY(WinnersOf(id).contains(n));
        }
        QCOMPARE(WinnersOf(first).size(), 5);
        QCOMPARE(WinnersOf(second).size(), 1);
        QCOMPARE(Sorted(WinnersOf(first) + WinnersOf(second)), Sorted(QStringList(everyone.begin(), everyone.end())));

        // The draw is over: the question, answered No, leaves GameOver.
        QCOMPARE(FEngine->CurStatus(), TStatus::GameOver);
        QCOMPARE(FSinks->Questions, QStringList{kAskAll});
        QVERIFY(FView->ShowLuckyNameEnabled);
        // The last prize stays on show with its winners.
        QCOMPARE(FView->Count(QStringLiteral("clearPrize")), 0);
        QCOMPARE(FView->Count(QStringLiteral("results")), 0);
        QCOMPARE(FEngine->CurNum(), 0);
        // Not the last round's line: nothing is being drawn any more.
        QCOMPARE(FView->StatusLine, QStringLiteral("全部奖项已抽取完毕"));

        // Space in GameOver asks again; Yes shows the results.
        FSinks->Answers << true;
        FEngine->KeySpace();
        QCOMPARE(FEngine->CurStatus(), TStatus::ShowLucky);
        QCOMPARE(FView->Count(QStringLiteral("results")), 1);
        // Space while the results are on show asks whether to show them again.
        FSinks->Answers << false << true;
        FEngine->KeySpace();
        QCOMPARE(FView->Count(QStringLiteral("results")), 1);
        FEngine->KeySpace();
        QCOMPARE(FView->Count(QStringLiteral("results")), 2);
        QCOMPARE(FSinks->Questions, (QStringList{kAskAll, kAskAll, kAskAgain, kAskAgain}));
        QCOMPARE(FEngine->CurStatus(), TStatus::ShowLucky);
        QVERIFY(FView->Errors.isEmpty());
    }

    void drawOrder_data()
    {
        QTest::addColumn<QString>("prizeSort"); // "<missing>" leaves the key out
        QTest::addColumn<QStringList>("order");
        const QStringList up{"甲奖", "乙奖", "丙奖"};
        const QStringList down{"丙奖", "乙奖", "甲奖"};
        QTest::newRow("asc") << "asc" << up;
        QTest::newRow("desc") << "desc" << down;
        QTest::newRow("DESC in capitals") << "DESC" << down;
        QTest::newRow("Asc mixed case") << "Asc" << up;
        QTest::newRow("missing key") << "<missing>" << up;
        QTest::newRow("empty value") << "" << up;
    }
    void drawOrder()
    {
        QFETCH(QString, prizeSort);
        QFETCH(QStringList, order);
        if (prizeSort != u"<missing>")
            QVERIFY(WriteIniString(kMainSection, QStringLiteral("PrizeSort"), prizeSort));
        // Inserted out of order: the Sort column decides, not the id.
        AddPrize(QStringLiteral("乙奖"), 1, 1, 2);
        AddPrize(QStringLiteral("丙奖"), 1, 1, 3);
        AddPrize(QStringLiteral("甲奖"), 1, 1, 1);
        AddNames(Numbered(QStringLiteral("p"), 5));

        QStringList drawn;
        FEngine->KeySpace();
        while (FEngine->CurStatus() == TStatus::GamePause) {
            drawn << FEngine->Title();
            const QStringList shown = Round();
            QCOMPARE(shown.size(), 1);
        }
        QCOMPARE(drawn, order);
        QCOMPARE(FEngine->CurStatus(), TStatus::GameOver);
        QVERIFY(FView->Errors.isEmpty());
    }

    void aDrawOrderThatIsNoDirectionFails_data()
    {
        QTest::addColumn<QString>("prizeSort");
        QTest::newRow("a function") << "random()";
        QTest::newRow("a statement") << "asc; delete from tb_Name";
        QTest::newRow("a word") << "ascending";
        QTest::newRow("a number") << "1";
    }
    void aDrawOrderThatIsNoDirectionFails()
    {
        QFETCH(QString, prizeSort);
        AddPrize(QStringLiteral("一等奖"), 2, 1, 1);
        AddPrize(QStringLiteral("二等奖"), 1, 1, 2);
        AddNames({QStringLiteral("甲"), QStringLiteral("乙")});
        QVERIFY(WriteIniString(kMainSection, QStringLiteral("PrizeSort"), prizeSort));

        FEngine->KeySpace();
        QCOMPARE(FView->Errors.size(), 1);
        QVERIFY(FView->Errors.first().contains(prizeSort));
        QCOMPARE(FEngine->CurStatus(), TStatus::ExeRun);
        QCOMPARE(FView->Count(QStringLiteral("titles")), 0);

        // Mid-draw: the stop records its winners, then the load of the next
        // round fails and says why.
        QVERIFY(WriteIniString(kMainSection, QStringLiteral("PrizeSort"), QStringLiteral("asc")));
        FEngine->KeySpace();
        QVERIFY(WriteIniString(kMainSection, QStringLiteral("PrizeSort"), prizeSort));
        const QStringList shown = Round();
        QCOMPARE(FView->Errors.size(), 2);
        QCOMPARE(FEngine->CurStatus(), TStatus::GamePause);
        QCOMPARE(QueryColumn(QStringLiteral("select Title from tb_Name where PrizeID is not null")), shown);
        QCOMPARE(QueryColumn(QStringLiteral("select count(*) from tb_Name")), QStringList{"2"});
    }

    void noRepeatOption_data()
    {
        QTest::addColumn<bool>("notAllowRepeat");
        QTest::newRow("former winners are no candidates") << true;
        QTest::newRow("former winners are candidates") << false;
    }
    void noRepeatOption()
    {
        QFETCH(bool, notAllowRepeat);
        const QString first = AddPrize(QStringLiteral("一等奖"), 1, 1, 1);
        const QString second = AddPrize(QStringLiteral("二等奖"), 1, 1, 2);
        AddNames({QStringLiteral("甲")});
        FEngine->SetNotAllowRepeat(notAllowRepeat);

        FEngine->KeySpace();
        QCOMPARE(Round(), QStringList{"甲"});
        QCOMPARE(WinnersOf(first), QStringList{"甲"});
        QCOMPARE(FEngine->Title(), QStringLiteral("二等奖"));

        const QStringList shown = Round();
        if (notAllowRepeat) {
            // Nobody left: the roll stops at its first tick, the names on
            // show stay, nobody is recorded and the same round comes back.
            QVERIFY(shown.isEmpty());
            QCOMPARE(FView->Shown, QStringList{"甲"});
            QCOMPARE(FView->ShownCount, 1);
            QCOMPARE(WinnersOf(first), QStringList{"甲"});
            QVERIFY(WinnersOf(second).isEmpty());
            QCOMPARE(FEngine->Title(), QStringLiteral("二等奖"));
            QCOMPARE(FView->StatusLine, TDrawEngine::StatusLineText(QStringLiteral("二等奖"), 1, 1, 1, 0, 1));
        } else {
            // The former winner moves to the second prize; the first reopens
            // and, in prize order, comes up next.
            QCOMPARE(shown, QStringList{"甲"});
            QVERIFY(WinnersOf(first).isEmpty());
            QCOMPARE(WinnersOf(second), QStringList{"甲"});
            QCOMPARE(FEngine->Title(), QStringLiteral("一等奖"));
            QCOMPARE(FEngine->CurStatus(), TStatus::GamePause);
        }
    }

    void tooFewCandidates()
    {
        const QString id = AddPrize(QStringLiteral("三等奖"), 5, 3, 1);
        AddNames({QStringLiteral("甲"), QStringLiteral("乙")});
        FEngine->KeySpace();
        QCOMPARE(FEngine->CurNum(), 3);
        FEngine->KeySpace();
        FEngine->PreviewTick();
        QCOMPARE(FEngine->CurNum(), 2);
        QCOMPARE(Sorted(FView->Shown), (QStringList{"乙", "甲"}));
        FEngine->KeySpace();
        QCOMPARE(WinnersOf(id), (QStringList{"乙", "甲"}));
        // The prize stays open for the remaining places, still round 1.
        QCOMPARE(FEngine->CurStatus(), TStatus::GamePause);
        QCOMPARE(FView->StatusLine, TDrawEngine::StatusLineText(QStringLiteral("三等奖"), 3, 1, 2, 2, 5));
    }

    void noCandidates_data()
    {
        QTest::addColumn<QStringList>("winnersBefore");
        QTest::newRow("empty participant list") << QStringList();
        QTest::newRow("everybody has won") << QStringList{"甲", "乙"};
    }
    void noCandidates()
    {
        QFETCH(QStringList, winnersBefore);
        const QString earlier = AddPrize(QStringLiteral("特等奖"), 2, 2, 1);
        const QString id = AddPrize(QStringLiteral("一等奖"), 1, 1, 2);
        AddNames(winnersBefore);
        ExecOrFail(QStringLiteral("update tb_Name set PrizeID = ?"), {earlier.toInt()});
        if (winnersBefore.isEmpty())
            ExecOrFail(QStringLiteral("delete from tb_Prize where id = ?"), {earlier.toInt()});

        FEngine->KeySpace();
        const QString line = FView->StatusLine;
        QCOMPARE(FEngine->Title(), QStringLiteral("一等奖"));
        FEngine->KeySpace();
        FEngine->PreviewTick();
        QVERIFY(!FView->PreviewTimer);
        QVERIFY(!FEngine->PreviewTimerEnabled());
        QCOMPARE(FView->ShownCount, 0);
        // Further ticks of the stopped timer change nothing.
        FEngine->PreviewTick();
        QCOMPARE(FView->ShownCount, 0);
        FEngine->KeySpace();
        QVERIFY(WinnersOf(id).isEmpty());
        QCOMPARE(FEngine->CurStatus(), TStatus::GamePause);
        QCOMPARE(FView->StatusLine, line);
        QVERIFY(FView->Errors.isEmpty());
    }

    // Nothing to draw and nothing drawn: the operator is told to set the
    // prizes; no question, no empty results.
    void noPrizesAtAll()
    {
        AddNames({QStringLiteral("甲")});
        FSinks->Answers << true;
        FEngine->KeySpace();
        QVERIFY(FSinks->Questions.isEmpty());
        QCOMPARE(FEngine->CurStatus(), TStatus::ExeRun);
        QCOMPARE(FView->Log, (QStringList{"status:还没有设置奖项，请在右键菜单“第一步：设置奖项”中添加", "clearPrize"}));
    }

    // Started again on a stored draw: only one whose every place is taken
    // says so before the first Space.
    void theStoredStateBeforeTheFirstSpace_data()
    {
        QTest::addColumn<int>("places"); // of the one prize; 0: no prize
        QTest::addColumn<int>("winners");
        QTest::addColumn<QStringList>("log");
        QTest::newRow("no prize") << 0 << 0
                                  << QStringList{QStringLiteral("status:还没有设置奖项，请在右键菜单“第一步：设置奖项”中添加")};
        QTest::newRow("a place open") << 2 << 1 << QStringList();
        QTest::newRow("every place taken") << 2 << 2 << QStringList{QStringLiteral("status:全部奖项已抽取完毕")};
    }
    void theStoredStateBeforeTheFirstSpace()
    {
        QFETCH(int, places);
        QFETCH(int, winners);
        QFETCH(QStringList, log);
        AddNames({QStringLiteral("甲"), QStringLiteral("乙"), QStringLiteral("丙")});
        if (places > 0) {
            const QString id = AddPrize(QStringLiteral("一等奖"), places, 1, 1);
            ExecOrFail(QStringLiteral("update tb_Name set PrizeID = ? where id <= ?"), {id.toInt(), winners});
        }
        FEngine->ShowStoredState();
        QCOMPARE(FView->Log, log);
        QCOMPARE(FEngine->CurStatus(), TStatus::ExeRun);
    }

    void namesAreRecordedExactly()
    {
        // A quote, names of which one contains the other, and texts that mean
        // something to SQL: all drawn in one round, each recorded as itself.
        const QStringList names{"O'Neil", "张三", "张三丰", "a\"b", "100%", "x' or '1'='1", "tab\there"};
        const QString id = AddPrize(QStringLiteral("一等奖"), int(names.size()), int(names.size()), 1);
        AddNames(names);
        AddNames({QStringLiteral("张")}); // not drawn: must stay undrawn
        ExecOrFail(QStringLiteral("update tb_Name set PrizeID = 999 where Title = '张'"));

        FEngine->KeySpace();
        const QStringList shown = Round();
        QCOMPARE(Sorted(shown), Sorted(names));
        QCOMPARE(WinnersOf(id), Sorted(names));
        QCOMPARE(QueryColumn(QStringLiteral("select PrizeID from tb_Name where Title = '张'")), QStringList{"999"});
        // The prize id is stored as a number, as the view counts it.
        QCOMPARE(QueryColumn(QStringLiteral("select distinct typeof(PrizeID) from tb_Name")), QStringList{"integer"});
        QCOMPARE(FEngine->CurStatus(), TStatus::GameOver);
    }

    // The export reads each winner's round from the stops the engine logs,
    // whatever the order of the list; a winner drawn in place of an absentee
    // reads as the redraw round. Clearing the winners forgets them all, and
    // the redraws count from one again.
    void eachWinnerKeepsItsRound()
    {
        const QString prize = AddPrize(QStringLiteral("一等奖"), 5, 2, 1, QStringLiteral("游戏机"));
        AddNames(Numbered(QStringLiteral("员工"), 8));
        auto rounds = [] {
            QStringList ids;
            const TTextTable table = WithWinnerDetails(LoadNameTable(true, &ids), ids);
            QMap<QString, QString> byTitle;
            for (const QStringList& row : table.Rows) {
                [&] { QCOMPARE(row.value(3), QStringLiteral("游戏机")); }();
                byTitle.insert(row.value(1), row.value(4));
            }
            return byTitle;
        };
        for (int pass = 0; pass < 2; ++pass) {
            FEngine->KeySpace();
            QMap<QString, QString> expected;
            QStringList second;
            for (int round = 1; round <= 3; ++round) {
                const QStringList names = Round();
                if (round == 2)
                    second = names;
                for (const QString& name : names)
                    expected.insert(name, QString::number(round));
            }
            QCOMPARE(expected.size(), 5);
            QCOMPARE(rounds(), expected);

            // A winner of round 2 is not in the room: the place is drawn again.
            TWinnerRow absent;
            absent.NameId = QueryColumn(QStringLiteral("select id from tb_Name where Title = ?"), {second.at(0)})
                                .value(0)
                                .toLongLong();
            absent.Title = second.at(0);
            absent.PrizeId = prize.toLongLong();
            absent.PrizeTitle = QStringLiteral("一等奖");
            MarkAbsent({absent});
            FEngine->KeySpace();
            QCOMPARE(FEngine->Redraw(), 1);
            const QStringList replacement = Round();
            QCOMPARE(replacement.size(), 1);
            QVERIFY(!expected.contains(replacement.at(0)));
            expected.remove(second.at(0));
            expected.insert(replacement.at(0), QStringLiteral("第1次补抽"));
            QCOMPARE(rounds(), expected);
            QCOMPARE(FEngine->CurStatus(), TStatus::GameOver);

            QVERIFY(ClearAllWinners());
            QCOMPARE(rounds(), (QMap<QString, QString>{}));
        }
    }

    void repeatedTitlesInAHandMadeFile()
    {
        // The program never stores a title twice; a file filled by other
        // means may, and a round still shows each name once. What is stored
        // is what was shown: one participant per name on show, so the other
        // copy comes up in a round of its own.
        const QString id = AddPrize(QStringLiteral("一等奖"), 3, 3, 1);
        AddNames({QStringLiteral("甲"), QStringLiteral("甲"), QStringLiteral("乙")});
        FEngine->KeySpace();
        FEngine->KeySpace();
        for (int i = 0; i < 20; ++i) {
            FEngine->PreviewTick();
            QCOMPARE(Sorted(FView->Shown), (QStringList{"乙", "甲"}));
        }
        FEngine->KeySpace();
        QCOMPARE(WinnersOf(id), (QStringList{"乙", "甲"}));
        QCOMPARE(FEngine->CurStatus(), TStatus::GamePause);
        QCOMPARE(FEngine->CurNum(), 1);
        QCOMPARE(Round(), QStringList{"甲"});
        QCOMPARE(WinnersOf(id), (QStringList{"乙", "甲", "甲"}));
        QCOMPARE(FEngine->CurStatus(), TStatus::GameOver);
        QVERIFY(FView->Errors.isEmpty());
    }

    void aRepeatedTitleOfWhichOneCopyHasWon()
    {
        // A hand-made file: two participants named 甲, the first already a
        // winner of the first prize. The second prize draws the other one;
        // the first prize keeps its winner.
        const QString first = AddPrize(QStringLiteral("一等奖"), 1, 1, 1);
        const QString second = AddPrize(QStringLiteral("二等奖"), 1, 1, 2);
        AddNames({QStringLiteral("甲"), QStringLiteral("甲")});
        const QStringList ids = QueryColumn(QStringLiteral("select id from tb_Name order by id"));
        ExecOrFail(QStringLiteral("update tb_Name set PrizeID = ? where id = ?"), {first.toInt(), ids.at(0).toInt()});

        FEngine->KeySpace();
        QCOMPARE(FEngine->Title(), QStringLiteral("二等奖"));
        QCOMPARE(Round(), QStringList{"甲"});
        QVERIFY(FView->Errors.isEmpty());
        QCOMPARE(QueryColumn(QStringLiteral("select PrizeID from tb_Name order by id")), (QStringList{first, second}));
        QCOMPARE(FEngine->CurStatus(), TStatus::GameOver);
    }

    // Another window or another copy of the program changes the data while
    // the names roll. The stop stores the names on show exactly, or nothing
    // and says why; the names leave the stage and the round can be drawn again.
    void aStopRecordsOnlyWhatStillHolds_data()
    {
        QTest::addColumn<QString>("change");
        QTest::addColumn<QString>("reason"); // %1: the name on show that was changed
        QTest::addColumn<bool>("sameRound");
        QTest::newRow("a name on show deleted") << "delete" << "参选人“%1”已从名单中删除" << true;
        QTest::newRow("a name on show renamed") << "rename" << "参选人“%1”的名字已被修改" << true;
        QTest::newRow("a name on show won another prize meanwhile") << "won" << "参选人“%1”已经中奖" << true;
        QTest::newRow("the prize deleted") << "prize deleted" << "奖项“一等奖”已被删除" << false;
        QTest::newRow("its places filled by another copy") << "places filled" << "奖项“一等奖”的名额已满" << false;
        QTest::newRow("its places lowered") << "places lowered" << "奖项“一等奖”的名额已满" << false;
    }
    void aStopRecordsOnlyWhatStillHolds()
    {
        QFETCH(QString, change);
        QFETCH(QString, reason);
        QFETCH(bool, sameRound);
        const QString id = AddPrize(QStringLiteral("一等奖"), 4, 3, 1);
        const QString other = AddPrize(QStringLiteral("二等奖"), 5, 1, 2);
        const QStringList people{"甲", "乙", "丙", "丁", "戊", "己"};
        AddNames(people);

        FEngine->KeySpace();
        const QString ready = FView->StatusLine;
        FEngine->KeySpace();
        FEngine->PreviewTick();
        const QStringList shown = FView->Shown;
        QCOMPARE(shown.size(), 3);
        QStringList offStage;
        for (const QString& p : people)
            if (!shown.contains(p))
                offStage << p;

        // On a connection of its own, as the name list window or another
        // program would.
        const QString victim = shown.at(1);
        if (change == u"delete")
            ExecOrFail(QStringLiteral("delete from tb_Name where Title = ?"), {victim});
        else if (change == u"rename")
            ExecOrFail(QStringLiteral("update tb_Name set Title = Title || '（财务部）' where Title = ?"), {victim});
        else if (change == u"won")
            ExecOrFail(QStringLiteral("update tb_Name set PrizeID = ? where Title = ?"), {other.toInt(), victim});
        else if (change == u"prize deleted")
            ExecOrFail(QStringLiteral("delete from tb_Prize where id = ?"), {id.toInt()});
        else if (change == u"places filled")
            ExecOrFail(QStringLiteral("update tb_Name set PrizeID = ? where Title in (?, ?)"),
                       {id.toInt(), offStage.at(0), offStage.at(1)});
        else
            ExecOrFail(QStringLiteral("update tb_Prize set AllNum = 2 where id = ?"), {id.toInt()});
        const QStringList winnersBefore = QueryColumn(QStringLiteral("select id || ':' || ifnull(PrizeID, '') from tb_Name order by id"));

        FView->Log.clear();
        FEngine->KeySpace();
        QCOMPARE(FView->Errors, QStringList{NotStored(reason.arg(victim))});
        // Nothing of the round is stored, and the names leave the stage.
        QCOMPARE(QueryColumn(QStringLiteral("select id || ':' || ifnull(PrizeID, '') from tb_Name order by id")),
                 winnersBefore);
        QCOMPARE(FView->Shown, QStringList());
        QVERIFY(FEngine->NameList_Preview().isEmpty());
        QVERIFY(!FView->PreviewTimer);
        QCOMPARE(FView->Count(QStringLiteral("cue:stop")), 1);
        QCOMPARE(FEngine->CurStatus(), TStatus::GamePause);
        if (sameRound)
            QCOMPARE(FView->StatusLine, ready);
        else
            QVERIFY2(FView->StatusLine.startsWith(QStringLiteral("准备抽取 ")), qPrintable(FView->StatusLine));

        // The next roll draws from what is there now and stores it whole.
        FView->Errors.clear();
        const QString prize = FEngine->PrizeID();
        const QStringList before = WinnersOf(prize);
        const QStringList again = Round();
        QVERIFY(!again.isEmpty());
        QVERIFY(FView->Errors.isEmpty());
        QCOMPARE(WinnersOf(prize), Sorted(before + again));
    }

    // Titles that come back different from the engine than they are stored:
    // a hand-made file can hold them. They are drawn by their row like any
    // other, and the prize fills.
    void titlesThatDoNotComeBackTheSame_data()
    {
        QTest::addColumn<QString>("value"); // an SQL expression for the stored title
        QTest::addColumn<QString>("bound"); // the value of its parameter, if it has one
        QTest::newRow("NULL") << "NULL" << "";
        QTest::newRow("bytes that are not UTF-8") << "cast(x'41FF42' as text)" << "";
        QTest::newRow("an encoded lone surrogate") << "cast(x'43EDA080' as text)" << "";
        QTest::newRow("a lone surrogate stored by an older version, inside")
            << "?" << QString(QStringLiteral("D") + QChar(0xD800) + QStringLiteral("x"));
        QTest::newRow("a lone surrogate stored by an older version, at the end")
            << "?" << QString(QStringLiteral("E") + QChar(0xDC00));
        QTest::newRow("a lone surrogate stored by an older version, alone") << "?" << QString(QChar(0xD83D));
    }
    void titlesThatDoNotComeBackTheSame()
    {
        QFETCH(QString, value);
        QFETCH(QString, bound);
        const QString id = AddPrize(QStringLiteral("一等奖"), 3, 3, 1);
        AddNames({QStringLiteral("甲"), QStringLiteral("乙")});
        ExecOrFail(QStringLiteral("insert into tb_Name(Title) values(%1)").arg(value),
                   value == u"?" ? QVariantList{bound} : QVariantList{});
        const QString oddId = QueryColumn(QStringLiteral("select max(id) from tb_Name")).value(0);

        FEngine->KeySpace();
        const QStringList shown = Round();
        QCOMPARE(shown.size(), 3);
        QVERIFY(FView->Errors.isEmpty());
        QCOMPARE(QueryColumn(QStringLiteral("select count(*) from tb_Name where PrizeID = ?"), {id.toInt()}),
                 QStringList{"3"});
        QCOMPARE(QueryColumn(QStringLiteral("select PrizeID from tb_Name where id = ?"), {oddId.toInt()}),
                 QStringList{id});
        // The prize is complete: the draw is over.
        QCOMPARE(FEngine->CurStatus(), TStatus::GameOver);
        // The odd title is on show as the engine reads it.
        const QString odd = QueryColumn(QStringLiteral("select Title from tb_Name where id = ?"), {oddId.toInt()}).value(0);
        QVERIFY(shown.contains(odd));
    }

    // The stage keeps its connection from the prize load through the roll
    // to the stop. A database file put in place of the one it opened
    // meanwhile (a copy brought back, say) is the one that is read and
    // written, not the file that was replaced.
    void aDatabaseFileReplacedWhileTheRoundIsInHand_data()
    {
        QTest::addColumn<bool>("duringTheRoll");
        QTest::newRow("while the round waits for Space") << false;
        QTest::newRow("while the names roll") << true;
    }
    void aDatabaseFileReplacedWhileTheRoundIsInHand()
    {
        QFETCH(bool, duringTheRoll);
        const QString id = AddPrize(QStringLiteral("一等奖"), 2, 2, 1);
        AddNames({QStringLiteral("甲"), QStringLiteral("乙"), QStringLiteral("丙")});
        FEngine->KeySpace();
        QStringList shown;
        auto roll = [&] {
            FEngine->KeySpace();
            FEngine->PreviewTick();
            shown = FView->Shown;
        };
        if (duringTheRoll)
            roll();

        const QString db = GetExePath(kDbFile);
        QVERIFY(QFile::copy(db, db + QStringLiteral(".copy")));
        QVERIFY(QFile::remove(db));
        QVERIFY(QFile::rename(db + QStringLiteral(".copy"), db));
        // What only the new file holds.
        AddNames({QStringLiteral("新来的")});

        if (!duringTheRoll) {
            roll();
            QVERIFY(FEngine->NameList_All().contains(QStringLiteral("新来的")));
        }
        QCOMPARE(shown.size(), 2);
        FEngine->KeySpace();
        QVERIFY(FView->Errors.isEmpty());
        QCOMPARE(WinnersOf(id), Sorted(shown));
        QCOMPARE(FEngine->CurStatus(), TStatus::GameOver);
    }

    void aFailingWinnerUpdateKeepsTheRoundWhole()
    {
        const QString id = AddPrize(QStringLiteral("一等奖"), 3, 3, 1);
        AddNames({QStringLiteral("甲"), QStringLiteral("坏"), QStringLiteral("乙")});
        ExecOrFail(QStringLiteral("create trigger refuse before update on tb_Name when new.Title = '坏'"
                                  " begin select raise(abort, 'refused'); end"));
        FEngine->KeySpace();
        Round();
        // One message, the round's, with the engine's words behind it.
        QCOMPARE(FSinks->Messages, QStringList());
        QCOMPARE(FView->Errors, QStringList{NotStored(QStringLiteral("数据库写入失败"))});
        QVERIFY2(FView->Details.value(0).contains(QStringLiteral("refused")), qPrintable(FView->Details.value(0)));
        // The winners of one stop are recorded together or not at all: the
        // same round comes back.
        QVERIFY(WinnersOf(id).isEmpty());
        QCOMPARE(FEngine->CurStatus(), TStatus::GamePause);
        QCOMPARE(FEngine->HadNum(), 0);
        QCOMPARE(FEngine->CurTimes(), 1);
    }

    void spaceTwiceWithinOneTick()
    {
        const QString id = AddPrize(QStringLiteral("一等奖"), 2, 2, 1);
        AddNames({QStringLiteral("甲"), QStringLiteral("乙"), QStringLiteral("丙")});
        FEngine->KeySpace();
        const QString line = FView->StatusLine;
        FEngine->KeySpace();
        FEngine->KeySpace();
        QVERIFY(WinnersOf(id).isEmpty());
        QCOMPARE(FEngine->CurStatus(), TStatus::GamePause);
        QCOMPARE(FView->StatusLine, line);
        QCOMPARE(FView->Count(QStringLiteral("cue:stop")), 1);
        QCOMPARE(FView->ShownCount, 0);
    }

    void inputsDuringAStepWaitForIt()
    {
        const QString id = AddPrize(QStringLiteral("一等奖"), 2, 2, 1);
        AddNames(Numbered(QStringLiteral("p"), 6));
        FEngine->KeySpace();

        // Space and a tick arrive while the roll start loads its candidates.
        FView->OnProcessMessages = [&] {
            FEngine->KeySpace();
            FEngine->PreviewTick();
            QVERIFY(FEngine->Busy());
        };
        FView->Log.clear();
        FEngine->KeySpace();
        QVERIFY(!FEngine->Busy());
        // The start ran to its end before the stop began; the tick that
        // waited behind the stop found the timer stopped and drew nothing.
        const int info = int(FView->Log.indexOf(QStringLiteral("prizeInfo")));
        const int stop = int(FView->Log.indexOf(QStringLiteral("cue:stop")));
        QVERIFY(info >= 0 && stop > info);
        QCOMPARE(FView->ShownCount, 0);
        QVERIFY(WinnersOf(id).isEmpty());
        QCOMPARE(FEngine->CurStatus(), TStatus::GamePause);

        // Space arriving in the middle of a draw: the draw completes and the
        // stop records exactly the names it put on show.
        FEngine->KeySpace();
        FView->OnProcessMessages = [&] { FEngine->KeySpace(); };
        FEngine->PreviewTick();
        QCOMPARE(FView->ShownCount, 1);
        QCOMPARE(FView->Shown.size(), 2);
        QCOMPARE(WinnersOf(id), Sorted(FView->Shown));
        QCOMPARE(FEngine->CurStatus(), TStatus::GameOver);
    }

    void ticksThatFallBehindAreJoined()
    {
        AddPrize(QStringLiteral("一等奖"), 1, 1, 1);
        AddNames(Numbered(QStringLiteral("p"), 3));
        FEngine->KeySpace();
        FEngine->KeySpace();
        FView->OnProcessMessages = [&] {
            FEngine->PreviewTick();
            FEngine->PreviewTick();
            FEngine->PreviewTick();
        };
        FEngine->PreviewTick();
        QCOMPARE(FView->ShownCount, 2);
    }

    void aMenuCommandWhileNamesRoll()
    {
        const QString id = AddPrize(QStringLiteral("一等奖"), 2, 1, 1);
        AddNames(Numbered(QStringLiteral("p"), 4));
        FEngine->KeySpace();
        FEngine->KeySpace();
        FEngine->PreviewTick();
        // "第三步：开始抽奖" does not stop the roll: the timer goes on drawing.
        FEngine->NOpenPrizeTaskClick();
        QCOMPARE(FEngine->CurStatus(), TStatus::GamePause);
        QVERIFY(FEngine->PreviewTimerEnabled());
        FEngine->PreviewTick();
        QCOMPARE(FView->ShownCount, 2);
        // The next Space starts a fresh roll; the stop after it records only
        // what that roll drew.
        FEngine->KeySpace();
        QCOMPARE(FEngine->CurStatus(), TStatus::GameStart);
        FEngine->KeySpace();
        QVERIFY(WinnersOf(id).isEmpty());
        QCOMPARE(Round().size(), 1);
        QCOMPARE(WinnersOf(id).size(), 1);
    }

    void theWayBackFromTheResults()
    {
        const QString id = AddPrize(QStringLiteral("一等奖"), 1, 1, 1);
        AddNames({QStringLiteral("甲"), QStringLiteral("乙")});
        FEngine->KeySpace();
        FSinks->Answers << true;
        const QStringList shown = Round();
        QCOMPARE(FEngine->CurStatus(), TStatus::ShowLucky);

        FEngine->RunStep([&] { FEngine->ReturnBack(); });
        QCOMPARE(FEngine->CurStatus(), TStatus::GameStart);
        QVERIFY(!FEngine->PreviewTimerEnabled());
        // The next Space takes the stop path: the stop cue, nobody recorded,
        // the end-of-draw question again.
        FView->Log.clear();
        FEngine->KeySpace();
        QCOMPARE(FView->Log.first(), QStringLiteral("cue:stop"));
        QCOMPARE(WinnersOf(id), shown);
        QCOMPARE(FSinks->Questions, (QStringList{kAskAll, kAskAll}));
        QCOMPARE(FEngine->CurStatus(), TStatus::GameOver);

        // Back again, with the winners cleared meanwhile in another window:
        // the names of the last round are not recorded a second time.
        FSinks->Answers << true;
        FEngine->KeySpace();
        QCOMPARE(FEngine->CurStatus(), TStatus::ShowLucky);
        FEngine->RunStep([&] { FEngine->ReturnBack(); });
        QVERIFY(ClearAllWinners(kClearRestart));
        FEngine->KeySpace();
        QVERIFY(WinnersOf(id).isEmpty());
        QCOMPARE(FEngine->CurStatus(), TStatus::GamePause);
        QCOMPARE(FView->StatusLine, TDrawEngine::StatusLineText(QStringLiteral("一等奖"), 1, 1, 1, 0, 1));
    }

    void prizeRowsThatCannotBeDrawn_data()
    {
        QTest::addColumn<QString>("allNum");
        QTest::addColumn<QString>("perNum");
        QTest::newRow("no names per round") << "3" << "0";
        QTest::newRow("negative names per round") << "3" << "-2";
        QTest::newRow("total is no number") << "abc" << "1";
    }
    void prizeRowsThatCannotBeDrawn()
    {
        // Rows the prize editor never stores, in a file edited by hand.
        QFETCH(QString, allNum);
        QFETCH(QString, perNum);
        ExecOrFail(QStringLiteral("insert into tb_Prize(Title, AllNum, PerNum, Sort) values('坏奖', ?, ?, 1)"),
                   {allNum, perNum});
        AddNames({QStringLiteral("甲")});
        FEngine->KeySpace();
        QCOMPARE(FView->Errors.size(), 1);
        QCOMPARE(FEngine->CurStatus(), TStatus::ExeRun);
        QCOMPARE(FView->Count(QStringLiteral("titles")), 0);
    }

    void aFailingQueryEndsTheStepOnly()
    {
        AddPrize(QStringLiteral("一等奖"), 1, 1, 1);
        AddNames({QStringLiteral("甲")});
        FEngine->KeySpace();
        ExecOrFail(QStringLiteral("drop table tb_Name"));
        FEngine->KeySpace();
        // The roll had started when the candidate query failed.
        QCOMPARE(FView->Errors.size(), 1);
        QCOMPARE(FEngine->CurStatus(), TStatus::GameStart);
        QVERIFY(!FEngine->PreviewTimerEnabled());
        // The engine takes the next input as usual.
        QVERIFY(!FEngine->Busy());
        FEngine->KeySpace();
        QCOMPARE(FView->Count(QStringLiteral("cue:stop")), 1);
    }

    void drawsAreUniformAndDistinct()
    {
        AddPrize(QStringLiteral("一等奖"), 3, 3, 1);
        const QStringList people = Numbered(QStringLiteral("p"), 10);
        AddNames(people);
        FEngine->KeySpace();
        FEngine->KeySpace();
        QHash<QString, int> hits;
        constexpr int kTicks = 3000;
        for (int t = 0; t < kTicks; ++t) {
            FEngine->PreviewTick();
            const QStringList shown = FEngine->NameList_Preview();
            QCOMPARE(QSet<QString>(shown.begin(), shown.end()).size(), 3);
            for (const QString& n : shown)
                ++hits[n];
            QCOMPARE(FEngine->CurNameRow(), int(FEngine->NameList_All().indexOf(shown.last())));
        }
        // Each name is expected 900 times (3 of 10 per tick); the band is
        // eight standard deviations wide on either side.
        for (const QString& p : people)
            QVERIFY2(hits.value(p) > 700 && hits.value(p) < 1100,
                     qPrintable(QStringLiteral("%1 drawn %2 times").arg(p).arg(hits.value(p))));
    }

    void aPrizeTitleHoldingTheWordReady()
    {
        AddPrize(QStringLiteral("准备奖"), 1, 1, 1);
        AddNames({QStringLiteral("甲")});
        FEngine->KeySpace();
        FEngine->KeySpace();
        QVERIFY(FView->StatusLine.startsWith(QStringLiteral("正在抽取 准备奖，")));
    }

    // ---------------------------------------------------------- results text

    void resultsText()
    {
        const QString first = AddPrize(QStringLiteral("一等奖"), 1, 1, 1, QStringLiteral("笔记本电脑"));
        const QString second = AddPrize(QStringLiteral("二等奖"), 2, 1, 2);
        AddPrize(QStringLiteral("三等奖"), 4, 1, 3, QStringLiteral("耳机")); // no winners: no block
        AddNames({QStringLiteral("张三"), QStringLiteral("李四"), QStringLiteral("王五"), QStringLiteral("赵六")});
        ExecOrFail(QStringLiteral("update tb_Name set PrizeID = ? where Title = '张三'"), {first.toInt()});
        ExecOrFail(QStringLiteral("update tb_Name set PrizeID = ? where Title in ('李四', '王五')"), {second.toInt()});

        int pumped = 0;
        const QString text = BuildLuckyResultText(QStringLiteral("晨川抽奖软件"), [&] { ++pumped; });
        const QString diaeresis(26, QChar(0x00A8));
        QCOMPARE(diaeresis, QStringLiteral("¨¨¨¨¨¨¨¨¨¨¨¨¨¨¨¨¨¨¨¨¨¨¨¨¨¨"));
        QCOMPARE(text, QStringLiteral("晨川抽奖软件\r抽奖结果\r") + diaeresis
                           + QStringLiteral("\r一等奖（1名）\r（奖品：笔记本电脑）\r张三\r"
                                            "\r二等奖（2名）\r李四\r王五\r"));
        QVERIFY(!text.contains(u'\n'));
        QVERIFY(pumped > 0);
    }

    void resultsTextCases_data()
    {
        QTest::addColumn<QString>("prizeSort");
        QTest::addColumn<QString>("itemText");
        QTest::addColumn<int>("winners");
        QTest::addColumn<QString>("expectedBody");
        QTest::newRow("no winners at all") << "asc" << "耳机" << 0 << "";
        QTest::newRow("item text of blanks") << "asc" << "   " << 1 << "\r甲奖（3名）\rw1\r\r乙奖（3名）\rw1b\r";
        QTest::newRow("three places, one winner") << "asc" << "" << 1 << "\r甲奖（3名）\rw1\r\r乙奖（3名）\rw1b\r";
        QTest::newRow("desc draw, ascending list")
            << "desc" << "书" << 2 << "\r甲奖（3名）\r（奖品：书）\rw1\rw2\r\r乙奖（3名）\r（奖品：书）\rw1b\rw2b\r";
    }
    void resultsTextCases()
    {
        QFETCH(QString, prizeSort);
        QFETCH(QString, itemText);
        QFETCH(int, winners);
        QFETCH(QString, expectedBody);
        QVERIFY(WriteIniString(kMainSection, QStringLiteral("PrizeSort"), prizeSort));
        const QString b = AddPrize(QStringLiteral("乙奖"), 3, 1, 2, itemText);
        const QString a = AddPrize(QStringLiteral("甲奖"), 3, 1, 1, itemText);
        for (int i = 1; i <= winners; ++i) {
            ExecOrFail(QStringLiteral("insert into tb_Name(Title, PrizeID) values(?, ?)"),
                       {QStringLiteral("w%1").arg(i), a.toInt()});
            ExecOrFail(QStringLiteral("insert into tb_Name(Title, PrizeID) values(?, ?)"),
                       {QStringLiteral("w%1b").arg(i), b.toInt()});
        }
        AddNames({QStringLiteral("undrawn")});
        QCOMPARE(BuildLuckyResultText(QStringLiteral("T")),
                 QStringLiteral("T\r抽奖结果\r") + QString(26, QChar(0x00A8)) + expectedBody);
    }

    void resultsTextFailure()
    {
        ExecOrFail(QStringLiteral("drop view vb_Prize_HadNum"));
        QVERIFY_THROWS_EXCEPTION(ESQLiteException, BuildLuckyResultText(QStringLiteral("T")));
    }
};

QTEST_GUILESS_MAIN(TestDrawEngine)
#include "tst_draw_engine.moc"
