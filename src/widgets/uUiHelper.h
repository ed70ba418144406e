#pragma once
// Window-side helpers shared by every window: the real message boxes and
// dialogs behind their seams, the general error handling, key preview, the
// combo-box and folder helpers, colours and the button icons.

#include "uColorText.h"
#include "uErrors.h"
#include "uMsgHelper.h"

#include <QApplication>
#include <QColor>
#include <QIcon>
#include <QObject>
#include <QPoint>
#include <QSize>
#include <QString>
#include <exception>
#include <functional>
#include <optional>

class QComboBox;
class QKeyEvent;
class QWidget;

// ------------------------------------------------------------------ dialogs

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

// ------------------------------------------------------------------ errors

// The general error handling: shows the error's text in the error box; the
// program goes on.
void HandleException(const std::exception& e);

// Runs an event handler; whatever it raises is shown by HandleException and
// goes no further. What the handler did before the raise stays done.
template <class F>
void RunGuarded(F&& handler) noexcept
{
    try {
        handler();
    } catch (const std::exception& e) {
        HandleException(e);
    } catch (...) {
        HandleException(ERaffleError(QStringLiteral("未知错误")));
    }
}

// A slot that runs a member handler under RunGuarded, for connect().
template <class T, class... Args>
auto Guarded(T* object, void (T::*handler)(Args...))
{
    return [object, handler](Args... args) { RunGuarded([&] { (object->*handler)(args...); }); };
}

// The application object: also catches what an event handler raises
// outside RunGuarded, so that nothing crosses into the event loop.
class TRaffleApplication : public QApplication {
public:
    TRaffleApplication(int& argc, char** argv);
    bool notify(QObject* receiver, QEvent* event) override;
};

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

// ------------------------------------------------------------------ colours and pictures

QColor ToQColor(TColor color);
// The colour of a colour text; raises EConvertError for a text that is no colour.
QColor ColorFromText(const QString& text);

// Loads a picture file; raises EInvalidGraphic when it cannot be decoded or
// is far too large to show.
QImage LoadPicture(const QString& path);

// ------------------------------------------------------------------ icons

enum class TGlyph {
    Add, Edit, Delete, Up, Down, Refresh, Clear, Search, List, Star, Numbers,
    Import, Export, Save, Cancel, Folder, Picture, Settings, Play, FullScreen, Exit, Web, Shortcut, Back,
};

// A small icon drawn by the program: a coloured tile with a white glyph.
QIcon GlyphIcon(TGlyph glyph, int size = 20);
