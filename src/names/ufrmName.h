#pragma once
// The name list window "设置名单": every participant (or only the winners)
// in a grid, with search, add, rename in place, delete, clear, export, and
// the doors to the name import and the number generator. Beside the title
// the grid shows the 工号 and 部门 of the people; their phone, photo, name
// and extra fields are columns the header's menu shows on demand. All of
// them sort, search and edit in place.

#include <QDialog>
#include <memory>

class QGroupBox;
class QKeyEvent;
class QPushButton;
class TGridView;
class TVirtualTreeAdapter;

// The participant an in-place edit was made on, taken when the editor
// committed: the grid may have been re-sorted or reloaded by the time the
// edit is handled, so the row position alone would not say who it was.
struct TNameEdit {
    QString Id;       // tb_Name.id; empty for a row added with "新增" and not saved
    QString OldTitle; // the display text the row had
};

class QMenu;

class TfrmName : public QDialog {
    Q_OBJECT
public:
    explicit TfrmName(QWidget* parent = nullptr);
    ~TfrmName() override;

    // Reloads the grid: all participants, or only the winners.
    void ShowNameList(bool AIsLucky);
    // Exports the table on show as the winners list.
    void btnExportLuckyClick();
    // The winners' export asked for elsewhere (the stage's menu): the
    // winners view, then its export, whether the window is shown or not.
    void ExportWinners();
    // Participants were added elsewhere (an import, a generation run): the
    // grid shows all of them again. After a failed run the failure is what
    // gets reported: an error of the reload, which would only repeat it,
    // is not shown.
    void ReloadAfterNamesChanged(bool AfterFailure);

    void btnSearchClick();
    void btnAllNameClick();
    void btnLuckyClick();
    // "缺席名单": the winners marked absent since the winners were last cleared.
    void btnAbsentClick();
    void ShowAbsentList();
    // True while the grid shows the absentees.
    bool IsAbsentView() const { return FAbsentView; }
    void btnAddClick();
    void btnDeleteClick();
    void btnCleanClick();
    void btnCleanAllLuckyClick();
    void btnAutoCreateClick();
    void btnImportClick();
    void btnExportAllClick();

    void vstClick();
    bool vstEditing(int Row, int Column) const;
    void vstNewText(const TNameEdit& Node, int Column, const QString& NewText);
    bool FormKeyDown(QKeyEvent* Key);

    TVirtualTreeAdapter* Adapter() const { return FVST.get(); }

    // The grid's columns beyond the four of the list: the person's fields,
    // then one per extra field the imports kept.
    static constexpr int kColEmpNo = 4;
    static constexpr int kColDept = 5;
    static constexpr int kColPhone = 6;
    static constexpr int kColPhoto = 7;
    static constexpr int kColName = 8;
    static constexpr int kColFirstExtra = 9;
    // The extra fields the grid has columns for, in column order.
    const QStringList& ExtraFields() const { return FExtraFields; }
    // Shows or hides one of the person columns (the header's menu).
    void SetColumnShown(int Column, bool Shown);
    // The header's menu: a ticked entry per person column.
    QMenu* BuildColumnMenu();

    // The default file name of an export: Base followed by the local date
    // and time as yyyy-MM-dd_hhmmss.
    static QString ExportFileName(const QString& Base);

    QGroupBox* gbName;
    TGridView* vst;
    QGroupBox* gbOperation;
    QPushButton* btnSearch;
    QPushButton* btnAllName;
    QPushButton* btnLucky;
    QPushButton* btnAbsent;
    QPushButton* btnAdd;
    QPushButton* btnDelete;
    QPushButton* btnClean;
    QPushButton* btnCleanAllLucky;
    QPushButton* btnAutoCreate;
    QPushButton* btnImport;
    QPushButton* btnExportAll;
    QPushButton* btnExportLucky;

Q_SIGNALS:
    // "生成号码" and "导入名单": the number generator and the import window.
    void CreateNumbersRequested();
    void ImportRequested();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void InitColumns();
    // The grid's columns, the extra fields' last; the columns shown stay shown.
    void BuildColumns(const QStringList& ExtraFields);
    bool IsPersonColumn(int Column) const;

    std::unique_ptr<TVirtualTreeAdapter> FVST;
    bool FAbsentView = false;
    QStringList FExtraFields;
    // The captions of the person columns on show.
    QStringList FShownColumns;
};
