#pragma once

#include <QDialog>

class TfrmNameImport : public QDialog {
    Q_OBJECT
public:
    explicit TfrmNameImport(QWidget* parent = nullptr);
};
