#pragma once
// Window-side helpers shared by every window: key preview, painting during
// long loops, the combo-box and folder helpers and colours. It brings the
// other shared units with it: the dialogs behind their seams, the general
// error handling, pictures and the button icons.

#include "uColorText.h"
#include "uDialogs.h"
#include "uErrorHandling.h"
#include "uGlyphIcons.h"
#include "uPictures.h"

#include <QColor>
#include <QObject>
#include <QString>
#include <functional>

class QComboBox;
class QKeyEvent;
class QWidget;

// Lets the windows paint and timers tick during a long loop, at most about
// sixty times a second, so the loop does not spend its time in the event
// loop. Keys and clicks wait until the loop's command has ended: they are
// delivered afterwards, never inside the running command.
void ProcessMessages();

// ------------------------------------------------------------------ keys

// Key preview: the window sees every key press before its controls. The
// handler returns true when it used the key.
class TKeyPreview : public QObject {
public:
    TKeyPreview(QWidget* window, std::function<bool(QKeyEvent*)> handler);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* FWindow;
    std::function<bool(QKeyEvent*)> FHandler;
};

// ------------------------------------------------------------------ combo boxes and folders

// Replaces the items of Box by the entries of Folder (see ListFolderEntries).
void ListFolderFiles(const QString& Folder, QComboBox* Box);
// Selects the first item whose text equals Text exactly; no match keeps the
// selection.
void SelectComboText(QComboBox* Box, const QString& Text);
// Opens a folder in the desktop's file manager; reports nothing.
void OpenFolder(const QString& Path);
// Opens a web page in the default browser; reports nothing.
void OpenUrl(const QString& Address);

// ------------------------------------------------------------------ colours

QColor ToQColor(TColor color);
// The colour of a colour text; raises EConvertError for a text that is no colour.
QColor ColorFromText(const QString& text);
