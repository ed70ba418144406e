// The settings file: its reading rules, colour texts, encodings and writes.

#include "TestSupport.h"
#include "uColorText.h"
#include "uDbHelper.h"
#include "uErrors.h"
#include "uGbk.h"
#include "uIniFile.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

class TestSettingsFile : public QObject {
    Q_OBJECT

    TTempProgramFolder* FFolder = nullptr;

    QString ConfigPath() const { return GetExePath(kConfigFile); }

    void WriteConfig(const QByteArray& bytes)
    {
        QFile f(ConfigPath());
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(bytes);
    }

    QByteArray ReadConfig()
    {
        QFile f(ConfigPath());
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
        QTest::newRow("hex wraps to negative") << QByteArray("$FFFFFFFF") << "$FFFFFFFF" << -1 << true << true;
        QTest::newRow("letters") << QByteArray("abc") << "abc" << 35 << true << false;
        QTest::newRow("yes is no integer") << QByteArray("yes") << "yes" << 35 << true << false;
        QTest::newRow("two reads true") << QByteArray("2") << "2" << 2 << true << true;
        QTest::newRow("empty value") << QByteArray("") << "" << 35 << true << false;
        QTest::newRow("blanks around are trimmed") << QByteArray("  42  ") << "42" << 42 << true << true;
        QTest::newRow("trailing garbage") << QByteArray("12px") << "12px" << 35 << true << false;
        QTest::newRow("decimal point") << QByteArray("1.5") << "1.5" << 35 << true << false;
        QTest::newRow("above 32 bits") << QByteArray("2147483648") << "2147483648" << 35 << true << false;
        QTest::newRow("lowest 32 bits") << QByteArray("-2147483648") << "-2147483648" << int(-2147483647 - 1)
                                         << true << true;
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

        QByteArray file = "[Main]\r\nOther=1\r\n";
        if (stored != "<missing>")
            file += "Key=" + stored + "\r\n";
        WriteConfig(file);

        QCOMPARE(ReadIniString(kMainSection, QStringLiteral("Key"), QStringLiteral("dflt")), asText);
        QCOMPARE(ReadIniInteger(kMainSection, QStringLiteral("Key"), 35), asInteger);
        QCOMPARE(ReadIniBool(kMainSection, QStringLiteral("Key"), true), asBoolTrueDefault);
        QCOMPARE(ReadIniBool(kMainSection, QStringLiteral("Key"), false), asBoolFalseDefault);
    }

    void keysAndSectionsIgnoreLetterCase()
    {
        WriteConfig("[main]\nSubTitlebottom=7\n[Other]\nSubTitleBottom=99\n");
        QCOMPARE(ReadIniInteger(kMainSection, QStringLiteral("SubTitleBottom"), 0), 7);
        QCOMPARE(ReadIniInteger(QStringLiteral("OTHER"), QStringLiteral("subtitlebottom"), 0), 99);

        // Writing under the other spelling replaces the same key.
        QVERIFY(WriteIniString(kMainSection, QStringLiteral("SubTitlebottom"), QStringLiteral("12")));
        QCOMPARE(ReadIniInteger(kMainSection, QStringLiteral("SubTitleBottom"), 0), 12);
        QCOMPARE(ReadConfig().count("itle"), 2); // still one key per section
    }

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
        QVERIFY(!QFile::exists(ConfigPath()));
        QCOMPARE(ReadIniString(kMainSection, QStringLiteral("MainTitle"), QStringLiteral("晨川抽奖软件")),
                 QStringLiteral("晨川抽奖软件"));
        QCOMPARE(ReadIniInteger(kMainSection, QStringLiteral("MainTitleFontSize"), 35), 35);
        QCOMPARE(ReadIniBool(kMainSection, QStringLiteral("NotAllowRepeat"), true), true);

        WriteConfig("[Other]\nMainTitle=x\n");
        QCOMPARE(ReadIniString(kMainSection, QStringLiteral("MainTitle"), QStringLiteral("d")), QStringLiteral("d"));
    }

    void unreadableFileGivesTheFailureValues()
    {
        // A folder where the file should be: the access itself fails.
        QVERIFY(QDir().mkpath(ConfigPath()));
        QCOMPARE(ReadIniString(kMainSection, QStringLiteral("K"), QStringLiteral("d")), QString());
        QCOMPARE(ReadIniInteger(kMainSection, QStringLiteral("K"), 35), -1);
        QCOMPARE(ReadIniBool(kMainSection, QStringLiteral("K"), true), false);
        QVERIFY(!WriteIniString(kMainSection, QStringLiteral("K"), QStringLiteral("v")));
    }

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
        QTest::newRow("gbk") << EncodeGbk(text);
    }

    void encodingsAreRecognised()
    {
        QFETCH(QByteArray, bytes);
        WriteConfig(bytes);
        QCOMPARE(ReadIniString(kMainSection, QStringLiteral("MainTitle"), QString()), QStringLiteral("年会抽奖"));
    }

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

    void writeCreatesTheFileAndSection()
    {
        QVERIFY(WriteIniString(kMainSection, QStringLiteral("PrizeSort"), QStringLiteral("desc")));
        QCOMPARE(ReadConfig(), QByteArray("[Main]\r\nPrizeSort=desc\r\n"));
    }

    void aLineBreakInAValueCannotSplitTheFile()
    {
        QVERIFY(WriteIniString(kMainSection, QStringLiteral("MainTitle"), QStringLiteral("a\r\n[Evil]\nb")));
        QCOMPARE(ReadIniString(kMainSection, QStringLiteral("MainTitle"), QString()), QStringLiteral("a  [Evil] b"));
        QCOMPARE(ReadConfig().count('['), 2);
    }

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
        QVERIFY(!WriteIniString(kMainSection, QStringLiteral("K"), QStringLiteral("v"), path));
        QVERIFY(!QFile::exists(path));
    }

    void onlyTheProgramsOwnNameIsRelative()
    {
        QCOMPARE(IniPath(kConfigFile), FFolder->Path() + QStringLiteral("Data/Config.ini"));
        QCOMPARE(IniPath(QStringLiteral("/tmp/other.ini")), QStringLiteral("/tmp/other.ini"));
        // The comparison is exact: another spelling is used as it stands.
        QCOMPARE(IniPath(QStringLiteral("data\\config.ini")), QStringLiteral("data\\config.ini"));
    }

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
