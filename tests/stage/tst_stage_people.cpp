// The people on the stage: cards with the 部门 (or 工号) under the name and
// the photo beside or above it, the same cards rolling and stopped, photos
// from the photo folder or the 照片 field scaled on their own thread, and
// "隐私显示" on the stage and in the results.

#include "StageTestKit.h"
#include "uAppWindows.h"
#include "uPeople.h"
#include "uPeopleImport.h"
#include "uStagePeople.h"
#include "ufrmMain.h"

#include <QDir>
#include <QElapsedTimer>
#include <QImage>
#include <QPainter>
#include <QTest>

Q_DECLARE_METATYPE(TSubLine)

namespace {

TPersonRow Person(const QString& empNo, const QString& name, const QString& dept, const QString& photo = QString())
{
    TPersonRow r;
    r.EmpNo = empNo;
    r.Name = name;
    r.Dept = dept;
    r.Photo = photo;
    return r;
}

TPeopleFields AllFields()
{
    TPeopleFields f;
    f.EmpNo = f.Dept = f.Photo = true;
    return f;
}

// A picture of one colour, or of two halves (left, right) when Right is given.
void WritePicture(const QString& path, QSize size, QColor left, QColor right = QColor())
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(left);
    if (right.isValid()) {
        QPainter p(&image);
        p.fillRect(QRect(size.width() / 2, 0, size.width() - size.width() / 2, size.height()), right);
    }
    QVERIFY(image.save(path));
}

} // namespace

class TestStagePeople : public QObject {
    Q_OBJECT

    std::unique_ptr<TTestSinks> FSinks;
    std::unique_ptr<TTempProgramFolder> FFolder;
    std::unique_ptr<TFrmMain> FMain;
    TFakeCuePlayer* FCues = nullptr;

    void MakeStage(QSize size = QSize(1366, 768))
    {
        FMain = std::make_unique<TFrmMain>();
        auto cues = std::make_unique<TFakeCuePlayer>();
        FCues = cues.get();
        FMain->SetCuePlayer(std::move(cues));
        FMain->ToggleFullScreen();
        FMain->setWindowState(Qt::WindowNoState);
        FMain->resize(size);
        FMain->show();
        QVERIFY(QTest::qWaitForWindowExposed(FMain.get()));
    }
    // The staff of the tests: two 张伟 of different 部门, and two more.
    static void ImportStaff()
    {
        RunPeopleImport({Person("1023", "张伟", "销售部"), Person("1024", "张伟", "研发部"), Person("A007", "李娜", "财务部"),
                         Person("0099", "王芳", "销售部")},
                        AllFields());
    }
    // Space to load the prize, Space to roll, one tick.
    void Roll()
    {
        TDrawEngine& engine = FMain->Engine();
        engine.KeySpace();
        engine.KeySpace();
        engine.PreviewTick();
        QCOMPARE(engine.CurStatus(), TStatus::GameStart);
    }
    static QString DeptOf(const QString& title)
    {
        return QueryColumn(QStringLiteral("select p.Dept from tb_Person p join tb_Name n on n.id = p.NameID"
                                          " where n.Title = ?"),
                           {title})
            .value(0);
    }
    // The cards as "name|line under it".
    QStringList Cards() const
    {
        QStringList out;
        for (const TStageCard& c : FMain->CardsOnShow())
            out << c.Name + u'|' + c.Sub;
        return out;
    }
    // The label's block as painted, once every photo asked for is there.
    QImage PaintedNames()
    {
        FMain->lblLucky->grab(); // paints, asking for the photos
        QElapsedTimer waited;
        waited.start();
        while (FMain->People().LoadingPhotos() && waited.elapsed() < 10000)
            QTest::qWait(10);
        QCoreApplication::processEvents(); // the photos handed over
        return FMain->lblLucky->grab().toImage();
    }

private Q_SLOTS:
    void init()
    {
        FSinks = std::make_unique<TTestSinks>();
        FFolder = std::make_unique<TTempProgramFolder>();
    }
    void cleanup()
    {
        FMain.reset();
        FFolder.reset();
        FSinks.reset();
        AppWindows() = TAppWindows();
    }

    // The names roll as cards with their 部门 under them; the stop records
    // the names on show and leaves every card where it was.
    void cardsWithTheDeptUnderTheName()
    {
        ImportStaff();
        const QString prize = AddPrize(QStringLiteral("一等奖"), 3, 3, 1);
        MakeStage();
        Roll();
        QVERIFY(FMain->CardMode());
        QCOMPARE(FMain->CardsOnShow().size(), 3);
        for (const TStageCard& card : FMain->CardsOnShow()) {
            QCOMPARE(card.Sub, DeptOf(card.Name));
            QVERIFY(card.Photo.isEmpty());
        }
        // The label's text is the names, one a line; each stands in its card.
        QStringList names;
        for (const TStageCard& card : FMain->CardsOnShow())
            names << card.Name;
        QCOMPARE(FMain->lblLucky->text(), names.join(u'\n') + u'\n');
        const QList<QRect> rects = FMain->lblLucky->LineRects();
        QCOMPARE(rects.size(), 3);
        for (const QRect& r : rects)
            QVERIFY(FMain->NamesArea().contains(r));

        const QRect before = FMain->lblLucky->geometry();
        FMain->Engine().KeySpace(); // stop
        QCOMPARE(Sorted(WinnersOf(prize)), Sorted(names));
        QCOMPARE(FMain->lblLucky->geometry(), before);
        QCOMPARE(FMain->lblLucky->LineRects(), rects);
        QCOMPARE(FMain->lblLucky->text(), names.join(u'\n') + u'\n');
    }

    // "名字下方显示": 部门, 工号 or nothing; without a choice, 部门 when
    // anybody has one. Names without anything under them and no photo are
    // the plain names they always were.
    void theLineUnderTheName_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<bool>("anyDept");
        QTest::addColumn<bool>("cards");
        QTest::addColumn<QString>("line"); // of 李娜's card
        QTest::newRow("部门") << "Dept" << true << true << "财务部";
        QTest::newRow("工号") << "EmpNo" << true << true << "A007";
        QTest::newRow("nothing") << "None" << true << false << "";
        QTest::newRow("no choice, some 部门") << "" << true << true << "财务部";
        QTest::newRow("no choice, no 部门") << "" << false << false << "";
        QTest::newRow("部门 chosen, nobody has one") << "Dept" << false << false << "";
        QTest::newRow("工号 chosen, nobody has a 部门") << "EmpNo" << false << true << "A007";
    }
    void theLineUnderTheName()
    {
        QFETCH(QString, stored);
        QFETCH(bool, anyDept);
        QFETCH(bool, cards);
        QFETCH(QString, line);
        TPeopleFields fields = AllFields();
        fields.Dept = anyDept;
        RunPeopleImport({Person("A007", "李娜", "财务部")}, fields);
        if (!stored.isEmpty())
            QVERIFY(WriteIniString(kPeopleSection, QStringLiteral("NameSubLine"), stored));
        AddPrize(QStringLiteral("一等奖"), 1, 1, 1);
        MakeStage();
        Roll();
        QCOMPARE(FMain->CardMode(), cards);
        QCOMPARE(FMain->lblLucky->text(), QStringLiteral("李娜\n"));
        if (cards)
            QCOMPARE(Cards(), QStringList{QStringLiteral("李娜|") + line});
        else
            QVERIFY(FMain->CardsOnShow().isEmpty());
    }

    // Photos come from the folder 照片, matched by 工号, then by title, then
    // by name; they are scaled once on their own thread and drawn in the
    // card. A card whose photo is not there yet shows a place for it.
    void photosFromThePhotoFolder()
    {
        ImportStaff();
        const QString folder = GetExePath(kPhotoFolder);
        QVERIFY(QDir().mkpath(folder));
        WritePicture(folder + QStringLiteral("/1023.png"), QSize(300, 400), Qt::red);
        WritePicture(folder + QStringLiteral("/张伟（研发部）.jpg"), QSize(64, 64), Qt::blue);
        WritePicture(folder + QStringLiteral("/李娜.png"), QSize(80, 80), Qt::green);
        AddPrize(QStringLiteral("一等奖"), 4, 4, 1);
        MakeStage();
        Roll();
        QVERIFY(FMain->CardMode());
        QHash<QString, QString> photoOf;
        for (const TStageCard& card : FMain->CardsOnShow())
            photoOf.insert(card.Name, QFileInfo(card.Photo).fileName());
        QCOMPARE(photoOf.value(QStringLiteral("张伟（销售部）")), QStringLiteral("1023.png"));
        QCOMPARE(photoOf.value(QStringLiteral("张伟（研发部）")), QStringLiteral("张伟（研发部）.jpg"));
        QCOMPARE(photoOf.value(QStringLiteral("李娜")), QStringLiteral("李娜.png"));
        QCOMPARE(photoOf.value(QStringLiteral("王芳")), QString());

        // Drawn in the photo's place of each card (four cards: beside the name).
        const TCardsLayout& layout = FMain->CardsLayout();
        QVERIFY(!layout.PhotoAbove);
        QVERIFY(layout.PhotoSide > 0);
        const QImage painted = PaintedNames();
        const qreal ratio = painted.devicePixelRatio();
        const QHash<QString, QColor> colours{{QStringLiteral("张伟（销售部）"), Qt::red},
                                             {QStringLiteral("张伟（研发部）"), Qt::blue},
                                             {QStringLiteral("李娜"), Qt::green}};
        for (qsizetype i = 0; i < FMain->CardsOnShow().size(); ++i) {
            const QString name = FMain->CardsOnShow().at(i).Name;
            if (!colours.contains(name))
                continue;
            const QPoint centre = layout.PhotoRect(layout.Cells.at(i)).center() * ratio;
            const QColor got = painted.pixelColor(centre);
            const QColor want = colours.value(name);
            QVERIFY2(qAbs(got.red() - want.red()) < 40 && qAbs(got.green() - want.green()) < 40
                         && qAbs(got.blue() - want.blue()) < 40,
                     qPrintable(name + QStringLiteral(": ") + got.name()));
        }

        // The roll matches from what it read when it started: the folder
        // gone, the next tick still finds every photo without a file.
        QVERIFY(QDir(folder).removeRecursively());
        FMain->Engine().PreviewTick();
        for (const TStageCard& card : FMain->CardsOnShow())
            if (card.Name != QStringLiteral("王芳"))
                QVERIFY2(!card.Photo.isEmpty(), qPrintable(card.Name));

        // "显示照片" off: no photos, the 部门 stays.
        QVERIFY(WritePhotosSetting(false));
        FMain->InitSetting();
        QVERIFY(FMain->CardMode());
        QCOMPARE(FMain->CardsLayout().PhotoSide, 0);
        for (const TStageCard& card : FMain->CardsOnShow())
            QVERIFY(card.Photo.isEmpty());
    }

    // A 照片 field naming a file by its path; one card: the photo above the name.
    void aPhotoFieldAndOneCard()
    {
        const QString picture = FFolder->Path() + QStringLiteral("elsewhere/lina.png");
        QVERIFY(QDir().mkpath(FFolder->Path() + QStringLiteral("elsewhere")));
        WritePicture(picture, QSize(120, 60), Qt::yellow);
        RunPeopleImport({Person("A007", "李娜", "财务部", picture)}, AllFields());
        AddPrize(QStringLiteral("一等奖"), 1, 1, 1);
        MakeStage();
        Roll();
        QCOMPARE(FMain->CardsOnShow().size(), 1);
        QCOMPARE(FMain->CardsOnShow().first().Photo, picture);
        const TCardsLayout& layout = FMain->CardsLayout();
        QVERIFY(layout.PhotoAbove);
        const QRect photo = layout.PhotoRect(layout.Cells.first());
        QVERIFY(photo.bottom() < layout.NameRect(layout.Cells.first()).top());
        const QImage painted = PaintedNames();
        const QColor got = painted.pixelColor(photo.center() * painted.devicePixelRatio());
        QVERIFY2(got.red() > 200 && got.green() > 200 && got.blue() < 60, qPrintable(got.name()));
    }

    // 1, 10 and 50 winners a round on a hall's screen: cards of one size,
    // each whole inside the area between the titles and the bottom band,
    // none over another.
    void cardsFitTheStage_data()
    {
        QTest::addColumn<int>("perRound");
        QTest::newRow("one") << 1;
        QTest::newRow("ten") << 10;
        QTest::newRow("fifty") << 50;
    }
    void cardsFitTheStage()
    {
        QFETCH(int, perRound);
        QList<TPersonRow> rows;
        const QStringList depts{"销售部", "研发部", "财务部", "人事部", "市场部"};
        for (int i = 0; i < 60; ++i)
            rows << Person(QString::number(2000 + i), QStringLiteral("员工%1号").arg(i), depts.at(i % 5));
        RunPeopleImport(rows, AllFields());
        AddPrize(QStringLiteral("一等奖"), perRound, perRound, 1);
        MakeStage(QSize(1920, 1080));
        Roll();
        QCOMPARE(FMain->CardsOnShow().size(), perRound);
        const TCardsLayout& layout = FMain->CardsLayout();
        const QRect area = FMain->NamesArea();
        const QList<QRect> rects = FMain->lblLucky->LineRects();
        for (qsizetype i = 0; i < rects.size(); ++i) {
            QVERIFY(area.contains(rects.at(i)));
            QCOMPARE(rects.at(i).size(), layout.Card);
            for (qsizetype j = 0; j < i; ++j)
                QVERIFY(!rects.at(i).intersects(rects.at(j)));
            // The name and the line under it fit their card.
            const QRect cell = layout.Cells.at(i);
            QVERIFY(cell.contains(layout.NameRect(cell)));
            QVERIFY(cell.contains(layout.SubRect(cell)));
            QVERIFY(QFontMetrics(layout.NameFont).horizontalAdvance(FMain->CardsOnShow().at(i).Name)
                    <= layout.NameRect(cell).width());
        }
        // As large as the names' font allows: one card is at the configured size.
        if (perRound == 1)
            QCOMPARE(layout.NameFont, FMain->lblLucky->font());
    }

    // "隐私显示": the stage and the results show masked names; the
    // database and the winners keep the whole names.
    void privacyOnTheStageAndInTheResults()
    {
        ImportStaff();
        QVERIFY(WritePrivacySetting(true));
        const QString prize = AddPrize(QStringLiteral("一等奖"), 4, 4, 1);
        MakeStage();
        Roll();
        const QStringList masked{QStringLiteral("张*（销售部）"), QStringLiteral("张*（研发部）"), QStringLiteral("李*"),
                                 QStringLiteral("王*")};
        QStringList shown;
        for (const TStageCard& card : FMain->CardsOnShow())
            shown << card.Name;
        QCOMPARE(Sorted(shown), Sorted(masked));
        QCOMPARE(Sorted(FMain->lblLucky->text().split(u'\n', Qt::SkipEmptyParts)), Sorted(masked));

        FSinks->Answers << true; // show the results
        FMain->Engine().KeySpace();
        QCOMPARE(FMain->CurStatus(), TStatus::ShowLucky);
        QCOMPARE(Sorted(WinnersOf(prize)),
                 (QStringList{"张伟（研发部）", "张伟（销售部）", "李娜", "王芳"}));
        // The grid of the results: the prize's heading, then its winners.
        QVERIFY(FMain->ResultsGridOnShow());
        const QStringList lines = FMain->lblLucky->text().split(u'\n');
        QCOMPARE(lines.first(), QStringLiteral("一等奖（4名）"));
        QCOMPARE(Sorted(lines.mid(1, 4)), Sorted(masked));
        for (const char* name : {"李娜", "王芳", "张伟"})
            QVERIFY2(!FMain->lblLucky->text().contains(QString::fromUtf8(name)), name);
    }

    // Turned on while names are on show, the stage masks them at once.
    void privacyTakesEffectAtOnce()
    {
        AddNames({QStringLiteral("John Smith")});
        AddPrize(QStringLiteral("一等奖"), 1, 1, 1);
        MakeStage();
        Roll();
        QVERIFY(!FMain->CardMode());
        QCOMPARE(FMain->lblLucky->text(), QStringLiteral("John Smith\n"));
        QVERIFY(WritePrivacySetting(true));
        FMain->InitSetting();
        QCOMPARE(FMain->lblLucky->text(), QStringLiteral("J*** S****\n"));
        QCOMPARE(FMain->Engine().NameList_Preview(), QStringList{QStringLiteral("John Smith")});
    }

    // A photo is cut to the middle square and scaled to the side asked for;
    // a file that is no picture gives nothing.
    void photosAreCutAndScaled()
    {
        const QString wide = FFolder->Path() + QStringLiteral("wide.png");
        WritePicture(wide, QSize(400, 200), Qt::red, Qt::blue);
        const QImage scaled = TPhotoLoader::Scale(wide, 48);
        QCOMPARE(scaled.size(), QSize(48, 48));
        // The middle of the photo: red on the left half, blue on the right.
        QVERIFY(scaled.pixelColor(4, 24).red() > 200);
        QVERIFY(scaled.pixelColor(43, 24).blue() > 200);
        QFile text(FFolder->Path() + QStringLiteral("fake.png"));
        QVERIFY(text.open(QIODevice::WriteOnly));
        text.write("not a picture");
        text.close();
        QVERIFY(TPhotoLoader::Scale(text.fileName(), 48).isNull());
        QVERIFY(TPhotoLoader::Scale(FFolder->Path() + QStringLiteral("missing.png"), 48).isNull());
    }
};

QTEST_MAIN(TestStagePeople)
#include "tst_stage_people.moc"
