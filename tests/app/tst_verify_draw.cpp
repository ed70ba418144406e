// A whole verifiable draw with an absent winner and a redraw, exported by the
// real program (--export-log, --export-names) and checked by both verifiers:
// the program's --verify-log --participants and tools/verify_draw.py under
// Debian's Python. Both accept the draw as it happened, and both name a
// participant changed after the commitment, a winner edited in the database
// and a wrong seed.

#include "QuietDrawView.h"
#include "TestSupport.h"
#include "uDataAccess.h"
#include "uDbHelper.h"
#include "uDrawEngine.h"
#include "uDrawLog.h"
#include "uErrors.h"
#include "uVerifiableDraw.h"

#include <QFile>
#include <QRegularExpression>
#include <QTest>
#include <functional>

namespace {

class TAnsweringView final : public TQuietDrawView {
public:
    QStringList Errors;
    void StepFailed(const std::exception& Error) override { Errors << QString::fromUtf8(Error.what()); }
    bool InputPublicValue(QString& Value) override
    {
        Value = QStringLiteral("8527 0126");
        return true;
    }
};

// Titles a CSV must quote, one that holds the winners' separator, one from
// beyond U+FFFF.
const QStringList kNames = {
    QStringLiteral("张三"),  QStringLiteral("李,四"),   QStringLiteral("王\"五\""), QStringLiteral("赵六"),
    QStringLiteral("😀派对"), QStringLiteral("！感叹"), QStringLiteral("甲、乙"),   QStringLiteral("O'Brien"),
    QStringLiteral("Alice"), QStringLiteral("bob"),
};

using TRun = TProgramRun;

TRun Run(const QString& Program, const QStringList& Args)
{
    return RunWithoutDisplay(Program, Args);
}

QString OneValue(const QString& Sql, const QVariantList& Params = {})
{
    return QueryColumn(Sql, Params).value(0);
}

using TChange = std::function<void(const QString& LogPath)>;

} // namespace

Q_DECLARE_METATYPE(TChange)

class TestVerifyDraw : public QObject {
    Q_OBJECT

    std::unique_ptr<TTestSinks> FSinks;
    std::unique_ptr<TTempProgramFolder> FFolder;
    QString FFirstPrize, FSecondPrize;

    QString Data() const { return FFolder->Path() + QStringLiteral("Data"); }
    QString File(const QString& Name) const { return FFolder->Path() + Name; }

    // The whole draw, as the stage runs it: the commitment and the public
    // value, 一等奖 in one round, one of its winners absent and redrawn,
    // 二等奖 in two rounds, the seed revealed at the end.
    void Draw()
    {
        QVERIFY(SetVerifiableDrawEnabled(true));
        TDbCommand command(kDbFile, TDbCommand::Transaction);
        command.Db().ExecSQL(QStringLiteral("insert into tb_Prize(Title, AllNum, PerNum, PrizeTitle, PicName, Sort)"
                                            " values('一等奖', 2, 2, '', '', 1), ('二等奖', 3, 2, '', '', 2)"));
        for (const QString& n : kNames)
            command.Db().ExecSQL(QStringLiteral("insert into tb_Name(Title) values(?)"), {n});
        command.Commit();
        FFirstPrize = OneValue(QStringLiteral("select id from tb_Prize where Title = '一等奖'"));
        FSecondPrize = OneValue(QStringLiteral("select id from tb_Prize where Title = '二等奖'"));

        TAnsweringView view;
        TDrawEngine engine(view);
        const auto round = [&] {
            engine.KeySpace();
            engine.PreviewTick();
            engine.KeySpace();
        };
        engine.KeySpace(); // the commitment
        engine.KeySpace(); // the public value; 一等奖 loaded
        QVERIFY(engine.CommitmentOpen());
        round();
        QCOMPARE(engine.LastRound().Winners.size(), 2);
        const QString absentee = engine.LastRound().Winners.at(1);
        QList<TWinnerRow> absent;
        for (const TWinnerRow& w : LoadWinnersLatestFirst())
            if (w.Title == absentee)
                absent << w;
        QCOMPARE(absent.size(), 1);
        MarkAbsent(absent);
        engine.LoadNextPrize();
        QCOMPARE(engine.Redraw(), 1);
        round();
        QCOMPARE(engine.LastRound().Winners.size(), 1);
        QVERIFY(engine.LastRound().Winners.constFirst() != absentee);
        round();
        round();
        QVERIFY(!engine.CommitmentOpen());
        QCOMPARE(engine.LastRevealed()->PublicValue, QStringLiteral("8527 0126"));
        QCOMPARE(view.Errors, QStringList());
        QCOMPARE(OneValue(QStringLiteral("select count(*) from tb_Name where PrizeID is not null")),
                 QStringLiteral("5"));
    }

    void Export()
    {
        const TRun log = Run(QStringLiteral(RAFFLE_EXE),
                             {QStringLiteral("--data"), Data(), QStringLiteral("--export-log"), File(QStringLiteral("log.csv"))});
        QVERIFY2(log.Code == 0, qPrintable(log.Err));
        const TRun names = Run(QStringLiteral(RAFFLE_EXE), {QStringLiteral("--data"), Data(), QStringLiteral("--export-names"),
                                                            File(QStringLiteral("names.csv"))});
        QVERIFY2(names.Code == 0, qPrintable(names.Err));
    }

private Q_SLOTS:
    void initTestCase()
    {
        if (!QFile::exists(QStringLiteral("/usr/bin/python3")))
            SKIP_WITHOUT_TOOL(QStringLiteral("Debian's /usr/bin/python3 (installed by scripts/install-deps.sh for the tests) is missing"));
    }
    void init()
    {
        FSinks = std::make_unique<TTestSinks>();
        FFolder = std::make_unique<TTempProgramFolder>();
    }
    void cleanup()
    {
        FFolder.reset();
        FSinks.reset();
    }

    void bothVerifiers_data()
    {
        QTest::addColumn<TChange>("change");
        QTest::addColumn<QString>("expected"); // a line both verifiers must give

        QTest::newRow("the draw as it happened") << TChange([](const QString&) {}) << QString();
        QTest::newRow("a participant renamed after the commitment") << TChange([](const QString&) {
            const QString id = OneValue(QStringLiteral("select id from tb_Name where PrizeID is null and Title <> ''"
                                                       " and id not in (select NameID from tb_Absent) limit 1"));
            QVERIFY(UpdateName(id, QStringLiteral("新来的")));
        }) << QStringLiteral("Entry 1: the participant list does not match the committed fingerprint ");
        QTest::newRow("a winner edited in the database") << TChange([this](const QString&) {
            ExecOrFail(QStringLiteral("update tb_Name set PrizeID = ? where id = (select min(id) from tb_Name"
                                      " where PrizeID = ?)"),
                       {FSecondPrize.toLongLong(), FFirstPrize.toLongLong()});
        }) << QStringLiteral("prize '二等奖' in the participant file, the log gives '一等奖'");
        QTest::newRow("a wrong seed") << TChange([](const QString& logPath) {
            QFile f(logPath);
            QVERIFY(f.open(QIODevice::ReadOnly));
            QString text = QString::fromUtf8(f.readAll());
            f.close();
            const QRegularExpression seed(QStringLiteral(",([0-9a-f]{64})\r\n"));
            const QRegularExpressionMatch m = seed.match(text, text.lastIndexOf(QStringLiteral(",reveal,")));
            QVERIFY(m.hasMatch());
            QString other = m.captured(1);
            other[0] = other[0] == u'0' ? u'1' : u'0';
            text.replace(m.capturedStart(1), 64, other);
            QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
            f.write(text.toUtf8());
        }) << QStringLiteral("SHA-256 of the revealed seed is not the commitment ");
    }
    void bothVerifiers()
    {
        QFETCH(TChange, change);
        QFETCH(QString, expected);
        Draw();
        if (QTest::currentTestFailed())
            return;
        // The database changes before the export; the exported log afterwards.
        const bool editsLog = expected.startsWith(QStringLiteral("SHA-256"));
        if (!editsLog)
            change(QString());
        Export();
        if (editsLog)
            change(File(QStringLiteral("log.csv")));

        const TRun program = Run(QStringLiteral(RAFFLE_EXE),
                                 {QStringLiteral("--data"), Data(), QStringLiteral("--verify-log"), File(QStringLiteral("log.csv")),
                                  QStringLiteral("--participants"), File(QStringLiteral("names.csv"))});
        const TRun python = Run(QStringLiteral("/usr/bin/python3"),
                                {QStringLiteral(RAFFLE_SOURCE_DIR "/tools/verify_draw.py"), File(QStringLiteral("log.csv")),
                                 File(QStringLiteral("names.csv"))});
        if (expected.isEmpty()) {
            QVERIFY2(program.Code == 0, qPrintable(program.Err));
            QVERIFY2(program.Out.startsWith(QStringLiteral("The draw log matches the database and every verifiable draw "
                                                           "replays from the participant list: 7 entries")),
                     qPrintable(program.Out));
            QCOMPARE(python.Out, QStringLiteral("everything matches\n"));
            QCOMPARE(python.Code, 0);
            return;
        }
        QCOMPARE(program.Code, 1);
        QCOMPARE(python.Code, 1);
        QVERIFY2(program.Err.contains(expected), qPrintable(program.Err));
        QVERIFY2(python.Out.contains(expected), qPrintable(python.Out));
        // Every line of the Python verifier is a line of the program's.
        for (const QString& line : python.Out.split(u'\n', Qt::SkipEmptyParts))
            QVERIFY2(program.Err.contains(line), qPrintable(line + QStringLiteral("\n--- program:\n") + program.Err));
    }

    void participantsGoWithVerifyLog()
    {
        const TRun r = Run(QStringLiteral(RAFFLE_EXE), {QStringLiteral("--data"), Data(), QStringLiteral("--participants"),
                                                        File(QStringLiteral("names.csv"))});
        QCOMPARE(r.Code, 2);
        QCOMPARE(r.Err.trimmed(), QStringLiteral("--participants goes with --verify-log."));
    }
};

QTEST_GUILESS_MAIN(TestVerifyDraw)
#include "tst_verify_draw.moc"
