#pragma once
// The roles of a participant file's columns: which make the name, which hold
// the 工号, 部门, phone and photo, and which are kept as extra fields; and
// the rows of an import by those roles.

#include "uPeople.h"
#include "uPeopleImport.h"
#include "uSheetReader.h"

#include <QList>
#include <QString>

// The rows of Sheet (its header included).
qsizetype SheetRowCount(const TSheet& Sheet);
// The cells of Sheet's first row.
QStringList FirstRowOf(const TSheet& Sheet);

// The column's caption for the operator: its header text when Header, or
// "第 N 列" (N counted from 1).
QString ColumnCaption(const TSheet& Sheet, int Column, bool Header);
// The columns kept as extra fields: every column that makes no name and
// plays no role and has any text below the header.
QList<int> ExtraColumns(const TSheet& Sheet, const TImportRoles& Roles, bool Header);
// An extra field's name: its header text, or "第N列" without a header (or
// when the header cell is empty or names an earlier column already).
QStringList ExtraColumnNames(const TSheet& Sheet, const QList<int>& Columns, bool Header);

// The names of a sheet's rows (after the first when it is a header): the
// cells of Columns, each trimmed of blanks and control characters, those
// that hold nothing but white space (U+3000 included) left out, joined by
// one blank. A row whose chosen cells are all blank gives an empty name.
QStringList NamesFromSheet(const TSheet& Sheet, const QList<int>& Columns, bool Header);

// Which person fields an import by Roles carries.
TPeopleFields FieldsOf(const TImportRoles& Roles);

// The rows of an import by Roles: the name as the name columns make it (as
// NamesFromSheet), the other fields trimmed. A photo cell holding a path
// relative to FileFolder (the folder of the file read) that names a file
// there is stored as that file's absolute path.
QList<TPersonRow> PersonRowsFromSheet(const TSheet& Sheet, const TImportRoles& Roles, bool Header,
                                      const QString& FileFolder);

// What the command line prints of the roles: "name 2 (姓名), id 1 (工号),
// group 3 (部门), phone 4 (手机), photo 5 (照片)", columns counted from 1,
// a role without a column left out, and ", keep other columns" when kept.
QString RolesText(const TSheet& Sheet, const TImportRoles& Roles, bool Header);
