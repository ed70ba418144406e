#pragma once
// Tables to files: the TXT export (GBK, TAB after every value), .csv (UTF-8
// with BOM so spreadsheet programs open it in Chinese, RFC 4180 quoting) and
// .xlsx (libxlsxwriter: a header row, every cell a text cell so numbers keep
// their leading zeros, column widths that fit the texts).

#include "uNameTables.h"

#include <QByteArray>
#include <QString>

enum class TExportFormat { Txt, Csv, Xlsx };

// The format a file name asks for by its extension; anything but .csv and
// .xlsx is the TXT export.
TExportFormat ExportFormatOf(const QString& Path);

QByteArray TableToCsvBytes(const TTextTable& Table);
// The .xlsx file's bytes; SheetName names its one worksheet. Raises
// EInOutError when the workbook cannot be made.
QByteArray TableToXlsxBytes(const TTextTable& Table, const QString& SheetName);
// The width of a text in the units of a column width: CJK and other wide
// characters count twice.
int DisplayWidth(const QString& Text);

// Writes Table to Path in Format, replacing the file as a whole (nothing is
// left half-written). Raises EInOutError when the file cannot be written.
void SaveTable(const QString& Path, TExportFormat Format, const TTextTable& Table, const QString& SheetName);
