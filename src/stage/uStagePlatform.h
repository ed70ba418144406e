#pragma once
// The platform pieces of the stage, one implementation per system: the
// desktop shortcut and the working-set trim.

#include <QImage>
#include <QString>
#include <QStringList>

// The version text the shortcut's name is made from.
inline const QString kVersionText = QStringLiteral("V2017.5");

// "晨川抽奖软件 V2017": the program's name and the first five characters of
// the version text.
QString ShortcutName();

// The user's desktop folder. Tests point it, and the folder the launcher's
// icon is written to, somewhere else; "" restores the desktop's own.
QString DesktopFolder();
void SetDesktopFolder(const QString& Folder);
QString ShortcutIconFolder();
void SetShortcutIconFolder(const QString& Folder);

// Puts a shortcut to ExePath on the desktop (replacing one of the same name)
// and returns its file: a shell link on Windows, a launcher file elsewhere.
// Icon is what the launcher shows where a program file carries no icon;
// Arguments are passed to the program when the shortcut starts it.
// Raises EInOutError when it cannot be written.
QString CreateDesktopShortcutFile(const QString& ExePath, const QImage& Icon, const QStringList& Arguments = {});

// The text of the launcher file for ExePath started with Arguments.
QString DesktopEntryText(const QString& ExePath, const QString& IconPath, const QStringList& Arguments = {});

// Gives memory the program no longer uses back to the system.
void TrimProcessMemory();
