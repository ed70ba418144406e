// The stage's layout: nothing the hall is meant to read overlaps anything
// else, and everything lies on the screen. The real stage at the sizes of
// the halls' displays: titles laid out from their measured heights, the
// verifiable draw's panels, the end-of-draw question and the results.

#include "StageTestKit.h"
#include "uCjkFonts.h"
#include "uCommitmentPanel.h"
#include "uDrawCommitment.h"
#include "uStageCards.h"
#include "uStageLayout.h"
#include "uUiHelper.h"
#include "uVerifiableDraw.h"
#include "ufrmMain.h"

#include <QFile>
#include <QMessageBox>
#include <QTest>

namespace {

// Replaces the whole config file with the given text, truncating any earlier contents. The tests
// call it before the window is made. A failed open fails the test, but QVERIFY returns only from
// this helper, so the caller goes on.
void WriteConfig(const QByteArray& text)
{
    QFile f(GetExePath(kConfigFile));
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(text);
}

QString Describe(const QRect& r)
{
    // Formats a rectangle as "x,y wxh" for failure messages; for example, QRect(10, 20, 300, 40)
    // gives "10,20 300x40".
    return QStringLiteral("%1,%2 %3x%4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
}

// The lines of what lblLucky shows, as far as they are on show.
QList<QRect> ShownLines(const TFrmMain& Main)
{
    // A hidden label, or one with no text, gives an empty list, so a loop over the lines then
    // checks nothing. Where a count of lines is compared, an empty list fails instead.
    if (!Main.lblLucky->isVisible() || Main.lblLucky->text().isEmpty())
        return {};
    return Main.lblLucky->LineRects();
}

QFont Face(int points, bool bold = false)
{
    // Sets the size in points, so the height in pixels follows the screen's logical DPI. PixelFace
    // below fixes the pixel size instead and does not depend on DPI.
    QFont f(FaceToUse(QStringLiteral("Tahoma")));
    f.setPointSize(points);
    f.setBold(bold);
    return f;
}

QFont PixelFace(int pixels, bool bold = false)
{
    QFont f(FaceToUse(QStringLiteral("Tahoma")));
    f.setPixelSize(pixels);
    f.setBold(bold);
    return f;
}

QSize Measured(const QFont& font, const QString& text)
{
    const QFontMetrics fm(font);
    // The width is the larger of the advance and the ink's bounding width, plus 2 pixels of slack;
    // for example, an advance of 100 with a bounding width of 103 gives 105. The height is the
    // font's line height, not the height of the ink.
    return QSize(std::max(fm.horizontalAdvance(text), fm.boundingRect(text).width()) + 2, fm.height());
}

// Names of one, three and many characters, some of them long: a title told
// apart by its 部门, a Latin name, a company's full name.
QStringList Winners(int count, bool longNames)
{
    // Each name gets its 1-based index appended, so names stay distinct when the list wraps. For
    // example, with short names, i = 5 wraps to the first entry and gives "张伟6". The results test
    // depends on this when it compares the winners in order.
    static const QStringList shortOnes = {QStringLiteral("张伟"), QStringLiteral("欧阳娜娜"), QStringLiteral("王芳"),
                                          QStringLiteral("李"), QStringLiteral("赵小明")};
    static const QStringList longOnes = {QStringLiteral("张伟（北京分公司市场营销部）"), QStringLiteral("Maximilian Alexander Huntington-Whitley"),
                                         QStringLiteral("欧阳娜娜（上海研发中心）"), QStringLiteral("司马相如（深圳华南区销售一部）")};
    QStringList names;
    for (int i = 0; i < count; ++i)
        names << (longNames ? longOnes.at(i % longOnes.size()) : shortOnes.at(i % shortOnes.size()))
                     + QString::number(i + 1);
    return names;
}

TDrawCommitment SomeCommitment()
{
    TDrawCommitment c;
    // Each field has the full length the panel must show: a 32-byte seed and 64-character hashes.
    // PublicValue matches the value DrawToTheEnd types in, and Entered marks that value as given.
    c.Seed = QByteArray(32, '\x5a');
    c.Commitment = QString(64, u'9');
    c.ParticipantsSha256 = QString(64, u'a');
    c.PrizesSha256 = QString(64, u'e');
    c.PrizeSort = QStringLiteral("asc");
    c.PublicValue = QStringLiteral("86190427");
    c.Entered = true;
    return c;
}

// Chooses what the layout test puts in the panel's place: no panel, the commitment before the
// draw, or the revealed seed after it.
enum TPanel { NoPanel, CommitmentPanel, SeedPanel };

} // namespace

// Registering TPanel with the meta-type system lets QTest::addColumn and QFETCH carry it as a data
// column.
Q_DECLARE_METATYPE(TPanel)

class TestStageLayout : public QObject {
    Q_OBJECT

    std::unique_ptr<TTestSinks> FSinks;
    // The window may use the sinks and the temporary folder. cleanup therefore resets them
    // explicitly: the window first, then the folder, then the sinks.
    std::unique_ptr<TTempProgramFolder> FFolder;
    std::unique_ptr<TFrmMain> FMain;

    void MakeWindow(QSize size)
    {
        // The window is shown and exposed before its state is touched. If it opened full-screen,
        // it is switched out of that state and then cleared to a normal state, because a
        // full-screen or maximised window would ignore the resize. QTRY_COMPARE waits, up to its
        // default timeout, for the window system to apply the new size.
        FMain = std::make_unique<TFrmMain>();
        FMain->SetCuePlayer(std::make_unique<TFakeCuePlayer>());
        FMain->show();
        QVERIFY(QTest::qWaitForWindowExposed(FMain.get()));
        if (FMain->IsFullScreen())
            FMain->ToggleFullScreen();
        FMain->setWindowState(Qt::WindowNoState);
        FMain->resize(size);
        QTRY_COMPARE(FMain->size(), size);
    }

    static void AddStaff(int count)
    {
        // Gives zero-padded names such as "参会者001" up to "参会者060" for 60 people, so every name is
        // distinct.
        QStringList names;
        for (int i = 0; i < count; ++i)
            names << QStringLiteral("参会者%1").arg(i + 1, 3, 10, QLatin1Char('0'));
        AddNames(names);
    }

    static void VerifiableSizes()
    {
        // The three verifiable-draw tests share these rows. The smallest screen is tried with both
        // a single winner and 50 winners.
        QTest::addColumn<QSize>("size");
        QTest::addColumn<int>("winners");
        QTest::newRow("1920 x 1080, 10 winners") << QSize(1920, 1080) << 10;
        QTest::newRow("1366 x 768, 10 winners") << QSize(1366, 768) << 10;
        QTest::newRow("1280 x 720, 1 winner") << QSize(1280, 720) << 1;
        QTest::newRow("1280 x 720, 50 winners") << QSize(1280, 720) << 50;
    }
    // A verifiable draw of two prizes, the second of Winners places.
    void SetUpVerifiableDraw(QSize Size, int Winners)
    {
        // The titles reach the window through this config, written before MakeWindow. The 60 staff
        // are more than the 3 + 50 places of the largest row.
        WriteConfig(QByteArray("[Main]\nMainTitle=星辰科技2027年会\nSubTitle=幸运大抽奖\n"));
        QVERIFY(SetVerifiableDrawEnabled(true));
        AddPrize(QStringLiteral("二等奖"), 3, 3, 1, QStringLiteral("笔记本电脑"));
        AddPrize(QStringLiteral("特等奖"), Winners, Winners, 2, QStringLiteral("新能源汽车一辆"));
        AddStaff(60);
        MakeWindow(Size);
    }
    // From the commitment to the last stop; the question that ends the draw
    // is answered ShowResults, and where it stood is given back.
    QRect DrawToTheEnd(QMessageBox::StandardButton ShowResults)
    {
        // The first Space shows the commitment. The public value is queued for the sinks before
        // the second Space and equals SomeCommitment's PublicValue.
        QTest::keyClick(FMain.get(), Qt::Key_Space);
        FSinks->Inputs << QStringLiteral("86190427");
        QTest::keyClick(FMain.get(), Qt::Key_Space);
        QRect box;
        // Each round is one Space to roll, a wait until names roll, and one Space to stop. Only
        // the second round's stop asks the last question, so the answer is queued just before it.
        for (int round = 0; round < 2; ++round) {
            QTest::keyClick(FMain.get(), Qt::Key_Space);
            // If no names roll within qWaitFor's default timeout, an empty rectangle is returned.
            // Callers check for an empty rectangle and then fail.
            if (!QTest::qWaitFor([this] { return !FMain->Engine().NameList_Preview().isEmpty(); }))
                return QRect();
            if (round == 1) {
                InstallWidgetMessageBoxes();
                // The box's frame geometry is recorded in screen coordinates before it is answered
                // with ShowResults.
                AnswerNextBox([&](QMessageBox* b) { box = b->frameGeometry(); }, ShowResults);
            }
            QTest::keyClick(FMain.get(), Qt::Key_Space);
        }
        // Messages go back to the sinks, so later prompts in the test are not shown as real boxes.
        SetMsgSink(FSinks.get());
        return box;
    }

private Q_SLOTS:
    // For each size there are 3 winner counts, 2 kinds of names and 5 variants, giving 30 rows,
    // plus the two commitment rows: 32 rows a size, 96 in all. The commitment rows have 0 winners
    // because no names area is laid out then.
    void nothingOverlapsAndAllIsOnScreen_data()
    {
        QTest::addColumn<QSize>("size");
        QTest::addColumn<int>("winners");
        QTest::addColumn<bool>("longNames");
        QTest::addColumn<bool>("cards");
        QTest::addColumn<TPanel>("panel");
        QTest::addColumn<bool>("question");
        QTest::addColumn<bool>("picture");
        const QList<QSize> sizes = {QSize(1920, 1080), QSize(1366, 768), QSize(1280, 720)};
        for (const QSize& size : sizes) {
            const QString at = QStringLiteral("%1x%2").arg(size.width()).arg(size.height());
            for (int winners : {1, 10, 50}) {
                for (bool longNames : {false, true}) {
                    const QString row = QStringLiteral("%1, %2 %3").arg(at).arg(winners).arg(longNames ? "long names" : "names");
                    QTest::newRow(qPrintable(row + QStringLiteral(", rolling")))
                        << size << winners << longNames << false << NoPanel << false << false;
                    QTest::newRow(qPrintable(row + QStringLiteral(", cards, picture")))
                        << size << winners << longNames << true << NoPanel << false << true;
                    QTest::newRow(qPrintable(row + QStringLiteral(", last stop: question")))
                        << size << winners << longNames << false << NoPanel << true << true;
                    QTest::newRow(qPrintable(row + QStringLiteral(", seed and question")))
                        << size << winners << longNames << false << SeedPanel << true << false;
                    QTest::newRow(qPrintable(row + QStringLiteral(", cards, seed, question, picture")))
                        << size << winners << longNames << true << SeedPanel << true << true;
                }
            }
            QTest::newRow(qPrintable(at + QStringLiteral(", the commitment")))
                << size << 0 << false << false << CommitmentPanel << false << false;
            QTest::newRow(qPrintable(at + QStringLiteral(", the commitment and a box")))
                << size << 0 << false << false << CommitmentPanel << true << false;
        }
    }
    // The layout's rectangles, at the displays of real halls, with the
    // stage's own fonts: titles of 48 and 25 points, the corner lines of a
    // verifiable draw, a long status line, the banner with its item.
    void nothingOverlapsAndAllIsOnScreen()
    {
        QFETCH(QSize, size);
        QFETCH(int, winners);
        QFETCH(bool, longNames);
        QFETCH(bool, cards);
        QFETCH(TPanel, panel);
        QFETCH(bool, question);
        QFETCH(bool, picture);

        TStageLayoutInput in;
        in.Stage = size;
        in.Clock = Measured(PixelFace(20), QStringLiteral("20:45:07"));
        in.Tips = Measured(PixelFace(20), QStringLiteral("所有功能尽在右键菜单中"));
        in.Status = Measured(PixelFace(22), QStringLiteral("正在抽取 特等奖，本轮抽取 10 名（第1轮 / 总5轮，已抽0名 / 共 50名）"));
        in.MainTitle = Measured(Face(48, true), QStringLiteral("星辰科技2027年会"));
        in.SubTitle = Measured(Face(25, true), QStringLiteral("幸运大抽奖"));
        const QSize verify = Measured(PixelFace(16), QStringLiteral("公证抽奖  公证码 9999 9999 9999 9999 …  记录链 0123abcd"));
        const QSize value = Measured(Face(24, true), QStringLiteral("现场随机数 86190427"));
        // The corner block is as wide as the wider of its two lines, and as tall as both lines
        // stacked with 4 pixels between them.
        in.Corner = QSize(std::max(verify.width(), value.width()), verify.height() + 4 + value.height());
        in.BannerTitle = Measured(PixelFace(BannerPixelSize(size.height()), true), QStringLiteral("特等奖"));
        // The item's font is 11/20 of the banner's pixel size; for example, a banner of 60 pixels
        // would give an item of 33 pixels.
        in.BannerItem = Measured(PixelFace(BannerPixelSize(size.height()) * 11 / 20), QStringLiteral("奖品：新能源汽车一辆"));
        if (picture)
            in.Picture = QSize(640, 480);
        // The panel has no parent and lives on the stack. The lambda captures it by reference, so
        // it is only valid during this call to LayoutStage. The layout offers a room, the panel
        // fits itself to it, and its resulting size is returned.
        TCommitmentPanel commitment(nullptr);
        if (panel == CommitmentPanel)
            commitment.ShowCommitment(SomeCommitment());
        if (panel == SeedPanel)
            commitment.ShowRevealedSeed(SomeCommitment(), QString(64, u'c'));
        if (panel != NoPanel) {
            in.Panel = [&commitment](QSize room) {
                commitment.FitTo(room);
                return commitment.size();
            };
            // Only the revealed seed goes below the names; the commitment takes the middle.
            in.PanelBelowNames = panel == SeedPanel;
        }
        if (question)
            in.Question = QSize(310, 130); // a two-line question, its frame and buttons

        const TStageLayout layout = LayoutStage(in);
        QList<std::pair<QString, QRect>> readable = layout.Readable();
        const QRect screen(QPoint(0, 0), size);
        QVERIFY(!layout.MainTitle.isEmpty());
        QVERIFY(!layout.SubTitle.isEmpty());
        QVERIFY(!layout.Status.isEmpty());
        QVERIFY(!layout.Corner.isEmpty());
        // The banner must be at least a twentieth of the stage's height: 54 pixels at 1080 and 36
        // pixels at 720.
        QVERIFY(layout.BannerTitle.height() * 20 >= size.height());
        QCOMPARE(layout.Question.isEmpty(), !question);
        QCOMPARE(layout.Panel.isEmpty(), panel == NoPanel);
        // The commitment rows never ask for a picture, so on them this only checks that the
        // picture stays empty.
        QCOMPARE(layout.Picture.isEmpty(), !picture || panel == CommitmentPanel);
        if (panel == CommitmentPanel) {
            // The middle is the commitment's: no hint shows through it.
            QVERIFY(layout.Names.isEmpty());
        } else {
            QVERIFY(!layout.Names.isEmpty());
            // The names in the area the layout gave them, as the stage lays
            // them out: in columns, or as cards.
            const QStringList names = Winners(winners, longNames);
            // Names are fitted 4 pixels inside each edge; for example, an area of 1000x400 gives
            // them 992x392. The block is then centred in the full area.
            const QRect inner = layout.Names.adjusted(4, 4, -4, -4);
            QList<QRect> cells;
            QSize block;
            if (cards) {
                QList<TStageCard> people;
                for (const QString& n : names)
                    people << TStageCard{n, QStringLiteral("市场营销部"), QStringLiteral("photo.png")};
                TCardLook look;
                look.NameFont = Face(35);
                look.SubLine = look.Photos = true;
                const TCardsLayout l = LayoutCards(people, look, inner.size());
                cells = l.Cells;
                block = l.Block;
            } else {
                TTextWidths widths;
                const TNamesLayout l = FitNames(names, Face(35), inner.size(), widths);
                cells = l.Cells;
                block = l.Block;
            }
            // Cells are relative to the block's top-left corner. Translating them by the centred
            // block's origin puts them in stage coordinates before the containment check.
            const QPoint origin = CentredIn(layout.Names, block).topLeft();
            QCOMPARE(cells.size(), names.size());
            for (qsizetype i = 0; i < cells.size(); ++i) {
                const QRect cell = cells.at(i).translated(origin);
                QVERIFY2(layout.Names.contains(cell), qPrintable(names.at(i) + QStringLiteral(" at ") + Describe(cell)
                                                                 + QStringLiteral(" outside ") + Describe(layout.Names)));
                // Each name's cell joins the readable list, so it is checked against the screen,
                // the band and every other item.
                readable << std::pair{names.at(i), cell};
            }
        }
        for (qsizetype i = 0; i < readable.size(); ++i) {
            const auto& [what, r] = readable.at(i);
            QVERIFY2(screen.contains(r), qPrintable(what + QStringLiteral(" off the screen: ") + Describe(r)));
            // Only the clock, the status line and the tip may lie over the band; every other item
            // must stay clear of it.
            QVERIFY2(!r.intersects(layout.Band) || what == u"clock" || what == u"status line" || what == u"tip",
                     qPrintable(what + QStringLiteral(" over the band: ") + Describe(r)));
            // Each pair is checked once, with j after i. The names' cells come after the layout's
            // own entries, so a cell always meets the area's entry as o.
            for (qsizetype j = i + 1; j < readable.size(); ++j) {
                const auto& [other, o] = readable.at(j);
                // The names lie inside their own area, on purpose.
                if (what == u"names" && !layout.Names.isEmpty() && layout.Names.contains(o))
                    continue;
                QVERIFY2(!r.intersects(o), qPrintable(what + QStringLiteral(" at ") + Describe(r) + QStringLiteral(" and ")
                                                      + other + QStringLiteral(" at ") + Describe(o)));
            }
        }
    }

    void theResultsPagesStayInTheirArea_data()
    {
        QTest::addColumn<QSize>("area");
        QTest::addColumn<bool>("longNames");
        QTest::newRow("1920 x 1080's area") << QSize(1896, 760) << false;
        QTest::newRow("1280 x 720's area, long names") << QSize(1264, 330) << true;
        QTest::newRow("a small area") << QSize(400, 120) << true;
    }
    void theResultsPagesStayInTheirArea()
    {
        QFETCH(QSize, area);
        QFETCH(bool, longNames);
        // The 63 winners split as 1, 12 and 50 across the three sections, starting at offsets 0, 1
        // and 13.
        const QStringList winners = Winners(63, longNames);
        QList<TResultSection> sections = {
            {QStringLiteral("特等奖（1名）  奖品：新能源汽车一辆"), winners.mid(0, 1)},
            {QStringLiteral("一等奖（12名）  奖品：笔记本电脑"), winners.mid(1, 12)},
            {QStringLiteral("二等奖（50名）"), winners.mid(13, 50)},
        };
        QFont heading = Face(35, true);
        const TResultsLayout results = LayoutResults(sections, heading, Face(35), area);
        QVERIFY(!results.Pages.isEmpty());
        QStringList seen;
        QStringList headings;
        for (const TResultsPage& page : results.Pages) {
            QCOMPARE(page.Rects.size(), page.Texts.size());
            // Every page must start with a heading, so a continued prize is never shown without
            // its title.
            QVERIFY(!page.IsHeading.isEmpty() && page.IsHeading.first());
            for (qsizetype i = 0; i < page.Rects.size(); ++i) {
                QVERIFY2(QRect(QPoint(0, 0), area).contains(page.Rects.at(i)),
                         qPrintable(page.Texts.at(i) + QStringLiteral(" at ") + Describe(page.Rects.at(i))));
                for (qsizetype j = i + 1; j < page.Rects.size(); ++j)
                    QVERIFY2(!page.Rects.at(i).intersects(page.Rects.at(j)),
                             qPrintable(page.Texts.at(i) + QStringLiteral(" and ") + page.Texts.at(j)));
                (page.IsHeading.at(i) ? headings : seen) << page.Texts.at(i);
            }
        }
        // Every winner once, in order; each prize's heading first, marked
        // "（续）" where it goes on on another page.
        QCOMPARE(seen, winners);
        // The first heading is the first section's own, never a continuation.
        QCOMPARE(headings.first(), sections.first().Heading);
        for (const QString& h : headings)
            QVERIFY2(h == sections.at(0).Heading || h == sections.at(1).Heading || h == sections.at(2).Heading
                         || h == sections.at(1).Heading + QStringLiteral("（续）")
                         || h == sections.at(2).Heading + QStringLiteral("（续）"),
                     qPrintable(h));
        // Only the row with a 120-pixel area is under 200 pixels. Its 63 names plus three headings
        // must take more than one page.
        if (area.height() < 200)
            QVERIFY(results.Pages.size() > 1);
    }

    void init()
    {
        // Each test function gets new sinks and a new temporary program folder, created before it
        // runs.
        FSinks = std::make_unique<TTestSinks>();
        FFolder = std::make_unique<TTempProgramFolder>();
    }
    void cleanup()
    {
        // Messages are routed back to the sinks before the window is destroyed. The window is
        // destroyed before the folder and the sinks it may still use.
        SetMsgSink(FSinks.get());
        FMain.reset();
        FFolder.reset();
        FSinks.reset();
    }

    void titlesLaidOutFromTheirHeights_data()
    {
        QTest::addColumn<QSize>("size");
        QTest::addColumn<int>("mainSize");
        QTest::addColumn<int>("subSize");
        QTest::newRow("48 over 25, 1920 x 1080") << QSize(1920, 1080) << 48 << 25;
        QTest::newRow("48 over 25, 1366 x 768") << QSize(1366, 768) << 48 << 25;
        QTest::newRow("48 over 25, 1280 x 720") << QSize(1280, 720) << 48 << 25;
        QTest::newRow("72 over 40, 1920 x 1080") << QSize(1920, 1080) << 72 << 40;
    }
    void titlesLaidOutFromTheirHeights()
    {
        QFETCH(QSize, size);
        QFETCH(int, mainSize);
        QFETCH(int, subSize);
        // The font sizes go into the config as MainTitleFontSize and SubTitleFontSize. The
        // 72-over-40 row checks that larger titles still stack without overlapping.
        WriteConfig(QStringLiteral("[Main]\nMainTitle=星辰科技2027年会\nMainTitleFontSize=%1\n"
                                   "SubTitle=幸运大抽奖\nSubTitleFontSize=%2\n")
                        .arg(mainSize)
                        .arg(subSize)
                        .toUtf8());
        MakeWindow(size);
        const QRect main = FMain->lblMainTitle->geometry();
        const QRect sub = FMain->lblSubTitle->geometry();
        QVERIFY2(!main.intersects(sub), qPrintable(Describe(main) + QStringLiteral(" / ") + Describe(sub)));
        // The subtitle must start lower than the main title, not merely avoid it.
        QVERIFY(sub.top() > main.top());
        QVERIFY(FMain->rect().contains(main));
        QVERIFY(FMain->rect().contains(sub));
    }

    void theHintStaysClearOfTheCommitment_data() { VerifiableSizes(); }
    void theHintStaysClearOfTheCommitment()
    {
        QFETCH(QSize, size);
        QFETCH(int, winners);
        SetUpVerifiableDraw(size, winners);
        TCommitmentPanel* panel = FMain->pnlCommitment;
        // A first draw taken back, the winners cleared: the stage invites the
        // next Space, and that Space shows the commitment of a new draw.
        QTest::keyClick(FMain.get(), Qt::Key_Space);
        QVERIFY(panel->isVisible());
        // The queued true answers the confirmation NPrizeAgainClick asks for.
        FSinks->Answers << true;
        FMain->NPrizeAgainClick();
        QTest::keyClick(FMain.get(), Qt::Key_Space);
        QVERIFY(panel->isVisible());
        // After the new draw's Space, the panel must show the new commitment, not a seed.
        QVERIFY(!panel->ShowsSeed());
        QVERIFY(FMain->rect().contains(panel->geometry()));
        // If nothing is on show, no line is checked; otherwise each shown line must lie outside
        // the panel.
        for (const QRect& line : ShownLines(*FMain))
            QVERIFY2(!line.intersects(panel->geometry()),
                     qPrintable(FMain->lblLucky->text() + QStringLiteral(" at ") + Describe(line)
                                + QStringLiteral(" under the panel at ") + Describe(panel->geometry())));
    }

    void theLastQuestionLeavesTheSeedInSight_data() { VerifiableSizes(); }
    void theLastQuestionLeavesTheSeedInSight()
    {
        QFETCH(QSize, size);
        QFETCH(int, winners);
        SetUpVerifiableDraw(size, winners);
        // Answering No keeps the stage on the last winners with the seed revealed. An empty
        // rectangle here means the draw never reached the question.
        const QRect box = DrawToTheEnd(QMessageBox::No);
        QVERIFY(!box.isEmpty());
        TCommitmentPanel* panel = FMain->pnlCommitment;
        QVERIFY(panel->ShowsSeed());
        // The box was recorded in screen coordinates, while the panel's geometry is in window
        // coordinates. Shifting the panel by the window's global origin makes the two comparable.
        const QPoint origin = FMain->mapToGlobal(QPoint(0, 0));
        const QRect onScreen = panel->geometry().translated(origin);
        QVERIFY2(!box.intersects(onScreen), qPrintable(QStringLiteral("the question at ") + Describe(box)
                                                       + QStringLiteral(" over the panel at ") + Describe(onScreen)));
        QVERIFY(QRect(origin, FMain->size()).contains(box));
        // The last winners are in view, clear of both.
        QCOMPARE(ShownLines(*FMain).size(), winners);
        for (const QRect& line : ShownLines(*FMain)) {
            QVERIFY(!line.intersects(panel->geometry()));
            QVERIFY(!line.translated(origin).intersects(box));
        }
    }

    void theResultsStayClearOfTheSeed_data() { VerifiableSizes(); }
    void theResultsStayClearOfTheSeed()
    {
        QFETCH(QSize, size);
        QFETCH(int, winners);
        SetUpVerifiableDraw(size, winners);
        // Answering Yes switches to the results; the check fails if the draw never reached the
        // question.
        QVERIFY(!DrawToTheEnd(QMessageBox::Yes).isEmpty());
        // The results, with the seed still on show for the photographs.
        QCOMPARE(FMain->CurStatus(), TStatus::ShowLucky);
        TCommitmentPanel* panel = FMain->pnlCommitment;
        QVERIFY(panel->isVisible());
        QVERIFY(FMain->rect().contains(panel->geometry()));
        const QList<QRect> lines = ShownLines(*FMain);
        QVERIFY(!lines.isEmpty());
        for (const QRect& line : lines) {
            QVERIFY2(!line.intersects(panel->geometry()),
                     qPrintable(Describe(line) + QStringLiteral(" under the panel at ") + Describe(panel->geometry())));
            // Each results line must also lie inside the window, besides staying clear of the
            // panel.
            QVERIFY2(FMain->rect().contains(line), qPrintable(Describe(line)));
        }
    }
};

// QTEST_MAIN creates the application object and runs every private slot. It calls init before each
// test function and cleanup after it, and runs a test once per row of its _data slot.
QTEST_MAIN(TestStageLayout)
#include "tst_stage_layout.moc"
