/*
 * Helpers used by the windows: a throttled event pump for long loops, an application-wide key
 * filter that hands each key press once to one window's handler, combo-box and folder helpers, and
 * conversion of the program's colour values to QColor.
 */
#include "uUiHelper.h"
#include "uDataAccess.h"

#include <QApplication>
#include <QComboBox>
#include <QDesktopServices>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QUrl>

// ------------------------------------------------------------------ painting during long loops

void ProcessMessages()
{
    // One static timer for all callers: events run at most once per 16 ms however often a loop
    // calls this, and the first call always runs them.
    static QElapsedTimer last;
    if (last.isValid() && last.elapsed() < 16)
        return;
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    last.start();
}

// ------------------------------------------------------------------ keys

TKeyPreview::TKeyPreview(QWidget* window, std::function<bool(QKeyEvent*)> handler)
    : QObject(window), FWindow(window), FHandler(std::move(handler))
{
    // The filter sits on the application rather than the window so it sees presses sent to any
    // child; as the window's child it is deleted with it.
    qApp->installEventFilter(this);
}

bool TKeyPreview::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() != QEvent::KeyPress || !watched->isWidgetType())
        return false;
    auto* w = static_cast<QWidget*>(watched);
    if (w->window() != FWindow)
        return false;
    // A key that nobody takes travels on to the parents; look at it once,
    // where it first arrives: the focus widget, or the window itself.
    QWidget* focus = QApplication::focusWidget();
    // When focus is nowhere or in another window, the press first reaches the window itself.
    const bool first = (w == focus) || ((!focus || focus->window() != FWindow) && w == FWindow);
    if (!first)
        return false;
    bool used = false;
    RunGuarded([&] { used = FHandler(static_cast<QKeyEvent*>(event)); });
    // True stops the key before the focus widget and its parents see it.
    return used;
}

// ------------------------------------------------------------------ combo boxes and folders

void ListFolderFiles(const QString& Folder, QComboBox* Box)
{
    Box->clear();
    Box->addItems(ListFolderEntries(Folder));
    // Index -1 leaves nothing selected until a caller picks an item, for example with
    // SelectComboText.
    Box->setCurrentIndex(-1);
}

void SelectComboText(QComboBox* Box, const QString& Text)
{
    for (int i = 0; i < Box->count(); ++i) {
        if (Box->itemText(i) == Text) {
            Box->setCurrentIndex(i);
            return;
        }
    }
}

void OpenFolder(const QString& Path)
{
    QDesktopServices::openUrl(QUrl::fromLocalFile(Path));
}

void OpenUrl(const QString& Address)
{
    QDesktopServices::openUrl(QUrl(Address));
}

// ------------------------------------------------------------------ colours

QColor ToQColor(TColor color)
{
    const quint32 bgr = ColorToRGB(color);
    // The value holds red in its low byte and blue in its third byte, so 0x0000FF reads as pure
    // red.
    return QColor(int(bgr & 0xFF), int((bgr >> 8) & 0xFF), int((bgr >> 16) & 0xFF));
}

QColor ColorFromText(const QString& text) { return ToQColor(StringToColor(text)); }
