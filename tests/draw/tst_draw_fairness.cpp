// Is the draw fair? Over tens of thousands of simulated stops every
// candidate must win about equally often, in every slot of a round; a
// chi-square test at a fixed significance decides. The generator is seeded
// here so that a failure can be repeated; the program uses the system's.

#include "QuietDrawView.h"
#include "TestSupport.h"
#include "uDbHelper.h"
#include "uDrawEngine.h"

#include <QHash>
#include <QRandomGenerator>
#include <QTest>

namespace {

using TQuietView = TQuietDrawView;

constexpr int kCandidates = 20;
// The 0.999 quantile of the chi-square distribution with 19 degrees of
// freedom: a fair draw exceeds it once in a thousand runs (and with the
// fixed seeds here, never).
constexpr double kCritical19 = 43.820;

double ChiSquare(const QList<qint64>& counts)
{
    qint64 total = 0;
    for (qint64 c : counts)
        total += c;
    const double expected = double(total) / double(counts.size());
    double chi = 0;
    for (qint64 c : counts)
        chi += (double(c) - expected) * (double(c) - expected) / expected;
    return chi;
}

} // namespace

class TestDrawFairness : public QObject {
    Q_OBJECT

    TTestSinks* FSinks = nullptr;
    TTempProgramFolder* FFolder = nullptr;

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

    void theProgramDrawsWithTheSystemGenerator()
    {
        TQuietView view;
        TDrawEngine engine(view);
        QCOMPARE(engine.RandomGenerator(), QRandomGenerator::system());
    }

    // The test itself must be able to fail: a draw with the classic modulo
    // bias (a byte taken modulo 20) is rejected at the same significance.
    void theTestRejectsABiasedDraw()
    {
        QRandomGenerator gen(20240308);
        QList<qint64> counts(kCandidates, 0);
        for (int i = 0; i < 90000; ++i)
            ++counts[int((gen.generate() & 0xFF) % kCandidates)];
        QVERIFY2(ChiSquare(counts) > kCritical19, qPrintable(QString::number(ChiSquare(counts))));
    }

    void everyCandidateEquallyLikely_data()
    {
        QTest::addColumn<int>("perRound");
        QTest::addColumn<quint32>("seed");
        QTest::addColumn<int>("stops");
        QTest::newRow("one name a round") << 1 << 7u << 60000;
        QTest::newRow("three names a round") << 3 << 11u << 30000;
        QTest::newRow("all but one name") << 19 << 13u << 20000;
    }
    void everyCandidateEquallyLikely()
    {
        QFETCH(int, perRound);
        QFETCH(quint32, seed);
        QFETCH(int, stops);
        ExecOrFail(QStringLiteral("insert into tb_Prize(Title, AllNum, PerNum, PrizeTitle, PicName, Sort)"
                                  " values('一等奖', ?, ?, '', '', 1)"),
                   {perRound, perRound});
        {
            TDbCommand command(kDbFile, TDbCommand::Transaction);
            for (int i = 0; i < kCandidates; ++i)
                command.Db().ExecSQL(QStringLiteral("insert into tb_Name(Title) values(?)"),
                                     {QStringLiteral("候选%1").arg(i, 2, 10, QLatin1Char('0'))});
            command.Commit();
        }
        TQuietView view;
        TDrawEngine engine(view);
        QRandomGenerator gen(seed);
        engine.SetRandomGenerator(&gen);
        engine.LoadNextPrize();
        QCOMPARE(engine.CurNum(), perRound);
        engine.LoadNameList();
        QCOMPARE(engine.NameList_All().size(), kCandidates);

        // What a stop records is the names on show after the last tick.
        QHash<QString, int> index;
        for (int i = 0; i < kCandidates; ++i)
            index.insert(engine.NameList_All().at(i), i);
        QList<qint64> wins(kCandidates, 0), firstSlot(kCandidates, 0);
        for (int s = 0; s < stops; ++s) {
            engine.tmrPreviewTimer();
            const QStringList& shown = engine.NameList_Preview();
            QCOMPARE(shown.size(), perRound);
            for (const QString& name : shown)
                ++wins[index.value(name)];
            ++firstSlot[index.value(shown.first())];
        }
        const double all = ChiSquare(wins), first = ChiSquare(firstSlot);
        qInfo("chi-square over %d stops of %d: wins %.2f, first slot %.2f (critical %.3f)", stops, perRound, all,
              first, kCritical19);
        QVERIFY2(all < kCritical19, qPrintable(QString::number(all)));
        QVERIFY2(first < kCritical19, qPrintable(QString::number(first)));
    }
};

QTEST_GUILESS_MAIN(TestDrawFairness)
#include "tst_draw_fairness.moc"
