#pragma once
// The number generator "自动生成号码": numbered participants from a range,
// with prefix, suffix, zero-filling and an exclusion text.

#include <QDialog>

class QCheckBox;
class QGroupBox;
class QHBoxLayout;
class QKeyEvent;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class TUpDown;

class TfrmCreateNum : public QDialog {
    Q_OBJECT
public:
    explicit TfrmCreateNum(QWidget* parent = nullptr);

    void edtStartNumChange();
    void edtFixLongChange();
    // The key filter of the digit fields: true when the key is dropped.
    bool edtStartNumKeyPress(QKeyEvent* Key);
    void chkRemoveStrClick();
    void btnOKClick();
    void btnCancelClick();
    bool FormKeyDown(QKeyEvent* Key);
    bool IsRunning() const { return FRunning; }

    // Prefix + Number with at least Width digits (zeros in front) + Suffix.
    static QString FormatEntry(const QString& Prefix, qint64 Number, int Width, const QString& Suffix);
    // The widest zero-filling a run or the preview accepts.
    static constexpr int kMaxWidth = 1000;

    QGroupBox* gbParams;
    QLineEdit* edtStartNum;
    TUpDown* udStartNum;
    QLineEdit* edtEndNum;
    TUpDown* udEndNum;
    QLineEdit* edtPrefix;
    QLineEdit* edtSuffix;
    QCheckBox* chkRemoveStr;
    QLineEdit* edtRemoveStr;
    QLineEdit* edtFixLong;
    TUpDown* udFixLong;
    QLabel* lblPreviewData;
    QLabel* lblSaveCount;
    QLabel* lblRepeatCount;
    QLabel* lblRemoveCount;
    QPushButton* btnOK;
    QPushButton* btnCancel;
    QProgressBar* pbRun;

Q_SIGNALS:
    // A run stored participants, or tried to (Failed: it ended on an error).
    void NamesChanged(bool Failed);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // The form, built piece by piece.
    QGroupBox* BuildParamsGroup();
    QHBoxLayout* BuildCounters();
    QHBoxLayout* BuildButtonRow();
    void ConnectHandlers();
    // A field that takes digits only, MaxLength of them (0: any number).
    QLineEdit* DigitField(const QString& Text, int MaxLength);
    // A field with its spin buttons right beside it.
    QWidget* WithSpinner(QLineEdit* Edit, TUpDown* Spin);
    void ShowPreviewData();

    bool FRunning = false;
    bool FInPreview = false;
};
