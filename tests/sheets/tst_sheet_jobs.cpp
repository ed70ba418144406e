// The command line's file jobs, run as the real program without a display:
// --import (columns, header, worksheet, bad files), --export-names and
// --export-winners in the three formats, against a data folder of its own.

#include "HostileWorkbooks.h"
#include "RefusedFiles.h"
#include "SheetTestKit.h"
#include "TestSupport.h"
#include "uDbHelper.h"
#include "uDrawLog.h"
#include "uGbk.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QProcess>
#include <QStandardPaths>
#include <QtTest>

class TestSheetJobs : public QObject {
    Q_OBJECT

    using TRun = TProgramRun;

    std::unique_ptr<TTempProgramFolder> FFolder;
    QTemporaryDir FFiles;
    QString FSkip;

    QString DataDir() const { return FFolder->Path() + QStringLiteral("Data"); }
    QString File(const QString& name) const { return FFiles.filePath(name); }

    TRun Run(const QStringList& args) const
    {
        return RunWithoutDisplay(QStringLiteral(RAFFLE_EXE), QStringList{QStringLiteral("--data"), DataDir()} + args);
    }

    static void Write(const QString& path, const QByteArray& bytes)
    {
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }

    static QByteArray FileBytes(const QString& path)
    {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    static void AddParticipant(const QString& title, const QVariant& prize = QVariant())
    {
        ExecOrFail(QStringLiteral("insert into tb_Name(Title, PrizeID) values(?, ?)"), {title, prize});
    }

    static QStringList Titles() { return QueryColumn(QStringLiteral("select Title from tb_Name order by id")); }

    // Two prizes; 李四 and 007 win the first (one a round: 李四 in round 1,
    // 007 in round 2), 王五 the second; 张三 and 赵六 have not won.
    static void SeedDraw()
    {
        TDbCommand command;
        ExecOrFail(QStringLiteral("insert into tb_Prize(Title, AllNum, PerNum, PrizeTitle, Sort) values('一等奖', 3, 1, '笔记本电脑', 1)"));
        ExecOrFail(QStringLiteral("insert into tb_Prize(Title, AllNum, PerNum, PrizeTitle, Sort) values('二等奖', 2, 2, '', 2)"));
        for (const char* t : {"007", "张三", "李四", "王五", "赵六"})
            ExecOrFail(QStringLiteral("insert into tb_Name(Title) values(?)"), {QString::fromUtf8(t)});
        // As the stage records them: stop by stop, the winners and the log
        // entry in one transaction.
        auto stop = [](qint64 prize, const QString& title, int round, const QString& winner) {
            TDbCommand transaction(kDbFile, TDbCommand::Transaction);
            const QStringList candidates =
                QueryColumn(QStringLiteral("select Title from tb_Name where PrizeID is null order by id"));
            const qint64 id =
                QueryColumn(QStringLiteral("select id from tb_Name where Title = ?"), {winner}).value(0).toLongLong();
            ExecOrFail(QStringLiteral("update tb_Name set PrizeID = ? where id = ?"), {prize, id});
            AppendStopEntry(prize, title, round, 0, candidates, {TLoggedWinner{id, winner}});
            transaction.Commit();
        };
        stop(1, QStringLiteral("一等奖"), 1, QStringLiteral("李四"));
        stop(1, QStringLiteral("一等奖"), 2, QStringLiteral("007"));
        stop(2, QStringLiteral("二等奖"), 1, QStringLiteral("王五"));
    }

private slots:
    void initTestCase()
    {
        QVERIFY(FFiles.isValid());
        FSkip = SheetTestKit::Unavailable();
        if (FSkip.isEmpty()) {
            bool ok = false;
            const QByteArray out = SheetTestKit::Run({QStringLiteral("make"), FFiles.path()}, &ok);
            QVERIFY2(ok, out.constData());
        }
    }
    void init() { FFolder = std::make_unique<TTempProgramFolder>(); }
    void cleanup() { FFolder.reset(); }

    void importWorkbook_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QString>("line");
        QTest::addColumn<QStringList>("titles");
        QTest::newRow("three columns, header")
            << QStringList{"--columns", "1,2,3", "--header"} << "saved 5, repeated 0, empty 1"
            << QStringList{"A001 张三 销售部", "007 李四 财务部", "100000 王五", "1.5 赵六 人事部", "钱七 销售部"};
        QTest::newRow("names only") << QStringList{"--columns", "2", "--header"} << "saved 5, repeated 0, empty 1"
                                    << QStringList{"张三", "李四", "王五", "赵六", "钱七"};
        QTest::newRow("first column by default") << QStringList{} << "saved 5, repeated 0, empty 2"
                                                 << QStringList{"工号", "A001", "007", "100000", "1.5"};
        QTest::newRow("worksheet by name") << QStringList{"--sheet", "嘉宾"} << "saved 2, repeated 0, empty 0"
                                           << QStringList{"嘉宾甲", "嘉宾乙"};
        QTest::newRow("worksheet by number") << QStringList{"--sheet", "2"} << "saved 2, repeated 0, empty 0"
                                             << QStringList{"嘉宾甲", "嘉宾乙"};
    }
    void importWorkbook()
    {
        if (!FSkip.isEmpty())
            QSKIP(qPrintable(FSkip));
        QFETCH(QStringList, args);
        QFETCH(QString, line);
        QFETCH(QStringList, titles);
        const TRun r = Run(QStringList{"--import", File("staff.xlsx")} + args);
        QCOMPARE(r.Err, QString());
        QCOMPARE(r.Code, 0);
        QCOMPARE(r.Out, line + u'\n');
        QCOMPARE(Titles(), titles);
        // Again: everything is there already.
        const TRun again = Run(QStringList{"--import", File("staff.xlsx")} + args);
        QCOMPARE(again.Code, 0);
        QVERIFY2(again.Out.startsWith(QStringLiteral("saved 0, repeated %1,").arg(titles.size())), qPrintable(again.Out));
        QCOMPARE(Titles(), titles);
    }

    // The paste import's rules: trimmed, A-Z folded for duplicates, a
    // duplicate inside the file found too.
    void importCsvWithThePasteRules()
    {
        AddParticipant(QStringLiteral("Tom"));
        Write(File("list.csv"), EncodeGbk(QStringLiteral("工号,姓名\r\n1,  tom \r\n2,\"李四,财务部\"\r\n3,\t\r\n4,李四,财务部\r\n5,JERRY\r\n6,jerry\r\n")));
        const TRun r = Run({"--import", File("list.csv"), "--columns", "2", "--header"});
        QCOMPARE(r.Err, QString());
        QCOMPARE(r.Out, QStringLiteral("saved 3, repeated 2, empty 1\n"));
        QCOMPARE(Titles(), (QStringList{"Tom", "李四,财务部", "李四", "JERRY"}));
    }

    void badImports_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QString>("message");
        QTest::newRow("damaged workbook") << "damaged.xlsx" << QStringList{} << "工作簿已损坏，无法读取：damaged.xlsx";
        QTest::newRow("empty sheet") << "empty.xlsx" << QStringList{} << "工作表“Sheet”中没有任何内容：empty.xlsx";
        QTest::newRow("text named .xlsx") << "plain.xlsx" << QStringList{} << "该文件不是 .xlsx 工作簿，无法读取：plain.xlsx";
        QTest::newRow("no such column") << "staff.xlsx" << QStringList{"--columns", "2,9"}
                                        << "--columns: the file has no column 9 (it has 3)";
        QTest::newRow("column zero") << "staff.xlsx" << QStringList{"--columns", "0"}
                                     << "--columns takes column numbers from 1, separated by commas: 0";
        QTest::newRow("no such worksheet") << "staff.xlsx" << QStringList{"--sheet", "来宾"}
                                           << "No worksheet 来宾 in the file; it has: 员工, 嘉宾, 空白";
    }
    void badImports()
    {
        QFETCH(QString, file);
        QFETCH(QStringList, args);
        QFETCH(QString, message);
        Write(File("plain.xlsx"), "张三\n");
        if (!QFileInfo::exists(File(file)))
            QSKIP(qPrintable(FSkip));
        const TRun r = Run(QStringList{"--import", File(file)} + args);
        QCOMPARE(r.Code, 1);
        QCOMPARE(r.Err.trimmed(), message);
        QCOMPARE(r.Out, QString());
        QCOMPARE(Titles(), QStringList{});
    }

    // Files made to take the reader down, and names that are no plain file:
    // the message, nothing stored, and no wait on a FIFO.
    void hostileImports_data() { RefusedFiles::AddRows(); }
    void hostileImports()
    {
        QFETCH(QString, kind);
        QFETCH(QString, name);
        QFETCH(QString, message);
        const QString path = File(name);
        std::unique_ptr<TFifoWatch> watch;
        QVERIFY(RefusedFiles::Make(kind, path, watch));
        QElapsedTimer t;
        t.start();
        const TRun r = Run({"--import", path});
        QCOMPARE(r.Err.trimmed(), message.arg(path));
        QCOMPARE(r.Code, 1);
        QCOMPARE(r.Out, QString());
        QCOMPARE(Titles(), QStringList{});
        if (watch)
            QVERIFY(!watch->ReaderSeen());
        qInfo("refused in %lld ms", static_cast<long long>(t.elapsed()));
        if (QFileInfo(path).isDir())
            QDir(path).removeRecursively();
        else
            QFile::remove(path);
    }

    // A cell in the last column of every row a sheet can have: read and
    // imported (it used to grow every row to 16,384 cells and end in
    // "std::bad_alloc" after 4.5 GB).
    void farColumnOfEveryRow()
    {
        const QString path = File("far.xlsx");
        QVERIFY(HostileWorkbooks::WriteFarColumnRows(path, 1048576));
        QElapsedTimer t;
        t.start();
        const TRun r = Run({"--import", path, "--columns", "16384"});
        qInfo("imported in %lld ms", static_cast<long long>(t.elapsed()));
        QCOMPARE(r.Err, QString());
        QCOMPARE(r.Out, QStringLiteral("saved 1, repeated 1048575, empty 0\n"));
        QCOMPARE(r.Code, 0);
        QCOMPARE(Titles(), QStringList{QStringLiteral("远方")});
        QFile::remove(path);
    }

    // The TXT export is the name list's, byte for byte.
    void exportTxt_data()
    {
        QTest::addColumn<QString>("job");
        QTest::addColumn<QString>("expected");
        QTest::addColumn<QString>("line");
        QTest::newRow("all") << "--export-names"
                             << "序号\t抽奖显示内容(不能重复)\t中奖奖项\t\r\n1\t007\t一等奖\t\r\n2\t张三\t\t\r\n3\t李四\t一等奖\t\r\n"
                                "4\t王五\t二等奖\t\r\n5\t赵六\t\t\r\n"
                             << "exported 5 participants to %1";
        QTest::newRow("winners") << "--export-winners"
                                 << "序号\t抽奖显示内容(不能重复)\t中奖奖项\t\r\n1\t007\t一等奖\t\r\n2\t李四\t一等奖\t\r\n"
                                    "3\t王五\t二等奖\t\r\n"
                                 << "exported 3 winners to %1";
    }
    void exportTxt()
    {
        QFETCH(QString, job);
        QFETCH(QString, expected);
        QFETCH(QString, line);
        SeedDraw();
        const QString path = File("out.txt");
        const TRun r = Run({job, path});
        QCOMPARE(r.Err, QString());
        QCOMPARE(r.Code, 0);
        QCOMPARE(r.Out, line.arg(path) + u'\n');
        QCOMPARE(FileBytes(path), EncodeGbk(expected));
    }

    void exportCsv()
    {
        SeedDraw();
        const QString path = File("winners.csv");
        const TRun r = Run({"--export-winners", path});
        QCOMPARE(r.Code, 0);
        // The prize item and the round the winner was drawn in; the rounds
        // follow the order of the stops, not the order of the list.
        QCOMPARE(FileBytes(path), QByteArray("\xEF\xBB\xBF")
                                      + QStringLiteral("序号,抽奖显示内容(不能重复),中奖奖项,奖品,轮次\r\n"
                                                       "1,007,一等奖,笔记本电脑,2\r\n"
                                                       "2,李四,一等奖,笔记本电脑,1\r\n"
                                                       "3,王五,二等奖,,1\r\n")
                                            .toUtf8());
        const TRun names = Run({"--export-names", File("names.csv")});
        QCOMPARE(names.Code, 0);
        QCOMPARE(FileBytes(File("names.csv")),
                 QByteArray("\xEF\xBB\xBF")
                     + QStringLiteral("序号,抽奖显示内容(不能重复),中奖奖项\r\n1,007,一等奖\r\n2,张三,\r\n3,李四,一等奖\r\n"
                                      "4,王五,二等奖\r\n5,赵六,\r\n")
                           .toUtf8());
    }

    void exportXlsxOpensInAnotherReader()
    {
        if (!FSkip.isEmpty())
            QSKIP(qPrintable(FSkip));
        SeedDraw();
        // A winner stored by another program has no round.
        AddParticipant(QStringLiteral("孙八"), 2);
        const QString path = File("winners.xlsx");
        const TRun r = Run({"--export-winners", path});
        QCOMPARE(r.Err, QString());
        QCOMPARE(r.Code, 0);
        bool ok = false;
        const QJsonObject dump = SheetTestKit::Dump(path, &ok);
        QVERIFY(ok);
        const QJsonObject sheet = dump.value(QStringLiteral("sheets")).toArray().at(0).toObject();
        QCOMPARE(sheet.value(QStringLiteral("title")).toString(), QStringLiteral("中奖名单"));
        const QJsonArray rows = sheet.value(QStringLiteral("rows")).toArray();
        const QList<QStringList> expected{
            {"序号", "抽奖显示内容(不能重复)", "中奖奖项", "奖品", "轮次"},
            {"1", "007", "一等奖", "笔记本电脑", "2"},
            {"2", "李四", "一等奖", "笔记本电脑", "1"},
            {"3", "王五", "二等奖", "", "1"},
            {"4", "孙八", "二等奖", "", ""},
        };
        QCOMPARE(rows.size(), expected.size());
        for (qsizetype i = 0; i < expected.size(); ++i) {
            QStringList got;
            for (const QJsonValue v : rows.at(i).toArray())
                got << (v.isNull() ? QString() : v.toString());
            while (got.size() < expected.at(i).size())
                got << QString();
            QCOMPARE(got, expected.at(i));
        }
    }

    void exportWithoutDatabase()
    {
        QFile::remove(GetExePath(kDbFile));
        const TRun r = Run({"--export-names", File("x.txt")});
        QCOMPARE(r.Code, 1);
        QCOMPARE(r.Err.trimmed(), QStringLiteral("No database in the data folder: ") + GetExePath(kDbFile));
        QVERIFY(!QFileInfo::exists(File("x.txt")));
    }
    // An export to a disk that is full says so, names the file and leaves
    // nothing behind. The full disk is a small memory disk of the job's own,
    // filled before the job starts (a mount namespace of its own, so it
    // needs no administrator and touches nothing outside).
    void exportToAFullDisk_data()
    {
        QTest::addColumn<QString>("file");
        QTest::newRow("txt") << "names.txt";
        QTest::newRow("csv") << "names.csv";
        QTest::newRow("xlsx") << "names.xlsx";
    }
    void exportToAFullDisk()
    {
        QFETCH(QString, file);
        AddParticipant(QStringLiteral("张三"));
        AddParticipant(QStringLiteral("李四"));
        const QString unshare = QStandardPaths::findExecutable(QStringLiteral("unshare"));
        if (unshare.isEmpty())
            QSKIP("unshare (util-linux) is missing: no small disk can be made to fill");
        const QString disk = File(QStringLiteral("full-disk"));
        QVERIFY(QDir().mkpath(disk));
        const QString target = disk + u'/' + file;
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.remove(QStringLiteral("DISPLAY"));
        env.remove(QStringLiteral("QT_QPA_PLATFORM"));
        p.setProcessEnvironment(env);
        p.start(unshare, {QStringLiteral("--user"), QStringLiteral("--map-root-user"), QStringLiteral("--mount"),
                          QStringLiteral("sh"), QStringLiteral("-c"),
                          QStringLiteral("mount -t tmpfs -o size=64k tmpfs \"$1\" || exit 97;"
                                         " dd if=/dev/zero of=\"$1/filler\" bs=4096 2>/dev/null;"
                                         " \"$2\" --data \"$3\" --export-names \"$4\"; rc=$?;"
                                         " ls -A \"$1\"; exit $rc"),
                          QStringLiteral("sh"), disk, QStringLiteral(RAFFLE_EXE), DataDir(), target});
        QVERIFY(p.waitForFinished(60000));
        const QString err = QString::fromLocal8Bit(p.readAllStandardError()).trimmed();
        if (p.exitCode() == 97 || err.startsWith(QStringLiteral("unshare:")))
            QSKIP(qPrintable(QStringLiteral("no memory disk of its own could be made here: ") + err));
        QCOMPARE(p.exitCode(), 1);
        QCOMPARE(err, QStringLiteral("无法写入文件 %1：磁盘空间不足（请腾出空间，或保存到别的磁盘）").arg(target));
        // What the full disk held afterwards: the filler only, no file and
        // no half-written temporary one.
        QCOMPARE(QString::fromLocal8Bit(p.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts),
                 QStringList{QStringLiteral("filler")});
    }
};

QTEST_GUILESS_MAIN(TestSheetJobs)
#include "tst_sheet_jobs.moc"
