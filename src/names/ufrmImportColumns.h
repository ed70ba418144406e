#pragma once
// "选择导入的列": the preview of a participant file with more than one
// column (or more than one worksheet). The operator chooses the worksheet,
// the column or columns whose cells make a participant's title (several
// joined by a blank) and whether the first row is a header; the preview
// shows the titles as they will be stored.

#include "uSheetReader.h"

#include <QDialog>

class QCheckBox;
class QComboBox;
class QLabel;
class QListWidget;
class QPushButton;
class QTableWidget;

class TfrmImportColumns : public QDialog {
    Q_OBJECT
public:
    // Sheet is the file's first worksheet, already read.
    TfrmImportColumns(const TSheetFile& File, const TSheet& Sheet, QWidget* parent = nullptr);

    // The rows the preview shows.
    static constexpr int kPreviewRows = 20;

    const TSheet& Sheet() const { return FSheet; }
    int SheetIndex() const { return FSheetIndex; }
    // The chosen columns, 0-based, left to right.
    QList<int> Columns() const;
    bool Header() const;
    // The titles the chosen rows make.
    QStringList Titles() const { return TitlesFromSheet(FSheet, Columns(), Header()); }

    // Reads another worksheet; a sheet that cannot be read is reported in
    // lblMsg and cannot be imported.
    void cbbSheetChange(int Index);
    void RefreshPreview();

    QLabel* lblFile;
    QLabel* lblSheet;
    QComboBox* cbbSheet;
    QCheckBox* chkHeader;
    QListWidget* lstColumns;
    QTableWidget* tblPreview;
    QLabel* lblRows;
    QLabel* lblMsg;
    QPushButton* btnOk;
    QPushButton* btnCancel;

private:
    void FillColumns();

    const TSheetFile& FFile;
    TSheet FSheet;
    int FSheetIndex = 0;
    bool FFilling = false;
};
