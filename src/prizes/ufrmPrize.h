#pragma once
// The prize list: every prize tier with its counts and the winners drawn so
// far, the way into the prize editor, delete, reorder, the two clear
// commands and the three draw options the stage reads from the settings file.

#include <QDialog>
#include <memory>

class QCheckBox;
class QComboBox;
class QKeyEvent;
class QLabel;
class QPushButton;
class QTimer;
class TGridView;
class TVirtualTreeAdapter;
struct TGridData;

class TFrmPrize : public QDialog {
    Q_OBJECT
public:
    explicit TFrmPrize(QWidget* parent = nullptr);
    ~TFrmPrize() override;

    // The adapter over the list.
    TVirtualTreeAdapter* VST() const { return FVST.get(); }
    // Reloads the list after a prize was stored, with that prize selected,
    // so the operator sees the change at once.
    void ShowSavedPrize(const QString& Id);

    // The fixed texts of the window.
    static const QString kSortDesc;
    static const QString kSortAsc;

    // The controls; the other prize window and the tests reach them directly.
    QLabel* lbl2 = nullptr;
    QComboBox* cbbPrizeSort = nullptr;
    QCheckBox* chkHidePrizeNameAndPic = nullptr;
    QCheckBox* chkNotAllowRepeat = nullptr;
    QPushButton* btnCleanLucky = nullptr;
    QPushButton* btnCleanAll = nullptr;
    QLabel* lbl1 = nullptr;
    TGridView* vst = nullptr;
    QLabel* lblMsg = nullptr;
    QPushButton* btnRefresh = nullptr;
    QPushButton* btnAdd = nullptr;
    QPushButton* btnEdit = nullptr;
    QPushButton* btnDelete = nullptr;
    QPushButton* btnMoveUp = nullptr;
    QPushButton* btnMoveDown = nullptr;
    QTimer* tmrAutoHide = nullptr;

    // Event handlers, public so the stage's menu and the tests reach the
    // same code paths as a click.
    void btnAddClick();
    void btnEditClick();
    void vstDblClick();
    void btnDeleteClick();
    void btnMoveUpClick();
    void btnMoveDownClick();
    void btnRefreshClick();
    void btnCleanAllClick();
    void btnCleanLuckyClick();
    void tmrAutoHideTimer();

Q_SIGNALS:
    // "增加" and "修改": the prize editor is wanted, empty or for a row.
    void AddPrizeRequested();
    void EditPrizeRequested(const TGridData* Row);

private:
    void BuildControls();
    void FormCreate();
    bool FormKeyDown(QKeyEvent* event);
    void InitColumns();
    void LoadDrawOptions();
    void cbbPrizeSortChange(int index);
    void chkNotAllowRepeatClick(bool checked);
    void chkHidePrizeNameAndPicClick(bool checked);
    // A draw option that could not be written: the controls go back to what
    // the settings file holds, and the message label says so.
    void DrawOptionNotStored();

    // Starts the auto-hide count unless it is already running: a message
    // written while the count runs goes when that count ends.
    void StartAutoHide();
    void MoveFocused(int step);

    std::unique_ptr<TVirtualTreeAdapter> FVST;
};
