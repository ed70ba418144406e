#pragma once

#include <QDialog>

class TfrmSetting : public QDialog {
    Q_OBJECT
public:
    explicit TfrmSetting(QWidget* parent = nullptr);
};
