#pragma once
// Spin buttons beside a digit field: up and down step the number in the
// field by one within a range and write it back as plain digits. The Up and
// Down keys in the field step it too. They do not limit what is typed.

#include <QWidget>

class QLineEdit;
class QToolButton;

class TUpDown : public QWidget {
    Q_OBJECT
public:
    TUpDown(QLineEdit* Associate, qint32 Min, qint32 Max, qint32 Position, QWidget* parent = nullptr);

    qint32 Min() const { return FMin; }
    qint32 Max() const { return FMax; }
    // The last value written or read from the field.
    qint32 Position() const { return FPosition; }
    QLineEdit* Associate() const { return FAssociate; }

    // Steps by Delta from the number in the field (or, when the field holds
    // no number, from the last position); the result is kept within the
    // range, so with 0 to 70 a typed 99 steps down to 70.
    void Step(int Delta);

    QToolButton* btnUp = nullptr;
    QToolButton* btnDown = nullptr;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QLineEdit* FAssociate;
    qint32 FMin;
    qint32 FMax;
    qint32 FPosition;
};
