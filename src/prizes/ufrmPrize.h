#pragma once

#include <QDialog>

class TFrmPrize : public QDialog {
    Q_OBJECT
public:
    explicit TFrmPrize(QWidget* parent = nullptr);
};
