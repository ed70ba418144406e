// The verifiable draw in the draw engine, without a window: the commitment
// before the first name and everything it binds, the public value (digits
// only), winners that follow from the seed, the options the commitment fixes,
// the inputs it freezes, replacements of absent winners from the round's
// reserves, the reveal or withdrawal and their log entries, and a draw that
// goes on under its commitment after a restart. The expected fingerprints and
// commitments are made here by hand, from the published steps.

#include "QuietDrawView.h"
#include "DrawTestKit.h"
#include "TestSupport.h"
#include "uDbHelper.h"
#include "uDrawEngine.h"
#include "uErrors.h"
#include "uDrawLog.h"
#include "uVerifiableDraw.h"

#include <QCryptographicHash>
#include <QFile>
#include <QTest>
#include <algorithm>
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
const QString kPublicValueRule = QStringLiteral(
    "现场随机数只能由 1 到 40 位数字（0–9）组成，全角数字也可以；不能含空格、字母、标点或看不见的字符。请重新输入。");
const QString kAskWithdraw = QStringLiteral(
    "抽奖尚未结束。现在公布种子将撤回本次公证抽奖：抽奖记录会写明已撤回，复核时本次抽奖不予通过。是否继续？");
const QString kStopRefused = QStringLiteral("本轮中奖名单未能保存：%1，已全部撤销。请恢复公证时的名单和奖项，"
                                            "或在右键菜单中选择“公布种子”撤回本次公证抽奖。");

QString Sha256Hex(const QByteArray& Bytes)
{
    return QString::fromLatin1(QCryptographicHash::hash(Bytes, QCryptographicHash::Sha256).toHex());
}

// A fingerprint made by hand as the README says: fields escaped, joined by
// TAB, lines sorted by UTF-8 bytes and joined by LF.
QString HandFingerprint(const QList<QStringList>& Records)
{
    QList<QByteArray> lines;
    for (const QStringList& r : Records) {
        QStringList fields;
        for (QString f : r)
            fields << f.replace(u'\\', QStringLiteral("\\\\"))
                          .replace(u'\t', QStringLiteral("\\t"))
                          .replace(u'\n', QStringLiteral("\\n"))
                          .replace(u'\r', QStringLiteral("\\r"));
        lines << fields.join(u'\t').toUtf8();
    }
    std::sort(lines.begin(), lines.end());
    return Sha256Hex(lines.join('\n'));
}

QString PeopleFingerprint(const QStringList& Titles)
{
    QList<QStringList> records;
    for (const QString& t : Titles)
        records << QStringList{t};
    return HandFingerprint(records);
}

// Every prize as the prize file has it: id, title, places, per_round, sort, item.
QString StoredPrizesFingerprint()
{
    QList<QStringList> records;
    TDbCommand command;
    const TSQLiteTable t = OpenTable(QStringLiteral("select id, Title, AllNum, PerNum, Sort, PrizeTitle from tb_Prize"));
    for (int r = 0; r < t.RowCount(); ++r)
        records << QStringList{t.Cell(r, 0), t.Cell(r, 1), t.Cell(r, 2), t.Cell(r, 3), t.Cell(r, 4), t.Cell(r, 5)};
    return HandFingerprint(records);
}

// The draw log's events, in the order written.
QStringList LogEvents() { return QueryColumn(QStringLiteral("select Event from tb_DrawLog order by id")); }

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

    // The first Space freezes the inputs into a commitment, shows it and
    // logs it; the next opens the input box; Cancel keeps the commitment on
    // show; OK logs the public value and goes on as the first Space goes
    // without the mode.
    void commitmentBeforeTheFirstName()
    {
        ModeOn();
        AddPrize(QStringLiteral("一等奖"), 3, 2, 2);
        AddPrize(QStringLiteral("二等奖"), 2, 2, 1);
        AddNames(kNames);

        FEngine->KeySpace();
        QCOMPARE(FEngine->CurStatus(), TStatus::ExeRun);
        QCOMPARE(FView->StatusLine, kCommitmentStatus);
        QVERIFY(FView->OnShow && !FView->SeedOnShow);
        const TDrawCommitment shown = *FView->OnShow;
        QCOMPARE(shown.Seed.size(), 32);
        QCOMPARE(shown.ParticipantsSha256, PeopleFingerprint(kNames));
        QCOMPARE(shown.PrizesSha256, StoredPrizesFingerprint());
        // The seed is kept, not the commitment alone.
        QCOMPARE(QueryColumn(QStringLiteral("select Seed from tb_DrawCommitment")),
                 QStringList{QString::fromLatin1(shown.Seed.toHex())});
        // In the log from the moment it is on show.
        QCOMPARE(LogEvents(), QStringList{QStringLiteral("commit")});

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
        QCOMPARE(FSinks->Errors, QStringList{kPublicValueRule});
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
        QCOMPARE(LogEvents(), (QStringList{QStringLiteral("commit"), QStringLiteral("public")}));
        QCOMPARE(QueryColumn(QStringLiteral("select Commitment || '|' || PublicValue from tb_DrawLog"
                                            " where Event = 'public'")),
                 QStringList{shown.Commitment + QStringLiteral("|8527")});
        QCOMPARE(FView->Commitments, 1);
    }

    // C is the SHA-256 of the record that binds the seed, both fingerprints,
    // the draw order and the no-repeat option; the commit entry holds all of
    // it but the seed, at the time C went on show.
    void theCommitmentBindsTheWholeDraw_data()
    {
        QTest::addColumn<QString>("order");
        QTest::addColumn<bool>("noRepeat");
        QTest::newRow("asc, no repeat") << QStringLiteral("asc") << true;
        QTest::newRow("desc, repeats allowed") << QStringLiteral("desc") << false;
    }
    void theCommitmentBindsTheWholeDraw()
    {
        QFETCH(QString, order);
        QFETCH(bool, noRepeat);
        ModeOn();
        QVERIFY(WriteIniString(kMainSection, QStringLiteral("PrizeSort"), order));
        FEngine->SetNotAllowRepeat(noRepeat);
        AddPrize(QStringLiteral("一等奖"), 3, 2, 1, QStringLiteral("游戏机"));
        AddPrize(QStringLiteral("二等奖"), 2, 1, 2);
        AddNames(kNames + QStringList{QStringLiteral("多行\n名字"), QStringLiteral("a\\b\tc")});

        FEngine->KeySpace();
        QVERIFY(FView->OnShow);
        const TDrawCommitment c = *FView->OnShow;
        const QString participants = PeopleFingerprint(kNames + QStringList{QStringLiteral("多行\n名字"),
                                                                            QStringLiteral("a\\b\tc")});
        const QString prizes = StoredPrizesFingerprint();
        const QByteArray record = QStringLiteral("chenchuan-raffle verifiable draw v2\nseed=%1\nparticipants_sha256=%2\n"
                                                 "prizes_sha256=%3\norder=%4\nno_repeat=%5")
                                      .arg(QString::fromLatin1(c.Seed.toHex()), participants, prizes, order,
                                           noRepeat ? QStringLiteral("1") : QStringLiteral("0"))
                                      .toUtf8();
        QCOMPARE(c.Commitment, Sha256Hex(record));
        QCOMPARE(QueryColumn(QStringLiteral("select Event || '|' || Commitment || '|' || ParticipantsSha256 || '|' ||"
                                            " PrizesSha256 || '|' || DrawOrder || '|' || NoRepeat || '|' || Version ||"
                                            " '|' || ifnull(PublicValue, '') || ifnull(Seed, '') from tb_DrawLog")),
                 QStringList{QStringLiteral("commit|%1|%2|%3|%4|%5|2|")
                                 .arg(c.Commitment, participants, prizes, order,
                                      noRepeat ? QStringLiteral("1") : QStringLiteral("0"))});
        // The time of the commit entry is when C went on show, before any number.
        QCOMPARE(QueryColumn(QStringLiteral("select count(*) from tb_DrawLog l join tb_DrawCommitment c"
                                            " on c.Commitment = l.Commitment where l.Time = c.CreatedAt"
                                            " and c.EnteredAt is null")),
                 QStringList{QStringLiteral("1")});
    }

    // The 现场随机数 is digits only: anything that could hide a second value
    // behind the one the hall sees is refused with a message that says what
    // is allowed, and the commitment waits for a good one.
    void publicValueIsDigitsOnly_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("stored"); // empty: refused
        QTest::newRow("digits") << QStringLiteral("20260126") << QStringLiteral("20260126");
        QTest::newRow("full-width digits") << QStringLiteral("２０２６") << QStringLiteral("2026");
        QTest::newRow("zero-width space after") << QStringLiteral("2026\u200B") << QString();
        QTest::newRow("zero-width joiner inside") << QStringLiteral("20\u200D26") << QString();
        QTest::newRow("blank inside") << QStringLiteral("8527 0126") << QString();
        QTest::newRow("letters") << QStringLiteral("2026a") << QString();
        QTest::newRow("41 digits") << QString(41, u'1') << QString();
    }
    void publicValueIsDigitsOnly()
    {
        QFETCH(QString, typed);
        QFETCH(QString, stored);
        ModeOn();
        AddPrize(QStringLiteral("一等奖"), 2, 2, 1);
        AddNames(kNames);
        FEngine->KeySpace();
        FView->Inputs << typed;
        FEngine->KeySpace();
        if (stored.isEmpty()) {
            QCOMPARE(FSinks->Errors, QStringList{kPublicValueRule});
            QVERIFY(FEngine->AwaitingPublicValue());
            QCOMPARE(QueryColumn(QStringLiteral("select count(*) from tb_DrawCommitment where PublicValue is not null")),
                     QStringList{QStringLiteral("0")});
            QCOMPARE(LogEvents(), QStringList{QStringLiteral("commit")});
            return;
        }
        QCOMPARE(FSinks->Errors, QStringList());
        QCOMPARE(FEngine->Commitment()->PublicValue, stored);
        QCOMPARE(QueryColumn(QStringLiteral("select PublicValue from tb_DrawLog where Event = 'public'")),
                 QStringList{stored});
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
        QCOMPARE(LogEvents(), (QStringList{QStringLiteral("commit"), QStringLiteral("public"), QStringLiteral("stop"),
                                           QStringLiteral("stop"), QStringLiteral("stop"), QStringLiteral("reveal")}));
        QCOMPARE(QueryColumn(QStringLiteral("select Commitment || '|' || Seed from tb_DrawLog where Event = 'reveal'")),
                 QStringList{c.Commitment + u'|' + QString::fromLatin1(c.Seed.toHex())});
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

        // The next draw takes the options as they are then. Taking this one
        // back before 大奖 is drawn is a withdrawal, asked first.
        FSinks->Answers << true;
        FEngine->NRevealSeedClick();
        QCOMPARE(FSinks->Questions, QStringList{kAskWithdraw});
        FEngine->KeySpace();
        FView->Inputs << QStringLiteral("7");
        FEngine->KeySpace();
        QCOMPARE(FEngine->Commitment()->PrizeSort, QStringLiteral("desc"));
        QVERIFY(!FEngine->Commitment()->NotAllowRepeat);
        QCOMPARE(FEngine->Title(), QStringLiteral("大奖"));
        FEngine->KeySpace();
        QCOMPARE(FEngine->NameList_All().size(), kNames.size());
    }

    // A commitment is taken back at any point only with a trace: before its
    // number it is withdrawn quietly; after it, the operator is asked and the
    // log says so (no verifier accepts that draw). The withdrawal's entry
    // carries the seed.
    void aWithdrawalIsLogged_data()
    {
        QTest::addColumn<int>("stops");    // -1: withdrawn before the number
        QTest::addColumn<bool>("confirm"); // the answer to the question
        QTest::addColumn<QStringList>("events");
        QTest::newRow("before its number")
            << -1 << false << QStringList{QStringLiteral("commit"), QStringLiteral("withdraw")};
        QTest::newRow("after its number")
            << 0 << true << QStringList{QStringLiteral("commit"), QStringLiteral("public"), QStringLiteral("withdraw")};
        QTest::newRow("after its number and a stop")
            << 1 << true
            << QStringList{QStringLiteral("commit"), QStringLiteral("public"), QStringLiteral("stop"),
                           QStringLiteral("withdraw")};
        QTest::newRow("asked, and kept") << 1 << false
                                         << QStringList{QStringLiteral("commit"), QStringLiteral("public"),
                                                        QStringLiteral("stop")};
    }
    void aWithdrawalIsLogged()
    {
        QFETCH(int, stops);
        QFETCH(bool, confirm);
        QFETCH(QStringList, events);
        ModeOn();
        AddPrize(QStringLiteral("一等奖"), 4, 2, 1);
        AddNames(kNames);
        FEngine->KeySpace();
        const TDrawCommitment c = *FEngine->Commitment();
        if (stops >= 0) {
            FView->Inputs << QStringLiteral("8527");
            FEngine->KeySpace();
        }
        for (int i = 0; i < stops; ++i)
            Round();
        FSinks->Answers << confirm;
        FEngine->NRevealSeedClick();
        QCOMPARE(FSinks->Questions, stops >= 0 ? QStringList{kAskWithdraw} : QStringList());
        QCOMPARE(LogEvents(), events);
        if (events.constLast() != u"withdraw") {
            QVERIFY(FEngine->CommitmentOpen());
            return;
        }
        QVERIFY(!FEngine->Commitment());
        QVERIFY(FView->SeedOnShow);
        QCOMPARE(QueryColumn(QStringLiteral("select Commitment || '|' || Seed from tb_DrawLog where Event = 'withdraw'")),
                 QStringList{c.Commitment + u'|' + QString::fromLatin1(c.Seed.toHex())});
        QCOMPARE(QueryColumn(QStringLiteral("select Withdrawn from tb_DrawCommitment")), QStringList{QStringLiteral("1")});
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

    // A commitment on show when the program ended, its number not yet
    // entered: started again, it is on show again and still takes its number.
    void aRestartShowsTheCommitmentAwaitingItsNumber()
    {
        ModeOn();
        AddPrize(QStringLiteral("一等奖"), 2, 2, 1);
        AddNames(kNames);
        FEngine->KeySpace();
        const QString shown = FEngine->Commitment()->Commitment;

        FEngine.reset();
        FView = std::make_unique<TVerifyView>();
        FEngine = std::make_unique<TDrawEngine>(*FView);
        FEngine->ReadCommitment();
        QVERIFY(FView->OnShow);
        QCOMPARE(FView->OnShow->Commitment, shown);
        QCOMPARE(FView->StatusLine, kCommitmentStatus);
        FView->Inputs << QStringLiteral("12");
        FEngine->KeySpace();
        QVERIFY(FEngine->CommitmentOpen());
        QCOMPARE(FEngine->Commitment()->Commitment, shown);
        QCOMPARE(LogEvents(), (QStringList{QStringLiteral("commit"), QStringLiteral("public")}));
    }

    // A stop checks both fingerprints against the commitment before it
    // stores anything: a list or a prize plan changed behind the draw's back
    // (by another program: the windows refuse it) stores no round.
    void aStopChecksBothFingerprints_data()
    {
        QTest::addColumn<QString>("sql");
        QTest::addColumn<bool>("duringTheRoll");
        QTest::addColumn<QString>("why");
        const QString people = QStringLiteral("参选名单在公证后被修改（名单指纹与公证码不符）");
        const QString prizes = QStringLiteral("奖项设置在公证后被修改（奖项指纹与公证码不符）");
        QTest::newRow("a participant added while names roll")
            << QStringLiteral("insert into tb_Name(Title) values('新来的')") << true << people;
        QTest::newRow("a participant added before the roll")
            << QStringLiteral("insert into tb_Name(Title) values('新来的')") << false << people;
        QTest::newRow("a participant renamed")
            << QStringLiteral("update tb_Name set Title = '张三丰' where Title = '张三'") << true << people;
        QTest::newRow("a participant deleted")
            << QStringLiteral("delete from tb_Name where Title = 'Alice'") << true << people;
        QTest::newRow("places 4 -> 6") << QStringLiteral("update tb_Prize set AllNum = 6") << true << prizes;
        QTest::newRow("names per round") << QStringLiteral("update tb_Prize set PerNum = 1") << false << prizes;
        QTest::newRow("the prize item") << QStringLiteral("update tb_Prize set PrizeTitle = '汽车'") << true << prizes;
        QTest::newRow("a prize added")
            << QStringLiteral("insert into tb_Prize(Title, AllNum, PerNum, Sort) values('加奖', 1, 1, 9)") << true
            << prizes;
    }
    void aStopChecksBothFingerprints()
    {
        QFETCH(QString, sql);
        QFETCH(bool, duringTheRoll);
        QFETCH(QString, why);
        ModeOn();
        const QString prize = AddPrize(QStringLiteral("一等奖"), 4, 2, 1);
        AddNames(kNames);
        Commit();
        if (!duringTheRoll)
            ExecOrFail(sql);
        FEngine->KeySpace();
        FEngine->PreviewTick();
        if (duringTheRoll)
            ExecOrFail(sql); // on a connection of its own: another program
        FEngine->KeySpace();
        QCOMPARE(FView->Errors, QStringList{kStopRefused.arg(why)});
        QCOMPARE(QueryColumn(QStringLiteral("select count(*) from tb_Name where PrizeID = ?"), {prize.toInt()}),
                 QStringList{QStringLiteral("0")});
        QCOMPARE(LogEvents(), (QStringList{QStringLiteral("commit"), QStringLiteral("public")}));
        QVERIFY(FEngine->CommitmentOpen());
        QCOMPARE(FView->Shown, QStringList());
    }

    // Whom the operator marks absent no longer chooses who comes in: the
    // place goes to the first of the round's reserves (its order beyond the
    // winners) who can still win, whichever winner was absent.
    void absentWinnersAreReplacedFromTheReserves_data()
    {
        QTest::addColumn<QList<int>>("absent"); // places in the round's order, marked in this order
        QTest::addColumn<QList<int>>("comeIn");  // places in the round's order
        QTest::addColumn<int>("absentToo");      // a replacement absent as well (-1: none)
        QTest::addColumn<QList<int>>("thenComeIn");
        QTest::newRow("the first winner") << QList<int>{0} << QList<int>{4} << -1 << QList<int>{};
        QTest::newRow("the second winner") << QList<int>{1} << QList<int>{4} << -1 << QList<int>{};
        QTest::newRow("the third winner") << QList<int>{2} << QList<int>{4} << -1 << QList<int>{};
        QTest::newRow("the last winner") << QList<int>{3} << QList<int>{4} << -1 << QList<int>{};
        QTest::newRow("two at once") << QList<int>{3, 0} << QList<int>{4, 5} << -1 << QList<int>{};
        QTest::newRow("the replacement absent as well") << QList<int>{2} << QList<int>{4} << 4 << QList<int>{5};
    }
    void absentWinnersAreReplacedFromTheReserves()
    {
        QFETCH(QList<int>, absent);
        QFETCH(QList<int>, comeIn);
        QFETCH(int, absentToo);
        QFETCH(QList<int>, thenComeIn);
        ModeOn();
        const QString prize = AddPrize(QStringLiteral("一等奖"), 4, 4, 1);
        AddPrize(QStringLiteral("二等奖"), 1, 1, 2);
        QStringList names = kNames;
        for (int i = 0; i < 8; ++i)
            names << QStringLiteral("参与者%1").arg(i);
        AddNames(names);
        Commit();
        const TDrawCommitment c = *FEngine->Commitment();
        const QStringList winners = Round();
        // The round's whole order: the draw of all its candidates.
        const QStringList order =
            DrawRound(c.Seed, QStringLiteral("8527"), prize.toLongLong(), 1, 0, names, int(names.size())).Winners;
        QCOMPARE(winners, order.mid(0, 4));

        const auto markAbsent = [&](const QStringList& titles) {
            QList<TWinnerRow> rows;
            for (const QString& t : titles)
                for (const TWinnerRow& w : LoadWinnersLatestFirst())
                    if (w.Title == t)
                        rows << w;
            QCOMPARE(rows.size(), titles.size());
            MarkAbsent(rows);
            FEngine->LoadNextPrize();
        };
        QStringList marked;
        for (int at : absent)
            marked << order.at(at);
        markAbsent(marked);
        QCOMPARE(FEngine->Redraw(), 1);
        QStringList expected;
        for (int at : comeIn)
            expected << order.at(at);
        QCOMPARE(Round(), expected);
        if (absentToo < 0)
            return;
        markAbsent({order.at(absentToo)});
        QCOMPARE(FEngine->Redraw(), 2);
        expected.clear();
        for (int at : thenComeIn)
            expected << order.at(at);
        QCOMPARE(Round(), expected);
    }

    // "公布种子" in the middle of a draw withdraws it (asked first): the seed
    // is shown, and the next Space begins a new draw with a new commitment.
    void revealInTheMiddle()
    {
        ModeOn();
        AddPrize(QStringLiteral("一等奖"), 4, 2, 1);
        AddNames(kNames);
        Commit();
        const QString firstCommitment = FEngine->Commitment()->Commitment;
        Round();
        FSinks->Answers << true;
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
        QCOMPARE(FEngine->Commitment()->ParticipantsSha256, PeopleFingerprint(kNames));

        // Shown again on request, once nothing is open: the draw is not
        // complete, so this second one is withdrawn too, asked again.
        FView->Inputs << QStringLiteral("42");
        FEngine->KeySpace();
        FSinks->Answers << true;
        FEngine->NRevealSeedClick();
        FEngine->NRevealSeedClick();
        QCOMPARE(FView->Reveals, 3);
        QCOMPARE(FView->OnShow->PublicValue, QStringLiteral("42"));
        QCOMPARE(FSinks->Questions, (QStringList{kAskWithdraw, kAskWithdraw}));
    }

    // Prizes of equal sort are drawn by id, in either draw order: a verifier
    // replaying the plan takes them in the same order. The data file was made
    // by hand with an index on the sort, which the database may read
    // backwards for a descending order: equal sorts must not come out as it
    // happens to read them.
    void equalSortsGoById_data()
    {
        QTest::addColumn<QString>("order");
        QTest::newRow("asc") << QStringLiteral("asc");
        QTest::newRow("desc") << QStringLiteral("desc");
    }
    void equalSortsGoById()
    {
        QFETCH(QString, order);
        ModeOn();
        QVERIFY(WriteIniString(kMainSection, QStringLiteral("PrizeSort"), order));
        AddPrize(QStringLiteral("乙奖"), 1, 1, order == u"asc" ? 9 : 0);
        AddPrize(QStringLiteral("甲奖"), 1, 1, 5);
        AddPrize(QStringLiteral("丙奖"), 1, 1, 5);
        ExecOrFail(QStringLiteral("create index ix_hand_Sort on tb_Prize(Sort)"));
        AddNames(kNames);
        Commit();
        QStringList drawn;
        for (int i = 0; i < 3; ++i) {
            drawn << FEngine->Title();
            Round();
        }
        QCOMPARE(drawn, (QStringList{QStringLiteral("甲奖"), QStringLiteral("丙奖"), QStringLiteral("乙奖")}));
    }

    // With the mode on and no prize at all, Space makes no commitment over
    // nothing, and (as without the mode) asks nothing and shows no results.
    void nothingToDraw()
    {
        ModeOn();
        AddNames(kNames);
        FEngine->KeySpace();
        QCOMPARE(FView->Commitments, 0);
        QCOMPARE(FEngine->CurStatus(), TStatus::ExeRun);
        QVERIFY(FSinks->Questions.isEmpty());
    }

    // A commitment whose public value was never entered drew nothing: the
    // menu takes it back without a question, and the next draw starts with
    // a new one.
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
        QCOMPARE(FSinks->Questions, QStringList());
        // Taken back, the commitment no longer asks for a public value: the
        // status line says again what it said before.
        QCOMPARE(FView->StatusLine, QStringLiteral("请按空格键开始抽奖"));
        FEngine->KeySpace();
        QVERIFY(FEngine->AwaitingPublicValue());
        QVERIFY(FEngine->Commitment()->Commitment != shown);
    }

    // A draw under a commitment of version 1 (made before) goes on under it
    // after the update: its rounds and redraws are drawn as version 1 drew
    // them, and its reveal is logged as version 1 logged it.
    void aVersion1DrawGoesOn()
    {
        ModeOn();
        const QString prize = AddPrize(QStringLiteral("一等奖"), 3, 2, 1);
        AddNames(kNames);
        QByteArray seed;
        for (int i = 0; i < 32; ++i)
            seed.append(char(i));
        const QString commitment = Sha256Hex(seed);
        ExecOrFail(QStringLiteral("insert into tb_DrawCommitment(Seed, Commitment, ParticipantsSha256, PrizesSha256,"
                                  " PrizeSort, NotAllowRepeat, PublicValue, CreatedAt, EnteredAt)"
                                  " values(?, ?, ?, ?, 'asc', 1, '8527 x', '2024-01-26T19:00:00+08:00',"
                                  " '2024-01-26T19:01:00+08:00')"),
                   {QString::fromLatin1(seed.toHex()), commitment, CandidateHash(kNames),
                    Sha256Hex((prize + QStringLiteral("\t一等奖\t3\t2\t1")).toUtf8())});
        FEngine->KeySpace();
        QVERIFY(FEngine->CommitmentOpen());
        QCOMPARE(FEngine->Commitment()->Commitment, commitment);
        const QStringList first = Round();
        QCOMPARE(first, DrawRound(seed, QStringLiteral("8527 x"), prize.toLongLong(), 1, 0, kNames, 2).Winners);
        // Version 1 redraws from the redraw round's own stream.
        QList<TWinnerRow> rows;
        for (const TWinnerRow& w : LoadWinnersLatestFirst())
            if (w.Title == first.at(0))
                rows << w;
        MarkAbsent(rows);
        FEngine->LoadNextPrize();
        QStringList candidates = Undrawn();
        candidates.removeAll(first.at(0));
        QCOMPARE(Round(), DrawRound(seed, QStringLiteral("8527 x"), prize.toLongLong(), 0, 1, candidates, 1).Winners);
        Round();
        QVERIFY(!FEngine->CommitmentOpen());
        QCOMPARE(LogEvents(), (QStringList{QStringLiteral("stop"), QStringLiteral("absent"), QStringLiteral("stop"),
                                           QStringLiteral("stop"), QStringLiteral("reveal")}));
    }
};

QTEST_GUILESS_MAIN(TestVerifyEngine)
#include "tst_verify_engine.moc"
