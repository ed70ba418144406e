// Who may win what: prizes limited to groups (部门), and weighted chances.
// The ranges go through the engine as the stage drives it; the weights are
// checked by a chi-square test over seeded draws, so a failure repeats and
// a pass never turns into a flake.

#include "DrawTestKit.h"
#include "QuietDrawView.h"
#include "TestSupport.h"
#include "uDataAccess.h"
#include "uDbHelper.h"
#include "uDrawEngine.h"
#include "uDrawLog.h"
#include "uErrors.h"
#include "uPeople.h"
#include "uPrizeRange.h"
#include "uVerifiableDraw.h"

#include <QCryptographicHash>
#include <QHash>
#include <QRandomGenerator>
#include <QTest>

namespace {

// Sees the status line and the errors of the steps.
class TWatchingView final : public TQuietDrawView {
public:
    QString StatusLine;
    QStringList Errors;
    void ShowStatusLine(const QString& Text) override { StatusLine = Text; }
    void StepFailed(const std::exception& Error) override
    {
        const auto* re = dynamic_cast<const ERaffleError*>(&Error);
        Errors << (re ? re->Message() : QString::fromUtf8(Error.what()));
    }
};

// A participant with a 部门 and a weight; a null Dept stores nothing of the
// person (weight 1, no group).
void AddPerson(const QString& Title, const QString& Dept, int Weight = 1)
{
    ExecOrFail(QStringLiteral("insert into tb_Name(Title) values(?)"), {Title});
    if (Dept.isNull() && Weight == 1)
        return;
    ExecOrFail(QStringLiteral("insert into tb_Person(NameID, Name, Dept, Weight)"
                              " values((select id from tb_Name where Title = ?), ?, ?, ?)"),
               {Title, Title, Dept.isNull() ? QString() : Dept, Weight});
}

QString Sha256Hex(const QString& Text)
{
    return QString::fromLatin1(QCryptographicHash::hash(Text.toUtf8(), QCryptographicHash::Sha256).toHex());
}

// Chi-square of Counts against Expected (the same total).
double ChiSquare(const QList<qint64>& Counts, const QList<double>& Expected)
{
    double chi = 0;
    for (qsizetype i = 0; i < Counts.size(); ++i)
        chi += (double(Counts.at(i)) - Expected.at(i)) * (double(Counts.at(i)) - Expected.at(i)) / Expected.at(i);
    return chi;
}

// The 0.999 quantile of the chi-square distribution with 3 degrees of
// freedom: a right draw exceeds it once in a thousand runs (with the fixed
// seeds here, never).
constexpr double kCritical3 = 16.266;

} // namespace

class TestDrawGroups : public QObject {
    Q_OBJECT

    TTestSinks* FSinks = nullptr;
    TTempProgramFolder* FFolder = nullptr;

    // 销售部 s1..s3, 研发部 r1 r2, 财务部 f1, n1 with nothing stored, n2 with
    // an empty 部门.
    static void AddStaff()
    {
        for (const char* s : {"s1", "s2", "s3"})
            AddPerson(QString::fromLatin1(s), QStringLiteral("销售部"));
        for (const char* r : {"r1", "r2"})
            AddPerson(QString::fromLatin1(r), QStringLiteral("研发部"));
        AddPerson(QStringLiteral("f1"), QStringLiteral("财务部"));
        AddPerson(QStringLiteral("n1"), QString());
        AddPerson(QStringLiteral("n2"), QStringLiteral(""));
    }

    // w1, w2, w3, w4 of weights 1, 2, 3, 4; the weights in that order.
    static QList<int> AddWeights1234()
    {
        const QList<int> weights{1, 2, 3, 4};
        for (int w : weights)
            AddPerson(QStringLiteral("w%1").arg(w), QStringLiteral("部"), w);
        return weights;
    }

    static qint64 IdOf(const QString& Title)
    {
        return QueryColumn(QStringLiteral("select id from tb_Name where Title = ?"), {Title}).value(0).toLongLong();
    }

private Q_SLOTS:
    void init()
    {
        FSinks = new TTestSinks;
        FFolder = new TTempProgramFolder;
    }
    void cleanup()
    {
        delete FFolder;
        delete FSinks;
    }

    // ------------------------------------------------------------------ ranges

    void rangesThroughTheEngine_data()
    {
        QTest::addColumn<QStringList>("groups");
        QTest::addColumn<QStringList>("winners");  // already holding a prize
        QTest::addColumn<QStringList>("absent");
        QTest::addColumn<QString>("loaded");       // the prize the engine loads
        QTest::addColumn<QStringList>("candidates");
        QTest::addColumn<QString>("statusEnd");

        const QStringList everyone{"f1", "n1", "n2", "r1", "r2", "s1", "s2", "s3"};
        QTest::newRow("all") << QStringList{} << QStringList{} << QStringList{} << "一等奖" << everyone
                             << "共 2名）";
        QTest::newRow("one group") << QStringList{"销售部"} << QStringList{} << QStringList{} << "一等奖"
                                   << QStringList{"s1", "s2", "s3"} << "共 2名），本奖项限：销售部";
        QTest::newRow("two groups") << QStringList{"研发部", "销售部"} << QStringList{} << QStringList{} << "一等奖"
                                    << QStringList{"r1", "r2", "s1", "s2", "s3"}
                                    << "共 2名），本奖项限：研发部、销售部";
        QTest::newRow("one group, less its winner and its absentee")
            << QStringList{"销售部"} << QStringList{"s1"} << QStringList{"s3"} << "一等奖" << QStringList{"s2"}
            << "共 2名），本奖项限：销售部";
        // Nobody of the range can win any more: the prize is passed over and
        // the draw goes on with the next one, open to everyone.
        QTest::newRow("a group with nobody left")
            << QStringList{"财务部"} << QStringList{"f1"} << QStringList{} << "二等奖"
            << QStringList{"n1", "n2", "r1", "r2", "s1", "s2", "s3"} << "已抽1名 / 共 2名）";
        QTest::newRow("a group nobody belongs to") << QStringList{"市场部"} << QStringList{} << QStringList{} << "二等奖"
                                                   << everyone << "共 1名）";
    }
    void rangesThroughTheEngine()
    {
        QFETCH(QStringList, groups);
        QFETCH(QStringList, winners);
        QFETCH(QStringList, absent);
        QFETCH(QString, loaded);
        QFETCH(QStringList, candidates);
        QFETCH(QString, statusEnd);
        AddStaff();
        const QString first = AddPrize(QStringLiteral("一等奖"), 2, 2, 1);
        const QString second = AddPrize(QStringLiteral("二等奖"), 1, 1, 2);
        StorePrizeGroups(first.toLongLong(), groups);
        // The winners hold the second prize, whose places stay open; the
        // absentees were absent from a prize gone since (no redraw is due).
        for (const QString& w : winners)
            ExecOrFail(QStringLiteral("update tb_Name set PrizeID = ? where Title = ?"), {second.toInt(), w});
        for (const QString& a : absent)
            ExecOrFail(QStringLiteral("insert into tb_Absent(NameID, Title, PrizeID) values(?, ?, 999)"), {IdOf(a), a});
        ExecOrFail(QStringLiteral("update tb_Prize set AllNum = ? where id = ?"),
                   {qMax<qsizetype>(1, winners.size() + absent.size() + 1), second.toInt()});

        TWatchingView view;
        TDrawEngine engine(view);
        engine.LoadNextPrize();
        QCOMPARE(engine.Title(), loaded);
        QCOMPARE(engine.Groups(), loaded == u"一等奖" ? groups : QStringList());
        QVERIFY2(view.StatusLine.endsWith(statusEnd), qPrintable(view.StatusLine));
        engine.LoadNameList();
        QCOMPARE(Sorted(engine.NameList_All()), candidates);
    }

    // A range of two for a round of three: both are drawn, the stage says
    // why the round is short, the log records the range; the prize's last
    // place then has nobody to go to, and the draw ends.
    void aRangeShortOfCandidates()
    {
        AddStaff();
        const QString prize = AddPrize(QStringLiteral("一等奖"), 3, 3, 1);
        StorePrizeGroups(prize.toLongLong(), {QStringLiteral("研发部")});
        TWatchingView view;
        TDrawEngine engine(view);
        QRandomGenerator gen(5);
        engine.SetRandomGenerator(&gen);
        engine.KeySpace();
        QCOMPARE(view.StatusLine,
                 QStringLiteral("准备抽取 一等奖，本轮抽取 3 名（第1轮 / 总1轮，已抽0名 / 共 3名），本奖项限：研发部"));
        engine.KeySpace();
        QCOMPARE(view.StatusLine, QStringLiteral("正在抽取 一等奖，本轮抽取 3 名（第1轮 / 总1轮，已抽0名 / 共 3名），"
                                                 "本奖项限：研发部（范围内只有 2 人可抽）"));
        engine.PreviewTick();
        QCOMPARE(Sorted(engine.NameList_Preview()), (QStringList{"r1", "r2"}));
        engine.KeySpace();
        QCOMPARE(view.Errors, QStringList());
        QCOMPARE(WinnersOf(prize), (QStringList{"r1", "r2"}));
        QCOMPARE(engine.CurStatus(), TStatus::GameOver);
        QCOMPARE(view.StatusLine, TDrawEngine::DrawOverStatusLine(true));
        QCOMPARE(QueryColumn(QStringLiteral("select Detail from tb_DrawLog where Event = 'stop'")),
                 QStringList{R"({"range":["研发部"],"weighted":false})"});
        QCOMPARE(QueryColumn(QStringLiteral("select CandidateSha256 from tb_DrawLog where Event = 'stop'")),
                 QStringList{Sha256Hex(QStringLiteral("r1\nr2"))});
    }

    void prizeRangesAreStoredSortedAndForgotten()
    {
        const QString prize = AddPrize(QStringLiteral("一等奖"), 1, 1, 1);
        StorePrizeGroups(prize.toLongLong(), {QStringLiteral("销售部"), QStringLiteral(" 研发部 "),
                                              QStringLiteral("销售部"), QString(), QStringLiteral("A组")});
        // Code-point order: Latin before CJK; blanks and repeats gone.
        QCOMPARE(PrizeGroups(prize.toLongLong()), (QStringList{"A组", "研发部", "销售部"}));
        QCOMPARE(RangeText(PrizeGroups(prize.toLongLong())), QStringLiteral("A组、研发部、销售部"));
        QCOMPARE(RangeText({}), QStringLiteral("全部人员"));
        StorePrizeGroups(prize.toLongLong(), {});
        QCOMPARE(PrizeGroups(prize.toLongLong()), QStringList());
        StorePrizeGroups(prize.toLongLong(), {QStringLiteral("销售部")});
        // A deleted prize's range is not inherited by the next prize made
        // with its id.
        QVERIFY(DeletePrize(prize));
        QCOMPARE(QueryColumn(QStringLiteral("select count(*) from tb_PrizeGroup")), QStringList{"0"});
    }

    void splitGroups_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("groups");
        QTest::newRow("enumeration comma") << "销售部、研发部" << QStringList{"研发部", "销售部"};
        QTest::newRow("semicolons, full-width too") << "销售部;研发部；财务部" << QStringList{"研发部", "财务部", "销售部"};
        QTest::newRow("blanks around") << " 销售部 、 " << QStringList{"销售部"};
        QTest::newRow("everyone by name") << "全部人员" << QStringList{};
        QTest::newRow("empty") << "" << QStringList{};
    }
    void splitGroups()
    {
        QFETCH(QString, text);
        QFETCH(QStringList, groups);
        QCOMPARE(SplitGroups(text), groups);
    }

    // ------------------------------------------------------------------ weights

    void parseWeight_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("weight"); // 0: refused
        QTest::newRow("one") << "1" << 1;
        QTest::newRow("the most") << "1000" << 1000;
        QTest::newRow("empty is the default") << "" << 1;
        QTest::newRow("blanks around") << " 7 " << 7;
        QTest::newRow("full-width digits") << "１２" << 12;
        QTest::newRow("zero") << "0" << 0;
        QTest::newRow("above the most") << "1001" << 0;
        QTest::newRow("negative") << "-3" << 0;
        QTest::newRow("a fraction") << "1.5" << 0;
        QTest::newRow("letters") << "abc" << 0;
        QTest::newRow("more digits than an int holds") << "99999999999" << 0;
    }
    void parseWeight()
    {
        QFETCH(QString, text);
        QFETCH(int, weight);
        QCOMPARE(ParseWeight(text).value_or(0), weight);
    }

    // The picker against the plain walk it stands for: every r, after
    // removals and after putting them back.
    void pickerAgreesWithTheWalk()
    {
        const std::vector<std::uint32_t> weights{3, 1, 0, 5, 2, 1000, 1, 7};
        TWeightedPicker picker(weights);
        std::vector<std::uint32_t> left = weights;
        auto walk = [&](std::uint64_t r) {
            std::uint64_t sum = 0;
            for (size_t i = 0; i < left.size(); ++i) {
                sum += left[i];
                if (sum > r)
                    return qsizetype(i);
            }
            return qsizetype(-1);
        };
        auto agree = [&](const char* when) {
            std::uint64_t total = 0;
            for (std::uint32_t w : left)
                total += w;
            QCOMPARE(picker.Total(), total);
            for (std::uint64_t r = 0; r < total; ++r)
                if (picker.Pick(r) != walk(r))
                    QFAIL(qPrintable(QStringLiteral("%1: r = %2 gives %3, the walk %4")
                                         .arg(QLatin1String(when))
                                         .arg(r)
                                         .arg(picker.Pick(r))
                                         .arg(walk(r))));
        };
        agree("at first");
        for (qsizetype at : {5, 0, 7}) {
            picker.Remove(at);
            left[size_t(at)] = 0;
        }
        agree("after three removals");
        picker.Restore();
        left = weights;
        agree("restored");
    }

    // Weights 1:2:3:4, one place a round: each wins in proportion to the
    // weight. With two places a round the second place follows the chances
    // of sampling without replacement. Seeded, so the figures repeat.
    void weightedDrawFollowsTheWeights_data()
    {
        QTest::addColumn<int>("perRound");
        QTest::addColumn<quint32>("seed");
        QTest::addColumn<int>("stops");
        QTest::newRow("one place") << 1 << 17u << 40000;
        QTest::newRow("two places") << 2 << 23u << 40000;
    }
    void weightedDrawFollowsTheWeights()
    {
        QFETCH(int, perRound);
        QFETCH(quint32, seed);
        QFETCH(int, stops);
        const QList<int> weights = AddWeights1234();
        AddPrize(QStringLiteral("一等奖"), perRound, perRound, 1);
        QVERIFY(WriteWeightedDrawSetting(true));
        TQuietDrawView view;
        TDrawEngine engine(view);
        QRandomGenerator gen(seed);
        engine.SetRandomGenerator(&gen);
        engine.LoadNextPrize();
        engine.LoadNameList();
        QVERIFY(engine.RollWeighted());
        QHash<QString, int> index;
        for (int i = 0; i < weights.size(); ++i)
            index.insert(QStringLiteral("w%1").arg(weights.at(i)), i);
        QList<qint64> first(4, 0), second(4, 0);
        for (int s = 0; s < stops; ++s) {
            engine.tmrPreviewTimer();
            const QStringList& shown = engine.NameList_Preview();
            QCOMPARE(shown.size(), perRound);
            ++first[index.value(shown.at(0))];
            if (perRound > 1) {
                QVERIFY(shown.at(1) != shown.at(0));
                ++second[index.value(shown.at(1))];
            }
        }
        const double total = 10;
        QList<double> expectFirst, expectSecond;
        for (int j = 0; j < 4; ++j) {
            expectFirst << stops * weights.at(j) / total;
            double p = 0;
            for (int i = 0; i < 4; ++i)
                if (i != j)
                    p += weights.at(i) / total * weights.at(j) / (total - weights.at(i));
            expectSecond << stops * p;
        }
        const double chiFirst = ChiSquare(first, expectFirst);
        qInfo("weights 1:2:3:4, %d stops of %d: first place chi-square %.2f (critical %.3f)", stops, perRound,
              chiFirst, kCritical3);
        QVERIFY2(chiFirst < kCritical3, qPrintable(QString::number(chiFirst)));
        // The same figures are far from an equal draw: the test can fail.
        QVERIFY2(ChiSquare(first, QList<double>(4, stops / 4.0)) > kCritical3, "the weights had no effect");
        if (perRound > 1) {
            const double chiSecond = ChiSquare(second, expectSecond);
            qInfo("second place chi-square %.2f", chiSecond);
            QVERIFY2(chiSecond < kCritical3, qPrintable(QString::number(chiSecond)));
            // A second place drawn with the first one's chances would not pass.
            QVERIFY(ChiSquare(second, expectFirst) > kCritical3);
        }
    }

    // With "按权重抽取" off the stored weights play no part: everyone is
    // equal, the log's stop is as it always was.
    void unweightedDrawIgnoresTheWeights()
    {
        const QList<int> weights = AddWeights1234();
        const QString prize = AddPrize(QStringLiteral("一等奖"), 1, 1, 1);
        TQuietDrawView view;
        TDrawEngine engine(view);
        QRandomGenerator gen(29);
        engine.SetRandomGenerator(&gen);
        engine.LoadNextPrize();
        engine.LoadNameList();
        QVERIFY(!engine.RollWeighted());
        QHash<QString, int> index;
        for (int i = 0; i < 4; ++i)
            index.insert(engine.NameList_All().at(i), i);
        QList<qint64> wins(4, 0);
        const int stops = 40000;
        for (int s = 0; s < stops; ++s) {
            engine.tmrPreviewTimer();
            ++wins[index.value(engine.NameList_Preview().at(0))];
        }
        const double chi = ChiSquare(wins, QList<double>(4, stops / 4.0));
        QVERIFY2(chi < kCritical3, qPrintable(QString::number(chi)));

        engine.KeySpace();
        engine.PreviewTick();
        engine.KeySpace();
        QCOMPARE(WinnersOf(prize).size(), 1);
        QCOMPARE(QueryColumn(QStringLiteral("select ifnull(Detail, '') from tb_DrawLog where Event = 'stop'")),
                 QStringList{QString()});
        QCOMPARE(QueryColumn(QStringLiteral("select CandidateSha256 from tb_DrawLog where Event = 'stop'")),
                 QStringList{Sha256Hex(QStringLiteral("w1\nw2\nw3\nw4"))});
    }

    // A weighted stop logs that it was, and its candidate hash covers each
    // candidate's weight: "title TAB weight" lines, titles escaped.
    void weightedStopIsLogged()
    {
        AddPerson(QStringLiteral("乙"), QStringLiteral("销售部"), 7);
        AddPerson(QStringLiteral("甲\t1"), QStringLiteral("销售部"), 1000);
        AddPerson(QStringLiteral("丙"), QString());
        const QString prize = AddPrize(QStringLiteral("一等奖"), 1, 1, 1);
        QVERIFY(WriteWeightedDrawSetting(true));
        TWatchingView view;
        TDrawEngine engine(view);
        QRandomGenerator gen(3);
        engine.SetRandomGenerator(&gen);
        engine.KeySpace();
        engine.KeySpace();
        engine.PreviewTick();
        engine.KeySpace();
        QCOMPARE(view.Errors, QStringList());
        QCOMPARE(QueryColumn(QStringLiteral("select Detail from tb_DrawLog where Event = 'stop'")),
                 QStringList{R"({"range":[],"weighted":true})"});
        // 丙 U+4E19, 乙 U+4E59, 甲 U+7532.
        QCOMPARE(QueryColumn(QStringLiteral("select CandidateSha256 from tb_DrawLog where Event = 'stop'")),
                 QStringList{Sha256Hex(QStringLiteral("丙\t1\n乙\t7\n甲\\t1\t1000"))});
    }

    // One with weight 1000 among nine with weight 1 wins a one-place prize
    // nearly always (1000 in 1009).
    void aHeavyWeightNearlyAlwaysWins()
    {
        AddPerson(QStringLiteral("重"), QStringLiteral("部"), 1000);
        for (int i = 1; i <= 9; ++i)
            AddPerson(QStringLiteral("轻%1").arg(i), QStringLiteral("部"));
        AddPrize(QStringLiteral("一等奖"), 1, 1, 1);
        QVERIFY(WriteWeightedDrawSetting(true));
        TQuietDrawView view;
        TDrawEngine engine(view);
        QRandomGenerator gen(41);
        engine.SetRandomGenerator(&gen);
        engine.LoadNextPrize();
        engine.LoadNameList();
        int heavy = 0;
        const int draws = 1000;
        for (int i = 0; i < draws; ++i) {
            engine.tmrPreviewTimer();
            heavy += engine.NameList_Preview().at(0) == u"重" ? 1 : 0;
        }
        qInfo("weight 1000 among nine of 1: %d of %d", heavy, draws);
        QVERIFY2(heavy >= 980 && heavy < draws, qPrintable(QString::number(heavy)));
    }

    void weightsAreStoredAndRead()
    {
        AddNames({QStringLiteral("甲"), QStringLiteral("乙")});
        const qint64 a = IdOf(QStringLiteral("甲"));
        QCOMPARE(LoadPerson(a).Weight, 1);
        QVERIFY(SaveWeight(a, 250));
        QCOMPARE(LoadPerson(a).Weight, 250);
        QCOMPARE(LoadWeights(), (QHash<qint64, int>{{a, 250}}));
        // Setting the weight keeps what else is known of the person.
        ExecOrFail(QStringLiteral("update tb_Person set Dept = '销售部' where NameID = ?"), {a});
        QVERIFY(SaveWeight(a, 3));
        QCOMPARE(LoadPerson(a).Dept, QStringLiteral("销售部"));
        QCOMPARE(LoadPerson(a).Weight, 3);
        // A weight out of range in the file (edited by other means) counts as 1.
        ExecOrFail(QStringLiteral("update tb_Person set Weight = 5000 where NameID = ?"), {a});
        QCOMPARE(LoadPerson(a).Weight, 1);
    }

    // ------------------------------------------------------------------ the verifiable draw

    // Its commitment binds neither weights nor ranges: none is made while
    // either is in use, and nothing reaches the log.
    void noCommitmentWithWeightsOrRanges_data()
    {
        QTest::addColumn<bool>("weighted");
        QTest::addColumn<bool>("range");
        QTest::newRow("weighted") << true << false;
        QTest::newRow("a range") << false << true;
    }
    void noCommitmentWithWeightsOrRanges()
    {
        QFETCH(bool, weighted);
        QFETCH(bool, range);
        AddStaff();
        const QString prize = AddPrize(QStringLiteral("一等奖"), 1, 1, 1);
        if (range)
            StorePrizeGroups(prize.toLongLong(), {QStringLiteral("销售部")});
        QVERIFY(WriteWeightedDrawSetting(weighted));
        QVERIFY(SetVerifiableDrawEnabled(true));
        TWatchingView view;
        TDrawEngine engine(view);
        engine.KeySpace();
        QCOMPARE(view.Errors, QStringList{TDrawEngine::CommitmentRefusedText()});
        QCOMPARE(TDrawEngine::CommitmentRefusedText(),
                 QStringLiteral("公证抽奖不能用于按权重抽取或限定参与范围的奖项：请在系统设置中关闭“按权重抽取”，"
                                "并把各奖项的参与范围设为“全部人员”，或关闭公证抽奖。"));
        QCOMPARE(QueryColumn(QStringLiteral("select count(*) from tb_DrawLog")), QStringList{"0"});
        QVERIFY(!engine.Commitment());
    }
};

QTEST_GUILESS_MAIN(TestDrawGroups)
#include "tst_draw_groups.moc"
