#pragma once
// "选择导入的列": the preview of a participant file with more than one
// column (or more than one worksheet). The operator chooses the worksheet,
// the column or columns whose cells make a participant's name (several
// joined by a blank), the columns of the 工号, 部门, 手机 and 照片, whether
// the other columns are kept ("保留其他列") and whether the first row is a
// header. A first row of known header texts (姓名, 工号, 部门 ...) ticks the
// header box by itself and chooses the roles; every guess can be changed.
// The preview shows the names as they will be read.

#include "uPeople.h"
#include "uPeopleImport.h"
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
    // The chosen name columns, 0-based, left to right.
    QList<int> Columns() const;
    bool Header() const;
    // Every role as chosen now.
    TImportRoles Roles() const;
    // Chooses roles as the operator would (tests, and the guess).
    void SetRoles(const TImportRoles& Roles);
    // The titles the chosen rows make.
    QStringList Titles() const;
    // The rows of an import by the roles chosen (FileFolder: see PersonRowsFromSheet).
    QList<TPersonRow> Rows(const QString& FileFolder) const;
    // Chooses the roles the sheet's first row suggests and ticks the header
    // box when the row is a header; a sheet without header texts gets its
    // first column as the name, no other role and no header.
    void GuessRoles();

    // Reads another worksheet; a sheet that cannot be read is reported in
    // lblMsg and cannot be imported.
    void cbbSheetChange(int Index);
    void RefreshPreview();

    QLabel* lblFile;
    QLabel* lblSheet;
    QComboBox* cbbSheet;
    QCheckBox* chkHeader;
    QListWidget* lstColumns;
    // The role columns: "（无）" first, then the sheet's columns (data: the
    // column, -1 for none).
    QComboBox* cbbIdColumn;
    QComboBox* cbbGroupColumn;
    QComboBox* cbbPhoneColumn;
    QComboBox* cbbPhotoColumn;
    QCheckBox* chkKeepOthers;
    QTableWidget* tblPreview;
    QLabel* lblRows;
    QLabel* lblMsg;
    QPushButton* btnOk;
    QPushButton* btnCancel;

private:
    void FillColumns();
    QList<QComboBox*> RoleBoxes() const;
    static int RoleOf(const QComboBox* Box);
    static void SelectRole(QComboBox* Box, int Column);

    const TSheetFile& FFile;
    TSheet FSheet;
    int FSheetIndex = 0;
    bool FFilling = false;
};
