// The settings window's "公证抽奖" and "按权重抽取" boxes: what they show for
// each stored value, what a click stores, and a click that cannot be stored.

#include "TestSupport.h"
#include "uDbHelper.h"
#include "uPrizeRange.h"
#include "uVerifiableDraw.h"
#include "ufrmSetting.h"

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QRegularExpression>
#include <QTest>
#include <memory>

namespace {

QString ConfigPath() { return GetExePath(kConfigFile); }

// Writes the bytes unchanged, so rows can pick line endings and letter case; a failed open marks
// the test failed and leaves only this helper, not the caller.
void WriteConfig(const QByteArray& bytes)
{
    QFile f(ConfigPath());
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

// Gives an empty string when the file cannot be opened, so the "no file" row compares equal to its
// empty config.
QString ConfigText()
{
    QFile f(ConfigPath());
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

} // namespace

// Each test gets a fresh folder, error sinks and form from init; cleanup frees them in reverse
// order so the form goes before the folder it writes into.
class TestSettingsVerify : public QObject {
    Q_OBJECT

    std::unique_ptr<TTempProgramFolder> FFolder;
    std::unique_ptr<TTestSinks> FSinks;
    std::unique_ptr<TfrmSetting> FForm;

    // Waits until the window is exposed, since the tests read what it shows once shown.
    void ShowForm()
    {
        FForm->show();
        QVERIFY(QTest::qWaitForWindowExposed(FForm.get()));
    }

private Q_SLOTS:
    void init()
    {
        FFolder = std::make_unique<TTempProgramFolder>();
        QVERIFY(FFolder->IsValid());
        FSinks = std::make_unique<TTestSinks>();
        FForm = std::make_unique<TfrmSetting>();
    }
    void cleanup()
    {
        FForm.reset();
        FSinks.reset();
        FFolder.reset();
    }

    // Section and key names match regardless of letter case, and only a numeric value counts:
    // "yes" reads as off, as does the key under another section.
    void shownAsStored_data()
    {
        QTest::addColumn<QByteArray>("config");
        QTest::addColumn<bool>("checked");
        QTest::newRow("no file") << QByteArray() << false;
        QTest::newRow("on") << QByteArray("[Verify]\r\nEnabled=1\r\n") << true;
        QTest::newRow("on, other letter case") << QByteArray("[verify]\nENABLED=1\n") << true;
        QTest::newRow("off") << QByteArray("[Verify]\r\nEnabled=0\r\n") << false;
        QTest::newRow("not a number") << QByteArray("[Verify]\r\nEnabled=yes\r\n") << false;
        QTest::newRow("in the wrong section") << QByteArray("[Main]\r\nEnabled=1\r\n") << false;
    }
    void shownAsStored()
    {
        QFETCH(QByteArray, config);
        QFETCH(bool, checked);
        // The "no file" row writes nothing, so the window is shown with no settings file at all.
        if (!config.isEmpty())
            WriteConfig(config);
        ShowForm();
        QCOMPARE(FForm->chkVerify->text(), QStringLiteral("公证抽奖"));
        QCOMPARE(FForm->chkVerify->isChecked(), checked);
        // The box and the setting in force must agree for every row.
        QCOMPARE(VerifiableDrawEnabled(), checked);
        // Showing stores nothing.
        QCOMPARE(ConfigText().toUtf8(), config);
    }

    // A click stores the box alone, in its own section; the stage's look in
    // [Main] is not rewritten by it.
    void clickStores()
    {
        WriteConfig("[Main]\r\nMainTitle=年会\r\n");
        ShowForm();
        QVERIFY(!FForm->chkVerify->isChecked());
        FForm->chkVerify->click();
        QVERIFY(VerifiableDrawEnabled());
        // The box's section is written with CRLF line ends, alongside the untouched main section.
        QVERIFY2(ConfigText().contains(QStringLiteral("[Verify]\r\nEnabled=1")), qPrintable(ConfigText()));
        QCOMPARE(ReadIniString(kMainSection, QStringLiteral("MainTitle"), QString()), QStringLiteral("年会"));
        QCOMPARE(ReadIniString(kMainSection, QStringLiteral("SubTitle"), QStringLiteral("<none>")),
                 QStringLiteral("<none>"));
        // The success message carries the time of the store as two-digit hours, minutes and
        // seconds, with a trailing blank.
        QVERIFY(QRegularExpression(QStringLiteral("^在 \\d\\d:\\d\\d:\\d\\d 保存成功！ $"))
                    .match(FForm->lblMsg->text())
                    .hasMatch());
        FForm->chkVerify->click();
        QVERIFY(!VerifiableDrawEnabled());
        QVERIFY(ConfigText().contains(QStringLiteral("[Verify]\r\nEnabled=0")));
        // Shown again, the window shows what is stored.
        FForm->hide();
        // Section and key in other letter cases still count as on, so the window re-reads the file
        // at each showing.
        WriteConfig("[VERIFY]\r\nenabled=1\r\n");
        ShowForm();
        QVERIFY(FForm->chkVerify->isChecked());
    }

    void clickThatCannotBeStored()
    {
        ShowForm();
        // A folder where the file should be: the write fails.
        QVERIFY(QDir().mkpath(ConfigPath()));
        FForm->chkVerify->click();
        QVERIFY2(FForm->lblMsg->text().contains(QStringLiteral(" 保存失败：无法写入设置文件 ")),
                 qPrintable(FForm->lblMsg->text()));
        // The box shows what is in force, not what was asked for.
        QVERIFY(!FForm->chkVerify->isChecked());
        QVERIFY(!VerifiableDrawEnabled());
    }

    // "按权重抽取": [Draw] Weighted, off unless stored as a non-zero number.
    void weightedShownAsStored_data()
    {
        QTest::addColumn<QByteArray>("config");
        QTest::addColumn<bool>("checked");
        QTest::newRow("no file") << QByteArray() << false;
        QTest::newRow("on") << QByteArray("[Draw]\r\nWeighted=1\r\n") << true;
        QTest::newRow("off") << QByteArray("[Draw]\r\nWeighted=0\r\n") << false;
        QTest::newRow("in the wrong section") << QByteArray("[Verify]\r\nWeighted=1\r\n") << false;
    }
    void weightedShownAsStored()
    {
        QFETCH(QByteArray, config);
        QFETCH(bool, checked);
        if (!config.isEmpty())
            WriteConfig(config);
        ShowForm();
        QCOMPARE(FForm->chkWeighted->text(), QStringLiteral("按权重抽取"));
        QCOMPARE(FForm->chkWeighted->isChecked(), checked);
        QCOMPARE(WeightedDrawSetting(), checked);
        QCOMPARE(ConfigText().toUtf8(), config);
    }

    void weightedClickStores()
    {
        ShowForm();
        FForm->chkWeighted->click();
        QVERIFY(WeightedDrawSetting());
        QVERIFY2(ConfigText().contains(QStringLiteral("[Draw]\r\nWeighted=1")), qPrintable(ConfigText()));
        // Ticking the weighted box leaves the verify setting off.
        QVERIFY(!VerifiableDrawEnabled());
        FForm->chkWeighted->click();
        QVERIFY(!WeightedDrawSetting());
        QVERIFY(ConfigText().contains(QStringLiteral("[Draw]\r\nWeighted=0")));
        // A write that fails leaves the box showing what is in force.
        QVERIFY(QFile::remove(ConfigPath()));
        QVERIFY(QDir().mkpath(ConfigPath()));
        FForm->chkWeighted->click();
        QVERIFY2(FForm->lblMsg->text().contains(QStringLiteral(" 保存失败：无法写入设置文件 ")),
                 qPrintable(FForm->lblMsg->text()));
        // The last successful store turned the box off, so off is what stays shown.
        QVERIFY(!FForm->chkWeighted->isChecked());
    }
};

QTEST_MAIN(TestSettingsVerify)
#include "tst_settings_verify.moc"
