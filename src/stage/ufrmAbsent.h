#pragma once
// The dialog "补抽缺席者": the winners, most recent stop first, grouped by
// prize, each with a check box. The operator ticks those who are not in the
// room; OK hands them back to the stage, which frees their places and
// redraws them.

#include "uDrawLog.h"

#include <QDialog>

class QDialogButtonBox;
class QLabel;
class QTreeWidget;

class TfrmAbsent : public QDialog {
    Q_OBJECT
public:
    explicit TfrmAbsent(QWidget* parent = nullptr);

    // Fills the list: one heading per prize, a check box per winner, in the
    // order given. The first winner becomes the current item.
    void SetWinners(const QList<TWinnerRow>& Winners);
    // The ticked winners, in list order.
    QList<TWinnerRow> Checked() const;

    QLabel* lblHint = nullptr;
    QTreeWidget* lstWinners = nullptr;
    QDialogButtonBox* btnBox = nullptr;

protected:
    void showEvent(QShowEvent* event) override;

private:
    QList<TWinnerRow> FWinners;
};
