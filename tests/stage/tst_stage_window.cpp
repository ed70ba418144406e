// The stage window on the offscreen platform: design state, keys, the look
// taken from the settings file, where things sit at any size, the prize on
// show.

#include "StageTestKit.h"
#include "uCjkFonts.h"
#include "uColorText.h"
#include "uErrors.h"
#include "ufrmMain.h"

#include <QAction>
#include <QDir>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QFile>
#include <QLineEdit>
#include <QMenu>
#include <QScreen>
#include <QTest>
#include <QTimer>
#include <cmath>
#include <memory>

namespace {

// The face a default font name is drawn in here: the name itself where it
// is installed, otherwise the installed Chinese family that stands in for it.
QString DrawnFace(const QString& name)
{
    return QFontDatabase::hasFamily(name) ? name : StandInCjkFamily();
}

// The label's face can show the Chinese it is given.
bool ShowsChinese(const QLabel* label)
{
    // Both characters come from the stage's own captions; inFontUcs4 asks the label's primary font
    // for a glyph, so a face that lacks either one fails the check.
    return QFontMetrics(label->font()).inFontUcs4(U'奖') && QFontMetrics(label->font()).inFontUcs4(U'抽');
}

// Expected colours go through the program's own StringToColor and ToQColor, so a name such as
// "clMaroon" is compared with what those conversions give, not with RGB values written out here.
QColor Named(const char* name) { return ToQColor(StringToColor(QString::fromLatin1(name))); }

void WriteConfig(const QByteArray& text)
{
    QFile f(GetExePath(kConfigFile));
    // Truncate lets a shorter text fully replace a longer earlier one. A failed open returns from
    // this helper only, as QVERIFY does outside a test slot, so the caller carries on.
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    // The file closes when f leaves scope at the end of the helper, so the text is on disk before
    // the caller's next MakeWindow or InitSetting reads it.
    f.write(text);
}

} // namespace

// init gives each test slot fresh sinks and a fresh program folder. The window is made inside the
// slot, and cleanup deletes all three, the window first.
class TestStageWindow : public QObject {
    Q_OBJECT

    TTestSinks* FSinks = nullptr;
    TTempProgramFolder* FFolder = nullptr;
    // Only MakeWindow sets this, so it stays null in a slot that never calls it; deleting null in
    // cleanup then does nothing.
    TFrmMain* FMain = nullptr;
    // Borrowed pointer: after SetCuePlayer the window owns the cue player, so this is usable only
    // until cleanup deletes FMain.
    TFakeCuePlayer* FCues = nullptr;

    // With show false, the state the constructor leaves is checked without a showing. With show
    // true, the helper waits until the window is exposed, so that geometry, visibility and the
    // start-up cue are in place.
    void MakeWindow(bool show = true)
    {
        FMain = new TFrmMain;
        auto cues = std::make_unique<TFakeCuePlayer>();
        // Taken before the move, because cues is empty afterwards.
        FCues = cues.get();
        FMain->SetCuePlayer(std::move(cues));
        if (show) {
            FMain->show();
            // QVERIFY here returns from MakeWindow only; the calling slot goes on even if the
            // window was never exposed.
            QVERIFY(QTest::qWaitForWindowExposed(FMain));
        }
    }
    // Titles are centred against this width in tests where the window is still full screen, and so
    // as wide as the screen.
    int ScreenWidth() const { return FMain->screen()->geometry().width(); }
    // A window of ordinary size, so a test can choose it.
    void UseSize(QSize size)
    {
        // A full-screen window keeps the screen's size, so full screen is left first. Clearing the
        // window state also drops any maximised state that would override the resize.
        if (FMain->IsFullScreen())
            FMain->ToggleFullScreen();
        FMain->setWindowState(Qt::WindowNoState);
        FMain->resize(size);
        // QTRY_COMPARE keeps processing events, up to its default timeout, until the new size
        // holds, so nothing is measured against the old one.
        QTRY_COMPARE(FMain->size(), size);
    }

private Q_SLOTS:
    // The pointers left behind by the previous cleanup are simply overwritten with new objects.
    void init()
    {
        FSinks = new TTestSinks;
        FFolder = new TTempProgramFolder;
    }
    void cleanup()
    {
        // The window, built against the folder and the sinks, is deleted before them. FMain is
        // reset so that a slot that never calls MakeWindow deletes only null in its cleanup.
        delete FMain;
        FMain = nullptr;
        delete FFolder;
        delete FSinks;
    }

    // The window is never shown here, so every check reads the state that the constructor and the
    // settings leave.
    void designState()
    {
        MakeWindow(false);
        QCOMPARE(FMain->windowTitle(), QStringLiteral("晨川抽奖软件"));
        QVERIFY(FMain->windowFlags() & Qt::FramelessWindowHint);
        QVERIFY(FMain->windowFlags() & Qt::WindowStaysOnTopHint);
        QVERIFY(FMain->windowState() & Qt::WindowFullScreen);
        QCOMPARE(FMain->CurStatus(), TStatus::ExeRun);
        QCOMPARE(FMain->lblCurrentPrize->text(), QStringLiteral("请按空格键开始抽奖"));
        QCOMPARE(FMain->lblTime->text(), QStringLiteral("00:00:00"));
        QCOMPARE(FMain->lblTips->text(), QStringLiteral("所有功能尽在右键菜单中"));
        // No prize yet: no banner, no item.
        QVERIFY(FMain->lblBanner->text().isEmpty());
        // isVisibleTo(FMain) is used instead of isVisible: the window is not shown, so isVisible
        // would be false for every child and prove nothing.
        QVERIFY(!FMain->lblBanner->isVisibleTo(FMain));
        QVERIFY(FMain->lblPrizeTitle->text().isEmpty());
        QVERIFY(!FMain->lblPrizeTitle->isVisibleTo(FMain));
        QCOMPARE(FMain->lblTime->TextColor(), Named("clMaroon"));
        QCOMPARE(FMain->lblTips->TextColor(), Named("clMaroon"));
        QCOMPARE(FMain->lblCurrentPrize->TextColor(), Named("clYellow"));
        // The status line's size is set in pixels rather than points, so pixelSize is what carries
        // it.
        QCOMPARE(FMain->lblCurrentPrize->font().pixelSize(), 22);
        QVERIFY(FMain->lblMainTitle->font().bold());
        QVERIFY(FMain->lblSubTitle->font().bold());
        QVERIFY(FMain->imgBg->HasPicture());
        QCOMPARE(FMain->imgBg->Picture().size(), QSize(1280, 960));
        QVERIFY(FMain->imgBottom->HasPicture());
        QCOMPARE(FMain->imgBottom->Picture().size(), QSize(122, 50));
        QVERIFY(!FMain->imgPrizePic->HasPicture());

        // Intervals are in milliseconds. The preview and lucky timers stay off until a draw
        // starts, while the clock and the memory timer run from construction even without a
        // showing.
        QCOMPARE(FMain->tmrPreview->interval(), 100);
        QCOMPARE(FMain->tmrLucky->interval(), 20);
        QCOMPARE(FMain->tmrTime->interval(), 1000);
        QCOMPARE(FMain->tmrClearMemory->interval(), 5000);
        QVERIFY(!FMain->tmrPreview->isActive());
        QVERIFY(!FMain->tmrLucky->isActive());
        QVERIFY(FMain->tmrTime->isActive());
        QVERIFY(FMain->tmrClearMemory->isActive());
        QCOMPARE(FMain->pmMain->font().pointSize(), 11);
    }

    // There is one row per context-menu entry, in order and separators included, so position is
    // also the index into pmMain->actions(). Captions are compared exactly, including the trailing
    // space of the second step.
    void menuEntries_data()
    {
        QTest::addColumn<int>("position");
        QTest::addColumn<QString>("caption"); // "-" for a separator
        QTest::addColumn<int>("icon");        // position in imgList, -1 for none
        QTest::addColumn<bool>("enabled");
        const struct {
            const char* caption;
            int icon;
            bool enabled;
        } rows[] = {{"第一步：设置奖项", 0, true}, {"第二步：设置名单 ", 1, true}, {"第三步：开始抽奖", 2, true},
                    {"-", -1, true},           {"显示中奖名单", 3, true},       {"补抽缺席者(&B)", -1, false},
                    {"返回抽奖界面", -1, false},  {"导出中奖名单", 2, true},       {"导出抽奖记录", 2, true},
                    {"重新开始抽奖", 4, true},   {"公布种子(&R)", -1, false}, {"-", -1, true},
                    {"退出全屏显示(&ESC)", 5, true}, {"系统设置", 6, true},      {"-", -1, true},
                    {"官方网站", -1, true},      {"官方淘宝店", -1, true},        {"创建桌面快捷方式", -1, true},
                    {"-", -1, true},           {"退出程序", 8, true}};
        int i = 0;
        for (const auto& r : rows) {
            // The position in the row name keeps the names of the four "-" rows distinct.
            QTest::addRow("%d %s", i, r.caption) << i << QString::fromUtf8(r.caption) << r.icon << r.enabled;
            ++i;
        }
    }
    void menuEntries()
    {
        QFETCH(int, position);
        QFETCH(QString, caption);
        QFETCH(int, icon);
        QFETCH(bool, enabled);
        MakeWindow(false);
        const QList<QAction*> actions = FMain->pmMain->actions();
        // This is checked in every row, so an entry added or removed anywhere fails all rows
        // instead of silently shifting the table.
        QCOMPARE(actions.size(), 20);
        QAction* a = actions.at(position);
        // A separator has no caption, icon or state worth checking.
        if (caption == u"-") {
            QVERIFY(a->isSeparator());
            return;
        }
        QCOMPARE(a->text(), caption);
        QCOMPARE(a->isEnabled(), enabled);
        if (icon < 0) {
            QVERIFY(a->icon().isNull());
        } else {
            QVERIFY(!a->icon().isNull());
            // QIcon has no equality operator, so both icons are rendered at 28 pixels and the
            // images are compared.
            QCOMPARE(a->icon().pixmap(28).toImage(), FMain->imgList.at(icon).pixmap(28).toImage());
        }
    }

    void keysWhicheverWidgetHasFocus_data()
    {
        // Each row runs the same keys twice: once with the stage focused and once with a focused
        // line edit inside the window.
        QTest::addColumn<bool>("focusAnEditField");
        QTest::newRow("the stage has the focus") << false;
        QTest::newRow("an edit field has the focus") << true;
    }
    void keysWhicheverWidgetHasFocus()
    {
        QFETCH(bool, focusAnEditField);
        AddPrize(QStringLiteral("一等奖"), 1, 1, 1);
        AddNames({QStringLiteral("甲"), QStringLiteral("乙")});
        MakeWindow();
        // In the focused case the edit is a visible child that the window owns. Otherwise it has
        // no parent, stays hidden, and unused deletes it at the end; it exists in both cases so
        // the last checks can read its text.
        auto* edit = new QLineEdit(focusAnEditField ? FMain : nullptr);
        edit->setVisible(focusAnEditField);
        std::unique_ptr<QLineEdit> unused(focusAnEditField ? nullptr : edit);
        FMain->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(FMain));
        // The application's active window is set as well, so that the focus calls below land in
        // this window.
        QApplication::setActiveWindow(FMain);
        QWidget* target = FMain;
        if (focusAnEditField) {
            edit->setFocus();
            QTRY_COMPARE(QApplication::focusWidget(), edit);
            target = edit;
        }

        // Esc leaves full screen: the frameless and stay-on-top flags go, the menu caption turns
        // to "进入", and the title stays the same.
        QTest::keyClick(target, Qt::Key_Escape);
        QVERIFY(!FMain->IsFullScreen());
        QCOMPARE(FMain->NFullWindow->text(), QStringLiteral("进入全屏显示(&ESC)"));
        QVERIFY(!(FMain->windowFlags() & Qt::FramelessWindowHint));
        QVERIFY(!(FMain->windowFlags() & Qt::WindowStaysOnTopHint));
        QCOMPARE(FMain->windowTitle(), QStringLiteral("晨川抽奖软件"));
        // The settings and the start-up cue belong to the first showing only.
        QCOMPARE(FCues->Log.count(QStringLiteral("play:运行程序.mp3")), 1);
        // The switch makes a new system window; the offscreen platform does
        // not pass the focus on by itself.
        FMain->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(FMain));
        QApplication::setActiveWindow(FMain);
        if (focusAnEditField) {
            edit->setFocus();
            QTRY_COMPARE(QApplication::focusWidget(), edit);
        }

        // The first Space loads the prize into GamePause and the second starts the roll; the two
        // Esc presses around them leave the draw status alone.
        QTest::keyClick(target, Qt::Key_Space);
        QCOMPARE(FMain->CurStatus(), TStatus::GamePause);
        QTest::keyClick(target, Qt::Key_Space);
        QCOMPARE(FMain->CurStatus(), TStatus::GameStart);
        QVERIFY(FMain->tmrPreview->isActive());
        // A held key repeats; it is one press.
        QKeyEvent repeat(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "), true);
        // The event is flagged as auto-repeat, and the status must stay GameStart; a repeat
        // treated as a second press would stop the roll at once.
        QApplication::sendEvent(target, &repeat);
        QCOMPARE(FMain->CurStatus(), TStatus::GameStart);

        // Esc whatever the draw status; the edit field never saw the keys.
        QTest::keyClick(target, Qt::Key_Escape);
        QVERIFY(FMain->IsFullScreen());
        QCOMPARE(FMain->NFullWindow->text(), QStringLiteral("退出全屏显示(&ESC)"));
        QVERIFY(FMain->windowFlags() & Qt::FramelessWindowHint);
        QVERIFY(FMain->windowFlags() & Qt::WindowStaysOnTopHint);
        QCOMPARE(FMain->CurStatus(), TStatus::GameStart);
        // Neither Space nor Esc reached the edit, even when it had the focus, so the window takes
        // these keys ahead of the focused widget.
        QVERIFY(edit->text().isEmpty());
        // Other keys are not the stage's.
        QTest::keyClick(target, Qt::Key_A);
        // A plain letter is not the stage's: with the edit focused it types "a", otherwise it goes
        // nowhere, and the status is untouched either way.
        QCOMPARE(FMain->CurStatus(), TStatus::GameStart);
        QCOMPARE(edit->text(), focusAnEditField ? QStringLiteral("a") : QString());
    }

    void presenterKeysActAsSpace_data()
    {
        // Each row pairs a key with whether it advances the draw the way Space does; Page Up, Left
        // and Enter leave the stage in ExeRun.
        QTest::addColumn<int>("key");
        QTest::addColumn<bool>("drives");
        QTest::newRow("Page Down") << int(Qt::Key_PageDown) << true;
        QTest::newRow("Right arrow") << int(Qt::Key_Right) << true;
        QTest::newRow("Space") << int(Qt::Key_Space) << true;
        QTest::newRow("Page Up does nothing") << int(Qt::Key_PageUp) << false;
        QTest::newRow("Left arrow does nothing") << int(Qt::Key_Left) << false;
        QTest::newRow("Enter does nothing") << int(Qt::Key_Return) << false;
    }
    void presenterKeysActAsSpace()
    {
        QFETCH(int, key);
        QFETCH(bool, drives);
        const QString prize = AddPrize(QStringLiteral("一等奖"), 1, 1, 1);
        AddNames({QStringLiteral("甲")});
        MakeWindow();
        FMain->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(FMain));
        // Each call is a full press and release sent to the window.
        auto press = [&] { QTest::keyClick(FMain, Qt::Key(key)); };
        press();
        // A key that drives the draw loads the prize; one that does not leaves the status where
        // the window started.
        QCOMPARE(FMain->CurStatus(), drives ? TStatus::GamePause : TStatus::ExeRun);
        if (!drives)
            return;
        press();
        QCOMPARE(FMain->CurStatus(), TStatus::GameStart);
        // Held down it repeats: one press, not a stop.
        QKeyEvent repeat(QEvent::KeyPress, key, Qt::NoModifier, QString(), true);
        // This repeat carries no text, unlike the Space repeat in the focus test, and it still
        // must not stop the roll.
        QApplication::sendEvent(FMain, &repeat);
        QCOMPARE(FMain->CurStatus(), TStatus::GameStart);
        // One preview tick by hand gives the roll a name to stop on without waiting for the
        // 100-millisecond timer.
        FMain->Engine().PreviewTick();
        press();
        // With one name and one place, the stop records that name and ends the draw.
        QCOMPARE(WinnersOf(prize), QStringList{QStringLiteral("甲")});
        QCOMPARE(FMain->CurStatus(), TStatus::GameOver);
    }

    void namesOnShowStayBetweenTitlesAndBand_data()
    {
        QTest::addColumn<int>("count");
        QTest::addColumn<int>("nameLength"); // characters of each name
        QTest::addColumn<QSize>("size");
        QTest::addColumn<bool>("changed"); // laid out anew, not as always
        // There are ten rows: each of the four sizes with twenty short names and with one name of
        // 120 characters, plus two rows of their own. The changed column says the names must not
        // keep the plain layout at the configured size.
        const QSize sizes[] = {QSize(1101, 699), QSize(1600, 900), QSize(800, 600), QSize(640, 480)};
        for (const QSize& size : sizes) {
            // Row names carry the size, for example "20 names, 1600x900".
            const QByteArray at = QByteArray::number(size.width()) + "x" + QByteArray::number(size.height());
            QTest::newRow(("20 names, " + at).constData()) << 20 << 4 << size << true;
            QTest::newRow(("one very long name, " + at).constData()) << 1 << 120 << size << true;
        }
        QTest::newRow("three names that fit") << 3 << 3 << QSize(1101, 699) << false;
        QTest::newRow("100 names on a small stage") << 100 << 6 << QSize(640, 480) << true;
    }
    void namesOnShowStayBetweenTitlesAndBand()
    {
        QFETCH(int, count);
        QFETCH(int, nameLength);
        QFETCH(QSize, size);
        QFETCH(bool, changed);
        QStringList names;
        for (int i = 0; i < count; ++i) {
            QString name = QStringLiteral("%1号").arg(i + 1);
            while (name.size() < nameLength)
                name.prepend(QChar(char16_t(u'张' + (name.size() + i) % 7)));
            names << name;
        }
        // The prize takes count places in a single round, so the whole list is on show at once.
        AddPrize(QStringLiteral("一等奖"), count, count, 1);
        AddNames(names);
        MakeWindow();
        UseSize(size);
        // Load, start, then one tick by hand: the preview then holds count names without waiting
        // for the timer.
        FMain->Engine().KeySpace();
        FMain->Engine().KeySpace();
        FMain->Engine().PreviewTick();
        QCOMPARE(FMain->Engine().NameList_Preview().size(), count);

        // Between the prize banner (under the titles) and the bottom band.
        const QRect area = FMain->NamesArea();
        // The banner has to show the prize and sit under the subtitle, and the names area has to
        // start below it and end above the bottom band.
        QVERIFY(FMain->lblBanner->isVisible());
        QCOMPARE(FMain->lblBanner->text(), QStringLiteral("一等奖"));
        QVERIFY(area.top() > FMain->lblBanner->geometry().bottom());
        QVERIFY(FMain->lblBanner->y() > FMain->lblSubTitle->geometry().bottom());
        QVERIFY(area.bottom() < FMain->imgBottom->geometry().top());
        // There is one rectangle per drawn line, in window coordinates, which is why each one is
        // compared with FMain->rect().
        const QList<QRect> lines = FMain->lblLucky->LineRects();
        QCOMPARE(lines.size(), count);
        for (const QRect& line : lines) {
            QVERIFY2(FMain->rect().contains(line), qPrintable(QStringLiteral("%1,%2 %3x%4").arg(line.x()).arg(line.y())
                                                                .arg(line.width()).arg(line.height())));
            QVERIFY(area.contains(line));
            QVERIFY(!line.intersects(FMain->lblMainTitle->geometry()));
            QVERIFY(!line.intersects(FMain->lblSubTitle->geometry()));
            QVERIFY(!line.intersects(FMain->imgBottom->geometry()));
            QVERIFY(line.width() > 0 && line.height() > 0);
        }
        // Every pair of lines is compared; with 100 names that makes 4950 pairs.
        for (int i = 0; i < lines.size(); ++i)
            for (int j = i + 1; j < lines.size(); ++j)
                QVERIFY2(!lines[i].intersects(lines[j]), qPrintable(QStringLiteral("%1 and %2").arg(i).arg(j)));
        // Every name drawn is among those on show, once.
        QCOMPARE(FMain->lblLucky->text(), FMain->Engine().NameList_Preview().join(u'\n') + u'\n');
        // Centred in their area, at the configured size when they fit.
        QCOMPARE(FMain->lblLucky->geometry(), CentredIn(area, FMain->lblLucky->size()));
        // Names that fit keep the configured 35 points. Otherwise the layout must have shrunk the
        // font, have a single line, or set the lines in more than one column, which shows as the
        // first and last lines starting at different x.
        if (!changed)
            QCOMPARE(FMain->lblLucky->font().pointSize(), 35);
        else
            QVERIFY(FMain->lblLucky->font().pointSize() < 35 || lines.size() == 1
                    || lines.first().x() != lines.last().x());

        // Back to the hint: the configured size again.
        FMain->NReturnBackClick();
        // Back at the hint, the name block is gone and the configured size returns, so a shrink
        // made for the names does not outlive them.
        QVERIFY(!FMain->lblLucky->HasNameBlock());
        QCOMPARE(FMain->lblLucky->font().pointSize(), 35);
        QCOMPARE(FMain->lblLucky->text(), QStringLiteral("请按空格键开始抽奖"));
    }

    void namesAreLaidOutAgainWhenTheStageChangesSize()
    {
        QStringList names;
        for (int i = 0; i < 20; ++i)
            names << QStringLiteral("参会者%1").arg(i + 1, 2, 10, QLatin1Char('0'));
        AddPrize(QStringLiteral("一等奖"), 20, 20, 1);
        AddNames(names);
        MakeWindow();
        // The names are laid out at 1600 x 900 and the window then shrinks to 700 x 500, so the
        // lines checked below come from a layout redone for the smaller size.
        UseSize(QSize(1600, 900));
        FMain->Engine().KeySpace();
        FMain->Engine().KeySpace();
        FMain->Engine().PreviewTick();
        UseSize(QSize(700, 500));
        const QRect area = FMain->NamesArea();
        for (const QRect& line : FMain->lblLucky->LineRects())
            QVERIFY(area.contains(line));
        // A look saved in the settings window meanwhile: the names still fit.
        WriteConfig(QByteArray("[Main]\nLuckyFontSize=80\n"));
        // InitSetting applies the new size of 80 to a window that is already showing names; all
        // twenty lines must remain, each inside the names area as it now stands.
        FMain->InitSetting();
        QCOMPARE(FMain->lblLucky->LineRects().size(), 20);
        for (const QRect& line : FMain->lblLucky->LineRects())
            QVERIFY(FMain->NamesArea().contains(line));
    }

    void theLastQuestionLeavesTheWinnersInSight_data()
    {
        // Few and many winners at the design size, and many on a smaller stage, where there is
        // less room beside the names.
        QTest::addColumn<int>("count");
        QTest::addColumn<QSize>("size");
        QTest::newRow("three winners") << 3 << QSize(1101, 699);
        QTest::newRow("twenty winners") << 20 << QSize(1101, 699);
        QTest::newRow("twenty winners on a small stage") << 20 << QSize(800, 600);
    }
    void theLastQuestionLeavesTheWinnersInSight()
    {
        QFETCH(int, count);
        QFETCH(QSize, size);
        QStringList names;
        for (int i = 0; i < count; ++i)
            names << QStringLiteral("获奖者%1").arg(i + 1);
        AddPrize(QStringLiteral("一等奖"), count, count, 1);
        AddNames(names);
        MakeWindow();
        UseSize(size);
        InstallWidgetMessageBoxes();
        FMain->Engine().KeySpace();
        FMain->Engine().KeySpace();
        FMain->Engine().PreviewTick();
        const QStringList winners = FMain->Engine().NameList_Preview();

        QRect box;
        QString caption, text;
        bool startsOnYes = false;
        // The callback receives the box itself, so its frame, title, text and default button are
        // copied out before AnswerNextBox answers No.
        AnswerNextBox(
            [&](QMessageBox* b) {
                box = b->frameGeometry();
                caption = b->windowTitle();
                text = b->text();
                // False when the box has no default button; true only when Yes is the default.
                startsOnYes = b->defaultButton() && b->defaultButton() == b->button(QMessageBox::Yes);
            },
            QMessageBox::No);
        // The box's values are read right after KeySpace returns, so the box is raised and
        // answered within the call.
        FMain->Engine().KeySpace(); // the last stop: the draw is over
        QCOMPARE(FMain->CurStatus(), TStatus::GameOver);
        QCOMPARE(text, QStringLiteral("已经抽奖完毕，是否显示所有抽奖结果？"));
        QCOMPARE(caption, QStringLiteral("确认"));
        QVERIFY(startsOnYes);
        // The winners just recorded are still on show, and the box covers none of them.
        QCOMPARE(FMain->lblLucky->text(), winners.join(u'\n') + u'\n');
        // The box frame is in global coordinates and the name lines are in window coordinates, so
        // each line is shifted by the window's global origin before the comparison.
        const QPoint origin = FMain->mapToGlobal(QPoint(0, 0));
        QVERIFY(!box.isEmpty());
        QVERIFY(QRect(origin, FMain->size()).contains(box));
        for (const QRect& line : FMain->lblLucky->LineRects())
            QVERIFY2(!box.intersects(line.translated(origin)),
                     qPrintable(QStringLiteral("box %1,%2 %3x%4").arg(box.x()).arg(box.y()).arg(box.width()).arg(box.height())));
    }

    void aBoxFindsAPlaceClearOfTheNames_data()
    {
        // Each row places a 300 x 100 box on a 1000 x 700 stage with a 45-pixel band, given the
        // rectangle the names take; an empty rectangle means no names.
        QTest::addColumn<QRect>("names");
        QTest::addColumn<QPoint>("expected");
        // Stage 1000 x 700 with a band of 45: "just above the band" is y = 700 - 45 - 8 - 100.
        QTest::newRow("no names: above the band, centred") << QRect() << QPoint(350, 547);
        // These names end at y 399, above the box's default place from 547 to 646, so the default
        // stands at x = (1000 - 300) / 2 = 350.
        QTest::newRow("a few names in the middle") << QRect(400, 250, 200, 150) << QPoint(350, 547);
        // These names run from y 170 to 654, just above the band at 655, so the default place
        // would cover them. The box moves to their left with an 8-pixel gap: x = 400 - 300 - 8 =
        // 92.
        QTest::newRow("names down to the band, narrow: beside them")
            << QRect(400, 170, 200, 485) << QPoint(92, 547);
        // Names across the whole width leave no room beside them, so the box goes above them with
        // the same gap: y = 170 - 100 - 8 = 62.
        QTest::newRow("names the whole width down to the band: above them")
            << QRect(0, 170, 1000, 485) << QPoint(350, 62);
    }
    void aBoxFindsAPlaceClearOfTheNames()
    {
        QFETCH(QRect, names);
        QFETCH(QPoint, expected);
        const QRect stage(0, 0, 1000, 700);
        // The arguments are the stage, the names, the box size and the band height; the result is
        // the box's top-left corner.
        const QPoint at = PlaceClearOf(stage, names, QSize(300, 100), 45);
        QCOMPARE(at, expected);
        QVERIFY(stage.contains(QRect(at, QSize(300, 100))));
        QVERIFY(!QRect(at, QSize(300, 100)).intersects(names));
        // Nowhere clear: the place that covers least, still on the stage.
        const QRect everywhere(0, 0, 1000, 700);
        // The names cover the whole width from y 50 to the bottom, leaving 50 free pixels that a
        // 100-pixel box cannot use, so the box sits at the top of the stage and still lies wholly
        // on it.
        const QPoint forced = PlaceClearOf(stage, everywhere.adjusted(0, 50, 0, 0), QSize(300, 100), 45);
        QVERIFY(stage.contains(QRect(forced, QSize(300, 100))));
        QCOMPARE(forced.y(), 0);
    }

    void oneScreenChangesNothing()
    {
        // The offscreen platform offers one screen; the window must fill it, and a stored screen
        // name that matches no screen must be ignored without an error.
        QCOMPARE(QGuiApplication::screens().size(), 1);
        MakeWindow();
        QCOMPARE(FMain->screen(), QGuiApplication::primaryScreen());
        QCOMPARE(FMain->geometry(), QGuiApplication::primaryScreen()->geometry());
        // A stored screen that is not there changes nothing either.
        WriteConfig(QByteArray("[Display]\nScreen=HDMI-1\n"));
        FMain->InitSetting();
        QVERIFY(FSinks->Errors.isEmpty());
        QCOMPARE(FMain->screen(), QGuiApplication::primaryScreen());
        QCOMPARE(FMain->geometry(), QGuiApplication::primaryScreen()->geometry());
    }

    void menuCommandsRunTheDraw()
    {
        AddPrize(QStringLiteral("一等奖"), 1, 1, 1);
        AddNames({QStringLiteral("甲")});
        MakeWindow(false);
        // The prize-task command loads the first prize, and the list of winners is offered only
        // once the draw is over.
        FMain->NOpenPrizeTask->trigger();
        QCOMPARE(FMain->CurStatus(), TStatus::GamePause);
        QVERIFY(!FMain->NShowLuckyName->isEnabled());
        FMain->Engine().KeySpace();
        FMain->Engine().PreviewTick();
        FMain->Engine().KeySpace();
        QCOMPARE(FMain->CurStatus(), TStatus::GameOver);
        QVERIFY(FMain->NShowLuckyName->isEnabled());
        // A yes is queued before the command runs, so any question it asks is answered yes and the
        // stage moves to ShowLucky.
        FSinks->Answers << true;
        FMain->NShowLuckyName->trigger();
        QCOMPARE(FMain->CurStatus(), TStatus::ShowLucky);
    }

    void initSettingWithNoSettings_data()
    {
        // Three ways to have no usable Main settings: no file at all, an empty file, and a file
        // whose keys sit in another section with CRLF line ends, all of which must be ignored.
        QTest::addColumn<QByteArray>("config"); // "<none>": no file at all
        QTest::newRow("no settings file") << QByteArray("<none>");
        QTest::newRow("an empty settings file") << QByteArray();
        QTest::newRow("no Main section") << QByteArray("[Other]\r\nMainTitle=x\r\nLuckyFontSize=80\r\n");
    }
    void initSettingWithNoSettings()
    {
        QFETCH(QByteArray, config);
        if (config != "<none>")
            WriteConfig(config);
        MakeWindow();
        // Read after the showing, because the title checks below use the screen the window ended
        // up on.
        const int screenWidth = ScreenWidth();
        QVERIFY(FSinks->Errors.isEmpty());

        QCOMPARE(FMain->lblMainTitle->text(), QStringLiteral("晨川抽奖软件"));
        QCOMPARE(FMain->lblMainTitle->font().family(), DrawnFace(QStringLiteral("Tahoma")));
        QVERIFY(ShowsChinese(FMain->lblMainTitle));
        QCOMPARE(FMain->lblMainTitle->font().pointSize(), 35);
        QCOMPARE(FMain->lblMainTitle->TextColor(), Named("clWhite"));
        QCOMPARE(FMain->lblMainTitle->geometry(), FMain->StageLayout().MainTitle);
        // Integer division: when the difference is odd, the title sits half a pixel left of
        // centre.
        QCOMPARE(FMain->lblMainTitle->x(), (screenWidth - FMain->lblMainTitle->width()) / 2);
        QVERIFY(FMain->lblMainTitle->isVisible());

        QCOMPARE(FMain->lblSubTitle->text(), QStringLiteral("抽奖仪式"));
        QCOMPARE(FMain->lblSubTitle->font().family(), DrawnFace(QStringLiteral("Tahoma")));
        QVERIFY(ShowsChinese(FMain->lblSubTitle));
        QCOMPARE(FMain->lblSubTitle->font().pointSize(), 25);
        QCOMPARE(FMain->lblSubTitle->TextColor(), Named("clYellow"));
        QCOMPARE(FMain->lblSubTitle->geometry(), FMain->StageLayout().SubTitle);
        QVERIFY(FMain->lblSubTitle->y() > FMain->lblMainTitle->geometry().bottom());
        QCOMPARE(FMain->lblSubTitle->x(), (screenWidth - FMain->lblSubTitle->width()) / 2);
        QVERIFY(FMain->lblSubTitle->isVisible());

        QCOMPARE(FMain->lblLucky->font().family(), DrawnFace(QStringLiteral("Tahoma")));
        QVERIFY(ShowsChinese(FMain->lblLucky));
        QCOMPARE(FMain->lblLucky->font().pointSize(), 35);
        QCOMPARE(FMain->lblLucky->TextColor(), Named("clYellow"));
        // Nothing to show yet in the names' place.
        QVERIFY(FMain->lblLucky->text().isEmpty());

        QCOMPARE(FMain->imgBg->Picture(), QImage(QStringLiteral(":/stage/background.jpg")));
        // Without a setting, a winner may not win again.
        QVERIFY(FMain->Engine().NotAllowRepeat());
        QCOMPARE(FCues->Log, QStringList{"play:运行程序.mp3"});
        // The start-up cue is the only one played, and its file comes from the music folder inside
        // the program folder.
        QCOMPARE(FCues->Files.first(), FFolder->Path() + QStringLiteral("Data/抽奖音乐/运行程序.mp3"));
        // The stage only reads: nothing was written.
        QCOMPARE(QFile::exists(GetExePath(kConfigFile)), config != "<none>");
    }

    void initSettingWithShiftedTitles_data()
    {
        // Shifts come as Top, Bottom, Left and Right, and the expected move is (Left - Right, Top
        // - Bottom). For the first row that is (10 - 30, 20 - 5) = (-20, 15), and the subtitle
        // follows the main title down by the same 15.
        QTest::addColumn<QByteArray>("config");
        QTest::addColumn<QPoint>("mainShift");
        QTest::addColumn<QPoint>("subShift");
        QTest::newRow("top 20, bottom 5, left 10, right 30")
            << QByteArray("[Main]\nMainTitleTop=20\nMainTitleBottom=5\nMainTitleLeft=10\nMainTitleRight=30\n")
            << QPoint(-20, 15) << QPoint(0, 15); // the subtitle goes down with the main title
        // Only the subtitle moves, by (25, 40 - 3) = (25, 37); the key spelled with a lower-case
        // "bottom" is still read.
        QTest::newRow("sub title moved down and right; bottom key in another case")
            << QByteArray("[Main]\nSubTitleTop=40\nSubTitlebottom=3\nSubTitleLeft=25\n") << QPoint(0, 0) << QPoint(25, 37);
        // "abc" and "1.5" are not whole numbers, so they shift nothing and report no error.
        QTest::newRow("shifts that are no numbers")
            << QByteArray("[Main]\nMainTitleTop=abc\nSubTitleRight=1.5\n") << QPoint(0, 0) << QPoint(0, 0);
        // Section and key names are matched without regard to case. "0x10" is 16 and "$8" is 8, so
        // the main title moves down 16 and takes the subtitle with it, and the subtitle moves 8 to
        // the left.
        QTest::newRow("hexadecimal shifts") << QByteArray("[main]\nmaintitletop=0x10\nSubTitleRight=$8\n")
                                            << QPoint(0, 16) << QPoint(-8, 16);
    }
    // The operator's shifts move the titles by exactly their amounts from
    // where the layout puts them without any.
    void initSettingWithShiftedTitles()
    {
        QFETCH(QByteArray, config);
        QFETCH(QPoint, mainShift);
        QFETCH(QPoint, subShift);
        MakeWindow();
        // These positions come from the showing with no settings file and are the base the shifts
        // are measured from.
        const QPoint main = FMain->lblMainTitle->pos(), sub = FMain->lblSubTitle->pos();
        WriteConfig(config);
        FMain->InitSetting();
        QVERIFY(FSinks->Errors.isEmpty());
        QCOMPARE(FMain->lblMainTitle->pos(), main + mainShift);
        QCOMPARE(FMain->lblSubTitle->pos(), sub + subShift);
    }

    // A shift never brings a title over the other one, nor off the screen.
    void shiftedTitlesStayClear()
    {
        // Every shift goes far beyond the stage: the subtitle is pushed 200 up into the main
        // title, and the main title 500 up and 5000 to the right.
        WriteConfig(QByteArray("[Main]\nSubTitleBottom=200\nMainTitleTop=-500\nMainTitleLeft=5000\n"));
        MakeWindow();
        const QRect main = FMain->lblMainTitle->geometry(), sub = FMain->lblSubTitle->geometry();
        QVERIFY(!main.intersects(sub));
        QVERIFY(sub.top() > main.bottom());
        QVERIFY(FMain->rect().contains(main));
        QVERIFY(FMain->rect().contains(sub));
    }

    void initSettingLook()
    {
        // Sizes may be hexadecimal, so "0x1E" is 30. Colours take a name, a "$" value or a decimal
        // number, with red in the low byte: "$000000FF" gives red and 65280 (0xFF00) gives green.
        // A size that is not a number keeps the default 25, and NotAllowRepeat=0 lets a winner win
        // again.
        WriteConfig(QStringLiteral("[Main]\nMainTitle=年会 2026\nMainTitleFont=宋体\nMainTitleFontSize=0x1E\n"
                                   "MainTitleFontColor=$000000FF\nSubTitle=第二行\nSubTitleFontSize=abc\n"
                                   "SubTitleFontColor=clAqua\nLuckyFont=Serif\nLuckyFontSize=50\n"
                                   "LuckyFontColor=65280\nNotAllowRepeat=0\n")
                        .toUtf8());
        MakeWindow();
        QVERIFY(FSinks->Errors.isEmpty());
        QCOMPARE(FMain->lblMainTitle->text(), QStringLiteral("年会 2026"));
        QCOMPARE(FMain->lblMainTitle->font().family(), DrawnFace(QStringLiteral("宋体")));
        QVERIFY(ShowsChinese(FMain->lblMainTitle));
        QCOMPARE(FMain->lblMainTitle->font().pointSize(), 30);
        QCOMPARE(FMain->lblMainTitle->TextColor(), QColor(255, 0, 0));
        QCOMPARE(FMain->lblSubTitle->text(), QStringLiteral("第二行"));
        QCOMPARE(FMain->lblSubTitle->font().pointSize(), 25);
        QCOMPARE(FMain->lblSubTitle->TextColor(), QColor(0, 255, 255));
        QCOMPARE(FMain->lblLucky->font().family(), QStringLiteral("Serif"));
        QCOMPARE(FMain->lblLucky->font().pointSize(), 50);
        QCOMPARE(FMain->lblLucky->TextColor(), QColor(0, 255, 0));
        QVERIFY(!FMain->Engine().NotAllowRepeat());

        // Saved again in the settings window: applied at once.
        WriteConfig(QByteArray("[Main]\nMainTitle=New\nNotAllowRepeat=1\n"));
        // The new file lacks the font and colour keys; missing keys go back to their defaults, as
        // the Tahoma face shows, instead of keeping the earlier values.
        FMain->InitSetting();
        QCOMPARE(FMain->lblMainTitle->text(), QStringLiteral("New"));
        QCOMPARE(FMain->lblMainTitle->font().family(), DrawnFace(QStringLiteral("Tahoma")));
        QVERIFY(FMain->Engine().NotAllowRepeat());
    }

    void initSettingErrors_data()
    {
        QTest::addColumn<QByteArray>("config");
        QTest::addColumn<bool>("badPicture");
        QTest::addColumn<QString>("report"); // the error box's text; a picture's ends with the reader's reason
        const QByteArray rest("SubTitle=第二行\nLuckyFontSize=50\nMainTitle=年会\n");
        // A picture report is checked by prefix: the text, then the picture's full path, then the
        // image reader's reason, which varies.
        QTest::newRow("a background that is no picture")
            << QByteArray("[Main]\nBackgroundPic=bad.jpg\n") + rest << true << "无法读取图片：";
        QTest::newRow("a main title colour that is no colour")
            << QByteArray("[Main]\nMainTitleFontColor=clSunset\n") + rest << false
            << "设置文件 MainTitleFontColor 的值 “clSunset” 不是有效的颜色。";
        QTest::newRow("a sub title colour that is no colour")
            << QByteArray("[Main]\nSubTitleFontColor=notacolour\n") + rest << false
            << "设置文件 SubTitleFontColor 的值 “notacolour” 不是有效的颜色。";
        QTest::newRow("a lucky colour that is no colour")
            << QByteArray("[Main]\nLuckyFontColor=yellowish\n") + rest << false
            << "设置文件 LuckyFontColor 的值 “yellowish” 不是有效的颜色。";
        // An empty colour counts as bad just like a wrong one, and two bad colours produce one
        // report with one line each, in this order.
        QTest::newRow("two bad colours, one report")
            << QByteArray("[Main]\nMainTitleFontColor=\nLuckyFontColor=yellowish\n") + rest << false
            << "设置文件 MainTitleFontColor 的值 “” 不是有效的颜色。\n设置文件 LuckyFontColor 的值 “yellowish” 不是有效的颜色。";
    }
    void initSettingErrors()
    {
        QFETCH(QByteArray, config);
        QFETCH(bool, badPicture);
        QFETCH(QString, report);
        WriteConfig(config);
        if (badPicture) {
            // Plain text under a .jpg name, so the file exists but cannot be read as a picture.
            QFile f(GetExePath(QStringLiteral("Data/背景图片/bad.jpg")));
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("not a picture at all");
        }
        AddPrize(QStringLiteral("一等奖"), 1, 1, 1);
        AddNames({QStringLiteral("甲")});
        MakeWindow();
        // Reported once; every other setting is applied, the bad one takes
        // its default, and the stage is ready to draw.
        QCOMPARE(FSinks->Errors.size(), 1);
        if (badPicture)
            QVERIFY2(FSinks->Errors.first().startsWith(report + GetExePath(QStringLiteral("Data/背景图片/bad.jpg"))),
                     qPrintable(FSinks->Errors.first()));
        else
            QCOMPARE(FSinks->Errors.first(), report);
        // Only the bad value falls back to its default; the titles and the name size from the same
        // file still apply, and a bad picture leaves the built-in background.
        QVERIFY(FMain->lblMainTitle->isVisible());
        QVERIFY(FMain->lblSubTitle->isVisible());
        QCOMPARE(FMain->lblMainTitle->text(), QStringLiteral("年会"));
        QCOMPARE(FMain->lblSubTitle->text(), QStringLiteral("第二行"));
        QCOMPARE(FMain->lblLucky->font().pointSize(), 50);
        QCOMPARE(FMain->lblMainTitle->TextColor(), Named("clWhite"));
        QCOMPARE(FMain->lblSubTitle->TextColor(), Named("clYellow"));
        QCOMPARE(FMain->lblLucky->TextColor(), Named("clYellow"));
        QCOMPARE(FCues->Log, QStringList{"play:运行程序.mp3"});
        QCOMPARE(FMain->imgBg->Picture(), QImage(QStringLiteral(":/stage/background.jpg")));

        // The names drawn are on show.
        FMain->Engine().KeySpace();
        // Load, start and tick: a bad setting does not stop a draw.
        FMain->Engine().KeySpace();
        FMain->Engine().PreviewTick();
        QCOMPARE(FMain->lblLucky->text(), QStringLiteral("甲\n"));
        QVERIFY(FMain->lblLucky->isVisible());

        // Applying again reports again, after applying everything.
        try {
            // Called directly, InitSetting throws its report as an ERaffleError instead of passing
            // it to the error sink as the showing did, and it throws only after applying the rest.
            // QFAIL catches a call that returns normally.
            FMain->InitSetting();
            QFAIL("InitSetting did not report the bad setting");
        } catch (const ERaffleError& e) {
            QVERIFY(e.Message().startsWith(report));
        }
        // After the throw the applied settings stand, and the names are still on show.
        QVERIFY(FMain->lblLucky->isVisible());
        QCOMPARE(FMain->lblSubTitle->text(), QStringLiteral("第二行"));
    }

    void backgroundPictures_data()
    {
        // BMP, JPEG, PNG and GIF pictures load. A missing file, a name that leads out of the
        // background folder and an empty name all fall back to the built-in picture, and none of
        // them reports an error.
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("format"); // empty: no file is written
        QTest::addColumn<bool>("loaded");
        QTest::newRow("BMP") << "bg.bmp" << QByteArray("BMP") << true;
        QTest::newRow("JPEG") << "舞台.jpg" << QByteArray("JPG") << true;
        QTest::newRow("PNG") << "bg.png" << QByteArray("PNG") << true;
        QTest::newRow("GIF") << "bg.gif" << QByteArray("GIF") << true;
        QTest::newRow("missing file") << "none.png" << QByteArray() << false;
        // This file is written, into the prize picture folder beside the background folder, so
        // only the path leaving the folder keeps it from loading.
        QTest::newRow("a path out of the folder") << "../奖品图片/bg.png" << QByteArray("PNG") << false;
        QTest::newRow("empty name") << "" << QByteArray() << false;
    }
    // Qt reads GIF files but does not write them: a 64 x 48 picture in one
    // colour (blue), made by hand.
    static QByteArray BlueGif()
    {
        QByteArray gif("GIF89a");
        gif += QByteArray::fromHex("4000" "3000" "80" "00" "00"); // 64 x 48, global table of 2 colours
        gif += QByteArray::fromHex("0A78C8" "000000");             // colour 0: (10, 120, 200)
        gif += QByteArray::fromHex("2C" "00000000" "4000" "3000" "00");
        // LZW data, minimum code size 2: clear, then the colour-0 index over
        // and over as literal codes with a clear now and then, then end.
        QByteArray codes;
        // bits holds codes not yet written out, and count is how many of its low bits are in use;
        // GIF packs codes from the least significant bit upward.
        quint32 bits = 0;
        int count = 0;
        int width = 3;
        // Each code goes in above the pending bits, and every whole byte moves to codes. count is
        // below 8 after each call, so at most 10 bits are ever pending and quint32 has ample room.
        auto put = [&](int code) {
            bits |= quint32(code) << count;
            count += width;
            while (count >= 8) {
                codes.append(char(bits & 0xFF));
                bits >>= 8;
                count -= 8;
            }
        };
        // With a minimum code size of 2, the clear code is 4 and the end code is 5, the first two
        // codes above the four colour indices.
        put(4);
        for (int i = 0; i < 64 * 48; ++i) {
            // After a clear, the first literal adds no table entry and the second adds entry 6, so
            // clearing before every second pixel keeps the next code below 8. In total there are 1
            // clear, 3072 literals, 1535 further clears and 1 end: 4609 codes of 3 bits, which is
            // 13827 bits or 1729 bytes.
            if (i % 2 == 0 && i > 0)
                put(4); // a clear keeps the code width at 3 bits
            put(0);
        }
        put(5);
        // The last byte goes out only partly filled, with its high bits zero.
        if (count > 0)
            codes.append(char(bits & 0xFF));
        // The image data opens with the minimum code size byte.
        gif += char(2);
        // Data is stored in sub-blocks of at most 255 bytes, each preceded by its length; the 1729
        // bytes make six blocks of 255 and one of 199.
        for (int at = 0; at < codes.size(); at += 255) {
            const QByteArray block = codes.mid(at, 255);
            gif += char(block.size());
            gif += block;
        }
        // A zero-length block ends the image data, and ';' ends the file.
        gif += char(0);
        gif += ';';
        return gif;
    }
    void backgroundPictures()
    {
        QFETCH(QString, name);
        QFETCH(QByteArray, format);
        QFETCH(bool, loaded);
        // This is the picture each format saves; the GIF row writes BlueGif instead, since Qt
        // cannot write that format.
        QImage picture(64, 48, QImage::Format_RGB32);
        picture.fill(QColor(10, 120, 200));
        const QString file = GetExePath(QStringLiteral("Data/背景图片/")) + name;
        if (format == "GIF") {
            QFile gif(file);
            QVERIFY(gif.open(QIODevice::WriteOnly));
            gif.write(BlueGif());
        } else if (!format.isEmpty()) {
            QVERIFY(picture.save(file, format.constData()));
        }
        WriteConfig(QStringLiteral("[Main]\nBackgroundPic=%1\n").arg(name).toUtf8());
        MakeWindow();
        QVERIFY(FSinks->Errors.isEmpty());
        if (loaded) {
            QCOMPARE(FMain->imgBg->Picture().size(), QSize(64, 48));
            // The blue channel is checked loosely because JPEG does not keep colours exactly.
            QCOMPARE(QColor(FMain->imgBg->Picture().pixel(5, 5)).blue() > 150, true);
        } else {
            QCOMPARE(FMain->imgBg->Picture(), QImage(QStringLiteral(":/stage/background.jpg")));
        }
        // A later change to a name that is missing keeps the picture shown.
        const QImage before = FMain->imgBg->Picture();
        // Changing to a name that is missing is silent and keeps the picture already on show.
        WriteConfig(QByteArray("[Main]\nBackgroundPic=gone.png\n"));
        FMain->InitSetting();
        QCOMPARE(FMain->imgBg->Picture(), before);
        // No name at all is the built-in background ("默认背景" in the
        // settings window), whatever was shown before.
        WriteConfig(QByteArray("[Main]\nBackgroundPic=\n"));
        // An empty name, in contrast, brings back the built-in picture whatever was shown before.
        FMain->InitSetting();
        QCOMPARE(FMain->imgBg->Picture(), QImage(QStringLiteral(":/stage/background.jpg")));
    }

    void placementFollowsTheWindow_data()
    {
        // The design size, a wider stage and a smaller one.
        QTest::addColumn<QSize>("size");
        QTest::newRow("design size") << QSize(1101, 699);
        QTest::newRow("wide") << QSize(1600, 900);
        QTest::newRow("small") << QSize(700, 500);
    }
    void placementFollowsTheWindow()
    {
        QFETCH(QSize, size);
        AddPrize(QStringLiteral("一等奖"), 5, 2, 1);
        AddNames({QStringLiteral("张三"), QStringLiteral("李四丰"), QStringLiteral("王五")});
        MakeWindow();
        // Starting from another size makes the layout come from a resize and not from the first
        // showing.
        UseSize(QSize(1000, 600)); // from another size first: everything follows
        UseSize(size);
        const int w = size.width(), h = size.height();
        // The bottom band is 45 pixels high across the full width.
        const QRect band(0, h - 45, w, 45);

        QCOMPARE(FMain->imgBg->geometry(), QRect(0, 0, w, h));
        QCOMPARE(FMain->imgBottom->geometry(), band);
        QCOMPARE(FMain->lblTime->x(), 8);
        QVERIFY(band.contains(FMain->lblTime->geometry()));
        // QRect::right is the last pixel, so right() + 1 is the tip's edge, which sits 16 pixels
        // in from the window's right.
        QCOMPARE(FMain->lblTips->geometry().right() + 1, w - 16);
        QVERIFY(band.contains(FMain->lblTips->geometry()));
        QVERIFY(band.contains(FMain->lblCurrentPrize->geometry()));
        // Both titles are centred to within a pixel, allowing for odd halves.
        for (QWidget* title : {static_cast<QWidget*>(FMain->lblMainTitle), static_cast<QWidget*>(FMain->lblSubTitle)})
            QVERIFY(std::abs(title->geometry().center().x() - w / 2) <= 1);

        // Loading the prize puts its status text into the band.
        FMain->Engine().KeySpace();
        // The status line in the middle of the band, unless it would cover
        // the clock; it never covers the clock or the tip.
        const QRect status = FMain->lblCurrentPrize->geometry();
        // The status line is centred when that leaves more than 6 pixels after the clock;
        // otherwise it only has to start right of the clock.
        const int centred = (w - status.width()) / 2;
        if (centred > FMain->lblTime->geometry().right() + 6)
            QCOMPARE(status.x(), centred);
        else
            QVERIFY(status.x() > FMain->lblTime->geometry().right());
        QVERIFY(band.contains(status));
        QVERIFY(!status.intersects(FMain->lblTime->geometry()));
        // The tip may be hidden to make room; only a visible tip must stay uncovered.
        QVERIFY(!FMain->lblTips->isVisible() || !status.intersects(FMain->lblTips->geometry()));
        QVERIFY(std::abs(FMain->lblBanner->geometry().center().x() - w / 2) <= 1);
        FMain->Engine().KeySpace();
        FMain->Engine().PreviewTick();
        const QStringList shown = FMain->Engine().NameList_Preview();
        QCOMPARE(FMain->lblLucky->text(), shown.join(u'\n') + u'\n');
        // The names area follows the window's size, and the label sits centred in it.
        QCOMPARE(FMain->lblLucky->geometry(), CentredIn(FMain->NamesArea(), FMain->lblLucky->size()));

        // A window of ordinary size goes back to the screen's corner.
        FMain->move(120, 80);
        FMain->resize(1200, 800);
        // Moved and resized as an ordinary window, the stage returns to its screen's top-left
        // corner; QTRY waits for that move.
        QTRY_COMPARE(FMain->pos(), FMain->screen()->geometry().topLeft());
    }

    void prizeOnShow_data()
    {
        // When hide is absent the default applies, which hides the item and the picture. An item
        // text of blanks gives no item line, though the picture still shows, and an item with
        // spaces around it is shown as stored after "奖品：".
        QTest::addColumn<QString>("hide");     // HidePrizeNameAndPic, "<none>" for missing
        QTest::addColumn<QString>("itemText");
        QTest::addColumn<QString>("picture");  // what lies in the prize picture folder under pic.png
        QTest::addColumn<QString>("item");     // the item line; "" when there is none
        QTest::addColumn<bool>("pictureShown");
        QTest::newRow("hidden by default") << "<none>" << "笔记本电脑" << "png" << "" << false;
        QTest::newRow("hidden") << "1" << "笔记本电脑" << "png" << "" << false;
        QTest::newRow("item and picture") << "0" << "笔记本电脑" << "png" << "奖品：笔记本电脑" << true;
        QTest::newRow("item text of blanks") << "0" << "   " << "png" << "" << true;
        QTest::newRow("item text kept as stored") << "0" << " 耳机 " << "none" << "奖品： 耳机 " << false;
        QTest::newRow("picture missing") << "0" << "" << "none" << "" << false;
    }
    // The prize's title is in the banner from the moment the prize is
    // loaded, through the roll, and after the last stop; the option hides
    // only the item and the picture.
    void prizeOnShow()
    {
        QFETCH(QString, hide);
        QFETCH(QString, itemText);
        QFETCH(QString, picture);
        QFETCH(QString, item);
        QFETCH(bool, pictureShown);
        if (hide != u"<none>")
            WriteConfig(QStringLiteral("[Main]\nHidePrizeNameAndPic=%1\n").arg(hide).toUtf8());
        // Only rows with "png" put a 40 x 30 green pic.png in the prize picture folder, but the
        // prize names that file in every row.
        if (picture == u"png") {
            QImage img(40, 30, QImage::Format_RGB32);
            img.fill(Qt::green);
            QVERIFY(img.save(GetExePath(QStringLiteral("Data/奖品图片/pic.png"))));
        }
        // The two extra arguments are the item text and the picture's file name.
        AddPrize(QStringLiteral("一等奖"), 1, 1, 1, itemText, QStringLiteral("pic.png"));
        AddNames({QStringLiteral("甲")});
        MakeWindow();
        UseSize(QSize(1101, 699));
        auto check = [&] {
            QVERIFY(FMain->lblBanner->isVisible());
            QCOMPARE(FMain->lblBanner->text(), QStringLiteral("一等奖"));
            // Large enough for the hall: at least a twentieth of the height.
            QVERIFY(FMain->lblBanner->font().pixelSize() * 20 >= FMain->height());
            QVERIFY(FMain->lblBanner->height() * 20 >= FMain->height());
            QCOMPARE(FMain->lblPrizeTitle->isVisible(), !item.isEmpty());
            if (!item.isEmpty())
                QCOMPARE(FMain->lblPrizeTitle->text(), item);
            QCOMPARE(FMain->imgPrizePic->isVisible(), pictureShown);
            QCOMPARE(FMain->imgPrizePic->HasPicture(), pictureShown);
        };
        FMain->Engine().KeySpace(); // loaded
        QCOMPARE(FMain->CurStatus(), TStatus::GamePause);
        // check runs at load, during the roll and after the last stop, so banner, item and picture
        // must hold through all three.
        check();
        FMain->Engine().KeySpace(); // rolling
        QCOMPARE(FMain->CurStatus(), TStatus::GameStart);
        check();
        // The last stop: the prize stays on show with its winner.
        FMain->Engine().PreviewTick();
        FMain->Engine().KeySpace();
        QCOMPARE(FMain->CurStatus(), TStatus::GameOver);
        check();
    }

    // After a stop the next prize is loaded at once, but the winners on
    // show are the last prize's: the banner names theirs until the next
    // roll begins.
    void theBannerStaysWithTheWinnersOnShow()
    {
        AddPrize(QStringLiteral("二等奖"), 2, 2, 1);
        // 二等奖, added with 1 as its last argument, is drawn first, and 一等奖, with 2, follows it.
        AddPrize(QStringLiteral("一等奖"), 1, 1, 2);
        AddNames({QStringLiteral("甲"), QStringLiteral("乙"), QStringLiteral("丙")});
        MakeWindow();
        FMain->Engine().KeySpace();
        QCOMPARE(FMain->lblBanner->text(), QStringLiteral("二等奖"));
        FMain->Engine().KeySpace();
        FMain->Engine().PreviewTick();
        FMain->Engine().KeySpace();
        QCOMPARE(FMain->CurStatus(), TStatus::GamePause);
        // After the stop the next prize is already loaded and the status reads 一等奖's first round,
        // while the two winners of 二等奖, two lines each ending in a newline, are still on show.
        QCOMPARE(FMain->lblCurrentPrize->text(),
                 QStringLiteral("准备抽取 一等奖，本轮抽取 1 名（第1轮 / 总1轮，已抽0名 / 共 1名）"));
        QCOMPARE(FMain->lblLucky->text().count(u'\n'), 2);
        QCOMPARE(FMain->lblBanner->text(), QStringLiteral("二等奖"));
        FMain->Engine().KeySpace();
        QCOMPARE(FMain->CurStatus(), TStatus::GameStart);
        // Starting the new roll moves the banner to the prize now being drawn.
        QCOMPARE(FMain->lblBanner->text(), QStringLiteral("一等奖"));
    }

    void aPrizePictureThatCannotBeLoaded()
    {
        WriteConfig(QByteArray("[Main]\nHidePrizeNameAndPic=0\n"));
        QFile f(GetExePath(QStringLiteral("Data/奖品图片/broken.png")));
        QVERIFY(f.open(QIODevice::WriteOnly));
        // The file opens the way a PNG does but has nothing valid after that, so it cannot be
        // decoded.
        f.write("\x89PNG broken");
        f.close();
        AddPrize(QStringLiteral("一等奖"), 1, 1, 1, QString(), QStringLiteral("broken.png"));
        AddNames({QStringLiteral("甲")});
        MakeWindow();
        FMain->Engine().KeySpace();
        FMain->Engine().KeySpace();
        // Reported; the roll goes on.
        QCOMPARE(FSinks->Errors.size(), 1);
        // There is one error for the picture, the roll started all the same, and no picture is
        // shown.
        QCOMPARE(FMain->CurStatus(), TStatus::GameStart);
        QVERIFY(FMain->tmrPreview->isActive());
        QVERIFY(!FMain->imgPrizePic->HasPicture());
        FMain->Engine().PreviewTick();
        QCOMPARE(FMain->lblLucky->text(), QStringLiteral("甲\n"));
    }

    void clockText_data()
    {
        QTest::addColumn<QTime>("time");
        QTest::addColumn<QString>("text");
        // Hours are given in 24-hour form, with leading zeros on every field.
        QTest::newRow("morning") << QTime(9, 5, 3) << "09:05:03";
        QTest::newRow("evening") << QTime(21, 5, 3) << "21:05:03";
        QTest::newRow("midnight") << QTime(0, 0, 0) << "00:00:00";
    }
    void clockText()
    {
        QFETCH(QTime, time);
        QFETCH(QString, text);
        // ClockText is static, so the format is checked without a window.
        QCOMPARE(TFrmMain::ClockText(time), text);
    }

    void clockTicks()
    {
        MakeWindow(false);
        const QTime before = QTime::currentTime();
        // The slot is called directly instead of waiting for the one-second timer.
        FMain->tmrTimeTimer();
        const QTime shown = QTime::fromString(FMain->lblTime->text(), QStringLiteral("HH:mm:ss"));
        QVERIFY(shown.isValid());
        // The times may differ by up to two seconds either way, in case the second turns between
        // the reading and the tick.
        QVERIFY(std::abs(shown.secsTo(before)) <= 2);
        QCOMPARE(FMain->lblTime->x(), 8);
    }
};

// QTEST_MAIN builds the application object and runs each private slot, with init and cleanup
// around each one and a run for every row of its data function.
QTEST_MAIN(TestStageWindow)
#include "tst_stage_window.moc"
