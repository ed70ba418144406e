// The draw log and the absentees without a window: the tables (and their
// triggers and later columns) added to any file, entries that cannot be
// changed, the hash chain over every entry, the clears and absent marks
// written with their change, the candidate hash, the CSV (read a row at a
// time) and the check of an exported log against the database.

#include "TestSupport.h"
#include "uDataAccess.h"
#include "uDbHelper.h"
#include "uDrawLog.h"
#include "uErrors.h"
#include "uNameTables.h"
#include "uTextUtil.h"

#include <QBuffer>
#include <QCryptographicHash>
#include <QRegularExpression>
#include <QTest>

namespace {

// Inserts a prize with empty PrizeTitle and PicName and returns its id. The id is read back as
// max(id), so the result is the new row only while no row with a larger id already exists.
qint64 AddPrize(const QString& title, int all, int per, int sort)
{
    ExecOrFail(QStringLiteral("insert into tb_Prize(Title, AllNum, PerNum, PrizeTitle, PicName, Sort)"
                              " values(?, ?, ?, '', '', ?)"),
               {title, all, per, sort});
    return QueryColumn(QStringLiteral("select max(id) from tb_Prize")).value(0).toLongLong();
}

// Adds a name with no PrizeID, so the person is a candidate until a stop or a direct update sets
// one. Its id is read back as max(id), like AddPrize.
qint64 AddPerson(const QString& title)
{
    ExecOrFail(QStringLiteral("insert into tb_Name(Title) values(?)"), {title});
    return QueryColumn(QStringLiteral("select max(id) from tb_Name")).value(0).toLongLong();
}

// Returns the id of a row with this title. For an unknown title the column is empty, value(0)
// gives an empty string and toLongLong gives 0.
qint64 NameId(const QString& title)
{
    return QueryColumn(QStringLiteral("select id from tb_Name where Title = ?"), {title}).value(0).toLongLong();
}

// What a stop stores: the winners and the log entry, in one transaction.
void RecordStop(qint64 prizeId, const QString& prize, int round, int redraw, const QStringList& candidates,
                const QStringList& winners)
{
    // Both the winners' updates and the log entry run inside this transaction. Commit is reached
    // only after all of them have returned, so an exception thrown by any step skips it.
    TDbCommand command(kDbFile, TDbCommand::Transaction);
    QList<TLoggedWinner> logged;
    for (const QString& w : winners) {
        // Matches by title, so every row with this title gets the prize. NameId below picks just
        // one of them.
        command.Db().ExecSQL(QStringLiteral("update tb_Name set PrizeID = ? where Title = ?"), {prizeId, w});
        // The entry records each winner's id as it is at the time of the stop, in the order the
        // winners were given. Later exports keep that order.
        logged << TLoggedWinner{NameId(w), w};
    }
    // Runs after the updates, in the same transaction. AppendStopEntry sees the winners already
    // set on this connection.
    AppendStopEntry(prizeId, prize, round, redraw, candidates, logged);
    command.Commit();
}

// A short name for QueryColumn, taking no parameters by default.
QStringList Column(const QString& sql, const QVariantList& params = {}) { return QueryColumn(sql, params); }

// Builds the row the winners list hands to MarkAbsent. Only the ids and titles are set, and they
// are what MarkAbsent checks against the database.
TWinnerRow Winner(const QString& title, qint64 prizeId, const QString& prize)
{
    TWinnerRow w;
    w.NameId = NameId(title);
    w.Title = title;
    w.PrizeId = prizeId;
    w.PrizeTitle = prize;
    return w;
}

// entry_sha256 made by hand: SHA-256 of prev, LF and the first twenty
// fields, each with \\, TAB, LF and CR escaped, joined by TAB.
QString HandEntrySha256(const QString& prev, const QStringList& fields)
{
    // Backslash is escaped first so the backslashes added for TAB, LF and CR are not doubled
    // again. For example, a field holding a, TAB, b becomes a, backslash, t, b. Fields past the
    // end of the list come in as empty strings.
    QStringList escaped;
    // The first twenty columns are every export column but prev_sha256 and entry_sha256, which sit
    // at 20 and 21. The entry hash therefore never covers itself.
    for (int c = 0; c < 20; ++c) {
        QString f = fields.value(c);
        f.replace(u'\\', QStringLiteral("\\\\")).replace(u'\t', QStringLiteral("\\t"))
            .replace(u'\n', QStringLiteral("\\n")).replace(u'\r', QStringLiteral("\\r"));
        escaped << f;
    }
    // toHex gives lower-case hex, and the text is hashed as UTF-8. The stored hashes are compared
    // with this as plain strings.
    return QString::fromLatin1(
        QCryptographicHash::hash((prev + u'\n' + escaped.join(u'\t')).toUtf8(), QCryptographicHash::Sha256).toHex());
}

// Runs a statement on a connection of its own; raises on an error.
void ExecOrThrow(const QString& sql)
{
    // A TDbCommand made without arguments is used here on a connection of its own. This lets
    // QVERIFY_THROWS_EXCEPTION see the error the statement raises.
    TDbCommand command;
    command.Db().ExecSQL(sql);
}

QByteArray Csv(const QStringList& lines)
{
    // Writes bytes as the export does: a UTF-8 byte-order mark first, then every line, the last
    // one included, ended by CR LF.
    return QByteArrayLiteral("\xEF\xBB\xBF") + (lines.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n")).toUtf8();
}

// Holds the first fourteen export columns, from time to seed, with no version, counts or hash
// columns. This is the layout the "unchained" case also cuts rows down to.
const QString kHeader = QStringLiteral("time,event,prize,round,candidates,candidate_sha256,winners,prize_id,redraw,"
                                       "commitment,participants_sha256,prizes_sha256,public_value,seed");

} // namespace

// Each test function, and each data row of it, runs between init and cleanup. Every case therefore
// gets its own sinks and its own program folder, and the database file lives in that folder.
class TestDrawLog : public QObject {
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
        // Deletes the folder before the sinks, the reverse of the order init made them.
        delete FFolder;
        delete FSinks;
    }

    void candidateHash_data()
    {
        QTest::addColumn<QStringList>("titles");
        QTest::addColumn<QString>("sha256");
        // The first row fixes the hash for an empty candidate list. CandidateHash must give a
        // value even when nobody is left to draw.
        QTest::newRow("no candidates")
            << QStringList() << QStringLiteral("e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
        QTest::newRow("one") << QStringList{QStringLiteral("张三")}
                             << QStringLiteral("1d841bc0ee98309cb7916670b7f0fdef5f4c35150711a41405ef3633b56322cf");
        QTest::newRow("sorted before joining")
            << QStringList{QStringLiteral("b"), QStringLiteral("a")}
            << QStringLiteral("7e18f737311b2dc3b2f269dd78396b0351f14fb66efa879f768cb23181883c78");
        QTest::newRow("ASCII, quote and Chinese")
            << QStringList{QStringLiteral("张三"), QStringLiteral("abc"), QStringLiteral("O'Neil")}
            << QStringLiteral("fca6c5105ac09207136676f4908cd2c667c06675044d1c8c8049d49a3d720339");
        // In UTF-16 the emoji's first unit (U+D83D) sorts before U+FF01; by
        // code point it comes after.
        QTest::newRow("code point order, not UTF-16")
            << QStringList{QStringLiteral("😀"), QStringLiteral("！")}
            << QStringLiteral("7628221ba084202428d282323f78c6e27cc1927b4f1304f0d85e21d9041a0c15");
    }
    void candidateHash()
    {
        QFETCH(QStringList, titles);
        QFETCH(QString, sha256);
        // The hashes are compared as text, so the hex must be in lower case as well as hold the
        // right value.
        QCOMPARE(CandidateHash(titles), sha256);
    }

    void tablesAddedToAnyFile()
    {
        // A file with the program's tables only, as an older version or a
        // hand left it: the first open adds the log and absentee tables and
        // leaves the others as they are.
        const QString db = GetExePath(kDbFile);
        // Checks that the folder already held a database file, so the file created next replaces
        // it.
        QVERIFY(QFile::remove(db));
        TSQLiteDatabase::CreateDatabase(db, DatabaseKey());
        // This query is the program's first open of the new file. The three original objects are
        // read here and read again at the end, and their SQL must not have changed.
        const QStringList before = Column(QStringLiteral("select sql from sqlite_master where name in"
                                                         " ('tb_Prize', 'tb_Name', 'vb_Prize_HadNum') order by name"));
        QCOMPARE(before.size(), 3);
        const QStringList tables = Column(QStringLiteral(
            "select name from sqlite_master where type = 'table' and name in"
            " ('tb_DrawLog', 'tb_DrawLogWinner', 'tb_Absent') order by name"));
        QCOMPARE(tables, (QStringList{QStringLiteral("tb_Absent"), QStringLiteral("tb_DrawLog"),
                                      QStringLiteral("tb_DrawLogWinner")}));
        QCOMPARE(Column(QStringLiteral("select sql from sqlite_master where name in"
                                       " ('tb_Prize', 'tb_Name', 'vb_Prize_HadNum') order by name")),
                 before);
    }

    void logTimeCarriesItsOffset()
    {
        // The time is given at +08:00, but the checks below expect the suffix of the local offset.
        // LogTime therefore writes local time with its own offset.
        const QDateTime at(QDate(2024, 3, 8), QTime(9, 15, 0), Qt::OffsetFromUTC, 8 * 3600);
        const QString text = LogTime(at);
        // QDateTime equality compares the instant. The text can carry a different offset from the
        // input and still match.
        QCOMPARE(QDateTime::fromString(text, Qt::ISODate), at);
        const int offset = at.toLocalTime().offsetFromUtc();
        // A Z suffix is expected exactly when the local offset is zero. An offset of 3600 gives
        // 3600/3600 = 1 and 0 minutes, so the text ends in "+01:00". An offset of -16200 ends in
        // "-04:30".
        QCOMPARE(text.endsWith(QStringLiteral("Z")), offset == 0);
        if (offset != 0)
            QVERIFY2(text.endsWith(QString::asprintf("%c%02d:%02d", offset > 0 ? '+' : '-', qAbs(offset) / 3600,
                                                     qAbs(offset) % 3600 / 60)),
                     qPrintable(text));
    }

    // Neither an entry nor the winners a stop recorded can be changed or
    // taken out afterwards.
    void entriesCannotBeChanged_data()
    {
        QTest::addColumn<QString>("sql");
        QTest::newRow("update an entry") << QStringLiteral("update tb_DrawLog set Winners = 'x'");
        QTest::newRow("delete an entry") << QStringLiteral("delete from tb_DrawLog");
        QTest::newRow("update a stop's winner") << QStringLiteral("update tb_DrawLogWinner set Title = 'x'");
        QTest::newRow("move a stop's winner") << QStringLiteral("update tb_DrawLogWinner set NameID = NameID + 1");
        // Deletes only the highest Seq, the last winner row. A trigger must refuse even a single
        // row.
        QTest::newRow("delete a stop's last winner")
            << QStringLiteral("delete from tb_DrawLogWinner where Seq = (select max(Seq) from tb_DrawLogWinner)");
    }
    void entriesCannotBeChanged()
    {
        QFETCH(QString, sql);
        const qint64 prize = AddPrize(QStringLiteral("一等奖"), 2, 2, 1);
        AddPerson(QStringLiteral("甲"));
        AddPerson(QStringLiteral("乙"));
        RecordStop(prize, QStringLiteral("一等奖"), 1, 0, {QStringLiteral("甲"), QStringLiteral("乙")},
                   {QStringLiteral("甲"), QStringLiteral("乙")});
        // The clear adds a second log entry, which is why the count checked below is 2. The winner
        // rows recorded by the stop stay in tb_DrawLogWinner after the clear.
        QVERIFY(ClearAllWinners(kClearRestart));
        const QString before = Column(QStringLiteral("select group_concat(LogID || Seq || NameID || Title, '|')"
                                                     " from tb_DrawLogWinner")).value(0);
        // A new connection runs the statement, the way any other opener of the file would.
        TDbCommand command;
        QVERIFY_THROWS_EXCEPTION(ESQLiteException, command.Db().ExecSQL(sql));
        QCOMPARE(Column(QStringLiteral("select count(*) from tb_DrawLog")), QStringList{QStringLiteral("2")});
        QCOMPARE(Column(QStringLiteral("select group_concat(LogID || Seq || NameID || Title, '|') from tb_DrawLogWinner")),
                 QStringList{before});
    }

    // A file made before the chain and the winners' triggers: its first open
    // adds them, keeps its entries, and the first new entry chains onto the
    // old ones as they hash.
    void aFileFromBeforeGetsTheChainAndTheTriggers()
    {
        {
        TDbCommand command; // one connection: a fresh open would add what is missing at once
        // The triggers are dropped before their tables, so the old tables can be recreated without
        // the program's protection.
        for (const char* sql : {"drop trigger tr_DrawLog_NoDelete", "drop trigger tr_DrawLog_NoUpdate",
                                "drop trigger tr_DrawLogWinner_NoUpdate", "drop trigger tr_DrawLogWinner_NoDelete",
                                "drop table tb_DrawLog", "drop table tb_DrawCommitment"})
            ExecOrFail(QString::fromLatin1(sql));
        // The old log layout has no Version, WinnerCount, DrawOrder, NoRepeat or hash columns. The
        // checks after reopening look for each of these.
        ExecOrFail(QStringLiteral("create table tb_DrawLog(id integer primary key autoincrement, Time text not null,"
                                  " Event text not null, PrizeID integer, Prize text, Round integer, Redraw integer,"
                                  " Candidates integer, CandidateSha256 text, Winners text, RandomSource text,"
                                  " Detail text, Commitment text, ParticipantsSha256 text, PrizesSha256 text,"
                                  " PublicValue text, Seed text)"));
        ExecOrFail(QStringLiteral("create table tb_DrawCommitment(id integer primary key autoincrement, Seed text not null,"
                                  " Commitment text not null, ParticipantsSha256 text not null, PrizesSha256 text not null,"
                                  " PrizeSort text not null, NotAllowRepeat integer not null, PublicValue text,"
                                  " CreatedAt text not null, EnteredAt text, RevealedAt text)"));
        // Recreates only the update trigger, as the older file had it. The reopen must add the
        // winner triggers beside it.
        ExecOrFail(QStringLiteral("create trigger tr_DrawLog_NoUpdate before update on tb_DrawLog"
                                  " begin select raise(abort, 'no'); end"));
        // Stores the winners the old way, as one text joined by the separator, with a 64-character
        // candidate hash and no stored chain hashes.
        ExecOrFail(QStringLiteral("insert into tb_DrawLog(Time, Event, PrizeID, Prize, Round, Redraw, Candidates,"
                                  " CandidateSha256, Winners, RandomSource) values('2024-01-26T19:30:00+08:00', 'stop',"
                                  " 1, '一等奖', 1, 0, 2, ?, '甲、乙', 'system')"),
                   {QString(64, u'a')});
        ExecOrFail(QStringLiteral("insert into tb_DrawLogWinner(LogID, Seq, NameID, Title, PrizeID)"
                                  " values(1, 1, 1, '甲', 1)"));
        }
        // Checked on a connection of its own: the program opens the file
        // afresh, as it would at its next start.
        CloseKeptConnection();
        const QStringList triggers = QueryColumn(QStringLiteral(
            "select name from sqlite_master where type = 'trigger' order by name"));
        // Checks the two winner triggers and the log update trigger by name. A mismatch prints
        // every trigger's name.
        for (const char* name : {"tr_DrawLogWinner_NoDelete", "tr_DrawLogWinner_NoUpdate", "tr_DrawLog_NoUpdate"})
            QVERIFY2(triggers.contains(QString::fromLatin1(name)), qPrintable(triggers.join(u' ')));
        // The NoDelete trigger added on reopen must stop the delete on a connection of its own.
        QVERIFY_THROWS_EXCEPTION(ESQLiteException, ExecOrThrow(QStringLiteral("delete from tb_DrawLogWinner")));
        const QString logTable = QueryColumn(QStringLiteral("select sql from sqlite_master where name = 'tb_DrawLog'")).value(0);
        for (const char* column : {"Version", "WinnerCount", "DrawOrder", "NoRepeat", "PrevSha256", "EntrySha256"})
            QVERIFY2(logTable.contains(QString::fromLatin1(column)), column);
        QVERIFY(QueryColumn(QStringLiteral("select sql from sqlite_master where name = 'tb_DrawCommitment'"))
                    .value(0)
                    .contains(QStringLiteral("Withdrawn")));

        // The old entry has no stored hashes; read, it has them worked out.
        const QList<TDrawLogEntry> old = ReadDrawLog();
        QCOMPARE(old.size(), 1);
        // The first entry's PrevSha256 is 64 zeros, which is also what DrawLogHead returns for an
        // empty log.
        QCOMPARE(old.at(0).PrevSha256, QString(64, u'0'));
        QCOMPARE(old.at(0).EntrySha256, HandEntrySha256(QString(64, u'0'), DrawLogFields(old.at(0))));
        // The clear writes the first entry made under the new layout. Its PrevSha256 must be the
        // hash worked out for the old entry, both when read and as stored in the column.
        QVERIFY(ClearAllWinners(kClearRestart));
        const QList<TDrawLogEntry> log = ReadDrawLog();
        QCOMPARE(log.size(), 2);
        QCOMPARE(log.at(1).PrevSha256, old.at(0).EntrySha256);
        QCOMPARE(Column(QStringLiteral("select PrevSha256 from tb_DrawLog where id = 2")),
                 QStringList{old.at(0).EntrySha256});
        QCOMPARE(DrawLogHead(), log.at(1).EntrySha256);
    }

    // Every entry carries the hash of the one before it and its own over its
    // canonical text; the export holds both, and the chain as the README
    // spells it out, made here by hand, agrees.
    void theChainLinksEveryEntry()
    {
        // Before any entry the head is 64 zeros. This is the value the first entry chains onto.
        QCOMPARE(DrawLogHead(), QString(64, u'0'));
        // The titles hold TAB, LF and the separator, so the hash depends on the escaping
        // HandEntrySha256 applies.
        const qint64 prize = AddPrize(QStringLiteral("一等奖\t（特别）"), 2, 2, 1);
        AddPerson(QStringLiteral("甲、乙"));
        AddPerson(QStringLiteral("多行\n名字"));
        RecordStop(prize, QStringLiteral("一等奖\t（特别）"), 1, 0, {QStringLiteral("甲、乙"), QStringLiteral("多行\n名字")},
                   {QStringLiteral("多行\n名字"), QStringLiteral("甲、乙")});
        MarkAbsent({Winner(QStringLiteral("甲、乙"), prize, QStringLiteral("一等奖\t（特别）"))});
        QVERIFY(ClearAllWinners(kClearNameList));

        // Hashes are checked on the parsed export rather than on ReadDrawLog, so CSV quoting and
        // parsing must give back the exact field text. That is the stop, the absent mark and the
        // clear, three rows under the header.
        const QList<QStringList> rows = ParseCsv(DrawLogCsvBytes(ReadDrawLog()));
        QCOMPARE(rows.size(), 4);
        QCOMPARE(rows.at(0), DrawLogCsvColumns());
        QString prev(64, u'0');
        for (int r = 1; r < rows.size(); ++r) {
            const QStringList& row = rows.at(r);
            QCOMPARE(row.size(), 22);
            // Each row's prev_sha256 must equal the previous row's entry_sha256, starting from 64
            // zeros. The loop carries prev forward.
            QCOMPARE(row.at(20), prev);
            QCOMPARE(row.at(21), HandEntrySha256(prev, row));
            prev = row.at(21);
        }
        // After the loop prev holds the last entry's hash, which must be the head the database
        // reports.
        QCOMPARE(DrawLogHead(), prev);
        QCOMPARE(Column(QStringLiteral("select EntrySha256 from tb_DrawLog order by id")).size(), 3);
    }

    void clearWritesItsEntry_data()
    {
        QTest::addColumn<QString>("command");
        // Each clear command is passed through as the entry's Detail. The row names are the
        // commands themselves.
        QTest::newRow("重新开始抽奖") << kClearRestart;
        QTest::newRow("清空中奖记录") << kClearNameList;
        QTest::newRow("只清空全部中奖记录") << kClearPrizeList;
        QTest::newRow("清空全部奖项和中奖记录") << kClearAll;
    }
    void clearWritesItsEntry()
    {
        QFETCH(QString, command);
        const qint64 prize = AddPrize(QStringLiteral("一等奖"), 2, 2, 1);
        AddPerson(QStringLiteral("甲"));
        AddPerson(QStringLiteral("乙"));
        RecordStop(prize, QStringLiteral("一等奖"), 1, 0, {QStringLiteral("甲"), QStringLiteral("乙")},
                   {QStringLiteral("甲"), QStringLiteral("乙")});
        // Marks one of the two winners absent, so the clear must also empty tb_Absent.
        MarkAbsent({Winner(QStringLiteral("乙"), prize, QStringLiteral("一等奖"))});
        QCOMPARE(LoadAbsentees().size(), 1);

        QVERIFY(ClearAllWinners(command));
        // Every kind of clear must take the prize from all winners, even the kinds whose names
        // speak only of prize lists.
        QCOMPARE(Column(QStringLiteral("select count(*) from tb_Name where PrizeID is not null")),
                 QStringList{QStringLiteral("0")});
        QVERIFY(LoadAbsentees().isEmpty()); // the absentee is a candidate again
        const QList<TDrawLogEntry> log = ReadDrawLog();
        // The log holds the stop, the absent mark and the clear.
        QCOMPARE(log.size(), 3);
        QCOMPARE(log.last().Event, QStringLiteral("clear"));
        QCOMPARE(log.last().Detail, command);
        QVERIFY(QDateTime::fromString(log.last().Time, Qt::ISODate).isValid());
        // The time says its offset from UTC.
        QVERIFY2(QRegularExpression(QStringLiteral("^\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d(Z|[+-]\\d\\d:\\d\\d)$"))
                     .match(log.last().Time)
                     .hasMatch(),
                 qPrintable(log.last().Time));
    }

    // A clear whose log entry cannot be written clears nothing: the log and
    // the winners always tell the same story.
    void clearWithoutItsEntryClearsNothing()
    {
        const qint64 prize = AddPrize(QStringLiteral("一等奖"), 1, 1, 1);
        AddPerson(QStringLiteral("甲"));
        RecordStop(prize, QStringLiteral("一等奖"), 1, 0, {QStringLiteral("甲")}, {QStringLiteral("甲")});
        // Kept alive until the end of the test, so the replaced table stays in place while
        // ClearAllWinners runs.
        TDbCommand replace; // one connection: a fresh open would restore the table
        ExecOrFail(QStringLiteral("drop trigger tr_DrawLog_NoDelete"));
        ExecOrFail(QStringLiteral("drop trigger tr_DrawLog_NoUpdate"));
        ExecOrFail(QStringLiteral("drop table tb_DrawLog"));
        // The new table names every column the log has after an upgrade, but check(0) makes any
        // insert fail. The error the test expects is then the CHECK failure and not a missing
        // column.
        ExecOrFail(QStringLiteral("create table tb_DrawLog(id integer primary key, Time text check(0), Event text,"
                                  " PrizeID, Prize, Round, Redraw, Candidates, CandidateSha256, Winners, RandomSource,"
                                  " Detail, Commitment, ParticipantsSha256, PrizesSha256, PublicValue, Seed, Version,"
                                  " WinnerCount, DrawOrder, NoRepeat, PrevSha256, EntrySha256)"));
        // The failure comes back as a result, not as an exception or a message. The TSqlResult
        // tests false and carries the SQLite error text.
        const TSqlResult cleared = ClearAllWinners(kClearNameList);
        QVERIFY(!cleared);
        QVERIFY2(cleared.Error().contains(QStringLiteral("CHECK constraint failed")), qPrintable(cleared.Error()));
        QCOMPARE(FSinks->Messages, QStringList());
        // 甲 still holds the prize, so the clear's update of tb_Name did not stay.
        QCOMPARE(Column(QStringLiteral("select Title from tb_Name where PrizeID = ?"), {prize}),
                 QStringList{QStringLiteral("甲")});
    }

    void markAbsent_data()
    {
        QTest::addColumn<QString>("prizeSort");
        QTest::addColumn<QStringList>("roundOrder");
        // The PrizeSort values are the ini's, given in two letter cases. The expected round order
        // follows them: 一等奖 (Sort 1) first for asc, 二等奖 first for DESC.
        QTest::newRow("asc") << QStringLiteral("asc") << QStringList{QStringLiteral("一等奖"), QStringLiteral("二等奖")};
        QTest::newRow("desc") << QStringLiteral("DESC") << QStringList{QStringLiteral("二等奖"), QStringLiteral("一等奖")};
    }
    void markAbsent()
    {
        QFETCH(QString, prizeSort);
        QFETCH(QStringList, roundOrder);
        QVERIFY(WriteIniString(kMainSection, QStringLiteral("PrizeSort"), prizeSort));
        const qint64 first = AddPrize(QStringLiteral("一等奖"), 2, 2, 1);
        const qint64 second = AddPrize(QStringLiteral("二等奖"), 2, 2, 2);
        for (const char* n : {"甲", "乙", "丙", "丁"})
            AddPerson(QString::fromUtf8(n));
        // The empty candidate lists are enough here, since only winners and prizes matter to
        // MarkAbsent.
        RecordStop(first, QStringLiteral("一等奖"), 1, 0, {}, {QStringLiteral("甲"), QStringLiteral("乙")});
        RecordStop(second, QStringLiteral("二等奖"), 1, 0, {}, {QStringLiteral("丙"), QStringLiteral("丁")});

        // The ticked rows come in mixed prize order. MarkAbsent returns one redraw request per
        // prize, ordered by PrizeSort, not by the order they were ticked.
        const QList<TRedrawRequest> rounds =
            MarkAbsent({Winner(QStringLiteral("丁"), second, QStringLiteral("二等奖")),
                        Winner(QStringLiteral("甲"), first, QStringLiteral("一等奖")),
                        Winner(QStringLiteral("丙"), second, QStringLiteral("二等奖"))});
        QCOMPARE(rounds.size(), 2);
        const QHash<qint64, QString> titles{{first, QStringLiteral("一等奖")}, {second, QStringLiteral("二等奖")}};
        QCOMPARE((QStringList{titles.value(rounds.at(0).PrizeId), titles.value(rounds.at(1).PrizeId)}), roundOrder);
        // Places counts the absentees per prize: 甲 for 一等奖 gives 1, and 丙 and 丁 for 二等奖 give 2.
        QCOMPARE(rounds.at(rounds.at(0).PrizeId == first ? 0 : 1).Places, 1);
        QCOMPARE(rounds.at(rounds.at(0).PrizeId == second ? 0 : 1).Places, 2);

        // Every absentee loses the prize. Only 乙, who was not ticked, keeps one.
        QCOMPARE(Column(QStringLiteral("select Title from tb_Name where PrizeID is not null")),
                 QStringList{QStringLiteral("乙")});
        const QList<TAbsentRow> absent = LoadAbsentees();
        QCOMPARE(absent.size(), 3);
        // 丁 was ticked first and is read back first, with its prize's title and a time set.
        QCOMPARE(absent.at(0).Title, QStringLiteral("丁"));
        QCOMPARE(absent.at(0).PrizeTitle, QStringLiteral("二等奖"));
        QVERIFY(!absent.at(0).Time.isEmpty());

        const QList<TDrawLogEntry> log = ReadDrawLog();
        // The log holds two stops and then one absent entry per marked winner, three in all. Each
        // carries Redraw 1, the number the coming redraw will have.
        QCOMPARE(log.size(), 5);
        for (int i = 2; i < 5; ++i) {
            QCOMPARE(log.at(i).Event, QStringLiteral("absent"));
            QCOMPARE(log.at(i).Redraw, QStringLiteral("1"));
        }
        // Each absent entry names exactly one winner as a JSON array, with WinnerCount 1 and the
        // prize id of that winner. The entries follow the ticked order: 丁 first, then 甲.
        QCOMPARE(log.at(2).Winners, QStringLiteral("[\"丁\"]"));
        QCOMPARE(log.at(2).WinnerCount, QStringLiteral("1"));
        QCOMPARE(log.at(2).PrizeId, QString::number(second));
        QCOMPARE(log.at(3).Winners, QStringLiteral("[\"甲\"]"));
        QCOMPARE(log.at(3).Prize, QStringLiteral("一等奖"));
    }

    // The list the operator ticked may be stale: a winner cleared or moved
    // meanwhile fails the whole mark, and nothing of it is kept.
    void staleMarkChangesNothing()
    {
        const qint64 prize = AddPrize(QStringLiteral("一等奖"), 2, 2, 1);
        AddPerson(QStringLiteral("甲"));
        AddPerson(QStringLiteral("乙"));
        RecordStop(prize, QStringLiteral("一等奖"), 1, 0, {}, {QStringLiteral("甲"), QStringLiteral("乙")});
        const QList<TWinnerRow> ticked{Winner(QStringLiteral("甲"), prize, QStringLiteral("一等奖")),
                                       Winner(QStringLiteral("乙"), prize, QStringLiteral("一等奖"))};
        // Takes 乙's prize away after the list was built, so one of the two ticked rows no longer
        // matches the database.
        ExecOrFail(QStringLiteral("update tb_Name set PrizeID = null where Title = '乙'"));
        try {
            MarkAbsent(ticked);
            QFAIL("a stale mark went through");
        } catch (const ERaffleError& e) {
            QCOMPARE(e.Message(), QStringLiteral("“乙”已不是“一等奖”的中奖者，未做任何改动。"));
        }
        // 甲's valid mark was not kept either. The whole list fails as one.
        QCOMPARE(Column(QStringLiteral("select Title from tb_Name where PrizeID is not null")),
                 QStringList{QStringLiteral("甲")});
        QVERIFY(LoadAbsentees().isEmpty());
        // Only the stop's entry is in the log, so no absent entry was written for either name.
        QCOMPARE(ReadDrawLog().size(), 1);
    }

    void redrawNumbersCountSinceTheLastClear()
    {
        const qint64 prize = AddPrize(QStringLiteral("一等奖"), 3, 3, 1);
        for (const char* n : {"甲", "乙", "丙", "丁", "戊"})
            AddPerson(QString::fromUtf8(n));
        // The first stop holds round 1 and redraw 0. Before any absentee the next redraw for the
        // prize is 1.
        RecordStop(prize, QStringLiteral("一等奖"), 1, 0, {}, {QStringLiteral("甲"), QStringLiteral("乙"), QStringLiteral("丙")});
        QCOMPARE(NextRedrawNumber(prize), 1);
        MarkAbsent({Winner(QStringLiteral("甲"), prize, QStringLiteral("一等奖"))});
        // Redraw stops are recorded with round 0 and their redraw number. This one makes the next
        // number 2.
        RecordStop(prize, QStringLiteral("一等奖"), 0, 1, {}, {QStringLiteral("丁")});
        QCOMPARE(NextRedrawNumber(prize), 2);
        MarkAbsent({Winner(QStringLiteral("丁"), prize, QStringLiteral("一等奖"))});
        // The absent entry written after the first redraw carries 2, the number of the redraw it
        // calls for.
        QCOMPARE(ReadDrawLog().last().Redraw, QStringLiteral("2"));
        QVERIFY(ClearAllWinners(kClearRestart));
        // The clear restarts the count, so only entries since the last clear are counted.
        QCOMPARE(NextRedrawNumber(prize), 1);
    }

    void winnersLatestStopFirst()
    {
        const qint64 first = AddPrize(QStringLiteral("一等奖"), 4, 2, 1);
        const qint64 second = AddPrize(QStringLiteral("二等奖"), 2, 2, 2);
        for (const char* n : {"甲", "乙", "丙", "丁", "戊", "己", "庚"})
            AddPerson(QString::fromUtf8(n));
        // 庚 won before the log existed (an older data folder).
        ExecOrFail(QStringLiteral("update tb_Name set PrizeID = ? where Title = '庚'"), {second});
        RecordStop(first, QStringLiteral("一等奖"), 1, 0, {}, {QStringLiteral("乙"), QStringLiteral("甲")});
        RecordStop(second, QStringLiteral("二等奖"), 1, 0, {}, {QStringLiteral("丙")});
        RecordStop(first, QStringLiteral("一等奖"), 2, 0, {}, {QStringLiteral("戊"), QStringLiteral("丁")});
        QStringList order;
        for (const TWinnerRow& w : LoadWinnersLatestFirst())
            order << w.PrizeTitle + u':' + w.Title;
        // Winners come grouped by prize, 一等奖 before 二等奖. Within a prize the latest stop comes
        // first, each stop's winners keep their recorded order (戊 before 丁), and 庚, who has no
        // stop, comes after the logged winners of its prize.
        QCOMPARE(order, (QStringList{QStringLiteral("一等奖:戊"), QStringLiteral("一等奖:丁"), QStringLiteral("一等奖:乙"),
                                     QStringLiteral("一等奖:甲"), QStringLiteral("二等奖:丙"), QStringLiteral("二等奖:庚")}));
    }

    // The winners' export takes each winner's round from the log: the latest
    // stop since the last clear that recorded the winner for the prize the
    // winner holds now; a redraw stop reads as its redraw. A winner that no
    // such stop shows (set by hand or by another program, or moved to
    // another prize) has no round.
    void winnersExportRounds_data()
    {
        QTest::addColumn<QString>("winner");
        QTest::addColumn<QString>("prize");
        QTest::addColumn<QString>("round");
        QTest::newRow("first stop") << "甲" << "一等奖" << "1";
        QTest::newRow("second stop") << "乙" << "一等奖" << "2";
        QTest::newRow("first stop of another prize") << "丙" << "二等奖" << "1";
        QTest::newRow("first redraw") << "庚" << "二等奖" << "第1次补抽";
        QTest::newRow("second redraw") << "辛" << "二等奖" << "第2次补抽";
        QTest::newRow("taken back by hand and drawn again: the later stop") << "丁" << "二等奖" << "3";
        QTest::newRow("won round 2 before the clear, set by hand after it") << "戊" << "一等奖" << "";
        QTest::newRow("set by hand, never drawn") << "壬" << "一等奖" << "";
        QTest::newRow("drawn for one prize, moved by hand to another") << "子" << "一等奖" << "";
    }
    void winnersExportRounds()
    {
        QFETCH(QString, winner);
        QFETCH(QString, prize);
        QFETCH(QString, round);
        // Kept for the whole test, so every helper below works on this one open of the file.
        TDbCommand session; // one keyed open for the whole story
        // 一等奖 gets the prize item "游戏机". Only rows for that prize expect it in the prize item
        // column.
        const qint64 first = AddPrize(QStringLiteral("一等奖"), 5, 1, 1);
        const qint64 second = AddPrize(QStringLiteral("二等奖"), 6, 2, 2);
        ExecOrFail(QStringLiteral("update tb_Prize set PrizeTitle = '游戏机' where id = ?"), {first});
        for (const char* n : {"甲", "乙", "丙", "丁", "戊", "己", "庚", "辛", "壬", "癸", "子", "丑"})
            AddPerson(QString::fromUtf8(n));
        // Sets or clears a winner directly, with no stop and no log entry. A null QVariant stores
        // NULL.
        auto byHand = [](const QString& title, const QVariant& prizeId) {
            ExecOrFail(QStringLiteral("update tb_Name set PrizeID = ? where Title = ?"), {prizeId, title});
        };
        const QString a = QStringLiteral("一等奖"), b = QStringLiteral("二等奖");
        // A rehearsal, cleared.
        RecordStop(first, a, 1, 0, {}, {QStringLiteral("甲")});
        RecordStop(first, a, 2, 0, {}, {QStringLiteral("戊")});
        RecordStop(second, b, 1, 0, {}, {QStringLiteral("丁"), QStringLiteral("己")});
        QVERIFY(ClearAllWinners(kClearRestart));
        // The draw.
        RecordStop(first, a, 1, 0, {}, {QStringLiteral("甲")});
        RecordStop(first, a, 2, 0, {}, {QStringLiteral("乙")});
        byHand(QStringLiteral("戊"), first);
        byHand(QStringLiteral("壬"), first);
        RecordStop(second, b, 1, 0, {}, {QStringLiteral("丙"), QStringLiteral("丁")});
        RecordStop(second, b, 2, 0, {}, {QStringLiteral("己"), QStringLiteral("癸")});
        // 癸 and then 己 are marked absent. This makes the next two redraw stops redraw 1 (庚) and
        // redraw 2 (辛).
        MarkAbsent({Winner(QStringLiteral("癸"), second, b)});
        RecordStop(second, b, 0, 1, {}, {QStringLiteral("庚")});
        MarkAbsent({Winner(QStringLiteral("己"), second, b)});
        RecordStop(second, b, 0, 2, {}, {QStringLiteral("辛")});
        // 丁 loses the prize directly and then wins again at round 3. The export must take this
        // later stop, not round 1.
        byHand(QStringLiteral("丁"), QVariant());
        RecordStop(second, b, 3, 0, {}, {QStringLiteral("丁"), QStringLiteral("子")});
        // 子 was recorded by the round 3 stop for 二等奖 but now holds 一等奖. No stop shows 子 with that
        // prize, so 子 gets no round.
        byHand(QStringLiteral("子"), first);

        QStringList ids;
        // The name table is read with its ids, and WithWinnerDetails adds the prize, prize item
        // and round columns to each row.
        const TTextTable table = WithWinnerDetails(LoadNameTable(true, &ids), ids);
        QCOMPARE(table.Captions, (QStringList{QStringLiteral("序号"), QStringLiteral("抽奖显示内容(不能重复)"),
                                              QStringLiteral("中奖奖项"), QStringLiteral("奖品"), QStringLiteral("轮次")}));
        QStringList winners;
        QStringList row;
        for (const QStringList& r : table.Rows) {
            winners << r.value(1);
            // Column 1 holds the title. The row for this data row's winner is kept for the check
            // at the end.
            if (r.value(1) == winner)
                row = r;
        }
        // The absentees are no winners; everyone else who holds a prize is.
        QStringList expected{"甲", "乙", "丙", "丁", "戊", "庚", "辛", "壬", "子"};
        expected.sort();
        winners.sort();
        QCOMPARE(winners, expected);
        // Drops the row number and compares title, prize, prize item and round. The prize item is
        // set only for 一等奖.
        QCOMPARE(row.mid(1), (QStringList{winner, prize, prize == a ? QStringLiteral("游戏机") : QString(), round}));
    }

    // A file without the log (one that cannot be written, from a version
    // before it): the winners still have their prize item, and no round.
    void winnersExportWithoutTheLog()
    {
        const qint64 prize = AddPrize(QStringLiteral("一等奖"), 1, 1, 1);
        ExecOrFail(QStringLiteral("update tb_Prize set PrizeTitle = '游戏机'"));
        AddPerson(QStringLiteral("甲"));
        AddPerson(QStringLiteral("乙"));
        RecordStop(prize, QStringLiteral("一等奖"), 1, 0, {}, {QStringLiteral("甲")});
        {
            TDbCommand command; // a new open would add the first one again
            // The winner table is dropped before the log table.
            ExecOrFail(QStringLiteral("drop table tb_DrawLogWinner"));
            ExecOrFail(QStringLiteral("drop table tb_DrawLog"));
        }
        TTextTable table;
        QStringList logTables;
        {
            // Nothing can be written: the open cannot add the log again.
            TNoRoomToWrite full(TNoRoomToWrite::FullDisk, QString());
            TDbCommand command;
            logTables = Column(QStringLiteral("select name from sqlite_master where name like 'tb_DrawLog%'"));
            QStringList ids;
            table = WithWinnerDetails(LoadNameTable(true, &ids), ids);
        }
        QVERIFY2(logTables.isEmpty(), qPrintable(logTables.join(u' ')));
        // Only 甲 holds a prize. The row keeps the prize item but has an empty round, as no log
        // exists to take one from.
        QCOMPARE(table.Rows, (QList<QStringList>{{"1", "甲", "一等奖", "游戏机", ""}}));
    }

    void csvExport()
    {
        // A title holding a comma and quotes makes the field need CSV quoting. The multi-line name
        // needs the same.
        const qint64 prize = AddPrize(QStringLiteral("一等奖, \"特别\""), 2, 2, 1);
        AddPerson(QStringLiteral("甲"));
        AddPerson(QStringLiteral("多行\n名字"));
        RecordStop(prize, QStringLiteral("一等奖, \"特别\""), 1, 0, {QStringLiteral("甲"), QStringLiteral("多行\n名字")},
                   {QStringLiteral("多行\n名字"), QStringLiteral("甲")});
        const QByteArray bytes = DrawLogCsvBytes(ReadDrawLog());
        // The exact header the export writes, after the byte-order mark: 22 columns, the last two
        // the chain hashes, ended by CR LF.
        QVERIFY(bytes.startsWith("\xEF\xBB\xBF" "time,event,prize,round,candidates,candidate_sha256,winners,prize_id,"
                                 "redraw,commitment,participants_sha256,prizes_sha256,public_value,seed,version,"
                                 "winner_count,order,no_repeat,random_source,detail,prev_sha256,entry_sha256\r\n"));
        const QList<QStringList> rows = ParseCsv(bytes);
        QCOMPARE(rows.size(), 2);
        QCOMPARE(rows.at(0), DrawLogCsvColumns());
        const QStringList& stop = rows.at(1);
        QCOMPARE(stop.size(), 22);
        QCOMPARE(stop.at(1), QStringLiteral("stop"));
        QCOMPARE(stop.at(2), QStringLiteral("一等奖, \"特别\""));
        QCOMPARE(stop.at(3), QStringLiteral("1"));
        QCOMPARE(stop.at(4), QStringLiteral("2"));
        // Column 5 must equal CandidateHash of the stop's candidates, so the export computes it
        // the same way CandidateHash does.
        QCOMPARE(stop.at(5), CandidateHash({QStringLiteral("甲"), QStringLiteral("多行\n名字")}));
        // The winners as a JSON array: no title can break it.
        QCOMPARE(stop.at(6), QStringLiteral("[\"多行\\n名字\",\"甲\"]"));
        QCOMPARE(stop.at(7), QString::number(prize));
        QCOMPARE(stop.at(8), QStringLiteral("0"));
        // Columns 9 to 14, commitment through version, are empty for a plain stop.
        for (int c = 9; c < 15; ++c)
            QCOMPARE(stop.at(c), QString());
        // winner_count is 2, order and no_repeat are empty, and random_source is "system".
        QCOMPARE(stop.at(15), QStringLiteral("2"));
        QCOMPARE(stop.at(16), QString());
        QCOMPARE(stop.at(17), QString());
        QCOMPARE(stop.at(18), QStringLiteral("system"));
        // Checked on the raw bytes, since ParseCsv above already undid the quoting.
        QVERIFY(bytes.contains("\"\xE4\xB8\x80\xE7\xAD\x89\xE5\xA5\x96, \"\"")); // quoted, inner quotes doubled
    }

    // The log is read a row at a time, 64 KiB of the file at a time: what
    // falls on the border of two reads reads as a whole.
    void csvReadARowAtATime_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QList<QStringList>>("rows");
        // 100000 characters of three UTF-8 bytes each is 300000 bytes, several 64 KiB reads. The
        // field also holds quotes, CR LF and a comma, all of which must stay inside it.
        const QString longField = QString(100000, u'长') + QStringLiteral("\"q\"\r\n,end");
        QString quoted = longField;
        quoted.replace(u'"', QStringLiteral("\"\""));
        QTest::newRow("a field longer than a read")
            << ("\xEF\xBB\xBF" "a,\"" + quoted.toUtf8() + "\",b\r\nc,d\r\n")
            << QList<QStringList>{{QStringLiteral("a"), longField, QStringLiteral("b")},
                                  {QStringLiteral("c"), QStringLiteral("d")}};
        // CR the last byte of the first read, its LF the first of the next.
        QByteArray crlf = QByteArray(65535, 'x');
        // 65535 bytes of x put the CR at byte 65536, the last of a 65536-byte read. The LF is the
        // first byte of the next read, and the pair must still end just one row.
        crlf += "\r\ny,z\r\n";
        QTest::newRow("CR LF across two reads")
            << crlf << QList<QStringList>{{QString(65535, u'x')}, {QStringLiteral("y"), QStringLiteral("z")}};
        // A three-byte character split over two reads.
        QByteArray split = QByteArray(65534, 'x');
        // 65534 bytes of x leave two bytes of the three-byte character in the first read and the
        // third in the next. It must decode as one character.
        split += "\xE4\xB8\x80,2\n";
        QTest::newRow("a character across two reads")
            << split << QList<QStringList>{{QString(65534, u'x') + QStringLiteral("一"), QStringLiteral("2")}};
        // The formula guard comes off, and only the guard.
        QTest::newRow("formula guard")
            << QByteArray("'=1+1,''@a,'abc,'-5\r\n\"'\r\",O'Neil\r\n")
            << QList<QStringList>{{QStringLiteral("=1+1"), QStringLiteral("'@a"), QStringLiteral("'abc"), QStringLiteral("-5")},
                                  {QStringLiteral("\r"), QStringLiteral("O'Neil")}};
        QTest::newRow("blank lines and no final line break")
            << QByteArray("a\n\n\r\nb,\"\"") << QList<QStringList>{{QStringLiteral("a")}, {QStringLiteral("b"), QString()}};
    }
    void csvReadARowAtATime()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QList<QStringList>, rows);
        QBuffer buffer(&bytes);
        QVERIFY(buffer.open(QIODevice::ReadOnly));
        // The reader is fed the buffer, not the whole bytes. The rows it returns one by one must
        // match ParseCsv over the same bytes.
        TCsvReader reader(buffer);
        QList<QStringList> read;
        QStringList row;
        while (reader.Next(row))
            read << row;
        QCOMPARE(read, rows);
        QCOMPARE(ParseCsv(bytes), rows);
    }

    // The file must be the database's whole log, and each stop's winner
    // count what the database keeps for it.
    void checkAgainstTheDatabasesLog_data()
    {
        QTest::addColumn<QString>("change");
        // The mismatch texts that speak of the two heads hold %1 and %2. They are filled in below,
        // after any change to rows.
        QTest::addColumn<QStringList>("mismatches"); // %1 the file's head, %2 the database's
        QTest::newRow("the whole log") << QString() << QStringList();
        QTest::newRow("the last entry cut from the file")
            << QStringLiteral("cut")
            << QStringList{QStringLiteral("\"丙\" is stored as a winner of 一等奖, but no stop in the log recorded it."),
                           QStringLiteral("The file's log ends at %1 after 2 entries, the database's at %2 after 3 entries.")};
        QTest::newRow("the database gone on past the file")
            << QStringLiteral("more")
            << QStringList{QStringLiteral("The file's log ends at %1 after 3 entries, the database's at %2 after 4 entries.")};
        QTest::newRow("a file without the chain, as versions before it exported")
            << QStringLiteral("unchained")
            << QStringList{QStringLiteral("The file has no hash chain, but the database's log has one: export the log "
                                          "again and check that file.")};
        QTest::newRow("a stop's winner taken out of the database behind the triggers")
            << QStringLiteral("winner")
            << QStringList{QStringLiteral("Entry 1 (stop, 一等奖): the log counts 2 winners, the database keeps 1.")};
    }
    void checkAgainstTheDatabasesLog()
    {
        QFETCH(QString, change);
        QFETCH(QStringList, mismatches);
        const qint64 prize = AddPrize(QStringLiteral("一等奖"), 2, 2, 1);
        for (const char* n : {"甲", "乙", "丙"})
            AddPerson(QString::fromUtf8(n));
        // Builds a stop with 甲 and 乙 from three candidates, an absent mark for 乙, and a redraw
        // stop for 丙. The database log then has three entries.
        RecordStop(prize, QStringLiteral("一等奖"), 1, 0, {QStringLiteral("甲"), QStringLiteral("乙"), QStringLiteral("丙")},
                   {QStringLiteral("甲"), QStringLiteral("乙")});
        MarkAbsent({Winner(QStringLiteral("乙"), prize, QStringLiteral("一等奖"))});
        RecordStop(prize, QStringLiteral("一等奖"), 0, 1, {QStringLiteral("丙")}, {QStringLiteral("丙")});
        QList<QStringList> rows = ParseCsv(DrawLogCsvBytes(ReadDrawLog()));
        const QString head = DrawLogHead();
        if (change == u"cut")
            rows.removeLast();
        if (change == u"more") {
            // An entry written after the export (a commitment's, say).
            TDrawLogEntry later;
            later.Event = QStringLiteral("commit");
            later.Commitment = QString(64, u'c');
            // Appended after the export, so the database's head moves on. The final check expects
            // the head to change only in this case.
            AppendLogEntry(later);
        }
        if (change == u"unchained") {
            // The columns and the winners as the versions before wrote them.
            for (qsizetype r = 1; r < rows.size(); ++r) {
                // The header row is skipped. Each entry's JSON winners are turned back into one
                // text joined by kWinnerSeparator, the form tb_DrawLog held in the older layout.
                const std::optional<QStringList> winners = WinnersFromJson(rows[r][6]);
                if (winners)
                    rows[r][6] = winners->join(kWinnerSeparator);
            }
            // Keeps the first fourteen columns, dropping version through entry_sha256, the chain
            // among them.
            for (QStringList& r : rows)
                r = r.mid(0, 14);
        }
        if (change == u"winner") {
            TDbCommand behind; // a fresh open would put the trigger back
            ExecOrFail(QStringLiteral("drop trigger tr_DrawLogWinner_NoDelete"));
            // Deletes 乙, the second winner of entry 1. The log then counts 2 winners for that stop
            // while the database keeps 1.
            ExecOrFail(QStringLiteral("delete from tb_DrawLogWinner where LogID = 1 and Seq = 2"));
        }
        const TLogCheck check = CheckDrawLog(CsvFileBytes(rows));
        QStringList expected;
        for (const QString& m : std::as_const(mismatches))
            expected << (m.contains(u'%') ? m.arg(rows.constLast().value(21), DrawLogHead()) : m);
        QCOMPARE(check.Mismatches, expected);
        QCOMPARE(head == DrawLogHead(), change != u"more");
    }

    void csvWithAnOpenQuoteIsRefused()
    {
        // A quote opened and never closed refuses the whole file rather than giving back a partial
        // row.
        QVERIFY_THROWS_EXCEPTION(EConvertError, ParseCsv(QByteArrayLiteral("a,\"b\r\n")));
    }

    void splitWinners_data()
    {
        QTest::addColumn<QString>("joined");
        QTest::addColumn<QStringList>("known");
        QTest::addColumn<QStringList>("titles");
        QTest::newRow("plain") << QStringLiteral("甲、乙") << QStringList{QStringLiteral("甲"), QStringLiteral("乙")}
                               << QStringList{QStringLiteral("甲"), QStringLiteral("乙")};
        // The separator also occurs inside a known title. The split that yields only known titles
        // wins: "销售部、张三" plus "乙".
        QTest::newRow("a title holding the separator")
            << QStringLiteral("销售部、张三、乙") << QStringList{QStringLiteral("销售部、张三"), QStringLiteral("乙")}
            << QStringList{QStringLiteral("销售部、张三"), QStringLiteral("乙")};
        // "甲、乙" can be read as one known title or as two. The split with more titles is chosen.
        QTest::newRow("both splits fit: the most titles")
            << QStringLiteral("甲、乙") << QStringList{QStringLiteral("甲、乙"), QStringLiteral("甲"), QStringLiteral("乙")}
            << QStringList{QStringLiteral("甲"), QStringLiteral("乙")};
        // When the pieces are not all known titles, the text is split at every separator.
        QTest::newRow("unknown names: the plain split")
            << QStringLiteral("甲、某人") << QStringList{QStringLiteral("甲")}
            << QStringList{QStringLiteral("甲"), QStringLiteral("某人")};
        QTest::newRow("empty") << QString() << QStringList() << QStringList();
    }
    void splitWinners()
    {
        QFETCH(QString, joined);
        QFETCH(QStringList, known);
        QFETCH(QStringList, titles);
        // The known titles are passed as a set, so their order plays no part in the result.
        QCOMPARE(SplitWinners(joined, QSet<QString>(known.begin(), known.end())), titles);
    }

    // The check of an exported log: what the log adds up to against what the
    // database holds, and entries that are not well formed.
    void checkDrawLog_data()
    {
        // A "sql:" change runs after the CSV was made, so the file keeps the earlier state. A
        // "csv:" change edits the parsed rows and the file is rebuilt from them.
        QTest::addColumn<QString>("change"); // SQL run after the export, or a CSV edit
        QTest::addColumn<QStringList>("mismatches");
        QTest::newRow("everything matches") << QString() << QStringList();
        QTest::newRow("a winner added by hand")
            << QStringLiteral("sql:update tb_Name set PrizeID = (select min(id) from tb_Prize) where Title = '庚'")
            << QStringList{QStringLiteral("\"庚\" is stored as a winner of 一等奖, but no stop in the log recorded it.")};
        QTest::newRow("a winner removed by hand")
            << QStringLiteral("sql:update tb_Name set PrizeID = null where Title = '丙'")
            << QStringList{QStringLiteral("\"丙\" won 二等奖 in the log, but the database has no such winner.")};
        QTest::newRow("a winner moved to another prize")
            << QStringLiteral("sql:update tb_Name set PrizeID = (select min(id) from tb_Prize) where Title = '丙'")
            << QStringList{QStringLiteral("\"丙\" won 二等奖 in the log, but the database has 一等奖.")};
        QTest::newRow("a candidate hash cut short")
            << QStringLiteral("csv:hash")
            << QStringList{QStringLiteral("Entry 1 (stop, 一等奖): the candidate hash \"0123\" is not a SHA-256 in "
                                          "lower-case hex.")};
        QTest::newRow("more winners than candidates")
            << QStringLiteral("csv:count")
            << QStringList{QStringLiteral("Entry 3 (stop, 一等奖): 2 winners from 1 candidates.")};
        // An entry the check cannot read adds nothing up: its winners are
        // then stored without a stop.
        QTest::newRow("an unknown event")
            << QStringLiteral("csv:event")
            << QStringList{QStringLiteral("Entry 4: unknown event \"stopp\"."),
                           QStringLiteral("\"丁\" is stored as a winner of 二等奖, but no stop in the log recorded it."),
                           QStringLiteral("\"丙\" is stored as a winner of 二等奖, but no stop in the log recorded it.")};
    }
    void checkDrawLog()
    {
        QFETCH(QString, change);
        QFETCH(QStringList, mismatches);
        const qint64 first = AddPrize(QStringLiteral("一等奖"), 2, 2, 1);
        const qint64 second = AddPrize(QStringLiteral("二等奖"), 2, 2, 2);
        for (const char* n : {"甲", "乙", "丙", "丁", "戊", "己", "庚"})
            AddPerson(QString::fromUtf8(n));
        // An earlier draw, cleared: it no longer counts.
        RecordStop(first, QStringLiteral("一等奖"), 1, 0, {QStringLiteral("己"), QStringLiteral("庚")},
                   {QStringLiteral("己")});
        QVERIFY(ClearAllWinners(kClearRestart));
        const QStringList all{QStringLiteral("甲"), QStringLiteral("乙"), QStringLiteral("丙"), QStringLiteral("丁"),
                              QStringLiteral("戊")};
        // 甲 and 乙 win 一等奖 from all five, and 丙 and 丁 win 二等奖 from the last three. 乙 is then marked
        // absent and 戊 is redrawn for 一等奖 from one candidate.
        RecordStop(first, QStringLiteral("一等奖"), 1, 0, all, {QStringLiteral("甲"), QStringLiteral("乙")});
        RecordStop(second, QStringLiteral("二等奖"), 1, 0, all.mid(2), {QStringLiteral("丙"), QStringLiteral("丁")});
        MarkAbsent({Winner(QStringLiteral("乙"), first, QStringLiteral("一等奖"))});
        RecordStop(first, QStringLiteral("一等奖"), 0, 1, {QStringLiteral("戊")}, {QStringLiteral("戊")});

        QByteArray csv = DrawLogCsvBytes(ReadDrawLog());
        if (change.startsWith(QStringLiteral("sql:")))
            ExecOrFail(change.mid(4));
        QList<QStringList> rows = ParseCsv(csv);
        // The header plus six entries: the cleared stop, the clear, two stops, the absent mark and
        // the redraw.
        QCOMPARE(rows.size(), 7);
        if (change == u"csv:hash")
            rows[1][5] = QStringLiteral("0123");
        if (change == u"csv:count")
            rows[3][4] = QStringLiteral("1");
        if (change == u"csv:event")
            rows[4][1] = QStringLiteral("stopp");
        if (change.startsWith(QStringLiteral("csv:")))
            csv = CsvFileBytes(rows);

        const TLogCheck check = CheckDrawLog(csv);
        QCOMPARE(check.Mismatches, mismatches);
        // All six entries are read in every case, even when an event is unknown.
        QCOMPARE(check.Entries, 6);
        if (mismatches.isEmpty()) {
            // Since the clear, three stops (two draws and the redraw) left four winners: 甲, 丙, 丁
            // and 戊. 乙 is not counted, being absent.
            QCOMPARE(check.StopsSinceClear, 3);
            QCOMPARE(check.Winners, 4);
        }
    }

    void checkNeedsTheColumns()
    {
        // time, event and prize are present, yet only four more columns are reported missing. The
        // check requires no other column to be present.
        const TLogCheck check = CheckDrawLog(Csv({QStringLiteral("time,event,prize"), QStringLiteral("x,clear,")}));
        QCOMPARE(check.Mismatches,
                 (QStringList{QStringLiteral("The log has no column \"round\"."),
                              QStringLiteral("The log has no column \"candidates\"."),
                              QStringLiteral("The log has no column \"candidate_sha256\"."),
                              QStringLiteral("The log has no column \"winners\".")}));
    }

    void absentEntryMustNameAWinner()
    {
        AddPrize(QStringLiteral("一等奖"), 1, 1, 1);
        // The file has no chain columns. The database holds no log entry, and the only mismatch
        // reported is the absent entry naming 甲, whom no stop made a winner.
        const TLogCheck check = CheckDrawLog(
            Csv({kHeader, QStringLiteral("2024-01-01T10:00:00+08:00,absent,一等奖,,,,甲,1,1,,,,,")}));
        QCOMPARE(check.Mismatches,
                 QStringList{QStringLiteral("Entry 1 (absent, 一等奖): \"甲\" is not a winner of this prize in the log.")});
    }
};

// Runs the tests with a QCoreApplication and no GUI.
QTEST_GUILESS_MAIN(TestDrawLog)
#include "tst_draw_log.moc"
