#pragma once
// Participant lists from files: .xlsx workbooks (libminizip and
// QXmlStreamReader) and .csv / .txt files (UTF-8 with or without BOM, UTF-16
// with BOM, else GBK; comma, semicolon or TAB separated, quoted fields as
// RFC 4180 says). A file is read into a table of text cells; the operator
// then chooses the columns that make a participant's title.
//
// Memory follows what is kept, not the coordinates or the size of the file:
// only non-empty cells are stored (only those of the columns asked for,
// when the caller says which), their texts side by side in one pool, a
// shared string once however many cells show it. A file past one of the
// bounds below is refused with a message that names the bound, and nothing
// of it is kept.

#include "uErrors.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

// A file that cannot be read as a participant list; the text says why, in
// words the operator can act on.
class ESheetError : public ERaffleError {
public:
    using ERaffleError::ERaffleError;
    QString ClassName() const override { return QStringLiteral("ESheetError"); }
};

// The bounds of one read. A list of a million rows and three columns (as
// openpyxl writes it: 221 MB unpacked, 3 million cells, 18 million
// characters) stays well inside all of them.
namespace SheetLimits {
// Bytes unpacked from one workbook for one read (the parts' declared sizes
// are checked before, the bytes counted while they are unpacked).
constexpr qint64 kMaxUnpackedBytes = qint64(512) << 20;
// Non-empty cells kept from one sheet.
constexpr qint64 kMaxCells = 6000000;
// Entries of a workbook's shared strings table.
constexpr qint64 kMaxSharedStrings = 6000000;
// Characters kept: the shared strings and every other cell's text.
constexpr qint64 kMaxCharacters = 60000000;
// One cell's text.
constexpr qint64 kMaxCellCharacters = 1000000;
// One piece of a workbook's XML: a tag, a text, a comment.
constexpr qint64 kMaxXmlItemBytes = qint64(1) << 20;
// A .csv or .txt file, read whole before it is split.
constexpr qint64 kMaxTextFileBytes = qint64(128) << 20;
// Records of a .csv or .txt file.
constexpr qint64 kMaxTextRows = 6000000;
} // namespace SheetLimits

struct TSheetData;

// One sheet as text: RowCount rows of ColumnCount columns, most cells empty
// or not stored at all. Copies share the cells. Use one sheet (and its
// copies) from one thread at a time.
class TSheet {
public:
    // One more than the last column holding text in any row, also of the
    // columns that were not kept; of a text file, its widest record.
    int ColumnCount = 0;

    // One more than the last row holding text; of a text file, its records.
    qsizetype RowCount() const;
    // A cell's text: "" for an empty cell, one outside the sheet or one of
    // a column that was not kept. Cheap when the rows are walked in order.
    QString Cell(qsizetype Row, int Column) const;
    // The rows First .. First + Count - 1 (all after First when Count < 0)
    // as a sheet of their own, numbered from 0.
    TSheet Mid(qsizetype First, qsizetype Count = -1) const;
    // The non-empty cells stored.
    qsizetype StoredCells() const;

    // A sheet from rows of texts, as a caller or a test holds them.
    static TSheet FromRows(const QList<QStringList>& Rows);

private:
    friend class TSheetBuilder;
    friend QStringList TitlesFromSheet(const TSheet& Sheet, const QList<int>& Columns, bool Header);
    std::shared_ptr<const TSheetData> FData;
};

// An .xlsx, .csv or .txt file opened for reading. The constructor checks
// the file (and lists a workbook's worksheets); raises ESheetError.
class TSheetFile {
public:
    explicit TSheetFile(const QString& Path);

    const QString& Path() const { return FPath; }
    bool IsWorkbook() const { return FWorkbook; }
    // The worksheets of a workbook in their order; one empty name for a text file.
    const QStringList& SheetNames() const { return FSheetNames; }
    // Reads one sheet; Tick is called now and then on a long read (the
    // window repaints there). With Columns (0-based) only their cells are
    // kept; ColumnCount and RowCount still tell the whole sheet. Raises
    // ESheetError, also for a sheet without any text in it.
    TSheet Read(int SheetIndex, const std::function<void()>& Tick = {}, const QList<int>& Columns = {}) const;

private:
    TSheet ReadTextFile(const QList<int>& Columns, const std::function<void()>& Tick) const;

    QString FPath;
    bool FWorkbook = false;
    QStringList FSheetNames;
    QStringList FSheetEntries; // the zip entries of the worksheets
    QString FSharedStrings;    // the zip entry of the shared strings, or ""
};

// The participants' titles of a sheet: for every row (after the first when
// it is a header), the cells of Columns (0-based, in the order given), each
// trimmed of blanks and control characters, the empty ones left out, joined
// by one blank. A row whose chosen cells are all empty gives an empty title.
QStringList TitlesFromSheet(const TSheet& Sheet, const QList<int>& Columns, bool Header);

// ------------------------------------------------------------------ parts, open for tests

// A number as a spreadsheet stores it (in <v>), as the plain text the cell
// shows: no exponent, no trailing zeros, at most 15 significant digits.
QString PlainNumberText(const QString& Stored);
// The field separator of a delimited text (TAB, ',' or ';'), or a null
// character when the lines hold no common separator.
QChar DetectSeparator(const QString& Text);
// Splits a delimited text into rows of fields with RFC 4180 quoting; with a
// null Separator every line is one field and quotes are plain characters.
QList<QStringList> ParseDelimited(const QString& Text, QChar Separator);
