#pragma once
// The independent spreadsheet writer and reader of the tests: Debian's
// python3-openpyxl, run through workbooks.py beside this file; and the
// message the program's reader gives for a file.

#include "uSheetReader.h"

#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QString>
#include <QStringList>

namespace SheetTestKit {

// Debian's own interpreter: another Python earlier on the PATH may lack openpyxl.
inline const QString kPython = QStringLiteral("/usr/bin/python3");
inline const QString kScript = QStringLiteral(RAFFLE_SHEETS_SCRIPT);

// Empty when openpyxl is at hand; otherwise why not.
inline QString Unavailable()
{
    if (!QFileInfo::exists(kPython))
        return QStringLiteral("/usr/bin/python3 is missing (bash scripts/install-deps.sh installs python3-openpyxl)");
    QProcess p;
    p.start(kPython, {QStringLiteral("-c"), QStringLiteral("import openpyxl")});
    if (!p.waitForFinished(30000) || p.exitCode() != 0)
        return QStringLiteral("python3-openpyxl is missing (bash scripts/install-deps.sh installs it)");
    return QString();
}

// Runs workbooks.py; Ok is false when it failed (its error output in Out).
inline QByteArray Run(const QStringList& args, bool* ok = nullptr)
{
    QProcess p;
    p.start(kPython, QStringList{kScript} + args);
    const bool finished = p.waitForFinished(300000);
    const bool good = finished && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
    if (ok)
        *ok = good;
    return good ? p.readAllStandardOutput() : p.readAllStandardError();
}

// Every sheet of a workbook as openpyxl reads it.
inline QJsonObject Dump(const QString& path, bool* ok = nullptr)
{
    const QByteArray json = Run({QStringLiteral("dump"), path}, ok);
    return QJsonDocument::fromJson(json).object();
}

// The message a file gives when it is opened and its first sheet read.
inline QString ReadError(const QString& path)
{
    try {
        const TSheetFile file(path);
        file.Read(0);
    } catch (const ESheetError& e) {
        return e.Message();
    }
    return QStringLiteral("(no error)");
}

} // namespace SheetTestKit
