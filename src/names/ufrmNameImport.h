#pragma once
// The name import window "导入名单": pasted lines become participants, one
// per line, with the new, repeated and empty lines counted.

#include <QDialog>
#include <QStringList>

class QGroupBox;
class QKeyEvent;
class QLabel;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;

class TfrmNameImport : public QDialog {
    Q_OBJECT
public:
    explicit TfrmNameImport(QWidget* parent = nullptr);

    void btnImportClick();
    void btnCleanClick();
    void mmNameChange();
    bool FormKeyDown(QKeyEvent* Key);

    // The lines of the text box as the import takes them: a final line
    // break does not start another line.
    QStringList Lines() const;
    int LineCount() const;
    bool IsRunning() const { return FRunning; }

    // The four sample lines the text box starts with.
    static QString SampleText();

    QGroupBox* gbEdit;
    QLabel* lblNotice;
    QLabel* lblRowCount;
    QPlainTextEdit* mmName;
    QGroupBox* gbImport;
    QLabel* lblSaveCount;
    QLabel* lblRepeatCount;
    QLabel* lblEmptyCount;
    QPushButton* btnImport;
    QPushButton* btnClean;
    QProgressBar* pbImport;

private:
    bool FRunning = false;
};
