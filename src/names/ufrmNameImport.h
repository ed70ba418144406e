#pragma once
// The name import window "导入名单": pasted lines become participants, one
// per line, with the new, repeated and empty lines counted.

#include "uPeopleImport.h"

#include <QDialog>
#include <QStringList>
#include <functional>

class QDragEnterEvent;
class QDropEvent;
class QGroupBox;
class QMimeData;
class QKeyEvent;
class QLabel;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class TfrmImportColumns;

class TfrmNameImport : public QDialog {
    Q_OBJECT
public:
    explicit TfrmNameImport(QWidget* parent = nullptr);

    void btnImportClick();
    void btnCleanClick();
    // "从文件导入…": a participant file chosen in the open dialog.
    void btnFileImportClick();
    // Imports a .xlsx, .csv or .txt file: with more than one column or
    // worksheet the operator first chooses in the preview; the titles then
    // go through the rules of the pasted lines. A file that cannot be read
    // raises ESheetError and stores nothing.
    void ImportFile(const QString& Path);
    // Runs the column choice; true to import. Replaceable so tests can
    // answer the dialog without a modal loop.
    static std::function<bool(TfrmImportColumns&)> RunColumnDialog;
    // The file types the open dialog offers.
    static QString FileTypes();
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
    // "更新已有记录:": rows of an import by 工号 that changed a stored person.
    QLabel* lblUpdateCount;
    QPushButton* btnImport;
    QPushButton* btnClean;
    QPushButton* btnFileImport;
    QLabel* lblFile;
    QProgressBar* pbImport;

Q_SIGNALS:
    // A run stored participants, or tried to (Failed: it ended on an error).
    void NamesChanged(bool Failed);

protected:
    bool eventFilter(QObject* Watched, QEvent* Event) override;
    void dragEnterEvent(QDragEnterEvent* Event) override;
    void dropEvent(QDropEvent* Event) override;

private:
    // The import of Lines with the counters, the progress and the one
    // transaction of btnImportClick.
    void ShowCounts(const TImportCounts& Counts);
    void ImportLines(const QStringList& Lines);
    // The same for the rows of a file imported with person fields.
    void ImportPeople(const QList<TPersonRow>& Rows, const TPeopleFields& Fields);
    // The participant file a drag carries, or "".
    static QString DroppedFile(const QMimeData* Data);

    bool FRunning = false;
};
