// One file format whatever engine version a build links: a Data folder made
// on one machine opens on another. The fixture keyed-database/Data.dll was
// made by this program (SQLCipher 3.4.1) with the default key; it holds two
// prize tiers and three participants, one of whom won the first tier. This
// test runs with the program's default key, a passphrase, not with the raw
// key the other tests are given: the key derivation is part of the format.

#include "TestSupport.h"
#include "uDbHelper.h"
#include "uErrors.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#define SQLITE_HAS_CODEC 1
#include <sqlite3.h>

namespace {

// The 3.x file format, setting by setting: 1024-byte pages, 64,000 rounds of
// PBKDF2 with HMAC-SHA1, pages checked with HMAC-SHA1. An engine that does
// not know a setting (3.x has no algorithm settings) ignores it.
const char* const kFormat3[] = {
    "PRAGMA cipher_page_size = 1024",
    "PRAGMA kdf_iter = 64000",
    "PRAGMA cipher_use_hmac = ON",
    "PRAGMA cipher_hmac_algorithm = HMAC_SHA1",
    "PRAGMA cipher_kdf_algorithm = PBKDF2_HMAC_SHA1",
};
// The 4.x default format: 4096-byte pages, 256,000 rounds, SHA-512.
const char* const kFormat4[] = {
    "PRAGMA cipher_page_size = 4096",
    "PRAGMA kdf_iter = 256000",
    "PRAGMA cipher_use_hmac = ON",
    "PRAGMA cipher_hmac_algorithm = HMAC_SHA512",
    "PRAGMA cipher_kdf_algorithm = PBKDF2_HMAC_SHA512",
};

// Opens Path with the key and the given settings, outside the program's own
// layer, and returns the number of schema entries, or what went wrong.
template <size_t N>
QString ReadWithFormat(const QString& path, const char* const (&format)[N])
{
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(path.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        sqlite3_close(db);
        return QStringLiteral("cannot open");
    }
    const QByteArray key = DatabaseKey();
    sqlite3_key(db, key.constData(), int(key.size()));
    for (const char* pragma : format)
        sqlite3_exec(db, pragma, nullptr, nullptr, nullptr);
    sqlite3_stmt* stmt = nullptr;
    QString result;
    int rc = sqlite3_prepare_v2(db, "SELECT count(*) FROM sqlite_master", -1, &stmt, nullptr);
    if (rc == SQLITE_OK)
        rc = sqlite3_step(stmt);
    if (rc == SQLITE_ROW)
        result = QString::number(sqlite3_column_int(stmt, 0));
    else if (rc == SQLITE_NOTADB) // the wording differs between versions
        result = QStringLiteral("not a database");
    else
        result = QString::fromUtf8(sqlite3_errmsg(db));
    sqlite3_finalize(stmt);
    sqlite3_close(db);
    return result;
}

QString CopyFixture(const QTemporaryDir& dir)
{
    const QString copy = dir.filePath(QStringLiteral("Data.dll"));
    QFile::copy(QStringLiteral(RAFFLE_FIXTURES "/keyed-database/Data.dll"), copy);
    QFile::setPermissions(copy, QFile::ReadOwner | QFile::WriteOwner);
    return copy;
}

} // namespace

class TestFileFormat : public QObject {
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
        delete FFolder;
        delete FSinks;
    }

    // The committed file opens through the program's own layer, with its
    // contents whole.
    void theFixtureOpens()
    {
        QTemporaryDir dir;
        const QString copy = CopyFixture(dir);
        TSQLiteDatabase db(copy, DatabaseKey());
        TSQLiteTable prizes =
            db.GetTable(QStringLiteral("select Title || '|' || AllNum || '|' || PerNum || '|' || HadNum "
                                       "from vb_Prize_HadNum order by Sort"));
        QStringList rows;
        for (; !prizes.Eof(); prizes.Next())
            rows << prizes.Cell(prizes.CurrentRow(), 0);
        QCOMPARE(rows, (QStringList{QStringLiteral("一等奖|1|1|1"), QStringLiteral("二等奖|2|1|0")}));
        TSQLiteTable names = db.GetTable(
            QStringLiteral("select n.Title || '|' || coalesce(p.Title, '') from tb_Name n "
                           "left join tb_Prize p on p.id = n.PrizeID order by n.id"));
        rows.clear();
        for (; !names.Eof(); names.Next())
            rows << names.Cell(names.CurrentRow(), 0);
        QCOMPARE(rows, (QStringList{QStringLiteral("张三|一等奖"), QStringLiteral("O'Neil|"),
                                    QStringLiteral("李四|")}));
    }

    // Both the committed file and a file this build makes are in the 3.x
    // format: they open when every 3.x setting is stated, and do not open
    // with the 4.x settings. A build whose engine kept its own newer default
    // would make files that fail the first check.
    void filesAreInTheOneFormat_data()
    {
        QTest::addColumn<bool>("fixture");
        QTest::newRow("committed file") << true;
        QTest::newRow("file made by this build") << false;
    }
    void filesAreInTheOneFormat()
    {
        QFETCH(bool, fixture);
        QTemporaryDir dir;
        const QString path = fixture ? CopyFixture(dir) : GetExePath(kDbFile);
        QVERIFY(QFileInfo::exists(path));
        const QString schema = ReadWithFormat(path, kFormat3);
        QVERIFY2(schema.toInt() >= 3, qPrintable(schema)); // two tables and the view, at least
        QCOMPARE(ReadWithFormat(path, kFormat4), QStringLiteral("not a database"));
        // Pages of the 3.x size.
        QCOMPARE(QFileInfo(path).size() % 1024, 0);
    }

    // The settings the program's own connection works with, as the engine
    // reports them: the same for the committed file and a new one.
    void theProgramsConnectionUsesTheOneFormat_data()
    {
        QTest::addColumn<QString>("pragma");
        QTest::addColumn<QString>("value");
        QTest::newRow("page size") << "cipher_page_size" << "1024";
        QTest::newRow("key derivation rounds") << "kdf_iter" << "64000";
        QTest::newRow("page check") << "cipher_use_hmac" << "1";
    }
    void theProgramsConnectionUsesTheOneFormat()
    {
        QFETCH(QString, pragma);
        QFETCH(QString, value);
        QTemporaryDir dir;
        for (const QString& path : {CopyFixture(dir), GetExePath(kDbFile)}) {
            TSQLiteDatabase db(path, DatabaseKey());
            TSQLiteTable t = db.GetTable(QStringLiteral("PRAGMA ") + pragma);
            QVERIFY2(!t.Eof(), qPrintable(pragma));
            QCOMPARE(t.Cell(0, 0), value);
        }
    }

    // Which engines are told to keep to the 3.x format.
    void whichEnginesArePinned_data()
    {
        QTest::addColumn<QString>("version");
        QTest::addColumn<bool>("pinned");
        QTest::newRow("3.4.1") << "3.4.1" << false;
        QTest::newRow("3.4.2") << "3.4.2" << false;
        QTest::newRow("4.0.0") << "4.0.0" << true;
        QTest::newRow("4.5.5 community") << "4.5.5 community" << true;
        QTest::newRow("4.6.1 community") << "4.6.1 community" << true;
        QTest::newRow("10.0.0") << "10.0.0" << true;
        QTest::newRow("nothing reported") << "" << false;
        QTest::newRow("not a version") << "community" << false;
    }
    void whichEnginesArePinned()
    {
        QFETCH(QString, version);
        QFETCH(bool, pinned);
        QCOMPARE(CipherNeedsCompatibility(version), pinned);
    }
};

QTEST_GUILESS_MAIN(TestFileFormat)
#include "tst_file_format.moc"
