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
#include <QDateTime>
#include <QJsonArray>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QtTest>

// Runs the program as a child process against a data folder, then checks both its output and what
// the database holds afterwards.
class TestSheetJobs : public QObject {
    Q_OBJECT

    using TRun = TProgramRun;

    // A fresh program folder for each test, made in init and dropped in cleanup, so every test
    // starts with an empty database.
    std::unique_ptr<TTempProgramFolder> FFolder;
    // The workbooks from initTestCase and the files the tests write; this folder lasts for the
    // whole run.
    QTemporaryDir FFiles;
    // Empty when openpyxl is present; otherwise it holds the reason that the tests needing it are
    // skipped.
    QString FSkip;

    QString DataDir() const { return FFolder->Path() + QStringLiteral("Data"); }
    QString File(const QString& name) const { return FFiles.filePath(name); }

    // Puts --data and this test's folder ahead of every other argument, so no run touches any
    // other data.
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

    // Returns empty bytes for a missing file, so comparing a file that was never written fails on
    // its content.
    static QByteArray FileBytes(const QString& path)
    {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    // A null QVariant stores a null PrizeID, which is how a participant who has not won is held.
    static void AddParticipant(const QString& title, const QVariant& prize = QVariant())
    {
        ExecOrFail(QStringLiteral("insert into tb_Name(Title, PrizeID) values(?, ?)"), {title, prize});
    }

    // Ordered by id, which is the order of insertion, and so the order of the rows in the file.
    static QStringList Titles() { return QueryColumn(QStringLiteral("select Title from tb_Name order by id")); }

    // The time of the stop that drew Winner, as the exports show it.
    static QString StopTime(const char* Winner)
    {
        // Joins each log entry to its winners. When nobody of that title was drawn the list is
        // empty, value(0) gives an empty string, and the result is empty too.
        const QString logged = QueryColumn(QStringLiteral("select l.Time from tb_DrawLog l join tb_DrawLogWinner w"
                                                          " on w.LogID = l.id where w.Title = ?"),
                                           {QString::fromUtf8(Winner)})
                                   .value(0);
        // An ISO time such as 2024-05-01T09:30:05 becomes "2024-05-01 09:30:05", the form the
        // exports print.
        return QDateTime::fromString(logged, Qt::ISODate).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    }

    // Every participant as "title|工号|姓名|部门|手机|照片".
    static QStringList People()
    {
        // The left join keeps participants that have no person row. Their five fields come out
        // empty, as in "张三|||||".
        return QueryColumn(QStringLiteral("select n.Title || '|' || ifnull(p.EmpNo, '') || '|' || ifnull(p.Name, '')"
                                          " || '|' || ifnull(p.Dept, '') || '|' || ifnull(p.Phone, '') || '|'"
                                          " || ifnull(p.Photo, '') from tb_Name n left join tb_Person p"
                                          " on p.NameID = n.id order by n.id"));
    }

    const QString kPeopleFile = QStringLiteral(RAFFLE_FIXTURES "/sheets/people-libreoffice.xlsx");
    const QString kPeopleFile2 = QStringLiteral(RAFFLE_FIXTURES "/sheets/people-libreoffice-2.xlsx");

    // Two prizes; 李四 and 007 win the first (one a round: 李四 in round 1,
    // 007 in round 2), 王五 the second; 张三 and 赵六 have not won.
    static void SeedDraw()
    {
        TDbCommand command;
        // The stops below refer to these two prizes by ids 1 and 2, which the fresh database of
        // each test gives them. The second prize has an empty item, so its 奖品 cell stays blank in
        // the exports.
        ExecOrFail(QStringLiteral("insert into tb_Prize(Title, AllNum, PerNum, PrizeTitle, Sort) values('一等奖', 3, 1, '笔记本电脑', 1)"));
        ExecOrFail(QStringLiteral("insert into tb_Prize(Title, AllNum, PerNum, PrizeTitle, Sort) values('二等奖', 2, 2, '', 2)"));
        // Inserted in this order, the participants get ids 1 to 5, and that is the order the
        // exports list them in.
        for (const char* t : {"007", "张三", "李四", "王五", "赵六"})
            ExecOrFail(QStringLiteral("insert into tb_Name(Title) values(?)"), {QString::fromUtf8(t)});
        // As the stage records them: stop by stop, the winners and the log
        // entry in one transaction.
        auto stop = [](qint64 prize, const QString& title, int round, const QString& winner) {
            TDbCommand transaction(kDbFile, TDbCommand::Transaction);
            // The candidates are read before the update, so that the winner of this stop is still
            // among them.
            const QStringList candidates =
                QueryColumn(QStringLiteral("select Title from tb_Name where PrizeID is null order by id"));
            const qint64 id =
                QueryColumn(QStringLiteral("select id from tb_Name where Title = ?"), {winner}).value(0).toLongLong();
            // Marking the winner and appending the entry inside one transaction keeps the list and
            // the log in agreement, as happens at a real stop.
            ExecOrFail(QStringLiteral("update tb_Name set PrizeID = ? where id = ?"), {prize, id});
            AppendStopEntry(prize, title, round, 0, candidates, {TLoggedWinner{id, winner}});
            transaction.Commit();
        };
        // 李四 wins round 1 before 007 wins round 2. The exports list 007 first, by id, yet it still
        // shows round 2.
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
            // Writes the workbooks that the rows name (staff.xlsx, damaged.xlsx, empty.xlsx) into
            // FFiles. Without openpyxl they are not written, and the tests that need them skip.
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
        // Without --header the header row is a participant like any other, so 工号 is saved, and
        // column 1 holds two empty rows.
        QTest::newRow("first column by default") << QStringList{} << "saved 5, repeated 0, empty 2"
                                                 << QStringList{"工号", "A001", "007", "100000", "1.5"};
        QTest::newRow("worksheet by name") << QStringList{"--sheet", "嘉宾"} << "saved 2, repeated 0, empty 0"
                                           << QStringList{"嘉宾甲", "嘉宾乙"};
        // Worksheets are numbered from 1, and 嘉宾 is the second one, as the list in the "no such
        // worksheet" message shows.
        QTest::newRow("worksheet by number") << QStringList{"--sheet", "2"} << "saved 2, repeated 0, empty 0"
                                             << QStringList{"嘉宾甲", "嘉宾乙"};
    }
    void importWorkbook()
    {
        if (!FSkip.isEmpty())
            SKIP_WITHOUT_TOOL(FSkip);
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
        // Already present, so the " tom " below folds into a repeat of it.
        AddParticipant(QStringLiteral("Tom"));
        // In GBK with CRLF line ends. Column 2 gives "  tom " (trimmed, a repeat of Tom), "李四,财务部"
        // (quoted, one field), a tab (empty), 李四, JERRY, and jerry (a repeat within the file): 3
        // saved, 2 repeated, 1 empty.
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
        // plain.xlsx is text under a workbook name and is written for every row, so its row runs
        // even without openpyxl.
        Write(File("plain.xlsx"), "张三\n");
        // The workbooks come only from openpyxl, so a missing file means the tool was absent.
        if (!QFileInfo::exists(File(file)))
            SKIP_WITHOUT_TOOL(FSkip);
        const TRun r = Run(QStringList{"--import", File(file)} + args);
        // A failed import exits with 1, prints nothing to standard output, and stores no
        // participant.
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
        // The message holds %1, which is filled in with the path the program was given.
        QCOMPARE(r.Err.trimmed(), message.arg(path));
        QCOMPARE(r.Code, 1);
        QCOMPARE(r.Out, QString());
        QCOMPARE(Titles(), QStringList{});
        if (watch)
            QVERIFY(!watch->ReaderSeen());
        qInfo("refused in %lld ms", static_cast<long long>(t.elapsed()));
        // The folder rows made a directory, which QFile::remove cannot delete.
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
        // Every row has the same title, 远方, in column 16384, so one is saved and the other
        // 1,048,575 are repeats.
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
        // Each line ends with a tab before CRLF, and the file is written in GBK. Participants who
        // have not won keep an empty 中奖奖项 field.
        QTest::newRow("all") << "--export-names"
                             << "序号\t抽奖显示内容(不能重复)\t中奖奖项\t\r\n1\t007\t一等奖\t\r\n2\t张三\t\t\r\n3\t李四\t一等奖\t\r\n"
                                "4\t王五\t二等奖\t\r\n5\t赵六\t\t\r\n"
                             << "exported 5 participants to %1";
        // Only rows with a prize are kept, and they are numbered again from 1 in id order.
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
        // The draw is seeded into this test's own empty database before the program exports it.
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
        // The prize item, the round and the time the winner was drawn in;
        // the rounds follow the order of the stops, not the order of the
        // list. Participants without a person's fields have the title as
        // their name.
        QCOMPARE(FileBytes(path), QByteArray("\xEF\xBB\xBF")
                                      + QStringLiteral("序号,工号,姓名,部门,手机,抽奖显示内容(不能重复),奖项,奖品,轮次,时间\r\n"
                                                       "1,,007,,,007,一等奖,笔记本电脑,2,%1\r\n"
                                                       "2,,李四,,,李四,一等奖,笔记本电脑,1,%2\r\n"
                                                       "3,,王五,,,王五,二等奖,,1,%3\r\n")
                                            .arg(StopTime("007"), StopTime("李四"), StopTime("王五"))
                                            .toUtf8());
        // The names export adds no round or time; it has 中奖奖项 in their place, and that column is
        // empty for participants who have not won.
        const TRun names = Run({"--export-names", File("names.csv")});
        QCOMPARE(names.Code, 0);
        QCOMPARE(FileBytes(File("names.csv")),
                 QByteArray("\xEF\xBB\xBF")
                     + QStringLiteral("序号,工号,姓名,部门,手机,抽奖显示内容(不能重复),中奖奖项\r\n1,,007,,,007,一等奖\r\n"
                                      "2,,张三,,,张三,\r\n3,,李四,,,李四,一等奖\r\n4,,王五,,,王五,二等奖\r\n"
                                      "5,,赵六,,,赵六,\r\n")
                           .toUtf8());
    }

    void exportXlsxOpensInAnotherReader()
    {
        if (!FSkip.isEmpty())
            SKIP_WITHOUT_TOOL(FSkip);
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
        // Only the first sheet is checked, and its title must be 中奖名单.
        const QJsonObject sheet = dump.value(QStringLiteral("sheets")).toArray().at(0).toObject();
        QCOMPARE(sheet.value(QStringLiteral("title")).toString(), QStringLiteral("中奖名单"));
        const QJsonArray rows = sheet.value(QStringLiteral("rows")).toArray();
        const QList<QStringList> expected{
            {"序号", "工号", "姓名", "部门", "手机", "抽奖显示内容(不能重复)", "奖项", "奖品", "轮次", "时间"},
            {"1", "", "007", "", "", "007", "一等奖", "笔记本电脑", "2", StopTime("007")},
            {"2", "", "李四", "", "", "李四", "一等奖", "笔记本电脑", "1", StopTime("李四")},
            {"3", "", "王五", "", "", "王五", "二等奖", "", "1", StopTime("王五")},
            {"4", "", "孙八", "", "", "孙八", "二等奖", "", "", ""},
        };
        QCOMPARE(rows.size(), expected.size());
        for (qsizetype i = 0; i < expected.size(); ++i) {
            QStringList got;
            // A null cell in the dump counts as an empty string.
            for (const QJsonValue v : rows.at(i).toArray())
                got << (v.isNull() ? QString() : v.toString());
            // A row shorter than expected is padded with empty strings, so trailing empty cells,
            // such as 孙八's round and time, compare equal whether or not the dump lists them.
            while (got.size() < expected.at(i).size())
                got << QString();
            QCOMPARE(got, expected.at(i));
        }
    }

    // ------------------------------------------------------------------ people

    // A staff list saved by LibreOffice: with --header the roles are guessed
    // from the header and printed; the two 张伟 are two participants, told
    // apart by their 部门; blank names are empty rows.
    void importPeopleWithGuessedRoles()
    {
        // --header alone with no role option makes the program guess every role from the header,
        // and it prints what it guessed before the counts.
        const TRun r = Run({"--import", kPeopleFile, "--header"});
        QCOMPARE(r.Err, QString());
        QCOMPARE(r.Code, 0);
        QCOMPARE(r.Out, QStringLiteral("columns guessed from the header: name 2 (姓名), id 1 (工号), group 3 (部门), "
                                       "phone 4 (手机), photo 5 (照片)\n"
                                       "saved 5, repeated 0, empty 2, updated 0\n"));
        // The two 张伟 get their 部门 in full-width parentheses to keep the titles apart. 0099 keeps
        // its leading zeros, and 赵强 has no 工号 or phone.
        QCOMPARE(People(), (QStringList{"张伟（销售部）|1023|张伟|销售部|13800001023|1023.jpg",
                                        "张伟（研发部）|1024|张伟|研发部|13900001024|",
                                        "李娜|A007|李娜|财务部|13700000007|photos/lina.png", "王芳|0099|王芳|销售部||",
                                        "赵强||赵强|行政部||"}));

        // The same list with one 部门 changed: nobody new, one update (and
        // the title that named the old 部门 names the new one).
        const TRun again = Run({"--import", kPeopleFile2, "--header"});
        QCOMPARE(again.Err, QString());
        QVERIFY2(again.Out.endsWith(QStringLiteral("\nsaved 0, repeated 4, empty 2, updated 1\n")), qPrintable(again.Out));
        QCOMPARE(Titles(), (QStringList{"张伟（销售部）", "张伟（市场部）", "李娜", "王芳", "赵强"}));
    }

    void importPeopleWithRoleOptions_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QString>("line");
        QTest::addColumn<QStringList>("people");
        // Only the columns the options name are read from the file: each of
        // them must reach the person.
        QTest::newRow("every role named")
            << QStringList{"--columns", "2", "--id-column", "1", "--group-column", "3", "--phone-column", "4",
                           "--photo-column", "5", "--header"}
            << "saved 5, repeated 0, empty 2, updated 0"
            << QStringList{"张伟（销售部）|1023|张伟|销售部|13800001023|1023.jpg",
                           "张伟（研发部）|1024|张伟|研发部|13900001024|",
                           "李娜|A007|李娜|财务部|13700000007|photos/lina.png", "王芳|0099|王芳|销售部||",
                           "赵强||赵强|行政部||"};
        // With the name as the only column, the two 张伟 give one title, so the second is a repeat,
        // and no person fields are stored.
        QTest::newRow("the name only: one 张伟 is a repeat")
            << QStringList{"--columns", "2", "--header"} << "saved 4, repeated 1, empty 2"
            << QStringList{"张伟|||||", "李娜|||||", "王芳|||||", "赵强|||||"};
        // With no 工号, two people of one name are one identity, so the second 张伟 is a repeat even
        // though his 部门 differs. The titles are bare names.
        QTest::newRow("部门 without 工号: the name is the identity")
            << QStringList{"--columns", "2", "--group-column", "3", "--header"} << "saved 4, repeated 1, empty 2"
            << QStringList{"张伟||张伟|销售部||", "李娜||李娜|财务部||", "王芳||王芳|销售部||", "赵强||赵强|行政部||"};
        // --phone-column 3 takes the column the guess gave to 部门, so no group is guessed. The two
        // 张伟 are then told apart by 工号 in their titles, and their phone holds the 部门 text.
        QTest::newRow("a guess gives way to an option")
            << QStringList{"--header", "--phone-column", "3"}
            << "columns guessed from the header: name 2 (姓名), id 1 (工号), phone 3 (部门), photo 5 (照片)\n"
               "saved 5, repeated 0, empty 2, updated 0"
            << QStringList{"张伟（1023）|1023|张伟||销售部|1023.jpg", "张伟（1024）|1024|张伟||研发部|",
                           "李娜|A007|李娜||财务部|photos/lina.png", "王芳|0099|王芳||销售部|", "赵强||赵强||行政部|"};
    }
    void importPeopleWithRoleOptions()
    {
        QFETCH(QStringList, args);
        QFETCH(QString, line);
        QFETCH(QStringList, people);
        const TRun r = Run(QStringList{"--import", kPeopleFile} + args);
        QCOMPARE(r.Err, QString());
        QCOMPARE(r.Out, line + u'\n');
        QCOMPARE(People(), people);
    }

    // --keep-other-columns keeps every column that plays no role, also when
    // the roles are named and not guessed, and whether a header names the
    // fields or not.
    void importKeepsOtherColumns_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QStringList>("extra");
        // Extra holds the unused columns as a JSON list of [field, value] pairs. 李娜's empty 备注 is
        // left out of her list.
        QTest::newRow("named roles, header")
            << QStringList{"--columns", "2", "--id-column", "1", "--keep-other-columns", "--header"}
            << QStringList{R"([["工位","3F-12"],["备注","素食"]])", R"([["工位","5F-01"]])"};
        QTest::newRow("guessed roles")
            << QStringList{"--header", "--keep-other-columns"}
            << QStringList{R"([["工位","3F-12"],["备注","素食"]])", R"([["工位","5F-01"]])"};
        // Without a header the header line is imported as a participant too, so there are three
        // rows. The fields are named 第3列 and 第4列 after their column.
        QTest::newRow("no header: the fields are named by their place")
            << QStringList{"--columns", "2", "--id-column", "1", "--keep-other-columns"}
            << QStringList{R"([["第3列","工位"],["第4列","备注"]])", R"([["第3列","3F-12"],["第4列","素食"]])",
                           R"([["第3列","5F-01"]])"};
        QTest::newRow("without the option nothing else is kept")
            << QStringList{"--columns", "2", "--id-column", "1", "--header"} << QStringList{"", ""};
    }
    void importKeepsOtherColumns()
    {
        QFETCH(QStringList, args);
        QFETCH(QStringList, extra);
        const QString file = File(QStringLiteral("staff.csv"));
        // Written without a header count, with a final empty field for 李娜.
        Write(file, "工号,姓名,工位,备注\n1023,张伟,3F-12,素食\n1024,李娜,5F-01,\n");
        const TRun r = Run(QStringList{"--import", file} + args);
        QCOMPARE(r.Err, QString());
        QCOMPARE(r.Code, 0);
        QCOMPARE(QueryColumn(QStringLiteral("select ifnull(p.Extra, '') from tb_Name n left join tb_Person p"
                                            " on p.NameID = n.id order by n.id")),
                 extra);
    }

    void badRoleOptions_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QString>("message");
        QTest::newRow("no such column") << QStringList{"--id-column", "9", "--columns", "2"}
                                        << "--id-column: the file has no column 9 (it has 5)";
        QTest::newRow("not a number") << QStringList{"--group-column", "C", "--columns", "2"}
                                      << "--group-column takes one column number from 1: C";
        QTest::newRow("two roles for one column") << QStringList{"--columns", "2", "--id-column", "2"}
                                                  << "Column 2 cannot play two roles (--id-column).";
        QTest::newRow("the default name column") << QStringList{"--id-column", "1"}
                                                 << "Column 1 makes the name; --id-column cannot take it (give --columns).";
        QTest::newRow("a role option without --import") << QStringList{"--export-names", "x.txt", "--id-column", "1"}
                                                         << "--id-column goes with --import.";
    }
    void badRoleOptions()
    {
        QFETCH(QStringList, args);
        QFETCH(QString, message);
        // The row without --import is run as it stands; every other row imports the people file
        // with its own options.
        const TRun r = Run(args.first() == u"--export-names" ? args : QStringList{"--import", kPeopleFile} + args);
        // Only a nonzero code is required here, and nothing may be stored.
        QVERIFY(r.Code != 0);
        QCOMPARE(r.Err.trimmed(), message);
        QCOMPARE(Titles(), QStringList{});
    }

    // The winners' workbook read back by openpyxl: every column of the
    // people, the prize, its item, the round and the time of the stop.
    void peopleExportOpensInAnotherReader()
    {
        if (!FSkip.isEmpty())
            SKIP_WITHOUT_TOOL(FSkip);
        QCOMPARE(Run({"--import", kPeopleFile, "--header"}).Code, 0);
        {
            // One prize worth two winners, with one stop that draws both: 李娜 (id 3) is listed
            // before 张伟（研发部） (id 2).
            TDbCommand command;
            ExecOrFail(QStringLiteral("insert into tb_Prize(Title, AllNum, PerNum, PrizeTitle, Sort) values('一等奖', 2, 2, '笔记本电脑', 1)"));
            TDbCommand transaction(kDbFile, TDbCommand::Transaction);
            // Every title is a candidate at this stop, since nobody has won yet.
            const QStringList candidates = Titles();
            ExecOrFail(QStringLiteral("update tb_Name set PrizeID = 1 where id in (2, 3)"));
            AppendStopEntry(1, QStringLiteral("一等奖"), 1, 0, candidates,
                            {TLoggedWinner{3, QStringLiteral("李娜")}, TLoggedWinner{2, QStringLiteral("张伟（研发部）")}});
            transaction.Commit();
        }
        // There is only one stop, so both winners show the same time.
        const QString logTime = QueryColumn(QStringLiteral("select Time from tb_DrawLog where Event = 'stop'")).value(0);
        const QString time = QDateTime::fromString(logTime, Qt::ISODate).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
        // A time that failed to parse would format as an empty string; the pattern makes sure a
        // full time reaches the expected rows.
        QVERIFY2(QRegularExpression(QStringLiteral("^\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d$")).match(time).hasMatch(),
                 qPrintable(time));

        const QString path = File("winners.xlsx");
        const TRun r = Run({"--export-winners", path});
        QCOMPARE(r.Err, QString());
        QCOMPARE(r.Out, QStringLiteral("exported 2 winners to %1\n").arg(path));
        bool ok = false;
        const QJsonObject sheet = SheetTestKit::Dump(path, &ok).value(QStringLiteral("sheets")).toArray().at(0).toObject();
        QVERIFY(ok);
        // 张伟 comes first though the stop listed 李娜 first: the rows follow the participants' order,
        // not the order within the stop.
        const QList<QStringList> expected{
            {"序号", "工号", "姓名", "部门", "手机", "抽奖显示内容(不能重复)", "奖项", "奖品", "轮次", "时间"},
            {"1", "1024", "张伟", "研发部", "13900001024", "张伟（研发部）", "一等奖", "笔记本电脑", "1", time},
            {"2", "A007", "李娜", "财务部", "13700000007", "李娜", "一等奖", "笔记本电脑", "1", time},
        };
        const QJsonArray rows = sheet.value(QStringLiteral("rows")).toArray();
        QCOMPARE(rows.size(), expected.size());
        for (qsizetype i = 0; i < expected.size(); ++i) {
            QStringList got;
            for (const QJsonValue v : rows.at(i).toArray())
                got << (v.isNull() ? QString() : v.toString());
            QCOMPARE(got, expected.at(i));
        }
        // Text cells only: 工号 and phones keep every digit.
        for (const QJsonValue row : sheet.value(QStringLiteral("types")).toArray())
            for (const QJsonValue type : row.toArray())
                QCOMPARE(type.toString(), QStringLiteral("s"));

        // The participants' list as CSV, which the draw check reads too.
        const TRun names = Run({"--export-names", File("names.csv")});
        QCOMPARE(names.Code, 0);
        // The people fields fill 工号, 姓名, 部门 and 手机 in the names CSV as well.
        QCOMPARE(FileBytes(File("names.csv")),
                 QByteArray("\xEF\xBB\xBF")
                     + QStringLiteral("序号,工号,姓名,部门,手机,抽奖显示内容(不能重复),中奖奖项\r\n"
                                      "1,1023,张伟,销售部,13800001023,张伟（销售部）,\r\n"
                                      "2,1024,张伟,研发部,13900001024,张伟（研发部）,一等奖\r\n"
                                      "3,A007,李娜,财务部,13700000007,李娜,一等奖\r\n"
                                      "4,0099,王芳,销售部,,王芳,\r\n"
                                      "5,,赵强,行政部,,赵强,\r\n")
                           .toUtf8());
        // The TXT exports stay as they were, byte for byte.
        QCOMPARE(Run({"--export-winners", File("winners.txt")}).Code, 0);
        // The TXT export keeps its three columns in GBK, even though the people's fields now
        // exist.
        QCOMPARE(FileBytes(File("winners.txt")),
                 EncodeGbk(QStringLiteral("序号\t抽奖显示内容(不能重复)\t中奖奖项\t\r\n1\t张伟（研发部）\t一等奖\t\r\n"
                                          "2\t李娜\t一等奖\t\r\n")));
    }

    void exportWithoutDatabase()
    {
        // With the database file gone, the job has to stop before it creates the output file.
        QFile::remove(GetExePath(kDbFile));
        const TRun r = Run({"--export-names", File("x.txt")});
        QCOMPARE(r.Code, 1);
        QCOMPARE(r.Err.trimmed(), QStringLiteral("No database in the data folder: ") + GetExePath(kDbFile));
        // Refusing without a database leaves no empty export behind.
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
        // unshare gives the job a user namespace and a mount namespace of its own, so the tmpfs
        // mount needs no administrator and is invisible outside.
        const QString unshare = QStandardPaths::findExecutable(QStringLiteral("unshare"));
        if (unshare.isEmpty())
            QSKIP("unshare (util-linux) is missing: no small disk can be made to fill");
        const QString disk = File(QStringLiteral("full-disk"));
        QVERIFY(QDir().mkpath(disk));
        const QString target = disk + u'/' + file;
        QProcess p;
        // Removing both variables means the program started under unshare sees no display.
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.remove(QStringLiteral("DISPLAY"));
        env.remove(QStringLiteral("QT_QPA_PLATFORM"));
        p.setProcessEnvironment(env);
        // The first "sh" becomes $0, so $1 is the disk, $2 the program, $3 the data folder and $4
        // the target. Exit code 97 marks a failed mount, and otherwise the script exits with the
        // program's own code after listing the disk.
        p.start(unshare, {QStringLiteral("--user"), QStringLiteral("--map-root-user"), QStringLiteral("--mount"),
                          QStringLiteral("sh"), QStringLiteral("-c"),
                          QStringLiteral("mount -t tmpfs -o size=64k tmpfs \"$1\" || exit 97;"
                                         " dd if=/dev/zero of=\"$1/filler\" bs=4096 2>/dev/null;"
                                         " \"$2\" --data \"$3\" --export-names \"$4\"; rc=$?;"
                                         " ls -A \"$1\"; exit $rc"),
                          QStringLiteral("sh"), disk, QStringLiteral(RAFFLE_EXE), DataDir(), target});
        QVERIFY(p.waitForFinished(60000));
        const QString err = QString::fromLocal8Bit(p.readAllStandardError()).trimmed();
        // Where namespaces or tmpfs are not allowed, the test skips instead of failing.
        if (p.exitCode() == 97 || err.startsWith(QStringLiteral("unshare:")))
            QSKIP(qPrintable(QStringLiteral("no memory disk of its own could be made here: ") + err));
        // The 64 KB disk is filled by dd before the export starts, so every format has to hit the
        // full disk and exit with 1.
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
