/*
 * Makes a desktop shortcut that starts the program with given arguments, and trims the process's
 * memory. The desktop and icon folders come from two overrides set by the setters, or from Qt's
 * standard locations when an override is empty. On Windows the shortcut is a shell link saved
 * through COM and takes its icon from the program file. Elsewhere it is a launcher file whose text
 * DesktopEntryText builds; the icon is first saved as a PNG that the launcher names.
 */
#include "uStagePlatform.h"
#include "uErrors.h"
#include "uFileUtil.h"
#include "uUiHelper.h"

#include <QDir>
#include <QFileInfo>
#include <QBuffer>
#include <QStandardPaths>

#if defined(Q_OS_WIN)
#include <windows.h>
#include <objbase.h>
#include <shlobj.h>
#include <shobjidl.h>
#elif defined(__GLIBC__)
#include <malloc.h>
#endif

namespace {
// Empty until SetDesktopFolder is called; while empty, the standard desktop location is used.
QString g_desktopFolder;
QString g_iconFolder;
} // namespace

QString ShortcutName()
{
    // Only the first five characters of kVersionText go into the name, which becomes the
    // shortcut's file name and the launcher's Name.
    return kProgramTitle + u' ' + kVersionText.left(5);
}

QString DesktopFolder()
{
    if (!g_desktopFolder.isEmpty())
        return g_desktopFolder;
    return QStandardPaths::writableLocation(QStandardPaths::DesktopLocation);
}

void SetDesktopFolder(const QString& Folder) { g_desktopFolder = Folder; }

QString ShortcutIconFolder()
{
    if (!g_iconFolder.isEmpty())
        return g_iconFolder;
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation)
        + QStringLiteral("/icons/hicolor/256x256/apps");
}

void SetShortcutIconFolder(const QString& Folder) { g_iconFolder = Folder; }

namespace {

// A value of a launcher file: the escapes of its string type.
QString EntryValue(const QString& text)
{
    // Each backslash, newline, tab and carriage return becomes its two-character escape; every
    // other character is copied as it is.
    QString out;
    for (QChar c : text) {
        switch (c.unicode()) {
        case u'\\': out += QStringLiteral("\\\\"); break;
        case u'\n': out += QStringLiteral("\\n"); break;
        case u'\t': out += QStringLiteral("\\t"); break;
        case u'\r': out += QStringLiteral("\\r"); break;
        default: out += c;
        }
    }
    return out;
}

// The program path as one quoted argument of the Exec key.
QString ExecArgument(const QString& path)
{
    // Quoting happens in two layers. Here `"`, backtick, `$` and backslash get a backslash and `%`
    // is doubled. EntryValue then doubles each backslash, so a$b ends as "a\\$b" in the file.
    QString quoted = QStringLiteral("\"");
    for (QChar c : path) {
        if (c == u'"' || c == u'`' || c == u'$' || c == u'\\')
            quoted += u'\\';
        // A single % would start a field code in Exec, so 50% is written as 50%%.
        if (c == u'%')
            quoted += u'%';
        quoted += c;
    }
    quoted += u'"';
    return EntryValue(quoted);
}

} // namespace

QString DesktopEntryText(const QString& ExePath, const QString& IconPath, const QStringList& Arguments)
{
    // Path= makes the launcher start in the program's own folder.
    const QString folder = QFileInfo(ExePath).absolutePath();
    QString exec = ExecArgument(ExePath);
    for (const QString& argument : Arguments)
        exec += u' ' + ExecArgument(argument);
    return QStringLiteral("[Desktop Entry]\n"
                          "Type=Application\n"
                          "Version=1.0\n")
        + QStringLiteral("Name=") + EntryValue(ShortcutName()) + u'\n'
        + QStringLiteral("Comment=") + EntryValue(kProgramTitle) + u'\n'
        + QStringLiteral("Exec=") + exec + u'\n'
        + QStringLiteral("Path=") + EntryValue(folder) + u'\n'
        + QStringLiteral("Icon=") + EntryValue(IconPath) + u'\n'
        + QStringLiteral("Terminal=false\n");
}

#if defined(Q_OS_WIN)

QString CreateDesktopShortcutFile(const QString& ExePath, const QImage&, const QStringList& Arguments)
{
    const QString desktop = DesktopFolder();
    if (desktop.isEmpty() || !QFileInfo(desktop).isDir())
        throw EInOutError(QStringLiteral("找不到桌面文件夹，无法创建快捷方式。"));
    const QString file = QDir::toNativeSeparators(desktop + u'/' + ShortcutName() + QStringLiteral(".lnk"));
    const QString exe = QDir::toNativeSeparators(ExePath);
    const QString folder = QDir::toNativeSeparators(QFileInfo(ExePath).absolutePath());

    // COM is released at the end only if this call succeeded, so a failed initialisation is not
    // unbalanced by CoUninitialize.
    const HRESULT init = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    IShellLinkW* link = nullptr;
    HRESULT hr = CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW,
                                  reinterpret_cast<void**>(&link));
    // hr carries the first failure: CoCreateInstance, then QueryInterface, then Save. Any of them
    // ends in the exception below.
    if (SUCCEEDED(hr)) {
        link->SetPath(reinterpret_cast<LPCWSTR>(exe.utf16()));
        link->SetWorkingDirectory(reinterpret_cast<LPCWSTR>(folder.utf16()));
        QStringList quoted;
        // Each argument is wrapped in double quotes with native separators. Quotes inside an
        // argument are not escaped.
        for (const QString& argument : Arguments)
            quoted << u'"' + QDir::toNativeSeparators(argument) + u'"';
        const QString arguments = quoted.join(u' ');
        link->SetArguments(reinterpret_cast<LPCWSTR>(arguments.utf16()));
        link->SetDescription(reinterpret_cast<LPCWSTR>(kProgramTitle.utf16()));
        // Index 0 takes the first icon in the program file.
        link->SetIconLocation(reinterpret_cast<LPCWSTR>(exe.utf16()), 0);
        IPersistFile* persist = nullptr;
        hr = link->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&persist));
        if (SUCCEEDED(hr)) {
            hr = persist->Save(reinterpret_cast<LPCWSTR>(file.utf16()), TRUE);
            persist->Release();
        }
        link->Release();
    }
    if (SUCCEEDED(init))
        CoUninitialize();
    if (FAILED(hr))
        throw EInOutError(QStringLiteral("无法创建快捷方式：%1（错误 0x%2）")
                              .arg(file)
                              .arg(quint32(hr), 8, 16, QLatin1Char('0')));
    return file;
}

#else

QString CreateDesktopShortcutFile(const QString& ExePath, const QImage& Icon, const QStringList& Arguments)
{
    const QString desktop = DesktopFolder();
    if (desktop.isEmpty() || !QFileInfo(desktop).isDir())
        throw EInOutError(QStringLiteral("找不到桌面文件夹，无法创建快捷方式：%1").arg(desktop));

    // A program file carries no icon here: the launcher names a picture of
    // it, kept where the desktop looks for the user's icons.
    QString iconPath;
    // With a null Icon, or a failed save, iconPath stays empty and the launcher gets an empty
    // Icon= line.
    if (!Icon.isNull()) {
        const QString folder = ShortcutIconFolder();
        iconPath = folder + QStringLiteral("/chenchuan-raffle.png");
        QDir().mkpath(folder);
        QByteArray png;
        QBuffer buffer(&png);
        if (!buffer.open(QIODevice::WriteOnly) || !Icon.save(&buffer, "PNG") || !SaveFileAtomically(iconPath, png))
            iconPath.clear(); // the launcher still works with the desktop's default icon
    }

    const QString file = desktop + u'/' + ShortcutName() + QStringLiteral(".desktop");
    // The path is made absolute because Exec is not resolved against Path=.
    const QByteArray text = DesktopEntryText(QFileInfo(ExePath).absoluteFilePath(), iconPath, Arguments).toUtf8();
    QString error;
    if (!SaveFileAtomically(file, text, &error))
        throw EInOutError(QStringLiteral("无法创建快捷方式：%1（%2）").arg(file, error));
    // Desktops start only launchers that may be executed.
    QFile::setPermissions(file, QFile::permissions(file) | QFileDevice::ExeOwner | QFileDevice::ExeUser
                                    | QFileDevice::ExeGroup | QFileDevice::ExeOther);
    return file;
}

#endif

void TrimProcessMemory()
{
#if defined(Q_OS_WIN)
    // Passing -1 for both sizes asks Windows to take as many pages as it can out of the working
    // set. They are paged back in when used again.
    SetProcessWorkingSetSize(GetCurrentProcess(), static_cast<SIZE_T>(-1), static_cast<SIZE_T>(-1));
#elif defined(__GLIBC__)
    // Hands freed heap memory back to the system. Platforms with neither branch do nothing.
    malloc_trim(0);
#endif
}
