// An absent winner redrawn on the stage: the menu entry, the dialog and its
// keys, the redraw round that fills exactly the freed places, absentees out
// of the candidates until a clear, and the draw log written along the way.

#include "StageTestKit.h"
#include "uDataAccess.h"
#include "uDrawLog.h"
#include "ufrmAbsent.h"
#include "ufrmMain.h"

#include <QAction>
#include <QDialogButtonBox>
#include <QFile>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>

namespace {

// The names in the absentee list, oldest mark first.
QStringList Absentees()
{
    QStringList out;
    for (const TAbsentRow& a : LoadAbsentees())
        out << a.Title;
    return out;
}

} // namespace

class TestStageRedraw : public QObject {
    Q_OBJECT

    TTestSinks* FSinks = nullptr;
    TTempProgramFolder* FFolder = nullptr;
    TFrmMain* FMain = nullptr;
    TFakeCuePlayer* FCues = nullptr;
    // What the dialog does when the stage opens it: tick these winners and
    // press Enter. Empty: press Esc.
    QStringList FTick;
    // What the dialog showed: "heading" lines and "  winner" lines.
    QStringList FDialogLines;

    void MakeWindow()
    {
        FMain = new TFrmMain;
        auto cues = std::make_unique<TFakeCuePlayer>();
        FCues = cues.get();
        FMain->SetCuePlayer(std::move(cues));
        FMain->ToggleFullScreen();
        FMain->setWindowState(Qt::WindowNoState);
        FMain->resize(1101, 699);
        FMain->show();
        QVERIFY(QTest::qWaitForWindowExposed(FMain));
        FMain->ExecDialog = [this](QDialog& d) { return RunDialog(static_cast<TfrmAbsent&>(d)); };
    }

    // Works the dialog with the keyboard, as an operator would.
    bool RunDialog(TfrmAbsent& dialog)
    {
        dialog.show();
        if (!QTest::qWaitForWindowExposed(&dialog))
            return false;
        FDialogLines.clear();
        QTreeWidget* list = dialog.lstWinners;
        for (int h = 0; h < list->topLevelItemCount(); ++h) {
            QTreeWidgetItem* heading = list->topLevelItem(h);
            FDialogLines << heading->text(0);
            for (int c = 0; c < heading->childCount(); ++c)
                FDialogLines << QStringLiteral("  ") + heading->child(c)->text(0);
        }
        if (FTick.isEmpty()) {
            QTest::keyClick(list, Qt::Key_Escape);
            return dialog.result() == QDialog::Accepted;
        }
        // Walk down the list, ticking with Space, skipping the headings.
        QTreeWidgetItem* item = list->currentItem();
        for (int guard = 0; item && guard < 200; ++guard) {
            if (item->parent() && FTick.contains(item->text(0)))
                QTest::keyClick(list, Qt::Key_Space);
            QTest::keyClick(list, Qt::Key_Down);
            if (list->currentItem() == item)
                break;
            item = list->currentItem();
        }
        QTest::keyClick(list, Qt::Key_Return);
        return dialog.result() == QDialog::Accepted;
    }

    // Space to start, one tick, Space to stop: the names recorded.
    QStringList Round()
    {
        TDrawEngine& engine = FMain->Engine();
        QTest::keyClick(FMain, Qt::Key_Space);
        engine.PreviewTick();
        const QStringList shown = engine.NameList_Preview();
        QTest::keyClick(FMain, Qt::Key_Space);
        return shown;
    }

    void MarkAbsent(const QStringList& names)
    {
        FTick = names;
        FMain->pmMain->aboutToShow();
        QVERIFY(FMain->NRedrawAbsent->isEnabled());
        FMain->NRedrawAbsent->trigger();
    }

private Q_SLOTS:
    void init()
    {
        FSinks = new TTestSinks;
        FFolder = new TTempProgramFolder;
        FTick.clear();
        FDialogLines.clear();
    }
    void cleanup()
    {
        delete FMain;
        FMain = nullptr;
        delete FFolder;
        delete FSinks;
    }

    void entryNeedsWinnersAndNoRoll()
    {
        AddPrize(QStringLiteral("一等奖"), 2, 1, 1);
        AddNames({QStringLiteral("甲"), QStringLiteral("乙"), QStringLiteral("丙")});
        MakeWindow();
        const QList<QAction*> actions = FMain->pmMain->actions();
        QCOMPARE(actions.indexOf(FMain->NRedrawAbsent), actions.indexOf(FMain->NShowLuckyName) + 1);
        QCOMPARE(actions.indexOf(FMain->NExportLog), actions.indexOf(FMain->NExportLucky) + 1);

        FMain->pmMain->aboutToShow();
        QVERIFY(!FMain->NRedrawAbsent->isEnabled()); // nobody has won yet
        QTest::keyClick(FMain, Qt::Key_Space);
        Round();
        FMain->pmMain->aboutToShow();
        QVERIFY(FMain->NRedrawAbsent->isEnabled());
        QTest::keyClick(FMain, Qt::Key_Space); // names roll
        FMain->Engine().PreviewTick();
        FMain->pmMain->aboutToShow();
        QVERIFY(!FMain->NRedrawAbsent->isEnabled());
        QTest::keyClick(FMain, Qt::Key_Space);
        FMain->pmMain->aboutToShow();
        QVERIFY(FMain->NRedrawAbsent->isEnabled());
    }

    // The list: prize by prize, the latest stop's prize first and in it the
    // latest stop's winners first; Space ticks, Enter is OK, Esc changes nothing.
    void dialogOrderAndKeys()
    {
        const QString first = AddPrize(QStringLiteral("一等奖"), 1, 1, 1);
        const QString second = AddPrize(QStringLiteral("二等奖"), 4, 2, 2);
        AddNames({QStringLiteral("甲"), QStringLiteral("乙"), QStringLiteral("丙"), QStringLiteral("丁"),
                  QStringLiteral("戊"), QStringLiteral("己")});
        MakeWindow();
        QTest::keyClick(FMain, Qt::Key_Space);
        const QStringList a = Round();
        const QStringList b = Round();
        const QStringList c = Round();
        QCOMPARE(a.size() + b.size() + c.size(), 5);

        FTick.clear(); // Esc
        FMain->pmMain->aboutToShow();
        FMain->NRedrawAbsent->trigger();
        QCOMPARE(FDialogLines, (QStringList{QStringLiteral("二等奖"), QStringLiteral("  ") + c.at(0),
                                            QStringLiteral("  ") + c.at(1), QStringLiteral("  ") + b.at(0),
                                            QStringLiteral("  ") + b.at(1), QStringLiteral("一等奖"),
                                            QStringLiteral("  ") + a.at(0)}));
        QVERIFY(Absentees().isEmpty());
        QCOMPARE(WinnersOf(second).size(), 4);

        MarkAbsent({b.at(1), a.at(0)});
        QCOMPARE(Sorted(Absentees()), Sorted({b.at(1), a.at(0)}));
        QCOMPARE(WinnersOf(first), QStringList());
        QCOMPARE(WinnersOf(second), Sorted({c.at(0), c.at(1), b.at(0)}));
    }

    // The whole story: a winner is not in the room, the place is drawn again
    // on stage from the others, the draw goes on where it was, and the log
    // and the absentee list tell what happened.
    void absentWinnerRedrawn()
    {
        const QString first = AddPrize(QStringLiteral("一等奖"), 2, 2, 1);
        const QString second = AddPrize(QStringLiteral("二等奖"), 1, 1, 2);
        const QStringList everyone{QStringLiteral("甲"), QStringLiteral("乙"), QStringLiteral("丙"),
                                   QStringLiteral("丁"), QStringLiteral("戊")};
        AddNames(everyone);
        MakeWindow();
        QTest::keyClick(FMain, Qt::Key_Space);
        const QStringList won = Round();
        QCOMPARE(won.size(), 2);
        QCOMPARE(FMain->lblCurrentPrize->text(), QStringLiteral("准备抽取 二等奖，本轮抽取 1 名（第1轮 / 总1轮，已抽0名 / 共 1名）"));

        const QString absentee = won.at(1);
        MarkAbsent({absentee});
        QCOMPARE(FMain->CurStatus(), TStatus::GamePause);
        QCOMPARE(FMain->lblCurrentPrize->text(),
                 QStringLiteral("准备补抽 一等奖，本轮补抽 1 名（第1次补抽，已抽1名 / 共 2名）"));
        QCOMPARE(WinnersOf(first), QStringList{won.at(0)});

        QTest::keyClick(FMain, Qt::Key_Space);
        QCOMPARE(FMain->lblCurrentPrize->text(),
                 QStringLiteral("正在补抽 一等奖，本轮补抽 1 名（第1次补抽，已抽1名 / 共 2名）"));
        QStringList candidates = FMain->Engine().NameList_All();
        QStringList expected;
        for (const QString& n : everyone)
            if (n != won.at(0) && n != absentee)
                expected << n;
        QCOMPARE(Sorted(candidates), Sorted(expected));
        FMain->Engine().PreviewTick();
        const QStringList refill = FMain->Engine().NameList_Preview();
        QCOMPARE(refill.size(), 1);
        QTest::keyClick(FMain, Qt::Key_Space);
        QVERIFY(refill.first() != absentee);
        QCOMPARE(WinnersOf(first), Sorted({won.at(0), refill.first()}));
        // The draw goes on where it was.
        QCOMPARE(FMain->lblCurrentPrize->text(), QStringLiteral("准备抽取 二等奖，本轮抽取 1 名（第1轮 / 总1轮，已抽0名 / 共 1名）"));
        const QStringList last = Round();
        QCOMPARE(last.size(), 1);
        QVERIFY(last.first() != absentee);

        QCOMPARE(Absentees(), QStringList{absentee});
        const QList<TDrawLogEntry> log = ReadDrawLog();
        QStringList events;
        for (const TDrawLogEntry& e : log)
            events << e.Event + u'/' + e.Round + u'/' + e.Redraw;
        QCOMPARE(events, (QStringList{QStringLiteral("stop/1/0"), QStringLiteral("absent//1"),
                                      QStringLiteral("stop/0/1"), QStringLiteral("stop/1/0")}));
        QCOMPARE(WinnersFromJson(log.at(0).Winners), won);
        QCOMPARE(WinnersFromJson(log.at(1).Winners), QStringList{absentee});
        QCOMPARE(WinnersFromJson(log.at(2).Winners), QStringList{refill.first()});
        QCOMPARE(log.at(2).PrizeId, first);
        QCOMPARE(log.at(2).Candidates, QString::number(candidates.size()));
        // The log's hash of the round is the hash of the round's candidates.
        QCOMPARE(log.at(2).CandidateSha256, CandidateHash(candidates));
        QCOMPARE(log.at(2).RandomSource, QStringLiteral("system"));
        QCOMPARE(log.at(3).PrizeId, second);

        const TLogCheck check = CheckDrawLog(DrawLogCsvBytes(log));
        QCOMPARE(check.Mismatches, QStringList());
        QCOMPARE(check.StopsSinceClear, 3);
    }

    // An absentee stays out of the candidates while repeats are allowed too,
    // until the winners are cleared.
    void absenteeOutUntilAClear()
    {
        QVERIFY(WriteIniBool(kMainSection, QStringLiteral("NotAllowRepeat"), false));
        AddPrize(QStringLiteral("一等奖"), 1, 1, 1);
        AddPrize(QStringLiteral("二等奖"), 1, 1, 2);
        AddNames({QStringLiteral("甲"), QStringLiteral("乙"), QStringLiteral("丙")});
        MakeWindow();
        QVERIFY(!FMain->Engine().NotAllowRepeat());
        QTest::keyClick(FMain, Qt::Key_Space);
        const QStringList won = Round();
        MarkAbsent(won);
        QTest::keyClick(FMain, Qt::Key_Space);
        QCOMPARE(FMain->Engine().NameList_All().size(), 2);
        QVERIFY(!FMain->Engine().NameList_All().contains(won.first()));
        FMain->Engine().PreviewTick();
        QTest::keyClick(FMain, Qt::Key_Space);

        FSinks->Answers << true;
        FMain->NPrizeAgainClick();
        QCOMPARE(FSinks->Done, QStringList{QStringLiteral("已经清空全部中奖记录，请重新抽奖！")});
        QVERIFY(Absentees().isEmpty());
        QTest::keyClick(FMain, Qt::Key_Space);
        QCOMPARE(FMain->Engine().NameList_All().size(), 3);
        QCOMPARE(ReadDrawLog().last().Event, QStringLiteral("clear"));
        QCOMPARE(ReadDrawLog().last().Detail, QStringLiteral("重新开始抽奖"));
    }

    // Absentees of two prizes: one redraw round each, in the draw order,
    // each for exactly its places; then the ordinary draw.
    void oneRedrawRoundPerPrize()
    {
        QVERIFY(WriteIniString(kMainSection, QStringLiteral("PrizeSort"), QStringLiteral("desc")));
        const QString first = AddPrize(QStringLiteral("一等奖"), 2, 2, 1);
        const QString second = AddPrize(QStringLiteral("二等奖"), 2, 1, 2);
        AddPrize(QStringLiteral("三等奖"), 1, 1, 3);
        AddNames({QStringLiteral("甲"), QStringLiteral("乙"), QStringLiteral("丙"), QStringLiteral("丁"),
                  QStringLiteral("戊"), QStringLiteral("己"), QStringLiteral("庚"), QStringLiteral("辛"),
                  QStringLiteral("壬"), QStringLiteral("癸")});
        MakeWindow();
        QTest::keyClick(FMain, Qt::Key_Space);
        Round(); // 三等奖
        const QStringList s1 = Round(); // 二等奖 round 1
        const QStringList s2 = Round(); // 二等奖 round 2
        const QStringList f = Round();  // 一等奖
        QCOMPARE(FSinks->Questions, QStringList{QStringLiteral("已经抽奖完毕，是否显示所有抽奖结果？")});
        QCOMPARE(FMain->CurStatus(), TStatus::GameOver);

        MarkAbsent({s1.first(), s2.first(), f.first(), f.last()});
        QCOMPARE(FMain->lblCurrentPrize->text(),
                 QStringLiteral("准备补抽 二等奖，本轮补抽 2 名（第1次补抽，已抽0名 / 共 2名）"));
        QCOMPARE(Round().size(), 2);
        QCOMPARE(WinnersOf(second).size(), 2);
        QCOMPARE(FMain->lblCurrentPrize->text(),
                 QStringLiteral("准备补抽 一等奖，本轮补抽 2 名（第1次补抽，已抽0名 / 共 2名）"));
        QCOMPARE(Round().size(), 2);
        QCOMPARE(WinnersOf(first).size(), 2);
        QCOMPARE(FMain->CurStatus(), TStatus::GameOver);
    }

    // The winners of a stop and its log entry are stored together or not
    // at all: a log that cannot take the entry leaves the round unstored.
    void aStopWithoutItsEntryStoresNothing()
    {
        const QString prize = AddPrize(QStringLiteral("一等奖"), 1, 1, 1);
        AddNames({QStringLiteral("甲"), QStringLiteral("乙")});
        MakeWindow();
        QTest::keyClick(FMain, Qt::Key_Space);
        {
            TDbCommand command; // one connection: a fresh open would restore the table
            ExecOrFail(QStringLiteral("drop trigger tr_DrawLog_NoDelete"));
            ExecOrFail(QStringLiteral("drop trigger tr_DrawLog_NoUpdate"));
            ExecOrFail(QStringLiteral("drop table tb_DrawLog"));
            ExecOrFail(QStringLiteral(
                "create table tb_DrawLog(id integer primary key, Time text check(0), Event text, PrizeID, Prize, Round,"
                " Redraw, Candidates, CandidateSha256, Winners, RandomSource, Detail, Commitment, ParticipantsSha256,"
                " PrizesSha256, PublicValue, Seed)"));
        }
        Round();
        QCOMPARE(WinnersOf(prize), QStringList());
        QCOMPARE(FSinks->Errors, QStringList{QStringLiteral("本轮中奖名单未能保存，数据库写入失败，已全部撤销，请重新抽取本轮。")});
        QCOMPARE(FMain->lblCurrentPrize->text(),
                 QStringLiteral("准备抽取 一等奖，本轮抽取 1 名（第1轮 / 总1轮，已抽0名 / 共 1名）"));
    }

    void exportLogThroughTheMenu()
    {
        AddPrize(QStringLiteral("一等奖"), 1, 1, 1);
        AddNames({QStringLiteral("甲")});
        MakeWindow();
        QTest::keyClick(FMain, Qt::Key_Space);
        Round();
        const QString path = FFolder->Path() + QStringLiteral("记录");
        FSinks->SaveNames << path;
        FMain->NExportLog->trigger();
        QCOMPARE(FSinks->SaveDialogs.size(), 1);
        QVERIFY2(FSinks->SaveDialogs.first().startsWith(QStringLiteral("csv文件(*.csv)|csv|抽奖记录")),
                 qPrintable(FSinks->SaveDialogs.first()));
        QFile file(path + QStringLiteral(".csv"));
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), DrawLogCsvBytes(ReadDrawLog()));

        // An existing file is replaced only on Yes.
        FSinks->SaveNames << path + QStringLiteral(".csv");
        FSinks->Answers << false;
        QVERIFY(ClearAllWinners(kClearNameList));
        FMain->NExportLog->trigger();
        QCOMPARE(FSinks->Questions.last(), QStringLiteral("该文件已经存在，要覆盖吗？"));
        QFile again(path + QStringLiteral(".csv"));
        QVERIFY(again.open(QIODevice::ReadOnly));
        QCOMPARE(ParseCsv(again.readAll()).size(), 2); // header and the one stop
    }

    // Marked from the results display: the stage goes back to the draw with
    // the redraw round loaded.
    void fromTheResultsDisplay()
    {
        AddPrize(QStringLiteral("一等奖"), 1, 1, 1);
        AddNames({QStringLiteral("甲"), QStringLiteral("乙")});
        MakeWindow();
        FSinks->Answers << true;
        QTest::keyClick(FMain, Qt::Key_Space);
        const QStringList won = Round();
        QCOMPARE(FMain->CurStatus(), TStatus::ShowLucky);
        QVERIFY(FMain->ResultsGridOnShow());
        QVERIFY(FMain->tmrResultsPage->isActive());
        MarkAbsent(won);
        QVERIFY(!FMain->ResultsGridOnShow());
        QVERIFY(!FMain->tmrResultsPage->isActive());
        QVERIFY(!FMain->NReturnBack->isEnabled());
        QVERIFY(FMain->lblCurrentPrize->isVisible());
        QCOMPARE(FMain->CurStatus(), TStatus::GamePause);
        QCOMPARE(FMain->lblCurrentPrize->text(),
                 QStringLiteral("准备补抽 一等奖，本轮补抽 1 名（第1次补抽，已抽0名 / 共 1名）"));
        QCOMPARE(FCues->Log.last(), QStringLiteral("stop"));
    }
};

QTEST_MAIN(TestStageRedraw)
#include "tst_stage_redraw.moc"
