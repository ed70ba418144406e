#pragma once
// The prize editor: one prize tier entered or changed, with a sentence that
// tells the operator how the stage will split the tier into rounds.

#include "uUpDown.h"

#include <QDialog>
#include <QWidget>

struct TGridData;
class QComboBox;
class QGridLayout;
class QHideEvent;
class QKeyEvent;
class QLabel;
class QLineEdit;
class QPushButton;
class QShowEvent;
class QToolButton;

// Spin buttons beside a text field: they step the field's number by one
// within their range, but never limit what is typed into the field.
class TfrmPrizeEdit : public QDialog {
    Q_OBJECT
public:
    explicit TfrmPrizeEdit(QWidget* parent = nullptr);

    // The fixed texts of the dialog.
    static const QString kAddMode;
    static const QString kEditMode;
    static const QString kNoPicture;
    static const QString kInvalid;

    // Fills the dialog from one row of the prize list; nothing without a row.
    void InitData(const TGridData* row);
    // Opens the dialog modal, to enter a new prize, or to change the prize
    // of a row of the prize list.
    void AddPrize();
    void EditPrize(const TGridData* row);

    // The controls; the other prize window and the tests reach them directly.
    QLabel* imgPrize = nullptr;
    QLineEdit* edtTitle = nullptr;
    QLineEdit* edtAllNum = nullptr;
    TUpDown* ud1 = nullptr;
    QLineEdit* edtPerNum = nullptr;
    TUpDown* ud2 = nullptr;
    QLineEdit* edtPrizeTitle = nullptr;
    QComboBox* cbbPicName = nullptr;
    QPushButton* btnOpenPicFolder = nullptr;
    QPushButton* btnRefreshPicList = nullptr;
    QLabel* lblID = nullptr;
    QLabel* lblPrizeTimes = nullptr;
    QLabel* lblMsg = nullptr;
    QPushButton* btnSave = nullptr;
    QPushButton* btnCancel = nullptr;

    // The record the dialog stores, one text per column of tb_Prize.
    QString Fid, FTitle, FAllNum, FPerNum, FPrizeTitle, FPicName, FSort;

    void btnSaveClick();
    void btnCancelClick();
    void btnOpenPicFolderClick();
    void btnRefreshPicListClick();
    void cbbPicNameChange(int index);

Q_SIGNALS:
    // A prize was stored (added or changed) and the dialog has closed.
    void PrizeSaved(const QString& Id);

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    // The form: the controls, the fields beside the picture, the handlers.
    void BuildControls();
    void CreateControls();
    QGridLayout* BuildFields();
    void ConnectHandlers();
    void FormCreate();
    void FormClose();
    bool FormKeyDown(QKeyEvent* event);
    void edtAllNumChange();
    bool edtAllNumKeyPress(QObject* field, QKeyEvent* event);
    bool eventFilter(QObject* watched, QEvent* event) override;

    void LoadPicList();
    void ClearData();
    // Checks the two counts and explains the rounds; raises EConvertError
    // when a count is no integer. True when the counts can be stored.
    bool UpdatePrizeTimes();
    // Shows the picture named Name from the picture folder, or nothing
    // when there is no such file. Raises when the file cannot be read.
    void ShowPicture(const QString& Name);
    bool SaveRecord();
};
