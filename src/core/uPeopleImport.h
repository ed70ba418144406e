#pragma once
// An import of people: rows that carry a name and some of 工号, 部门, 手机,
// 照片 and extra fields. Without a 工号 the rule of a plain name import holds
// (a name stored already is a repeat). With a 工号 the 工号 (letter case of
// A-Z ignored, as for titles) is the identity:
// a row whose 工号 is stored updates that person (counted as updated when it
// changed anything, as repeated when it did not); a new 工号 whose name is a
// participant without a 工号 gives that participant the 工号 (updated);
// any other new 工号 is a new participant. People of one name with
// different 工号 are told apart in their titles, "张伟（销售部）" when their
// 部门 differ, otherwise "张伟（1023）"; a participant who holds a prize
// keeps the title the draw recorded. A blank name is an empty row.

#include "uNameImport.h"
#include "uPeople.h"

#include <QList>
#include <functional>

class TDbCommand;
class TTitleIndex;

struct TPersonRow {
    QString Name; // the name cells joined; trimmed
    QString EmpNo, Dept, Phone, Photo;
    QList<std::pair<QString, QString>> Extra;
};

// Which fields the rows carry: an update changes only these (a column the
// file does not have leaves what is stored).
struct TPeopleFields {
    bool EmpNo = false, Dept = false, Phone = false, Photo = false;
};

// Counts and stores Rows inside the caller's transaction on Command, with
// Titles loaded; Tick(done) is called now and then with the rows done so
// far (of Rows.size()).
void ImportPersonRows(const QList<TPersonRow>& Rows, const TPeopleFields& Fields, TTitleIndex& Titles,
                      TDbCommand& Command, TImportCounts& Counts, const std::function<void(qsizetype)>& Tick);

// The whole import as one command without a window (the command line).
TImportCounts RunPeopleImport(const QList<TPersonRow>& Rows, const TPeopleFields& Fields);
