// The settings file: its reading rules, colour texts, encodings and writes.

#include "TestSupport.h"
#include "uColorText.h"
#include "uDbHelper.h"
#include "uErrors.h"
#include "uGbk.h"
#include "uIniFile.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

#include <cstring>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

// Caps the address space while it lives, so that a read without end fails
// at once instead of taking the machine's memory.
class TMemoryCap {
public:
    // The soft address-space limit becomes the process size now, taken from the first field of
    // /proc/self/statm in pages times the page size, plus extraBytes; for 100000 pages of 4096
    // bytes and 512 MiB extra that is about 921 MB. If statm cannot be read, pages stays 0 and the
    // cap is extraBytes alone.
    explicit TMemoryCap(rlim_t extraBytes)
    {
        getrlimit(RLIMIT_AS, &FOld);
        long pages = 0;
        if (FILE* f = std::fopen("/proc/self/statm", "r")) {
            if (std::fscanf(f, "%ld", &pages) != 1)
                pages = 0;
            std::fclose(f);
        }
        rlimit capped = FOld;
        capped.rlim_cur = rlim_t(pages) * rlim_t(sysconf(_SC_PAGESIZE)) + extraBytes;
        // Only the soft limit changes; the hard limit is copied from the saved values.
        setrlimit(RLIMIT_AS, &capped);
    }
    // Restoring the saved limits ends the cap with the object's scope.
    ~TMemoryCap() { setrlimit(RLIMIT_AS, &FOld); }

private:
    // The soft and hard limits as they were before the cap.
    rlimit FOld{};
};

} // namespace

class TestSettingsFile : public QObject {
    Q_OBJECT

    TTempProgramFolder* FFolder = nullptr;

    // The path follows the data folder in use, so it moves with SetDataFolder.
    QString ConfigPath() const { return GetExePath(kConfigFile); }

    // The file is truncated and the bytes written raw, so each call replaces the whole file with
    // exactly the encoding and line ends a test chooses; a failed open returns only from this
    // helper.
    void WriteConfig(const QByteArray& bytes)
    {
        QFile f(ConfigPath());
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(bytes);
    }

    QByteArray ReadConfig()
    {
        QFile f(ConfigPath());
        // An empty array stands for a file that cannot be opened.
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

private Q_SLOTS:
    void init()
    {
        FFolder = new TTempProgramFolder;
        QVERIFY(FFolder->IsValid());
    }
    void cleanup()
    {
        delete FFolder;
        FFolder = nullptr;
    }

    // Every data path follows the data folder in use; other paths stay
    // beside the program.
    void dataFolderPaths()
    {
        // SetDataFolder adds the trailing slash and moves the settings file and the prize picture
        // folder; a path outside the data folder, such as Database, stays beside the program and
        // has its backslash turned into a slash. An empty folder name goes back to the default.
        const QString program = FFolder->Path();
        QCOMPARE(GetExePath(kConfigFile), program + QStringLiteral("Data/Config.ini"));
        QCOMPARE(DataFolder(), program + QStringLiteral("Data/"));
        QTemporaryDir other;
        QVERIFY(other.isValid());
        SetDataFolder(other.path());
        QCOMPARE(DataFolder(), other.path() + QStringLiteral("/"));
        QCOMPARE(GetExePath(kConfigFile), other.path() + QStringLiteral("/Config.ini"));
        QCOMPARE(GetExePath(kPrizePicFolder), other.path() + QStringLiteral("/奖品图片/"));
        QCOMPARE(GetExePath(QStringLiteral("Database\\x")), program + QStringLiteral("Database/x"));
        QVERIFY(WriteIniString(kMainSection, QStringLiteral("K"), QStringLiteral("v")));
        QVERIFY(QFile::exists(other.filePath(QStringLiteral("Config.ini"))));
        QVERIFY(!QFile::exists(program + QStringLiteral("Data/Config.ini")));
        SetDataFolder(QString());
        QCOMPARE(GetExePath(kConfigFile), program + QStringLiteral("Data/Config.ini"));
    }

    // Integers are read as decimal or as hex after 0x, 0X or $, and anything else gives the
    // default; booleans come from the integer, so zero is false, any other number is true, and
    // text that is no integer gives the default.
    void readingRules_data()
    {
        QTest::addColumn<QByteArray>("stored"); // the value line after "Key=", or "<missing>"
        QTest::addColumn<QString>("asText");
        QTest::addColumn<int>("asInteger"); // default 35
        QTest::addColumn<bool>("asBoolTrueDefault");
        QTest::addColumn<bool>("asBoolFalseDefault");

        QTest::newRow("missing key") << QByteArray("<missing>") << "dflt" << 35 << true << false;
        QTest::newRow("decimal") << QByteArray("30") << "30" << 30 << true << true;
        QTest::newRow("negative") << QByteArray("-12") << "-12" << -12 << true << true;
        QTest::newRow("zero") << QByteArray("0") << "0" << 0 << false << false;
        QTest::newRow("hex 0x") << QByteArray("0x1E") << "0x1E" << 30 << true << true;
        QTest::newRow("hex 0X upper") << QByteArray("0X1e") << "0X1e" << 30 << true << true;
        QTest::newRow("hex dollar") << QByteArray("$1E") << "$1E" << 30 << true << true;
        // Eight hex digits are taken as 32 bits, so 4294967295 wraps to -1.
        QTest::newRow("hex wraps to negative") << QByteArray("$FFFFFFFF") << "$FFFFFFFF" << -1 << true << true;
        QTest::newRow("letters") << QByteArray("abc") << "abc" << 35 << true << false;
        QTest::newRow("yes is no integer") << QByteArray("yes") << "yes" << 35 << true << false;
        QTest::newRow("two reads true") << QByteArray("2") << "2" << 2 << true << true;
        QTest::newRow("empty value") << QByteArray("") << "" << 35 << true << false;
        QTest::newRow("blanks around are trimmed") << QByteArray("  42  ") << "42" << 42 << true << true;
        QTest::newRow("trailing garbage") << QByteArray("12px") << "12px" << 35 << true << false;
        QTest::newRow("decimal point") << QByteArray("1.5") << "1.5" << 35 << true << false;
        // One past the largest int gives the default, while the lowest int on the next row is
        // accepted as it is.
        QTest::newRow("above 32 bits") << QByteArray("2147483648") << "2147483648" << 35 << true << false;
        QTest::newRow("lowest 32 bits") << QByteArray("-2147483648") << "-2147483648" << int(-2147483647 - 1)
                                         << true << true;
        // Nine hex digits do not fit in 32 bits, so the default is used instead of a wrapped
        // value.
        QTest::newRow("hex too long") << QByteArray("$123456789") << "$123456789" << 35 << true << false;
        QTest::newRow("chinese text") << QByteArray("晨川抽奖软件") << "晨川抽奖软件" << 35 << true << false;
        QTest::newRow("equals sign inside") << QByteArray("a=b") << "a=b" << 35 << true << false;
    }

    void readingRules()
    {
        QFETCH(QByteArray, stored);
        QFETCH(QString, asText);
        QFETCH(int, asInteger);
        QFETCH(bool, asBoolTrueDefault);
        QFETCH(bool, asBoolFalseDefault);

        // Another key comes first, so the reader has to pass over it to find Key.
        QByteArray file = "[Main]\r\nOther=1\r\n";
        if (stored != "<missing>")
            file += "Key=" + stored + "\r\n";
        WriteConfig(file);

        // Each reader is compared against its own default, so a missing or unusable value shows up
        // as that default.
        QCOMPARE(ReadIniString(kMainSection, QStringLiteral("Key"), QStringLiteral("dflt")), asText);
        QCOMPARE(ReadIniInteger(kMainSection, QStringLiteral("Key"), 35), asInteger);
        QCOMPARE(ReadIniBool(kMainSection, QStringLiteral("Key"), true), asBoolTrueDefault);
        QCOMPARE(ReadIniBool(kMainSection, QStringLiteral("Key"), false), asBoolFalseDefault);
    }

    void keysAndSectionsIgnoreLetterCase()
    {
        // Section and key spellings differ only in letter case, and the lines end with LF alone.
        WriteConfig("[main]\nSubTitlebottom=7\n[Other]\nSubTitleBottom=99\n");
        QCOMPARE(ReadIniInteger(kMainSection, QStringLiteral("SubTitleBottom"), 0), 7);
        QCOMPARE(ReadIniInteger(QStringLiteral("OTHER"), QStringLiteral("subtitlebottom"), 0), 99);

        // Writing under the other spelling replaces the same key.
        QVERIFY(WriteIniString(kMainSection, QStringLiteral("SubTitlebottom"), QStringLiteral("12")));
        QCOMPARE(ReadIniInteger(kMainSection, QStringLiteral("SubTitleBottom"), 0), 12);
        // Both key lines contain itle, so a count of two shows the write replaced the lower-case
        // key instead of adding a second one to [main].
        QCOMPARE(ReadConfig().count("itle"), 2); // still one key per section
    }

    // 3000 characters are written and 2047 UTF-16 units come back, the same as the start of the
    // value.
    void longValuesAreCutAt2047Characters()
    {
        const QString value = QString(3000, u'字');
        QVERIFY(WriteIniString(kMainSection, QStringLiteral("MainTitle"), value));
        const QString read = ReadIniString(kMainSection, QStringLiteral("MainTitle"), QString());
        QCOMPARE(read.size(), 2047);
        QCOMPARE(read, value.left(2047));

        // A cut that would split a surrogate pair drops the lone half.
        const QString emoji = QString(2046, u'a') + QStringLiteral("😀😀");
        QVERIFY(WriteIniString(kMainSection, QStringLiteral("SubTitle"), emoji));
        QCOMPARE(ReadIniString(kMainSection, QStringLiteral("SubTitle"), QString()), QString(2046, u'a'));
    }

    void missingFileAndSectionGiveDefaults()
    {
        // Nothing has written the file yet in this test folder.
        QVERIFY(!QFile::exists(ConfigPath()));
        QCOMPARE(ReadIniString(kMainSection, QStringLiteral("MainTitle"), QStringLiteral("晨川抽奖软件")),
                 QStringLiteral("晨川抽奖软件"));
        QCOMPARE(ReadIniInteger(kMainSection, QStringLiteral("MainTitleFontSize"), 35), 35);
        QCOMPARE(ReadIniBool(kMainSection, QStringLiteral("NotAllowRepeat"), true), true);

        WriteConfig("[Other]\nMainTitle=x\n");
        QCOMPARE(ReadIniString(kMainSection, QStringLiteral("MainTitle"), QStringLiteral("d")), QStringLiteral("d"));
    }

    // The failure values differ from the defaults: an empty string, -1 and false, and a write
    // reports failure.
    void unreadableFileGivesTheFailureValues()
    {
        // A folder where the file should be: the access itself fails.
        QVERIFY(QDir().mkpath(ConfigPath()));
        QCOMPARE(ReadIniString(kMainSection, QStringLiteral("K"), QStringLiteral("d")), QString());
        QCOMPARE(ReadIniInteger(kMainSection, QStringLiteral("K"), 35), -1);
        QCOMPARE(ReadIniBool(kMainSection, QStringLiteral("K"), true), false);
        QVERIFY(!WriteIniString(kMainSection, QStringLiteral("K"), QStringLiteral("v")));
    }

    // The same lines are stored in five encodings; the UTF-16 forms are built by hand after their
    // byte-order marks, the low byte first for little endian, which works because every character
    // here is one UTF-16 unit.
    void encodingsAreRecognised_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        const QString text = QStringLiteral("[Main]\r\nMainTitle=年会抽奖\r\n");
        QTest::newRow("utf-8") << text.toUtf8();
        QTest::newRow("utf-8 with bom") << QByteArray("\xEF\xBB\xBF") + text.toUtf8();
        QByteArray le("\xFF\xFE");
        for (QChar c : text) {
            le.append(char(c.unicode() & 0xFF));
            le.append(char(c.unicode() >> 8));
        }
        QTest::newRow("utf-16 le with bom") << le;
        QByteArray be("\xFE\xFF");
        for (QChar c : text) {
            be.append(char(c.unicode() >> 8));
            be.append(char(c.unicode() & 0xFF));
        }
        QTest::newRow("utf-16 be with bom") << be;
        // GBK has no mark and must be told apart from UTF-8 by its bytes.
        QTest::newRow("gbk") << EncodeGbk(text);
    }

    void encodingsAreRecognised()
    {
        QFETCH(QByteArray, bytes);
        WriteConfig(bytes);
        QCOMPARE(ReadIniString(kMainSection, QStringLiteral("MainTitle"), QString()), QStringLiteral("年会抽奖"));
    }

    // A GBK file with a comment, a blank line and a second section: the existing key is replaced
    // in place, new keys go after the last key of [Main] and before the blank line, booleans are
    // written as 1 and 0, and the whole file comes back as UTF-8.
    void writesKeepOtherLinesAndWriteUtf8()
    {
        WriteConfig(EncodeGbk(QStringLiteral("; 注释\r\n[Main]\r\nMainTitle=旧标题\r\n\r\n[Extra]\r\nA=1\r\n")));
        QVERIFY(WriteIniString(kMainSection, QStringLiteral("MainTitle"), QStringLiteral("新标题")));
        QVERIFY(WriteIniBool(kMainSection, QStringLiteral("NotAllowRepeat"), true));
        QVERIFY(WriteIniBool(kMainSection, QStringLiteral("HidePrizeNameAndPic"), false));
        QCOMPARE(QString::fromUtf8(ReadConfig()),
                 QStringLiteral("; 注释\r\n[Main]\r\nMainTitle=新标题\r\nNotAllowRepeat=1\r\n"
                                "HidePrizeNameAndPic=0\r\n\r\n[Extra]\r\nA=1\r\n"));
    }

    // With no file, a write makes it with the section header and CR LF line ends.
    void writeCreatesTheFileAndSection()
    {
        QVERIFY(WriteIniString(kMainSection, QStringLiteral("PrizeSort"), QStringLiteral("desc")));
        QCOMPARE(ReadConfig(), QByteArray("[Main]\r\nPrizeSort=desc\r\n"));
    }

    // Each CR and LF in a value is written as a space, so CR LF gives two spaces; a count of two [
    // means [Main] and the bracket inside the value, with no new section line.
    void aLineBreakInAValueCannotSplitTheFile()
    {
        QVERIFY(WriteIniString(kMainSection, QStringLiteral("MainTitle"), QStringLiteral("a\r\n[Evil]\nb")));
        QCOMPARE(ReadIniString(kMainSection, QStringLiteral("MainTitle"), QString()), QStringLiteral("a  [Evil] b"));
        QCOMPARE(ReadConfig().count('['), 2);
    }

    // Keys are written in the order given; b matches B regardless of case, so 3 replaces the value
    // of B in its place and A is added after it.
    void batchWriteStoresAllKeysInOrder()
    {
        QVERIFY(WriteIniStrings(kMainSection, {{QStringLiteral("B"), QStringLiteral("2")},
                                               {QStringLiteral("A"), QStringLiteral("1")},
                                               {QStringLiteral("b"), QStringLiteral("3")}}));
        QCOMPARE(ReadConfig(), QByteArray("[Main]\r\nB=3\r\nA=1\r\n"));
    }

    void writeIntoAMissingFolderFails()
    {
        const QString path = FFolder->Path() + QStringLiteral("no/such/folder/x.ini");
        // The explicit path wins over the settings file; no missing folders are made, so the write
        // fails and leaves no file behind.
        QVERIFY(!WriteIniString(kMainSection, QStringLiteral("K"), QStringLiteral("v"), path));
        QVERIFY(!QFile::exists(path));
    }

    void onlyTheProgramsOwnNameIsRelative()
    {
        // Only the exact name kConfigFile is resolved against the data folder; an absolute path
        // and any other spelling are returned unchanged.
        QCOMPARE(IniPath(kConfigFile), FFolder->Path() + QStringLiteral("Data/Config.ini"));
        QCOMPARE(IniPath(QStringLiteral("/tmp/other.ini")), QStringLiteral("/tmp/other.ini"));
        // The comparison is exact: another spelling is used as it stands.
        QCOMPARE(IniPath(QStringLiteral("data\\config.ini")), QStringLiteral("data\\config.ini"));
    }

    // What the operator is told, once, when the settings file is refused.
    static QString TooLargeText(const QString& path, const QString& megabytes)
    {
        // Builds the message the operator gets, with the path in native separators and the size as
        // text with one decimal.
        return QStringLiteral("设置文件太大，程序没有读取它：%1（%2 MB，设置文件不能超过 1 MB）。"
                              "本次使用默认设置，设置的修改也不会保存。请删除或换掉这个文件。")
            .arg(QDir::toNativeSeparators(path), megabytes);
    }
    static QString NotAFileText(const QString& path)
    {
        return QStringLiteral("设置文件不是普通文件，程序没有读取它：%1。"
                              "本次使用默认设置，设置的修改也不会保存。请删除这个文件，程序会重新建立它。")
            .arg(QDir::toNativeSeparators(path));
    }

    // A settings file that is no plain file, or one far too large for one,
    // is never read: every reader gets its default at once, the operator is
    // told once, and no write replaces it.
    void filesThatAreNotWhatTheySeem_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("a FIFO") << "fifo";
        QTest::newRow("a link to /dev/zero") << "zero";
        QTest::newRow("a link to /dev/null") << "null";
        QTest::newRow("a socket") << "socket";
        QTest::newRow("one byte over 1 MB") << "large";
        QTest::newRow("10 MB of short lines") << "huge";
    }
    // Each kind puts something at the settings path that no reader may take in; afterwards the
    // reads must give defaults quickly, the operator must get exactly one message, and no write
    // may replace what is there.
    void filesThatAreNotWhatTheySeem()
    {
        QFETCH(QString, kind);
        TTestSinks sinks;
        const QString path = ConfigPath();
        // POSIX calls take the path in the local 8-bit encoding.
        const QByteArray native = QFile::encodeName(path);
        QString expected = NotAFileText(path);
        int socketFd = -1;
        // The guard closes the socket on every way out, including an early return from a failed
        // check.
        auto closeSocket = qScopeGuard([&] {
            if (socketFd >= 0)
                ::close(socketFd);
        });
        if (kind == u"fifo") {
            QCOMPARE(::mkfifo(native.constData(), 0644), 0);
        } else if (kind == u"zero" || kind == u"null") {
            QVERIFY(QFile::link(QStringLiteral("/dev/") + kind, path));
        } else if (kind == u"socket") {
            socketFd = ::socket(AF_UNIX, SOCK_STREAM, 0);
            sockaddr_un address{};
            address.sun_family = AF_UNIX;
            // The path must leave room for the terminating NUL, which the zeroed address already
            // holds.
            QVERIFY(size_t(native.size()) < sizeof(address.sun_path));
            std::memcpy(address.sun_path, native.constData(), size_t(native.size()));
            // Binding creates the socket file at the settings path.
            QCOMPARE(::bind(socketFd, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
        } else {
            // Real settings at the top, so a reader that took the file would
            // find them; then lines up to the size.
            const qint64 size = kind == u"large" ? (1 << 20) + 1 : qint64(10) << 20;
            QByteArray bytes = "[Main]\r\nMainTitle=大文件里的标题\r\nNotAllowRepeat=0\r\n";
            const QByteArray line = "k=v\r\n";
            bytes.reserve(size);
            while (bytes.size() + line.size() <= size)
                bytes += line;
            bytes += QByteArray(size - bytes.size(), 'x');
            WriteConfig(bytes);
            QCOMPARE(QFileInfo(path).size(), size);
            // 1048577 bytes is shown as 1.0 MB and 10485760 as 10.0 MB.
            expected = TooLargeText(path, kind == u"large" ? QStringLiteral("1.0") : QStringLiteral("10.0"));
        }

        // Only the FIFO kind is watched; other kinds pass an empty path, and ReaderSeen is checked
        // only for the FIFO.
        TFifoWatch watch(kind == u"fifo" ? path : QString());
        // On a device the old reading never ended: let it fail fast instead.
        TMemoryCap cap(rlim_t(512) << 20);
        QElapsedTimer clock;
        clock.start();
        // 20 rounds of three readers make 60 reads, all within 2000 ms; the defaults come back
        // even where the file holds another title and NotAllowRepeat=0.
        for (int i = 0; i < 20; ++i) {
            QCOMPARE(ReadIniString(kMainSection, QStringLiteral("MainTitle"), QStringLiteral("晨川抽奖软件")),
                     QStringLiteral("晨川抽奖软件"));
            QCOMPARE(ReadIniInteger(kMainSection, QStringLiteral("MainTitleFontSize"), 35), 35);
            QCOMPARE(ReadIniBool(kMainSection, QStringLiteral("NotAllowRepeat"), true), true);
        }
        const qint64 elapsed = clock.elapsed();
        QVERIFY2(elapsed < 2000, qPrintable(QStringLiteral("60 reads took %1 ms").arg(elapsed)));
        if (kind == u"fifo")
            QVERIFY2(!watch.ReaderSeen(), "the FIFO was opened for reading");
        // One message after 60 reads: the refusal is reported once, not on every read.
        QCOMPARE(sinks.Errors, QStringList{expected});

        // A write would replace whatever it is with a file of three lines.
        const QFileInfo before(path);
        QVERIFY(!WriteIniString(kMainSection, QStringLiteral("MainTitle"), QStringLiteral("新标题")));
        QVERIFY(!WriteIniStrings(kMainSection, {{QStringLiteral("A"), QStringLiteral("1")}}));
        const QFileInfo after(path);
        QCOMPARE(after.isSymLink(), before.isSymLink());
        QCOMPARE(after.isFile(), before.isFile());
        QCOMPARE(after.size(), before.size());
        QCOMPARE(sinks.Errors, QStringList{expected});

        // Once the file is a plain one again, it is read and written as usual.
        QVERIFY(QFile::remove(path));
        WriteConfig("[Main]\r\nMainTitle=好了\r\n");
        QCOMPARE(ReadIniString(kMainSection, QStringLiteral("MainTitle"), QString()), QStringLiteral("好了"));
        QVERIFY(WriteIniString(kMainSection, QStringLiteral("SubTitle"), QStringLiteral("副")));
        QCOMPARE(ReadConfig(), QByteArray("[Main]\r\nMainTitle=好了\r\nSubTitle=副\r\n"));
        QCOMPARE(sinks.Errors.size(), 1);
    }

    // Exactly 1 MB is still a settings file, read whatever its line ends.
    void aSettingsFileOfOneMegabyteIsRead_data()
    {
        QTest::addColumn<QByteArray>("lineEnd");
        QTest::newRow("CR LF") << QByteArray("\r\n");
        QTest::newRow("CR") << QByteArray("\r");
        QTest::newRow("LF") << QByteArray("\n");
    }
    void aSettingsFileOfOneMegabyteIsRead()
    {
        QFETCH(QByteArray, lineEnd);
        TTestSinks sinks;
        // The file is exactly 1 MiB: [Notes] with numbered empty keys, one x line whose y padding
        // makes up the rest, and [Main] last, so the value can only be found by reading to the
        // end.
        QByteArray bytes = "[Notes]" + lineEnd;
        const qint64 size = 1 << 20;
        const QByteArray tail = "[Main]" + lineEnd + "MainTitle=最后的标题" + lineEnd;
        for (int i = 0; bytes.size() + tail.size() < size - 64; ++i)
            bytes += "n" + QByteArray::number(i) + "=" + lineEnd;
        // The padding is what remains after the tail, the current bytes, the two bytes of x= and
        // the line end.
        bytes += "x=" + QByteArray(size - tail.size() - bytes.size() - 2 - lineEnd.size(), 'y') + lineEnd;
        bytes += tail;
        QCOMPARE(bytes.size(), size);
        WriteConfig(bytes);
        QCOMPARE(ReadIniString(kMainSection, QStringLiteral("MainTitle"), QString()), QStringLiteral("最后的标题"));
        // n7 exists with an empty value, so the empty string comes back and not the default d.
        QCOMPARE(ReadIniString(QStringLiteral("Notes"), QStringLiteral("n7"), QStringLiteral("d")), QString());

        // A rewrite that would take it over the limit is not made: the next
        // read would refuse the file and lose every setting in it.
        QVERIFY(!WriteIniString(kMainSection, QStringLiteral("SubTitle"), QStringLiteral("副标题")));
        // The refused rewrite leaves the file byte for byte as it was.
        QCOMPARE(ReadConfig(), bytes);
        QCOMPARE(ReadIniString(kMainSection, QStringLiteral("MainTitle"), QString()), QStringLiteral("最后的标题"));
        QVERIFY(sinks.Errors.isEmpty());
    }

    // A file in UTF-16 without a byte-order mark (as some editors save it)
    // is recognised by its NUL bytes, read, and rewritten as UTF-8 with
    // nothing lost.
    void utf16WithoutByteOrderMark_data()
    {
        QTest::addColumn<bool>("littleEndian");
        QTest::newRow("little endian") << true;
        QTest::newRow("big endian") << false;
    }
    void utf16WithoutByteOrderMark()
    {
        // The UTF-16 bytes are built without a mark, and the text mixes ASCII digits with a
        // section and key in Chinese, so nothing decodes correctly unless the byte order is found.
        QFETCH(bool, littleEndian);
        const QString text = QStringLiteral("[Main]\r\nMainTitle=年会抽奖 2024\r\nSubTitle=一二三\r\n"
                                            "NotAllowRepeat=0\r\n[其他]\r\n备注=保留\r\n");
        QByteArray bytes;
        for (const QChar c : text) {
            const char low = char(c.unicode() & 0xFF), high = char(c.unicode() >> 8);
            bytes += littleEndian ? low : high;
            bytes += littleEndian ? high : low;
        }
        WriteConfig(bytes);
        QCOMPARE(ReadIniString(kMainSection, QStringLiteral("MainTitle"), QString()), QStringLiteral("年会抽奖 2024"));
        QCOMPARE(ReadIniBool(kMainSection, QStringLiteral("NotAllowRepeat"), true), false);
        QVERIFY(WriteIniBool(kMainSection, QStringLiteral("HidePrizeNameAndPic"), true));
        // The new key goes after the last key of [Main] and before [其他], and the whole file is now
        // UTF-8.
        QCOMPARE(QString::fromUtf8(ReadConfig()),
                 QStringLiteral("[Main]\r\nMainTitle=年会抽奖 2024\r\nSubTitle=一二三\r\nNotAllowRepeat=0\r\n"
                                "HidePrizeNameAndPic=1\r\n[其他]\r\n备注=保留\r\n"));
    }

    // Colour values keep red in the low byte, as clRed 0x0000FF and clMaroon 0x000080 show; a
    // value that matches a named colour is written by its name, and other values as $ followed by
    // eight hex digits. Names, $ hex and decimal are read, while # hex is not.
    void colourTexts_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("valid");
        QTest::addColumn<int>("value");
        QTest::addColumn<QString>("written");

        QTest::newRow("clWhite") << "clWhite" << true << 0xFFFFFF << "clWhite";
        QTest::newRow("name case ignored") << "CLYELLOW" << true << 0x00FFFF << "clYellow";
        QTest::newRow("clMaroon") << "clMaroon" << true << 0x000080 << "clMaroon";
        QTest::newRow("clMoneyGreen") << "clMoneyGreen" << true << 0xC0DCC0 << "clMoneyGreen";
        QTest::newRow("clMedGray") << "clMedGray" << true << 0xA4A0A0 << "clMedGray";
        QTest::newRow("dollar hex of a named colour") << "$000000FF" << true << 0x0000FF << "clRed";
        QTest::newRow("dollar hex unnamed") << "$00123456" << true << 0x123456 << "$00123456";
        QTest::newRow("decimal") << "255" << true << 255 << "clRed";
        QTest::newRow("decimal unnamed") << "1193046" << true << 0x123456 << "$00123456";
        // System colours keep 0xFF in the high byte, so the value is negative as an int.
        QTest::newRow("system colour") << "clBtnFace" << true << int(0xFF00000F) << "clBtnFace";
        QTest::newRow("clNone") << "clNone" << true << 0x1FFFFFFF << "clNone";
        QTest::newRow("clDefault") << "clDefault" << true << 0x20000000 << "clDefault";
        QTest::newRow("unknown name") << "clRainbow" << false << 0 << "";
        QTest::newRow("empty") << "" << false << 0 << "";
        QTest::newRow("hash hex") << "#FFFFFF" << false << 0 << "";
    }

    void colourTexts()
    {
        QFETCH(QString, text);
        QFETCH(bool, valid);
        QFETCH(int, value);
        QFETCH(QString, written);

        // An empty optional marks text that is no colour; StringToColor throws EConvertError for
        // the same text.
        const auto color = TryStringToColor(text);
        QCOMPARE(color.has_value(), valid);
        if (!valid) {
            QVERIFY_THROWS_EXCEPTION(EConvertError, StringToColor(text));
            return;
        }
        QCOMPARE(*color, value);
        QCOMPARE(ColorToString(*color), written);
        // What is written reads back as the same colour.
        QCOMPARE(StringToColor(ColorToString(*color)), value);
    }

    // The named list holds 20 entries from clBlack to clMedGray; ColorToRGB turns the system
    // colours clWindow and clWindowText into white and black.
    void colourListsHaveTheirFixedOrder()
    {
        const auto& named = NamedColors();
        QCOMPARE(named.size(), 20);
        QCOMPARE(QLatin1String(named.first().Name), QLatin1String("clBlack"));
        QCOMPARE(QLatin1String(named.last().Name), QLatin1String("clMedGray"));
        QCOMPARE(ColorToRGB(StringToColor(QStringLiteral("clSkyBlue"))), 0xF0CAA6u);
        QCOMPARE(ColorToRGB(StringToColor(QStringLiteral("clWindow"))), 0xFFFFFFu);
        QCOMPARE(ColorToRGB(StringToColor(QStringLiteral("clWindowText"))), 0x000000u);
    }
};

QTEST_GUILESS_MAIN(TestSettingsFile)
#include "tst_settings_file.moc"
