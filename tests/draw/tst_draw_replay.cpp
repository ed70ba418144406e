// The replay of verifiable draws of version 1 from an exported log (as the
// versions before the hash chain exported it) and a participant file, in the
// program and in tools/verify_draw.py: on a small draw with an absent winner
// and a redraw, both accept what the algorithm gives, list the draw with its
// fate, and name each thing that was changed. Logs of version 1 keep
// verifying as they always did. The winners here were computed once by hand.

#include "TestSupport.h"
#include "uDrawReplay.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <functional>

namespace {

// Column order of the exported log: ReplayInProgram writes it as the header row and reads each
// row's cells in this order, so the CSV always has fourteen cells per line, empty where a row does
// not set the column.
const QStringList kColumns = {
    QStringLiteral("time"), QStringLiteral("event"), QStringLiteral("prize"), QStringLiteral("round"),
    QStringLiteral("candidates"), QStringLiteral("candidate_sha256"), QStringLiteral("winners"),
    QStringLiteral("prize_id"), QStringLiteral("redraw"), QStringLiteral("commitment"),
    QStringLiteral("participants_sha256"), QStringLiteral("prizes_sha256"), QStringLiteral("public_value"),
    QStringLiteral("seed"),
};

// The commitment of the commit row; the expected messages for a wrong or never revealed seed quote
// it back in full.
const QString kCommitment = QStringLiteral("630dcd2966c4336691125448bbb25b4ff412a49c732db2c8abc1b8581bd710dd");
// The seed of the reveal row; "a wrong seed" keeps its first 63 hex digits and replaces only the
// last one.
const QString kSeed = QStringLiteral("000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f");
// Fingerprint of the whole participant list, used both as participants_sha256 and as the candidate
// hash of the first 一等奖 round, since that round draws from all seven participants.
const QString kAllHash = QStringLiteral("5111e4e0e54ecbfa56663d41413f57d601d8f573381fc7b08f096bec092570f2");

// Builds one log row: every column of kColumns is first set to an empty string, the same time is
// set for every row, then the given cells are inserted over those defaults.
TLogRow Row(std::initializer_list<std::pair<const char*, QString>> Cells)
{
    TLogRow row;
    for (const QString& c : kColumns)
        row.insert(c, QString());
    row.insert(QStringLiteral("time"), QStringLiteral("2024-01-26T19:30:00+08:00"));
    for (const auto& [column, value] : Cells)
        row.insert(QString::fromLatin1(column), value);
    return row;
}

// A draw of two prizes under one commitment: 一等奖 (id 3) draws three, 
// bob is absent and his place redrawn, then 二等奖 (id 5) draws two.
struct TScenario {
    // Entries in order: commit, stop, absent, the redraw's stop, stop, reveal; the changes index
    // them as Log[0] to Log[5], and the verifiers number them from 1, so Log[5] is reported as
    // Entry 6.
    QList<TLogRow> Log;
    QList<std::pair<QString, QString>> Participants; // title, prize shown in the name list

    TScenario()
    {
        Log << Row({{"event", QStringLiteral("commit")}, {"commitment", kCommitment},
                    {"participants_sha256", kAllHash},
                    {"prizes_sha256", QStringLiteral("36811be9193910f493a682d30db9ec48c6f9f6e11141e46f1453099716038534")},
                    {"public_value", QStringLiteral("8527")}})
            << Row({{"event", QStringLiteral("stop")}, {"prize", QStringLiteral("一等奖")}, {"round", QStringLiteral("1")},
                    {"candidates", QStringLiteral("7")}, {"candidate_sha256", kAllHash},
                    {"winners", QStringLiteral("！感叹、bob、😀派对")}, {"prize_id", QStringLiteral("3")},
                    {"redraw", QStringLiteral("0")}})
            << Row({{"event", QStringLiteral("absent")}, {"prize", QStringLiteral("一等奖")},
                    {"winners", QStringLiteral("bob")}, {"prize_id", QStringLiteral("3")}})
            << Row({{"event", QStringLiteral("stop")}, {"prize", QStringLiteral("一等奖")}, {"round", QStringLiteral("0")},
                    {"candidates", QStringLiteral("4")},
                    {"candidate_sha256", QStringLiteral("42a2c81acc44a65374702693e6a9859347d87d523352c7f8ca7009307d1bc4c5")},
                    {"winners", QStringLiteral("李四")}, {"prize_id", QStringLiteral("3")}, {"redraw", QStringLiteral("1")}})
            << Row({{"event", QStringLiteral("stop")}, {"prize", QStringLiteral("二等奖")}, {"round", QStringLiteral("1")},
                    {"candidates", QStringLiteral("3")},
                    {"candidate_sha256", QStringLiteral("7d36bd9cffede5da33804c7e4046d02f67c2ab13f9e29a4daa3e4dc6171296d2")},
                    {"winners", QStringLiteral("王五、张三")}, {"prize_id", QStringLiteral("5")},
                    {"redraw", QStringLiteral("0")}})
            << Row({{"event", QStringLiteral("reveal")}, {"seed", kSeed}});
        // The prizes here are the outcome the log implies: 李四 holds 一等奖 through the redraw, bob is
        // absent and holds none, and Alice was never drawn; candidate counts follow as 7, then 7 −
        // 3 winners = 4 for the redraw, then 4 − 李四 = 3 for 二等奖.
        Participants = {
            {QStringLiteral("张三"), QStringLiteral("二等奖")}, {QStringLiteral("李四"), QStringLiteral("一等奖")},
            {QStringLiteral("王五"), QStringLiteral("二等奖")}, {QStringLiteral("Alice"), QString()},
            {QStringLiteral("bob"), QString()},           {QStringLiteral("😀派对"), QStringLiteral("一等奖")},
            {QStringLiteral("！感叹"), QStringLiteral("一等奖")},
        };
    }

    // Sets the prize of every participant with this title; a title not in the list changes
    // nothing.
    void SetPrize(const QString& Title, const QString& Prize)
    {
        for (auto& p : Participants)
            if (p.first == Title)
                p.second = Prize;
    }
};

using TChange = std::function<void(TScenario&)>;

// Quotes every field and doubles inner quotes, so 李,"四" is written as "李,""四""", the form
// participantFile reads back.
QString CsvField(const QString& Text)
{
    QString quoted = Text;
    quoted.replace(u'"', QStringLiteral("\"\""));
    return u'"' + quoted + u'"';
}

// Writes a UTF-8 BOM, then the rows with CRLF line ends; returns false if the file cannot be
// opened or not all bytes are written.
bool WriteCsv(const QString& Path, const QList<QStringList>& Rows)
{
    QByteArray bytes("\xEF\xBB\xBF");
    for (const QStringList& row : Rows) {
        QStringList fields;
        for (const QString& f : row)
            fields << CsvField(f);
        bytes += fields.join(u',').toUtf8() + "\r\n";
    }
    QFile f(Path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

} // namespace

// Lets QTest::addColumn and QFETCH carry the scenario change as test data.
Q_DECLARE_METATYPE(TChange)

class TestDrawReplay : public QObject {
    Q_OBJECT

    QTemporaryDir FDir;

    // Writes the two files as the program exports them and reads the
    // participant file back through the program's reader.
    QStringList ReplayInProgram(const TScenario& S, QString& LogPath, QString& NamesPath)
    {
        // Each call writes the same two paths in FDir, so every data row overwrites the files of
        // the one before.
        LogPath = FDir.filePath(QStringLiteral("抽奖记录.csv"));
        NamesPath = FDir.filePath(QStringLiteral("全部名单.csv"));
        // The header row comes first, then each row's cells in column order; a column the row
        // lacks is written as an empty cell.
        QList<QStringList> log{kColumns};
        for (const TLogRow& row : S.Log) {
            QStringList cells;
            for (const QString& c : kColumns)
                cells << row.value(c);
            log << cells;
        }
        // The participant file carries a 序号 column numbered from 1, then the title and prize
        // columns under the program's own header names.
        QList<QStringList> names{{QStringLiteral("序号"), kParticipantTitleColumn, kParticipantPrizeColumn}};
        for (qsizetype i = 0; i < S.Participants.size(); ++i)
            names << QStringList{QString::number(i + 1), S.Participants.at(i).first, S.Participants.at(i).second};
        // A single sentinel line makes the later comparisons fail instead of replaying stale
        // files.
        if (!WriteCsv(LogPath, log) || !WriteCsv(NamesPath, names))
            return {QStringLiteral("<files not written>")};
        // What the program says, line for line as the Python verifier prints it.
        const TParticipantFile participants = ReadParticipantFile(NamesPath);
        // The program checks the in-memory log against the participant file as read back from
        // disk, so the CSV round trip is part of what is tested; the third argument is left null
        // here.
        const TLogVerdict verdict = VerifyDrawLog(S.Log, &participants, nullptr);
        // Output order: the draw lines, the hash chain line, the problems, and "everything
        // matches" only when there are no problems.
        QStringList lines = verdict.Draws;
        lines << verdict.Chain << verdict.Problems;
        if (verdict.Problems.isEmpty())
            lines << QStringLiteral("everything matches");
        // The version 1 replay on its own says the mismatches only.
        if (ReplayVerifiableDraws(S.Log, participants) != verdict.Problems)
            return {QStringLiteral("<the replay and the whole check disagree>")};
        return lines;
    }

    // Runs the Python verifier on the same two files and waits up to 60 seconds; on a timeout it
    // returns no lines and exit code -1, which fails every comparison in the callers.
    static QStringList ReplayInPython(const QString& LogPath, const QString& NamesPath, int& ExitCode)
    {
        QProcess python;
        python.start(QStringLiteral("/usr/bin/python3"),
                     {QStringLiteral(RAFFLE_SOURCE_DIR "/tools/verify_draw.py"), LogPath, NamesPath});
        if (!python.waitForFinished(60000)) {
            ExitCode = -1;
            return {};
        }
        ExitCode = python.exitCode();
        // Empty lines are dropped so the output compares line by line with the program's list.
        return QString::fromUtf8(python.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(FDir.isValid());
        // Without the interpreter the Python half cannot run, so the whole test is skipped rather
        // than failed.
        if (!QFile::exists(QStringLiteral("/usr/bin/python3")))
            SKIP_WITHOUT_TOOL(QStringLiteral("Debian's /usr/bin/python3 (installed by scripts/install-deps.sh for the tests) is missing"));
    }

    void bothVerifiers_data()
    {
        // Each row is a change applied to the honest scenario before the files are written.
        QTest::addColumn<TChange>("change");
        QTest::addColumn<QStringList>("expected"); // lines both must give, among others

        // An empty expected list means the unchanged draw must give exactly the three success
        // lines.
        QTest::newRow("the draw as it happened") << TChange([](TScenario&) {}) << QStringList();
        QTest::newRow("a wrong seed") << TChange([](TScenario& s) {
            s.Log[5][QStringLiteral("seed")] = kSeed.left(63) + u'e';
        }) << QStringList{QStringLiteral("Entry 6: SHA-256 of the revealed seed is not the commitment ") + kCommitment};
        QTest::newRow("a seed that is no hex") << TChange([](TScenario& s) {
            // A seed that is not hex gives the same message as a wrong seed.
            s.Log[5][QStringLiteral("seed")] = QStringLiteral("zz");
        }) << QStringList{QStringLiteral("Entry 6: SHA-256 of the revealed seed is not the commitment ") + kCommitment};
        // Renaming 张三 changes the list's hash, so both the commitment of entry 1 and the
        // candidates of entry 2 fail, and the log's winner 张三 no longer has a prize in the file.
        QTest::newRow("a participant renamed after the commitment") << TChange([](TScenario& s) {
            s.Participants[0].first = QStringLiteral("张三丰");
        }) << QStringList{
            QStringLiteral("Entry 1: the participant list does not match the committed fingerprint ") + kAllHash
                + QStringLiteral(" (it hashes to 887e155d905f6e68906e8e5d708aa488748659b6486894f5b3aa9fd47cf4026b)"),
            QStringLiteral("Entry 2 (一等奖 round 1, redraw 0): the candidates are not the committed participants less "
                           "absentees and earlier winners (candidate hash ") + kAllHash + u')',
            QStringLiteral("participant 张三: prize '' in the participant file, the log gives '二等奖'"),
        };
        QTest::newRow("a winner edited in the database") << TChange([](TScenario& s) {
            s.SetPrize(QStringLiteral("李四"), QStringLiteral("二等奖"));
        }) << QStringList{QStringLiteral("participant 李四: prize '二等奖' in the participant file, the log gives '一等奖'")};
        QTest::newRow("an absentee who keeps the prize") << TChange([](TScenario& s) {
            s.SetPrize(QStringLiteral("bob"), QStringLiteral("一等奖"));
        }) << QStringList{QStringLiteral("participant bob: prize '一等奖' in the participant file, the log gives ''")};
        // Log and file are changed together, so the only mismatch left is the algorithm's own
        // choice.
        QTest::newRow("other winners recorded than drawn") << TChange([](TScenario& s) {
            s.Log[4][QStringLiteral("winners")] = QStringLiteral("王五、Alice");
            s.SetPrize(QStringLiteral("张三"), QString());
            s.SetPrize(QStringLiteral("Alice"), QStringLiteral("二等奖"));
        }) << QStringList{QStringLiteral("Entry 5 (二等奖 round 1, redraw 0): winners 王五、Alice in the log, the "
                                         "algorithm gives 王五、张三")};
        // Another public value changes the draw; the expected line stops at "gives " because it is
        // matched as a prefix only.
        QTest::newRow("another public value") << TChange([](TScenario& s) {
            s.Log[0][QStringLiteral("public_value")] = QStringLiteral("8528");
        }) << QStringList{QStringLiteral("Entry 2 (一等奖 round 1, redraw 0): winners ！感叹、bob、😀派对 in the log, "
                                         "the algorithm gives ") };
        QTest::newRow("the redraw's winner moved to the wrong round") << TChange([](TScenario& s) {
            // Moving the redraw number changes the algorithm's input for that stop, so 李四 is no
            // longer what it gives.
            s.Log[3][QStringLiteral("redraw")] = QStringLiteral("2");
        }) << QStringList{QStringLiteral("Entry 4 (一等奖 round 0, redraw 2): winners 李四 in the log, the algorithm "
                                         "gives ")};
        QTest::newRow("a count that does not match") << TChange([](TScenario& s) {
            s.Log[3][QStringLiteral("candidates")] = QStringLiteral("5");
        }) << QStringList{QStringLiteral("Entry 4 (一等奖 round 0, redraw 1): 5 candidates in the log, 4 reconstructed")};
        // Dropping the reveal row leaves the commitment unmatched.
        QTest::newRow("never revealed") << TChange([](TScenario& s) { s.Log.removeLast(); })
                                        << QStringList{QStringLiteral("the commitment ") + kCommitment
                                                       + QStringLiteral(" was never revealed")};
        // 二等奖 drawn from everyone present: a draw that switched the
        // no-repeat option after the public value was known.
        QTest::newRow("no-repeat option switched during the draw") << TChange([](TScenario& s) {
            // Six candidates are the seven participants less the absent bob, with earlier winners
            // not removed.
            s.Log[4][QStringLiteral("candidates")] = QStringLiteral("6");
            s.Log[4][QStringLiteral("candidate_sha256")] =
                QStringLiteral("51c121b1b311df4a3aa70e72b9434ef8eb870a6f765983eb8c1464c9189128eb");
            s.Log[4][QStringLiteral("winners")] = QStringLiteral("😀派对、Alice");
            s.SetPrize(QStringLiteral("王五"), QString());
            s.SetPrize(QStringLiteral("张三"), QString());
            s.SetPrize(QStringLiteral("😀派对"), QStringLiteral("二等奖"));
            s.SetPrize(QStringLiteral("Alice"), QStringLiteral("二等奖"));
        }) << QStringList{QStringLiteral("Entry 5 (二等奖 round 1, redraw 0): drawn with repeats allowed, earlier rounds "
                                         "with no repeat")};
        QTest::newRow("winners cleared after the draw") << TChange([](TScenario& s) {
            // A clear row after the reveal empties every prize in the log's view, so the file's 李四
            // no longer matches.
            s.Log << Row({{"event", QStringLiteral("clear")}});
        }) << QStringList{QStringLiteral("participant 李四: prize '一等奖' in the participant file, the log gives ''")};
    }
    void bothVerifiers()
    {
        QFETCH(TChange, change);
        QFETCH(QStringList, expected);
        TScenario scenario;
        // The change runs before any file is written, so both verifiers see the same altered
        // files.
        change(scenario);
        QString logPath, namesPath;
        const QStringList program = ReplayInProgram(scenario, logPath, namesPath);
        int exitCode = 0;
        const QStringList python = ReplayInPython(logPath, namesPath, exitCode);

        // An honest draw must give the three lines exactly, the same from Python, and exit code 0.
        if (expected.isEmpty()) {
            QCOMPARE(program, (QStringList{QStringLiteral("Draw 1: commitment ") + kCommitment
                                               + QStringLiteral(", version 1: revealed after 3 stops"),
                                           QStringLiteral("no hash chain: the log was exported before version 2"),
                                           QStringLiteral("everything matches")}));
            QCOMPARE(python, program);
            QCOMPARE(exitCode, 0);
            return;
        }
        // Each expected line need only start some line of the program's output; other lines may
        // accompany it.
        for (const QString& line : expected) {
            const auto named = [&line](const QString& l) { return l.startsWith(line); };
            QVERIFY2(std::any_of(program.begin(), program.end(), named),
                     qPrintable(QStringLiteral("missing: %1\nprogram said:\n%2").arg(line, program.join(u'\n'))));
        }
        // The two verifiers say the same, line for line.
        QCOMPARE(python, program);
        // Any problem must make the Python verifier exit with 1.
        QCOMPARE(exitCode, 1);
    }

    // A title that holds the separator of the winners column: the column is
    // split into titles the participant list knows.
    void titleHoldingTheSeparator()
    {
        TScenario s;
        // One hash serves as both the participant and the candidate fingerprint because the only
        // round draws from the whole list.
        const QString hash = QStringLiteral("a067d929a6fbabb58570d28cf83f0fb077671c7817aecb6a43fe77fe2eaef24f");
        s.Log = {Row({{"event", QStringLiteral("commit")}, {"commitment", kCommitment}, {"participants_sha256", hash},
                      {"public_value", QStringLiteral("x")}}),
                 Row({{"event", QStringLiteral("stop")}, {"prize", QStringLiteral("奖")}, {"round", QStringLiteral("1")},
                      {"candidates", QStringLiteral("3")}, {"candidate_sha256", hash},
                      {"winners", QStringLiteral("甲、乙、丙")}, {"prize_id", QStringLiteral("1")},
                      {"redraw", QStringLiteral("0")}}),
                 Row({{"event", QStringLiteral("reveal")}, {"seed", kSeed}})};
        // Three participants, one of them titled 甲、乙, so the winners cell 甲、乙、丙 names two winners.
        s.Participants = {{QStringLiteral("甲、乙"), QStringLiteral("奖")}, {QStringLiteral("丙"), QStringLiteral("奖")},
                          {QStringLiteral("丁"), QString()}};
        QString logPath, namesPath;
        const QStringList program = ReplayInProgram(s, logPath, namesPath);
        // The split must give the two known titles, so no problem is reported.
        QCOMPARE(program.constLast(), QStringLiteral("everything matches"));
        int exitCode = -1;
        QCOMPARE(ReplayInPython(logPath, namesPath, exitCode), program);
        QCOMPARE(exitCode, 0);
    }

    void participantFile_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QStringList>("titles");
        QTest::addColumn<bool>("hasPrizes");
        // A quoted title with a comma and doubled quotes is read back unescaped; the prize column
        // makes hasPrizes true.
        QTest::newRow("export with BOM") << QByteArray("\xEF\xBB\xBF序号,抽奖显示内容(不能重复),中奖奖项\r\n1,张三,一等奖\r\n2,\"李,\"\"四\"\"\",\r\n")
                                         << QStringList{QStringLiteral("张三"), QStringLiteral("李,\"四\"")} << true;
        // A single column is taken as the titles without a BOM, and the blank line adds no title.
        QTest::newRow("one column, no BOM, blank lines")
            << QByteArray("name\n张三\n\n王五\n") << QStringList{QStringLiteral("张三"), QStringLiteral("王五")} << false;
        // A quoted line break stays in the title as CRLF.
        QTest::newRow("line break inside a title")
            << QByteArray("抽奖显示内容(不能重复)\r\n\"A\r\nB\"\r\nC\r\n") << QStringList{QStringLiteral("A\r\nB"), QStringLiteral("C")}
            << false;
    }
    void participantFile()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QStringList, titles);
        QFETCH(bool, hasPrizes);
        // All rows reuse one path; Truncate removes the bytes of the row before.
        const QString path = FDir.filePath(QStringLiteral("names.csv"));
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(bytes);
        f.close();
        const TParticipantFile read = ReadParticipantFile(path);
        QCOMPARE(read.Titles, titles);
        // PrizeOf has a value only when the file has a prize column.
        QCOMPARE(read.PrizeOf.has_value(), hasPrizes);
    }

    void participantFileThatCannotBeUsed_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("no title column") << QByteArray("序号,中奖奖项\r\n1,一等奖\r\n");
        // Bytes that are not valid UTF-8 must be refused rather than read as garbled titles.
        QTest::newRow("GBK, not UTF-8") << QByteArray("\xD5\xC5\xC8\xFD\r\n");
        QTest::newRow("empty") << QByteArray();
    }
    void participantFileThatCannotBeUsed()
    {
        QFETCH(QByteArray, bytes);
        const QString path = FDir.filePath(QStringLiteral("bad.csv"));
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(bytes);
        f.close();
        QVERIFY_THROWS_EXCEPTION(std::exception, ReadParticipantFile(path));
        // A missing file throws as well, for every data row.
        QVERIFY_THROWS_EXCEPTION(std::exception, ReadParticipantFile(FDir.filePath(QStringLiteral("missing.csv"))));
    }
};

// The test needs no GUI, only the event loop QProcess runs in.
QTEST_GUILESS_MAIN(TestDrawReplay)
#include "tst_draw_replay.moc"
