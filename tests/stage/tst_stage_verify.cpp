// The verifiable draw on the stage window: the commitment panel with its QR
// code of everything the commitment binds, the order and the option in
// words, the input box "现场随机数", the commitment and the draw log's chain
// head in the top-left corner and the public value large beneath them, the
// reveal panel with the whole chain head, the menu entry "公布种子(&R)" and
// "重新开始抽奖" withdrawing before it clears.

#include "StageTestKit.h"
#include "uCommitmentPanel.h"
#include "uDrawCommitment.h"
#include "uDrawLog.h"
#include "uVerifiableDraw.h"
#include "ufrmMain.h"

#include <QAction>
#include <QMenu>
#include <QContextMenuEvent>
#include <QTest>
#include <QTimer>

namespace {

const QStringList kNames = {QStringLiteral("张三"), QStringLiteral("李四"), QStringLiteral("王五"),
                            QStringLiteral("赵六"), QStringLiteral("😀派对")};

void Space(QWidget* target) { QTest::keyClick(target, Qt::Key_Space); }

} // namespace

class TestStageVerify : public QObject {
    Q_OBJECT

    std::unique_ptr<TTestSinks> FSinks;
    std::unique_ptr<TTempProgramFolder> FFolder;
    std::unique_ptr<TFrmMain> FMain;

    void MakeWindow()
    {
        FMain = std::make_unique<TFrmMain>();
        FMain->SetCuePlayer(std::make_unique<TFakeCuePlayer>());
        FMain->show();
        QVERIFY(QTest::qWaitForWindowExposed(FMain.get()));
    }

    // What the menu offers as it opens.
    bool RevealOffered()
    {
        QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(10, 10), FMain->mapToGlobal(QPoint(10, 10)));
        QCoreApplication::sendEvent(FMain.get(), &event);
        const bool enabled = FMain->NRevealSeed->isEnabled();
        FMain->pmMain->hide();
        return enabled;
    }

private Q_SLOTS:
    void init()
    {
        FSinks = std::make_unique<TTestSinks>();
        FFolder = std::make_unique<TTempProgramFolder>();
        QVERIFY(SetVerifiableDrawEnabled(true));
    }
    void cleanup()
    {
        FMain.reset();
        FFolder.reset();
        FSinks.reset();
    }

    void aWholeDrawOnTheStage()
    {
        const QString prize = AddPrize(QStringLiteral("一等奖"), 2, 2, 1);
        AddNames(kNames);
        MakeWindow();
        QCOMPARE(FMain->NRevealSeed->text(), QStringLiteral("公布种子(&R)"));
        QVERIFY(!RevealOffered());

        Space(FMain.get());
        TCommitmentPanel* panel = FMain->pnlCommitment;
        QVERIFY(panel->isVisible());
        const TDrawCommitment c = *FMain->Engine().Commitment();
        QCOMPARE(FMain->lblCurrentPrize->text(), QStringLiteral("请记录公证码，然后按空格键输入现场随机数"));
        QCOMPARE(panel->HexText(), TCommitmentPanel::TwoLineHex(c.Commitment));
        QCOMPARE(panel->HexText().split(u'\n').size(), 2);
        QCOMPARE(panel->HexText().remove(u' ').remove(u'\n'), c.Commitment);
        // The code holds everything C binds but the seed, and C.
        QCOMPARE(panel->QrText(), QStringLiteral("chenchuan-raffle verifiable draw v2\nparticipants_sha256=%1\n"
                                                 "prizes_sha256=%2\norder=asc\nno_repeat=1\ncommitment=%3")
                                      .arg(c.ParticipantsSha256, c.PrizesSha256, c.Commitment));
        QCOMPARE(panel->Details(), QStringLiteral("名单指纹 ") + GroupHex(c.ParticipantsSha256) + QStringLiteral("\n奖项指纹 ")
                                       + GroupHex(c.PrizesSha256)
                                       + QStringLiteral("\n抽奖顺序 从前面奖项开始抽奖（大奖 -> 小奖）"
                                                        "\n重复中奖 不允许重复中奖（每人只能中奖一次）"));
        // The panel lies on the stage, between the titles and the bottom band.
        QVERIFY(FMain->rect().contains(panel->geometry()));
        QVERIFY(panel->geometry().top() >= FMain->lblSubTitle->geometry().bottom());
        // A commitment shown but not entered can be taken back.
        QVERIFY(RevealOffered());

        // Cancel, then OK.
        Space(FMain.get());
        QCOMPARE(FSinks->InputDialogs,
                 QStringList{QStringLiteral("现场随机数|请输入现场观众报出的随机数（1 到 40 位数字）：")});
        QVERIFY(panel->isVisible());
        FSinks->Inputs << QStringLiteral("20240126");
        Space(FMain.get());
        QVERIFY(!panel->isVisible());
        QCOMPARE(FMain->CurStatus(), TStatus::GamePause);
        QVERIFY(FMain->lblVerify->isVisible());
        QCOMPARE(FMain->lblVerify->text(), QStringLiteral("公证抽奖  公证码 ") + GroupHex(c.Commitment.left(16))
                                                + QStringLiteral(" …  记录链 ") + DrawLogHead().left(8));
        // The number stays in view, large enough to read from the hall: at
        // least a third of the names' size, on the stage, clear of the names.
        QVERIFY(FMain->lblPublicValue->isVisible());
        QCOMPARE(FMain->lblPublicValue->text(), QStringLiteral("现场随机数 20240126"));
        QVERIFY(FMain->lblPublicValue->font().pointSizeF() * 3 >= FMain->lblLucky->font().pointSizeF());
        QVERIFY(FMain->rect().contains(FMain->lblPublicValue->geometry()));
        QVERIFY(RevealOffered());

        // The roll: while names roll the seed cannot be revealed.
        Space(FMain.get());
        QVERIFY(FMain->tmrPreview->isActive());
        QVERIFY(!RevealOffered());
        QTRY_VERIFY(!FMain->Engine().NameList_Preview().isEmpty());
        Space(FMain.get());
        const QStringList expected =
            DrawRound(c.Seed, QStringLiteral("20240126"), prize.toLongLong(), 1, 0, kNames, 2).Winners;
        QCOMPARE(FMain->lblLucky->text(), expected.join(u'\n') + u'\n');
        QStringList sorted = expected;
        sorted.sort();
        QCOMPARE(WinnersOf(prize), sorted);

        // The end: the seed on show beside its commitment, the last winners
        // still in view above it.
        QVERIFY(panel->isVisible());
        QVERIFY(panel->ShowsSeed());
        QCOMPARE(panel->HexText().remove(u' ').remove(u'\n'), QString::fromLatin1(c.Seed.toHex()));
        QCOMPARE(panel->QrText(), QString::fromLatin1(c.Seed.toHex()));
        QCOMPARE(panel->Heading(), QStringLiteral("公布抽奖种子：本次公证抽奖已完成"));
        // The whole chain head, the reveal entry in it: the hall's photo pins the log.
        QCOMPARE(panel->Details(), QStringLiteral("公证码     ") + GroupHex(c.Commitment)
                                       + QStringLiteral("\n现场随机数 20240126\n记录链头   ") + GroupHex(DrawLogHead())
                                       + QStringLiteral("\n用导出的抽奖记录、全部名单和奖项，任何人都能复核每一轮的中奖名单"));
        QCOMPARE(QueryColumn(QStringLiteral("select Event from tb_DrawLog order by id desc limit 1")),
                 QStringList{QStringLiteral("reveal")});
        QVERIFY(panel->geometry().top() >= FMain->lblLucky->geometry().bottom());
        QVERIFY(!FMain->lblVerify->isVisible());
        QVERIFY(!FMain->lblPublicValue->isVisible());
        QCOMPARE(FSinks->Questions, QStringList{QStringLiteral("已经抽奖完毕，是否显示所有抽奖结果？")});
    }

    // "重新开始抽奖" in the middle of a verifiable draw reveals the seed
    // first; the next Space begins a new draw with a new commitment.
    void restartRevealsFirst()
    {
        AddPrize(QStringLiteral("一等奖"), 4, 2, 1);
        AddNames(kNames);
        MakeWindow();
        Space(FMain.get());
        FSinks->Inputs << QStringLiteral("1");
        Space(FMain.get());
        const QString first = FMain->Engine().Commitment()->Commitment;
        Space(FMain.get());
        QTRY_VERIFY(!FMain->Engine().NameList_Preview().isEmpty());
        Space(FMain.get());

        // The line in the corner follows the chain after the stop; the
        // number stays until the reveal.
        QCOMPARE(FMain->lblVerify->text().right(8), DrawLogHead().left(8));
        QVERIFY(FMain->lblPublicValue->isVisible());
        QCOMPARE(FMain->lblPublicValue->text(), QStringLiteral("现场随机数 1"));
        FSinks->Answers << true;
        FMain->NPrizeAgain->trigger();
        QCOMPARE(FSinks->Questions, QStringList{QStringLiteral("执行此操作将清除所有中奖记录，且不能恢复！本次公证抽奖尚未结束，将被撤回"
                                                               "（记入抽奖记录，复核时不予通过）。是否继续执行？")});
        QCOMPARE(FMain->pnlCommitment->Heading(), QStringLiteral("公布抽奖种子：本次公证抽奖已撤回"));
        QCOMPARE(FSinks->Done, QStringList{QStringLiteral("已经清空全部中奖记录，请重新抽奖！")});
        QVERIFY(!FMain->Engine().CommitmentOpen());
        QVERIFY(FMain->pnlCommitment->ShowsSeed());
        QCOMPARE(FMain->Engine().LastRevealed()->Commitment, first);
        QCOMPARE(QueryColumn(QStringLiteral("select count(*) from tb_Name where PrizeID is not null")),
                 QStringList{QStringLiteral("0")});

        Space(FMain.get());
        QVERIFY(FMain->Engine().AwaitingPublicValue());
        QVERIFY(FMain->Engine().Commitment()->Commitment != first);
        QVERIFY(!FMain->pnlCommitment->ShowsSeed());
    }

    // A commitment taken back before its public value leaves the stage as
    // it was before the first Space: no seed is asked for any more.
    void aCommitmentTakenBack()
    {
        AddPrize(QStringLiteral("一等奖"), 2, 2, 1);
        AddNames(kNames);
        MakeWindow();
        QCOMPARE(FMain->lblCurrentPrize->text(), QStringLiteral("请按空格键开始抽奖"));
        Space(FMain.get());
        QCOMPARE(FMain->lblCurrentPrize->text(), QStringLiteral("请记录公证码，然后按空格键输入现场随机数"));
        QVERIFY(RevealOffered());
        FMain->NRevealSeed->trigger();
        QVERIFY(FMain->pnlCommitment->ShowsSeed());
        QCOMPARE(FMain->lblCurrentPrize->text(), QStringLiteral("请按空格键开始抽奖"));
    }

    // With the mode off, the stage draws as it always has.
    void modeOff()
    {
        QVERIFY(SetVerifiableDrawEnabled(false));
        AddPrize(QStringLiteral("一等奖"), 1, 1, 1);
        AddNames(kNames);
        MakeWindow();
        Space(FMain.get());
        QCOMPARE(FMain->CurStatus(), TStatus::GamePause);
        QVERIFY(!FMain->pnlCommitment->isVisible());
        QVERIFY(!FMain->lblVerify->isVisible());
        QVERIFY(FSinks->InputDialogs.isEmpty());
        QVERIFY(!RevealOffered());
    }
};

QTEST_MAIN(TestStageVerify)
#include "tst_stage_verify.moc"
