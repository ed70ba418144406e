#pragma once
// Participants as people. A participant's title (tb_Name.Title) stays the
// name the stage shows and every list export writes; what is known of the
// person behind it (工号, 姓名, 部门, 手机, 照片 and any other column kept from
// an import) lives beside it in tb_Person, one row per participant that has
// any of it. With a 工号 the 工号 is the person's identity; titles stay unique,
// so two people of one name are told apart in their titles: "张伟（销售部）"
// when their 部门 differ, otherwise "张伟（1023）".

#include "uDbHelper.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>
#include <utility>
#include <vector>

// The fields of a person as stored. Extra holds the other columns an import
// kept, as (column caption, value) in the order of the file's columns.
struct TPerson {
    qint64 NameId = 0; // tb_Name.id
    QString EmpNo;     // 工号
    QString Name;      // 姓名, as the import read it (the title may add （部门）)
    QString Dept;      // 部门
    QString Phone;     // 手机
    QString Photo;     // 照片: a file name or a path
    QList<std::pair<QString, QString>> Extra;

    // The value of an extra field, or "" when the person has none.
    QString ExtraValue(const QString& Field) const;
    void SetExtra(const QString& Field, const QString& Value);
    bool operator==(const TPerson&) const = default;
};

// ------------------------------------------------------------------ roles of an import's columns

// The columns of a participant file and what each holds. Column numbers
// count from 0; -1 means the file has no such column.
struct TImportRoles {
    QList<int> NameColumns; // joined by a blank, they make the name (as always)
    int IdColumn = -1;      // 工号
    int GroupColumn = -1;   // 部门
    int PhoneColumn = -1;   // 手机
    int PhotoColumn = -1;   // 照片
    bool KeepOthers = false; // "保留其他列": every other column becomes an extra field

    // True when the import stores anything beside the title.
    bool HasPersonFields() const;
    bool operator==(const TImportRoles&) const = default;
};

// What the header texts of a first row say about its columns.
struct TRoleGuess {
    int Name = -1, Id = -1, Group = -1, Phone = -1, Photo = -1;
    // True when at least one cell is one of the known header texts: the row
    // is then taken for a header.
    bool IsHeader() const { return Name >= 0 || Id >= 0 || Group >= 0 || Phone >= 0 || Photo >= 0; }
};

// Guesses the roles from a first row: 姓名/名字 the name; 工号/员工编号/编号
// the 工号; 部门/团队/单位 the 部门; 手机/手机号/手机号码/电话 the phone;
// 照片/头像 the photo. A cell counts when it is one of these texts once blanks
// (any white space) and a trailing colon or asterisk are taken off; letter
// case of A-Z is ignored. For each role the earliest text of its list wins,
// then the leftmost column; one column takes one role.
TRoleGuess GuessRoles(const QStringList& FirstRow);

// The roles an import takes by default for a sheet whose first row is
// FirstRow and that has ColumnCount columns: the guesses; the name in the
// 姓名 column or, without one, in the first column no other role took.
TImportRoles DefaultRoles(const TRoleGuess& Guess, int ColumnCount);

// ------------------------------------------------------------------ text rules

// True when Text holds nothing but white space (any Unicode space, U+3000
// included) and control characters: an empty row, never a participant.
bool IsBlankName(const QString& Text);
// A cell of a person field as it is stored: trimmed of control characters
// and white space of any kind at both ends.
QString CleanField(const QString& Text);

// The title of a person of name Name told apart by Detail (a 部门 or a 工号):
// "张伟（销售部）", in full-width brackets.
QString ToldApartTitle(const QString& Name, const QString& Detail);

// "隐私显示": a name as the stage shows it. Two characters give 张*, three
// 张*三, longer ones keep their first and last (欧**娜); blanks stay where they
// are. A name whose letters are all Latin keeps the first letter of each word
// (John Smith gives J*** S****). A title told apart ("张伟（销售部）") masks
// the name before the bracket and keeps the bracket.
QString MaskName(const QString& Name);
QString MaskTitle(const QString& Title);
// A phone as the stage shows it: with 11 digits or more the first three and
// the last four stay (138****1234), with 5 to 10 the first two and last two,
// shorter ones are masked whole; other characters stay.
QString MaskPhone(const QString& Phone);

// ------------------------------------------------------------------ the settings (section [People])

inline const QString kPeopleSection = QStringLiteral("People");
// "名字下方显示": what a card shows under the name.
enum class TSubLine { Dept, EmpNo, None };
// NameSubLine = Dept | EmpNo | None. Missing (or anything else): Dept when
// any participant has a 部门, otherwise None.
TSubLine ReadSubLineSetting();
// The stored value, or nothing when the key is missing or not one of the three.
std::optional<TSubLine> StoredSubLine();
bool WriteSubLineSetting(TSubLine Value);
QString SubLineKeyText(TSubLine Value);
// Privacy = 1: "隐私显示" (default 0).
bool PrivacySetting();
bool WritePrivacySetting(bool On);
// Photos = 0 hides the photos on the stage (default 1).
bool PhotosSetting();
bool WritePhotosSetting(bool On);

// ------------------------------------------------------------------ the table

// Counts every change of the stored people made by this program, so a cache
// of them (the stage's) knows when to read them again.
quint64 PeopleGeneration();
void PeopleChanged();

// True when the open database has tb_Person (a read-only file of an older
// version may not). Raises when the query fails.
bool PeopleTableExists();
// Every stored person by participant id; persons whose participant is gone
// are left out. Empty without the table. Raises when the query fails.
QHash<qint64, TPerson> LoadPeople();
// Every stored person in the order of the participant ids, for lists that
// look them up by the ids of the participants they show (a person whose
// participant is gone, which an older program may leave, is looked up by
// nobody). Empty without the table. Raises when the query fails.
std::vector<TPerson> LoadPeopleById();
// The person of participant NameId in People (as LoadPeopleById gives
// them), or nullptr.
const TPerson* FindPerson(const std::vector<TPerson>& People, qint64 NameId);
// The extra fields of People, each once, in the order they first appear
// (by participant id).
QStringList ExtraFieldNames(const QHash<qint64, TPerson>& People);
QStringList ExtraFieldNames(const std::vector<TPerson>& People);
// The person of one participant; NameId 0 when nothing is stored of them.
// Raises when the query fails.
TPerson LoadPerson(qint64 NameId);
// True when some participant has a 部门.
bool AnyDept();

// Stores one person (a new row or a replacement); a failed statement comes
// back with the engine's error for the caller to show.
TSqlResult SavePerson(const TPerson& Person);
// The participant holding this 工号 (letter case of A-Z ignored), or 0.
// Raises when the query fails.
qint64 PersonWithEmpNo(const QString& EmpNo);
// Forgets the person of a deleted participant, or of every participant.
// Quiet: a file without the table has nothing to forget.
void ForgetPerson(const QString& NameId);
void ForgetAllPeople();
// Drops the persons whose participant is gone.
void ForgetOrphans();

// The stored form of the extra fields (JSON: an array of [field, value]).
QString EncodeExtra(const QList<std::pair<QString, QString>>& Extra);
QList<std::pair<QString, QString>> DecodeExtra(const QString& Text);
