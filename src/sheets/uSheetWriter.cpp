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
#include <dlfcn.h>

namespace {

// libxlsxwriter writes its zip through the zip functions of the system's
// minizip, and QuaZip exports functions of the same names built for its own
// I/O layer. Linked side by side, whichever library loads first serves both
// and the other one crashes. So the writer is loaded on first use with its
// own dependencies put ahead of everything already loaded: its zip calls
// reach minizip, QuaZip's stay with QuaZip.
struct TXlsxApi {
    decltype(&workbook_new_opt) NewOpt = nullptr;
    decltype(&workbook_add_worksheet) AddWorksheet = nullptr;
    decltype(&workbook_add_format) AddFormat = nullptr;
    decltype(&workbook_close) Close = nullptr;
    decltype(&format_set_bold) SetBold = nullptr;
    decltype(&format_set_num_format) SetNumFormat = nullptr;
    decltype(&worksheet_set_column) SetColumn = nullptr;
    decltype(&worksheet_freeze_panes) FreezePanes = nullptr;
    decltype(&worksheet_write_string) WriteString = nullptr;
    decltype(&lxw_strerror) StrError = nullptr;
    QString Error;
};

const TXlsxApi& XlsxApi()
{
    static const TXlsxApi api = [] {
        TXlsxApi a;
        void* lib = dlopen(RAFFLE_XLSXWRITER_SONAME, RTLD_NOW | RTLD_LOCAL | RTLD_DEEPBIND);
        if (!lib) {
            a.Error = QString::fromLocal8Bit(dlerror());
            return a;
        }
        bool ok = true;
        auto get = [&](auto& fn, const char* name) {
            fn = reinterpret_cast<std::remove_reference_t<decltype(fn)>>(dlsym(lib, name));
            ok = ok && fn;
        };
        get(a.NewOpt, "workbook_new_opt");
        get(a.AddWorksheet, "workbook_add_worksheet");
        get(a.AddFormat, "workbook_add_format");
        get(a.Close, "workbook_close");
        get(a.SetBold, "format_set_bold");
        get(a.SetNumFormat, "format_set_num_format");
        get(a.SetColumn, "worksheet_set_column");
        get(a.FreezePanes, "worksheet_freeze_panes");
        get(a.WriteString, "worksheet_write_string");
        get(a.StrError, "lxw_strerror");
        if (!ok)
            a = TXlsxApi{.Error = QStringLiteral("%1 lacks a function this program uses").arg(QStringLiteral(RAFFLE_XLSXWRITER_SONAME))};
        return a;
    }();
    return api;
}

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
    const QString suffix = QFileInfo(Path).suffix().toLower();
    if (suffix == QLatin1String("xlsx"))
        return TExportFormat::Xlsx;
    if (suffix == QLatin1String("csv"))
        return TExportFormat::Csv;
    return TExportFormat::Txt;
}

QByteArray TableToCsvBytes(const TTextTable& Table)
{
    return CsvFileBytes(QList<QStringList>{Table.Captions} + Table.Rows);
}

int DisplayWidth(const QString& Text)
{
    int width = 0;
    for (const char32_t u : Text.toUcs4())
        width += IsWide(u) ? 2 : 1;
    return width;
}

QByteArray TableToXlsxBytes(const TTextTable& Table, const QString& SheetName)
{
    const qsizetype columns = std::max<qsizetype>(Table.Captions.size(), 1);
    // Widths first: the texts' widest, within bounds that keep a sheet usable.
    QList<int> widths(columns, 0);
    auto measure = [&](const QStringList& cells) {
        for (qsizetype c = 0; c < cells.size() && c < columns; ++c) {
            const QString& s = cells.at(c);
            if (s.size() * 2 > widths.at(c)) // cannot be wider than twice its length
                widths[c] = std::max(widths.at(c), DisplayWidth(s));
        }
    };
    measure(Table.Captions);
    for (const QStringList& row : Table.Rows)
        measure(row);

    const TXlsxApi& x = XlsxApi();
    if (!x.NewOpt)
        throw EInOutError(QStringLiteral("无法载入写 .xlsx 文件的程序库：%1").arg(x.Error));
    QTemporaryDir dir;
    if (!dir.isValid())
        throw EInOutError(QStringLiteral("无法创建临时文件夹：%1").arg(dir.errorString()));
    const QByteArray file = QDir::toNativeSeparators(dir.filePath(QStringLiteral("export.xlsx"))).toUtf8();
    const QByteArray tmp = QDir::toNativeSeparators(dir.path()).toUtf8();
    lxw_workbook_options options{};
    options.constant_memory = LXW_TRUE; // rows go to disk as they are written
    options.tmpdir = const_cast<char*>(tmp.constData());
    lxw_workbook* book = x.NewOpt(file.constData(), &options);
    if (!book)
        throw EInOutError(QStringLiteral("无法创建 .xlsx 文件"));
    const QByteArray sheetName = SheetName.left(31).toUtf8();
    lxw_worksheet* sheet = x.AddWorksheet(book, sheetName.isEmpty() ? nullptr : sheetName.constData());
    lxw_format* header = x.AddFormat(book);
    x.SetBold(header);
    lxw_format* text = x.AddFormat(book);
    x.SetNumFormat(text, "@");
    for (qsizetype c = 0; c < columns; ++c)
        x.SetColumn(sheet, lxw_col_t(c), lxw_col_t(c), std::clamp(widths.at(c) + 2, 8, 80), text);
    x.FreezePanes(sheet, 1, 0);

    QString failure;
    auto writeRow = [&](lxw_row_t r, const QStringList& cells, lxw_format* format) {
        for (qsizetype c = 0; c < cells.size() && c < columns; ++c) {
            const QString& s = cells.at(c);
            if (s.isEmpty())
                continue;
            if (s.size() > kMaxCellText) {
                failure = QStringLiteral("第 %1 行有超过 32767 个字符的内容，.xlsx 的单元格放不下；请改用 txt 或 csv 格式导出。")
                              .arg(r + 1);
                return false;
            }
            const QByteArray utf8 = s.toUtf8();
            if (x.WriteString(sheet, r, lxw_col_t(c), utf8.constData(), format) != LXW_NO_ERROR) {
                failure = QStringLiteral("无法写入 .xlsx 文件的第 %1 行").arg(r + 1);
                return false;
            }
        }
        return true;
    };
    bool ok = writeRow(0, Table.Captions, header);
    for (qsizetype r = 0; ok && r < Table.Rows.size(); ++r)
        ok = writeRow(lxw_row_t(r + 1), Table.Rows.at(r), text);
    const lxw_error closed = x.Close(book);
    if (!ok)
        throw EInOutError(failure);
    if (closed != LXW_NO_ERROR)
        throw EInOutError(QStringLiteral("无法写入 .xlsx 文件：%1").arg(QString::fromUtf8(x.StrError(closed))));
    QFile f(QString::fromUtf8(file));
    if (!f.open(QIODevice::ReadOnly))
        throw EInOutError(QStringLiteral("无法读取生成的 .xlsx 文件：%1").arg(f.errorString()));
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
    if (!SaveFileAtomically(Path, bytes, &error))
        throw EInOutError(QStringLiteral("无法写入文件 %1：%2").arg(Path, error));
}
