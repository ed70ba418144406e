// One program per data folder. Two programs drawing from one database would
// each record winners for the same places; two first starts at one moment
// must not break the database they both make. The real program is started
// side by side with itself, and a child makes or holds a data folder.

#include "TestSupport.h"
#include "uCommandLine.h"
#include "uDataFolderLock.h"
#include "uDbHelper.h"
#include "uRunningCopy.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QLocalSocket>
#include <QLockFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <memory>

namespace {

QString Native(const QString& path) { return QDir::toNativeSeparators(path); }

QProcessEnvironment ChildEnvironment()
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("QT_LOGGING_RULES"), QStringLiteral("qt.multimedia*=false"));
    return env;
}

// The window program on Data, started and left running. The folder is made
// first, as --data wants an existing one; what lies in it is the program's.
std::unique_ptr<QProcess> StartWindowProgram(const QString& data)
{
    QDir().mkpath(data);
    auto p = std::make_unique<QProcess>();
    p->setProcessEnvironment(ChildEnvironment());
    p->setProgram(QStringLiteral(RAFFLE_EXE));
    p->setArguments({QStringLiteral("--data"), data});
    p->start();
    return p;
}

std::unique_ptr<QProcess> StartChild(const QString& mode, const QString& data)
{
    auto p = std::make_unique<QProcess>();
    p->setProgram(QStringLiteral(DATA_FOLDER_CHILD));
    p->setArguments({mode, data});
    p->start();
    return p;
}

void Kill(QProcess& p)
{
    if (p.state() != QProcess::NotRunning)
        ::kill(pid_t(p.processId()), SIGKILL);
    p.waitForFinished(10000);
}

// Asks the program holding Data to show its stage, as a second start does;
// true once it answers that it did (its start-up is then over).
bool AskToShow(const QString& data, int timeoutMs)
{
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < timeoutMs) {
        QLocalSocket socket;
        socket.connectToServer(RunningCopyServerName(data));
        if (!socket.waitForConnected(200)) {
            QTest::qWait(100);
            continue;
        }
        socket.write("show\n");
        QByteArray reply;
        while (!reply.contains('\n') && clock.elapsed() < timeoutMs && socket.state() == QLocalSocket::ConnectedState)
            if (socket.waitForReadyRead(200))
                reply += socket.readAll();
        reply += socket.readAll();
        return reply == "shown\n";
    }
    return false;
}

// Every entry under Folder with its size, time and content: what "touching
// nothing" compares.
QStringList Snapshot(const QString& folder)
{
    QStringList out;
    QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        const QFileInfo info = it.fileInfo();
        QString line = QDir(folder).relativeFilePath(info.filePath()) + u'|'
            + QString::number(info.lastModified().toMSecsSinceEpoch());
        if (info.isFile()) {
            QFile f(info.filePath());
            f.open(QIODevice::ReadOnly);
            line += u'|' + QString::number(info.size()) + u'|'
                + QString::fromLatin1(QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha1).toHex());
        }
        out << line;
    }
    out.sort();
    return out;
}

QString ReadLine(QProcess& p, int timeoutMs)
{
    QElapsedTimer clock;
    clock.start();
    while (!p.canReadLine() && clock.elapsed() < timeoutMs && p.state() != QProcess::NotRunning)
        p.waitForReadyRead(100);
    return QString::fromUtf8(p.readLine()).trimmed();
}

// The database of Data opens with the key and holds the program's tables.
void CheckDatabase(const QString& data)
{
    const QString db = data + QStringLiteral("/Data.dll");
    QVERIFY2(QFileInfo(db).size() > 0, qPrintable(QStringLiteral("%1: %2 bytes").arg(db).arg(QFileInfo(db).size())));
    SetDataFolder(data);
    try {
        QCOMPARE(OpenTable(QStringLiteral("select count(*) from tb_Name")).FieldAsInteger(0), qint64(0));
        QCOMPARE(OpenTable(QStringLiteral("select count(*) from vb_Prize_HadNum")).FieldAsInteger(0), qint64(0));
    } catch (const std::exception& e) {
        QFAIL(e.what());
    }
    SetDataFolder(QString());
    // Nothing of a half-made database beside it.
    QCOMPARE(QDir(data).entryList({QStringLiteral("Data.dll?*")}, QDir::Files | QDir::Hidden), QStringList());
}

} // namespace

class TestOneProgram : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void cleanup()
    {
        ReleaseDataFolder();
        SetDataFolder(QString());
    }

    // A second window program on the folder of a running one brings the
    // running one's stage to the front and ends, touching nothing; the
    // first stays the only program drawing there.
    void aSecondStartHandsOver()
    {
        QTemporaryDir dir;
        const QString data = dir.filePath(QStringLiteral("event"));
        auto first = StartWindowProgram(data);
        QVERIFY(first->waitForStarted());
        QVERIFY2(AskToShow(data, 60000), qPrintable(QString::fromLocal8Bit(first->readAllStandardError())));
        const QStringList before = Snapshot(data);
        QVERIFY(before.join(u'\n').contains(QStringLiteral("Data.dll|")));

        for (int start = 0; start < 2; ++start) {
            auto second = StartWindowProgram(data);
            QVERIFY(second->waitForStarted());
            if (!second->waitForFinished(60000)) {
                Kill(*second);
                QFAIL("the second program kept running beside the first");
            }
            QCOMPARE(second->exitStatus(), QProcess::NormalExit);
            QCOMPARE(second->exitCode(), 0);
            QCOMPARE(Snapshot(data), before);
            QCOMPARE(first->state(), QProcess::Running);
        }

        // Killed, the first leaves its lock behind; the next start takes it
        // over and is then the one that answers.
        const qint64 firstPid = first->processId();
        Kill(*first);
        QVERIFY(QFileInfo::exists(data + u'/' + DataFolderLockName()));
        auto next = StartWindowProgram(data);
        QVERIFY(next->waitForStarted());
        QVERIFY(AskToShow(data, 60000));
        QLockFile lock(data + u'/' + DataFolderLockName());
        qint64 pid = 0;
        QString host, application;
        QVERIFY(lock.getLockInfo(&pid, &host, &application));
        QCOMPARE(pid, next->processId());
        QVERIFY(pid != firstPid);
        Kill(*next);
    }

    // Two first starts at the same moment on an empty folder: one program
    // runs, the other hands over, and the database they both wanted to make
    // is whole.
    void firstStartsAtTheSameMoment()
    {
        for (int round = 0; round < 6; ++round) {
            QTemporaryDir dir;
            const QString data = dir.filePath(QStringLiteral("event"));
            auto a = StartWindowProgram(data);
            auto b = StartWindowProgram(data);
            QVERIFY(a->waitForStarted() && b->waitForStarted());
            QTest::qWaitFor([&] { return a->state() != QProcess::Running || b->state() != QProcess::Running; }, 60000);
            QProcess& ended = a->state() == QProcess::Running ? *b : *a;
            QProcess& running = a->state() == QProcess::Running ? *a : *b;
            const QString errors = QString::fromLocal8Bit(ended.readAllStandardError());
            QVERIFY2(ended.state() == QProcess::NotRunning, "both programs kept running on one data folder");
            QVERIFY2(running.state() == QProcess::Running, qPrintable(QString::fromLocal8Bit(running.readAllStandardError())));
            QCOMPARE(ended.exitStatus(), QProcess::NormalExit);
            QVERIFY2(ended.exitCode() == 0, qPrintable(errors));
            QVERIFY(AskToShow(data, 60000));
            CheckDatabase(data);
            Kill(running);
            QVERIFY2(!errors.contains(QStringLiteral("Failed to create database")), qPrintable(errors));
            if (QTest::currentTestFailed())
                return;
        }
    }

    // The making of the database itself is safe when two programs do it at
    // once without taking the folder (as the tests and tools do): from
    // nothing, and from an empty Data.dll that a crash left behind.
    void databaseMadeByTwoAtOnce_data()
    {
        QTest::addColumn<bool>("emptyFileLeft");
        QTest::newRow("no folder yet") << false;
        QTest::newRow("an empty Data.dll left by a crash") << true;
    }
    void databaseMadeByTwoAtOnce()
    {
        QFETCH(bool, emptyFileLeft);
        for (int round = 0; round < 20; ++round) {
            QTemporaryDir dir;
            const QString data = dir.filePath(QStringLiteral("event"));
            if (emptyFileLeft) {
                QVERIFY(QDir().mkpath(data));
                QFile empty(data + QStringLiteral("/Data.dll"));
                QVERIFY(empty.open(QIODevice::WriteOnly));
            }
            auto a = StartChild(QStringLiteral("create"), data);
            auto b = StartChild(QStringLiteral("create"), data);
            QVERIFY(a->waitForFinished(60000) && b->waitForFinished(60000));
            const QString outA = QString::fromUtf8(a->readAllStandardOutput()).trimmed();
            const QString outB = QString::fromUtf8(b->readAllStandardOutput()).trimmed();
            QCOMPARE(outA, QStringLiteral("ok tables=3"));
            QCOMPARE(outB, QStringLiteral("ok tables=3"));
            CheckDatabase(data);
            if (QTest::currentTestFailed())
                return;
        }
    }

    // When the program holding the folder cannot bring its stage to the
    // front (a command-line job holds it, or it does not answer), the window
    // program says that it runs, and ends touching nothing.
    void aHolderThatDoesNotAnswer()
    {
        TTestSinks sinks;
        QTemporaryDir dir;
        const QString data = dir.filePath(QStringLiteral("event"));
        auto holder = StartChild(QStringLiteral("hold"), data);
        QCOMPARE(ReadLine(*holder, 30000), QStringLiteral("held"));
        const QStringList before = Snapshot(data);

        SetDataFolder(data);
        const std::optional<int> exitCode = TakeDataFolder();
        QCOMPARE(exitCode, std::optional<int>(1));
        QCOMPARE(sinks.Messages,
                 QStringList{QStringLiteral("晨川抽奖软件已经在运行，正在使用这个数据文件夹：\n%1\n"
                                            "同一个数据文件夹同时只能由一个抽奖程序使用，这次启动不做任何改动，现在退出。\n"
                                            "如果确定没有别的抽奖程序在运行，请删除这个文件夹里的文件 chenchuan-raffle.lock 后再启动。")
                                 .arg(Native(data + u'/'))});
        QCOMPARE(Snapshot(data), before);
        QCOMPARE(holder->state(), QProcess::Running);

        // A second job is refused too.
        auto job = StartChild(QStringLiteral("hold"), data);
        QCOMPARE(ReadLine(*job, 30000), QStringLiteral("in-use"));
        QVERIFY(job->waitForFinished(10000));
        QCOMPARE(job->exitCode(), 3);

        // Once the holder is gone (killed), its lock is taken over.
        Kill(*holder);
        QCOMPARE(TakeDataFolder(), std::nullopt);
        QCOMPARE(sinks.Messages.size(), 1);
    }

    // A lock file that a crash left without anything in it (the moment the
    // holder made it) does not keep the folder locked for ever.
    void anEmptyLockLeftByACrash()
    {
        QTemporaryDir dir;
        const QString data = dir.filePath(QStringLiteral("event"));
        QVERIFY(QDir().mkpath(data));
        const QString lockPath = data + u'/' + DataFolderLockName();
        {
            QFile f(lockPath);
            QVERIFY(f.open(QIODevice::WriteOnly));
        }
        // Just made: a holder may be writing its id into it right now.
        SetDataFolder(data);
        QCOMPARE(ClaimDataFolder(), TDataFolderClaim::InUse);
        QFile f(lockPath);
        QVERIFY(f.open(QIODevice::ReadWrite));
        QVERIFY(f.setFileTime(QDateTime::currentDateTime().addSecs(-60), QFileDevice::FileModificationTime));
        f.close();
        QCOMPARE(ClaimDataFolder(), TDataFolderClaim::Held);
    }

    // A command-line job on a folder in use says so on standard error and
    // ends with status 3.
    void aJobOnAFolderInUse()
    {
        if (CliJobs().empty())
            QSKIP("the command line has no job yet");
        const TCliJob& job = CliJobs().front();
        QTemporaryDir dir;
        const QString data = dir.filePath(QStringLiteral("event"));
        auto holder = StartChild(QStringLiteral("hold"), data);
        QCOMPARE(ReadLine(*holder, 30000), QStringLiteral("held"));
        const QStringList before = Snapshot(data);
        QStringList args{QStringLiteral("--data"), data, QStringLiteral("--") + job.Name};
        if (!job.Options.isEmpty() && !job.Options.constFirst().valueName().isEmpty())
            args << dir.filePath(QStringLiteral("job-file"));
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.remove(QStringLiteral("DISPLAY"));
        env.remove(QStringLiteral("QT_QPA_PLATFORM"));
        p.setProcessEnvironment(env);
        p.start(QStringLiteral(RAFFLE_EXE), args);
        QVERIFY(p.waitForFinished(60000));
        QCOMPARE(p.exitCode(), 3);
        QCOMPARE(QString::fromLocal8Bit(p.readAllStandardError()).trimmed(),
                 QStringLiteral("The program is already running with this data folder: %1 (nothing was done; "
                                "run the job again once it has ended)")
                     .arg(Native(data + u'/')));
        QCOMPARE(Snapshot(data), before);
        Kill(*holder);
    }
};

QTEST_MAIN(TestOneProgram)
#include "tst_one_program.moc"
