// The command line of the real program: help, version, bad options, the
// data folder chosen with --data, and the jobs on the draw log and winners.

#include "TestSupport.h"
#include "uCommandLine.h"
#include "uDataAccess.h"
#include "uDbHelper.h"
#include "uDrawLog.h"
#include "uGbk.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

class TestCommandLine : public QObject {
    Q_OBJECT

    using TRun = TProgramRun;

    static TRun Run(const QStringList& args, int timeoutMs = 20000)
    {
        return RunWithoutDisplay(QStringLiteral(RAFFLE_EXE), args, timeoutMs);
    }

    // A data folder with a small draw in it: a stop, an absent winner and
    // the redraw that filled the place.
    static void MakeDraw(const QString& folder)
    {
        QDir().mkpath(folder);
        SetDataFolder(folder);
        TSQLiteDatabase::CreateDatabase(GetExePath(kDbFile), DatabaseKey());
        TDbCommand command(kDbFile, TDbCommand::Transaction);
        TSQLiteDatabase& db = command.Db();
        db.ExecSQL(QStringLiteral("insert into tb_Prize(id, Title, AllNum, PerNum, PrizeTitle, PicName, Sort)"
                                  " values(7, '一等奖', 2, 2, '', '', 1)"));
        QStringList everyone;
        for (const char* n : {"甲", "乙", "丙", "丁"}) {
            db.ExecSQL(QStringLiteral("insert into tb_Name(Title) values(?)"), {QString::fromUtf8(n)});
            everyone << QString::fromUtf8(n);
        }
        db.ExecSQL(QStringLiteral("update tb_Name set PrizeID = 7 where Title in ('甲', '乙')"));
        AppendStopEntry(7, QStringLiteral("一等奖"), 1, 0, everyone, {{1, QStringLiteral("甲")}, {2, QStringLiteral("乙")}});
        command.Commit();
        TWinnerRow absent;
        absent.NameId = 2;
        absent.Title = QStringLiteral("乙");
        absent.PrizeId = 7;
        absent.PrizeTitle = QStringLiteral("一等奖");
        MarkAbsent({absent});
        TDbCommand redraw(kDbFile, TDbCommand::Transaction);
        redraw.Db().ExecSQL(QStringLiteral("update tb_Name set PrizeID = 7 where Title = '丁'"));
        AppendStopEntry(7, QStringLiteral("一等奖"), 0, 1, {QStringLiteral("丙"), QStringLiteral("丁")},
                        {{4, QStringLiteral("丁")}});
        redraw.Commit();
    }

private slots:
    void cleanup() { SetDataFolder(QString()); }

    void exportAndVerifyLog()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString data = dir.filePath(QStringLiteral("event"));
        MakeDraw(data);
        const QString csv = dir.filePath(QStringLiteral("记录.csv"));

        TRun r = Run({QStringLiteral("--data"), data, QStringLiteral("--export-log"), csv});
        QCOMPARE(r.Err, QString());
        QCOMPARE(r.Code, 0);
        QCOMPARE(r.Out.trimmed(), QStringLiteral("Wrote the draw log (3 entries) to %1").arg(csv));
        QFile file(csv);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray bytes = file.readAll();
        QCOMPARE(bytes, DrawLogCsvBytes(ReadDrawLog()));
        QVERIFY(bytes.startsWith("\xEF\xBB\xBFtime,event,prize,round,candidates,candidate_sha256,winners,"));

        // The chain's head first: the one the stage showed after the last stop.
        const QString head = QStringLiteral("chain head %1 after 3 entries").arg(DrawLogHead());
        r = Run({QStringLiteral("--data"), data, QStringLiteral("--verify-log"), csv});
        QCOMPARE(r.Err, QString());
        QCOMPARE(r.Code, 0);
        QCOMPARE(r.Out.trimmed().split(u'\n'),
                 (QStringList{head, QStringLiteral("The draw log matches the database: 3 entries; all 2 stops since the "
                                                   "last clear match, 2 winners.")}));

        // A winner put in by hand, not by a stop: one line names it.
        {
            TDbCommand command;
            command.Db().ExecSQL(QStringLiteral("update tb_Name set PrizeID = 7 where Title = '丙'"));
        }
        r = Run({QStringLiteral("--data"), data, QStringLiteral("--verify-log"), csv});
        QCOMPARE(r.Code, 1);
        QCOMPARE(r.Out.trimmed(), head);
        QCOMPARE(r.Err.trimmed().split(u'\n'),
                 (QStringList{QStringLiteral("\"丙\" is stored as a winner of 一等奖, but no stop in the log recorded it."),
                              QStringLiteral("The draw log does not match the database: 1 mismatch(es).")}));
    }

    void exportWinnersAfterAnAbsence()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString data = dir.filePath(QStringLiteral("event"));
        MakeDraw(data);
        const QString txt = dir.filePath(QStringLiteral("中奖名单.txt"));
        const TRun r = Run({QStringLiteral("--data"), data, QStringLiteral("--export-winners"), txt});
        QCOMPARE(r.Err, QString());
        QCOMPARE(r.Code, 0);
        QCOMPARE(r.Out.trimmed(), QStringLiteral("exported 2 winners to %1").arg(txt));
        QFile file(txt);
        QVERIFY(file.open(QIODevice::ReadOnly));
        // The absentee has left the winners; the one drawn in the place is there.
        QCOMPARE(file.readAll(), EncodeGbk(QStringLiteral("序号\t抽奖显示内容(不能重复)\t中奖奖项\t\r\n"
                                                          "1\t甲\t一等奖\t\r\n"
                                                          "2\t丁\t一等奖\t\r\n")));
    }

    void jobErrors_data()
    {
        QTest::addColumn<QStringList>("args"); // {data} stands for an empty data folder
        QTest::addColumn<QString>("message");
        QTest::addColumn<int>("code"); // as --help documents it
        QTest::newRow("no database") << QStringList{QStringLiteral("--data"), QStringLiteral("{data}"),
                                                    QStringLiteral("--export-log"), QStringLiteral("{data}/x.csv")}
                                     << QStringLiteral("No database in the data folder: {data}/Data.dll") << 1;
        QTest::newRow("no log file") << QStringList{QStringLiteral("--data"), QStringLiteral("{data}"),
                                                    QStringLiteral("--verify-log"), QStringLiteral("{data}/none.csv")}
                                     << QStringLiteral("Cannot read {data}/none.csv: No such file or directory") << 1;
        QTest::newRow("two jobs") << QStringList{QStringLiteral("--export-log"), QStringLiteral("a.csv"),
                                                 QStringLiteral("--verify-log"), QStringLiteral("a.csv")}
                                  << QStringLiteral("Only one job at a time: --export-log, --verify-log.") << 2;
        QTest::newRow("no data folder") << QStringList{QStringLiteral("--data"), QStringLiteral("{data}/none"),
                                                       QStringLiteral("--export-log"), QStringLiteral("{data}/x.csv")}
                                        << QStringLiteral("The data folder does not exist: {data}/none") << 2;
    }
    void jobErrors()
    {
        QFETCH(QStringList, args);
        QFETCH(QString, message);
        QFETCH(int, code);
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        for (QString& a : args)
            a.replace(QStringLiteral("{data}"), dir.path());
        message.replace(QStringLiteral("{data}"), dir.path());
        const TRun r = Run(args);
        QCOMPARE(r.Code, code);
        QCOMPARE(r.Err.trimmed(), message);
        QCOMPARE(r.Out, QString());
    }

    void helpAndVersion_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QString>("expected");
        QTest::newRow("--help") << QStringList{QStringLiteral("--help")} << QStringLiteral("Usage: chenchuan-raffle");
        QTest::newRow("-h") << QStringList{QStringLiteral("-h")} << QStringLiteral("--data <DIR>");
        // Scripts that run the jobs read what each exit status means.
        QTest::newRow("exit statuses")
            << QStringList{QStringLiteral("--help")}
            << QStringLiteral("Exit status:\n"
                              "  0  The job was done, or the window program ended normally.\n"
                              "  1  The job failed (the reason is on standard error), or another copy of the program\n"
                              "     holds the data folder and could not be brought to the front.\n"
                              "  2  The command line was wrong: an unknown option, a missing value, a job option\n"
                              "     without its job, or a data folder that does not exist.\n"
                              "  3  A running copy of the program holds the data folder; the job did nothing.\n");
        QTest::newRow("--version") << QStringList{QStringLiteral("--version")}
                                   << QStringLiteral("chenchuan-raffle " RAFFLE_TEST_VERSION);
    }
    void helpAndVersion()
    {
        QFETCH(QStringList, args);
        QFETCH(QString, expected);
        const TRun r = Run(args);
        QCOMPARE(r.Code, 0);
        QVERIFY2(r.Out.contains(expected), qPrintable(r.Out));
        QCOMPARE(r.Err, QString());
    }

    // Without a display a wrong command line must still be answered on the
    // console, never by a window that cannot open.
    void badCommandLines_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QString>("message");
        QTest::newRow("unknown option") << QStringList{QStringLiteral("--bogus")}
                                        << QStringLiteral("Unknown option: bogus (see --help)");
        QTest::newRow("stray argument") << QStringList{QStringLiteral("stray")}
                                        << QStringLiteral("Unexpected argument: stray");
        QTest::newRow("--data without a folder") << QStringList{QStringLiteral("--data")}
                                                 << QStringLiteral("Missing value after '--data'.");
    }
    void badCommandLines()
    {
        QFETCH(QStringList, args);
        QFETCH(QString, message);
        const TRun r = Run(args);
        QCOMPARE(r.Code, 2);
        QCOMPARE(r.Err.trimmed(), message);
        QCOMPARE(r.Out, QString());
    }

    // The parser alone: what starts the window and what is a job.
    void parseDecisions()
    {
        const QString exe = QStringLiteral("chenchuan-raffle");
        TCommandLine line = ParseCommandLine({exe});
        QCOMPARE(line.Action, TCommandLine::StartWindow);
        QVERIFY(line.DataDir.isEmpty());

        line = ParseCommandLine({exe, QStringLiteral("--data"), QStringLiteral("/x/y")});
        QCOMPARE(line.Action, TCommandLine::StartWindow);
        QCOMPARE(line.DataDir, QStringLiteral("/x/y"));

        // The toolkit's own options are left for the toolkit.
        line = ParseCommandLine({exe, QStringLiteral("-platform"), QStringLiteral("offscreen")});
        QCOMPARE(line.Action, TCommandLine::StartWindow);
        QCOMPARE(line.UnknownOptions, QStringList{QStringLiteral("platform")});
    }

    // The window program on another data folder makes its database there,
    // and nothing beside the program.
    void windowUsesDataFolder()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString data = dir.filePath(QStringLiteral("event"));
        QVERIFY(QDir().mkpath(data));
        QProcess p;
        p.start(QStringLiteral(RAFFLE_EXE),
                {QStringLiteral("-platform"), QStringLiteral("offscreen"), QStringLiteral("--data"), data});
        QVERIFY(p.waitForStarted());
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(data + QStringLiteral("/Data.dll")), 20000);
        QVERIFY(QFileInfo(data + QStringLiteral("/背景图片")).isDir());
        p.kill();
        p.waitForFinished();
    }

    // A data folder that does not exist is the same mistake for the window
    // program as for a job (--help: exit status 2): it says so and makes
    // nothing, rather than start an empty event beside a USB stick that is
    // not plugged in. Its error box waits for the operator, so the program
    // is ended here once it has said why.
    void windowRefusesAMissingDataFolder()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString data = dir.filePath(QStringLiteral("usb/event"));
        QProcess p;
        p.start(QStringLiteral(RAFFLE_EXE),
                {QStringLiteral("-platform"), QStringLiteral("offscreen"), QStringLiteral("--data"), data});
        QVERIFY(p.waitForStarted());
        const QString expected = QStringLiteral("The data folder does not exist: %1").arg(data);
        QString err;
        QElapsedTimer clock;
        clock.start();
        while (!err.contains(expected) && p.state() == QProcess::Running && clock.elapsed() < 20000) {
            p.waitForReadyRead(200);
            err += QString::fromLocal8Bit(p.readAllStandardError());
        }
        err += QString::fromLocal8Bit(p.readAllStandardError());
        p.kill();
        p.waitForFinished();
        // The toolkit may have words of its own around ours.
        QVERIFY2(err.split(u'\n').contains(expected), qPrintable(err));
        QVERIFY(!QFileInfo::exists(dir.filePath(QStringLiteral("usb"))));
        QCOMPARE(MissingDataFolderLine(data), QStringLiteral("The data folder does not exist: %1").arg(data));
        QCOMPARE(MissingDataFolderLine(dir.path()), QString());
        QCOMPARE(MissingDataFolderText(data),
                 QStringLiteral("数据文件夹不存在：%1\n程序没有启动。请检查 --data 给出的文件夹（例如 U 盘是否已经插好），"
                                "或者先建立这个文件夹。")
                     .arg(data));
    }
};

QTEST_GUILESS_MAIN(TestCommandLine)
#include "tst_command_line.moc"
