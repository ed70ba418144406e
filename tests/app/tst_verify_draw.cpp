// A whole verifiable draw of version 2 (a rehearsal withdrawn before its
// number, two prizes, an absent winner and an absent replacement redrawn),
// exported by the real program (--export-log, --export-names,
// --export-prizes) and checked by both verifiers: the program's --verify-log
// --participants --prizes and tools/verify_draw.py under Debian's Python.
// Both accept the draw as it happened, list the same draws and the same chain
// head, and both name, line for line, what each attack of a dishonest
// operator changed: a draw withdrawn after its number, entries cut from the
// exported log, a prize plan or a list changed after the commitment, a
// winner removed from a round, a replacement chosen by hand, a wrong seed, a
// number with an invisible character behind it.

#include "QuietDrawView.h"
#include "TestSupport.h"
#include "uDataAccess.h"
#include "uDbHelper.h"
#include "uDrawEngine.h"
#include "uDrawLog.h"
#include "uErrors.h"
#include "uTextUtil.h"
#include "uVerifiableDraw.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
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
        Value = QStringLiteral("20260126");
        return true;
    }
};

// Titles a CSV must quote, titles that hold what the log once joined winners
// with, one from beyond U+FFFF.
const QStringList kNames = {
    QStringLiteral("张三"),  QStringLiteral("李,四"),   QStringLiteral("王\"五\""), QStringLiteral("赵六"),
    QStringLiteral("😀派对"), QStringLiteral("！感叹"), QStringLiteral("甲、乙"),   QStringLiteral("甲"),
    QStringLiteral("乙"),    QStringLiteral("O'Brien"), QStringLiteral("Alice"),  QStringLiteral("bob"),
};

using TRun = TProgramRun;

TRun Run(const QString& Program, const QStringList& Args) { return RunWithoutDisplay(Program, Args); }

QString OneValue(const QString& Sql, const QVariantList& Params = {}) { return QueryColumn(Sql, Params).value(0); }

// What a verifier said, without its closing line.
QStringList Lines(const QString& Text, const QString& Closing)
{
    QStringList lines = Text.split(u'\n', Qt::SkipEmptyParts);
    lines.removeIf([&](const QString& l) { return l.startsWith(Closing); });
    return lines;
}

// Reads and rewrites the exported log, as an operator with a text editor would.
void EditCsv(const QString& Path, const std::function<void(QList<QStringList>&)>& Edit)
{
    QFile f(Path);
    QVERIFY(f.open(QIODevice::ReadOnly));
    QList<QStringList> rows = ParseCsv(f.readAll());
    f.close();
    Edit(rows);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(CsvFileBytes(rows));
}

int Column(const QList<QStringList>& Rows, const QString& Name) { return int(Rows.constFirst().indexOf(Name)); }

// Works every entry's chain hashes out again, as a forger who rewrote the
// log with the program's key and rules would.
void Rechain(QList<QStringList>& Rows)
{
    const int prev = Column(Rows, QStringLiteral("prev_sha256")), entry = Column(Rows, QStringLiteral("entry_sha256"));
    QString last = kChainStart;
    for (qsizetype r = 1; r < Rows.size(); ++r) {
        Rows[r][prev] = last;
        Rows[r][entry] = last = EntrySha256(last, Rows[r].mid(0, kHashedLogColumns));
    }
}

// An attack on the database before the files are exported, or on the
// exported log (its path given).
using TChange = std::function<void(const QString& LogPath)>;

} // namespace

Q_DECLARE_METATYPE(TChange)

class TestVerifyDraw : public QObject {
    Q_OBJECT

    std::unique_ptr<TTestSinks> FSinks;
    std::unique_ptr<TTempProgramFolder> FFolder;
    QString FFirstPrize, FSecondPrize;
    QStringList FCommitments;

    QString Data() const { return FFolder->Path() + QStringLiteral("Data"); }
    QString File(const QString& Name) const { return FFolder->Path() + Name; }

    void AddPrizesAndNames(const QStringList& Names, int FirstPlaces, int SecondPlaces)
    {
        QVERIFY(SetVerifiableDrawEnabled(true));
        TDbCommand command(kDbFile, TDbCommand::Transaction);
        command.Db().ExecSQL(QStringLiteral("insert into tb_Prize(Title, AllNum, PerNum, PrizeTitle, PicName, Sort)"
                                            " values('一等奖', ?, 2, '游戏机', '', 1), ('二等奖', ?, 2, '', '', 2)"),
                             {FirstPlaces, SecondPlaces});
        for (const QString& n : Names)
            command.Db().ExecSQL(QStringLiteral("insert into tb_Name(Title) values(?)"), {n});
        command.Commit();
        FFirstPrize = OneValue(QStringLiteral("select id from tb_Prize where Title = '一等奖'"));
        FSecondPrize = OneValue(QStringLiteral("select id from tb_Prize where Title = '二等奖'"));
    }

    void MarkAbsentNamed(const QString& Title)
    {
        QList<TWinnerRow> absent;
        for (const TWinnerRow& w : LoadWinnersLatestFirst())
            if (w.Title == Title)
                absent << w;
        QCOMPARE(absent.size(), 1);
        MarkAbsent(absent);
    }

    // The whole draw, as the stage runs it: a rehearsal commitment taken
    // back before its number; the commitment and its number; 一等奖 in one
    // round, one of its winners absent and redrawn, the replacement absent
    // too and redrawn; 二等奖 in two rounds; the seed revealed at the end.
    // WithdrawnAfterItsNumber: after 一等奖's first round the operator takes
    // the commitment back ("公布种子", confirmed), clears the winners
    // ("重新开始抽奖") and draws again under a fresh commitment and number.
    void Draw(bool WithdrawnAfterItsNumber = false)
    {
        AddPrizesAndNames(kNames, 2, 3);
        TAnsweringView view;
        TDrawEngine engine(view);
        const auto round = [&] {
            engine.KeySpace();
            engine.PreviewTick();
            engine.KeySpace();
        };
        engine.KeySpace(); // the rehearsal's commitment
        QVERIFY(engine.AwaitingPublicValue());
        FCommitments << engine.Commitment()->Commitment;
        engine.NRevealSeedClick(); // withdrawn before its number
        QVERIFY(!engine.Commitment());
        engine.KeySpace(); // the commitment
        FCommitments << engine.Commitment()->Commitment;
        engine.KeySpace(); // the public value; 一等奖 loaded
        QVERIFY(engine.CommitmentOpen());
        round();
        QCOMPARE(engine.LastRound().Winners.size(), 2);
        if (WithdrawnAfterItsNumber) {
            FSinks->Answers << true;
            engine.NRevealSeedClick();
            QVERIFY(!engine.Commitment());
            QVERIFY(ClearAllWinners(kClearRestart));
            engine.LoadNextPrize();
            engine.KeySpace(); // a fresh commitment
            FCommitments << engine.Commitment()->Commitment;
            engine.KeySpace(); // its public value
            round();
        }
        const QString absentee = engine.LastRound().Winners.at(1);
        MarkAbsentNamed(absentee);
        engine.LoadNextPrize();
        QCOMPARE(engine.Redraw(), 1);
        round();
        QCOMPARE(engine.LastRound().Winners.size(), 1);
        const QString replacement = engine.LastRound().Winners.constFirst();
        QVERIFY(replacement != absentee);
        MarkAbsentNamed(replacement);
        engine.LoadNextPrize();
        QCOMPARE(engine.Redraw(), 2);
        round();
        QCOMPARE(engine.LastRound().Winners.size(), 1);
        round();
        round();
        QVERIFY(!engine.CommitmentOpen());
        QCOMPARE(engine.LastRevealed()->PublicValue, QStringLiteral("20260126"));
        QCOMPARE(view.Errors, QStringList());
        QCOMPARE(OneValue(QStringLiteral("select count(*) from tb_Name where PrizeID is not null")),
                 QStringLiteral("5"));
    }

    void ExportNames()
    {
        const TRun run = Run(QStringLiteral(RAFFLE_EXE), {QStringLiteral("--data"), Data(), QStringLiteral("--export-names"),
                                                          File(QStringLiteral("names.csv"))});
        QVERIFY2(run.Code == 0, qPrintable(run.Err));
    }

    void Export()
    {
        for (const auto& [option, file] : {std::pair{QStringLiteral("--export-log"), QStringLiteral("log.csv")},
                                           std::pair{QStringLiteral("--export-names"), QStringLiteral("names.csv")},
                                           std::pair{QStringLiteral("--export-prizes"), QStringLiteral("prizes.csv")}}) {
            const TRun run = Run(QStringLiteral(RAFFLE_EXE), {QStringLiteral("--data"), Data(), option, File(file)});
            QVERIFY2(run.Code == 0, qPrintable(option + u' ' + run.Err));
        }
    }

    TRun Program()
    {
        return Run(QStringLiteral(RAFFLE_EXE),
                   {QStringLiteral("--data"), Data(), QStringLiteral("--verify-log"), File(QStringLiteral("log.csv")),
                    QStringLiteral("--participants"), File(QStringLiteral("names.csv")), QStringLiteral("--prizes"),
                    File(QStringLiteral("prizes.csv"))});
    }
    TRun Python()
    {
        return Run(QStringLiteral("/usr/bin/python3"),
                   {QStringLiteral(RAFFLE_SOURCE_DIR "/tools/verify_draw.py"), File(QStringLiteral("log.csv")),
                    File(QStringLiteral("names.csv")), File(QStringLiteral("prizes.csv"))});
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
        FCommitments.clear();
    }
    void cleanup()
    {
        FFolder.reset();
        FSinks.reset();
    }

    // The draw as it happened: both verifiers list the rehearsal and the
    // draw, end at the database's chain head, and find nothing wrong.
    void theDrawAsItHappened()
    {
        Draw();
        Export();
        const TRun program = Program();
        const TRun python = Python();
        QVERIFY2(program.Code == 0, qPrintable(program.Err));
        QCOMPARE(python.Code, 0);
        const QStringList draws = {
            QStringLiteral("Draw 1: commitment %1, version 2: withdrawn before its number").arg(FCommitments.at(0)),
            QStringLiteral("Draw 2: commitment %1, version 2: completed and revealed after 5 stops").arg(FCommitments.at(1)),
            QStringLiteral("chain head %1 after 12 entries").arg(DrawLogHead()),
        };
        QCOMPARE(Lines(python.Out, QStringLiteral("everything matches")), draws);
        QCOMPARE(python.Out.split(u'\n', Qt::SkipEmptyParts).constLast(), QStringLiteral("everything matches"));
        QCOMPARE(Lines(program.Out, QStringLiteral("The draw log matches")), draws);
        QVERIFY2(program.Out.contains(QStringLiteral("The draw log matches the database and every verifiable draw "
                                                     "replays from the participant list: 12 entries; all 5 stops since "
                                                     "the last clear match, 5 winners.")),
                 qPrintable(program.Out));
    }

    // Each attack makes both verifiers fail, and say why; every line the
    // Python verifier prints, the program prints too.
    void attacksFailLoudly_data()
    {
        // "draw": during the draw; "db": before the export; "log": on the exported log; "draw+log": both.
        QTest::addColumn<QString>("when");
        QTest::addColumn<TChange>("change");
        QTest::addColumn<QStringList>("expected"); // lines both verifiers print (patterns: .* for the unknown)
        QTest::addColumn<QStringList>("programOnly");
        const TChange none = [](const QString&) {};

        QTest::newRow("withdrawn after its number and drawn again")
            << QStringLiteral("draw") << none
            << QStringList{QStringLiteral("Draw 2: the commitment [0-9a-f]{64} was withdrawn after its number and 1 stop"),
                           QStringLiteral("Draw 2: commitment [0-9a-f]{64}, version 2: withdrawn after its number and "
                                          "1 stop")}
            << QStringList();
        // The same, and the withdrawn try cut out of the exported log (its
        // commit, public value, stop, withdrawal and the clear after it).
        QTest::newRow("a withdrawn try cut from the exported log")
            << QStringLiteral("draw+log") << TChange([](const QString& log) {
                   EditCsv(log, [](QList<QStringList>& rows) {
                       QCOMPARE(rows.at(7).at(Column(rows, QStringLiteral("event"))), QStringLiteral("clear"));
                       rows.remove(3, 5);
                   });
               })
            << QStringList{QStringLiteral("Entry 3: prev_sha256 is not the entry_sha256 of entry 2")}
            << QStringList{QStringLiteral("The file's log ends at [0-9a-f]{64} after 12 entries, the database's at "
                                          "[0-9a-f]{64} after 17 entries\\.")};
        QTest::newRow("entries cut from the middle of the exported log")
            << QStringLiteral("log") << TChange([](const QString& log) {
                   EditCsv(log, [](QList<QStringList>& rows) { rows.remove(5, 2); });
               })
            << QStringList{QStringLiteral("Entry 5: prev_sha256 is not the entry_sha256 of entry 4")}
            << QStringList{QStringLiteral("The file's log ends at [0-9a-f]{64} after 10 entries, the database's at "
                                          "[0-9a-f]{64} after 12 entries\\.")};
        QTest::newRow("the first entries cut")
            << QStringLiteral("log") << TChange([](const QString& log) {
                   EditCsv(log, [](QList<QStringList>& rows) { rows.remove(1, 2); });
               })
            << QStringList{QStringLiteral("Entry 1: prev_sha256 is not 0{64}: the log does not begin with its first "
                                          "entry")}
            << QStringList();
        QTest::newRow("the last entries cut")
            << QStringLiteral("log") << TChange([](const QString& log) {
                   EditCsv(log, [](QList<QStringList>& rows) { rows.remove(rows.size() - 2, 2); });
               })
            << QStringList{QStringLiteral("the commitment [0-9a-f]{64} was never revealed")}
            << QStringList{QStringLiteral("The file's log ends at [0-9a-f]{64} after 10 entries, the database's at "
                                          "[0-9a-f]{64} after 12 entries\\.")};
        QTest::newRow("the places of a prize changed after the commitment")
            << QStringLiteral("db") << TChange([](const QString&) {
                   ExecOrFail(QStringLiteral("update tb_Prize set AllNum = 6 where Title = '二等奖'"));
               })
            << QStringList{QStringLiteral("Entry 3: the prize file does not match the committed fingerprint "
                                          "[0-9a-f]{64} \\(it hashes to [0-9a-f]{64}\\)")}
            << QStringList();
        QTest::newRow("a participant added after the commitment")
            << QStringLiteral("db") << TChange([](const QString&) {
                   ExecOrFail(QStringLiteral("insert into tb_Name(Title) values('新来的')"));
               })
            << QStringList{QStringLiteral("Entry 3: the participant list does not match the committed fingerprint "
                                          "[0-9a-f]{64} \\(it hashes to [0-9a-f]{64}\\)")}
            << QStringList();
        // The last winner of 二等奖's first round taken out of the database
        // (the log's own table of a stop's winners refuses it) and out of the
        // exported log and the participant file alike.
        QTest::newRow("the last winner of a round removed")
            << QStringLiteral("log") << TChange([this](const QString& log) {
                   QString dropped;
                   EditCsv(log, [&](QList<QStringList>& rows) {
                       QCOMPARE(rows.size(), 13);
                       QStringList& stop = rows[10];
                       const int at = Column(rows, QStringLiteral("winners"));
                       QJsonArray winners = QJsonDocument::fromJson(stop[at].toUtf8()).array();
                       dropped = winners.last().toString();
                       winners.removeLast();
                       stop[at] = QString::fromUtf8(QJsonDocument(winners).toJson(QJsonDocument::Compact));
                       stop[Column(rows, QStringLiteral("winner_count"))] = QStringLiteral("1");
                   });
                   ExecOrFail(QStringLiteral("update tb_Name set PrizeID = null where Title = ?"), {dropped});
                   TDbCommand command;
                   QVERIFY_THROWS_EXCEPTION(ESQLiteException,
                                            command.Db().ExecSQL(QStringLiteral("delete from tb_DrawLogWinner where Title = ?"),
                                                                 {dropped}));
                   ExportNames();
               })
            << QStringList{QStringLiteral("Entry 10: entry_sha256 is not the SHA-256 of prev_sha256 and the entry's "
                                          "canonical text"),
                           QStringLiteral("Entry 10 \\(二等奖 round 1, redraw 0\\): 1 winners in the log, the prize plan "
                                          "gives 2")}
            << QStringList();
        // Another replacement written in than the round's first reserve.
        QTest::newRow("another replacement in the log")
            << QStringLiteral("log") << TChange([](const QString& log) {
                   EditCsv(log, [](QList<QStringList>& rows) {
                       QCOMPARE(rows.size(), 13);
                       const int at = Column(rows, QStringLiteral("winners"));
                       const auto names = [&](int entry) {
                           QStringList out;
                           for (const QJsonValue& v : QJsonDocument::fromJson(rows[entry][at].toUtf8()).array())
                               out << v.toString();
                           return out;
                       };
                       const QStringList taken = names(5) + names(7);
                       const auto other = std::find_if(kNames.begin(), kNames.end(),
                                                       [&](const QString& n) { return !taken.contains(n); });
                       rows[7][at] = QString::fromUtf8(QJsonDocument(QJsonArray{*other}).toJson(QJsonDocument::Compact));
                   });
               })
            << QStringList{QStringLiteral("Entry 7 \\(一等奖 round 0, redraw 1\\): winners .* in the log, the algorithm "
                                          "gives .*")}
            << QStringList();
        // The number the hall heard, with a zero-width space behind it that
        // the stage would not show, written into a log whose chain is made
        // again from its first entry.
        QTest::newRow("a public value with an invisible character")
            << QStringLiteral("log") << TChange([](const QString& log) {
                   EditCsv(log, [](QList<QStringList>& rows) {
                       QString& value = rows[4][Column(rows, QStringLiteral("public_value"))];
                       QCOMPARE(value, QStringLiteral("20260126"));
                       value += QChar(0x200B);
                       Rechain(rows);
                   });
               })
            << QStringList{QStringLiteral("Entry 4: the public value '20260126\\x{200B}' is not 1 to 40 ASCII digits")}
            << QStringList{QStringLiteral("The file's log ends at [0-9a-f]{64} after 12 entries, the database's at "
                                          "[0-9a-f]{64} after 12 entries\.")};
        QTest::newRow("a participant renamed after the draw")
            << QStringLiteral("db") << TChange([](const QString&) {
                   ExecOrFail(QStringLiteral("update tb_Name set Title = '新来的' where id = (select min(id) from"
                                             " tb_Name where PrizeID is null and id not in (select NameID from tb_Absent))"));
               })
            << QStringList{QStringLiteral("Entry 3: the participant list does not match the committed fingerprint .*")}
            << QStringList();
        QTest::newRow("a winner edited in the database")
            << QStringLiteral("db") << TChange([this](const QString&) {
                   ExecOrFail(QStringLiteral("update tb_Name set PrizeID = ? where id = (select min(id) from tb_Name"
                                             " where PrizeID = ?)"),
                              {FSecondPrize.toLongLong(), FFirstPrize.toLongLong()});
               })
            << QStringList{QStringLiteral("participant .*: prize '二等奖' in the participant file, the log gives '一等奖'")}
            << QStringList();
        QTest::newRow("a wrong seed")
            << QStringLiteral("log") << TChange([](const QString& log) {
                   EditCsv(log, [](QList<QStringList>& rows) {
                       QString& seed = rows.last()[Column(rows, QStringLiteral("seed"))];
                       seed[0] = seed[0] == u'0' ? u'1' : u'0';
                   });
               })
            << QStringList{QStringLiteral("Entry 12: SHA-256 of the commitment record with the revealed seed is not the "
                                          "commitment [0-9a-f]{64}")}
            << QStringList();
    }
    void attacksFailLoudly()
    {
        QFETCH(QString, when);
        QFETCH(TChange, change);
        QFETCH(QStringList, expected);
        QFETCH(QStringList, programOnly);
        Draw(when.startsWith(QStringLiteral("draw")));
        if (QTest::currentTestFailed())
            return;
        if (when == u"db")
            change(QString());
        Export();
        if (QTest::currentTestFailed())
            return;
        if (when.endsWith(QStringLiteral("log")))
            change(File(QStringLiteral("log.csv")));
        if (QTest::currentTestFailed())
            return;

        const TRun program = Program();
        const TRun python = Python();
        QCOMPARE(program.Code, 1);
        QCOMPARE(python.Code, 1);
        const QStringList programLines =
            Lines(program.Out, QStringLiteral("The draw log")) + Lines(program.Err, QStringLiteral("The draw log"));
        const QStringList pythonLines = Lines(python.Out, QStringLiteral("everything matches"));
        const auto says = [](const QStringList& lines, const QString& pattern) {
            const QRegularExpression re(QRegularExpression::anchoredPattern(pattern));
            return std::any_of(lines.begin(), lines.end(), [&](const QString& l) { return re.match(l).hasMatch(); });
        };
        for (const QString& line : expected) {
            QVERIFY2(says(programLines, line),
                     qPrintable(line + QStringLiteral("\n--- program:\n") + programLines.join(u'\n')));
            QVERIFY2(says(pythonLines, line), qPrintable(line + QStringLiteral("\n--- python:\n") + pythonLines.join(u'\n')));
        }
        for (const QString& line : programOnly)
            QVERIFY2(says(programLines, line),
                     qPrintable(line + QStringLiteral("\n--- program:\n") + programLines.join(u'\n')));
        // Every line of the Python verifier is a line of the program's.
        for (const QString& line : pythonLines)
            QVERIFY2(programLines.contains(line),
                     qPrintable(line + QStringLiteral("\n--- program:\n") + programLines.join(u'\n')));
    }

    // Titles that hold what the log once joined winners with ("甲、乙" beside
    // "甲" and "乙"), or that a spreadsheet program would run as formulas
    // (the exports guard them with an apostrophe, the verifiers take it off),
    // every one of them a winner: an honest draw verifies.
    void awkwardTitles_data()
    {
        QTest::addColumn<QStringList>("titles");
        QTest::addColumn<QByteArray>("inNamesFile");
        QTest::newRow("the old separator") << QStringList{"甲、乙", "甲", "乙", "丙", "乙、丙"} << QByteArray(",甲、乙,");
        QTest::newRow("formulas")
            << QStringList{"=1+1", "=HYPERLINK(\"http://x\",\"y\")", "-5", "'@王", "'abc"}
            << QByteArray(",\"'=HYPERLINK(\"\"http://x\"\",\"\"y\"\")\",");
    }
    void awkwardTitles()
    {
        QFETCH(QStringList, titles);
        QFETCH(QByteArray, inNamesFile);
        AddPrizesAndNames(titles, 3, 2);
        TAnsweringView view;
        TDrawEngine engine(view);
        engine.KeySpace();
        engine.KeySpace();
        for (int i = 0; i < 3; ++i) {
            engine.KeySpace();
            engine.PreviewTick();
            engine.KeySpace();
        }
        QVERIFY(!engine.CommitmentOpen());
        QCOMPARE(OneValue(QStringLiteral("select count(*) from tb_Name where PrizeID is not null")), QStringLiteral("5"));
        Export();
        QFile namesFile(File(QStringLiteral("names.csv")));
        QVERIFY(namesFile.open(QIODevice::ReadOnly));
        const QByteArray names = namesFile.readAll();
        QVERIFY2(names.contains(inNamesFile), names.constData());
        const TRun program = Program();
        const TRun python = Python();
        QVERIFY2(program.Code == 0, qPrintable(program.Out + program.Err));
        QVERIFY2(python.Code == 0, qPrintable(python.Out + python.Err));
        QVERIFY2(python.Out.endsWith(QStringLiteral("everything matches\n")), qPrintable(python.Out));
    }

    // A log of a draw of version 1, in a data folder of the version before
    // (entries without the chain, the winners joined by 、): exported now,
    // it carries the chain worked out from its entries, and both verifiers
    // accept it as they always did.
    void aVersion1DrawStillVerifies()
    {
        AddPrizesAndNames({QStringLiteral("张三"), QStringLiteral("李四"), QStringLiteral("王五"), QStringLiteral("Alice"),
                           QStringLiteral("bob"), QStringLiteral("😀派对"), QStringLiteral("！感叹")},
                          3, 2);
        const QString seed = QStringLiteral("000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f");
        const QString all = QStringLiteral("5111e4e0e54ecbfa56663d41413f57d601d8f573381fc7b08f096bec092570f2");
        // The same draw as the replay test's: computed once by hand.
        const QString commit = QStringLiteral("630dcd2966c4336691125448bbb25b4ff412a49c732db2c8abc1b8581bd710dd");
        TDbCommand command(kDbFile, TDbCommand::Transaction);
        TSQLiteDatabase& db = command.Db();
        db.ExecSQL(QStringLiteral("update tb_Prize set id = 3 where Title = '一等奖'"));
        db.ExecSQL(QStringLiteral("update tb_Prize set id = 5 where Title = '二等奖'"));
        const auto entry = [&](const QString& event, const QVariantList& values) {
            db.ExecSQL(QStringLiteral("insert into tb_DrawLog(Time, Event, Prize, Round, Candidates, CandidateSha256,"
                                      " Winners, PrizeID, Redraw, Commitment, ParticipantsSha256, PublicValue, Seed,"
                                      " RandomSource) values('2024-01-26T19:30:00+08:00', ?, ?, ?, ?, ?, ?, ?, ?, ?, ?,"
                                      " ?, ?, ?)"),
                       QVariantList{event} + values);
        };
        const QVariant none;
        entry(QStringLiteral("commit"), {none, none, none, none, none, none, none, commit, all, QStringLiteral("8527"),
                                         none, none});
        entry(QStringLiteral("stop"), {QStringLiteral("一等奖"), 1, 7, all, QStringLiteral("！感叹、bob、😀派对"), 3, 0, none,
                                       none, none, none, QStringLiteral("commitment")});
        entry(QStringLiteral("absent"), {QStringLiteral("一等奖"), none, none, none, QStringLiteral("bob"), 3, 1, none,
                                         none, none, none, none});
        entry(QStringLiteral("stop"), {QStringLiteral("一等奖"), 0, 4,
                                       QStringLiteral("42a2c81acc44a65374702693e6a9859347d87d523352c7f8ca7009307d1bc4c5"),
                                       QStringLiteral("李四"), 3, 1, none, none, none, none, QStringLiteral("commitment")});
        entry(QStringLiteral("stop"), {QStringLiteral("二等奖"), 1, 3,
                                       QStringLiteral("7d36bd9cffede5da33804c7e4046d02f67c2ab13f9e29a4daa3e4dc6171296d2"),
                                       QStringLiteral("王五、张三"), 5, 0, none, none, none, none, QStringLiteral("commitment")});
        entry(QStringLiteral("reveal"), {none, none, none, none, none, none, none, none, none, none, seed, none});
        for (const char* title : {"！感叹", "😀派对", "李四"})
            db.ExecSQL(QStringLiteral("update tb_Name set PrizeID = 3 where Title = ?"), {QString::fromUtf8(title)});
        for (const char* title : {"王五", "张三"})
            db.ExecSQL(QStringLiteral("update tb_Name set PrizeID = 5 where Title = ?"), {QString::fromUtf8(title)});
        db.ExecSQL(QStringLiteral("insert into tb_Absent(NameID, Title, PrizeID, PrizeTitle, Time, LogID)"
                                  " select id, Title, 3, '一等奖', '2024-01-26T19:31:00+08:00', 3 from tb_Name"
                                  " where Title = 'bob'"));
        command.Commit();

        Export();
        const QStringList draws = {
            QStringLiteral("Draw 1: commitment %1, version 1: revealed after 3 stops").arg(commit),
            QStringLiteral("chain head %1 after 6 entries").arg(DrawLogHead()),
        };
        const TRun python = Run(QStringLiteral("/usr/bin/python3"),
                                {QStringLiteral(RAFFLE_SOURCE_DIR "/tools/verify_draw.py"), File(QStringLiteral("log.csv")),
                                 File(QStringLiteral("names.csv"))});
        QCOMPARE(python.Code, 0);
        QCOMPARE(Lines(python.Out, QStringLiteral("everything matches")), draws);
        const TRun program =
            Run(QStringLiteral(RAFFLE_EXE), {QStringLiteral("--data"), Data(), QStringLiteral("--verify-log"),
                                             File(QStringLiteral("log.csv")), QStringLiteral("--participants"),
                                             File(QStringLiteral("names.csv"))});
        QVERIFY2(program.Code == 0, qPrintable(program.Err));
        QCOMPARE(Lines(program.Out, QStringLiteral("The draw log matches")), draws);
    }

    // The command line's import refuses to change a list a commitment binds.
    void theImportJobWaitsForTheCommitment()
    {
        AddPrizesAndNames({QStringLiteral("张三"), QStringLiteral("李四")}, 1, 1);
        TAnsweringView view;
        TDrawEngine engine(view);
        engine.KeySpace(); // the commitment on show
        QVERIFY(engine.AwaitingPublicValue());
        QFile names(File(QStringLiteral("new.txt")));
        QVERIFY(names.open(QIODevice::WriteOnly));
        names.write("新来的\n");
        names.close();
        const TRun run = Run(QStringLiteral(RAFFLE_EXE), {QStringLiteral("--data"), Data(), QStringLiteral("--import"),
                                                          File(QStringLiteral("new.txt"))});
        QCOMPARE(run.Code, 1);
        QCOMPARE(run.Err.trimmed(),
                 QStringLiteral("公证抽奖进行中：名单和奖项已随公证码锁定，不能修改。抽奖结束、公布种子后即可修改；"
                                "如需现在修改，请在抽奖界面的右键菜单中选择“公布种子”撤回本次公证抽奖（撤回会记入抽奖记录）。"));
        QCOMPARE(OneValue(QStringLiteral("select count(*) from tb_Name")), QStringLiteral("2"));
    }

    void participantsGoWithVerifyLog_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QString>("error");
        QTest::newRow("--participants alone") << QStringList{QStringLiteral("--participants"), QStringLiteral("n.csv")}
                                              << QStringLiteral("--participants goes with --verify-log.");
        QTest::newRow("--prizes alone") << QStringList{QStringLiteral("--prizes"), QStringLiteral("p.csv")}
                                        << QStringLiteral("--prizes goes with --verify-log.");
    }
    void participantsGoWithVerifyLog()
    {
        QFETCH(QStringList, args);
        QFETCH(QString, error);
        const TRun r = Run(QStringLiteral(RAFFLE_EXE), QStringList{QStringLiteral("--data"), Data()} + args);
        QCOMPARE(r.Code, 2);
        QCOMPARE(r.Err.trimmed(), error);
    }
};

QTEST_GUILESS_MAIN(TestVerifyDraw)
#include "tst_verify_draw.moc"
