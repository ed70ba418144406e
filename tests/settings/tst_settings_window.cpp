// The settings window: its controls, loading and storing the stage's look,
// the background size rule, the shift fields and the live refresh of the stage.

#include "StageProbe.h"
#include "uStageControls.h"
#include "ufrmMain.h"
#include "TestSupport.h"
#include "uCjkFonts.h"
#include "uColorText.h"
#include "uDbHelper.h"
#include "uErrors.h"
#include "ufrmSetting.h"
#include "uPeople.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFontDatabase>
#include <QGroupBox>
#include <QLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>
#include <QAbstractItemView>
#include <QScrollBar>
#include <QSet>
#include <QToolButton>
#include <algorithm>
#include <memory>
#include <stdexcept>

namespace {

const QString kNone = QStringLiteral("<none>");

QString ConfigPath() { return GetExePath(kConfigFile); }

// Stores the text as UTF-8, so Chinese values reach the file as the window would read them.
void WriteConfig(const QString& text)
{
    QFile f(ConfigPath());
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(text.toUtf8());
}

// Empty when the file is absent or cannot be opened, for instance when a folder stands at its
// path.
QByteArray ConfigBytes()
{
    QFile f(ConfigPath());
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The key=value lines of the file, as written.
QStringList ConfigPairs()
{
    QStringList pairs;
    // Splits on CRLF only and keeps lines holding '=', so "[Main]\r\nA=1\r\nB=2\r\n" gives {"A=1",
    // "B=2"}; the section line and the empty tail after the last CRLF are dropped, and an LF-only
    // file would give one long line.
    for (const QString& line : QString::fromUtf8(ConfigBytes()).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts))
        if (line.contains(u'='))
            pairs << line;
    return pairs;
}

QString Stored(const QString& key) { return ReadIniString(kMainSection, key, kNone); }

// The picture is just the given number of 'x' bytes, so only its size matters to the window's size
// rule.
void WriteBackground(const QString& name, qint64 bytes)
{
    QFile f(GetExePath(kBackgroundPicFolder) + name);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QVERIFY(f.write(QByteArray(bytes, 'x')) == bytes);
}

// What the operator sees in a control: a field's text, a list's chosen entry,
// or, with nothing chosen, the text the list shows in its place.
QString Shown(QWidget* control)
{
    if (auto* edit = qobject_cast<QLineEdit*>(control))
        return edit->text();
    auto* box = qobject_cast<QComboBox*>(control);
    if (!box)
        return QStringLiteral("<no such control>");
    if (box->currentIndex() >= 0)
        return box->currentText();
    return kNone + box->placeholderText();
}

QString TextOf(QObject* o)
{
    // Buttons are tried before labels and group boxes; anything else gives "<no text>" so a row
    // naming the wrong kind of control fails.
    if (auto* b = qobject_cast<QAbstractButton*>(o))
        return b->text();
    if (auto* l = qobject_cast<QLabel*>(o))
        return l->text();
    if (auto* g = qobject_cast<QGroupBox*>(o))
        return g->title();
    return QStringLiteral("<no text>");
}

QStringList ItemTexts(QComboBox* box)
{
    QStringList items;
    for (int i = 0; i < box->count(); ++i)
        items << box->itemText(i);
    return items;
}

// The installed families that can show Chinese, as the toolkit lists them.
QStringList ChineseFaces()
{
    QStringList faces;
    // Private families are left out, so the list holds only faces an operator could also pick
    // elsewhere.
    for (const QString& f : QFontDatabase::families(QFontDatabase::SimplifiedChinese))
        if (!QFontDatabase::isPrivateFamily(f))
            faces << f;
    return faces;
}

// What a font list shows for a default face: the face where it is
// installed, otherwise the installed Chinese family that stands in for it.
QString ShownFace(const QString& name)
{
    // A default face name that is not installed is compared against the Chinese family standing in
    // for it, since that is what the list can show.
    return QFontDatabase::hasFamily(name) ? name : StandInCjkFamily();
}

// What picking an entry in a background list does.
void PickBackground(TfrmSetting& form, const QString& name)
{
    const int at = form.cbbBackgroundPicList->findText(name);
    QVERIFY2(at >= 0, qPrintable(name));
    form.cbbBackgroundPicList->setCurrentIndex(at);
    // setCurrentIndex does not emit activated, so it is emitted by hand to act as an operator's
    // pick would.
    emit form.cbbBackgroundPicList->activated(at);
}

void Choose(QComboBox* box, const QString& text)
{
    // Unlike PickBackground, no activated signal is sent; tests using this rely on the index
    // change alone.
    const int at = box->findText(text);
    QVERIFY2(at >= 0, qPrintable(text));
    box->setCurrentIndex(at);
}

bool IsSaveDoneMessage(const QString& text)
{
    // Built once and reused; the pattern requires the trailing blank after the exclamation mark.
    static const QRegularExpression re(QStringLiteral("^在 \\d\\d:\\d\\d:\\d\\d 保存成功！ $"));
    return re.match(text).hasMatch();
}

} // namespace

class TestSettingsWindow : public QObject {
    Q_OBJECT

    std::unique_ptr<TTempProgramFolder> FFolder;
    std::unique_ptr<TTestSinks> FSinks;
    std::unique_ptr<TRecordingStage> FStage;
    std::unique_ptr<TfrmSetting> FForm;

    TfrmSetting& Form() { return *FForm; }

    void ShowForm()
    {
        FForm->show();
        QVERIFY(QTest::qWaitForWindowExposed(FForm.get()));
    }

    QWidget* Control(const QString& name)
    {
        // Null when no child has that name; the caller checks before use.
        auto* w = FForm->findChild<QWidget*>(name);
        return w;
    }

private Q_SLOTS:
    void init()
    {
        FFolder = std::make_unique<TTempProgramFolder>();
        QVERIFY(FFolder->IsValid());
        FSinks = std::make_unique<TTestSinks>();
        FStage = std::make_unique<TRecordingStage>();
        FForm = std::make_unique<TfrmSetting>();
        // Every store the form makes then calls the recording stage, so Calls and Seen show what
        // reached the stage.
        FForm->ServeStage(FStage.get());
    }

    void cleanup()
    {
        // The form goes first, since it holds a plain pointer to the stage freed next.
        FForm.reset();
        FStage.reset();
        FSinks.reset();
        FFolder.reset();
    }

    // ------------------------------------------------------------ the window

    void captions_data()
    {
        QTest::addColumn<QString>("control");
        QTest::addColumn<QString>("caption");
        QTest::newRow("background group") << "gbBackground" << "背景图片";
        QTest::newRow("main title group") << "gbMainTitle" << "主标题区";
        QTest::newRow("second title group") << "gbSubTitle" << "副标题区";
        QTest::newRow("names group") << "gbLucky" << "抽奖显示区";
        QTest::newRow("size label") << "lblFileSize" << "0 KB";
        QTest::newRow("refresh") << "btnRefreshBackgroundPicList" << "刷新图片列表";
        QTest::newRow("open folder") << "btnOpenBackgroundFolder" << "打开图片夹";
        QTest::newRow("hint")
            << "lblBglMsg" << "把图片放在【背景图片】文件夹下，图片不能大于 200 KB，否则程序会很占系统资源！";
        // The message label starts empty until something is stored.
        QTest::newRow("message") << "lblMsg" << "";
        QTest::newRow("apply") << "btnSave" << "应用";
        QTest::newRow("close") << "btnCancel" << "关闭";
    }

    void captions()
    {
        QFETCH(QString, control);
        QFETCH(QString, caption);
        QObject* o = Control(control);
        QVERIFY2(o, qPrintable(control));
        QCOMPARE(TextOf(o), caption);
    }

    void windowFrame()
    {
        QCOMPARE(Form().windowTitle(), QStringLiteral("系统设置"));
        QCOMPARE(Form().size(), QSize(678, 572));
        // Equal minimum and maximum sizes mean the window cannot be resized.
        QCOMPARE(Form().minimumSize(), Form().maximumSize());
        // Every row of controls has its room in the fixed height; no group
        // is wider than the title groups' row of font, size and colour lists.
        const QSize needed = Form().layout()->minimumSize();
        QVERIFY2(needed.height() <= 572, qPrintable(QString::number(needed.height())));
        QVERIFY(Form().gbLucky->minimumSizeHint().width() <= Form().gbMainTitle->minimumSizeHint().width());
        QVERIFY(!Form().isModal());
        QVERIFY(Form().btnSave->isDefault());
        QVERIFY(Form().edtMainTitle->font().bold());
        for (QLabel* red : {Form().lblFileSize, Form().lblBglMsg, Form().lblMsg})
            QCOMPARE(red->palette().color(QPalette::WindowText), QColor(Qt::red));
        QVERIFY(!Form().btnSave->icon().isNull());

        // The plain captions of each group.
        auto labels = [this](QWidget* group) {
            QStringList texts;
            for (QLabel* l : group->findChildren<QLabel*>())
                texts << l->text();
            texts.sort();
            return texts;
        };
        // Both title groups share the font, size, colour and inner-margin captions and differ only
        // in their title caption.
        QStringList title = {"字体:", "字号:", "颜色:", "区域内边距:", "上", "下", "左", "右"};
        QStringList main = title + QStringList{"主标题:"};
        QStringList sub = title + QStringList{"副标题:"};
        main.sort();
        sub.sort();
        QStringList lucky = {"字体:", "字号:", "颜色:", "放映屏幕:", "名字下方显示:"};
        lucky.sort();
        QStringList background = {"背景图片:", "0 KB",
                                  "把图片放在【背景图片】文件夹下，图片不能大于 200 KB，否则程序会很占系统资源！"};
        background.sort();
        QCOMPARE(labels(Form().gbMainTitle), main);
        QCOMPARE(labels(Form().gbSubTitle), sub);
        QCOMPARE(labels(Form().gbLucky), lucky);
        QCOMPARE(labels(Form().gbBackground), background);
    }

    void listsOfChoices()
    {
        ShowForm();
        QStringList sizes;
        for (int s = 15; s <= 120; ++s)
            sizes << QString::number(s);
        // Sizes 15 to 120 inclusive make 106 entries.
        QCOMPARE(sizes.size(), 106);

        // Colours by their Chinese names, each beside its swatch, stored by
        // their names.
        QList<TColor> colors;
        // The expected colours are the named ones, then the system ones without clNone and
        // clDefault, in that order; each box's item data must match this list entry by entry.
        for (const TNamedColor& c : NamedColors())
            colors << c.Value;
        for (const TNamedColor& c : SystemColors())
            if (QLatin1String(c.Name) != QLatin1String("clNone") && QLatin1String(c.Name) != QLatin1String("clDefault"))
                colors << c.Value;

        for (QComboBox* box : {Form().cbbMainTitleFontSize, Form().cbbSubTitleFontSize, Form().cbbLuckyFontSize}) {
            QCOMPARE(ItemTexts(box), sizes);
            QVERIFY(!box->isEditable());
        }
        for (QComboBox* box :
             {Form().clrbxMainTitleFontColor, Form().clrbxSubTitleFontColor, Form().clrbxLuckyFontColor}) {
            QCOMPARE(box->count(), colors.size());
            QVERIFY(!box->isEditable());
            const QStringList captions = ItemTexts(box);
            QCOMPARE(captions.first(), QStringLiteral("黑色"));
            // Positions 0, 11, 15 and 19 follow the order NamedColors gives.
            QCOMPARE(captions.at(15), QStringLiteral("白色"));
            QCOMPARE(captions.at(11), QStringLiteral("黄色"));
            QCOMPARE(captions.at(19), QStringLiteral("中灰色"));
            QCOMPARE(captions.at(box->findData(StringToColor(QStringLiteral("clBtnFace")))),
                     QStringLiteral("系统：按钮表面"));
            // A set no smaller than the list means no caption appears twice.
            QCOMPARE(QSet<QString>(captions.begin(), captions.end()).size(), captions.size());
            for (int i = 0; i < box->count(); ++i) {
                QCOMPARE(box->itemData(i).toInt(), colors.at(i));
                QVERIFY2(!captions.at(i).startsWith(QStringLiteral("cl")), qPrintable(captions.at(i)));
                // The centre pixel of a 16 by 16 swatch must be exactly the entry's colour.
                const QImage swatch = box->itemIcon(i).pixmap(16, 16).toImage();
                QCOMPARE(swatch.pixelColor(8, 8), ToQColor(colors.at(i)));
            }
        }
        // Only faces that show Chinese, once each (no copies by foundry),
        // sorted by name.
        const QStringList chinese = ChineseFaces();
        QVERIFY(!chinese.isEmpty());
        for (QComboBox* box : {Form().cbbMainTitleFont, Form().cbbSubTitleFont, Form().cbbLuckyFont}) {
            const QStringList faces = ItemTexts(box);
            QVERIFY(!faces.isEmpty());
            QCOMPARE(QSet<QString>(faces.begin(), faces.end()).size(), faces.size());
            // The face list must be sorted ignoring letter case.
            QVERIFY(std::is_sorted(faces.begin(), faces.end(), [](const QString& a, const QString& b) {
                return QString::compare(a, b, Qt::CaseInsensitive) < 0;
            }));
            for (const QString& face : faces) {
                // A '[' would mark a family listed with its foundry, which would show the same
                // face twice.
                QVERIFY2(!face.contains(u'['), qPrintable(face));
                QVERIFY2(QFontDatabase::writingSystems(face).contains(QFontDatabase::SimplifiedChinese),
                         qPrintable(face));
                // Besides claiming Chinese support, each face must have a glyph for 奖.
                QVERIFY2(QFontMetrics(QFont(face)).inFontUcs4(U'奖'), qPrintable(face));
            }
            for (const QString& latinOnly : {QStringLiteral("DejaVu Sans"), QStringLiteral("Liberation Serif")})
                QVERIFY2(!faces.contains(latinOnly), qPrintable(latinOnly));
            QVERIFY(!box->isEditable());
            // Each entry carries a font of its own family, so the list shows every face in itself.
            for (int i = 0; i < box->count(); ++i)
                QCOMPARE(box->itemData(i, Qt::FontRole).value<QFont>().family(), box->itemText(i));
        }
        QVERIFY(!Form().cbbBackgroundPicList->isEditable());
    }

    // A drop-down list opens about fifteen rows high and scrolls the rest,
    // rather than filling the screen.
    void dropDownListsOpenFifteenRowsHigh()
    {
        ShowForm();
        for (QComboBox* box : {Form().cbbMainTitleFontSize, Form().cbbLuckyFontSize, Form().clrbxMainTitleFontColor,
                               Form().clrbxLuckyFontColor, Form().cbbSubTitleFont}) {
            box->showPopup();
            QAbstractItemView* view = box->view();
            QTRY_VERIFY(view->isVisible());
            const int row = view->sizeHintForRow(0);
            QVERIFY(row > 0);
            // With rows of 20 px the open list may be at most 15 * 20 + 10 = 310 px high.
            QVERIFY2(view->viewport()->height() <= 15 * row + row / 2,
                     qPrintable(QStringLiteral("%1 rows of %2 px in %3 px")
                                    .arg(box->count())
                                    .arg(row)
                                    .arg(view->viewport()->height())));
            // A scroll bar range is required only when there are more than fifteen entries.
            if (box->count() > 15)
                QVERIFY(view->verticalScrollBar()->maximum() > 0);
            box->hidePopup();
        }
    }

    // ------------------------------------------------------------ loading

    void emptySettingsFileShowsTheDefaults()
    {
        QVERIFY(!QFile::exists(ConfigPath()));
        ShowForm();
        QVERIFY(Form().SettingLoadDone());

        // 宋体 is shown as the face the stage draws it with here.
        const QString song = ShownFace(QStringLiteral("宋体"));
        QVERIFY(!song.isEmpty());
        QVERIFY(QFontDatabase::writingSystems(song).contains(QFontDatabase::SimplifiedChinese));
        QCOMPARE(Shown(Form().edtMainTitle), QStringLiteral("晨川抽奖软件"));
        QCOMPARE(Shown(Form().edtSubTitle), QStringLiteral("抽奖仪式"));
        for (QComboBox* font : {Form().cbbMainTitleFont, Form().cbbSubTitleFont, Form().cbbLuckyFont})
            QCOMPARE(Shown(font), song);
        QCOMPARE(Shown(Form().cbbMainTitleFontSize), QStringLiteral("30"));
        QCOMPARE(Shown(Form().cbbSubTitleFontSize), QStringLiteral("25"));
        QCOMPARE(Shown(Form().cbbLuckyFontSize), QStringLiteral("30"));
        QCOMPARE(Shown(Form().clrbxMainTitleFontColor), QStringLiteral("白色"));
        QCOMPARE(Shown(Form().clrbxSubTitleFontColor), QStringLiteral("黄色"));
        QCOMPARE(Shown(Form().clrbxLuckyFontColor), QStringLiteral("黄色"));
        for (QLineEdit* shift : {Form().edtMainTitleTop, Form().edtMainTitleBottom, Form().edtMainTitleLeft,
                                 Form().edtMainTitleRight, Form().edtSubTitleTop, Form().edtSubTitleBottom,
                                 Form().edtSubTitleLeft, Form().edtSubTitleRight})
            QCOMPARE(shift->text(), QStringLiteral("0"));
        QCOMPARE(Shown(Form().cbbBackgroundPicList), QStringLiteral("默认背景"));
        QCOMPARE(Form().lblFileSize->text(), QStringLiteral("0 KB"));

        // Showing stores nothing.
        QVERIFY(!QFile::exists(ConfigPath()));
        // Showing loads the controls but calls no stage and writes no file.
        QCOMPARE(FStage->Calls, 0);

        // "应用" writes the twenty keys in their order, the bottom shift of the
        // second title under its old spelling.
        QTest::mouseClick(Form().btnSave, Qt::LeftButton);
        const QStringList expected = {
            "BackgroundPic=",       "MainTitle=晨川抽奖软件", "MainTitleFont=宋体",  "MainTitleFontSize=30",
            "MainTitleFontColor=clWhite", "MainTitleTop=0",  "MainTitleBottom=0",    "MainTitleLeft=0",
            "MainTitleRight=0",     "SubTitle=抽奖仪式",      "SubTitleFont=宋体",   "SubTitleFontSize=25",
            "SubTitleFontColor=clYellow", "SubTitleTop=0",   "SubTitlebottom=0",     "SubTitleLeft=0",
            "SubTitleRight=0",      "LuckyFont=宋体",         "LuckyFontSize=30",    "LuckyFontColor=clYellow",
        };
        QCOMPARE(ConfigPairs(), expected);
        // The section line comes first, with CRLF line ends like the rest.
        QVERIFY(ConfigBytes().startsWith("[Main]\r\n"));
        QCOMPARE(FStage->Calls, 1);
        QVERIFY2(IsSaveDoneMessage(Form().lblMsg->text()), qPrintable(Form().lblMsg->text()));
        QVERIFY(FSinks->Errors.isEmpty());
    }

    void storedValueIsShownAndStoredBack_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("control");
        QTest::addColumn<QString>("shown"); // "<none>" + what the list shows when nothing is chosen
        QTest::addColumn<QString>("storedBack");

        const QString size = QStringLiteral("MainTitleFontSize");
        const QString sizeBox = QStringLiteral("cbbMainTitleFontSize");
        // A size that is not a decimal from 15 to 120 shows the first entry, 15, and is stored
        // back as 15; "0x1E" is not read as hexadecimal.
        QTest::newRow("size letters") << size << "abc" << sizeBox << "15" << "15";
        QTest::newRow("size below the list") << size << "12" << sizeBox << "15" << "15";
        QTest::newRow("size above the list") << size << "130" << sizeBox << "15" << "15";
        QTest::newRow("size in hexadecimal") << size << "0x1E" << sizeBox << "15" << "15";
        QTest::newRow("size first") << size << "15" << sizeBox << "15" << "15";
        QTest::newRow("size last") << "LuckyFontSize" << "120" << "cbbLuckyFontSize" << "120" << "120";
        QTest::newRow("second title size") << "SubTitleFontSize" << "77" << "cbbSubTitleFontSize" << "77" << "77";

        const QString color = QStringLiteral("SubTitleFontColor");
        const QString colorBox = QStringLiteral("clrbxSubTitleFontColor");
        // Every written form of a colour that the list offers is shown by its Chinese name and
        // stored back under its cl name.
        QTest::newRow("colour name") << color << "clRed" << colorBox << "红色" << "clRed";
        QTest::newRow("colour name in other case") << color << "CLRED" << colorBox << "红色" << "clRed";
        QTest::newRow("colour as $ number of a named one") << color << "$000000FF" << colorBox << "红色" << "clRed";
        QTest::newRow("colour as decimal of a named one") << color << "255" << colorBox << "红色" << "clRed";
        QTest::newRow("system colour") << "LuckyFontColor" << "clBtnFace" << "clrbxLuckyFontColor"
                                       << "系统：按钮表面" << "clBtnFace";
        // 1193046 equals 0x123456; an unoffered colour leaves nothing chosen, shows in the $ form
        // with eight hex digits and is stored back in that form.
        QTest::newRow("colour not offered, $ form")
            << color << "$00123456" << colorBox << "<none>$00123456" << "$00123456";
        QTest::newRow("colour not offered, decimal")
            << color << "1193046" << colorBox << "<none>$00123456" << "$00123456";
        QTest::newRow("clNone is valid but not offered")
            << "MainTitleFontColor" << "clNone" << "clrbxMainTitleFontColor" << "<none>clNone" << "clNone";

        QString face;
        // The first Chinese face whose name has an upper-case letter, so its lower-case form
        // differs and exercises the case rows.
        for (const QString& f : ChineseFaces())
            if (f.toLower() != f && face.isEmpty())
                face = f;
        QTest::newRow("installed face") << "LuckyFont" << face << "cbbLuckyFont" << face << face;
        // The list matches face names with their letter case, so the lower-case name chooses
        // nothing and is stored back as it was read.
        QTest::newRow("installed face in other case")
            << "LuckyFont" << face.toLower() << "cbbLuckyFont" << "<none>" + face.toLower() << face.toLower();
        QTest::newRow("face not installed")
            << "MainTitleFont" << "NoSuchFace 123" << "cbbMainTitleFont" << "<none>NoSuchFace 123" << "NoSuchFace 123";
        // An empty face leaves nothing chosen with an empty placeholder, and storing writes the
        // default 宋体 in its place.
        QTest::newRow("empty face is never stored")
            << "SubTitleFont" << "" << "cbbSubTitleFont" << "<none>" << "宋体";
        // The default faces show as the face they are drawn with and keep
        // their own names in the file.
        QTest::newRow("宋体") << "MainTitleFont" << "宋体" << "cbbMainTitleFont" << ShownFace(QStringLiteral("宋体"))
                            << "宋体";
        QTest::newRow("Tahoma") << "LuckyFont" << "Tahoma" << "cbbLuckyFont" << ShownFace(QStringLiteral("Tahoma"))
                                << "Tahoma";
        // An empty background name chooses the built-in entry, which stores back as empty.
        QTest::newRow("background built in") << "BackgroundPic" << "" << "cbbBackgroundPicList" << "默认背景" << "";

        QTest::newRow("shift") << "MainTitleLeft" << "12" << "edtMainTitleLeft" << "12" << "12";
        QTest::newRow("negative shift") << "SubTitleRight" << "-5" << "edtSubTitleRight" << "-5" << "-5";
        QTest::newRow("title") << "MainTitle" << "年会 2024 \"抽奖\" 100%" << "edtMainTitle"
                               << "年会 2024 \"抽奖\" 100%" << "年会 2024 \"抽奖\" 100%";
        // A name not found in the folder leaves nothing chosen, and storing writes the name empty.
        QTest::newRow("background that is not in the folder")
            << "BackgroundPic" << "gone.jpg" << "cbbBackgroundPicList" << "<none>" << "";
    }

    void storedValueIsShownAndStoredBack()
    {
        QFETCH(QString, key);
        QFETCH(QString, stored);
        QFETCH(QString, control);
        QFETCH(QString, shown);
        QFETCH(QString, storedBack);

        // A file holding only this one key; every other key falls back to its default.
        WriteConfig(QStringLiteral("[Main]\r\n%1=%2\r\n").arg(key, stored));
        ShowForm();
        QVERIFY(FSinks->Errors.isEmpty());
        QVERIFY(Form().SettingLoadDone());
        QCOMPARE(Shown(Control(control)), shown);

        Form().btnSave->click();
        QCOMPARE(Stored(key), storedBack);
        QVERIFY(FSinks->Errors.isEmpty());
        // Only the press of "应用" reached the stage; the showing did not.
        QCOMPARE(FStage->Calls, 1);
    }

    void secondTitleBottomUnderEitherSpelling_data()
    {
        QTest::addColumn<QString>("line"); // what the file holds before, "" for nothing
        QTest::addColumn<QString>("writtenLine");
        // A spelling already in the file is kept on rewrite; with none, the window's own spelling
        // SubTitlebottom is used.
        QTest::newRow("as the window writes it") << "SubTitlebottom=7" << "SubTitlebottom=9";
        QTest::newRow("as the stage reads it") << "SubTitleBottom=7" << "SubTitleBottom=9";
        QTest::newRow("lower case") << "subtitlebottom=7" << "subtitlebottom=9";
        QTest::newRow("missing") << "" << "SubTitlebottom=9";
    }

    void secondTitleBottomUnderEitherSpelling()
    {
        QFETCH(QString, line);
        QFETCH(QString, writtenLine);
        // The section line is lower case, so the section name is matched regardless of case.
        WriteConfig(QStringLiteral("[main]\r\n") + line + QStringLiteral("\r\n"));
        ShowForm();
        QCOMPARE(Form().edtSubTitleBottom->text(), line.isEmpty() ? QStringLiteral("0") : QStringLiteral("7"));

        Form().edtSubTitleBottom->selectAll();
        TypeText(Form().edtSubTitleBottom, QStringLiteral("9"));
        // The read uses SubTitleBottom, so key lookup ignores letter case whichever spelling was
        // written.
        QCOMPARE(ReadIniInteger(kMainSection, QStringLiteral("SubTitleBottom"), -1), 9);
        // The snapshot uses the spelling SettingKeys gives, since QHash lookups respect case.
        QCOMPARE(FStage->Seen.last().value(QStringLiteral("SubTitlebottom")), QStringLiteral("9"));
        // One key, not two spellings side by side.
        const QStringList bottoms = ConfigPairs().filter(QRegularExpression(
            QStringLiteral("^subtitlebottom="), QRegularExpression::CaseInsensitiveOption));
        QCOMPARE(bottoms, QStringList{writtenLine});
    }

    void badColourTextStopsLiveStoring()
    {
        WriteConfig(QStringLiteral("[Main]\r\nMainTitle=年会\r\nMainTitleFontColor=bogus\r\nSubTitle=第二行\r\n"
                                   "SubTitleFontSize=50\r\nLuckyFontColor=clRed\r\n"));
        WriteBackground(QStringLiteral("small.png"), 1000);
        ShowForm();
        QCOMPARE(FSinks->Errors, QStringList{"设置文件 MainTitleFontColor 的值 “bogus” 不是有效的颜色。"});
        // One bad colour marks the load as not done, which turns live storing off.
        QVERIFY(!Form().SettingLoadDone());
        // The rest of the window still shows what is stored.
        QCOMPARE(Form().edtSubTitle->text(), QStringLiteral("第二行"));
        QCOMPARE(Shown(Form().cbbSubTitleFontSize), QStringLiteral("50"));
        QCOMPARE(Shown(Form().clrbxLuckyFontColor), QStringLiteral("红色"));

        const QByteArray before = ConfigBytes();
        // Without selectAll the "x" lands after the loaded text, making "年会x".
        TypeText(Form().edtMainTitle, QStringLiteral("x"));
        PickBackground(Form(), QStringLiteral("small.png"));
        // The size label still follows the pick: 1000 bytes round up to 1 KB.
        QCOMPARE(Form().lblFileSize->text(), QStringLiteral("1 KB"));
        QCOMPARE(ConfigBytes(), before);
        QCOMPARE(FStage->Calls, 0);

        // "应用" stores up to the bad colour, then reports it.
        FSinks->Reset();
        Form().btnSave->click();
        // The report puts the exception class and its message on two parts split by a single \r.
        QCOMPARE(FSinks->Errors,
                 QStringList{QStringLiteral("异常类名 Exception class：EConvertError\r"
                                            "异常信息 Exception Information：设置文件 MainTitleFontColor 的值 “bogus” 不是有效的颜色。")});
        // Keys are written in their fixed order up to the bad colour, which keeps its text;
        // MainTitleTop and all keys after it are not written, while SubTitle still reads back
        // because it was in the file before.
        QCOMPARE(Stored(QStringLiteral("BackgroundPic")), QStringLiteral("small.png"));
        QCOMPARE(Stored(QStringLiteral("MainTitle")), QStringLiteral("年会x"));
        QCOMPARE(Stored(QStringLiteral("MainTitleFontSize")), QStringLiteral("30"));
        QCOMPARE(Stored(QStringLiteral("MainTitleFontColor")), QStringLiteral("bogus"));
        QCOMPARE(Stored(QStringLiteral("MainTitleTop")), kNone);
        QCOMPARE(Stored(QStringLiteral("SubTitle")), QStringLiteral("第二行"));
        QCOMPARE(FStage->Calls, 0);
        QVERIFY(Form().lblMsg->text().isEmpty());

        // Choosing a colour mends it; "应用" then stores everything.
        FSinks->Reset();
        // Choosing a colour while live storing is off stores nothing and calls no stage.
        Choose(Form().clrbxMainTitleFontColor, QStringLiteral("深青色"));
        QCOMPARE(FStage->Calls, 0);
        Form().btnSave->click();
        QVERIFY(FSinks->Errors.isEmpty());
        // 深青色 is stored under its cl name, clTeal.
        QCOMPARE(Stored(QStringLiteral("MainTitleFontColor")), QStringLiteral("clTeal"));
        QCOMPARE(Stored(QStringLiteral("LuckyFontColor")), QStringLiteral("clRed"));
        QCOMPARE(Stored(QStringLiteral("SubTitleFontSize")), QStringLiteral("50"));
        QCOMPARE(FStage->Calls, 1);

        // The next showing loads cleanly and live storing is back.
        Form().hide();
        ShowForm();
        QVERIFY(Form().SettingLoadDone());
        TypeText(Form().edtSubTitle, QStringLiteral("!"));
        QCOMPARE(Stored(QStringLiteral("SubTitle")), QStringLiteral("第二行!"));
    }

    // ------------------------------------------------------------ storing

    void everyChangeStoresOnceLoaded()
    {
        // Before the first load, changes store nothing.
        TypeText(Form().edtMainTitle, QStringLiteral("x"));
        Form().cbbLuckyFont->setCurrentIndex(0);
        QVERIFY(!QFile::exists(ConfigPath()));

        WriteConfig(QStringLiteral("[Main]\r\nMainTitle=Old\r\nLuckyFontSize=44\r\n"));
        ShowForm();
        QCOMPARE(FStage->Calls, 0);

        Form().edtMainTitle->selectAll();
        // Four keystrokes make four stores; the text is trimmed before storing, so "New " is
        // stored as "New" twice.
        TypeText(Form().edtMainTitle, QStringLiteral("New "));
        QCOMPARE(FStage->Calls, 4);
        // The stage found each keystroke's text already stored, trimmed.
        QStringList seen;
        for (const auto& s : FStage->Seen)
            seen << s.value(QStringLiteral("MainTitle"));
        QCOMPARE(seen, (QStringList{"N", "Ne", "New", "New"}));
        // Each store writes every key.
        for (const auto& s : FStage->Seen)
            QVERIFY(!s.values().contains(QStringLiteral("<missing>")));
        QVERIFY(ConfigPairs().contains(QStringLiteral("MainTitle=New"))); // as written, not only as read
        // LuckyFontSize=44 survives the rewrites because its value was loaded into its list.
        QCOMPARE(Stored(QStringLiteral("LuckyFontSize")), QStringLiteral("44"));

        Choose(Form().cbbSubTitleFontSize, QStringLiteral("60"));
        QCOMPARE(FStage->Calls, 5);
        QCOMPARE(FStage->Seen.last().value(QStringLiteral("SubTitleFontSize")), QStringLiteral("60"));
        Choose(Form().clrbxLuckyFontColor, QStringLiteral("淡绿色"));
        // 淡绿色 is stored under its cl name, clMoneyGreen.
        QCOMPARE(FStage->Seen.last().value(QStringLiteral("LuckyFontColor")), QStringLiteral("clMoneyGreen"));

        // Showing again stores nothing by itself and shows the trimmed title.
        const int calls = FStage->Calls;
        const QByteArray bytes = ConfigBytes();
        Form().hide();
        ShowForm();
        QCOMPARE(FStage->Calls, calls);
        QCOMPARE(ConfigBytes(), bytes);
        // The reloaded title has no trailing blank, since the blank was never stored.
        QCOMPARE(Form().edtMainTitle->text(), QStringLiteral("New"));
        // Reloading does not add the sizes to the lists a second time.
        for (QComboBox* sizes : {Form().cbbMainTitleFontSize, Form().cbbSubTitleFontSize, Form().cbbLuckyFontSize})
            QCOMPARE(sizes->count(), 106);
        QCOMPARE(Shown(Form().cbbSubTitleFontSize), QStringLiteral("60"));

        // "应用" stores whenever it is pressed.
        Form().btnSave->click();
        QCOMPARE(FStage->Calls, calls + 1);
    }

    void saveMessageText_data()
    {
        QTest::addColumn<QTime>("time");
        QTest::addColumn<QString>("text");
        // Hours, minutes and seconds each take two digits on a 24-hour clock, and the text ends
        // with a blank.
        QTest::newRow("morning, two-digit hour") << QTime(9, 3, 7) << "在 09:03:07 保存成功！ ";
        QTest::newRow("afternoon, 24-hour clock") << QTime(14, 5, 9) << "在 14:05:09 保存成功！ ";
        QTest::newRow("midnight") << QTime(0, 0, 0) << "在 00:00:00 保存成功！ ";
        QTest::newRow("last second") << QTime(23, 59, 59) << "在 23:59:59 保存成功！ ";
    }

    void saveMessageText()
    {
        QFETCH(QTime, time);
        QFETCH(QString, text);
        QCOMPARE(TfrmSetting::SaveDoneText(time), text);
    }

    void saveMessageNamesTheTimeOfTheSave()
    {
        ShowForm();
        const QTime before = QTime::currentTime();
        Form().btnSave->click();
        const QTime after = QTime::currentTime();
        const QString message = Form().lblMsg->text();
        // The clock may pass a second boundary during the click, so either time is accepted.
        QVERIFY2(message == TfrmSetting::SaveDoneText(before) || message == TfrmSetting::SaveDoneText(after), qPrintable(message));
    }

    void stageErrorIsReportedAfterTheStore_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("report");
        QTest::newRow("picture that cannot be loaded")
            << 0 << "异常类名 Exception class：EInvalidGraphic\r异常信息 Exception Information：无法读取图片：bg.png";
        QTest::newRow("colour text")
            << 1 << "异常类名 Exception class：EConvertError\r异常信息 Exception Information：设置文件 SubTitleFontColor 的值 “x” 不是有效的颜色。";
        QTest::newRow("other error") << 2 << "异常类名 Exception class：std::runtime_error\r异常信息 Exception Information：boom";
    }

    void stageErrorIsReportedAfterTheStore()
    {
        QFETCH(int, kind);
        QFETCH(QString, report);
        ShowForm();
        // Raise runs after the snapshot, so the stage has already seen the stored file when it
        // throws.
        FStage->Raise = [kind] {
            switch (kind) {
            case 0:
                throw EInvalidGraphic(QStringLiteral("无法读取图片：bg.png"));
            case 1:
                throw EConvertError(NotAColorText(QStringLiteral("x"), QStringLiteral("SubTitleFontColor")));
            default:
                throw std::runtime_error("boom");
            }
        };
        Form().edtSubTitle->selectAll();
        TypeText(Form().edtSubTitle, QStringLiteral("S"));
        QCOMPARE(FSinks->Errors, QStringList{report});
        QCOMPARE(FStage->Calls, 1);
        // The store finished before the stage failed: all twenty keys are in the file and the
        // success message stands.
        QCOMPARE(ConfigPairs().size(), 20);
        QCOMPARE(Stored(QStringLiteral("SubTitle")), QStringLiteral("S"));
        QVERIFY(IsSaveDoneMessage(Form().lblMsg->text()));
        // The window goes on storing.
        FStage->Raise = nullptr;
        TypeText(Form().edtSubTitle, QStringLiteral("T"));
        QCOMPARE(Stored(QStringLiteral("SubTitle")), QStringLiteral("ST"));
        // Still one error: the failure did not stop later stores.
        QCOMPARE(FSinks->Errors.size(), 1);
    }

    void changeDuringAStoreIsStoredAfterIt()
    {
        ShowForm();
        // The stage, while re-applying, lets a pending keystroke through.
        FStage->Raise = [this] {
            // Only on the first call: the edit changes while the store is still going on.
            if (FStage->Calls == 1)
                Form().edtSubTitle->setText(QStringLiteral("late"));
        };
        // A change made by setText stores too, not only typed keys.
        Form().edtMainTitle->setText(QStringLiteral("first"));
        QCOMPARE(FStage->Calls, 2);
        // MaxDepth 1 means the late change was not stored inside the running call but in a second
        // call after it returned.
        QCOMPARE(FStage->MaxDepth, 1);
        // The first call saw the default second title; the second saw both the late text and
        // "first".
        QCOMPARE(FStage->Seen.at(0).value(QStringLiteral("SubTitle")), QStringLiteral("抽奖仪式"));
        QCOMPARE(FStage->Seen.at(1).value(QStringLiteral("SubTitle")), QStringLiteral("late"));
        QCOMPARE(FStage->Seen.at(1).value(QStringLiteral("MainTitle")), QStringLiteral("first"));
        // Later changes store as usual.
        FStage->Raise = nullptr;
        Form().edtMainTitle->setText(QStringLiteral("second"));
        QCOMPARE(FStage->Calls, 3);
        QCOMPARE(Stored(QStringLiteral("MainTitle")), QStringLiteral("second"));
    }

    void writeFailureIsNotReportedAsSuccess()
    {
        ShowForm();
        // A folder where the file should be: every rewrite fails.
        QVERIFY(QDir().mkpath(ConfigPath()));
        Form().btnSave->click();
        QVERIFY2(Form().lblMsg->text().contains(QStringLiteral("保存失败")), qPrintable(Form().lblMsg->text()));
        QVERIFY(!IsSaveDoneMessage(Form().lblMsg->text()));
        // A failed write calls no stage and leaves the folder where the file should be.
        QCOMPARE(FStage->Calls, 0);
        QVERIFY(QFileInfo(ConfigPath()).isDir());

        // Once the file can be written again, the next change is stored.
        QVERIFY(QDir(ConfigPath()).removeRecursively());
        TypeText(Form().edtMainTitle, QStringLiteral("!"));
        QVERIFY(IsSaveDoneMessage(Form().lblMsg->text()));
        // The file was never written before, so the "!" lands after the default title.
        QCOMPARE(Stored(QStringLiteral("MainTitle")), QStringLiteral("晨川抽奖软件!"));
    }

    // ------------------------------------------------------------ background

    void backgroundSizeRule_data()
    {
        QTest::addColumn<qint64>("bytes");
        QTest::addColumn<QString>("label");
        QTest::addColumn<bool>("accepted");
        // The label rounds up to whole kilobytes: 1025 bytes is 2 KB, 204800 bytes is exactly 200
        // KB and allowed, 204801 bytes is 201 KB and refused, and 1 << 20 bytes is 1024 KB.
        QTest::newRow("empty file") << qint64(0) << "0 KB" << true;
        QTest::newRow("one byte") << qint64(1) << "1 KB" << true;
        QTest::newRow("one kilobyte") << qint64(1024) << "1 KB" << true;
        QTest::newRow("one byte more") << qint64(1025) << "2 KB" << true;
        QTest::newRow("exactly 200 KB") << qint64(204800) << "200 KB" << true;
        QTest::newRow("one byte over 200 KB") << qint64(204801) << "201 KB" << false;
        QTest::newRow("one megabyte") << qint64(1 << 20) << "1024 KB" << false;
    }

    void backgroundSizeRule()
    {
        QFETCH(qint64, bytes);
        QFETCH(QString, label);
        QFETCH(bool, accepted);
        WriteBackground(QStringLiteral("stage.jpg"), bytes);
        // old.jpg is not in the folder; it only marks what the file held before the pick.
        WriteConfig(QStringLiteral("[Main]\r\nBackgroundPic=old.jpg\r\n"));
        ShowForm();

        PickBackground(Form(), QStringLiteral("stage.jpg"));
        QCOMPARE(Form().lblFileSize->text(), label);
        if (accepted) {
            QVERIFY(FSinks->Errors.isEmpty());
            QCOMPARE(Stored(QStringLiteral("BackgroundPic")), QStringLiteral("stage.jpg"));
            QCOMPARE(FStage->Calls, 1);
            return;
        }
        // A refused pick reports this message, stores nothing and calls no stage.
        const QStringList refused = {QStringLiteral("背景图片不能大于 200 KB！")};
        QCOMPARE(FSinks->Errors, refused);
        QCOMPARE(Stored(QStringLiteral("BackgroundPic")), QStringLiteral("old.jpg"));
        QCOMPARE(FStage->Calls, 0);

        // While it stays chosen, every change and "应用" is refused the same way.
        TypeText(Form().edtMainTitle, QStringLiteral("x"));
        Form().btnSave->click();
        // The pick, the typed change and "应用" each give the same refusal, making three copies.
        QCOMPARE(FSinks->Errors, refused + refused + refused);
        // MainTitle was never in the file, and the refused stores did not add it.
        QCOMPARE(Stored(QStringLiteral("MainTitle")), kNone);
        QCOMPARE(FStage->Calls, 0);
        QCOMPARE(Form().lblFileSize->text(), label);
    }

    void pictureSizeOfNamesThatAreNoFile_data()
    {
        QTest::addColumn<QString>("name");
        QTest::newRow("empty name, the folder itself") << "";
        QTest::newRow("missing file") << "missing.png";
        QTest::newRow("climbs out of the folder") << "../Config.ini";
        QTest::newRow("sub-folder path") << "sub/inner.png";
        QTest::newRow("parent") << "..";
    }

    void pictureSizeOfNamesThatAreNoFile()
    {
        QFETCH(QString, name);
        // Files that exist outside the folder and in a sub-folder must not be measured.
        WriteConfig(QString(5000, u'x'));
        QVERIFY(QDir().mkpath(GetExePath(kBackgroundPicFolder) + QStringLiteral("sub")));
        WriteBackground(QStringLiteral("sub/inner.png"), 5000);
        QCOMPARE(TfrmSetting::GetPicFileSize(name), qint64(0));
        WriteBackground(QStringLiteral("real.png"), 5000);
        // The size is given in kilobytes rounded up: 5000 bytes make 5.
        QCOMPARE(TfrmSetting::GetPicFileSize(QStringLiteral("real.png")), qint64(5));
    }

    // A file name the settings file cannot hold as it is (a line break would
    // be stored as a blank, blanks around it are dropped when it is read) is
    // refused when it is picked: stored, it would never be shown while the
    // window said "保存成功".
    void backgroundNamesTheSettingsFileCannotHold_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("shown"); // how the message names it
        // In the message a line break shows as ↵, a CRLF pair as one ↵, and blanks and tabs as
        // they are.
        QTest::newRow("line break") << "上半场\n背景.png" << "上半场↵背景.png";
        QTest::newRow("CR LF") << "a\r\nb.png" << "a↵b.png";
        QTest::newRow("carriage return at the end") << "bg.png\r" << "bg.png↵";
        QTest::newRow("blank in front") << " bg.png" << " bg.png";
        QTest::newRow("tab at the end") << "bg.png\t" << "bg.png\t";
    }
    void backgroundNamesTheSettingsFileCannotHold()
    {
        QFETCH(QString, name);
        QFETCH(QString, shown);
        WriteBackground(QStringLiteral("old.jpg"), 1000);
        WriteBackground(name, 1000);
        WriteConfig(QStringLiteral("[Main]\r\nBackgroundPic=old.jpg\r\n"));
        ShowForm();
        QCOMPARE(Shown(Form().cbbBackgroundPicList), QStringLiteral("old.jpg"));

        PickBackground(Form(), name);
        QCOMPARE(FSinks->Errors,
                 QStringList{QStringLiteral("背景图片的文件名不能含有换行，开头和结尾也不能有空格，否则无法保存到设置文件："
                                            "“%1”。请把这个图片改名后点击“刷新图片列表”再选择。")
                                 .arg(shown)});
        QCOMPARE(Stored(QStringLiteral("BackgroundPic")), QStringLiteral("old.jpg"));
        QCOMPARE(FStage->Calls, 0);
        QVERIFY(!Form().lblMsg->text().contains(QStringLiteral("保存成功")));
        // The background in use is chosen again, so the next change stores it.
        QCOMPARE(Shown(Form().cbbBackgroundPicList), QStringLiteral("old.jpg"));
        // The background in use is measured again: 1000 bytes show as 1 KB.
        QCOMPARE(Form().lblFileSize->text(), QStringLiteral("1 KB"));
        TypeText(Form().edtMainTitle, QStringLiteral("x"));
        QVERIFY(IsSaveDoneMessage(Form().lblMsg->text()));
        QCOMPARE(Stored(QStringLiteral("BackgroundPic")), QStringLiteral("old.jpg"));
        QCOMPARE(FStage->Calls, 1);
        // The refused name gave the only error; the later store reported none.
        QCOMPARE(FSinks->Errors.size(), 1);
    }

    // A FIFO or a device in the background folder is not listed, and a
    // stored name that points at one is never opened: opening a FIFO would
    // hold the window until something wrote into it.
    void backgroundFolderEntriesThatAreNoFiles()
    {
        WriteBackground(QStringLiteral("a.png"), 3000);
        const QString folder = GetExePath(kBackgroundPicFolder);
        // A FIFO and a link to /dev/zero stand in the folder beside one regular picture.
        QVERIFY(MakeFifo(folder + QStringLiteral("fifo.png")));
        QVERIFY(QFile::link(QStringLiteral("/dev/zero"), folder + QStringLiteral("zero.jpg")));
        WriteConfig(QStringLiteral("[Main]\r\nBackgroundPic=fifo.png\r\n"));
        // The watch tells whether anything opened the FIFO for reading.
        TFifoWatch watch(folder + QStringLiteral("fifo.png"));
        QElapsedTimer clock;
        clock.start();
        ShowForm();
        QCOMPARE(ItemTexts(Form().cbbBackgroundPicList), (QStringList{"默认背景", "a.png"}));
        // The stored FIFO name is not measured and shows 0 KB.
        QCOMPARE(Form().lblFileSize->text(), QStringLiteral("0 KB"));
        QCOMPARE(TfrmSetting::GetPicFileSize(QStringLiteral("fifo.png")), qint64(0));
        QCOMPARE(TfrmSetting::GetPicFileSize(QStringLiteral("zero.jpg")), qint64(0));
        Form().btnRefreshBackgroundPicList->click();
        QCOMPARE(ItemTexts(Form().cbbBackgroundPicList), (QStringList{"默认背景", "a.png"}));
        // Five seconds bound a hang on the FIFO, which would block showing or refreshing.
        QVERIFY2(clock.elapsed() < 5000, qPrintable(QString::number(clock.elapsed())));
        QVERIFY(!watch.ReaderSeen());
        QVERIFY(FSinks->Errors.isEmpty());
    }

    void refreshKeepsTheBackgroundInUse()
    {
        WriteBackground(QStringLiteral("a.png"), 3000);
        WriteConfig(QStringLiteral("[Main]\r\nBackgroundPic=a.png\r\n"));
        ShowForm();
        QCOMPARE(Shown(Form().cbbBackgroundPicList), QStringLiteral("a.png"));
        // 3000 bytes round up to 3 KB.
        QCOMPARE(Form().lblFileSize->text(), QStringLiteral("3 KB"));

        WriteBackground(QStringLiteral("b.png"), 100);
        QTest::mouseClick(Form().btnRefreshBackgroundPicList, Qt::LeftButton);
        QCOMPARE(ItemTexts(Form().cbbBackgroundPicList), (QStringList{"默认背景", "a.png", "b.png"}));
        // A refresh that adds b.png leaves a.png chosen.
        QCOMPARE(Shown(Form().cbbBackgroundPicList), QStringLiteral("a.png"));
        TypeText(Form().edtMainTitle, QStringLiteral("x"));
        QCOMPARE(Stored(QStringLiteral("BackgroundPic")), QStringLiteral("a.png"));

        // Once its file is gone, nothing is chosen and the next store says so.
        QVERIFY(QFile::remove(GetExePath(kBackgroundPicFolder) + QStringLiteral("a.png")));
        Form().btnRefreshBackgroundPicList->click();
        QCOMPARE(ItemTexts(Form().cbbBackgroundPicList), (QStringList{"默认背景", "b.png"}));
        // With a.png gone, the list has no entry for it, so nothing is chosen.
        QCOMPARE(Form().cbbBackgroundPicList->currentIndex(), -1);
        QCOMPARE(Form().lblFileSize->text(), QStringLiteral("0 KB"));
        Form().btnSave->click();
        // With nothing chosen, the store writes BackgroundPic as empty.
        QCOMPARE(Stored(QStringLiteral("BackgroundPic")), QString());
    }

    // "默认背景" comes first and stands for the stage's own background: it
    // stores no file name, and the stage goes back to its built-in picture.
    void theBuiltInBackgroundIsTheFirstChoice()
    {
        TFrmMain stage;
        Form().ServeStage(&stage);
        QImage blue(64, 48, QImage::Format_RGB32);
        blue.fill(QColor(10, 120, 200));
        QVERIFY(blue.save(GetExePath(kBackgroundPicFolder) + QStringLiteral("blue.png"), "PNG"));
        WriteConfig(QStringLiteral("[Main]\r\nBackgroundPic=blue.png\r\n"));
        // The real stage is loaded once first, so it shows the 64 by 48 picture before the switch.
        stage.InitSetting();
        QCOMPARE(stage.imgBg->Picture().size(), QSize(64, 48));
        ShowForm();
        QCOMPARE(ItemTexts(Form().cbbBackgroundPicList), (QStringList{"默认背景", "blue.png"}));
        QCOMPARE(Shown(Form().cbbBackgroundPicList), QStringLiteral("blue.png"));

        PickBackground(Form(), QStringLiteral("默认背景"));
        QCOMPARE(Stored(QStringLiteral("BackgroundPic")), QString());
        QCOMPARE(Form().lblFileSize->text(), QStringLiteral("0 KB"));
        // With no name stored, the stage shows the picture from its own resources.
        QCOMPARE(stage.imgBg->Picture(), QImage(QStringLiteral(":/stage/background.jpg")));
        QVERIFY(FSinks->Errors.isEmpty());
        // A refresh keeps it chosen.
        Form().btnRefreshBackgroundPicList->click();
        QCOMPARE(Shown(Form().cbbBackgroundPicList), QStringLiteral("默认背景"));
        PickBackground(Form(), QStringLiteral("blue.png"));
        QCOMPARE(Stored(QStringLiteral("BackgroundPic")), QStringLiteral("blue.png"));
        QCOMPARE(stage.imgBg->Picture().size(), QSize(64, 48));
        // The local stage dies when the test returns, so the form is pointed back at the recording
        // stage first.
        Form().ServeStage(FStage.get());
    }

    // Showing the window again starts without the message of an earlier
    // showing: a time in it would pass for a store just made.
    void theMessageStartsCleanAtEachShowing()
    {
        ShowForm();
        Form().btnSave->click();
        QVERIFY(IsSaveDoneMessage(Form().lblMsg->text()));
        Form().close();
        ShowForm();
        QCOMPARE(Form().lblMsg->text(), QString());
        // Closing stored nothing: only the press of "应用" reached the stage.
        QCOMPARE(FStage->Calls, 1);
    }

    void missingBackgroundFolderGivesAnEmptyList()
    {
        QVERIFY(QDir(GetExePath(kBackgroundPicFolder)).removeRecursively());
        WriteConfig(QStringLiteral("[Main]\r\nBackgroundPic=a.png\r\n"));
        ShowForm();
        // A missing folder is not a load error: the list holds only the built-in entry, and the
        // stored name shows 0 KB.
        QCOMPARE(ItemTexts(Form().cbbBackgroundPicList), QStringList{"默认背景"});
        QCOMPARE(Form().lblFileSize->text(), QStringLiteral("0 KB"));
        QVERIFY(Form().SettingLoadDone());
    }

    // ------------------------------------------------------------ shift fields

    void shiftFieldTakesDigitsOnly_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("text");
        QTest::newRow("digits") << "25" << "25";
        QTest::newRow("letters, signs and blanks are dropped") << "1a2 -3.+4" << "1234";
        // Backspace works between digits: "123", two backspaces leave "1", then "4" makes "14".
        QTest::newRow("backspace passes") << "123\b\b4" << "14";
        QTest::newRow("wide characters are dropped") << "５中7" << "7";
        // Typing has no upper limit; 999 is above the spin range yet is kept.
        QTest::newRow("spin buttons do not limit typing") << "999" << "999";
    }

    void shiftFieldTakesDigitsOnly()
    {
        QFETCH(QString, typed);
        QFETCH(QString, text);
        ShowForm();
        for (QLineEdit* edit : {Form().edtMainTitleTop, Form().edtSubTitleRight}) {
            edit->selectAll();
            TypeText(edit, typed);
            QCOMPARE(edit->text(), text);
            // Dropping the "edt" prefix from the field's name gives its key, e.g. edtMainTitleTop
            // gives MainTitleTop.
            QCOMPARE(Stored(edit->objectName().mid(3)), text);
        }
    }

    void shiftFieldRefusesPastesAndDropsOfLetters_data()
    {
        QTest::addColumn<bool>("drop"); // dropped rather than pasted
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("result");
        for (bool drop : {false, true}) {
            const char* how = drop ? "drop" : "paste";
            // Any text holding a non-digit is refused as a whole; pure digits go in after the "5",
            // making "512".
            QTest::addRow("%s: letters", how) << drop << "ab" << "5";
            QTest::addRow("%s: a sign", how) << drop << "-3" << "5";
            QTest::addRow("%s: digits and a letter", how) << drop << "12x" << "5";
            QTest::addRow("%s: wide digits", how) << drop << "１２" << "5";
            QTest::addRow("%s: digits", how) << drop << "12" << "512";
        }
    }
    void shiftFieldRefusesPastesAndDropsOfLetters()
    {
        QFETCH(bool, drop);
        QFETCH(QString, text);
        QFETCH(QString, result);
        ShowForm();
        Form().activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(FForm.get()));
        for (QLineEdit* edit : {Form().edtSubTitleBottom, Form().edtMainTitleLeft}) {
            edit->setText(QStringLiteral("5"));
            // The key is read as SubTitleBottom, although the window writes SubTitlebottom, since
            // reads ignore letter case.
            const QString key = edit == Form().edtSubTitleBottom ? QStringLiteral("SubTitleBottom")
                                                                 : QStringLiteral("MainTitleLeft");
            QCOMPARE(Stored(key), QStringLiteral("5"));
            if (drop)
                DropOnto(edit, text);
            else
                PasteInto(edit, text);
            QCOMPARE(edit->text(), result);
            // Only digits are ever stored.
            QCOMPARE(Stored(key), result);
        }
    }

    void spinButtonsStepWithinRange_data()
    {
        QTest::addColumn<QString>("start");
        QTest::addColumn<int>("steps"); // positive: up, negative: down
        QTest::addColumn<QString>("end");
        // Steps stay within 0 to 70: 68 up five times stops at 70, a stored 99 comes back to 70
        // either way, -5 up gives 0, and "abc" up twice gives 2.
        QTest::newRow("up from zero") << "0" << 3 << "3";
        QTest::newRow("no wrap below zero") << "0" << -1 << "0";
        QTest::newRow("down") << "10" << -2 << "8";
        QTest::newRow("stops at seventy") << "68" << 5 << "70";
        QTest::newRow("no wrap above seventy") << "70" << 1 << "70";
        QTest::newRow("typed value above the range comes back to seventy") << "99" << -1 << "70";
        QTest::newRow("typed value above the range, up") << "99" << 1 << "70";
        QTest::newRow("negative stored value") << "-5" << 1 << "0";
        QTest::newRow("no number steps from the last position") << "abc" << 2 << "2";
    }

    void spinButtonsStepWithinRange()
    {
        QFETCH(QString, start);
        QFETCH(int, steps);
        QFETCH(QString, end);
        WriteConfig(QStringLiteral("[Main]\r\nMainTitleBottom=%1\r\nSubTitleLeft=%1\r\n").arg(start));
        ShowForm();

        struct TCase {
            TUpDown* Spin;
            bool ByKey;
        };
        // ud2 is stepped with its buttons by mouse, ud7 with the Up and Down keys in its field.
        const TCase cases[] = {{Form().ud2, false}, {Form().ud7, true}};
        QCOMPARE(Form().ud2->Associate(), Form().edtMainTitleBottom);
        QCOMPARE(Form().ud7->Associate(), Form().edtSubTitleLeft);
        for (const TCase& c : cases) {
            QCOMPARE(c.Spin->Min(), 0);
            QCOMPARE(c.Spin->Max(), 70);
            QLineEdit* edit = c.Spin->Associate();
            QCOMPARE(edit->text(), start);
            for (int i = 0; i < qAbs(steps); ++i) {
                if (c.ByKey)
                    QTest::keyClick(edit, steps > 0 ? Qt::Key_Up : Qt::Key_Down);
                else
                    QTest::mouseClick(steps > 0 ? c.Spin->btnUp : c.Spin->btnDown, Qt::LeftButton);
            }
            QCOMPARE(edit->text(), end);
            QCOMPARE(Stored(edit->objectName().mid(3)), end);
        }
        // A step that changes nothing stores nothing.
        QCOMPARE(FStage->Calls == 0, start == end);
    }

    // ------------------------------------------------------------ keys and closing

    void closingStoresNothing_data()
    {
        QTest::addColumn<int>("how");
        QTest::newRow("Esc") << 0;
        QTest::newRow("关闭") << 1;
        QTest::newRow("close box") << 2;
    }

    void closingStoresNothing()
    {
        QFETCH(int, how);
        ShowForm();
        Form().activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(FForm.get()));
        Form().edtMainTitle->setFocus();
        switch (how) {
        // Row 0 presses Esc, row 1 clicks 关闭, row 2 closes the window directly.
        case 0:
            QTest::keyClick(Form().edtMainTitle, Qt::Key_Escape);
            break;
        case 1:
            QTest::mouseClick(Form().btnCancel, Qt::LeftButton);
            break;
        default:
            Form().close();
            break;
        }
        QVERIFY(!Form().isVisible());
        QVERIFY(!QFile::exists(ConfigPath()));
        // None of the three ways writes the file or calls the stage.
        QCOMPARE(FStage->Calls, 0);
        // Showing it again loads again.
        ShowForm();
        QVERIFY(Form().SettingLoadDone());
    }

    void enterApplies()
    {
        ShowForm();
        Form().activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(FForm.get()));
        Form().edtMainTitleLeft->setFocus();
        // Return in a shift field acts as "应用": one stage call, all twenty keys written, and the
        // window stays open.
        QTest::keyClick(Form().edtMainTitleLeft, Qt::Key_Return);
        QCOMPARE(FStage->Calls, 1);
        QCOMPARE(ConfigPairs().size(), 20);
        QVERIFY(Form().isVisible());
    }

    // ------------------------------------------------------------ the people's cards

    // "名字下方显示", "隐私显示" and "显示照片" are stored on their own in
    // [People] as soon as they change, and the stage takes them up at once.
    void peopleSettingsAreStoredAtOnce()
    {
        WriteConfig(QStringLiteral("[Main]\r\nMainTitle=年会\r\n"));
        ShowForm();
        // Without a choice and without any 部门: nothing under the name.
        QCOMPARE(ItemTexts(Form().cbbSubLine), (QStringList{"部门", "工号", "不显示"}));
        // With no stored choice and no 部门 data, the sub-line list shows 不显示.
        QCOMPARE(Form().cbbSubLine->currentText(), QStringLiteral("不显示"));
        QVERIFY(!Form().chkPrivacy->isChecked());
        QVERIFY(Form().chkPhotos->isChecked());
        const int before = FStage->Calls;

        Form().cbbSubLine->setCurrentIndex(1);
        emit Form().cbbSubLine->activated(1);
        // The second entry, 工号, is stored as EmpNo in the people section, with one stage call and
        // the success message.
        QCOMPARE(ReadIniString(kPeopleSection, QStringLiteral("NameSubLine"), kNone), QStringLiteral("EmpNo"));
        QCOMPARE(FStage->Calls, before + 1);
        QVERIFY2(QRegularExpression(QStringLiteral("^在 \\d\\d:\\d\\d:\\d\\d 保存成功！ $"))
                     .match(Form().lblMsg->text())
                     .hasMatch(),
                 qPrintable(Form().lblMsg->text()));
        Form().chkPrivacy->click();
        QCOMPARE(ReadIniString(kPeopleSection, QStringLiteral("Privacy"), kNone), QStringLiteral("1"));
        Form().chkPhotos->click();
        QCOMPARE(ReadIniString(kPeopleSection, QStringLiteral("Photos"), kNone), QStringLiteral("0"));
        // Each of the three changes made one stage call.
        QCOMPARE(FStage->Calls, before + 3);
        // Nothing of it went into [Main], which keeps what it had.
        QCOMPARE(Stored(QStringLiteral("MainTitle")), QStringLiteral("年会"));
        QCOMPARE(Stored(QStringLiteral("Privacy")), kNone);

        // Shown again: the stored choices.
        Form().hide();
        ShowForm();
        QCOMPARE(Form().cbbSubLine->currentText(), QStringLiteral("工号"));
        QVERIFY(Form().chkPrivacy->isChecked());
        QVERIFY(!Form().chkPhotos->isChecked());
    }

    // ------------------------------------------------------------ the stage follows

    void stageLabelsFollowEachStore()
    {
        TLabelStage stage;
        FForm->ServeStage(&stage);
        // The stage is loaded once before the form changes anything, so it starts from its own
        // defaults, such as 35 point for the main title.
        stage.InitSetting();
        QCOMPARE(stage.lblMainTitle->text(), QStringLiteral("晨川抽奖软件"));
        QCOMPARE(stage.lblMainTitle->font().pointSize(), 35);
        ShowForm();
        CheckStageFollowsStores(Form(), LabelLook(stage.lblMainTitle, stage.lblSubTitle, stage.lblLucky));
    }

    void theRealStageFollowsEachStore()
    {
        TFrmMain stage;
        FForm->ServeStage(&stage);
        stage.InitSetting();
        QCOMPARE(stage.lblMainTitle->text(), QStringLiteral("晨川抽奖软件"));
        ShowForm();
        CheckStageFollowsStores(
            Form(), TStageLook{[&] { return stage.lblMainTitle->text(); }, [&] { return stage.lblMainTitle->font(); },
                               [&] { return stage.lblMainTitle->TextColor(); },
                               [&] { return stage.lblSubTitle->text(); }, [&] { return stage.lblSubTitle->font(); },
                               [&] { return stage.lblSubTitle->TextColor(); }, [&] { return stage.lblLucky->font(); },
                               [&] { return stage.lblLucky->TextColor(); }});
        // The local stage dies when the test returns, so the form is pointed back at the recording
        // stage first.
        FForm->ServeStage(FStage.get());
    }
};

QTEST_MAIN(TestSettingsWindow)
#include "tst_settings_window.moc"
