// The stage and the settings window with a projector beside the laptop: the
// offscreen platform is given two screens, the laptop's first.

#include "StageTestKit.h"
#include "uAppWindows.h"
#include "uScreens.h"
#include "ufrmMain.h"
#include "ufrmSetting.h"
#include "uStartUp.h"

#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QGuiApplication>
#include <QLabel>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

namespace {

const QString kLaptop = QStringLiteral("LVDS-1");
const QString kProjector = QStringLiteral("VGA-1");

QScreen* ScreenNamed(const QString& name)
{
    for (QScreen* s : QGuiApplication::screens())
        if (s->name() == name)
            return s;
    return nullptr;
}

void WriteConfig(const QByteArray& text)
{
    QFile f(GetExePath(kConfigFile));
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(text);
}

QStringList Items(QComboBox* box)
{
    QStringList items;
    for (int i = 0; i < box->count(); ++i)
        items << box->itemText(i);
    return items;
}

} // namespace

class TestStageScreens : public QObject {
    Q_OBJECT

    std::unique_ptr<TTestSinks> FSinks;
    std::unique_ptr<TTempProgramFolder> FFolder;
    TFrmMain* FMain = nullptr;
    TfrmSetting* FSetting = nullptr;

    void MakeWindows()
    {
        FMain = new TFrmMain;
        FMain->SetCuePlayer(std::make_unique<TFakeCuePlayer>());
        FSetting = new TfrmSetting(FMain);
        AppWindows().frmMain = FMain;
        ConnectWindows({.Stage = FMain, .Setting = FSetting});
        FMain->show();
        QVERIFY(QTest::qWaitForWindowExposed(FMain));
    }

    void ShowSettings()
    {
        FSetting->show();
        QVERIFY(QTest::qWaitForWindowExposed(FSetting));
    }

    // The operator picks a screen in "放映屏幕".
    void Pick(const QString& name)
    {
        const int at = FSetting->cbbScreen->findData(name);
        QVERIFY2(at >= 0, qPrintable(name));
        FSetting->cbbScreen->setCurrentIndex(at);
        emit FSetting->cbbScreen->activated(at);
    }

    void CheckStageOn(const QString& name)
    {
        QScreen* s = ScreenNamed(name);
        QVERIFY(s);
        QTRY_COMPARE(FMain->screen(), s);
        QTRY_COMPARE(FMain->geometry(), s->geometry());
        QVERIFY(FMain->IsFullScreen());
        QVERIFY(FMain->windowState() & Qt::WindowFullScreen);
        // The titles are centred on that screen.
        QCOMPARE(FMain->lblMainTitle->x(), (s->geometry().width() - FMain->lblMainTitle->width()) / 2);
    }

private Q_SLOTS:
    void initTestCase()
    {
        QCOMPARE(QGuiApplication::screens().size(), 2);
        QCOMPARE(QGuiApplication::primaryScreen()->name(), kLaptop);
    }

    void init()
    {
        FSinks = std::make_unique<TTestSinks>();
        FFolder = std::make_unique<TTempProgramFolder>();
    }

    void cleanup()
    {
        AppWindows() = TAppWindows();
        delete FMain; // owns the settings window
        FMain = nullptr;
        FSetting = nullptr;
        FFolder.reset();
        FSinks.reset();
    }

    void screensAreOfferedByNameAndResolution()
    {
        MakeWindows();
        ShowSettings();
        QCOMPARE(Items(FSetting->cbbScreen),
                 (QStringList{QStringLiteral("LVDS-1（1366 × 768）"), QStringLiteral("VGA-1（1920 × 1080）")}));
        // Nothing chosen yet: the stage is on the first screen, and so says the list.
        QCOMPARE(FSetting->cbbScreen->currentText(), QStringLiteral("LVDS-1（1366 × 768）"));
        CheckStageOn(kLaptop);
        // Showing the window stores nothing.
        QCOMPARE(ChosenScreenName(), QString());
    }

    void thePickedScreenTakesTheStage()
    {
        MakeWindows();
        ShowSettings();
        Pick(kProjector);
        CheckStageOn(kProjector);
        // Stored in a section of its own, not among the stage's look.
        QCOMPARE(ReadIniString(kDisplaySection, kScreenKey, QString()), kProjector);
        QCOMPARE(ReadIniString(kMainSection, kScreenKey, QStringLiteral("<none>")), QStringLiteral("<none>"));
        QVERIFY(FSinks->Errors.isEmpty());

        // A window of ordinary size and back: still the projector.
        FMain->ToggleFullScreen();
        QTRY_COMPARE(FMain->screen(), ScreenNamed(kProjector));
        FMain->ToggleFullScreen();
        CheckStageOn(kProjector);

        Pick(kLaptop);
        CheckStageOn(kLaptop);
        QCOMPARE(ChosenScreenName(), kLaptop);
    }

    void theStageStartsOnTheChosenScreen()
    {
        WriteConfig(QByteArray("[Display]\r\nScreen=VGA-1\r\n"));
        MakeWindows();
        CheckStageOn(kProjector);
        ShowSettings();
        QCOMPARE(FSetting->cbbScreen->currentText(), QStringLiteral("VGA-1（1920 × 1080）"));
    }

    void aChosenScreenThatIsGoneGivesTheFirst()
    {
        WriteConfig(QByteArray("[Display]\r\nScreen=VGA-1\r\n"));
        MakeWindows();
        CheckStageOn(kProjector);
        // The projector is unplugged (its name no longer among the screens):
        // the stage comes back to the first screen.
        WriteConfig(QByteArray("[Display]\r\nScreen=DP-3\r\n"));
        FMain->InitSetting();
        CheckStageOn(kLaptop);
        ShowSettings();
        // The choice is kept for when it comes back; the list says so.
        QCOMPARE(FSetting->cbbScreen->currentIndex(), -1);
        QCOMPARE(FSetting->cbbScreen->placeholderText(), QStringLiteral("DP-3（未连接）"));
        QCOMPARE(ChosenScreenName(), QStringLiteral("DP-3"));
        QVERIFY(FSinks->Errors.isEmpty());
    }

    void theSettingsWindowLeavesTheTitlesInSight_data()
    {
        QTest::addColumn<QString>("screen");
        QTest::newRow("laptop 1366 x 768") << kLaptop;
        QTest::newRow("projector 1920 x 1080") << kProjector;
    }
    void theSettingsWindowLeavesTheTitlesInSight()
    {
        QFETCH(QString, screen);
        WriteConfig(QStringLiteral("[Display]\r\nScreen=%1\r\n").arg(screen).toUtf8());
        MakeWindows();
        CheckStageOn(screen);
        const QRect titles = FMain->TitleArea();
        QVERIFY(!titles.isEmpty());
        QCOMPARE(titles, FMain->lblMainTitle->geometry().united(FMain->lblSubTitle->geometry())
                             .translated(FMain->mapToGlobal(QPoint(0, 0))));
        ShowSettings();
        const QRect window = FSetting->frameGeometry();
        QVERIFY2(!window.intersects(titles), qPrintable(QStringLiteral("%1,%2 %3x%4")
                                                            .arg(window.x())
                                                            .arg(window.y())
                                                            .arg(window.width())
                                                            .arg(window.height())));
        QVERIFY(ScreenNamed(screen)->geometry().contains(window));
        // Still centred across the stage.
        QVERIFY(qAbs(window.center().x() - FMain->geometry().center().x()) <= 1);
    }
};

int main(int argc, char** argv)
{
    // Two screens side by side, the laptop's first. The offscreen platform
    // of this toolkit version orders its screens by name and makes the first
    // the primary one, so the laptop's name sorts first.
    QTemporaryDir dir;
    const QString config = dir.filePath(QStringLiteral("screens.json"));
    QFile f(config);
    if (!f.open(QIODevice::WriteOnly))
        return 2;
    f.write(R"({"screens": [
        {"name": "VGA-1", "x": 1366, "y": 0, "width": 1920, "height": 1080, "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1},
        {"name": "LVDS-1", "x": 0, "y": 0, "width": 1366, "height": 768, "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1}
    ]})");
    f.close();
    qputenv("QT_QPA_PLATFORM", QByteArray("offscreen:configfile=") + QFile::encodeName(config));
    QApplication app(argc, argv);
    TestStageScreens test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_stage_screens.moc"
