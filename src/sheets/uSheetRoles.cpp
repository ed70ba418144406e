/*
 * Turns a sheet read from a participant file into import data by column roles: which columns form
 * the name, which give id, group, phone and photo, and which others are carried as extra fields.
 * PersonRowsFromSheet is the main path: it gets the kept columns and their names once from
 * ExtraColumns and ExtraColumnNames, then walks the rows a single time, building each name through
 * NameOfRow and each photo through PhotoCell. Every function takes Header to decide whether row 0
 * holds captions and is skipped as data. RolesText and ColumnCaption describe the same roles as
 * text.
 */
#include "uSheetRoles.h"
#include "uTextUtil.h"

#include <QDir>
#include <QFileInfo>
#include <QSet>
#include <algorithm>

qsizetype SheetRowCount(const TSheet& Sheet) { return Sheet.RowCount(); }

QStringList FirstRowOf(const TSheet& Sheet)
{
    QStringList row;
    for (int c = 0; c < Sheet.ColumnCount; ++c)
        row << Sheet.Cell(0, c);
    return row;
}

QString ColumnCaption(const TSheet& Sheet, int Column, bool Header)
{
    const QString caption = Header ? CleanField(Sheet.Cell(0, Column)) : QString();
    // Without a header, or with a blank header cell, index 1 is captioned 第 2 列.
    return caption.isEmpty() ? QStringLiteral("第 %1 列").arg(Column + 1) : caption;
}

QList<int> ExtraColumns(const TSheet& Sheet, const TImportRoles& Roles, bool Header)
{
    // Candidates are the columns with no role; a negative role column matches no index, so it
    // excludes nothing.
    QList<int> candidates;
    for (int c = 0; c < Sheet.ColumnCount; ++c)
        if (!Roles.NameColumns.contains(c) && c != Roles.IdColumn && c != Roles.GroupColumn
            && c != Roles.PhoneColumn && c != Roles.PhotoColumn)
            candidates << c;
    // Row by row, as the sheet is cheapest to read.
    QList<bool> used(candidates.size(), false);
    qsizetype left = candidates.size();
    const qsizetype rows = SheetRowCount(Sheet);
    // The scan stops once every candidate has shown text, so a sheet whose candidates are all
    // filled in the first data row is read no further. A column blank in every data row is
    // dropped, and the result keeps column order.
    for (qsizetype r = Header ? 1 : 0; r < rows && left > 0; ++r) {
        for (qsizetype k = 0; k < candidates.size(); ++k) {
            if (!used.at(k) && !CleanField(Sheet.Cell(r, candidates.at(k))).isEmpty()) {
                used[k] = true;
                --left;
            }
        }
    }
    QList<int> columns;
    for (qsizetype k = 0; k < candidates.size(); ++k)
        if (used.at(k))
            columns << candidates.at(k);
    return columns;
}

QStringList ExtraColumnNames(const TSheet& Sheet, const QList<int>& Columns, bool Header)
{
    QStringList names;
    QSet<QString> seen;
    for (int c : Columns) {
        QString name = Header ? CleanField(Sheet.Cell(0, c)) : QString();
        // A blank or repeated header falls back to the column number: columns at indexes 3 and 5
        // both headed 备注 become 备注 and 第6列.
        if (name.isEmpty() || seen.contains(name))
            name = QStringLiteral("第%1列").arg(c + 1);
        seen.insert(name);
        names << name;
    }
    return names;
}

namespace {

QString NameOfRow(const TSheet& Sheet, qsizetype Row, const QList<int>& Columns, QStringList& Parts)
{
    // Parts is the caller's buffer, reused row after row; it is cleared first so no earlier row's
    // cells remain.
    Parts.clear();
    for (int c : Columns) {
        const QString cell = TrimControl(Sheet.Cell(Row, c));
        if (!IsBlankName(cell))
            Parts << cell;
    }
    // A single part is returned as it is; no parts give an empty name, because joining an empty
    // list yields an empty string.
    return Parts.size() == 1 ? Parts.constFirst() : Parts.join(u' ');
}

} // namespace

QStringList NamesFromSheet(const TSheet& Sheet, const QList<int>& Columns, bool Header)
{
    QStringList names;
    const qsizetype rows = SheetRowCount(Sheet);
    const qsizetype first = Header ? 1 : 0;
    // Clamped at zero: an empty sheet with a header would otherwise ask to reserve -1.
    names.reserve(std::max<qsizetype>(0, rows - first));
    QStringList parts;
    for (qsizetype r = first; r < rows; ++r)
        names << NameOfRow(Sheet, r, Columns, parts);
    return names;
}

TPeopleFields FieldsOf(const TImportRoles& Roles)
{
    TPeopleFields f;
    // A negative column means the role is unassigned, so that field is absent.
    f.EmpNo = Roles.IdColumn >= 0;
    f.Dept = Roles.GroupColumn >= 0;
    f.Phone = Roles.PhoneColumn >= 0;
    f.Photo = Roles.PhotoColumn >= 0;
    return f;
}

namespace {

QString PhotoCell(const QString& Cell, const QString& FileFolder)
{
    // A bare file name is looked for in the photo folder when shown; a
    // relative path is taken from beside the file it came in.
    if (Cell.isEmpty() || FileFolder.isEmpty() || QDir::isAbsolutePath(Cell)
        || !(Cell.contains(u'/') || Cell.contains(u'\\')))
        return Cell;
    // Only a relative path with a separator gets here; either slash is accepted, so photos\a.jpg
    // with FileFolder /data resolves to /data/photos/a.jpg.
    const QString beside = QDir(FileFolder).absoluteFilePath(QDir::fromNativeSeparators(Cell));
    // The resolved path is kept only when a file exists there; otherwise the cell text stays as
    // written.
    return QFileInfo(beside).isFile() ? QDir::cleanPath(beside) : Cell;
}

} // namespace

QList<TPersonRow> PersonRowsFromSheet(const TSheet& Sheet, const TImportRoles& Roles, bool Header,
                                      const QString& FileFolder)
{
    // Extra columns are found once for the whole sheet, and only when the roles keep others; an
    // empty list also gives no names.
    const QList<int> extras = Roles.KeepOthers ? ExtraColumns(Sheet, Roles, Header) : QList<int>();
    const QStringList extraNames = ExtraColumnNames(Sheet, extras, Header);
    const qsizetype count = SheetRowCount(Sheet);
    // A role with a negative column gives an empty field in every row.
    auto cell = [&](qsizetype r, int column) { return column >= 0 ? CleanField(Sheet.Cell(r, column)) : QString(); };
    QList<TPersonRow> rows;
    rows.reserve(std::max<qsizetype>(0, count - (Header ? 1 : 0)));
    QStringList parts;
    // One walk down the rows, as the sheet is cheapest to read.
    for (qsizetype r = Header ? 1 : 0; r < count; ++r) {
        TPersonRow row;
        // Only the name passes through ReplaceLoneSurrogates; the other fields are just cleaned.
        row.Name = ReplaceLoneSurrogates(NameOfRow(Sheet, r, Roles.NameColumns, parts));
        row.EmpNo = cell(r, Roles.IdColumn);
        row.Dept = cell(r, Roles.GroupColumn);
        row.Phone = cell(r, Roles.PhoneColumn);
        row.Photo = PhotoCell(cell(r, Roles.PhotoColumn), FileFolder);
        row.Extra.reserve(extras.size());
        // Each row carries every kept column as a caption and value pair, empty values included,
        // in the order ExtraColumns returned them.
        for (qsizetype k = 0; k < extras.size(); ++k)
            row.Extra.append({extraNames.at(k), cell(r, extras.at(k))});
        rows.append(std::move(row));
    }
    return rows;
}

QString RolesText(const TSheet& Sheet, const TImportRoles& Roles, bool Header)
{
    QStringList parts;
    // A role with a negative column is left out of the text.
    auto part = [&](const char* role, int column) {
        if (column >= 0)
            parts << QStringLiteral("%1 %2 (%3)")
                         .arg(QLatin1String(role))
                         .arg(column + 1)
                         .arg(ColumnCaption(Sheet, column, Header));
    };
    QStringList nameColumns;
    for (int c : Roles.NameColumns)
        nameColumns << QStringLiteral("%1 (%2)").arg(c + 1).arg(ColumnCaption(Sheet, c, Header));
    // Name columns come first, joined by plus signs, as in name 2 (姓) + 3 (名); id, group, phone
    // and photo follow in that fixed order.
    if (!nameColumns.isEmpty())
        parts << QStringLiteral("name ") + nameColumns.join(QStringLiteral(" + "));
    part("id", Roles.IdColumn);
    part("group", Roles.GroupColumn);
    part("phone", Roles.PhoneColumn);
    part("photo", Roles.PhotoColumn);
    QString text = parts.join(QStringLiteral(", "));
    if (Roles.KeepOthers)
        text += QStringLiteral(", keep other columns");
    return text;
}
