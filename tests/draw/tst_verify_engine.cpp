// The verifiable draw in the draw engine, without a window: the commitment
// before the first name, the public value, winners that follow from the
// seed, the options the commitment fixes, the reveal, and a draw that goes on
// under its commitment after a restart.

#include "QuietDrawView.h"
#include "DrawTestKit.h"
#include "TestSupport.h"
#include "uDbHelper.h"
#include "uDrawEngine.h"
#include "uErrors.h"
#include "uDrawLog.h"
#include "uVerifiableDraw.h"

#include <QTest>
#include <optional>

namespace {

class TVerifyView final : public TQuietDrawView {
public:
    QString StatusLine;
    QStringList Shown;
    QStringList Errors;
    std::optional<TDrawCommitment> OnShow; // the commitment panel's content
    bool SeedOnShow = false;
    int Commitments = 0, Reveals = 0, InputBoxes = 0;
    // Answers of the input box "现场随机数", first first; nothing cancels.
    QList<std::optional<QString>> Inputs;

    void ShowStatusLine(const QString& Text) override { StatusLine = Text; }
    QString StatusLineShown() const override { return StatusLine; }
    void ShowLuckyNames(const QStringList& Names) override { Shown = Names; }
    void StepFailed(const std::exception& Error) override
    {
        const auto* re = dynamic_cast<const ERaffleError*>(&Error);
        Errors << (re ? re->Message() : QString::fromUtf8(Error.what()));
    }
    void ShowCommitment(const TDrawCommitment& Commitment) override
    {
        OnShow = Commitment;
        SeedOnShow = false;
        ++Commitments;
    }
    void ShowRevealedSeed(const TDrawCommitment& Commitment) override
    {
        OnShow = Commitment;
        SeedOnShow = true;
        ++Reveals;
    }
    void HideCommitment() override
    {
        OnShow.reset();
        SeedOnShow = false;
    }
    bool InputPublicValue(QString& Value) override
    {
        ++InputBoxes;
        if (Inputs.isEmpty() || !Inputs.constFirst()) {
            if (!Inputs.isEmpty())
                Inputs.removeFirst();
            return false;
        }
        Value = *Inputs.takeFirst();
        return true;
    }
};

const QString kCommitmentStatus = QStringLiteral("请记录公证码，然后按空格键输入现场随机数");
const QString kAskAll = QStringLiteral("已经抽奖完毕，是否显示所有抽奖结果？");

const QStringList kNames = {QStringLiteral("张三"), QStringLiteral("李四"), QStringLiteral("王五"),
                            QStringLiteral("赵六"), QStringLiteral("😀派对"), QStringLiteral("！感叹"),
                            QStringLiteral("O'Brien"), QStringLiteral("Alice")};

} // namespace

class TestVerifyEngine : public QObject {
    Q_OBJECT

    std::unique_ptr<TTestSinks> FSinks;
    std::unique_ptr<TTempProgramFolder> FFolder;
    std::unique_ptr<TVerifyView> FView;
    std::unique_ptr<TDrawEngine> FEngine;

    void ModeOn(bool on = true) { QVERIFY(SetVerifiableDrawEnabled(on)); }

    // Space with the commitment on show, then the public value.
    void Commit(const QString& publicValue = QStringLiteral("8527"))
    {
        FEngine->KeySpace();
        QVERIFY(FEngine->AwaitingPublicValue());
        FView->Inputs << publicValue;
        FEngine->KeySpace();
        QVERIFY(FEngine->CommitmentOpen());
    }

    // Space, one tick, Space: returns what the hall saw when the roll stopped.
    QStringList Round()
    {
        FEngine->KeySpace();
        [&] { QCOMPARE(FEngine->CurStatus(), TStatus::GameStart); }();
        FEngine->PreviewTick();
        FEngine->KeySpace();
        return FView->Shown;
    }

    QStringList Undrawn()
    {
        return QueryColumn(QStringLiteral("select Title from tb_Name where PrizeID is null or PrizeID = ''"));
    }

private Q_SLOTS:
    void init()
    {
        FSinks = std::make_unique<TTestSinks>();
        FFolder = std::make_unique<TTempProgramFolder>();
        FView = std::make_unique<TVerifyView>();
        FEngine = std::make_unique<TDrawEngine>(*FView);
    }
    void cleanup()
    {
        FEngine.reset();
        FView.reset();
        FFolder.reset();
        FSinks.reset();
    }

    void modeOffDrawsAsAlways()
    {
        AddPrize(QStringLiteral("一等奖"), 1, 1, 1);
        AddNames(kNames);
        FEngine->KeySpace();
        QCOMPARE(FEngine->CurStatus(), TStatus::GamePause);
        QCOMPARE(FView->Commitments, 0);
        QCOMPARE(QueryColumn(QStringLiteral("select count(*) from tb_DrawCommitment")),
                 QStringList{QStringLiteral("0")});
    }

    // The first Space freezes the inputs into a commitment and shows it; the
    // next opens the input box; Cancel keeps the commitment on show; OK goes
    // on as the first Space goes without the mode.
    void commitmentBeforeTheFirstName()
    {
        ModeOn();
        const QString first = AddPrize(QStringLiteral("一等奖"), 3, 2, 2);
        const QString second = AddPrize(QStringLiteral("二等奖"), 2, 2, 1);
        AddNames(kNames);

        FEngine->KeySpace();
        QCOMPARE(FEngine->CurStatus(), TStatus::ExeRun);
        QCOMPARE(FView->StatusLine, kCommitmentStatus);
        QVERIFY(FView->OnShow && !FView->SeedOnShow);
        const TDrawCommitment shown = *FView->OnShow;
        QCOMPARE(shown.Seed.size(), 32);
        QCOMPARE(CommitmentHex(shown.Seed), shown.Commitment);
        QCOMPARE(shown.ParticipantsSha256, CandidateHash(kNames));
        // Draw order: Sort ascending, so 二等奖 (Sort 1) first.
        QCOMPARE(shown.PrizesSha256,
                 PrizesSha256({{second, QStringLiteral("二等奖"), QStringLiteral("2"), QStringLiteral("2"), QStringLiteral("1")},
                               {first, QStringLiteral("一等奖"), QStringLiteral("3"), QStringLiteral("2"), QStringLiteral("2")}}));
        // The seed is kept, not the commitment alone.
        QCOMPARE(QueryColumn(QStringLiteral("select Seed from tb_DrawCommitment")),
                 QStringList{QString::fromLatin1(shown.Seed.toHex())});

        // Cancel: still on show, still waiting.
        FView->Inputs << std::nullopt;
        FEngine->KeySpace();
        QCOMPARE(FView->InputBoxes, 1);
        QVERIFY(FEngine->AwaitingPublicValue());
        QVERIFY(FView->OnShow);
        QCOMPARE(FView->StatusLine, kCommitmentStatus);
        QCOMPARE(FEngine->CurStatus(), TStatus::ExeRun);

        // Nothing typed: said so, still waiting.
        FView->Inputs << QStringLiteral("   ");
        FEngine->KeySpace();
        QCOMPARE(FSinks->Errors, QStringList{QStringLiteral("请输入现场随机数，例如由现场观众报出的一串数字。")});
        QVERIFY(FEngine->AwaitingPublicValue());

        FView->Inputs << QStringLiteral(" 8527 ");
        FEngine->KeySpace();
        QCOMPARE(FView->InputBoxes, 3);
        QVERIFY(FEngine->CommitmentOpen());
        QCOMPARE(FEngine->Commitment()->PublicValue, QStringLiteral("8527"));
        QVERIFY(!FView->OnShow);
        QCOMPARE(FEngine->CurStatus(), TStatus::GamePause);
        QCOMPARE(FEngine->Title(), QStringLiteral("二等奖"));
        QCOMPARE(FView->StatusLine, TDrawEngine::StatusLineText(QStringLiteral("二等奖"), 2, 1, 1, 0, 2));
        QCOMPARE(QueryColumn(QStringLiteral("select PublicValue from tb_DrawCommitment")),
                 QStringList{QStringLiteral("8527")});
        QCOMPARE(FView->Commitments, 1);
    }

    // Each stop shows and records the round's computed winners, whatever the
    // last tick showed; the round's candidates are what the draw loaded.
    void winnersFollowFromTheSeed()
    {
        ModeOn();
        const QString first = AddPrize(QStringLiteral("一等奖"), 3, 2, 1);
        const QString second = AddPrize(QStringLiteral("二等奖"), 2, 2, 2);
        AddNames(kNames);
        Commit();
        const TDrawCommitment c = *FEngine->Commitment();

        const auto expect = [&](const QString& prize, qint64 round, int k) {
            return DrawRound(c.Seed, QStringLiteral("8527"), prize.toLongLong(), round, 0, Undrawn(), k).Winners;
        };
        QStringList all;
        const struct {
            QString Prize;
            qint64 Round;
            int K;
        } rounds[] = {{first, 1, 2}, {first, 2, 1}, {second, 1, 2}};
        for (const auto& r : rounds) {
            const QStringList expected = expect(r.Prize, r.Round, r.K);
            QCOMPARE(expected.size(), r.K);
            const QStringList shown = Round();
            QCOMPARE(shown, expected);
            QCOMPARE(FEngine->LastRound().Winners, expected);
            QCOMPARE(FEngine->LastRound().CandidateHash, CandidateHash(FEngine->LastRound().Sorted));
            all << shown;
        }
        QCOMPARE(WinnersOf(first), Sorted(all.mid(0, 3)));
        QCOMPARE(WinnersOf(second), Sorted(all.mid(3, 2)));
        // The end of the draw reveals the seed before it asks about the results.
        QVERIFY(!FEngine->CommitmentOpen());
        QCOMPARE(FView->Reveals, 1);
        QVERIFY(FView->SeedOnShow);
        QCOMPARE(FView->OnShow->Seed, c.Seed);
        QCOMPARE(FSinks->Questions, QStringList{kAskAll});
        QCOMPARE(QueryColumn(QStringLiteral("select count(*) from tb_DrawCommitment where RevealedAt is not null")),
                 QStringList{QStringLiteral("1")});
    }

    // A stop before the first tick records nobody; drawn again, the round
    // gives the same winners: stopping at another moment changes nothing.
    void theSameRoundGivesTheSameWinners()
    {
        ModeOn();
        const QString prize = AddPrize(QStringLiteral("一等奖"), 2, 2, 1);
        AddNames(kNames);
        Commit();
        FEngine->KeySpace();
        FEngine->KeySpace(); // no tick yet
        QCOMPARE(WinnersOf(prize), QStringList());
        QCOMPARE(FEngine->CurTimes(), 1);
        FEngine->KeySpace();
        for (int i = 0; i < 5; ++i)
            FEngine->PreviewTick();
        FEngine->KeySpace();
        const QStringList first = FView->Shown;
        const TDrawCommitment c = *FView->OnShow; // revealed at the end
        QCOMPARE(first, DrawRound(c.Seed, QStringLiteral("8527"), prize.toLongLong(), 1, 0, kNames, 2).Winners);
    }

    // The commitment fixes the draw order and the no-repeat option: changed
    // after the public value is known, they wait for the next draw.
    void theCommitmentFixesTheOptions()
    {
        ModeOn();
        const QString low = AddPrize(QStringLiteral("小奖"), 2, 2, 1);
        const QString middle = AddPrize(QStringLiteral("中奖"), 2, 2, 2);
        AddPrize(QStringLiteral("大奖"), 2, 2, 3);
        AddNames(kNames);
        Commit();
        QCOMPARE(FEngine->Title(), QStringLiteral("小奖"));
        QVERIFY(WriteIniString(kMainSection, QStringLiteral("PrizeSort"), QStringLiteral("desc")));
        FEngine->SetNotAllowRepeat(false);
        Round();
        QCOMPARE(FEngine->Title(), QStringLiteral("中奖"));
        FEngine->KeySpace();
        // Candidates: the undrawn only.
        QCOMPARE(Sorted(FEngine->NameList_All()), Sorted(Undrawn()));
        QCOMPARE(FEngine->NameList_All().size(), kNames.size() - 2);
        FEngine->PreviewTick();
        FEngine->KeySpace();
        QCOMPARE(WinnersOf(middle).size(), 2);
        QCOMPARE(WinnersOf(low).size(), 2);

        // The next draw takes the options as they are then.
        FEngine->NRevealSeedClick();
        FEngine->KeySpace();
        FView->Inputs << QStringLiteral("7");
        FEngine->KeySpace();
        QCOMPARE(FEngine->Commitment()->PrizeSort, QStringLiteral("desc"));
        QVERIFY(!FEngine->Commitment()->NotAllowRepeat);
        QCOMPARE(FEngine->Title(), QStringLiteral("大奖"));
        FEngine->KeySpace();
        QCOMPARE(FEngine->NameList_All().size(), kNames.size());
    }

    // "公布种子" in the middle of a draw: the seed is shown, and the next
    // Space begins a new draw with a new commitment.
    void revealInTheMiddle()
    {
        ModeOn();
        AddPrize(QStringLiteral("一等奖"), 4, 2, 1);
        AddNames(kNames);
        Commit();
        const QString firstCommitment = FEngine->Commitment()->Commitment;
        Round();
        FEngine->NRevealSeedClick();
        QVERIFY(!FEngine->CommitmentOpen());
        QVERIFY(FView->SeedOnShow);
        QCOMPARE(FView->OnShow->Commitment, firstCommitment);
        QCOMPARE(FEngine->CurStatus(), TStatus::GamePause);

        FEngine->KeySpace();
        QVERIFY(FEngine->AwaitingPublicValue());
        QVERIFY(FEngine->Commitment()->Commitment != firstCommitment);
        QCOMPARE(FView->Commitments, 2);
        QVERIFY(!FView->SeedOnShow);
        // The new commitment is over the participants as they are: all of them.
        QCOMPARE(FEngine->Commitment()->ParticipantsSha256, CandidateHash(kNames));

        // Shown again on request, once nothing is open.
        FView->Inputs << QStringLiteral("42");
        FEngine->KeySpace();
        FEngine->NRevealSeedClick();
        FEngine->NRevealSeedClick();
        QCOMPARE(FView->Reveals, 3);
        QCOMPARE(FView->OnShow->PublicValue, QStringLiteral("42"));
    }

    // While names roll the seed stays secret: the stop still needs it.
    void noRevealWhileNamesRoll()
    {
        ModeOn();
        const QString prize = AddPrize(QStringLiteral("一等奖"), 2, 2, 1);
        AddNames(kNames);
        Commit();
        FEngine->KeySpace();
        FEngine->PreviewTick();
        FEngine->NRevealSeedClick();
        QVERIFY(FEngine->CommitmentOpen());
        QCOMPARE(FView->Reveals, 0);
        FEngine->KeySpace();
        QCOMPARE(WinnersOf(prize).size(), 2);
        QCOMPARE(FView->Reveals, 1); // the end of the draw
    }

    // The program ends in the middle of a verifiable draw; started again,
    // the draw goes on under the same commitment.
    void aRestartKeepsTheDrawUnderItsCommitment()
    {
        ModeOn();
        const QString prize = AddPrize(QStringLiteral("一等奖"), 4, 2, 1);
        AddNames(kNames);
        Commit();
        const TDrawCommitment c = *FEngine->Commitment();
        Round();

        FEngine.reset();
        FView = std::make_unique<TVerifyView>();
        FEngine = std::make_unique<TDrawEngine>(*FView);
        FEngine->KeySpace();
        QCOMPARE(FView->Commitments, 0);
        QVERIFY(FEngine->CommitmentOpen());
        QCOMPARE(FEngine->Commitment()->Seed, c.Seed);
        QCOMPARE(FEngine->CurTimes(), 2);
        const QStringList expected =
            DrawRound(c.Seed, QStringLiteral("8527"), prize.toLongLong(), 2, 0, Undrawn(), 2).Winners;
        QCOMPARE(Round(), expected);
    }

    // With the mode on and nothing left to draw, Space ends the draw as it
    // always does: no commitment over nothing.
    void nothingToDraw()
    {
        ModeOn();
        AddNames(kNames);
        FEngine->KeySpace();
        QCOMPARE(FView->Commitments, 0);
        QCOMPARE(FEngine->CurStatus(), TStatus::GameOver);
        QCOMPARE(FSinks->Questions, QStringList{kAskAll});
    }

    // A commitment whose public value was never entered drew nothing: the
    // menu can take it back, and the next draw starts with a new one.
    void aCommitmentNeverEntered()
    {
        ModeOn();
        AddPrize(QStringLiteral("一等奖"), 2, 2, 1);
        AddNames(kNames);
        FView->StatusLine = QStringLiteral("请按空格键开始抽奖"); // the stage's own before the first step
        FEngine->KeySpace();
        QCOMPARE(FView->StatusLine, kCommitmentStatus);
        const QString shown = FEngine->Commitment()->Commitment;
        FEngine->NRevealSeedClick();
        QVERIFY(!FEngine->Commitment());
        QVERIFY(FView->SeedOnShow);
        // Taken back, the commitment no longer asks for a public value: the
        // status line says again what it said before.
        QCOMPARE(FView->StatusLine, QStringLiteral("请按空格键开始抽奖"));
        FEngine->KeySpace();
        QVERIFY(FEngine->AwaitingPublicValue());
        QVERIFY(FEngine->Commitment()->Commitment != shown);
    }
};

QTEST_GUILESS_MAIN(TestVerifyEngine)
#include "tst_verify_engine.moc"
