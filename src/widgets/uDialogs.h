#pragma once
// The message boxes and dialogs of the windows behind their seams: the real
// modal boxes the program installs as the message sink, and the save-file,
// open-file and input dialogs, which tests replace to answer them.

#include "uMsgHelper.h"

#include <QPoint>
#include <QSize>
#include <QString>
#include <functional>
#include <optional>

class QWidget;

// The save-file dialog and the single-line input dialog, replaceable by tests.
class TDialogSink {
public:
    virtual ~TDialogSink() = default;
    // The chosen file name, or "" when the operator cancels.
    virtual QString GetSaveFileName(const QString& filter, const QString& defaultSuffix,
                                    const QString& initialName) = 0;
    // The file chosen in an open-file dialog, or "" when the operator
    // cancels. Sinks that never open files may leave it as it is.
    virtual QString GetOpenFileName(const QString& caption, const QString& filter)
    {
        Q_UNUSED(caption);
        Q_UNUSED(filter);
        return QString();
    }
    // True on OK; Value holds the initial text and receives the answer.
    virtual bool InputQuery(const QString& caption, const QString& prompt, QString& value) = 0;
};

// Installs the sink (not owned); nullptr restores the real dialogs.
void SetDialogSink(TDialogSink* sink);
TDialogSink& DialogSink();

// Installs the real modal message boxes as the message sink.
void InstallWidgetMessageBoxes();

// Where a real message box goes. Given the window the box is shown over
// (nullptr when no window of the program is active) and the box's size, a
// placement gives the box's top-left corner on the screen, or nothing for
// the usual place, centred over that window. The stage installs one so that
// a question never covers the names on show.
using TBoxPlacement = std::function<std::optional<QPoint>(QWidget* Owner, QSize Box)>;
void SetBoxPlacement(TBoxPlacement Placement);

// A box or window over a window that stays above all others (the stage in
// full screen) stays above it too, as long as it has that owner: call it
// before showing Dialog. The window manager would otherwise stack it below
// the stage, where it takes the next key unseen.
void KeepAboveOwner(QWidget* Dialog);

// The program's name, the caption of the plain message box and of the stage.
inline const QString kProgramTitle = QStringLiteral("晨川抽奖软件");
