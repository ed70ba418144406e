// Which data folder the program uses: beside a copy its user can write, the
// user's own folder for an installed copy, or the one given with --data; and
// what a new per-user folder holds.

#include "TestSupport.h"
#include "uDataFolder.h"
#include "uDbHelper.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>
#include <unistd.h>

class TestDataFolder : public QObject {
    Q_OBJECT

    QTemporaryDir* FRoot = nullptr;
    TTestSinks* FSinks = nullptr;

    QString Root() const { return FRoot->path() + u'/'; }
    // The program's folder: <root>/bin, like an installed copy's /usr/bin.
    QString Bin() const { return Root() + QStringLiteral("bin/"); }
    QString Shipped() const { return Root() + QStringLiteral("share/chenchuan-raffle/Data/"); }
    QString Home(const QString& user) const { return Root() + QStringLiteral("home/") + user + u'/'; }
    QString UserData(const QString& user) const
    {
        return Home(user) + QStringLiteral(".local/share/chenchuan-raffle/Data/");
    }

    static void Write(const QString& path, const QByteArray& bytes)
    {
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile f(path);
        QVERIFY2(f.open(QIODevice::WriteOnly), qPrintable(path));
        f.write(bytes);
    }
    static QByteArray Read(const QString& path)
    {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
    }
    static QStringList Entries(const QString& folder)
    {
        return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
    }

    // What the package installs under share/: the cues, a picture, and
    // files a user's folder must not receive.
    void InstallShippedFiles()
    {
        Write(Shipped() + QStringLiteral("抽奖音乐/运行程序.mp3"), "start cue");
        Write(Shipped() + QStringLiteral("抽奖音乐/抽奖停止.mp3"), "stop cue");
        Write(Shipped() + QStringLiteral("背景图片/舞台.jpg"), "picture");
        QDir().mkpath(Shipped() + QStringLiteral("奖品图片"));
        Write(Shipped() + QStringLiteral("Config.ini"), "[Main]\nMainTitle=shipped\n");
        Write(Shipped() + QStringLiteral("notes.txt"), "not for users");
    }

    // Starts the program as User: the data folder is chosen, then start-up
    // makes what is missing.
    TDataFolderKind StartAs(const QString& user, const QString& dataOption = QString())
    {
        qputenv("XDG_DATA_HOME", (Home(user) + QStringLiteral(".local/share")).toLocal8Bit());
        const TDataFolderKind kind = ChooseDataFolder(dataOption);
        OpenDataFolder();
        return kind;
    }

    static bool IsRoot() { return ::geteuid() == 0; }

private Q_SLOTS:
    void init()
    {
        FSinks = new TTestSinks;
        FRoot = new QTemporaryDir;
        QVERIFY(FRoot->isValid());
        QDir().mkpath(Bin());
        SetProgramFolder(Bin());
    }
    void cleanup()
    {
        QFile::setPermissions(Bin(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        SetProgramFolder(QString());
        SetDataFolder(QString());
        qunsetenv("XDG_DATA_HOME");
        delete FRoot;
        FRoot = nullptr;
        const QStringList messages = FSinks->Messages;
        delete FSinks;
        FSinks = nullptr;
        QVERIFY2(messages.isEmpty(), qPrintable(messages.join(u'\n')));
    }

    void theFolderFollowsTheCopy_data()
    {
        QTest::addColumn<bool>("shipped");       // share/chenchuan-raffle/Data beside bin/
        QTest::addColumn<bool>("readOnly");      // the program's folder cannot be written
        QTest::addColumn<bool>("dataBeside");    // a writable Data/ beside the program
        QTest::addColumn<QString>("option");     // --data
        QTest::addColumn<int>("kind");
        const int beside = int(TDataFolderKind::BesideProgram), perUser = int(TDataFolderKind::PerUser),
                  given = int(TDataFolderKind::CommandLine);
        QTest::newRow("build folder") << false << false << false << QString() << beside;
        QTest::newRow("copy with its Data") << false << false << true << QString() << beside;
        // Its folder writable, as for root: still the user's own folder.
        QTest::newRow("installed") << true << false << false << QString() << perUser;
        QTest::newRow("read-only folder") << false << true << false << QString() << perUser;
        QTest::newRow("read-only folder, writable Data") << false << true << true << QString() << beside;
        QTest::newRow("--data on a build") << false << false << false << QStringLiteral("event") << given;
        QTest::newRow("--data on an installed copy") << true << false << false << QStringLiteral("event") << given;
    }
    void theFolderFollowsTheCopy()
    {
        QFETCH(bool, shipped);
        QFETCH(bool, readOnly);
        QFETCH(bool, dataBeside);
        QFETCH(QString, option);
        QFETCH(int, kind);
        if (shipped)
            InstallShippedFiles();
        if (dataBeside)
            QDir().mkpath(Bin() + QStringLiteral("Data"));
        if (readOnly) {
            QVERIFY(QFile::setPermissions(Bin(), QFile::ReadOwner | QFile::ExeOwner | QFile::ReadGroup
                                                     | QFile::ExeGroup | QFile::ReadOther | QFile::ExeOther));
            if (QFileInfo(Bin()).isWritable())
                QSKIP("The folder stays writable for this user (root): a read-only program folder cannot be "
                      "made here; the package test covers the installed copy as an ordinary user.");
        }
        const QString given = option.isEmpty() ? QString() : Root() + option;
        QCOMPARE(int(StartAs(QStringLiteral("ann"), given)), kind);
        QCOMPARE(int(DataFolderKind()), kind);
        const QString expected = kind == int(TDataFolderKind::PerUser)   ? UserData(QStringLiteral("ann"))
            : kind == int(TDataFolderKind::CommandLine)                   ? given + u'/'
                                                                          : Bin() + QStringLiteral("Data/");
        QCOMPARE(DataFolder(), expected);
        QCOMPARE(GetExePath(kDbFile), expected + QStringLiteral("Data.dll"));
        QCOMPARE(GetExePath(kBackgroundPicFolder), expected + QStringLiteral("背景图片/"));
        QVERIFY(QFileInfo::exists(expected + QStringLiteral("Data.dll")));
        // Nothing is made anywhere else.
        if (kind != int(TDataFolderKind::BesideProgram))
            QCOMPARE(Entries(Bin()), dataBeside ? QStringList{QStringLiteral("Data")} : QStringList());
        if (kind != int(TDataFolderKind::PerUser))
            QVERIFY(!QFileInfo::exists(Home(QStringLiteral("ann"))));
        // A per-user folder receives the shipped cues; every other new
        // folder, the one given with --data included, the built-in ones.
        if (shipped && kind == int(TDataFolderKind::PerUser))
            QCOMPARE(Entries(expected + QStringLiteral("抽奖音乐")),
                     (QStringList{QStringLiteral("抽奖停止.mp3"), QStringLiteral("运行程序.mp3")}));
        else
            CheckBuiltInCues(expected + QStringLiteral("抽奖音乐/"));
    }

    // The four cues the program ships, byte for byte.
    static void CheckBuiltInCues(const QString& folder)
    {
        const QString source = QStringLiteral(RAFFLE_FIXTURES "/../../resources/Data/抽奖音乐/");
        const QStringList cues{QStringLiteral("展示中奖名单.mp3"), QStringLiteral("抽奖停止.mp3"),
                               QStringLiteral("抽奖进行中.mp3"), QStringLiteral("运行程序.mp3")};
        QCOMPARE(Entries(folder), cues);
        for (const QString& cue : cues) {
            QVERIFY2(Read(source + cue).size() > 1000, qPrintable(source + cue));
            QCOMPARE(Read(folder + cue), Read(source + cue));
            QVERIFY(QFileInfo(folder + cue).isWritable());
        }
    }

    // A folder met for the first time draws 小奖 -> 大奖, the order the prize
    // list offers first; one that already has its database keeps drawing as
    // its settings file says (without the key: first to last).
    void theDrawOrderOfANewFolder_data()
    {
        QTest::addColumn<bool>("database");       // the folder has its database already
        QTest::addColumn<QByteArray>("settings"); // the settings file before; "-": none
        QTest::addColumn<QString>("order");       // PrizeSort afterwards
        QTest::newRow("new folder") << false << QByteArray("-") << "desc";
        QTest::newRow("new folder, settings without the key")
            << false << QByteArray("[Main]\nMainTitle=年会\n") << "desc";
        QTest::newRow("new folder, order chosen") << false << QByteArray("[Main]\nPrizeSort=asc\n") << "asc";
        QTest::newRow("new folder, empty order") << false << QByteArray("[Main]\nPrizeSort=\n") << "";
        QTest::newRow("folder in use without the key") << true << QByteArray("-") << "<missing>";
        QTest::newRow("folder in use, order chosen") << true << QByteArray("[Main]\nPrizeSort=asc\n") << "asc";
    }
    void theDrawOrderOfANewFolder()
    {
        QFETCH(bool, database);
        QFETCH(QByteArray, settings);
        QFETCH(QString, order);
        const QString folder = Root() + QStringLiteral("event/");
        ChooseDataFolder(folder);
        if (database)
            EnsureDataFolder();
        if (settings != "-")
            Write(folder + QStringLiteral("Config.ini"), settings);
        OpenDataFolder();
        QCOMPARE(ReadIniString(kMainSection, QStringLiteral("PrizeSort"), QStringLiteral("<missing>")), order);
        QVERIFY(QFileInfo::exists(folder + QStringLiteral("Data.dll")));
        // A second start changes nothing more.
        OpenDataFolder();
        QCOMPARE(ReadIniString(kMainSection, QStringLiteral("PrizeSort"), QStringLiteral("<missing>")), order);
    }

    // The cues are laid out where the sound folder is made; one the operator
    // has emptied (to run the draw in silence) or filled with sounds of
    // their own stays as it is.
    void theOperatorsSoundFolderStaysAsItIs()
    {
        const QString folder = Root() + QStringLiteral("event/");
        QVERIFY(QDir().mkpath(folder + QStringLiteral("抽奖音乐")));
        ChooseDataFolder(folder);
        OpenDataFolder();
        QCOMPARE(Entries(folder + QStringLiteral("抽奖音乐")), QStringList());
        QVERIFY(QDir(folder + QStringLiteral("抽奖音乐")).removeRecursively());
        Write(folder + QStringLiteral("抽奖音乐/运行程序.mp3"), "our own fanfare");
        OpenDataFolder();
        QCOMPARE(Entries(folder + QStringLiteral("抽奖音乐")), QStringList{QStringLiteral("运行程序.mp3")});
        QCOMPARE(Read(folder + QStringLiteral("抽奖音乐/运行程序.mp3")), QByteArray("our own fanfare"));
        // A cue the folder lacks is filled in when asked for, around the
        // operator's own.
        QVERIFY(LayOutBuiltInCues(folder + QStringLiteral("抽奖音乐")));
        QCOMPARE(Entries(folder + QStringLiteral("抽奖音乐")).size(), 4);
        QCOMPARE(Read(folder + QStringLiteral("抽奖音乐/运行程序.mp3")), QByteArray("our own fanfare"));
    }

    // A new user's folder holds the shipped pictures and cues, an empty
    // database, a settings file with the draw order, and nothing else.
    void aNewUsersFolderIsFilled()
    {
        InstallShippedFiles();
        QCOMPARE(StartAs(QStringLiteral("ann")), TDataFolderKind::PerUser);
        const QString data = UserData(QStringLiteral("ann"));
        QCOMPARE(Entries(data), (QStringList{QStringLiteral("Config.ini"), QStringLiteral("Data.dll"),
                                             QStringLiteral("奖品图片"), QStringLiteral("抽奖音乐"),
                                             QStringLiteral("背景图片")}));
        QCOMPARE(Read(data + QStringLiteral("Config.ini")), QByteArray("[Main]\r\nPrizeSort=desc\r\n"));
        QCOMPARE(Entries(data + QStringLiteral("抽奖音乐")),
                 (QStringList{QStringLiteral("抽奖停止.mp3"), QStringLiteral("运行程序.mp3")}));
        QCOMPARE(Read(data + QStringLiteral("抽奖音乐/运行程序.mp3")), QByteArray("start cue"));
        QCOMPARE(Read(data + QStringLiteral("背景图片/舞台.jpg")), QByteArray("picture"));
        QCOMPARE(Entries(data + QStringLiteral("奖品图片")), QStringList());
        QCOMPARE(OpenTable(QStringLiteral("select count(*) from vb_Prize_HadNum")).FieldAsInteger(0), 0);
        QCOMPARE(OpenTable(QStringLiteral("select count(*) from tb_Name")).FieldAsInteger(0), 0);
        // The copy a user works on is theirs to change.
        QVERIFY(QFileInfo(data + QStringLiteral("抽奖音乐/运行程序.mp3")).isWritable());
    }

    // A later start keeps what the user changed; only a folder that is gone
    // altogether is filled again.
    void laterStartsKeepTheUsersChanges()
    {
        InstallShippedFiles();
        StartAs(QStringLiteral("ann"));
        const QString data = UserData(QStringLiteral("ann"));
        QVERIFY(ExecSql(QStringLiteral("insert into tb_Name(Title) values('甲')")));
        QVERIFY(QFile::remove(data + QStringLiteral("抽奖音乐/抽奖停止.mp3")));
        Write(data + QStringLiteral("背景图片/舞台.jpg"), "the user's own");
        QVERIFY(QDir(data + QStringLiteral("奖品图片")).removeRecursively());
        Write(Shipped() + QStringLiteral("奖品图片/奖杯.png"), "cup");

        StartAs(QStringLiteral("ann"));
        QCOMPARE(Entries(data + QStringLiteral("抽奖音乐")), QStringList{QStringLiteral("运行程序.mp3")});
        QCOMPARE(Read(data + QStringLiteral("背景图片/舞台.jpg")), QByteArray("the user's own"));
        QCOMPARE(Entries(data + QStringLiteral("奖品图片")), QStringList{QStringLiteral("奖杯.png")});
        QCOMPARE(QueryColumn(QStringLiteral("select Title from tb_Name")), QStringList{QStringLiteral("甲")});
        QVERIFY(!Entries(data).join(u'|').contains(QStringLiteral(".part")));
    }

    void eachUserHasTheirOwnFolder()
    {
        InstallShippedFiles();
        StartAs(QStringLiteral("ann"));
        QVERIFY(ExecSql(QStringLiteral("insert into tb_Name(Title) values('ann''s guest')")));
        StartAs(QStringLiteral("bob"));
        QCOMPARE(DataFolder(), UserData(QStringLiteral("bob")));
        QCOMPARE(OpenTable(QStringLiteral("select count(*) from tb_Name")).FieldAsInteger(0), 0);
        StartAs(QStringLiteral("ann"));
        QCOMPARE(QueryColumn(QStringLiteral("select Title from tb_Name")), QStringList{QStringLiteral("ann's guest")});
    }

    // The window program names itself by its title, a job by its file name:
    // both must land in the same folder, and the names are left as they were.
    void theFolderDoesNotDependOnTheApplicationsName()
    {
        qputenv("XDG_DATA_HOME", (Home(QStringLiteral("ann")) + QStringLiteral(".local/share")).toLocal8Bit());
        const QString app = QCoreApplication::applicationName();
        const QString expected = UserData(QStringLiteral("ann"));
        QCOMPARE(PerUserDataFolder(), expected);
        QCoreApplication::setApplicationName(QStringLiteral("晨川抽奖软件"));
        QCoreApplication::setOrganizationName(QStringLiteral("Some Office"));
        QCOMPARE(PerUserDataFolder(), expected);
        QCOMPARE(QCoreApplication::applicationName(), QStringLiteral("晨川抽奖软件"));
        QCOMPARE(QCoreApplication::organizationName(), QStringLiteral("Some Office"));
        QCoreApplication::setOrganizationName(QString());
        QCoreApplication::setApplicationName(app);
    }

    // A copy in a read-only folder without shared files brings its cues in
    // the Data/ beside it; its users get them too.
    void aReadOnlyCopyFillsFromItsOwnData()
    {
        Write(Bin() + QStringLiteral("Data/抽奖音乐/运行程序.mp3"), "start cue");
        QVERIFY(QFile::setPermissions(Bin() + QStringLiteral("Data"), QFile::ReadOwner | QFile::ExeOwner));
        QVERIFY(QFile::setPermissions(Bin(), QFile::ReadOwner | QFile::ExeOwner));
        const bool writable = QFileInfo(Bin()).isWritable();
        if (!writable) {
            QCOMPARE(StartAs(QStringLiteral("ann")), TDataFolderKind::PerUser);
            QCOMPARE(Read(UserData(QStringLiteral("ann")) + QStringLiteral("抽奖音乐/运行程序.mp3")),
                     QByteArray("start cue"));
        }
        QFile::setPermissions(Bin() + QStringLiteral("Data"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        if (writable)
            QSKIP("The folder stays writable for this user (root): a read-only program folder cannot be made here.");
    }
};

QTEST_GUILESS_MAIN(TestDataFolder)
#include "tst_data_folder.moc"
