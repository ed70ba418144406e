#pragma once
// A piece of work that cannot tell how far it has got (one long database
// statement, such as clearing the winners of a million participants) shows a
// small window saying what it does once it has taken half a second, and the
// program's windows keep painting meanwhile. Keys and clicks wait until the
// work has ended.

#include <QElapsedTimer>
#include <QPointer>
#include <QProgressDialog>
#include <QString>

class QWidget;

class TBusyIndicator {
public:
    static constexpr int kDelayMs = 500;

    TBusyIndicator(QWidget* Owner, const QString& Text);
    ~TBusyIndicator();
    TBusyIndicator(const TBusyIndicator&) = delete;
    TBusyIndicator& operator=(const TBusyIndicator&) = delete;

    // Called by the work now and then: shows the window once the work has
    // taken kDelayMs, and lets the windows paint.
    void Tick();
    // The window, once shown.
    QProgressDialog* Dialog() const { return FDialog; }

private:
    QPointer<QWidget> FOwner;
    QString FText;
    QElapsedTimer FSince;
    QElapsedTimer FLastPaint;
    QPointer<QProgressDialog> FDialog;
};
