/*
 * Writes a text table to a file as TXT, CSV or .xlsx, chosen in SaveTable from the format enum,
 * which ExportFormatOf can derive from the file name. Each format is first built completely as
 * bytes in memory, then handed to SaveFileAtomically. For .xlsx, column widths are measured with
 * DisplayWidth before anything is written. libxlsxwriter then writes the workbook row by row into
 * a temporary folder, and the finished file is read back as the result.
 */
#include "uSheetWriter.h"
#include "uTextUtil.h"
#include "uErrors.h"
#include "uFileUtil.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <xlsxwriter.h>

#include <algorithm>

namespace {

// The file format's limit on a cell's text.
constexpr qsizetype kMaxCellText = 32767;

bool IsWide(char32_t u)
{
    return (u >= 0x1100 && u <= 0x115F) || (u >= 0x2E80 && u <= 0xA4CF) || (u >= 0xAC00 && u <= 0xD7A3)
           || (u >= 0xF900 && u <= 0xFAFF) || (u >= 0xFE30 && u <= 0xFE4F) || (u >= 0xFF00 && u <= 0xFF60)
           || (u >= 0xFFE0 && u <= 0xFFE6) || (u >= 0x1F300 && u <= 0x1FAFF) || (u >= 0x20000 && u <= 0x3FFFD);
}

} // namespace

TExportFormat ExportFormatOf(const QString& Path)
{
    // The suffix is compared without case, so report.XLSX is Xlsx; a name with no suffix gives
    // TXT.
    const QString suffix = QFileInfo(Path).suffix().toLower();
    if (suffix == QLatin1String("xlsx"))
        return TExportFormat::Xlsx;
    if (suffix == QLatin1String("csv"))
        return TExportFormat::Csv;
    return TExportFormat::Txt;
}

QByteArray TableToCsvBytes(const TTextTable& Table)
{
    // The captions become the first CSV row, ahead of the data rows.
    return CsvFileBytes(QList<QStringList>{Table.Captions} + Table.Rows);
}

int DisplayWidth(const QString& Text)
{
    int width = 0;
    // Counted per code point, so a surrogate pair is one character; a code point in the listed
    // ranges counts 2, so two CJK ideographs and one ASCII letter give 5.
    for (const char32_t u : Text.toUcs4())
        width += IsWide(u) ? 2 : 1;
    return width;
}

QByteArray TableToXlsxBytes(const TTextTable& Table, const QString& SheetName)
{
    // At least one column, so a table without captions still gets a width and has the first cell
    // of each row written.
    const qsizetype columns = std::max<qsizetype>(Table.Captions.size(), 1);
    // Widths first: the texts' widest, within bounds that keep a sheet usable.
    QList<int> widths(columns, 0);
    auto measure = [&](const QStringList& cells) {
        for (qsizetype c = 0; c < cells.size() && c < columns; ++c) {
            const QString& s = cells.at(c);
            // A text of n UTF-16 units spans at most 2n, so DisplayWidth is skipped when that
            // cannot beat the current width: at width 10 a 5-unit text is not measured.
            if (s.size() * 2 > widths.at(c)) // cannot be wider than twice its length
                widths[c] = std::max(widths.at(c), DisplayWidth(s));
        }
    };
    measure(Table.Captions);
    for (const QStringList& row : Table.Rows)
        measure(row);

    // The temporary folder holds the workbook and the library's spill files and is removed with
    // its contents when the function returns.
    QTemporaryDir dir;
    if (!dir.isValid())
        throw EInOutError(QStringLiteral("无法创建临时文件夹：%1").arg(dir.errorString()));
    const QByteArray file = QDir::toNativeSeparators(dir.filePath(QStringLiteral("export.xlsx"))).toUtf8();
    const QByteArray tmp = QDir::toNativeSeparators(dir.path()).toUtf8();
    lxw_workbook_options options{};
    options.constant_memory = LXW_TRUE; // rows go to disk as they are written
    // options.tmpdir only points into tmp's bytes, which stay alive until after workbook_close.
    options.tmpdir = const_cast<char*>(tmp.constData());
    lxw_workbook* book = workbook_new_opt(file.constData(), &options);
    if (!book)
        throw EInOutError(QStringLiteral("无法创建 .xlsx 文件"));
    // Worksheet names are limited to 31 characters; an empty name leaves the library's default
    // name.
    const QByteArray sheetName = SheetName.left(31).toUtf8();
    lxw_worksheet* sheet = workbook_add_worksheet(book, sheetName.isEmpty() ? nullptr : sheetName.constData());
    lxw_format* header = workbook_add_format(book);
    format_set_bold(header);
    lxw_format* text = workbook_add_format(book);
    format_set_num_format(text, "@");
    // Each column defaults to the text format, with a width of its widest text plus 2, kept within
    // 8 to 80.
    for (qsizetype c = 0; c < columns; ++c)
        worksheet_set_column(sheet, lxw_col_t(c), lxw_col_t(c), std::clamp(widths.at(c) + 2, 8, 80), text);
    worksheet_freeze_panes(sheet, 1, 0);

    QString failure;
    auto writeRow = [&](lxw_row_t r, const QStringList& cells, lxw_format* format) {
        for (qsizetype c = 0; c < cells.size() && c < columns; ++c) {
            const QString& s = cells.at(c);
            if (s.isEmpty())
                continue;
            // An oversized cell stops the export rather than being cut; r + 1 is the row as a
            // spreadsheet numbers it, with the header as row 1.
            if (s.size() > kMaxCellText) {
                failure = QStringLiteral("第 %1 行有超过 32767 个字符的内容，.xlsx 的单元格放不下；请改用 txt 或 csv 格式导出。")
                              .arg(r + 1);
                return false;
            }
            const QByteArray utf8 = s.toUtf8();
            if (worksheet_write_string(sheet, r, lxw_col_t(c), utf8.constData(), format) != LXW_NO_ERROR) {
                failure = QStringLiteral("无法写入 .xlsx 文件的第 %1 行").arg(r + 1);
                return false;
            }
        }
        return true;
    };
    bool ok = writeRow(0, Table.Captions, header);
    // Constant memory mode needs rows in ascending order; they go in that order, and writing stops
    // at the first failed row.
    for (qsizetype r = 0; ok && r < Table.Rows.size(); ++r)
        ok = writeRow(lxw_row_t(r + 1), Table.Rows.at(r), text);
    // The workbook is closed even after a failed row, and the row error is reported ahead of any
    // close error.
    const lxw_error closed = workbook_close(book);
    if (!ok)
        throw EInOutError(failure);
    if (closed != LXW_NO_ERROR)
        throw EInOutError(QStringLiteral("无法写入 .xlsx 文件：%1").arg(QString::fromUtf8(lxw_strerror(closed))));
    QFile f(QString::fromUtf8(file));
    if (!f.open(QIODevice::ReadOnly))
        throw EInOutError(QStringLiteral("无法读取生成的 .xlsx 文件：%1").arg(f.errorString()));
    // Read while the temporary folder still exists.
    return f.readAll();
}

void SaveTable(const QString& Path, TExportFormat Format, const TTextTable& Table, const QString& SheetName)
{
    QByteArray bytes;
    switch (Format) {
    case TExportFormat::Txt:
        bytes = TableToTxtBytes(Table);
        break;
    case TExportFormat::Csv:
        bytes = TableToCsvBytes(Table);
        break;
    case TExportFormat::Xlsx:
        bytes = TableToXlsxBytes(Table, SheetName);
        break;
    }
    QString error;
    // Path is untouched until the whole content is built, so a failed conversion leaves an
    // existing file as it was.
    if (!SaveFileAtomically(Path, bytes, &error))
        throw EInOutError(QStringLiteral("无法写入文件 %1：%2").arg(Path, error));
}
