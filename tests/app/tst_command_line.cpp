// The command line of the real program: help, version, bad options, and the
// data folder chosen with --data.

#include "uCommandLine.h"

#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

class TestCommandLine : public QObject {
    Q_OBJECT

    struct TRun {
        int Code = -1;
        QString Out, Err;
    };

    static TRun Run(const QStringList& args, int timeoutMs = 20000)
    {
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // A job needs no display: take the toolkit's platform away entirely.
        env.remove(QStringLiteral("DISPLAY"));
        env.remove(QStringLiteral("WAYLAND_DISPLAY"));
        env.remove(QStringLiteral("QT_QPA_PLATFORM"));
        p.setProcessEnvironment(env);
        p.start(QStringLiteral(RAFFLE_EXE), args);
        TRun r;
        if (!p.waitForFinished(timeoutMs)) {
            p.kill();
            p.waitForFinished();
            return r;
        }
        r.Code = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
        r.Out = QString::fromLocal8Bit(p.readAllStandardOutput());
        r.Err = QString::fromLocal8Bit(p.readAllStandardError());
        return r;
    }

private slots:
    void helpAndVersion_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QString>("expected");
        QTest::newRow("--help") << QStringList{QStringLiteral("--help")} << QStringLiteral("Usage: chenchuan-raffle");
        QTest::newRow("-h") << QStringList{QStringLiteral("-h")} << QStringLiteral("--data <DIR>");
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
        QProcess p;
        p.start(QStringLiteral(RAFFLE_EXE),
                {QStringLiteral("-platform"), QStringLiteral("offscreen"), QStringLiteral("--data"), data});
        QVERIFY(p.waitForStarted());
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(data + QStringLiteral("/Data.dll")), 20000);
        QVERIFY(QFileInfo(data + QStringLiteral("/背景图片")).isDir());
        p.kill();
        p.waitForFinished();
    }
};

QTEST_GUILESS_MAIN(TestCommandLine)
#include "tst_command_line.moc"
