#pragma once
// The settings window: how the stage looks (background picture, the two title
// lines, the names on show). Once a load has finished, every change stores all
// the settings at once and the stage re-applies them, so the stage itself is
// the preview while the operator edits.

#include "uAppWindows.h"
#include "uUpDown.h"

#include <QDialog>
#include <QList>
#include <QString>
#include <QTime>
#include <exception>
#include <utility>

class QCheckBox;
class QComboBox;
class QGridLayout;
class QGroupBox;
class QHBoxLayout;
class QKeyEvent;
class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;

// Spin buttons beside a text field: each click steps the number in the field
// by one within [Min, Max] without wrapping round. What is typed into the
// field is not limited by them.
class TfrmSetting : public QDialog {
    Q_OBJECT
public:
    explicit TfrmSetting(QWidget* parent = nullptr);

    // The settings of the stage's look, in the order a store writes them.
    static const QStringList& SettingKeys();

    // What a store reports in the message label: "在 14:05:09 保存成功！ ".
    static QString SaveDoneText(const QTime& time);
    // What a store reports when the settings file could not be written.
    static QString SaveFailedText(const QTime& time);
    // True when the settings file can hold a background's file name as it
    // is: no line break in it, no blank around it.
    static bool StorableBackgroundName(const QString& Name);
    // What the operator is told when a background's name cannot be stored.
    static QString BackgroundNameText(const QString& Name);
    // The error's kind as its type name: the program's own errors name their
    // class, anything else gives its C++ type.
    static QString ExceptionClassName(const std::exception& e);
    // The text of the error box of a store that ended on an error: the type
    // name and the message, on two lines joined by a carriage return.
    static QString ExceptionReportText(const std::exception& e);

    // True between a finished load and the next load; only then do changes store.
    bool SettingLoadDone() const { return isSettintLoadDone; }

    // The stage the window serves, given at start-up: each store (and a
    // screen choice) has it apply the settings at once, and the window opens
    // clear of its titles. Without one the settings wait for the next start.
    void ServeStage(IStageWindow* Stage) { FStage = Stage; }

    // ---- controls
    QGroupBox* gbBackground = nullptr;
    QComboBox* cbbBackgroundPicList = nullptr;
    QLabel* lblFileSize = nullptr;
    QPushButton* btnRefreshBackgroundPicList = nullptr;
    QPushButton* btnOpenBackgroundFolder = nullptr;
    QLabel* lblBglMsg = nullptr;

    QGroupBox* gbMainTitle = nullptr;
    QLineEdit* edtMainTitle = nullptr;
    QComboBox* cbbMainTitleFont = nullptr;
    QComboBox* cbbMainTitleFontSize = nullptr;
    QComboBox* clrbxMainTitleFontColor = nullptr;
    QLineEdit* edtMainTitleTop = nullptr;
    QLineEdit* edtMainTitleBottom = nullptr;
    QLineEdit* edtMainTitleLeft = nullptr;
    QLineEdit* edtMainTitleRight = nullptr;

    QGroupBox* gbSubTitle = nullptr;
    QLineEdit* edtSubTitle = nullptr;
    QComboBox* cbbSubTitleFont = nullptr;
    QComboBox* cbbSubTitleFontSize = nullptr;
    QComboBox* clrbxSubTitleFontColor = nullptr;
    QLineEdit* edtSubTitleTop = nullptr;
    QLineEdit* edtSubTitleBottom = nullptr;
    QLineEdit* edtSubTitleLeft = nullptr;
    QLineEdit* edtSubTitleRight = nullptr;

    QGroupBox* gbLucky = nullptr;
    QComboBox* cbbLuckyFont = nullptr;
    QComboBox* cbbLuckyFontSize = nullptr;
    QComboBox* clrbxLuckyFontColor = nullptr;
    // "放映屏幕": the screen the stage runs on, stored on its own under
    // [Display] Screen as soon as the operator picks one.
    QComboBox* cbbScreen = nullptr;

    // Spin buttons of the shift fields: main title top, bottom, left, right,
    // then the second title's.
    TUpDown* ud1 = nullptr;
    TUpDown* ud2 = nullptr;
    TUpDown* ud3 = nullptr;
    TUpDown* ud4 = nullptr;
    TUpDown* ud5 = nullptr;
    TUpDown* ud6 = nullptr;
    TUpDown* ud7 = nullptr;
    TUpDown* ud8 = nullptr;

    // "公证抽奖": the verifiable draw on or off; stored on its own at each click.
    QCheckBox* chkVerify = nullptr;
    // The people's cards on the stage, each stored on its own in [People]
    // as soon as it changes: "名字下方显示" (部门 / 工号 / 不显示), "隐私显示"
    // and "显示照片".
    QComboBox* cbbSubLine = nullptr;
    QCheckBox* chkPrivacy = nullptr;
    QCheckBox* chkPhotos = nullptr;

    QLabel* lblMsg = nullptr;
    QPushButton* btnSave = nullptr;
    QPushButton* btnCancel = nullptr;

    // ---- event handlers
    void FormShow();
    bool FormKeyDown(QKeyEvent* Key);
    void btnSaveClick();
    void btnCancelClick();
    void ContentChange();
    void cbbBackgroundPicListSelect();
    // True when the typed key may reach a shift field.
    static bool edtMainTitleTopKeyPress(QKeyEvent* Key);
    void btnRefreshBackgroundPicListClick();
    void btnOpenBackgroundFolderClick();
    void chkVerifyClick();
    void cbbScreenSelect();
    void cbbSubLineSelect();
    void chkPrivacyClick();
    void chkPhotosClick();

    // ---- operations
    // The background folder's files, after the built-in background "默认背景".
    void LoadBackgroundPicList();
    // The file name the selected background stores: "" for the built-in one
    // and when none is selected.
    QString SelectedBackgroundName() const;
    // The caption of the built-in background's entry.
    static const QString kDefaultBackground;
    // The connected screens by name and resolution, the chosen one selected.
    void LoadScreenList();
    // Opens where the stage's titles stay in sight.
    void PlaceClearOfTitles();
    // The size of a file of the background folder in whole kilobytes, rounded
    // up; 0 when it cannot be opened (no such file, or a name that names no
    // file of the folder).
    static qint64 GetPicFileSize(const QString& Name);
    void LoadSetting();
    void SaveSetting();
    void LoadVerifySetting();
    void LoadPeopleSetting();

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Adds the text a store writes for each key to Pairs, in the order of
    // SettingKeys(), copying each into its field. Raises when a value cannot
    // be turned into its stored form; Pairs then holds the keys before it.
    void CollectSettings(QList<std::pair<QString, QString>>& Pairs);
    // One store: false when it was refused or ended on an error.
    bool StoreOnce();
    // The form, built group by group from the top.
    struct TTitleControls;
    void BuildControls();
    QGroupBox* BuildBackgroundGroup();
    QGroupBox* BuildTitleGroup(TTitleControls& Title);
    QHBoxLayout* BuildShiftRow(TTitleControls& Title);
    QGroupBox* BuildLuckyGroup();
    QHBoxLayout* BuildButtonRow();
    // "字体:" with the font, size and colour lists of one area.
    void AddFontRow(QGroupBox* Group, QGridLayout* Grid, int Row, QComboBox*& Font, const char* FontName,
                    QComboBox*& Size, const char* SizeName, QComboBox*& Color, const char* ColorName);
    void FillFontList(QComboBox* List);
    void FillColorList(QComboBox* List);
    void ConnectChanges();
    void SelectColorItem(QComboBox* List, const QString& ColorText, const QString& Key);
    static void SelectComboItem(QComboBox* List, const QString& Text);
    static void SelectFontItem(QComboBox* List, const QString& Text);
    static QString FontText(QComboBox* List, const QString& Loaded);
    static QString ColorText(QComboBox* List, const QString& Loaded, const QString& Key);
    void ShowFileSize(qint64 SizeKB);
    // Reports a [People] store and lets the stage take it up.
    void PeopleStored(bool Written);

    IStageWindow* FStage = nullptr;
    bool isSettintLoadDone = false;
    bool FSaving = false;
    bool FSavePending = false;

    QString FBackgroundPic;
    QString FMainTitle;
    QString FMainTitleFont;
    QString FMainTitleFontSize;
    QString FMainTitleFontColor;
    QString FMainTitleTop;
    QString FMainTitleBottom;
    QString FMainTitleLeft;
    QString FMainTitleRight;
    QString FSubTitle;
    QString FSubTitleFont;
    QString FSubTitleFontSize;
    QString FSubTitleFontColor;
    QString FSubTitleTop;
    QString FSubTitleBottom;
    QString FSubTitleLeft;
    QString FSubTitleRight;
    QString FLuckyFont;
    QString FLuckyFontSize;
    QString FLuckyFontColor;
};
