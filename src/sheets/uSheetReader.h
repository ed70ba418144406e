#pragma once
// Participant lists from files: .xlsx workbooks (QuaZip and QXmlStreamReader)
// and .csv / .txt files (UTF-8 with or without BOM, UTF-16 with BOM, else
// GBK; comma, semicolon or TAB separated, quoted fields as RFC 4180 says).
// A file is read into a table of text cells; the operator then chooses the
// columns that make a participant's title.

#include "uErrors.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <functional>

// A file that cannot be read as a participant list; the text says why, in
// words the operator can act on.
class ESheetError : public ERaffleError {
public:
    using ERaffleError::ERaffleError;
    QString ClassName() const override { return QStringLiteral("ESheetError"); }
};

// One sheet as text: rows of cells, every row as long as it needs to be
// (a missing cell reads as empty), ColumnCount the widest row.
struct TSheet {
    QList<QStringList> Rows;
    int ColumnCount = 0;
    QString Cell(int Row, int Column) const { return Rows.value(Row).value(Column); }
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
    // window repaints there). Raises ESheetError, also for a sheet without
    // any text in it.
    TSheet Read(int SheetIndex, const std::function<void()>& Tick = {}) const;

private:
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
