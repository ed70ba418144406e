#include "StageProbe.h"

#include "uDbHelper.h"
#include "uUiHelper.h"
#include "ufrmSetting.h"

#include <QComboBox>
#include <QLineEdit>
#include <QTest>
#include <QVBoxLayout>

void TRecordingStage::InitSetting()
{
    ++Calls;
    ++Depth;
    // The guard lowers Depth on every exit, including when Raise throws, so a nested call shows as
    // MaxDepth 2 while calls one after another stay at 1.
    struct TLeave {
        int& depth;
        ~TLeave() { --depth; }
    } leave{Depth};
    MaxDepth = qMax(MaxDepth, Depth);
    // Each key is read back from the file at this moment, with "<missing>" for an absent key, so a
    // test can tell whether a store wrote every key before the stage was told.
    QHash<QString, QString> seen;
    for (const QString& key : TfrmSetting::SettingKeys())
        seen.insert(key, ReadIniString(kMainSection, key, QStringLiteral("<missing>")));
    Seen << seen;
    if (Raise)
        Raise();
}

TLabelStage::TLabelStage()
{
    auto* layout = new QVBoxLayout(this);
    lblMainTitle = new QLabel(this);
    lblSubTitle = new QLabel(this);
    lblLucky = new QLabel(QStringLiteral("张三"), this);
    for (QLabel* l : {lblMainTitle, lblSubTitle, lblLucky})
        layout->addWidget(l);
}

void TLabelStage::InitSetting()
{
    // For prefix "SubTitle" this reads SubTitleFont (default Tahoma), SubTitleFontSize (default
    // 25) and SubTitleFontColor (default clYellow); the palette is copied so only WindowText
    // changes.
    auto apply = [](QLabel* label, const QString& prefix, int defaultSize, const QString& defaultColor) {
        QFont font(ReadIniString(kMainSection, prefix + QStringLiteral("Font"), QStringLiteral("Tahoma")));
        font.setPointSize(ReadIniInteger(kMainSection, prefix + QStringLiteral("FontSize"), defaultSize));
        label->setFont(font);
        QPalette pal = label->palette();
        pal.setColor(QPalette::WindowText,
                     ColorFromText(ReadIniString(kMainSection, prefix + QStringLiteral("FontColor"), defaultColor)));
        label->setPalette(pal);
    };
    lblMainTitle->setText(ReadIniString(kMainSection, QStringLiteral("MainTitle"), QStringLiteral("晨川抽奖软件")));
    apply(lblMainTitle, QStringLiteral("MainTitle"), 35, QStringLiteral("clWhite"));
    lblSubTitle->setText(ReadIniString(kMainSection, QStringLiteral("SubTitle"), QStringLiteral("抽奖仪式")));
    apply(lblSubTitle, QStringLiteral("SubTitle"), 25, QStringLiteral("clYellow"));
    apply(lblLucky, QStringLiteral("Lucky"), 35, QStringLiteral("clYellow"));
}

void TypeText(QWidget* Widget, const QString& Text)
{
    for (const QChar c : Text) {
        if (c == u'\b') {
            QTest::keyClick(Widget, Qt::Key_Backspace);
            continue;
        }
        const char latin = c.toLatin1();
        // Codes 32 to 127 go as a plain key click; control characters and anything beyond ASCII,
        // such as Chinese or full-width digits, arrive as Key_unknown carrying only the text.
        if (c.unicode() < 128 && latin >= 32)
            QTest::keyClick(Widget, latin);
        else
            QTest::sendKeyEvent(QTest::Click, Widget, Qt::Key_unknown, QString(c), Qt::NoModifier);
    }
}

namespace {

// What picking an entry in the drop-down does: the current entry changes.
void Choose(QComboBox* box, const QString& text)
{
    const int at = box->findText(text);
    QVERIFY2(at >= 0, qPrintable(text));
    // setCurrentIndex emits the index-change signal but not activated, so this checks what the
    // form does on an index change alone.
    box->setCurrentIndex(at);
}

} // namespace

TStageLook LabelLook(QLabel* MainTitle, QLabel* SubTitle, QLabel* Lucky)
{
    // Each getter captures the label pointer and reads it when called, so the look reports the
    // label's current state; the labels must outlive the returned TStageLook.
    auto color = [](QLabel* l) { return [l] { return l->palette().color(QPalette::WindowText); }; };
    auto font = [](QLabel* l) { return [l] { return l->font(); }; };
    return TStageLook{
        [MainTitle] { return MainTitle->text(); }, font(MainTitle), color(MainTitle),
        [SubTitle] { return SubTitle->text(); },   font(SubTitle),  color(SubTitle),
        font(Lucky),                               color(Lucky),
    };
}

void CheckStageFollowsStores(TfrmSetting& Form, const TStageLook& Stage)
{
    QVERIFY(Form.isVisible());
    QVERIFY(Form.cbbMainTitleFont->count() > 0);
    const QString face = Form.cbbMainTitleFont->itemText(Form.cbbMainTitleFont->count() - 1);

    Form.edtMainTitle->selectAll();
    TypeText(Form.edtMainTitle, QStringLiteral("Gala 2024"));
    QCOMPARE(Stage.MainTitleText(), QStringLiteral("Gala 2024"));
    Choose(Form.cbbMainTitleFontSize, QStringLiteral("48"));
    QCOMPARE(Stage.MainTitleFont().pointSize(), 48);
    Choose(Form.clrbxMainTitleFontColor, QStringLiteral("红色"));
    QCOMPARE(Stage.MainTitleColor(), QColor(255, 0, 0));
    Choose(Form.cbbMainTitleFont, face);
    QCOMPARE(Stage.MainTitleFont().family(), face);

    Form.edtSubTitle->selectAll();
    TypeText(Form.edtSubTitle, QStringLiteral("第二行"));
    QCOMPARE(Stage.SubTitleText(), QStringLiteral("第二行"));
    Choose(Form.cbbSubTitleFontSize, QStringLiteral("20"));
    QCOMPARE(Stage.SubTitleFont().pointSize(), 20);
    Choose(Form.clrbxSubTitleFontColor, QStringLiteral("亮绿色"));
    QCOMPARE(Stage.SubTitleColor(), QColor(0, 255, 0));

    Choose(Form.cbbLuckyFontSize, QStringLiteral("64"));
    QCOMPARE(Stage.LuckyFont().pointSize(), 64);
    Choose(Form.clrbxLuckyFontColor, QStringLiteral("青色"));
    QCOMPARE(Stage.LuckyColor(), QColor(0, 255, 255));
    Choose(Form.cbbLuckyFont, face);
    QCOMPARE(Stage.LuckyFont().family(), face);

    // What changed earlier stays while the others change.
    QCOMPARE(Stage.MainTitleText(), QStringLiteral("Gala 2024"));
    QCOMPARE(Stage.MainTitleFont().pointSize(), 48);
}
