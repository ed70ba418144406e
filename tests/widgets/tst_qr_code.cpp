// The QR code of a text: a decoder of its own (zbarimg, from Debian's
// zbar-tools) must read back exactly the text that went in.

#include "TestSupport.h"
#include "uQrCode.h"

#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

class TestQrCode : public QObject {
    Q_OBJECT

    // What zbarimg reads from the picture; the test is skipped without it.
    static QString Decode(const QImage& Image)
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("code.png"));
        if (!Image.save(path))
            return QStringLiteral("<not saved>");
        QProcess zbar;
        zbar.start(QStringLiteral("zbarimg"), {QStringLiteral("--quiet"), QStringLiteral("--raw"), path});
        if (!zbar.waitForFinished(30000) || zbar.exitCode() != 0)
            return QStringLiteral("<not decoded>");
        return QString::fromUtf8(zbar.readAllStandardOutput()).chopped(1); // the line break zbarimg adds
    }

private Q_SLOTS:
    void initTestCase()
    {
        if (QStandardPaths::findExecutable(QStringLiteral("zbarimg")).isEmpty())
            SKIP_WITHOUT_TOOL(QStringLiteral("zbarimg (Debian zbar-tools, installed by scripts/install-deps.sh for the tests) is missing"));
    }

    void readsBack_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("pixels");
        QTest::newRow("a commitment")
            << QStringLiteral("630dcd2966c4336691125448bbb25b4ff412a49c732db2c8abc1b8581bd710dd") << 4;
        QTest::newRow("one pixel per module") << QStringLiteral("0123abcd") << 1;
        QTest::newRow("Chinese text") << QStringLiteral("公证码 630dcd29") << 3;
    }
    void readsBack()
    {
        QFETCH(QString, text);
        QFETCH(int, pixels);
        const QImage image = QrCodeImage(text, pixels);
        QVERIFY(!image.isNull());
        const int modules = QrCodeModules(text);
        QCOMPARE(image.width(), modules * pixels);
        QCOMPARE(image.height(), modules * pixels);
        if (pixels == 1) // zbar needs a few pixels per module; the size is what counts here
            return;
        QCOMPARE(Decode(image), text);
    }

    // A 64-character commitment takes a version-5 code (37 modules a side,
    // with the quiet zone 45), small enough to stand on the stage; a text
    // beyond what any QR code holds gives no picture.
    void sizes()
    {
        QCOMPARE(QrCodeModules(QStringLiteral("630dcd2966c4336691125448bbb25b4ff412a49c732db2c8abc1b8581bd710dd")),
                 37 + 8);
        QCOMPARE(QrCodeModules(QString(8000, u'x')), 0);
        QVERIFY(QrCodeImage(QString(8000, u'x'), 4).isNull());
        QVERIFY(QrCodeImage(QStringLiteral("x"), 0).isNull());
    }
};

QTEST_MAIN(TestQrCode)
#include "tst_qr_code.moc"
