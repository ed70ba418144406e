#pragma once

#include <QDialog>

class TfrmPrizeEdit : public QDialog {
    Q_OBJECT
public:
    explicit TfrmPrizeEdit(QWidget* parent = nullptr);
};
