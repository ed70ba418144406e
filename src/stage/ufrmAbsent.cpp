/*
 * Builds the dialog that lists winners under bold prize headings, each with a check box, and hands
 * back the ticked ones. SetWinners keeps its own copy of the rows and stores each row's index on
 * its item. Checked walks the headings and their children in display order and maps those indices
 * back to that copy, so it reads only what the last SetWinners call filled in. The keys stay with
 * the list: the focus proxy and showEvent send focus there, and the buttons never take it.
 */
#include "ufrmAbsent.h"

#include <QDialogButtonBox>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <algorithm>

namespace {
// Where a winner item keeps its place in FWinners.
constexpr int kWinnerRole = Qt::UserRole + 1;
} // namespace

TfrmAbsent::TfrmAbsent(QWidget* parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("补抽缺席者"));
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    resize(420, 520);

    auto* layout = new QVBoxLayout(this);
    lblHint = new QLabel(QStringLiteral("请勾选未到场的中奖者（空格键勾选，回车确定）。\n"
                                        "确定后取消其中奖资格，并在舞台上补抽同样数量的名额。"),
                         this);
    lblHint->setWordWrap(true);
    layout->addWidget(lblHint);

    lstWinners = new QTreeWidget(this);
    lstWinners->setHeaderHidden(true);
    lstWinners->setColumnCount(1);
    lstWinners->setRootIsDecorated(false);
    lstWinners->setItemsExpandable(false);
    lstWinners->setUniformRowHeights(true);
    // Read at arm's length from the stage, often on a laptop beside it.
    QFont listFont = lstWinners->font();
    // At least 12 points: a 9-point default becomes 12, a 14-point one stays 14, and a font sized
    // in pixels (pointSize -1) gets 12.
    listFont.setPointSize(std::max(listFont.pointSize(), 12));
    lstWinners->setFont(listFont);
    layout->addWidget(lstWinners, 1);

    btnBox = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    btnBox->button(QDialogButtonBox::Ok)->setText(QStringLiteral("确定"));
    btnBox->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("取消"));
    btnBox->button(QDialogButtonBox::Ok)->setDefault(true);
    btnBox->button(QDialogButtonBox::Ok)->setAutoDefault(true);
    // The list keeps the keys: Enter reaches the default button, Space the list.
    btnBox->button(QDialogButtonBox::Ok)->setFocusPolicy(Qt::NoFocus);
    btnBox->button(QDialogButtonBox::Cancel)->setFocusPolicy(Qt::NoFocus);
    layout->addWidget(btnBox);
    connect(btnBox, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(btnBox, &QDialogButtonBox::rejected, this, &QDialog::reject);
    setFocusProxy(lstWinners);
}

void TfrmAbsent::SetWinners(const QList<TWinnerRow>& Winners)
{
    FWinners = Winners;
    lstWinners->clear();
    QTreeWidgetItem* heading = nullptr;
    QTreeWidgetItem* first = nullptr;
    qint64 prize = -1;
    for (int i = 0; i < Winners.size(); ++i) {
        const TWinnerRow& w = Winners.at(i);
        // A new heading starts whenever PrizeId differs from the row before, so rows of one prize
        // share a heading only when adjacent. The null-heading test covers the first row whatever
        // its PrizeId.
        if (!heading || w.PrizeId != prize) {
            prize = w.PrizeId;
            heading = new QTreeWidgetItem(lstWinners, {w.PrizeTitle});
            // Headings can be neither ticked nor selected; Checked reads only their children.
            heading->setFlags(Qt::ItemIsEnabled);
            QFont bold = heading->font(0);
            bold.setBold(true);
            heading->setFont(0, bold);
        }
        auto* item = new QTreeWidgetItem(heading, {w.Title});
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
        item->setCheckState(0, Qt::Unchecked);
        // The index into FWinners, not a copy of the row.
        item->setData(0, kWinnerRole, i);
        if (!first)
            first = item;
    }
    // Without this the headings stay collapsed and hide every winner, since the list offers no
    // expand control.
    lstWinners->expandAll();
    // An empty list leaves no current item.
    if (first)
        lstWinners->setCurrentItem(first);
}

QList<TWinnerRow> TfrmAbsent::Checked() const
{
    QList<TWinnerRow> out;
    for (int h = 0; h < lstWinners->topLevelItemCount(); ++h) {
        const QTreeWidgetItem* heading = lstWinners->topLevelItem(h);
        for (int c = 0; c < heading->childCount(); ++c) {
            const QTreeWidgetItem* item = heading->child(c);
            if (item->checkState(0) == Qt::Checked)
                out << FWinners.at(item->data(0, kWinnerRole).toInt());
        }
    }
    return out;
}

void TfrmAbsent::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // Set after the base show so the first Space reaches the list's current item.
    lstWinners->setFocus(Qt::OtherFocusReason);
}
