#pragma once

#include <QDialog>

class TfrmCreateNum : public QDialog {
    Q_OBJECT
public:
    explicit TfrmCreateNum(QWidget* parent = nullptr);
};
