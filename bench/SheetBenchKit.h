#pragma once
// What the spreadsheet benches share: the three-column staff list they
// import, and the answer they give the column choice of the import window.

#include "uSheetWriter.h"
#include "ufrmImportColumns.h"
#include "ufrmNameImport.h"

#include <QCheckBox>
#include <QListWidget>
#include <QProcess>
#include <QString>

namespace SheetBenchKit {

// Writes a list of Rows staff (工号, 姓名, 部门) after a header row, as
// openpyxl writes it when it is at hand (shared strings, as a spreadsheet
// program writes them), else with this program's writer; returns which.
inline QString MakeStaffWorkbook(const QString& path, int rows)
{
    QProcess p;
    p.start(QStringLiteral("/usr/bin/python3"), {QStringLiteral(RAFFLE_SOURCE_DIR "/tests/sheets/workbooks.py"),
                                                 QStringLiteral("big"), path, QString::number(rows)});
    if (p.waitForFinished(-1) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0)
        return QStringLiteral("openpyxl");
    TTextTable table;
    table.Captions = {QStringLiteral("工号"), QStringLiteral("姓名"), QStringLiteral("部门")};
    const QStringList departments{QStringLiteral("销售部"), QStringLiteral("财务部"), QStringLiteral("人事部"),
                                  QStringLiteral("研发部"), QStringLiteral("行政部")};
    for (int i = 1; i <= rows; ++i)
        table.Rows.append({QStringLiteral("E%1").arg(i, 6, 10, QLatin1Char('0')), QStringLiteral("员工%1").arg(i),
                           departments.at(i % departments.size())});
    SaveTable(path, TExportFormat::Xlsx, table, QStringLiteral("名单"));
    return QStringLiteral("this program");
}

// The import window's column choice answered at once: the first row is a
// header, every column makes the title.
inline void ChooseEveryColumnBelowTheHeader()
{
    TfrmNameImport::RunColumnDialog = [](TfrmImportColumns& d) {
        d.chkHeader->setChecked(true);
        for (int i = 0; i < d.lstColumns->count(); ++i)
            d.lstColumns->item(i)->setCheckState(Qt::Checked);
        return true;
    };
}

} // namespace SheetBenchKit
