/*
 * Lists the screens with the primary one first, captions them in physical pixels, and picks the
 * stage screen by a name kept in the settings file. When the stored name matches no connected
 * screen, the first listed screen is used instead.
 */
#include "uScreens.h"
#include "uDbHelper.h"

#include <QGuiApplication>
#include <QScreen>

QList<QScreen*> ConnectedScreens()
{
    QList<QScreen*> screens = QGuiApplication::screens();
    // The system's first (primary) screen leads, whatever order the list has.
    if (QScreen* first = QGuiApplication::primaryScreen()) {
        screens.removeAll(first);
        screens.prepend(first);
    }
    return screens;
}

QString ScreenCaption(const QScreen* Screen)
{
    if (!Screen)
        return QString();
    // Qt gives the size in device-independent pixels; multiplying by the ratio shows the real
    // resolution, so 1280 × 720 at ratio 1.5 reads 1920 × 1080.
    const QSize size = Screen->size() * Screen->devicePixelRatio();
    return QStringLiteral("%1（%2 × %3）").arg(Screen->name()).arg(size.width()).arg(size.height());
}

QScreen* FindScreen(const QString& Name)
{
    // An empty stored name means no choice and is never matched against a screen's name.
    if (Name.isEmpty())
        return nullptr;
    for (QScreen* s : QGuiApplication::screens())
        if (s->name() == Name)
            return s;
    return nullptr;
}

QString ChosenScreenName() { return ReadIniString(kDisplaySection, kScreenKey, QString()); }

bool StoreChosenScreen(const QString& Name) { return WriteIniString(kDisplaySection, kScreenKey, Name); }

QScreen* StageScreen()
{
    if (QScreen* chosen = FindScreen(ChosenScreenName()))
        return chosen;
    const QList<QScreen*> screens = ConnectedScreens();
    return screens.isEmpty() ? nullptr : screens.constFirst();
}
